#pragma once

#include <string>
#include <string_view>

namespace solar {

/// Writes `bytes` to the file `name`, replacing it whole or not at all. Raises EFCreateError
/// (quoting the name as passed) when the file cannot be created or is read-only, and
/// EWriteError when it cannot be written whole; in both cases the file that was there is
/// left as it was. Either error carries the system's reason where one is known.
///
/// The bytes go to a new file in the same directory, reach the device, and then take the
/// old file's place in one rename, with its permission bits (a new file gets 0666 less the
/// umask). Only a plain file is replaced: a directory, FIFO or device of that name fails
/// with EFCreateError. A symbolic link is followed to the file it leads to, which is
/// replaced while the link stays; a link that leads nowhere fails with EFCreateError. For
/// a name the user gives, whose links are the user's own.
void SaveFileAtomically(const std::string& name, std::string_view bytes);

/// A directory that many files are saved into by names the program makes (a study's
/// listings and points), held open: every file lands in this very directory, even when its
/// name is made to lead elsewhere while the files are written.
class FileDirectory {
 public:
  /// Opens the directory; raises EFCreateError (with the reason) when it is none.
  explicit FileDirectory(const std::string& name);
  ~FileDirectory();
  FileDirectory(const FileDirectory&) = delete;
  FileDirectory& operator=(const FileDirectory&) = delete;

  /// The directory's name joined with `fileName`, as messages show the file.
  std::string PathOf(const std::string& fileName) const;

  /// Writes `bytes` to the entry `fileName` (one name, no "/") as SaveFileAtomically does,
  /// with one difference: whatever sits under that name is the directory's own entry and is
  /// replaced, never followed. A symbolic link there (planted to lead outside) is replaced
  /// by the new plain file and what it led to stays untouched; so is a FIFO or a device. A
  /// plain file keeps its permission bits and, when read-only, is refused; a directory
  /// fails. Errors quote PathOf(fileName).
  void Save(const std::string& fileName, std::string_view bytes) const;

  /// Removes the entry `fileName` that Save wrote, the entry itself (never what a link
  /// leads to); nothing where there is none. For a set that failed after its file was
  /// saved: a failed set leaves no file.
  void Remove(const std::string& fileName) const noexcept;

  /// The directory's descriptor, open for the object's life.
  int Descriptor() const { return fd_; }

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace solar
