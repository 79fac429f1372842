#include "measure/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "measure/measure_errors.h"
#include "measure/temporary_file_registry.h"

namespace solar {
namespace {

/// Where the bytes finally go: the name itself, or for a symbolic link the file it leads to,
/// so that a link the user set up keeps pointing at the file instead of being replaced by
/// a plain file. Empty, with `error` set, when the name cannot lead to a file (empty, a
/// trailing slash, a dangling or looping link).
std::string ResolveTarget(const std::string& name, int& error) {
  if (name.empty()) {
    error = ENOENT;
    return {};
  }
  if (name.back() == '/') {
    error = EISDIR;
    return {};
  }
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* resolved = realpath(name.c_str(), nullptr);
  if (resolved == nullptr) {
    error = errno;
    return {};
  }
  std::string target(resolved);
  std::free(resolved);
  return target;
}

/// A file that takes the new bytes beside the target, in the same directory so that the
/// rename that puts it in place never crosses a file system. Removed again unless Commit
/// has moved it over the target; registered while it exists, so that a fatal signal's
/// handler removes it too.
class TemporaryFile {
 public:
  /// A new file named after `base` in the directory `directory` (a descriptor, or AT_FDCWD
  /// with the directory as `prefix` of the name: "" or ending in "/").
  TemporaryFile(int directory, const std::string& prefix, const std::string& base)
      : directory_(directory) {
    // A long file name is shortened in the temporary name, so that the name stays within
    // the 255 bytes a directory entry may have.
    const std::string shortBase = base.substr(0, 128);
    static std::atomic<unsigned> serial{0};
    // A name left by a process that was killed (SIGKILL) with this same process ID is
    // passed over: O_EXCL refuses it, and the next number is tried.
    for (int attempt = 0; attempt < 1000 && fd_ < 0; ++attempt) {
      path_ = prefix + "." + shortBase + "." + std::to_string(getpid()) + "." +
              std::to_string(serial++) + ".tmp";
      registration_.emplace(directory_, path_);
      // O_EXCL: never write into a file someone else placed under this name. The mode is
      // narrowed by the umask, as for any new file.
      fd_ = openat(directory_, path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                   0666);
      if (fd_ < 0) {
        error_ = errno;
        registration_.reset();
        if (error_ != EEXIST) break;
      } else {
        registration_->Created();
      }
    }
    if (fd_ < 0) path_.clear();
  }

  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlinkat(directory_, path_.c_str(), 0);
  }

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  /// errno of the last failure.
  int Error() const { return error_; }

  /// Writes every byte, flushes them to the device and closes the file.
  bool WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
      // Linux writes at most about 2 GiB per call; a large listing needs more than one.
      const ssize_t written = write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      if (written == 0) {
        error_ = EIO;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (fsync(fd_) != 0) {
      error_ = errno;
      return false;
    }
    const int fd = std::exchange(fd_, -1);
    if (close(fd) == 0) return true;
    error_ = errno;
    return false;
  }

  /// Puts the file in the place of `target` (relative to `directory` as the temporary's
  /// name is) in one step.
  bool Commit(const std::string& target) {
    if (renameat(directory_, path_.c_str(), directory_, target.c_str()) != 0) {
      error_ = errno;
      return false;
    }
    path_.clear();
    registration_.reset();
    return true;
  }

 private:
  int directory_;
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  std::optional<RegisteredTemporaryName> registration_;
};

/// Makes the rename itself durable. A failure here is not reported: the new file is in
/// place already, and reporting a failed save would tell the user something untrue.
void SyncDirectoryOf(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

/// Raises EFCreateError unless a plain file that exists may be replaced: one the user
/// protected stays as it is, even for a user whom the permission bits do not stop (root),
/// since a rename would otherwise replace it regardless.
void CheckReplaceable(int directory, const std::string& target, const struct stat& st,
                      const std::string& shownName) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) throw EFCreateError(shownName, EACCES);
  if (faccessat(directory, target.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    throw EFCreateError(shownName, errno);
  }
}

/// Fills the temporary file and puts it in the target's place; `kept` holds the permission
/// bits of the file it replaces, if one is kept.
void WriteAndCommit(TemporaryFile& temporary, const std::string& target, std::string_view bytes,
                    const std::string& shownName, const struct stat* kept) {
  if (!temporary.IsOpen()) throw EFCreateError(shownName, temporary.Error());
  if (kept != nullptr && fchmod(temporary.Descriptor(), kept->st_mode & 0777) != 0) {
    throw EFCreateError(shownName, errno);
  }
  if (!temporary.WriteAll(bytes)) throw EWriteError(temporary.Error());
  if (!temporary.Commit(target)) throw EFCreateError(shownName, temporary.Error());
}

}  // namespace

// A file is never written in place: a save that fails part-way would destroy what the last
// good save left. The bytes go to a new file beside it, reach the device, and only then
// replace the old file in one rename.
void SaveFileAtomically(const std::string& name, std::string_view bytes) {
  int error = 0;
  const std::string target = ResolveTarget(name, error);
  if (target.empty()) throw EFCreateError(name, error);

  struct stat st {};
  const bool exists = stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) throw EFCreateError(name, errno);
  if (exists) {
    // Only a plain file can be replaced whole.
    if (!S_ISREG(st.st_mode)) throw EFCreateError(name, S_ISDIR(st.st_mode) ? EISDIR : 0);
    CheckReplaceable(AT_FDCWD, target, st, name);
  }

  const std::size_t slash = target.rfind('/');
  TemporaryFile temporary(AT_FDCWD, slash == std::string::npos ? "" : target.substr(0, slash + 1),
                          target.substr(slash == std::string::npos ? 0 : slash + 1));
  WriteAndCommit(temporary, target, bytes, name, exists ? &st : nullptr);
  SyncDirectoryOf(target);
}

FileDirectory::FileDirectory(const std::string& name) : name_(name) {
  fd_ = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw EFCreateError(name, errno);
}

FileDirectory::~FileDirectory() {
  close(fd_);
}

std::string FileDirectory::PathOf(const std::string& fileName) const {
  std::string path = name_;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + fileName;
}

void FileDirectory::Save(const std::string& fileName, std::string_view bytes) const {
  const std::string shown = PathOf(fileName);
  if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." ||
      fileName == "..") {
    throw EFCreateError(shown, EINVAL);
  }
  // The entry itself, never what a link there leads to.
  struct stat st {};
  const bool exists = fstatat(fd_, fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) throw EFCreateError(shown, errno);
  const bool keep = exists && S_ISREG(st.st_mode);
  if (exists && S_ISDIR(st.st_mode)) throw EFCreateError(shown, EISDIR);
  if (keep) CheckReplaceable(fd_, fileName, st, shown);

  TemporaryFile temporary(fd_, "", fileName);
  WriteAndCommit(temporary, fileName, bytes, shown, keep ? &st : nullptr);
  fsync(fd_);  // as SyncDirectoryOf: a failure here is no failed save
}

void FileDirectory::Remove(const std::string& fileName) const noexcept {
  if (fileName.empty() || fileName.find('/') != std::string::npos) return;
  if (unlinkat(fd_, fileName.c_str(), 0) == 0) fsync(fd_);
}

}  // namespace solar
