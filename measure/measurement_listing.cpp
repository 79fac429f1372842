#include "measure/measurement_listing.h"

#include <string>
#include <utility>

#include "measure/atomic_file.h"
#include "measure/listing_observer.h"

namespace solar {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

bool EndsWithLineBreak(const std::string& text) {
  return text.size() >= kLineBreak.size() &&
         std::string_view(text).substr(text.size() - kLineBreak.size()) == kLineBreak;
}

}  // namespace

MeasurementListing::MeasurementListing() : text_(std::string(kListingHeader) + "\r\n") {}

void MeasurementListing::AppendLine(std::string_view line) {
  std::string appended;
  appended.reserve(line.size() + kLineBreak.size());
  if (text_.empty() || EndsWithLineBreak(text_)) {
    appended.append(line).append(kLineBreak);
  } else {
    // The user removed the final line break: the line starts a new one, and the text goes
    // on ending without a break.
    appended.append(kLineBreak).append(line);
  }
  text_ += appended;
  if (observer_ != nullptr) observer_->OnTextAppended(appended);
}

void MeasurementListing::SetText(std::string bytes) {
  text_ = std::move(bytes);
}

void MeasurementListing::Save(const std::string& name) const {
  SaveFileAtomically(name, text_);
}

}  // namespace solar
