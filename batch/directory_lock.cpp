/*
 * Opens each named directory and skips any name whose device and inode were already opened. It
 * then sorts the rest by device and inode and takes an exclusive flock on each, in that order. A
 * failure at any step closes every descriptor opened so far, which also releases the locks it
 * held, and raises DirectoryLockError naming the directory. The destructor closes only the
 * descriptors whose lock was taken.
 */
#include "batch/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <tuple>

namespace solar {
namespace {

std::string Reason(int error) {
  return std::generic_category().message(error);
}

struct Opened {
  int fd;
  dev_t device;
  ino_t inode;
  const NamedFile* directory;
};

}  // namespace

DirectoryLock::DirectoryLock(const std::vector<NamedFile>& directories, bool wait) {
  std::vector<Opened> opened;
  const auto closeAll = [&opened] {
    for (const Opened& o : opened) close(o.fd);
  };
  for (const NamedFile& directory : directories) {
    const int fd = open(directory.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
      // errno is saved first, because the close below may overwrite it.
      const int error = errno;
      if (fd >= 0) close(fd);
      closeAll();
      throw DirectoryLockError(directory.what + ": cannot lock it: " + Reason(error));
    }
    // A second open of one directory would be locked out by the first.
    const bool again = std::any_of(opened.begin(), opened.end(), [&st](const Opened& o) {
      return o.device == st.st_dev && o.inode == st.st_ino;
    });
    if (again) {
      close(fd);
      continue;
    }
    opened.push_back({fd, st.st_dev, st.st_ino, &directory});
  }
  // With one global order, two studies sharing directories lock them in the same sequence, so
  // neither can hold one the other waits for.
  std::sort(opened.begin(), opened.end(), [](const Opened& a, const Opened& b) {
    return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
  });
  for (std::size_t i = 0; i < opened.size(); ++i) {
    int result;
    do {
      result = flock(opened[i].fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
      held_.push_back(opened[i].fd);
      continue;
    }
    const int error = errno;
    const std::string what = opened[i].directory->what;
    closeAll();  // the locks held so far go with their descriptors
    held_.clear();
    // Only the non-blocking call fails this way when another holder has the lock.
    if (error == EWOULDBLOCK) {
      throw DirectoryLockError(what +
                               ": another study is writing into it; --wait waits for it to end");
    }
    throw DirectoryLockError(what + ": cannot lock it: " + Reason(error));
  }
}

DirectoryLock::~DirectoryLock() {
  for (const int fd : held_) close(fd);
}

}  // namespace solar
