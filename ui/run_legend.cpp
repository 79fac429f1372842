/*
 * Builds a run's legend text and tooltip from its number (from 1) and, when its parameters are
 * known, its S, Jo, Jph, Rs and Rsh and its setting assignments. The short legends drop each word
 * that every run shares, so that only what tells the runs apart remains. Tooltips list all the
 * words after the number.
 */
#include "ui/run_legend.h"

#include <algorithm>
#include <string>

#include "measure/number_text.h"
#include "measure/run_settings_text.h"

namespace solar {

QString RunLegendText(const StoredRun& run, std::size_t index) {
  std::string text = std::to_string(index + 1);
  if (run.parametersKnown) {
    const CellParameters& p = run.parameters;
    text += ": S=" + FormatReal(p.S) + " Jo=" + FormatReal(p.Jo) + " Jph=" + FormatReal(p.Jph) +
            " Rs=" + FormatReal(p.Rs) + " Rsh=" + FormatReal(p.Rsh);
    const std::string settings = SettingAssignments(run.settings, FormatReal);
    if (!settings.empty()) text += " " + settings;
  }
  return QString::fromStdString(text);
}

namespace {

// The words after the run's number.
QStringList NameWords(const StoredRun& run, std::size_t index) {
  const QString name = RunLegendText(run, index);
  // A run without known parameters has only its number and no colon, so it gives no words.
  const qsizetype colon = name.indexOf(QStringLiteral(": "));
  if (colon < 0) return {};
  return name.mid(colon + 2).split(u' ', Qt::SkipEmptyParts);
}

}  // namespace

QStringList ShortRunLegendTexts(const std::vector<StoredRun>& runs) {
  std::vector<QStringList> words;
  for (std::size_t i = 0; i < runs.size(); ++i) words.push_back(NameWords(runs[i], i));
  QStringList texts;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    QStringList own;
    for (const QString& word : words[i]) {
      // A word counts as shared only if every run's list, this run's included, contains it. For
      // example, word lists {S=1, Rs=2} and {S=1, Rs=3} give "1: Rs=2" and "2: Rs=3".
      const bool shared = std::all_of(words.begin(), words.end(), [&](const QStringList& other) {
        return other.contains(word);
      });
      if (!shared) own << word;
    }
    QString text = QString::number(i + 1);
    if (!own.isEmpty()) text += QStringLiteral(": ") + own.join(u' ');
    texts << text;
  }
  return texts;
}

QString RunPointToolTip(const StoredRun& run, std::size_t index, const IvPoint& point) {
  QString text = QStringLiteral("実行 %1\nV = %2 V\nI = %3 A")
                     .arg(index + 1)
                     .arg(QString::fromStdString(FormatReal(point.V)),
                          QString::fromStdString(FormatReal(point.I)));
  const QStringList words = NameWords(run, index);
  if (!words.isEmpty()) text += u'\n' + words.join(u' ');
  return text;
}

}  // namespace solar
