#include "batch/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <variant>

#include "batch/usage_error.h"
#include "measure/atomic_file.h"
#include "measure/measure_errors.h"

namespace solar {
namespace {

struct DeviceAndInode {
  dev_t device;
  ino_t inode;
  friend bool operator==(const DeviceAndInode&, const DeviceAndInode&) = default;
};

/// What makes a file the same as another: its device and inode where it exists, else the
/// place its name leads to.
using FileKey = std::variant<DeviceAndInode, std::filesystem::path>;

/// Where a name finally leads, as an absolute path: every link followed, in its directories
/// and at its end, a dangling one too, since a save through it creates the file it names.
/// Empty where the name cannot be followed (a loop, a name the system refuses).
std::filesystem::path FinalPlace(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path place = fs::absolute(name, error);
  // As the system itself, which gives up after 40 links (ELOOP).
  for (int links = 0; !error && links <= 40; ++links) {
    const fs::path parent = fs::weakly_canonical(place.parent_path(), error);
    if (error) break;
    place = parent / place.filename();
    struct stat st {};
    if (lstat(place.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      return fs::weakly_canonical(place, error);
    }
    const fs::path target = fs::read_symlink(place, error);
    place = target.is_absolute() ? target : parent / target;
  }
  return {};
}

FileKey KeyOf(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) return DeviceAndInode{st.st_dev, st.st_ino};
  std::filesystem::path place = FinalPlace(name);
  // Where even that fails, the name itself, tidied: two such names that differ are taken as
  // different files, which the save then finds out about.
  if (place.empty()) place = std::filesystem::path(name).lexically_normal();
  return place;
}

std::optional<DeviceAndInode> StandardOutputFile() {
  struct stat st {};
  if (fstat(STDOUT_FILENO, &st) != 0) return std::nullopt;
  return DeviceAndInode{st.st_dev, st.st_ino};
}

bool IsWrittenInPlace(mode_t mode) {
  return S_ISCHR(mode) || S_ISFIFO(mode);
}

/// Writes to a device or FIFO as a shell's "> name" would, but without truncation, which
/// means nothing there. False where the name no longer leads to such a file when opened.
bool WriteInPlace(const std::string& name, std::string_view bytes) {
  // A FIFO waits here for its reader, as any writer of a named pipe does.
  const int fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw EFCreateError(name, errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !IsWrittenInPlace(st.st_mode)) {
    // Replaced by a plain file between the look and the open: that one is replaced whole.
    close(fd);
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : 0;
      close(fd);
      throw EWriteError(error);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (close(fd) != 0 && errno != EINTR) throw EWriteError(errno);
  return true;
}

std::optional<DeviceAndInode> DirectoryOf(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return DeviceAndInode{st.st_dev, st.st_ino};
}

}  // namespace

bool CouldBeSetFileEntry(std::string_view entry, std::string_view extension) {
  if (!entry.ends_with(extension)) return false;
  entry.remove_suffix(extension.size());
  std::size_t digits = 0;
  while (digits < entry.size() && entry[digits] >= '0' && entry[digits] <= '9') ++digits;
  if (digits < 6) return false;
  entry.remove_prefix(digits);
  if (entry.empty()) return true;
  if (entry.front() != '-' || entry.size() < 2 || entry.size() > 65) return false;
  for (const char c : entry.substr(1)) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

void CheckTableOutsideSetFiles(const std::string& name, const NamedFile& directory,
                               std::string_view extension) {
  // Standard input's file is found by its link in /proc, which leads nowhere for a pipe.
  std::error_code error;
  const std::filesystem::path real =
      std::filesystem::canonical(name == "-" ? "/proc/self/fd/0" : name, error);
  if (error) return;
  struct stat st {};
  if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const std::optional<DeviceAndInode> home = DirectoryOf(real.parent_path().string());
  if (!home || home != DirectoryOf(directory.name)) return;
  if (!CouldBeSetFileEntry(real.filename().string(), extension)) return;
  throw UsageError("--table " + name + ": the table has the name of a set's file in " +
                   directory.what + ", which would replace it");
}

void CheckOutputOutsideSetFiles(const NamedFile& directory, std::string_view extension,
                                const std::function<bool(std::string_view)>& written) {
  const std::optional<DeviceAndInode> out = StandardOutputFile();
  struct stat st {};
  if (!out || fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const int fd = open(directory.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // not made yet: none of its entries can be standard output
  DIR* entries = fdopendir(fd);
  if (entries == nullptr) {
    close(fd);
    return;
  }
  std::string found;
  while (const dirent* e = readdir(entries)) {
    // The entry itself, as a set's save replaces it, never what a link there leads to.
    struct stat entry {};
    if (!CouldBeSetFileEntry(e->d_name, extension) || !written(e->d_name) ||
        fstatat(fd, e->d_name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    if (DeviceAndInode{entry.st_dev, entry.st_ino} == *out) {
      found = e->d_name;
      break;
    }
  }
  closedir(entries);
  if (found.empty()) return;
  throw UsageError("standard output is '" + found + "' in " + directory.what +
                   ", which a set's file would replace, and the rows would be lost");
}

std::optional<std::pair<unsigned long, unsigned long>> StandardOutputPlainFile() {
  struct stat st {};
  if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return std::pair<unsigned long, unsigned long>(st.st_dev, st.st_ino);
}

void CheckInputsReadOnce(const std::string& option, const std::vector<std::string>& names) {
  struct stat in {};
  const bool hasIn = fstat(STDIN_FILENO, &in) == 0;
  std::vector<std::optional<struct stat>> seen;
  for (const std::string& name : names) {
    struct stat st {};
    if (name == "-") {
      seen.push_back(hasIn ? std::optional(in) : std::nullopt);
    } else {
      seen.push_back(stat(name.c_str(), &st) == 0 ? std::optional(st) : std::nullopt);
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      const bool bothIn = names[i] == "-" && names[j] == "-";
      const bool same = seen[i] && seen[j] && seen[i]->st_dev == seen[j]->st_dev &&
                        seen[i]->st_ino == seen[j]->st_ino;
      // A plain file is read from its start by each name that leads to it, but standard
      // input, a pipe or a device hands each reader a part of one stream.
      const bool once = names[i] == "-" || names[j] == "-" ||
                        (same && !S_ISREG(seen[i]->st_mode) && !S_ISDIR(seen[i]->st_mode));
      if (bothIn || (same && once)) {
        throw UsageError(
            option + ": '" + names[i] + "' and '" + names[j] + "' are the same " +
            (names[i] == "-" || names[j] == "-" ? "standard input" : "pipe or device") +
            ", which can be read only once");
      }
    }
  }
}

void CheckSeparateFiles(const std::vector<NamedFile>& outputs,
                        const std::vector<NamedFile>& inputs) {
  std::vector<FileKey> keys;
  for (const NamedFile& output : outputs) keys.push_back(KeyOf(output.name));
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (keys[i] == keys[j]) {
        throw UsageError(outputs[i].what + " and " + outputs[j].what + " are the same file");
      }
    }
    for (const NamedFile& input : inputs) {
      if (keys[i] == KeyOf(input.name)) {
        throw UsageError(outputs[i].what + " would replace " + input.what);
      }
    }
  }
}

void WriteOutputFile(const std::string& name, std::string_view bytes,
                     std::ostream* standardOutput) {
  struct stat st {};
  if (!name.empty() && stat(name.c_str(), &st) == 0) {
    // Opened anew or replaced by a rename, that file would lose what standard output has
    // written into it so far, or be overwritten from its start.
    if (standardOutput != nullptr && StandardOutputFile() == DeviceAndInode{st.st_dev, st.st_ino}) {
      standardOutput->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      standardOutput->flush();
      return;
    }
    // A rename would put a plain file where the device or pipe was.
    if (IsWrittenInPlace(st.st_mode) && WriteInPlace(name, bytes)) return;
  }
  SaveFileAtomically(name, bytes);
}

}  // namespace solar
