// The window's Japanese for the readers' and the fit's English messages: every kind with
// its numbers, names and place filled in; texts no row knows shown as they are; and every
// message the real reader and fit write, from small files and curves, known to the table.

#include "ui/japanese_message.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "curve/fitted_cell.h"
#include "curve/measured_curve_reader.h"
#include "curve/text_lines.h"
#include "fit/cell_fit.h"
#include "measure/csv_text.h"
#include "measure/measurement_listing.h"
#include "support/synthetic_curve.h"

namespace solar {
namespace {

// Passes the byte length explicitly, so the whole string is converted, including any NUL byte and
// multi-byte characters such as the ² in cm².
QString Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A pair of an English message and the exact Japanese text expected for it.
struct KindCase {
  const char* english;
  const char* japanese;
};

// One row per kind at least; the place and the file name as the readers write them.
const KindCase kKinds[] = {
    // The fit's checks and failures: no file name, no place.
    {"the area S must be a positive finite number", "面積 S は正の有限の数でなければなりません"},
    {"T, k and q must be positive finite numbers", "T、k、q は正の有限の数でなければなりません"},
    {"the given ideality factor n must be a positive finite number",
     "指定した理想係数 n は正の有限の数でなければなりません"},
    {"point 7 of the curve has a voltage or current that is not a finite number",
     "曲線の 7 点目の電圧か電流が有限の数ではありません"},
    {"the curve has 1 point; the fit needs at least 5",
     "曲線には 1 点しかありません。フィットには 5 点以上が必要です"},
    {"the curve has 3 points; the fit needs at least 5",
     "曲線には 3 点しかありません。フィットには 5 点以上が必要です"},
    {"the curve has more points than the fit can take",
     "曲線の点がフィットで扱える数を超えています"},
    {"all points of the curve lie at one voltage", "曲線のすべての点が同じ電圧にあります"},
    {"a dark curve needs forward current, and no point has a current above 0 A at a positive "
     "voltage: the curve shows no diode",
     "暗電流の曲線には順方向の電流が必要ですが、正の電圧で電流が 0 A を超える点がありません: "
     "曲線にダイオードが見えません"},
    {"no start of the fit gives a finite model current at every point",
     "フィットのどの初期値からも、すべての点で有限のモデル電流が得られません"},
    {"every start of the fit ends with n at 0.00101, a limit of its search: the curve does not "
     "follow the single-diode law",
     "フィットのどの初期値も探索の限界 (n = 0.00101) で終わります: "
     "曲線は単一ダイオードの式に従いません"},
    {"every start of the fit ends with Jo at 1e-60 A/cm², a limit of its search: the curve does "
     "not follow the single-diode law",
     "フィットのどの初期値も探索の限界 (Jo = 1e-60 A/cm²) で終わります: "
     "曲線は単一ダイオードの式に従いません"},
    {"the least-squares solver stopped at its iteration limit of 200 steps with the cost still "
     "falling: the curve does not settle on an optimum",
     "最小二乗法が反復の上限 200 回で止まり、コストはまだ下がっています: "
     "曲線が最適値に落ち着きません"},
    // The fit's warnings.
    {"only 3 points lie in the diode's exponential region, where its current exceeds the "
     "shunt's and the series resistance does not yet dominate: n and Jo rest on few points",
     "ダイオードの指数領域 (電流がシャントの電流を上回り、直列抵抗がまだ支配しない範囲) "
     "にある点は 3 点だけです: n と Jo は少ない点で決まっています"},
    {"no point lies at or below 0 V: the short-circuit current is extrapolated",
     "0 V 以下の点がありません: 短絡電流は外挿した値です"},
    {"only 2 points lie near the knee, from 0.52 V to 0.68 V: n, Jo and Rs rest on few points",
     "曲線の肩 (0.52 V 〜 0.68 V) にある点は 2 点だけです: n、Jo、Rs は少ない点で決まっています"},
    {"the curve ends at 0.83 × the fitted Voc: Voc is extrapolated",
     "曲線はフィットした Voc の 0.83 倍で終わっています: Voc は外挿した値です"},
    {"Rs lies on its bound 0 Ω: the curve shows no series resistance",
     "Rs は下限 0 Ω にあります: 曲線に直列抵抗が見えません"},
    {"Rsh lies at infinity: the curve shows no shunt",
     "Rsh は無限大です: 曲線にシャントが見えません"},
    {"the curve barely determines Rsh: 1/Rsh = 1.2e-05 ± 3.4e-05 S",
     "曲線から Rsh はほとんど決まりません: 1/Rsh = 1.2e-05 ± 3.4e-05 S"},
    {"the curve barely determines Rs: Rs = 0.001 ± 0.002 Ω",
     "曲線から Rs はほとんど決まりません: Rs = 0.001 ± 0.002 Ω"},
    {"the least-squares solver stopped at its iteration limit with the cost settled to the "
     "solver's tolerance: the optimum is reached to that tolerance",
     "最小二乗法は反復の上限で止まりましたが、コストは許容誤差まで落ち着いています: "
     "最適値にはその許容誤差で達しています"},
    {"3 points lie beyond 5 robust σ (σ = 2.1e-06 A) of the fit, at 0.1 V, 0.3 V, 0.5 V: a "
     "robust loss (soft-l1) would keep them from pulling the fit",
     "3 点がフィットからロバストな 5 σ (σ = 2.1e-06 A) より外れています (0.1 V, 0.3 V, 0.5 V): "
     "ロバストな損失 (soft-l1) ならフィットがこれらの点に引きずられません"},
    {"1 point lies beyond 5 robust σ (σ = 2.1e-06 A) of the fit, at 0.1 V",
     "1 点がフィットからロバストな 5 σ (σ = 2.1e-06 A) より外れています (0.1 V)"},
    {"with 5 points for 5 fitted parameters, no standard errors can be told",
     "フィットするパラメータ 5 個に対して点が 5 点しかないため、標準誤差は求められません"},
    {"the curve does not determine every fitted parameter: no standard errors",
     "曲線からすべてのパラメータが決まるわけではありません: 標準誤差はありません"},
    {"the area S 1E+308 cm² is so large that Jo = Io / S = 1.5e-319 A/cm² is subnormal: it "
     "has lost digits",
     "面積 S 1E+308 cm² が大きすぎるため、Jo = Io / S = 1.5e-319 A/cm² は非正規化数になり、"
     "桁が失われています"},

    // The readers' options.
    {"cell.csv: no run 0; runs count from 1",
     "cell.csv: 実行 0 はありません。実行は 1 から数えます"},
    {"cell.csv: the decimal separator is '.' or ','", "cell.csv: 小数点は '.' か ',' です"},
    {"cell.csv: ',' cannot be both the field and the decimal separator",
     "cell.csv: ',' を区切り文字と小数点の両方にはできません"},
    {"cell.csv: the area S must be above 0 cm²",
     "cell.csv: 面積 S は 0 cm² より大きくなければなりません"},
    // The file's bytes.
    {"cell.csv: line 1: the text is UTF-16 (little-endian), by its byte order mark; a curve must "
     "be UTF-8",
     "cell.csv: 1 行目: テキストが UTF-16 (リトルエンディアン) です (バイト順マークから判定)。"
     "曲線のファイルは UTF-8 でなければなりません"},
    {"cell.csv: line 1: the text is UTF-32 (big-endian), by its zero bytes; a table must be UTF-8",
     "cell.csv: 1 行目: テキストが UTF-32 (ビッグエンディアン) です (0 のバイトから判定)。"
     "表は UTF-8 でなければなりません"},
    {"/data/cell.csv: cannot read: No such file or directory",
     "/data/cell.csv: 読み込めません: ファイルまたはディレクトリがありません"},
    {"/data: cannot read: Is a directory", "/data: 読み込めません: ディレクトリです"},
    {"/data/cell.csv: cannot read: Stale file handle",
     "/data/cell.csv: 読み込めません: Stale file handle"},
    {"cell.csv: cannot read", "cell.csv: 読み込めません"},
    {"cell.csv: line 4, column 2: a NUL byte; a curve is text",
     "cell.csv: 4 行目 2 列目: NUL バイトがあります。曲線のファイルはテキストでなければなりません"},
    {"cell.csv: line 9: a line longer than 1048576 bytes",
     "cell.csv: 9 行目: 1048576 バイトより長い行です"},
    {"cell.csv: line 9: a record longer than 1048576 bytes",
     "cell.csv: 9 行目: 1048576 バイトより長いレコードです"},
    {"cell.csv: line 3, column 1: a quote is left open",
     "cell.csv: 3 行目 1 列目: 引用符が閉じられていません"},
    {"cell.csv: line 3, column 1: text after the closing quote",
     "cell.csv: 3 行目 1 列目: 閉じる引用符の後に文字があります"},
    // A field's number.
    {"cell.csv: line 5, column 2: no number", "cell.csv: 5 行目 2 列目: 数値がありません"},
    {"cell.csv: line 5, column 1: '0.5' is not a number with ',' as the decimal separator",
     "cell.csv: 5 行目 1 列目: '0.5' は小数点が ',' の数値ではありません"},
    {"cell.csv: line 5, column 2: 'inf' is not a finite number",
     "cell.csv: 5 行目 2 列目: 'inf' は有限の数値ではありません"},
    {"cell.csv: line 5, column 2: 'abc' is not a number",
     "cell.csv: 5 行目 2 列目: 'abc' は数値ではありません"},
    // The header's columns.
    {"cell.csv: line 1, column 3: a second voltage column 'U' (the first is column 1)",
     "cell.csv: 1 行目 3 列目: 2 つ目の電圧の列 'U' があります (1 つ目は 1 列目)"},
    {"cell.csv: line 1, column 4: a second current density column 'J' (the first is column 2)",
     "cell.csv: 1 行目 4 列目: 2 つ目の電流密度の列 'J' があります (1 つ目は 2 列目)"},
    {"cell.csv: line 1: no column named 'Vx' among the columns 'V', 'I'",
     "cell.csv: 1 行目: 'Vx' という名前の列がありません (列: 'V', 'I')"},
    {"cell.csv: line 1: no voltage column (V, U, Voltage, Volt or Bias) among the columns 'Zeit', "
     "'I'",
     "cell.csv: 1 行目: 電圧の列 (V、U、Voltage、Volt、Bias) がありません (列: 'Zeit', 'I')"},
    {"cell.csv: line 1: no current column (I, Current or Curr, or the current density J) among "
     "the columns 'V', 'P'",
     "cell.csv: 1 行目: 電流の列 (I、Current、Curr、または電流密度 J) がありません (列: 'V', 'P')"},
    {"cell.csv: line 1, column 1: the voltage 'V (kV)' must be in V or mV",
     "cell.csv: 1 行目 1 列目: 電圧 'V (kV)' の単位は V か mV でなければなりません"},
    {"cell.csv: line 1, column 2: the current 'I (nA)' must be in A, mA or µA",
     "cell.csv: 1 行目 2 列目: 電流 'I (nA)' の単位は A、mA、µA のいずれかでなければなりません"},
    {"cell.csv: line 1, column 2: the current density 'J (A)' must be in A/cm², mA/cm² or µA/cm²",
     "cell.csv: 1 行目 2 列目: 電流密度 'J (A)' の単位は A/cm²、mA/cm²、µA/cm² "
     "のいずれかでなければなりません"},
    {"cell.csv: line 2, column 2: the units line's 'A' contradicts the header's 'I (mA)'",
     "cell.csv: 2 行目 2 列目: 単位の行の 'A' が見出しの 'I (mA)' と食い違っています"},
    {"cell.csv: 'V' cannot be both the voltage and the current column",
     "cell.csv: 'V' を電圧と電流の両方の列にはできません"},
    {"cell.csv: dropped 2 points with an invalid reading (an overflow or compliance code of 1e30 "
     "or more, an infinity or a NaN), on lines 3, 6",
     "cell.csv: 無効な読み値 (1e30 以上のオーバーフローやコンプライアンスのコード、無限大、NaN) "
     "を持つ 2 点を除きました (3, 6 行目)"},
    {"cell.csv: the decimal separator ',' was asked for, but the fields are separated by ',', so "
     "the decimal separator is '.'",
     "cell.csv: 小数点に ',' が指定されましたが、列が ',' で区切られているため、小数点は '.' です"},
    {"cell.csv: the voltages span 700 V, more than 3 V per cell for 1 cell, and the current rises "
     "as one cell's does in mV: the voltage may be in mV, not V",
     "cell.csv: 電圧の幅が 700 V あり、セル 1 個に対して 1 セルあたり 3 V を超えます。"
     "電流の立ち上がり方は mV で測った 1 セルのものです: 電圧の単位は V ではなく mV "
     "かもしれません"},
    {"cell.csv: 'J (mA/cm2)' is a current density [mA/cm²], which needs the cell's area S [cm²] "
     "to give a current",
     "cell.csv: 'J (mA/cm2)' は電流密度 [mA/cm²] です。電流にするにはセルの面積 S [cm²] "
     "が必要です"},
    {"cell.csv: the current is a density [A/cm²], which needs the cell's area S [cm²] to give a "
     "current",
     "cell.csv: 電流が電流密度 [A/cm²] で与えられています。電流にするにはセルの面積 S [cm²] "
     "が必要です"},
    // The rows.
    {"cell.csv: line 2: 3 columns; without a header there are two, V and I",
     "cell.csv: 2 行目: 3 列あります。見出しのない表は V と I の 2 列です"},
    {"cell.csv: line 6: column 2 (the current) is missing",
     "cell.csv: 6 行目: 2 列目 (電流) がありません"},
    {"cell.csv: line 6: column 3 (the run) is missing",
     "cell.csv: 6 行目: 3 列目 (実行) がありません"},
    {"cell.csv: line 6, column 2: the current is beyond the doubles' range",
     "cell.csv: 6 行目 2 列目: 電流が倍精度浮動小数点数の範囲を超えています"},
    // The points, runs and sweeps.
    {"cell.csv: 0 points; a fit needs at least 5",
     "cell.csv: 点がありません。フィットには 5 点以上が必要です"},
    {"cell.csv: 1 point; a fit needs at least 5",
     "cell.csv: 1 点しかありません。フィットには 5 点以上が必要です"},
    {"cell.csv: run 2 holds 3 points; a fit needs at least 5",
     "cell.csv: 実行 2 には 3 点しかありません。フィットには 5 点以上が必要です"},
    {"cell.csv: no run 3; the file holds 1 run",
     "cell.csv: 実行 3 はありません。ファイルの実行は 1 回です"},
    {"cell.csv: no sweep 3; the file holds 2 sweeps",
     "cell.csv: 掃引 3 はありません。ファイルの掃引は 2 本です"},
    {"cell.csv: the file holds one sweep, so there is no run 2 to pick",
     "cell.csv: ファイルの掃引は 1 本だけなので、実行 2 は選べません"},
    {"cell.csv: the voltage turns back 7 times in file order, too often for sweeps of 5 points or "
     "more; every point is read as one curve",
     "cell.csv: ファイルの順で電圧が 7 回折り返します。5 点以上の掃引に分けるには多すぎるため、"
     "すべての点を 1 本の曲線として読みます"},
    {"cell.csv: the voltage turns back in file order: 2 sweeps (-0.1 V to 0.7 V, 0.7 V to -0.1 V); "
     "sweep 2 is read, the last",
     "cell.csv: ファイルの順で電圧が折り返します: 掃引 2 本 (-0.1 V 〜 0.7 V, 0.7 V 〜 -0.1 V)。"
     "最後の掃引 2 を読みます"},
    {"cell.csv: the voltage turns back in file order: 2 sweeps (-0.1 V to 0.7 V, 0.7 V to -0.1 V); "
     "sweep 1 is read",
     "cell.csv: ファイルの順で電圧が折り返します: 掃引 2 本 (-0.1 V 〜 0.7 V, 0.7 V 〜 -0.1 V)。"
     "掃引 1 を読みます"},
    {"cell.csv: every point is at 0.5 V", "cell.csv: すべての点が 0.5 V にあります"},
    {"cell.csv: the current is 0.001 A at every point, so the curve shows no cell",
     "cell.csv: 電流がすべての点で 0.001 A なので、曲線にセルが見えません"},
    {"cell.csv: the current neither rises nor falls with the voltage, so its sign cannot be told",
     "cell.csv: 電流が電圧とともに増えも減りもしないため、符号を判定できません"},
    {"cell.csv: the current crosses 0 A the wrong way for the generator sign: the file counts it "
     "the load's way",
     "cell.csv: 電流が 0 A を横切る向きが「発電が正」の符号と逆です: "
     "ファイルは「負荷が正」の向きで数えています"},
    {"cell.csv: the current rises with the voltage, the wrong way for the generator sign: the file "
     "counts it the load's way",
     "cell.csv: 電流は電圧とともに増えるため、「発電が正」の符号とは逆です: "
     "ファイルは「負荷が正」の向きで数えています"},
    // The readers' warnings.
    {"bare-ma.csv: the current at 0 V is 35 A/cm² for S = 1 cm², beyond any cell's: the current "
     "may be in mA, not A",
     "bare-ma.csv: 0 V の電流が S = 1 cm² で 35 A/cm² となり、どのセルよりも大きすぎます: "
     "電流の単位は A ではなく mA かもしれません"},
    {"cell.csv: the current at 0 V is 35 A/cm² for S = 1 cm², beyond any cell's: the density may "
     "be in mA/cm², not A/cm²",
     "cell.csv: 0 V の電流が S = 1 cm² で 35 A/cm² となり、どのセルよりも大きすぎます: "
     "電流密度の単位は A/cm² ではなく mA/cm² かもしれません"},
    {"Memo.txt: skipped 1 line that is not a point, from line 4",
     "Memo.txt: 4 行目から、点でない 1 行を読み飛ばしました"},
    {"Memo.txt: skipped 3 lines that are not a point, from line 4",
     "Memo.txt: 4 行目から、点でない 3 行を読み飛ばしました"},
    {"cell.csv: the current barely changes with the voltage: the load's sign is a guess",
     "cell.csv: 電流が電圧とともにほとんど変わりません: 符号「負荷が正」は推測です"},
    {"dark.csv: no point delivers power: a dark curve",
     "dark.csv: 電力を出す点がありません: 暗電流の曲線です"},
    {"cell.csv: no point at or below 0 V; the short-circuit current is extrapolated",
     "cell.csv: 0 V 以下の点がありません。短絡電流は外挿した値です"},

    // The file's name is kept whole, whatever it holds.
    {"/runs/a: line 3: b.csv: line 5, column 2: 'x' is not a number",
     "/runs/a: line 3: b.csv: 5 行目 2 列目: 'x' は数値ではありません"},
    {"C: 0 points; a fit needs at least 5", "C: 点がありません。フィットには 5 点以上が必要です"},
    // A quoted text stays as it is, line ends and placeholders of the table included.
    {"cell.csv: line 1, column 2: a second voltage column 'U\n{1} [2]' (the first is column 1)",
     "cell.csv: 1 行目 2 列目: 2 つ目の電圧の列 'U\n{1} [2]' があります (1 つ目は 1 列目)"},
};

// Each row must translate exactly. JapaneseMessageKindOf gives the index of the kind that matched,
// and these indices are gathered in a set. The second loop then fails once for each kind from 0 up
// to JapaneseMessageKinds() that no row reached.
TEST(JapaneseMessage, EveryKindIsTranslatedWithItsNumbersAndNames) {
  std::set<std::size_t> kinds;
  for (const KindCase& c : kKinds) {
    const QString english = QString::fromUtf8(c.english);
    EXPECT_EQ(JapaneseMessage(english), QString::fromUtf8(c.japanese)) << c.english;
    // A text that matches no kind adds nothing to the set; its mismatch is already reported by the
    // line above.
    if (const auto kind = JapaneseMessageKindOf(english)) kinds.insert(*kind);
  }
  // A row the table above does not reach is a kind whose Japanese nobody has read.
  for (std::size_t kind = 0; kind < JapaneseMessageKinds(); ++kind) {
    EXPECT_TRUE(kinds.count(kind) == 1) << "no case of kind " << kind;
  }
}

TEST(JapaneseMessage, AMessageNoRowKnowsIsShownAsItIs) {
  // An empty text, a problem without its file prefix, and a known problem followed by more words
  // must all stay unknown, so a match has to cover the whole message.
  const char* const unknown[] = {
      "cell.csv: something the readers do not say",
      "不正な浮動小数点数演算命令",  // a run's own message is Japanese already
      "",
      "no number",  // a reader's problem without its file is not one of its messages
      "cell.csv: line 5, column 2: no number at all",
  };
  for (const char* text : unknown) {
    const QString english = QString::fromUtf8(text);
    EXPECT_FALSE(JapaneseOf(english).has_value()) << text;
    EXPECT_EQ(JapaneseMessage(english), english) << text;
  }
  // With nothing translated, every text passes through unchanged and the originals, which fill the
  // tooltip, stay empty.
  const JapaneseMessages none = JapaneseMessagesOf({QStringLiteral("a"), QStringLiteral("b")});
  EXPECT_EQ(none.japanese, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(none.originals, QString()) << "no tooltip where nothing was translated";
  const JapaneseMessages some = JapaneseMessagesOf(
      {QStringLiteral("a"), QStringLiteral("dark.csv: no point delivers power: a dark curve")});
  EXPECT_EQ(some.japanese.at(1),
            QStringLiteral("dark.csv: 電力を出す点がありません: 暗電流の曲線です"));
  // Once any text is translated, the originals hold every input joined by newlines, including the
  // untranslated 'a'.
  EXPECT_EQ(some.originals, QStringLiteral("a\ndark.csv: no point delivers power: a dark curve"));
}

// Every message the real reader and fit write, made by small files, options and curves:
// each must be one the table knows, so that a new message without its row fails here.
struct ReadCase {
  const char* reason;
  std::string text;
  std::function<void(CurveReadOptions&)> options;
  const char* expected;  // a part of the English the case is there to make
};

// Repeats the row count times; a count of 0 gives an empty string.
std::string Lines(int count, const char* row) {
  std::string text;
  for (int k = 0; k < count; ++k) text += row;
  return text;
}

// Puts the listing header and a CR LF before the points, which are appended as given, so each case
// writes its own line ends.
std::string Listing(const std::string& points) {
  return std::string(kListingHeader) + "\r\n" + points;
}

// Leaves the default options untouched, for cases whose text alone makes the message.
const auto kNone = [](CurveReadOptions&) {};
// Five points from -0.1 V to 0.6 V whose current changes sign between 0.4 V and 0.6 V; the
// wrong-sign case shows the reader counts this the load's way.
const std::string kLit = "V,I\n-0.1,-0.035\n0,-0.035\n0.2,-0.034\n0.4,-0.03\n0.6,0.002\n";
// Voltages fall from 0.5 V to -0.1 V, so kLit + kBack turns back once after 0.6 V and gives two
// sweeps.
const std::string kBack = "0.5,-0.02\n0.4,-0.03\n0.2,-0.034\n0,-0.035\n-0.1,-0.035\n";

std::vector<ReadCase> ReadCases() {
  // kLit's points without their header line, for the headerless density case.
  const std::string fivePoints = "-0.1,-0.035\n0,-0.035\n0.2,-0.034\n0.4,-0.03\n0.6,0.002\n";
  return {
      {"run 0", kLit, [](CurveReadOptions& o) { o.run = 0; }, "no run 0"},
      {"a decimal separator of neither kind", kLit,
       [](CurveReadOptions& o) { o.decimalSeparator = ';'; }, "the decimal separator is"},
      {"',' twice", kLit,
       [](CurveReadOptions& o) {
         // Setting ',' as both the decimal and the field separator is the combination the reader
         // must refuse.
         o.decimalSeparator = ',';
         o.separator = FieldSeparator::Comma;
       },
       "cannot be both"},
      {"an area of 0", kLit, [](CurveReadOptions& o) { o.area = 0; }, "above 0 cm"},
      {"UTF-16 by its mark", std::string("\xFF\xFEV\0,\0I\0\n\0", 10), kNone, "byte order mark"},
      {"UTF-16 by its zero bytes", std::string("V\0,\0I\0\n\0", 8), kNone, "zero bytes"},
      {"a NUL byte in a text table", std::string("V I\n0 1\0\n", 9), kNone, "a NUL byte"},
      {"a NUL byte in a CSV", std::string("V,I\n0,\0\n", 8), kNone, "a NUL byte"},
      {"a line beyond the limit", "V I\n" + std::string(TextLines::kLongestLine + 10, '1'), kNone,
       "a line longer than"},
      {"a CSV line beyond the limit", "V,I\n" + std::string(CsvReader::kLongestRecord + 10, '1'),
       kNone, "a line longer than"},
      {"a quoted record over lines beyond the limit",
       "V,I\n\"" + Lines(20000, "0123456789012345678901234567890123456789012345678901234567890\n"),
       kNone, "a record longer than"},
      {"an open quote", "V,I\n\"0,1\n", kNone, "left open"},
      {"text after a quote", "V,I\n\"0\"x,1\n", kNone, "after the closing quote"},
      {"an empty field", "V,I\n0,\n", kNone, "no number"},
      {"a '.' in a ',' table", "V;I\n0,1;0,2\n0.5;1\n", kNone, "as the decimal separator"},
      {"an infinity in a listing", Listing("0.1 inf\r\n"), kNone, "not a finite number"},
      {"invalid readings, dropped",
       "V,I\n-0.1,-0.035\n0,9.91E+37\n0.2,-0.034\n0.4,-0.03\n0.5,nan\n"
       "0.55,-0.02\n0.6,0.002\n",
       kNone, "dropped 2 points with an invalid reading"},
      {"a units line against the header", "V,I (mA)\nV,A\n0,1\n", kNone, "contradicts"},
      {"one column for both roles", kLit,
       [](CurveReadOptions& o) {
         // Naming one column for both roles must be refused, even though the file has a column of
         // that name.
         o.voltageColumn = "V";
         o.currentColumn = "V";
       },
       "cannot be both the voltage"},
      {"',' asked for as the decimal separator of a ',' table", kLit,
       [](CurveReadOptions& o) { o.decimalSeparator = ','; }, "was asked for"},
      {"millivolts under a bare V",
       "V,I\n-100,-0.035\n0,-0.035\n200,-0.034\n400,-0.03\n500,-0.02\n550,-0.01\n600,0.002\n",
       kNone, "may be in mV, not V"},
      {"a word", "V,I\n0,abc\n", kNone, "is not a number"},
      {"a listing's bad current", Listing("0.1 abc\r\n"), kNone, "is not a number"},
      {"two voltage columns", "V,U,I\n" + Lines(5, "0,0,1\n"), kNone, "a second voltage column"},
      {"two current columns", "V,I,Current\n" + Lines(5, "0,0,1\n"), kNone,
       "a second current column"},
      {"two run columns", "Run,V,I,Run\n" + Lines(5, "1,0,1,1\n"), kNone, "a second run column"},
      {"a named column the file lacks", kLit, [](CurveReadOptions& o) { o.voltageColumn = "Vx"; },
       "no column named"},
      {"no voltage column", "Zeit,I\n0,1\n", kNone, "no voltage column"},
      {"no current column", "V,P\n0,1\n", kNone, "no current column"},
      {"a voltage in kV", "V (kV),I\n0,1\n", kNone, "must be in V or mV"},
      {"a current in nA", "V,I (nA)\n0,1\n", kNone, "must be in A, mA or"},
      {"a density in A", "V,J (A)\n0,1\n", kNone, "must be in A/cm"},
      {"a density without an area", "V,J (mA/cm2)\n0,1\n", kNone, "is a current density"},
      {"a headerless density without an area", fivePoints,
       [](CurveReadOptions& o) { o.unit = CurrentUnit::AmperePerCm2; }, "is a density"},
      {"three columns without a header", "0,1,2\n", kNone, "without a header"},
      {"a missing current", "V,I\n0\n", kNone, "(the current) is missing"},
      {"a missing run", "V,I,Run\n0,1\n", kNone, "(the run) is missing"},
      {"a current beyond the doubles", "V,I\n0,1e29\n",
       [](CurveReadOptions& o) {
         // 1e29 A/cm² times 1e300 cm² is 1e329, beyond the largest double of about 1.8e308, so the
         // current cannot be represented.
         o.unit = CurrentUnit::AmperePerCm2;
         o.area = 1e300;
       },
       "beyond the doubles"},
      {"no point", "V,I\n", kNone, "0 points"},
      {"one point", "V,I\n0,1\n", kNone, "1 point;"},
      {"a short run", "Run,V,I\n" + Lines(5, "1,0,-1\n") + "2,0,-1\n2,1,1\n", kNone,
       "run 2 holds 2 points"},
      {"a run the file lacks",
       "Run,V,I\n1,-0.1,-0.035\n1,0,-0.035\n1,0.2,-0.034\n1,0.4,-0.03\n"
       "1,0.6,0.002\n",
       [](CurveReadOptions& o) { o.run = 3; }, "no run 3"},
      {"a sweep the file lacks", kLit + kBack, [](CurveReadOptions& o) { o.run = 3; },
       "no sweep 3"},
      {"one sweep, a run asked for", kLit, [](CurveReadOptions& o) { o.run = 2; },
       "one sweep, so there is no run 2"},
      {"a zigzag", "V,I\n0,-1\n0.2,-1\n0.1,-1\n0.3,-1\n0.2,-1\n0.4,-0.5\n0.3,-0.6\n0.6,1\n", kNone,
       "times in file order"},
      {"two sweeps, the last", kLit + kBack, kNone, "is read, the last"},
      {"two sweeps, the first", kLit + kBack, [](CurveReadOptions& o) { o.run = 1; },
       "sweep 1 is read"},
      {"one voltage", "V,I\n" + Lines(5, "0.5,1\n"), kNone, "every point is at"},
      {"one current", "V,I\n0,1\n0.1,1\n0.2,1\n0.3,1\n0.4,1\n", kNone, "at every point"},
      {"no trend", "V,I\n0,1\n1,0\n2,0\n3,0\n4,0\n5,0\n6,0\n7,1\n", kNone, "neither rises"},
      {"the wrong sign, crossing", kLit,
       [](CurveReadOptions& o) { o.sign = CurrentSign::Generator; }, "crosses 0 A the wrong way"},
      {"the wrong sign, rising", "V,I\n0,1e-9\n0.1,1e-8\n0.2,1e-7\n0.3,1e-6\n0.4,1e-5\n0.5,1e-4\n",
       [](CurveReadOptions& o) { o.sign = CurrentSign::Generator; }, "rises with the voltage"},
      {"a bare header in mA", "V,I\n-0.1,-35\n0,-35\n0.2,-34\n0.4,-30\n0.6,2\n",
       [](CurveReadOptions& o) { o.area = 1; }, "may be in mA, not A"},
      {"a bare density in mA/cm²", "V,J\n-0.1,-35\n0,-35\n0.2,-34\n0.4,-30\n0.6,2\n",
       [](CurveReadOptions& o) { o.area = 1; }, "density may be in mA/cm"},
      {"a listing with a typed line",
       Listing("-0.1 -0.035\r\n0 -0.035\r\nnote\r\n0.2 -0.034\r\n0.4 -0.03\r\n0.6 0.002\r\n"),
       kNone, "skipped 1 line"},
      {"a flat current",
       "V,I\n0,1.0\n0.1,1.002\n0.2,0.999\n0.3,1.003\n0.4,1.001\n0.5,1.004\n0.6,1.002\n0.7,1.005\n",
       kNone, "is a guess"},
      {"a dark curve", "V,I\n-0.1,-1e-9\n0,0\n0.2,1e-7\n0.4,1e-5\n0.6,1e-3\n", kNone,
       "a dark curve"},
      {"a lit curve from 0.1 V", "V,I\n0.1,-0.035\n0.2,-0.034\n0.3,-0.033\n0.4,-0.03\n0.6,0.002\n",
       kNone, "no point at or below 0 V"},
  };
}

/// Every message of a read: its error, or its warnings.
std::vector<std::string> MessagesOf(const std::function<MeasuredCurve()>& read) {
  // A successful read gives its warnings, which may be none; a failed read gives its one error
  // message instead.
  try {
    return read().warnings;
  } catch (const CurveReadError& error) {
    return {error.what()};
  }
}

// Every message must have a Japanese row, and at least one message must contain the expected part;
// an empty list therefore fails the second check.
void ExpectKnown(const std::vector<std::string>& messages, const char* expected,
                 const char* reason) {
  bool made = false;
  for (const std::string& message : messages) {
    // The search stops once a match is found, but the loop still checks every message for a row.
    made = made || message.find(expected) != std::string::npos;
    const std::optional<QString> japanese = JapaneseOf(Utf8(message));
    ASSERT_TRUE(japanese.has_value()) << reason << ": no row for \"" << message << "\"";
    // Rejects a row whose Japanese is the English text unchanged.
    EXPECT_NE(*japanese, Utf8(message)) << reason;
  }
  EXPECT_TRUE(made) << reason << ": the case does not make \"" << expected << "\"";
}

TEST(JapaneseMessage, EveryMessageOfTheReaderIsKnown) {
  for (const ReadCase& c : ReadCases()) {
    // Fresh default options for each case, so one case's changes do not carry into the next.
    CurveReadOptions options;
    c.options(options);
    ExpectKnown(MessagesOf([&] {
                  std::istringstream in(c.text);
                  // The stream is named cell.csv, so the messages start with the same prefix as
                  // the rows in kKinds.
                  return ReadMeasuredCurve(in, "cell.csv", options);
                }),
                c.expected, c.reason);
  }
}

TEST(JapaneseMessage, EveryMessageOfAFileThatCannotBeReadIsKnown) {
  QTemporaryDir directory;
  // A path inside an empty temporary directory, so nothing exists at it.
  const std::string missing =
      QDir(directory.path()).filePath(QStringLiteral("none.csv")).toStdString();
  ExpectKnown(MessagesOf([&] { return ReadMeasuredCurve(missing, {}); }),
              "cannot read: ", "a missing file");
  ExpectKnown(MessagesOf([&] { return ReadMeasuredCurve(directory.path().toStdString(), {}); }),
              "cannot read: ", "a directory");
  ExpectKnown(MessagesOf([] {
                // An istream constructed with no buffer starts in a failed state, so the read
                // fails without any file behind it.
                std::istream none(nullptr);
                return ReadMeasuredCurve(none, "cell.csv", {});
              }),
              "cannot read", "a stream without a buffer");
  // The reader tells a UTF-16 text before its CSV reader sees it; the CSV reader's own word
  // for it is the batch command's as well.
  std::istringstream utf16(std::string("\xFF\xFEV\0,\0I\0\n\0", 10));
  // Given the text directly, the CSV reader makes its own UTF-16 problem; the curve reader would
  // have refused the text before this point.
  CsvReader reader(utf16, ',');
  CsvRecord record;
  reader.Next(record);
  // The CSV reader's problem has no file name, so the prefix is added here to match the form of
  // the table's rows.
  ExpectKnown({"cell.csv: " + record.problem}, "a table must be UTF-8", "the CSV reader's UTF-16");
}

// Like ReadCase, but for the fit: a function makes the points and another changes the default fit
// options.
struct FitCase {
  const char* reason;
  std::function<std::vector<IvPoint>()> points;
  std::function<void(FitOptions&)> options;
  const char* expected;
};

// The cell behind most curves here; the no-series-resistance and no-shunt cases build their own
// cells with one value changed.
const test::SyntheticCell kCell{{1, 1e-11, 0.03, 3, 5000}, 1.4};

std::vector<IvPoint> Curve(double from, double to, std::size_t count) {
  return test::SyntheticCurve(kCell, from, to, count);
}

TEST(JapaneseMessage, EveryMessageOfTheFitIsKnown) {
  const auto none = [](FitOptions&) {};
  // 26 points from -0.2 V to 0.9 V, used by the cases that only change an option.
  const auto lit = [] { return Curve(-0.2, 0.9, 26); };
  const FitCase cases[] = {
      {"an area of 0", lit, [](FitOptions& o) { o.S = 0; }, "the area S"},
      {"a temperature of 0", lit, [](FitOptions& o) { o.constants.T = 0; }, "T, k and q"},
      {"n of 0", lit, [](FitOptions& o) { o.fixedN = 0.0; }, "ideality factor"},
      {"a NaN",
       [] {
         std::vector<IvPoint> points = Curve(-0.2, 0.9, 26);
         // Index 3 is the fourth point and the fit counts points from 1, so the expected message
         // names point 4.
         points[3].I = std::numeric_limits<double>::quiet_NaN();
         return points;
       },
       none, "point 4 of the curve"},
      {"three points", [] { return Curve(-0.2, 0.9, 3); }, none, "the curve has 3 points"},
      {"one voltage",
       [] {
         // Six identical points at 0.3 V, so every point has the same voltage.
         return std::vector<IvPoint>(6, IvPoint{0.3, -0.01});
       },
       none, "one voltage"},
      {"no diode",
       [] {
         std::vector<IvPoint> zero;
         // Twenty points from 0 V to 0.95 V, all at zero current, so no point has a current above
         // 0 A at a positive voltage.
         for (int k = 0; k < 20; ++k) zero.push_back({k * 0.05, 0});
         return zero;
       },
       none, "no diode"},
      {"from 0.1 V", [] { return Curve(0.1, 0.9, 26); }, none, "no point lies at or below 0 V"},
      {"few points at the knee",
       [] {
         std::vector<IvPoint> sparse = Curve(-0.2, 0.3, 20);
         for (const IvPoint& p : Curve(0.55, 0.9, 8))
           if (p.V > 0.65) sparse.push_back(p);
         return sparse;
       },
       none, "near the knee"},
      {"short of Voc", [] { return Curve(-0.2, 0.5, 30); }, none, "the fitted Voc"},
      {"no series resistance",
       [] {
         return test::SyntheticCurve({{1, 1e-11, 0.03, 0, 1e4}, 1.4}, -0.2, 0.9, 26);
       },
       none, "Rs lies on its bound"},
      {"no shunt",
       [] {
         return test::SyntheticCurve(
             {{1, 1e-11, 0.03, 3, std::numeric_limits<double>::infinity()}, 1.4}, -0.2, 0.8, 26);
       },
       none, "Rsh lies at infinity"},
      {"a shunt hidden in the noise: the first of a few noisy curves whose 1/Rsh lies within "
       "its error of 0",
       [] {
         const test::SyntheticCell cell{
             {1, 1e-11, 0.03, 3, std::numeric_limits<double>::infinity()}, 1.4};
         std::vector<IvPoint> curve;
         // Fits the curve made from each seed from 1 to 12 and keeps the first one whose warnings
         // include the Rsh warning; if no seed gives it, the last curve is returned, and the
         // expectation then fails.
         for (std::uint64_t seed = 1; seed <= 12; ++seed) {
           curve = test::SyntheticCurve(cell, -0.2, 0.8, 26, 3e-6, seed);
           for (const std::string& w : FitCell(curve).warnings)
             if (w.starts_with("the curve barely determines Rsh")) return curve;
         }
         return curve;
       },
       none, "barely determines Rsh"},
      {"a wild point",
       [] {
         std::vector<IvPoint> points = test::SyntheticCurve(kCell, -0.2, 0.75, 100, 3e-6, 8);
         // Shifts one point's current by 3e-4, which is the outlier the robust-σ warning is
         // expected to name.
         points[20].I += 3e-4;
         return points;
       },
       none, "robust σ"},
      {"a dark curve with few points in its exponential",
       [] {
         test::SyntheticCell dark = kCell;
         // A copy of kCell with that value set to 0: 30 points up to 0.3 V and three more from
         // 0.55 V to 0.8 V, so few points lie in the exponential region.
         dark.p.Jph = 0;
         std::vector<IvPoint> curve = test::SyntheticCurve(dark, -0.5, 0.3, 30);
         for (const IvPoint& p : test::SyntheticCurve(dark, 0.55, 0.8, 3)) curve.push_back(p);
         return curve;
       },
       none, "exponential region"},
      {"five points", [] { return Curve(-0.2, 0.9, 5); }, none, "no standard errors can be told"},
      {"an area so large that the densities are subnormal", lit, [](FitOptions& o) { o.S = 1e308; },
       "is subnormal: it has lost digits"},
  };
  for (const FitCase& c : cases) {
    FitOptions options;
    c.options(options);
    std::vector<std::string> messages;
    try {
      // As every front end has them: with the fit's own, the lost digits of its densities.
      CellFit fit = FitCell(c.points(), options);
      // Adds the warnings about lost digits, so the subnormal-density message is checked together
      // with the fit's own warnings.
      WarnOfLostDigits(fit, options.S);
      messages = fit.warnings;
    } catch (const FitError& error) {
      // A refused fit contributes its one error message in place of the warnings.
      messages = {error.what()};
    }
    ExpectKnown(messages, c.expected, c.reason);
  }
}

}  // namespace
}  // namespace solar
