#pragma once

#include <string>
#include <string_view>

#include "measure/listing_observer.h"

class QPlainTextEdit;

namespace solar {

class MeasurementListing;

/// Keeps the memo and the MeasurementListing one text: the memo shows the listing, and
/// what the user types into it between runs becomes the listing. Registers itself as the
/// listing's observer for its lifetime.
class ListingMemo final : public ListingObserver {
 public:
  /// Shows the listing's current text in the memo. Neither is owned; both must outlive this.
  ListingMemo(QPlainTextEdit& memo, MeasurementListing& listing);
  ~ListingMemo() override;
  ListingMemo(const ListingMemo&) = delete;
  ListingMemo& operator=(const ListingMemo&) = delete;

  /// Before a run: when the user has changed the memo since the listing last reached it,
  /// the memo's text (code page 932, CR LF) becomes the listing's text.
  void TakeUserEdits();

  /// After a run: shows in the memo, in one insertion at its end, everything the listing
  /// appended since the last call, and leaves the caret after it with nothing selected.
  void ShowAppended();

  /// Collects appended bytes; the memo shows them at ShowAppended.
  void OnTextAppended(std::string_view bytes) override;

 private:
  QPlainTextEdit& memo_;
  MeasurementListing& listing_;
  std::string appended_;
};

}  // namespace solar
