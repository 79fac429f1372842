#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/output_file.h"

namespace solar {

/// One directory a study writes its set files into, and the extensions they take there.
struct SetFileDirectory {
  NamedFile directory;                  ///< as the command line names it, for messages
  std::vector<std::string> extensions;  ///< ".txt" for listings, ".csv" for points
};

/// Moves the set files that an earlier study left in each directory (plain files and links
/// under a name SetFileEntry could make with one of its extensions, the entry itself and
/// never what a link leads to) into a new subdirectory of it named after the moment,
/// "earlier-20261218-003012" (UTC), so that after the study the directory holds its own
/// sets' files and nothing of an earlier one's is lost. Standard output's file stays where
/// it is. Called while the study holds the directories' locks, before its first set; a
/// directory without such files gets no subdirectory. Raises DirectoryLockError, naming
/// the directory and the system's reason, where a file cannot be moved.
void MoveEarlierSetFiles(const std::vector<SetFileDirectory>& directories);

}  // namespace solar
