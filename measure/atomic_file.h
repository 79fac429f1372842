#pragma once

#include <string>
#include <string_view>

namespace solar {

/// Writes `bytes` to the file `name`, replacing it whole or not at all. Raises EFCreateError
/// (quoting the name as passed) when the file cannot be created or is read-only, and
/// EWriteError when it cannot be written whole; in both cases the file that was there is
/// left as it was.
///
/// The bytes go to a new file in the same directory, reach the device, and then take the
/// old file's place in one rename, with its permission bits (a new file gets 0666 less the
/// umask). Only a plain file is replaced: a directory, FIFO or device of that name fails
/// with EFCreateError. A symbolic link is followed to the file it leads to, which is
/// replaced while the link stays; a link that leads nowhere fails with EFCreateError.
void SaveFileAtomically(const std::string& name, std::string_view bytes);

}  // namespace solar
