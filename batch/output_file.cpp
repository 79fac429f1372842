#include "batch/output_file.h"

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

FileKey KeyOf(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) return DeviceAndInode{st.st_dev, st.st_ino};
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  std::filesystem::path place;
  if (!error) place = std::filesystem::weakly_canonical(absolute, error);
  // Where even that fails, the name itself, tidied: two such names that differ are taken as
  // different files, which the save then finds out about.
  if (error || place.empty()) place = std::filesystem::path(name).lexically_normal();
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

/// Whether SetFileEntry could make `entry`: six digits or more, then "-" and up to 64 of
/// letters, digits, "-", "_" and ".", or nothing, then the extension.
bool CouldBeSetFile(std::string_view entry, std::string_view extension) {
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

std::optional<DeviceAndInode> DirectoryOf(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return DeviceAndInode{st.st_dev, st.st_ino};
}

}  // namespace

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
  if (!CouldBeSetFile(real.filename().string(), extension)) return;
  throw UsageError("--table " + name + ": the table has the name of a set's file in " +
                   directory.what + ", which would replace it");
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
