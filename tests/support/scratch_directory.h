#pragma once
// A fresh directory per test that the test works in, so that the listing file lands under a
// known name ("Memo.txt", relative, as the program writes it) and nothing leaks into the
// build tree.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace solar::test {

namespace fs = std::filesystem;

/// The whole content of a file, or nothing when it cannot be opened.
inline std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

/// Every entry of a directory (not recursing) with a file's bytes; a directory or link maps
/// to a marker. Two equal snapshots mean nothing was created, removed or changed.
inline std::map<std::string, std::string> Snapshot(const fs::path& directory) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& e : fs::directory_iterator(directory)) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink()) {
      entries[name] = "<link to " + fs::read_symlink(e.path()).string() + ">";
    } else if (e.is_directory()) {
      entries[name] = "<directory>";
    } else if (!e.is_regular_file()) {
      entries[name] = "<special file>";  // opening a FIFO would wait for a writer
    } else {
      entries[name] = ReadBytes(e.path()).value_or("<unreadable>");
    }
  }
  return entries;
}

/// Makes a new directory under the system's temporary directory and changes into it; goes
/// back and removes it afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "solar-iv-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "no scratch directory";
      return;
    }
    path_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(path_);
  }

  ~ScratchDirectory() {
    if (path_.empty()) return;
    fs::current_path(previous_);
    std::error_code ignored;
    // A test may have taken the write permission from a directory or a file.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(path_, ignored)) {
      if (!e.is_symlink())
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
  }

  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  fs::path previous_;
};

/// The permission bits of a file, without following a link.
inline unsigned PermissionBits(const fs::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return ~0u;
  return st.st_mode & 07777;
}

/// The permission bits a new file gets here: 0666 narrowed by the umask.
inline unsigned NewFileBits() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

/// Lines ended by CR LF in a text.
inline std::size_t CountLineBreaks(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
       at = text.find("\r\n", at + 2)) {
    ++n;
  }
  return n;
}

/// The 28 bytes of the listing header as the window's form description stores them, written
/// out here independently of the constant the program uses.
inline std::string HeaderBytes() {
  const unsigned char bytes[] = {0x93, 0x64, 0x88, 0xB3, 0x92, 0x6C, 0x81, 0x69, 0x56, 0x81,
                                 0x6A, 0x81, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81, 0x40, 0x93,
                                 0x64, 0x97, 0xAC, 0x81, 0x69, 0x41, 0x81, 0x6A};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace solar::test
