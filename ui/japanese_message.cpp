/*
 * Translates the English messages of the curve readers and of the fit into Japanese. Each kind of
 * message is a row of kRows: an anchored English pattern and a Japanese template. Rows() compiles
 * the table once, on first use, and puts a file name with an optional line and column in front of
 * each reader's pattern. Find tries the compiled rows in table order and keeps the first match, so
 * the order of the table decides between patterns that overlap. JapaneseOf fills the template's
 * slots from the captures (Filled, Word) and, for a reader's message, puts the file name and the
 * place back in front; a message that no row matches stays English.
 */
#include "ui/japanese_message.h"

#include <QHash>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QStringList>
#include <vector>

namespace solar {
namespace {

/// Whose message a row reads: a reader's starts with the file's name and may name a line
/// and a column; the fit's is the problem alone.
enum class Source { Reader, Fit };

/// One kind of message: the English problem as a pattern (anchored at both ends, "." taking
/// line ends too, since a quoted CSV field may hold one) and its Japanese, in which {n} is the
/// pattern's n-th capture as it is, [n] the capture through Word(), and <n> a list of
/// "a V to b V" ranges as "a V 〜 b V".
struct Row {
  // Picks both the prefix Rows() puts before the pattern and the capture offset Filled reads with:
  // 0 for the fit, kReaderGroups for a reader.
  Source source;
  // The problem's own groups count from 1 in the template whatever prefix is added, because Filled
  // adds the offset; non-capturing groups such as (?:it|them) take no number.
  const char* english;
  // UTF-8 text with {n}, [n] and <n> slots; any other bracket, or one with no digit before its
  // close, is copied as it is.
  const char* japanese;
};

// Longer forms before the shorter ones they would also match.
const Row kRows[] = {
    // The fit's checks of a curve and its options.
    {Source::Fit, R"(the area S must be a positive finite number)",
     "面積 S は正の有限の数でなければなりません"},
    {Source::Fit, R"(T, k and q must be positive finite numbers)",
     "T、k、q は正の有限の数でなければなりません"},
    {Source::Fit, R"(the given ideality factor n must be a positive finite number)",
     "指定した理想係数 n は正の有限の数でなければなりません"},
    {Source::Fit,
     R"(point (\d+) of the curve has a voltage or current that is not a finite number)",
     "曲線の {1} 点目の電圧か電流が有限の数ではありません"},
    {Source::Fit, R"(the curve has (\d+) points?; the fit needs at least (\d+))",
     "曲線には {1} 点しかありません。フィットには {2} 点以上が必要です"},
    {Source::Fit, R"(the curve has more points than the fit can take)",
     "曲線の点がフィットで扱える数を超えています"},
    {Source::Fit, R"(all points of the curve lie at one voltage)",
     "曲線のすべての点が同じ電圧にあります"},
    {Source::Fit,
     R"(a dark curve needs forward current, and no point has a current above 0 A at a positive voltage: the curve shows no diode)",
     "暗電流の曲線には順方向の電流が必要ですが、正の電圧で電流が 0 A を超える点がありません: "
     "曲線にダイオードが見えません"},
    // The fit's failures.
    {Source::Fit, R"(no start of the fit gives a finite model current at every point)",
     "フィットのどの初期値からも、すべての点で有限のモデル電流が得られません"},
    {Source::Fit,
     R"(every start of the fit ends with (n|Jo) at (.*), a limit of its search: the curve does not follow the single-diode law)",
     "フィットのどの初期値も探索の限界 ({1} = {2}) で終わります: "
     "曲線は単一ダイオードの式に従いません"},
    {Source::Fit,
     R"(the least-squares solver stopped at its iteration limit of (\d+) steps with the cost still falling: the curve does not settle on an optimum)",
     "最小二乗法が反復の上限 {1} 回で止まり、コストはまだ下がっています: "
     "曲線が最適値に落ち着きません"},
    // The fit's warnings.
    {Source::Fit,
     R"(only (\d+) points lie in the diode's exponential region, where its current exceeds the shunt's and the series resistance does not yet dominate: n and Jo rest on few points)",
     "ダイオードの指数領域 (電流がシャントの電流を上回り、直列抵抗がまだ支配しない範囲) "
     "にある点は {1} 点だけです: n と Jo は少ない点で決まっています"},
    {Source::Fit, R"(no point lies at or below 0 V: the short-circuit current is extrapolated)",
     "0 V 以下の点がありません: 短絡電流は外挿した値です"},
    {Source::Fit,
     R"(only (\d+) points lie near the knee, from (\S+) V to (\S+) V: n, Jo and Rs rest on few points)",
     "曲線の肩 ({2} V 〜 {3} V) にある点は {1} 点だけです: n、Jo、Rs は少ない点で決まっています"},
    {Source::Fit, R"(the curve ends at (\S+) × the fitted Voc: Voc is extrapolated)",
     "曲線はフィットした Voc の {1} 倍で終わっています: Voc は外挿した値です"},
    {Source::Fit, R"(Rs lies on its bound 0 Ω: the curve shows no series resistance)",
     "Rs は下限 0 Ω にあります: 曲線に直列抵抗が見えません"},
    {Source::Fit, R"(Rsh lies at infinity: the curve shows no shunt)",
     "Rsh は無限大です: 曲線にシャントが見えません"},
    {Source::Fit, R"(the curve barely determines Rsh: (.*))",
     "曲線から Rsh はほとんど決まりません: {1}"},
    {Source::Fit, R"(the curve barely determines Rs: (.*))",
     "曲線から Rs はほとんど決まりません: {1}"},
    {Source::Fit,
     R"(the least-squares solver stopped at its iteration limit with the cost settled to the solver's tolerance: the optimum is reached to that tolerance)",
     "最小二乗法は反復の上限で止まりましたが、コストは許容誤差まで落ち着いています: "
     "最適値にはその許容誤差で達しています"},
    {Source::Fit,
     R"((\d+) points? lies? beyond 5 robust σ \(σ = (\S+) A\) of the fit, at (.*): a robust loss \(soft-l1\) would keep (?:it|them) from pulling the fit)",
     "{1} 点がフィットからロバストな 5 σ (σ = {2} A) より外れています ({3}): "
     "ロバストな損失 (soft-l1) ならフィットがこれらの点に引きずられません"},
    {Source::Fit, R"((\d+) points? lies? beyond 5 robust σ \(σ = (\S+) A\) of the fit, at (.*))",
     "{1} 点がフィットからロバストな 5 σ (σ = {2} A) より外れています ({3})"},
    {Source::Fit,
     R"(with (\d+) points for (\d+) fitted parameters, no standard errors can be told)",
     "フィットするパラメータ {2} 個に対して点が {1} 点しかないため、標準誤差は求められません"},
    {Source::Fit, R"(the curve does not determine every fitted parameter: no standard errors)",
     "曲線からすべてのパラメータが決まるわけではありません: 標準誤差はありません"},
    {Source::Fit,
     R"(the area S (\S+) cm² is so large that (\S+) = (\S+) / S = (\S+) A/cm² is subnormal: it has lost digits)",
     "面積 S {1} cm² が大きすぎるため、{2} = {3} / S = {4} A/cm² は非正規化数になり、"
     "桁が失われています"},

    // The readers' options.
    {Source::Reader, R"(no run 0; runs count from 1)",
     "実行 0 はありません。実行は 1 から数えます"},
    {Source::Reader, R"(the decimal separator is '\.' or ',')", "小数点は '.' か ',' です"},
    {Source::Reader, R"(',' cannot be both the field and the decimal separator)",
     "',' を区切り文字と小数点の両方にはできません"},
    {Source::Reader, R"(the area S must be above 0 cm²)",
     "面積 S は 0 cm² より大きくなければなりません"},
    // The file's bytes.
    {Source::Reader,
     R"(the text is (UTF-\d+) \((little|big)-endian\), by its (byte order mark|zero bytes); a (curve|table) must be UTF-8)",
     "テキストが {1} ([2]エンディアン) です ([3]から判定)。[4]は UTF-8 でなければなりません"},
    {Source::Reader, R"(cannot read: (.*))", "読み込めません: [1]"},
    {Source::Reader, R"(cannot read)", "読み込めません"},
    {Source::Reader, R"(a NUL byte; a curve is text)",
     "NUL バイトがあります。曲線のファイルはテキストでなければなりません"},
    {Source::Reader, R"(a line longer than (\d+) bytes)", "{1} バイトより長い行です"},
    {Source::Reader, R"(a record longer than (\d+) bytes)", "{1} バイトより長いレコードです"},
    {Source::Reader, R"(a quote is left open)", "引用符が閉じられていません"},
    {Source::Reader, R"(text after the closing quote)", "閉じる引用符の後に文字があります"},
    // A field's number.
    {Source::Reader, R"(no number)", "数値がありません"},
    {Source::Reader, R"('(.*)' is not a number with ',' as the decimal separator)",
     "'{1}' は小数点が ',' の数値ではありません"},
    {Source::Reader, R"('(.*)' is not a finite number)", "'{1}' は有限の数値ではありません"},
    {Source::Reader, R"('(.*)' is not a number)", "'{1}' は数値ではありません"},
    // The header's columns.
    {Source::Reader,
     R"(a second (voltage|current|current density|run) column '(.*)' \(the first is column (\d+)\))",
     "2 つ目の[1]の列 '{2}' があります (1 つ目は {3} 列目)"},
    {Source::Reader, R"(no column named '(.*)' among the columns (.*))",
     "'{1}' という名前の列がありません (列: {2})"},
    {Source::Reader, R"(no voltage column \(V, U, Voltage, Volt or Bias\) among the columns (.*))",
     "電圧の列 (V、U、Voltage、Volt、Bias) がありません (列: {1})"},
    {Source::Reader,
     R"(no current column \(I, Current or Curr, or the current density J\) among the columns (.*))",
     "電流の列 (I、Current、Curr、または電流密度 J) がありません (列: {1})"},
    {Source::Reader, R"(the voltage '(.*)' must be in V or mV)",
     "電圧 '{1}' の単位は V か mV でなければなりません"},
    {Source::Reader, R"(the current '(.*)' must be in A, mA or µA)",
     "電流 '{1}' の単位は A、mA、µA のいずれかでなければなりません"},
    {Source::Reader, R"(the current density '(.*)' must be in A/cm², mA/cm² or µA/cm²)",
     "電流密度 '{1}' の単位は A/cm²、mA/cm²、µA/cm² のいずれかでなければなりません"},
    {Source::Reader, R"(the units line's '(.*)' contradicts the header's '(.*)')",
     "単位の行の '{1}' が見出しの '{2}' と食い違っています"},
    {Source::Reader, R"('(.*)' cannot be both the voltage and the current column)",
     "'{1}' を電圧と電流の両方の列にはできません"},
    {Source::Reader,
     R"('(.*)' is a current density \[(.*)\], which needs the cell's area S \[cm²\] to give a current)",
     "'{1}' は電流密度 [{2}] です。電流にするにはセルの面積 S [cm²] が必要です"},
    {Source::Reader,
     R"(the current is a density \[(.*)\], which needs the cell's area S \[cm²\] to give a current)",
     "電流が電流密度 [{1}] で与えられています。電流にするにはセルの面積 S [cm²] が必要です"},
    // The rows.
    {Source::Reader, R"((\d+) columns; without a header there are two, V and I)",
     "{1} 列あります。見出しのない表は V と I の 2 列です"},
    {Source::Reader, R"(column (\d+) \((the voltage|the current|the run)\) is missing)",
     "{1} 列目 ([2]) がありません"},
    {Source::Reader, R"(the current is beyond the doubles' range)",
     "電流が倍精度浮動小数点数の範囲を超えています"},
    // The points, runs and sweeps.
    {Source::Reader, R"(0 points; a fit needs at least (\d+))",
     "点がありません。フィットには {1} 点以上が必要です"},
    {Source::Reader, R"((\d+) points?; a fit needs at least (\d+))",
     "{1} 点しかありません。フィットには {2} 点以上が必要です"},
    {Source::Reader, R"(run (\d+) holds (\d+) points?; a fit needs at least (\d+))",
     "実行 {1} には {2} 点しかありません。フィットには {3} 点以上が必要です"},
    {Source::Reader, R"(no run (\d+); the file holds (\d+) runs?)",
     "実行 {1} はありません。ファイルの実行は {2} 回です"},
    {Source::Reader, R"(no sweep (\d+); the file holds (\d+) sweeps)",
     "掃引 {1} はありません。ファイルの掃引は {2} 本です"},
    {Source::Reader, R"(the file holds one sweep, so there is no run (\d+) to pick)",
     "ファイルの掃引は 1 本だけなので、実行 {1} は選べません"},
    {Source::Reader,
     R"(the voltage turns back (\d+) times in file order, too often for sweeps of (\d+) points or more; every point is read as one curve)",
     "ファイルの順で電圧が {1} 回折り返します。{2} 点以上の掃引に分けるには多すぎるため、"
     "すべての点を 1 本の曲線として読みます"},
    {Source::Reader,
     R"(the voltage turns back in file order: (\d+) sweeps \((.*)\); sweep (\d+) is read, the last)",
     "ファイルの順で電圧が折り返します: 掃引 {1} 本 (<2>)。最後の掃引 {3} を読みます"},
    {Source::Reader,
     R"(the voltage turns back in file order: (\d+) sweeps \((.*)\); sweep (\d+) is read)",
     "ファイルの順で電圧が折り返します: 掃引 {1} 本 (<2>)。掃引 {3} を読みます"},
    {Source::Reader, R"(every point is at (\S+) V)", "すべての点が {1} V にあります"},
    {Source::Reader, R"(the current is (\S+) A at every point, so the curve shows no cell)",
     "電流がすべての点で {1} A なので、曲線にセルが見えません"},
    {Source::Reader,
     R"(the current neither rises nor falls with the voltage, so its sign cannot be told)",
     "電流が電圧とともに増えも減りもしないため、符号を判定できません"},
    {Source::Reader,
     R"(the current crosses 0 A the wrong way for the (load|generator) sign: the file counts it the (load|generator)'s way)",
     "電流が 0 A を横切る向きが[1]の符号と逆です: ファイルは[2]の向きで数えています"},
    {Source::Reader,
     R"(the current (rises|falls) with the voltage, the wrong way for the (load|generator) sign: the file counts it the (load|generator)'s way)",
     "電流は電圧とともに[1]ため、[2]の符号とは逆です: ファイルは[3]の向きで数えています"},
    // The readers' warnings.
    {Source::Reader,
     R"(the current at (\S+) V is (\S+) A/cm² for S = (\S+) cm², beyond any cell's: the (density|current) may be in (mA|mA/cm²), not (A|A/cm²))",
     "{1} V の電流が S = {3} cm² で {2} A/cm² となり、どのセルよりも大きすぎます: "
     "[4]の単位は {6} ではなく {5} かもしれません"},
    {Source::Reader,
     R"(dropped (\d+) points? with an invalid reading \(an overflow or compliance code of 1e30 or more, an infinity or a NaN\), on lines? (.*))",
     "無効な読み値 (1e30 以上のオーバーフローやコンプライアンスのコード、無限大、NaN) を持つ "
     "{1} 点を除きました ({2} 行目)"},
    {Source::Reader,
     R"(the decimal separator ',' was asked for, but the fields are separated by ',', so the decimal separator is '\.')",
     "小数点に ',' が指定されましたが、列が ',' で区切られているため、小数点は '.' です"},
    {Source::Reader,
     R"(the voltages span (\S+) V, more than 3 V per cell for (\d+) cells?, and the current rises as one cell's does in mV: the voltage may be in mV, not V)",
     "電圧の幅が {1} V あり、セル {2} 個に対して 1 セルあたり 3 V を超えます。電流の立ち上がり方は "
     "mV で測った 1 セルのものです: 電圧の単位は V ではなく mV かもしれません"},
    {Source::Reader, R"(skipped (\d+) lines? that (?:is|are) not a point, from line (\d+))",
     "{2} 行目から、点でない {1} 行を読み飛ばしました"},
    {Source::Reader,
     R"(the current barely changes with the voltage: the (load|generator)'s sign is a guess)",
     "電流が電圧とともにほとんど変わりません: 符号[1]は推測です"},
    {Source::Reader, R"(no point delivers power: a dark curve)",
     "電力を出す点がありません: 暗電流の曲線です"},
    {Source::Reader, R"(no point at or below 0 V; the short-circuit current is extrapolated)",
     "0 V 以下の点がありません。短絡電流は外挿した値です"},
};

/// The Japanese of the words a message picks among; a text not listed stays as it is (an
/// operating system's reason for a failed read that has no entry here).
QString Word(const QString& english) {
  // Built once, on the first call; the keys are whole captures, so "the voltage" and "voltage"
  // each need an entry of their own, since a column row captures the one and a second-column row
  // the other.
  static const QHash<QString, QString> words = {
      {QStringLiteral("voltage"), QStringLiteral("電圧")},
      {QStringLiteral("current"), QStringLiteral("電流")},
      {QStringLiteral("current density"), QStringLiteral("電流密度")},
      {QStringLiteral("density"), QStringLiteral("電流密度")},
      {QStringLiteral("run"), QStringLiteral("実行")},
      {QStringLiteral("the voltage"), QStringLiteral("電圧")},
      {QStringLiteral("the current"), QStringLiteral("電流")},
      {QStringLiteral("the run"), QStringLiteral("実行")},
      // The sign conventions as the import dialog's choices name them.
      {QStringLiteral("load"), QStringLiteral("「負荷が正」")},
      {QStringLiteral("generator"), QStringLiteral("「発電が正」")},
      {QStringLiteral("rises"), QStringLiteral("増える")},
      {QStringLiteral("falls"), QStringLiteral("減る")},
      {QStringLiteral("little"), QStringLiteral("リトル")},
      {QStringLiteral("big"), QStringLiteral("ビッグ")},
      {QStringLiteral("byte order mark"), QStringLiteral("バイト順マーク")},
      {QStringLiteral("zero bytes"), QStringLiteral("0 のバイト")},
      {QStringLiteral("curve"), QStringLiteral("曲線のファイル")},
      {QStringLiteral("table"), QStringLiteral("表")},
      // strerror's texts in the C locale for the failures a user meets opening a file.
      {QStringLiteral("No such file or directory"),
       QStringLiteral("ファイルまたはディレクトリがありません")},
      {QStringLiteral("Permission denied"), QStringLiteral("アクセスが拒否されました")},
      {QStringLiteral("Is a directory"), QStringLiteral("ディレクトリです")},
      {QStringLiteral("Input/output error"), QStringLiteral("入出力エラーです")},
  };
  // A capture with no entry, such as another strerror text after "cannot read: ", comes back
  // unchanged, so the message still reads, half in English.
  return words.value(english, english);
}

// A row of kRows with its pattern compiled; its index in Rows() is the message's kind, the number
// JapaneseMessageKindOf returns.
struct CompiledRow {
  Source source;
  QRegularExpression pattern;
  QString japanese;
};

// A reader's message: the file's name (shortest first, so that a name holding ": " stays
// whole while the rest must match a known problem), then the place where there is one.
constexpr char kReaderStart[] = R"(^(.*?): (?:line (\d+)(?:, column (\d+))?: )?)";
// The groups kReaderStart opens: 1 the file name, 2 the line, 3 the column. A reader row's own
// captures therefore start at group 4, and this must change together with kReaderStart.
constexpr int kReaderGroups = 3;

// Kinds are positions in kRows, so inserting a row renumbers every kind after it.
const std::vector<CompiledRow>& Rows() {
  // A function-local static, which C++ initialises exactly once, on the first call, even when that
  // call comes from several threads at once.
  static const std::vector<CompiledRow> rows = [] {
    std::vector<CompiledRow> compiled;
    for (const Row& row : kRows) {
      const QString problem = QString::fromUtf8(row.english);
      // A fit's message has no file name, so its pattern is only anchored at the start; the "$"
      // added below anchors every pattern at the end, so the whole message must match and not just
      // a part of it.
      const QString start =
          row.source == Source::Reader ? QString::fromLatin1(kReaderStart) : QStringLiteral("^");
      // DotMatchesEverythingOption lets ".*" run across a line break, which a quoted CSV field in
      // a name or a value can hold.
      compiled.push_back({row.source,
                          QRegularExpression(start + problem + QStringLiteral("$"),
                                             QRegularExpression::DotMatchesEverythingOption),
                          QString::fromUtf8(row.japanese)});
    }
    return compiled;
  }();
  return rows;
}

/// The template with its captures filled in, in one pass, so that a capture holding "{1}"
/// stays as it is.
QString Filled(const QString& japanese, const QRegularExpressionMatch& match, int offset) {
  // Captures go into out and are never scanned again, so a file name holding "{1}" is not filled a
  // second time.
  QString out;
  for (qsizetype i = 0; i < japanese.size(); ++i) {
    const QChar open = japanese[i];
    // Only '{', '[' and '<' can open a slot; any other character gets a null close and is copied
    // at once by the check below.
    const QChar close = open == u'{' ? u'}' : open == u'[' ? u']' : open == u'<' ? u'>' : QChar();
    qsizetype end = i + 1;
    while (!close.isNull() && end < japanese.size() && japanese[end].isDigit()) ++end;
    // No slot unless at least one digit is followed directly by the matching close; otherwise only
    // the opening character is copied, and the loop goes on from the next character, copying the
    // digits as text.
    if (close.isNull() || end == i + 1 || end >= japanese.size() || japanese[end] != close) {
      out += open;
      continue;
    }
    // The slot's number plus the offset picks the group: with offset 3, "{1}" reads group 4, the
    // first after the file name, line and column. An optional group that took no part gives an
    // empty string.
    const QString captured = match.captured(offset + japanese.mid(i + 1, end - i - 1).toInt());
    if (open == u'{') {
      out += captured;
    } else if (open == u'[') {
      // [n] passes the capture through Word: "load" becomes 「負荷が正」, while a capture Word does not
      // know stays English.
      out += Word(captured);
    } else {
      // <n> rewrites each range, as "1.0 V to 0.2 V, 0.2 V to 1.0 V" becomes "1.0 V 〜 0.2 V, 0.2 V
      // 〜 1.0 V"; the rest of the capture stays as it is.
      out += QString(captured).replace(QStringLiteral(" V to "), QStringLiteral(" V 〜 "));
    }
    // end is the close's index, so the loop's ++i goes on just past the slot.
    i = end;
  }
  return out;
}

// The index of the matched row in Rows() and the match whose captures fill its template.
struct Found {
  std::size_t kind;
  QRegularExpressionMatch match;
};

std::optional<Found> Find(const QString& english) {
  const std::vector<CompiledRow>& rows = Rows();
  // The first match in table order wins: "0 points; a fit needs at least 5" fits both the "0
  // points" row and the "(\d+) points?" row after it, and gets the first one's "点がありません".
  for (std::size_t kind = 0; kind < rows.size(); ++kind) {
    QRegularExpressionMatch match = rows[kind].pattern.match(english);
    if (match.hasMatch()) return Found{kind, std::move(match)};
  }
  // No row matched; callers fall back to the English or report no kind.
  return std::nullopt;
}

}  // namespace

// Returns nullopt rather than the English, so a caller can tell a translated message from an
// unknown one.
std::optional<QString> JapaneseOf(const QString& english) {
  const std::optional<Found> found = Find(english);
  if (!found) return std::nullopt;
  const CompiledRow& row = Rows()[found->kind];
  const QRegularExpressionMatch& match = found->match;
  // A fit's template is filled with offset 0: its groups are the problem's own.
  if (row.source == Source::Fit) return Filled(row.japanese, match, 0);
  QString place;
  // Group 2 took part only where the message named a line; the column group sits inside the line's
  // group in kReaderStart, so it is checked only here.
  if (match.hasCaptured(2)) {
    place = match.captured(2) + QStringLiteral(" 行目");
    if (match.hasCaptured(3))
      place += QLatin1Char(' ') + match.captured(3) + QStringLiteral(" 列目");
    place += QStringLiteral(": ");
  }
  // The file name is kept as written; only the place and the problem are translated, so "x.csv:
  // cannot read: Permission denied" becomes "x.csv: 読み込めません: アクセスが拒否されました".
  return match.captured(1) + QStringLiteral(": ") + place +
         Filled(row.japanese, match, kReaderGroups);
}

QString JapaneseMessage(const QString& english) {
  // An unknown message is shown in English rather than dropped.
  return JapaneseOf(english).value_or(english);
}

JapaneseMessages JapaneseMessagesOf(const QStringList& english) {
  JapaneseMessages shown;
  // Each message is translated on its own, so shown.japanese has as many entries as english, in
  // the same order.
  for (const QString& message : english) shown.japanese << JapaneseMessage(message);
  // The English, joined by line breaks, is kept only where at least one message changed; where
  // every message stayed English, including an empty list, originals is left as JapaneseMessages
  // holds it.
  if (shown.japanese != english) shown.originals = english.join(QLatin1Char('\n'));
  return shown;
}

std::size_t JapaneseMessageKinds() {
  // The count of rows; every kind JapaneseMessageKindOf returns is below it.
  return Rows().size();
}

std::optional<std::size_t> JapaneseMessageKindOf(const QString& english) {
  const std::optional<Found> found = Find(english);
  if (!found) return std::nullopt;
  // The row's index in kRows, found the same way JapaneseOf finds it, so both always agree on
  // which row a message is.
  return found->kind;
}

}  // namespace solar
