#include "measure/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>

#include "measure/measure_errors.h"

namespace solar {
namespace {

/// Where the bytes finally go: the name itself, or for a symbolic link the file it leads to,
/// so that a link the user set up keeps pointing at the file instead of being replaced by
/// a plain file. Empty when the name cannot lead to a file (empty, a trailing slash, a
/// dangling or looping link).
std::string ResolveTarget(const std::string& name) {
  if (name.empty() || name.back() == '/') return {};
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* resolved = realpath(name.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string target(resolved);
  std::free(resolved);
  return target;
}

/// A file that takes the new bytes beside the target, in the same directory so that the
/// rename that puts it in place never crosses a file system. Removed again unless Commit
/// has moved it over the target.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    // A long file name is shortened in the temporary name, so that the name stays within
    // the 255 bytes a directory entry may have.
    const std::string base =
        target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 128);
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      path_ = directory + "." + base + "." + std::to_string(getpid()) + "." +
              std::to_string(serial++) + ".tmp";
      // O_EXCL: never write into a file someone else placed under this name. The mode is
      // narrowed by the umask, as for any new file.
      fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) path_.clear();
  }

  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  /// Writes every byte, flushes them to the device and closes the file.
  bool WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
      // Linux writes at most about 2 GiB per call; a large listing needs more than one.
      const ssize_t written = write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (written == 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (fsync(fd_) != 0) return false;
    const int fd = std::exchange(fd_, -1);
    return close(fd) == 0;
  }

  /// Puts the file in the target's place in one step.
  bool Commit(const std::string& target) {
    if (rename(path_.c_str(), target.c_str()) != 0) return false;
    path_.clear();
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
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

}  // namespace

// A file is never written in place: a save that fails part-way would destroy what the last
// good save left. The bytes go to a new file beside it, reach the device, and only then
// replace the old file in one rename.
void SaveFileAtomically(const std::string& name, std::string_view bytes) {
  const std::string target = ResolveTarget(name);
  if (target.empty()) throw EFCreateError(name);

  struct stat st {};
  const bool exists = stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) throw EFCreateError(name);
  if (exists) {
    // Only a plain file can be replaced whole; and a file the user protected stays as it is,
    // even for a user whom the permission bits do not stop (root), since a rename would
    // otherwise replace it regardless.
    if (!S_ISREG(st.st_mode)) throw EFCreateError(name);
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) throw EFCreateError(name);
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw EFCreateError(name);
  }

  TemporaryFile temporary(target);
  if (!temporary.IsOpen()) throw EFCreateError(name);
  if (exists && fchmod(temporary.Descriptor(), st.st_mode & 0777) != 0) {
    throw EFCreateError(name);
  }
  if (!temporary.WriteAll(bytes)) throw EWriteError();
  if (!temporary.Commit(target)) throw EFCreateError(name);
  SyncDirectoryOf(target);
}

}  // namespace solar
