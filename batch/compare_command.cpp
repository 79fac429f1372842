#include "batch/compare_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "batch/batch_command.h"
#include "batch/batch_options.h"
#include "batch/usage_error.h"
#include "compare/comparison_report.h"
#include "compare/listing_comparison.h"
#include "compare/listing_line_reader.h"
#include "curve/file_read_buffer.h"

namespace solar {
namespace {

constexpr std::string_view kCommandName = "solar-iv-measure";

/// One side of the comparison: a named file, or standard input for "-".
class CompareInput {
 public:
  CompareInput(const std::string& name, const BatchStreams& s) : name_(name) {
    if (name != "-") {
      file_ = std::make_unique<FileReadBuffer>(name);
      buffer_ = file_.get();
    } else if (&s.in == &std::cin) {
      // Through its descriptor, so that a read error is told with its reason: the library's
      // standard input takes one for the end of the text.
      file_ = std::make_unique<FileReadBuffer>(STDIN_FILENO);
      buffer_ = file_.get();
    } else {
      buffer_ = s.in.rdbuf();
    }
  }

  /// Why the file could not be opened or read whole; empty when it could.
  std::string Problem() const {
    if (buffer_ == nullptr) return "cannot read";
    if (file_ && !file_->Error().empty()) return "cannot read: " + file_->Error();
    return {};
  }

  /// The file's identity where the system gives one.
  std::optional<struct stat> Identity(bool standardInput) const {
    struct stat st {};
    if (name_ != "-") {
      if (stat(name_.c_str(), &st) == 0) return st;
    } else if (standardInput && fstat(STDIN_FILENO, &st) == 0) {
      return st;
    }
    return std::nullopt;
  }

  std::streambuf* Buffer() const { return buffer_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::unique_ptr<FileReadBuffer> file_;
  std::streambuf* buffer_ = nullptr;
};

int Trouble(std::ostream& err, const std::string& problem) {
  err << kCommandName << ": " << problem << '\n';
  return kCompareTrouble;
}

}  // namespace

int RunCompareCommand(const BatchOptions& options, const BatchStreams& s) {
  const std::string& oldName = options.texts.at(0);
  const std::string& newName = options.texts.at(1);
  const bool standardInput = &s.in == &std::cin;
  ComparedFiles files{oldName, newName, false};
  CompareInput oldInput(oldName, s);
  CompareInput newInput(newName, s);

  const auto oldId = oldInput.Identity(standardInput);
  const auto newId = newInput.Identity(standardInput);
  if (oldId && newId && oldId->st_dev == newId->st_dev && oldId->st_ino == newId->st_ino) {
    // A plain file is read twice from its start; a pipe or device would hand each reader
    // part of one stream.
    if (!S_ISREG(oldId->st_mode) && !S_ISDIR(oldId->st_mode)) {
      throw UsageError("--compare: '" + oldName + "' and '" + newName +
                       "' are the same pipe or device, which can be read only once");
    }
    files.sameFile = true;
  }

  for (const CompareInput* input : {&oldInput, &newInput}) {
    if (input->Buffer() == nullptr || (input->Name() != "-" && !input->Problem().empty())) {
      return Trouble(s.err, input->Name() + ": " + input->Problem());
    }
  }

  ListingLineReader oldReader(*oldInput.Buffer(), oldName);
  ListingLineReader newReader(*newInput.Buffer(), newName);
  ListingComparison comparison;
  std::string notListing;
  try {
    comparison = CompareListings(oldReader, newReader);
  } catch (const ListingReadError& e) {
    notListing = e.what();
  }
  // A read that failed ends that file early, which is no fault of its text.
  for (const CompareInput* input : {&oldInput, &newInput}) {
    if (!input->Problem().empty()) return Trouble(s.err, input->Name() + ": " + input->Problem());
  }
  if (!notListing.empty()) return Trouble(s.err, notListing);

  if (!options.quiet) {
    s.out << (options.format == RecordFormat::Json ? ComparisonJson(comparison, files)
                                                   : ComparisonText(comparison, files));
    s.out.flush();
  }
  return comparison.identical ? kCompareIdentical : kCompareDifferent;
}

}  // namespace solar
