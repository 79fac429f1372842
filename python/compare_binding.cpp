/*
 * Gives Python a compare(old, new) that takes each side as a path or as the bytes of a listing.
 * With the GIL released, it reads both sides through ListingLineReader and CompareListings. It
 * returns a dict of identical, text, report and first_difference. Two paths that reach one regular
 * file are flagged as sameFile for the report; the same pipe or device is refused, as it can be
 * read only once. A read error on either file becomes OSError and takes precedence over a
 * ListingReadError raised while comparing.
 */
#include <pybind11/pybind11.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>

#include "compare/comparison_report.h"
#include "compare/listing_comparison.h"
#include "compare/listing_line_reader.h"
#include "curve/file_read_buffer.h"
#include "python/module_parts.h"

namespace py = pybind11;

namespace solar::python {
namespace {

/// One side of the comparison: a file by its path, or the bytes of a listing.
struct Side {
  std::string name;
  std::optional<std::string> path;
  std::string bytes;
};

// bytes and bytearray are copied through builtins.bytes into a std::string and named by which
// ("old" or "new"). A str or PathLike is decoded with os.fsdecode, and the path doubles as the
// name. Anything else raises TypeError.
Side SideOf(py::handle value, const char* which) {
  Side side;
  if (py::isinstance<py::bytes>(value) || py::isinstance<py::bytearray>(value)) {
    side.bytes = py::module_::import("builtins").attr("bytes")(value).cast<std::string>();
    side.name = which;
    return side;
  }
  if (py::isinstance<py::str>(value) || py::hasattr(value, "__fspath__")) {
    side.path = py::module_::import("os").attr("fsdecode")(value).cast<std::string>();
    side.name = *side.path;
    return side;
  }
  throw py::type_error(std::string(which) + " must be a path or the bytes of a listing");
}

// Decodes a line's bytes as cp932 with undecodable bytes turned into backslash escapes, so
// decoding never raises; an absent line becomes None.
py::object Text(const std::optional<std::string>& bytes) {
  if (!bytes) return py::none();
  return py::bytes(*bytes).attr("decode")("cp932", "backslashreplace");
}

}  // namespace

void AddCompare(py::module_& m) {
  m.def(
      "compare",
      [](py::handle oldValue, py::handle newValue) {
        const Side oldSide = SideOf(oldValue, "old");
        const Side newSide = SideOf(newValue, "new");
        ComparedFiles files{oldSide.name, newSide.name, false};
        if (oldSide.path && newSide.path) {
          struct stat a {
          }, b{};
          // Equal device and inode numbers mean both paths reach one file. A failed stat leaves
          // sameFile false and lets the open below report the error.
          if (stat(oldSide.path->c_str(), &a) == 0 && stat(newSide.path->c_str(), &b) == 0 &&
              a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
            if (!S_ISREG(a.st_mode)) {
              throw py::value_error("'" + oldSide.name + "' and '" + newSide.name +
                                    "' are the same pipe or device, which can be read only once");
            }
            files.sameFile = true;
          }
        }
        ListingComparison comparison;
        {
          // Reading and comparing run without the GIL; each error path below reacquires it before
          // setting the Python exception.
          py::gil_scoped_release release;
          std::unique_ptr<FileReadBuffer> oldFile, newFile;
          // Byte sides read from a stringbuf over their bytes. Path sides switch their buffer
          // pointer to a FileReadBuffer, which must outlive the readers, hence the unique_ptrs in
          // this scope.
          std::stringbuf oldBytes(oldSide.bytes), newBytes(newSide.bytes);
          std::streambuf* oldBuffer = &oldBytes;
          std::streambuf* newBuffer = &newBytes;
          const auto open = [](const Side& side, std::unique_ptr<FileReadBuffer>& file,
                               std::streambuf*& buffer) {
            if (!side.path) return;
            file = std::make_unique<FileReadBuffer>(*side.path);
            if (!file->Error().empty()) {
              py::gil_scoped_acquire acquire;
              PyErr_SetString(PyExc_OSError,
                              (side.name + ": cannot read: " + file->Error()).c_str());
              throw py::error_already_set();
            }
            buffer = file.get();
          };
          open(oldSide, oldFile, oldBuffer);
          open(newSide, newFile, newBuffer);
          ListingLineReader oldReader(*oldBuffer, oldSide.name);
          ListingLineReader newReader(*newBuffer, newSide.name);
          std::optional<std::string> notListing;
          // A ListingReadError is held rather than let through, so that a file read error checked
          // below is reported in its place.
          try {
            comparison = CompareListings(oldReader, newReader);
          } catch (const ListingReadError& e) {
            notListing = e.what();
          }
          // A read that failed ends that file early, which is no fault of its text.
          for (const auto* file : {oldFile.get(), newFile.get()}) {
            if (file != nullptr && !file->Error().empty()) {
              const Side& side = file == oldFile.get() ? oldSide : newSide;
              py::gil_scoped_acquire acquire;
              PyErr_SetString(PyExc_OSError,
                              (side.name + ": cannot read: " + file->Error()).c_str());
              throw py::error_already_set();
            }
          }
          // Rethrown with the same message only after both files read cleanly; leaving this scope
          // reacquires the GIL.
          if (notListing) throw ListingReadError(*notListing);
        }
        py::dict result;
        result["identical"] = comparison.identical;
        result["text"] = ComparisonText(comparison, files);
        result["report"] = ComparisonJson(comparison, files);
        result["first_difference"] = py::none();
        // first_difference stays None when the comparison found none. Otherwise its line numbers
        // and "after" come from the difference's position, and old/new come from Text.
        if (comparison.first) {
          const FirstDifference& f = *comparison.first;
          py::dict d;
          d["old_line"] = f.at.oldLine;
          d["new_line"] = f.at.newLine;
          d["after"] = f.at.after;
          d["old"] = Text(f.oldText);
          d["new"] = Text(f.newText);
          result["first_difference"] = d;
        }
        return result;
      },
      "The comparison of two listings, as a dict that solar_iv.Comparison wraps.", py::arg("old"),
      py::arg("new"));
}

}  // namespace solar::python
