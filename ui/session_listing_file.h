#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace solar {

/// The window's listing file, saved after every run that gets that far. A file of that name
/// that this session has not written itself, the listing a previous session left, is kept
/// under the name with ".1" appended (Memo.txt.1), replacing an older one, before the first
/// save replaces it.
class SessionListingFile {
 public:
  /// `name`: the listing file, in the current directory or through a link as the user set
  /// it up; the kept one is `name` + ".1", always that very entry of the current directory.
  explicit SessionListingFile(std::string name);

  /// Keeps a file found under the name (see above), then writes `bytes` as
  /// SaveFileAtomically does. EFCreateError naming the kept file when it cannot be kept:
  /// then nothing is saved and the found file stays as it was. A file the save would refuse
  /// (read-only, a directory) is not kept either, and the save's own error is raised.
  void Save(std::string_view bytes);

  /// The name of the kept previous listing.
  const std::string& KeptName() const { return keptName_; }

 private:
  void KeepPrevious();

  std::string name_;
  std::string keptName_;
  /// Device and inode of the file this session wrote last: a file still under the name is
  /// this session's own, one put there since (by another program) is kept in turn.
  std::optional<std::pair<dev_t, ino_t>> written_;
};

}  // namespace solar
