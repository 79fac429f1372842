#pragma once
// Where the files of one run go: the rules of a --listing or --points that the user names.
// A study's files go into their directories by FileDirectory instead.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace solar {

/// A file the command is to write or read, as the command line names it.
struct NamedFile {
  std::string what;  ///< for a message: "--points 'p.csv'", "the listing file 'Memo.txt'"
  std::string name;  ///< the file's name as given
};

/// Raises UsageError when two of `outputs`, or an output and one of `inputs`, are the same
/// file, before anything is written: "--listing 'x' and --points 'x' are the same file".
/// Files that exist are compared by device and inode, whatever names and links lead to
/// them; a name that does not exist yet by the absolute path the save will write, with
/// ".", ".." and every link resolved, a dangling one too.
void CheckSeparateFiles(const std::vector<NamedFile>& outputs,
                        const std::vector<NamedFile>& inputs = {});

/// Raises UsageError when two of the inputs `names` ("-" for standard input) would split
/// one stream between them: "-" twice, "-" and a name of standard input's own file
/// (/dev/stdin, /proc/self/fd/0, the FIFO it reads), or two names of one pipe or device.
/// Two names of one plain file pass: each reads it whole. `option` begins the message.
void CheckInputsReadOnce(const std::string& option, const std::vector<std::string>& names);

/// Raises UsageError when a study's set files could replace its table: when the table
/// (`name`, or "-" for the file on standard input), followed through its links, is an entry
/// of `directory` under a name that a set's file with `extension` could have ("000042.csv",
/// "000042-cell_7.csv", as SetFileEntry makes them). A table in a pipe, or elsewhere, passes.
void CheckTableOutsideSetFiles(const std::string& name, const NamedFile& directory,
                               std::string_view extension);

/// Whether SetFileEntry could make `entry`: six digits or more, then "-" and up to 64 of
/// letters, digits, "-", "_" and ".", or nothing, then the extension.
bool CouldBeSetFileEntry(std::string_view entry, std::string_view extension);

/// Raises UsageError when the command's standard output is a plain file that a set's file
/// in `directory` would replace: an entry (by device and inode, not following a link) under
/// a name SetFileEntry could make with `extension` and that `written` says the study will
/// write. The rows written there would go into a file that the set's save takes away.
void CheckOutputOutsideSetFiles(const NamedFile& directory, std::string_view extension,
                                const std::function<bool(std::string_view)>& written);

/// The device and inode of the command's standard output where it is a plain file.
std::optional<std::pair<unsigned long, unsigned long>> StandardOutputPlainFile();

/// Writes one run's named output file whole:
/// - the very file of the command's standard output (--points /dev/stdout > f): to
///   `standardOutput`, after what the command wrote there, whose errors are standard
///   output's (CheckedOutput);
/// - a character device or a FIFO (/dev/null, a terminal, a named pipe): in place, opened
///   for writing without truncation, every byte checked;
/// - anything else by SaveFileAtomically, replacing a plain file whole or not at all.
/// Raises EFCreateError or EWriteError, with the system's reason, as SaveFileAtomically.
void WriteOutputFile(const std::string& name, std::string_view bytes,
                     std::ostream* standardOutput = nullptr);

}  // namespace solar
