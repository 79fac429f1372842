#include "ui/listing_memo.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include "measure/measurement_listing.h"
#include "ui/listing_codec.h"

namespace solar {

ListingMemo::ListingMemo(QPlainTextEdit& memo, MeasurementListing& listing)
    : memo_(memo), listing_(listing) {
  memo_.setPlainText(DecodeListingText(listing_.Text()));
  memo_.document()->setModified(false);
  listing_.SetObserver(this);
}

ListingMemo::~ListingMemo() {
  listing_.SetObserver(nullptr);
}

// The document's modified flag tells user edits from the program's own insertions, which
// clear it. Encoding the whole memo only after an edit keeps a run's cost independent of
// how many lines are stored.
void ListingMemo::TakeUserEdits() {
  QTextDocument* document = memo_.document();
  if (!document->isModified()) return;
  listing_.SetText(EncodeListingText(memo_.toPlainText()));
  document->setModified(false);
}

void ListingMemo::OnTextAppended(std::string_view bytes) {
  appended_.append(bytes);
}

void ListingMemo::ShowAppended() {
  if (appended_.empty()) return;
  const QString text = DecodeListingText(appended_);
  appended_.clear();
  QTextDocument* document = memo_.document();
  // Undo would keep a record of every inserted line, some 120,000 of them after a hundred
  // runs; the program's own appends are not the user's to undo.
  document->setUndoRedoEnabled(false);
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  document->setUndoRedoEnabled(true);
  document->setModified(false);
  memo_.setTextCursor(cursor);
}

}  // namespace solar
