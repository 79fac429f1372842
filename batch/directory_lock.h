#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "batch/output_file.h"

namespace solar {

/// Another study holds a directory, or a directory cannot be locked; the message names it.
class DirectoryLockError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Advisory locks (flock, exclusive) on the directories a study writes its set files into,
/// held while the object lives, so that two studies never mix their files in one
/// directory. Only studies take them: anything else that writes there is not stopped.
class DirectoryLock {
 public:
  /// Locks each directory once, two names of one directory as one, in the order of their
  /// device and inode, so that two waiting studies never hold one each. Without `wait`,
  /// raises DirectoryLockError at once where another study holds one; with it, waits.
  DirectoryLock(const std::vector<NamedFile>& directories, bool wait);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  std::vector<int> held_;
};

}  // namespace solar
