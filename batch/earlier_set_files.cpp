#include "batch/earlier_set_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <system_error>

#include "batch/directory_lock.h"

namespace solar {
namespace {

std::string Reason(int error) {
  return std::generic_category().message(error);
}

/// "earlier-YYYYMMDD-HHMMSS" of now in UTC, so that the name sorts as the moments do
/// whatever the time zone of the machine.
std::string DatedName() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "earlier-%Y%m%d-%H%M%S", &utc);
  return text;
}

/// The entries of an open directory that an earlier study's set files have.
std::vector<std::string> EarlierEntries(int fd, const std::vector<std::string>& extensions) {
  std::vector<std::string> found;
  const int again = dup(fd);
  if (again < 0) return found;
  DIR* entries = fdopendir(again);
  if (entries == nullptr) {
    close(again);
    return found;
  }
  rewinddir(entries);
  const std::optional<std::pair<unsigned long, unsigned long>> out = StandardOutputPlainFile();
  while (const dirent* e = readdir(entries)) {
    bool named = false;
    for (const std::string& extension : extensions) {
      named = named || CouldBeSetFileEntry(e->d_name, extension);
    }
    struct stat st {};
    if (!named || fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A directory under such a name is nobody's set file; a set's save reports it.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    if (out && out->first == st.st_dev && out->second == st.st_ino) continue;
    found.emplace_back(e->d_name);
  }
  closedir(entries);
  return found;
}

}  // namespace

void MoveEarlierSetFiles(const std::vector<SetFileDirectory>& directories) {
  for (const SetFileDirectory& d : directories) {
    const int fd = open(d.directory.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      throw DirectoryLockError(d.directory.what + ": cannot open it: " + Reason(errno));
    }
    const std::vector<std::string> entries = EarlierEntries(fd, d.extensions);
    if (entries.empty()) {
      close(fd);
      continue;
    }
    std::string subdirectory = DatedName();
    const std::string base = subdirectory;
    // Two studies within one second: the later one's subdirectory gets a number.
    for (int n = 2; mkdirat(fd, subdirectory.c_str(), 0777) != 0; ++n) {
      if (errno != EEXIST || n > 1000) {
        const int error = errno;
        close(fd);
        throw DirectoryLockError(d.directory.what + ": cannot make '" + subdirectory +
                                 "' for the files of an earlier study: " + Reason(error));
      }
      subdirectory = base + "-" + std::to_string(n);
    }
    for (const std::string& entry : entries) {
      const std::string to = subdirectory + "/" + entry;
      if (renameat(fd, entry.c_str(), fd, to.c_str()) != 0 && errno != ENOENT) {
        const int error = errno;
        close(fd);
        throw DirectoryLockError(d.directory.what + ": cannot move '" + entry +
                                 "' of an earlier study into '" + subdirectory +
                                 "': " + Reason(error));
      }
    }
    fsync(fd);
    close(fd);
  }
}

}  // namespace solar
