#include "ui/session_listing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "measure/atomic_file.h"
#include "measure/measure_errors.h"

namespace solar {
namespace {

/// The directory part of `name` ("." for none) and the entry's own name.
std::pair<std::string, std::string> Split(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {".", name};
  return {slash == 0 ? "/" : name.substr(0, slash), name.substr(slash + 1)};
}

/// The file a save of `name` replaces: the name itself, or what its link leads to, as
/// SaveFileAtomically resolves it. Empty when a link leads nowhere.
std::string SavedFileOf(const std::string& name) {
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* resolved = realpath(name.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string target(resolved);
  std::free(resolved);
  return target;
}

bool ReadWhole(const std::string& name, std::string& bytes) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

SessionListingFile::SessionListingFile(std::string name)
    : name_(std::move(name)), keptName_(name_ + ".1") {}

void SessionListingFile::Save(std::string_view bytes) {
  KeepPrevious();
  SaveFileAtomically(name_, bytes);
  struct stat st {};
  if (stat(name_.c_str(), &st) == 0) written_.emplace(st.st_dev, st.st_ino);
}

// The found file gets its second name by a hard link made under a fresh name and renamed
// over the kept one, so that the found file stays in place until the save has its new bytes
// on the disk: a save that fails leaves both names, and nothing is lost. A rename replaces
// whatever entry has the kept name (a planted link is replaced, never followed) and fails on
// a directory.
void SessionListingFile::KeepPrevious() {
  const std::string found = SavedFileOf(name_);
  if (found.empty()) return;  // nothing there to keep; the save reports the link
  struct stat st {};
  if (stat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (written_ && written_->first == st.st_dev && written_->second == st.st_ino) return;
  // The save refuses a protected file and keeps it; the older kept file stays as well.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
      faccessat(AT_FDCWD, found.c_str(), W_OK, AT_EACCESS) != 0) {
    return;
  }
  struct stat kept {};
  if (lstat(keptName_.c_str(), &kept) == 0 && kept.st_dev == st.st_dev &&
      kept.st_ino == st.st_ino) {
    return;  // kept already, by an earlier save that then failed
  }

  const auto [directory, entry] = Split(keptName_);
  const std::string prefix = directory == "." ? std::string() : directory + "/";
  static unsigned serial = 0;
  std::string linked;
  int error = EEXIST;
  for (int attempt = 0; attempt < 1000 && error == EEXIST; ++attempt) {
    linked = prefix + "." + entry.substr(0, 128) + "." + std::to_string(getpid()) + "." +
             std::to_string(serial++) + ".tmp";
    error = linkat(AT_FDCWD, found.c_str(), AT_FDCWD, linked.c_str(), 0) == 0 ? 0 : errno;
  }
  if (error == EXDEV || error == EPERM || error == EOPNOTSUPP || error == EMLINK) {
    // No second name across file systems (a link that leads elsewhere) or on one without
    // hard links: a copy, written as a study writes its files, replacing the entry itself.
    std::string bytes;
    if (!ReadWhole(found, bytes)) throw EFCreateError(keptName_, errno);
    try {
      FileDirectory(directory).Save(entry, bytes);
    } catch (const EFCreateError& failure) {
      throw EFCreateError(keptName_, failure.SystemError());  // named as the user knows it
    }
    return;
  }
  if (error != 0) throw EFCreateError(keptName_, error);
  if (rename(linked.c_str(), keptName_.c_str()) != 0) {
    error = errno;
    unlink(linked.c_str());
    throw EFCreateError(keptName_, error);
  }
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);  // the kept name lasts; a failure here leaves it in place all the same
    close(fd);
  }
}

}  // namespace solar
