#pragma once
// The window's Japanese for the messages the curve readers and the fit write in English.
// The readers and the fit speak English to the batch command and the Python module; only
// the window turns their errors and warnings into Japanese, keeping the English original
// beside it (the error box's details, a label's tooltip) for a bug report.

#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>

namespace solar {

/// The Japanese of one English message of a reader ("<file>: [line N[, column M]: ]<problem>",
/// the file name kept as it is, the place as "N 行目 M 列目") or of the fit (the problem
/// alone), with its numbers, names and quoted texts filled in; nothing where no row of the
/// table knows the message.
std::optional<QString> JapaneseOf(const QString& english);

/// JapaneseOf, or the English as it is where no row knows it: a message is never dropped.
QString JapaneseMessage(const QString& english);

/// Messages as a label shows them: each one's JapaneseMessage, and the English originals one
/// a line for its tooltip where any of them was turned into Japanese (empty otherwise).
struct JapaneseMessages {
  QStringList japanese;
  QString originals;
};
JapaneseMessages JapaneseMessagesOf(const QStringList& english);

/// The kinds of message the table knows, and which one a message is: its row, or nothing.
std::size_t JapaneseMessageKinds();
std::optional<std::size_t> JapaneseMessageKindOf(const QString& english);

}  // namespace solar
