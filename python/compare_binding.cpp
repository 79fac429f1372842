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

struct Comparison {
  bool identical = false;
  py::object firstDifference = py::none();
  std::string text;
  std::string json;
};

py::object Text(const std::optional<std::string>& bytes) {
  if (!bytes) return py::none();
  return py::bytes(*bytes).attr("decode")("cp932", "backslashreplace");
}

const char* const kDoc =
    R"(Compares two listing files digit for digit, as solar-iv-measure --compare does.

old and new are paths, or the bytes of a listing (Run.listing_bytes()). Lines are aligned by
run and by voltage, so that a missing or extra line is told as such. Returns a Comparison:
.identical (byte for byte), .first_difference (None, or a dict of old_line, new_line, after,
old and new, the texts), .text (the command's report) and .to_dict() (its JSON report).
Raises OSError for a file that cannot be read and ValueError for one that is no listing,
with the command's message.)";

}  // namespace

void AddCompare(py::module_& m) {
  py::class_<Comparison>(m, "Comparison", "The comparison of two listings (solar_iv.compare).")
      .def_readonly("identical", &Comparison::identical,
                    "Whether the files are byte for byte alike.")
      .def_readonly("first_difference", &Comparison::firstDifference,
                    "None, or the first line that differs: old_line, new_line (0 where that "
                    "file lacks it), after (the line it would follow there), old and new.")
      .def_readonly("text", &Comparison::text, "The report for a terminal, as --compare prints it.")
      .def(
          "to_dict",
          [](const Comparison& c) { return py::module_::import("json").attr("loads")(c.json); },
          "The report as --compare --format json writes it.")
      .def("__bool__", [](const Comparison& c) { return c.identical; })
      .def("__repr__", [](const Comparison& c) {
        return std::string("<solar_iv.Comparison ") + (c.identical ? "identical" : "differ") + ">";
      });

  m.def(
      "compare",
      [](py::handle oldValue, py::handle newValue) {
        const Side oldSide = SideOf(oldValue, "old");
        const Side newSide = SideOf(newValue, "new");
        ComparedFiles files{oldSide.name, newSide.name, false};
        if (oldSide.path && newSide.path) {
          struct stat a {
          }, b{};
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
          py::gil_scoped_release release;
          std::unique_ptr<FileReadBuffer> oldFile, newFile;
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
          if (notListing) throw ListingReadError(*notListing);
        }
        Comparison result;
        result.identical = comparison.identical;
        result.text = ComparisonText(comparison, files);
        result.json = ComparisonJson(comparison, files);
        if (comparison.first) {
          const FirstDifference& f = *comparison.first;
          py::dict d;
          d["old_line"] = f.at.oldLine;
          d["new_line"] = f.at.newLine;
          d["after"] = f.at.after;
          d["old"] = Text(f.oldText);
          d["new"] = Text(f.newText);
          result.firstDifference = d;
        }
        return result;
      },
      kDoc, py::arg("old"), py::arg("new"));
}

}  // namespace solar::python
