/*
 * Turns the batch command's arguments into BatchOptions and builds its --help text.
 * ParseBatchOptions registers every option with CLI11 under a HelpFormatter, and answers --help or
 * --version before anything else is checked. SortArguments then splits option words from parameter
 * texts, so that CLI11 parses only options whose values are already joined to their names. Setting
 * values are kept as strings and read afterwards with "." as the decimal separator. They are then
 * checked against the mode the line asks for: --compare, --fit, one run or a study, each refusing
 * the options of the others with a UsageError.
 */
#include "batch/batch_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "batch/usage_error.h"
#include "curve/column_name.h"
#include "curve/curve_option_names.h"
#include "measure/model_name.h"
#include "measure/number_text.h"
#include "measure/solver_name.h"
#include "measure/version.h"

namespace solar {
namespace {

// Also returned alone by BatchUsage for the short message after a wrong command line, and put
// first in the help by make_usage.
constexpr const char* kUsage =
    "Usage: solar-iv-measure [OPTIONS] S Jo Jph Rs Rsh\n"
    "  or:  solar-iv-measure [OPTIONS] --vary NAME=FROM:TO:COUNT... S Jo Jph Rs Rsh\n"
    "  or:  solar-iv-measure [OPTIONS] --table FILE\n"
    "  or:  solar-iv-measure [OPTIONS] --fit FILE...\n"
    "  or:  solar-iv-measure [--format text|json] [--quiet] --compare OLD NEW\n";

// Printed right after the usage lines, in place of CLI11's own description, which make_description
// leaves empty.
constexpr const char* kDescription =
    "Runs the solar cell simulation without its window: one run of a cell, writing\n"
    "its listing to Memo.txt; a parameter study of many cells on every core; fits of\n"
    "the model to measured I-V curves; or a digit-for-digit comparison of two\n"
    "listings.\n"
    "\n"
    "  S    cell area [cm²]\n"
    "  Jo   saturation current density [A/cm²]\n"
    "  Jph  photocurrent density [A/cm²]\n"
    "  Rs   series resistance [Ω]\n"
    "  Rsh  shunt resistance [Ω]\n"
    "\n"
    "The five texts are read with the locale's decimal separator, as the window reads\n"
    "them; the numbers of options and tables with \".\".";

// One line per mode; the reference (file rules, formats, every exit status) is the manual
// page's, which help2man makes from this text and data/solar-iv-measure.h2m.
constexpr const char* kFooter =
    "Examples:\n"
    "  solar-iv-measure 0.5 1E-12 0.01 10 50000\n"
    "  solar-iv-measure --vary Rs=0:50:50 0.5 1E-12 0.01 10 50000 > rs-study.csv\n"
    "  solar-iv-measure --table cells.csv --listing-dir listings > results.csv\n"
    "  solar-iv-measure --n 1.2 --T 320 --format json 0.5 1E-12 0.01 10 50000\n"
    "  solar-iv-measure --fit measured-cell.csv\n"
    "  solar-iv-measure --compare earlier/Memo.txt Memo.txt\n"
    "\n"
    "Exit status: 0 when every run, set and fit is complete, 1 when one ends with an\n"
    "error or a file cannot be written, 2 for a wrong command line, 130 after Ctrl+C.\n"
    "--compare: 0 when the files are identical, 1 when they differ, 2 for trouble.\n"
    "'man solar-iv-measure' describes every option, format and file rule.";

// The help is read in an 80-column terminal.
constexpr std::size_t kHelpWidth = 80;
// Where CLI11 starts each option's description; with the 80-column width this leaves 54 characters
// for WrapWords.
constexpr std::size_t kOptionColumn = 26;

// Far beyond any machine's threads; a typo such as 10000000 should not start that many.
constexpr long long kMostJobs = 1024;

/// The usage lines first ("or:" before each further form), then what the command does,
/// the options and the details, as help2man reads a --help text; the parameter texts are
/// described above the options.
class HelpFormatter final : public CLI::Formatter {
 public:
  // Both arguments are ignored: the usage lines and the description stand in for CLI11's usage
  // line, with one blank line after them.
  std::string make_usage(const CLI::App*, std::string) const override {
    return std::string(kUsage) + "\n" + kDescription + "\n\n";
  }
  // One blank line between groups: CLI11 puts one before each group's heading as well as
  // one between groups.
  std::string make_group(std::string group, bool isPositional,
                         std::vector<const CLI::Option*> options) const override {
    // The heading and its options with no blank line after them, since CLI11 already separates the
    // groups.
    std::string text = group + ":\n";
    for (const CLI::Option* option : options) text += make_option(option, isPositional);
    return text;
  }
  // Empty because the description is already part of make_usage's text.
  std::string make_description(const CLI::App*) const override { return {}; }
  // The parameter texts never reach CLI11 as positionals (SortArguments keeps them back), so there
  // is no positional section to show.
  std::string make_positionals(const CLI::App*) const override { return {}; }
  std::string make_option_desc(const CLI::Option* option) const override {
    // Wraps to 80 - 26 = 54 columns, so a description never runs past the terminal's edge.
    return WrapWords(option->get_description(), kHelpWidth - kOptionColumn);
  }

 private:
  /// The text in lines of at most `width` characters, broken between words; CLI11 indents
  /// each line after the first to the description's column.
  static std::string WrapWords(const std::string& text, std::size_t width) {
    // Greedy wrapping: a word joins the current line after one space if it still fits, or else
    // starts a new line. With width 10, "ab cdef ghij" gives "ab cdef" (2 + 1 + 4 = 7) and then
    // "ghij" on its own line (7 + 1 + 4 = 12 > 10). A word longer than the width is never broken;
    // it goes alone on its line.
    std::string wrapped;
    std::size_t lineLength = 0;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(start, end - start);
      const std::size_t length = CharacterCount(word);
      if (lineLength > 0 && lineLength + 1 + length > width) {
        wrapped += '\n';
        lineLength = 0;
      } else if (lineLength > 0) {
        wrapped += ' ';
        ++lineLength;
      }
      wrapped += word;
      lineLength += length;
      // At the last word `end` is the text's size, so `start` moves past the end and the loop
      // stops; a trailing space ends it the same way, without an empty last word.
      start = end + 1;
    }
    return wrapped;
  }
  /// Characters, not bytes, of a UTF-8 text: "cm²" takes three columns.
  static std::size_t CharacterCount(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so each character counts
    // once: "cm²" has four bytes but three characters.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  }
};

/// The option an argument names exactly, or nothing.
CLI::Option* FindOption(CLI::App& app, std::string_view name) {
  // check_name compares against each of the option's names, so both "-j" and "--jobs" find the
  // jobs option; a name with a value attached, such as "-j4", finds nothing.
  for (CLI::Option* option : app.get_options()) {
    if (option->check_name(std::string(name))) return option;
  }
  return nullptr;
}

/// What an option's value is, for a message: "--points needs a file name".
std::string WhatItNeeds(const CLI::Option& option) {
  // The type names come from the type_name calls in ParseBatchOptions: FILE and DIR become words,
  // and any other is shown as it stands, as in "--jobs needs N".
  const std::string value = option.get_type_name();
  if (value == "FILE") return "a file name";
  if (value == "DIR") return "a directory name";
  return value;
}

/// Whether a separate word is an option of its own: one of the exact option names, or any
/// word that begins with "--" (no number text does). Taken as a value, such a word would
/// hide a value that was left out, as an empty shell variable leaves it out.
bool LooksLikeAnOption(CLI::App& app, const std::string& word) {
  // A negative number such as "-.5" or "-1E-3" names no option and may therefore be a value, while
  // "-q" or "-j" cannot.
  return word.starts_with("--") || (word.starts_with("-") && FindOption(app, word) != nullptr);
}

/// The arguments sorted into the options, each with its value joined to its long name
/// ("--points=p.csv"), and the parameter texts in their order.
struct SortedArguments {
  // In the order given, each ready for CLI11 ("--points=p.csv", or a flag as typed).
  std::vector<std::string> options;
  // The words that are not options: five parameter texts, curve files or compared files, in their
  // order.
  std::vector<std::string> texts;
};

/// CLI11 takes "-.5" or "-abc" for short options; here they are parameter texts. So the
/// arguments are sorted first, and CLI11 is given the options alone: it never has to
/// decide which word is a value (every value has been checked here not to be empty, since
/// after "--points=" CLI11 would take the next word as the value), nor sees a text. Even
/// after a "--" of its own, CLI11 would take a text such as "--vary" for an option.
SortedArguments SortArguments(CLI::App& app, int argc, const char* const* argv) {
  // The options already seen, to refuse a second value of an option that keeps only one.
  std::vector<std::string> optionArgs;
  std::vector<std::string> texts;
  std::vector<const CLI::Option*> given;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Every word after "--" is a text, even one that looks like an option.
    if (arg == "--") {
      for (++i; i < argc; ++i) texts.emplace_back(argv[i]);
      break;
    }
    // Only a long word is split at "="; a single-dash word is looked up as a whole.
    const bool isLong = arg.starts_with("--");
    const std::size_t equals = isLong ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    CLI::Option* option = arg.starts_with("-") ? FindOption(app, name) : nullptr;
    if (option == nullptr) {
      // An unknown long name is an error, but an unknown single-dash word is kept as a text, so
      // "-0.2" stays a parameter.
      if (isLong) throw UsageError("unknown option '" + name + "'");
      texts.push_back(arg);
      continue;
    }
    // A flag is passed on as typed; "--quiet=1" is refused here rather than left to CLI11.
    if (option->get_items_expected_max() == 0) {
      if (equals != std::string::npos) throw UsageError(name + " takes no value");
      optionArgs.push_back(arg);
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else {
      // The value is the next word unless there is none or it looks like an option: "--points
      // --quiet" fails with "--points needs a file name", while "--points -" takes "-", which
      // names no option.
      if (i + 1 >= argc || LooksLikeAnOption(app, argv[i + 1])) {
        throw UsageError(name + " needs " + WhatItNeeds(*option));
      }
      value = argv[++i];
    }
    // Catches both "--points=" and an empty next word, such as an empty shell variable.
    if (value.empty()) {
      throw UsageError(name + " needs " + WhatItNeeds(*option) + ", not an empty text");
    }
    // --vary, whose policy is TakeAll, may be repeated; any other option with a value given twice
    // is refused here rather than one of its values being kept silently.
    const bool repeatable = option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
    if (!repeatable && std::find(given.begin(), given.end(), option) != given.end()) {
      throw UsageError(name + " is given twice");
    }
    given.push_back(option);
    // An option with only a short name is passed as that name and a separate value; otherwise the
    // value is joined to the first long name, so "-j 4" reaches CLI11 as "--jobs=4".
    if (option->get_lnames().empty()) {
      optionArgs.push_back("-" + option->get_snames().front());
      optionArgs.push_back(value);
    } else {
      optionArgs.push_back("--" + option->get_lnames().front() + "=" + value);
    }
  }
  return {std::move(optionArgs), std::move(texts)};
}

/// A setting's number, read with "." as CSV and --vary read theirs.
double ReadSettingNumber(std::string_view option, const std::string& text) {
  // Always uses ".", whatever the locale, and prefixes ParseReal's message with the option's name.
  try {
    return ParseReal(text, '.');
  } catch (const std::exception& e) {
    throw UsageError(std::string(option) + ": " + e.what());
  }
}

// Exactly two colons: "-0.2:1:0.001" splits at positions 4 and 6 into -0.2, 1 and 0.001; "0:1" (no
// second colon) and "0:1:2:3" (a third colon) are refused, and an empty part fails in
// ReadSettingNumber.
SweepRange ReadSweep(const std::string& text) {
  const std::size_t first = text.find(':');
  const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos || text.find(':', second + 1) != std::string::npos) {
    throw UsageError("--sweep '" + text + "': expected FROM:TO:STEP");
  }
  return {ReadSettingNumber("--sweep", text.substr(0, first)),
          ReadSettingNumber("--sweep", text.substr(first + 1, second - first - 1)),
          ReadSettingNumber("--sweep", text.substr(second + 1))};
}

}  // namespace

std::string BatchUsage() {
  return kUsage;
}

BatchOptions ParseBatchOptions(int argc, const char* const* argv) {
  // Kept as text and checked after parsing, so that wrong values get this command's own messages.
  BatchOptions options;
  std::string format;
  std::string jobs;

  CLI::App app("", "solar-iv-measure");
  app.formatter(std::make_shared<HelpFormatter>());
  // Aligns CLI11's description column with the width WrapWords wraps to.
  app.get_formatter()->column_width(kOptionColumn);
  app.footer(kFooter);
  // Each option in the group of the task it serves, the groups in this order.
  const std::string runGroup = "Run";
  const std::string studyGroup = "Study";
  const std::string settingsGroup = "Model settings";
  const std::string fitGroup = "Fit";
  const std::string compareGroup = "Compare";
  const std::string outputGroup = "Output";

  app.add_option("--listing", options.listing,
                 "the listing to FILE, not Memo.txt; with --fit, the fitted cells' runs")
      ->type_name("FILE")
      ->group(runGroup);
  app.add_option("--points", options.points, "the points to FILE as CSV; - for standard output")
      ->type_name("FILE")
      ->group(runGroup);

  // expected(1) with TakeAll: each --vary carries one value and all of them are kept in order, one
  // parameter per occurrence.
  app.add_option("--vary", options.vary,
                 "COUNT values of NAME (S, Jo, Jph, Rs, Rsh, n or T) from FROM to TO, in "
                 "equal ratios with :log; several span every combination")
      ->type_name("NAME=FROM:TO:COUNT[:log]")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->group(studyGroup);
  app.add_option("--table", options.table, "the sets of a CSV table; - for standard input")
      ->type_name("FILE")
      ->group(studyGroup);
  app.add_option("--listing-dir", options.listingDir,
                 "one listing file per set into DIR; an earlier study's set files there are "
                 "first moved into DIR/earlier-DATE")
      ->type_name("DIR")
      ->group(studyGroup);
  app.add_option("--points-dir", options.pointsDir, "one points file per set into DIR; likewise")
      ->type_name("DIR")
      ->group(studyGroup);
  app.add_flag("--wait", options.wait,
               "wait while another study holds DIR (locked); without it, refuse at once")
      ->group(studyGroup);
  // Read as text and checked by hand after parsing, with the 1 to 1024 limit.
  app.add_option("-j,--jobs", jobs, "sets or fits at a time (default: hardware threads)")
      ->type_name("N")
      ->group(studyGroup);

  // Setting values are strings until after the parse, so ReadSettingNumber can read them with "."
  // and name the option in its errors.
  std::string n, T, Pin, sweep;
  bool si = false;
  app.add_option("--n", n, "ideality factor, > 0 (default 1.5); with --fit, n held")
      ->type_name("N")
      ->group(settingsGroup);
  app.add_option("--T", T, "cell temperature [K], > 0 (default 300)")
      ->type_name("K")
      ->group(settingsGroup);
  app.add_option("--Pin", Pin, "light power density [W/cm²], > 0 (default 0.1)")
      ->type_name("W/CM2")
      ->group(settingsGroup);
  app.add_option("--sweep", sweep, "voltage grid [V] (default -0.2:1:0.001)")
      ->type_name("FROM:TO:STEP")
      ->group(settingsGroup);
  app.add_flag("--si-constants", si, "exact SI k 1.380649E-23 J/K and q 1.602176634E-19 C")
      ->group(settingsGroup);
  std::string solver;
  app.add_option("--solver", solver,
                 "stepping (default, as every earlier listing) or exact: the equation's root")
      ->type_name("SOLVER")
      ->group(settingsGroup);
  // These too are strings: the model name is checked, and n2 may be the word "free" with --fit.
  std::string model, Jo2, n2;
  app.add_option(
         "--model", model,
         "single (default), double: a second diode (runs: with --solver exact); auto (--fit)")
      ->type_name("MODEL")
      ->group(settingsGroup);
  app.add_option("--Jo2", Jo2, "second diode's saturation current [A/cm²] (default 0)")
      ->type_name("JO2")
      ->group(settingsGroup);
  app.add_option("--n2", n2, "second diode's ideality, > 0 (default 2); with --fit, or free")
      ->type_name("N2")
      ->group(settingsGroup);

  app.add_flag("--fit", options.fit, "fit measured curves: the texts are their FILEs")
      ->group(fitGroup);
  // The curve-reading options are strings, checked only inside the --fit branch below.
  std::string area, run, sign, separator, decimal, unit;
  std::optional<std::string> voltageColumn, currentColumn;
  bool milliamperes = false;
  bool dark = false;
  app.add_option("--S", area, "cell area [cm²], > 0 (default 1)")
      ->type_name("CM2")
      ->group(fitGroup);
  app.add_option("--run", run, "run K of a listing or runs CSV, or sweep K (default the last)")
      ->type_name("K")
      ->group(fitGroup);
  app.add_option("--voltage-column", voltageColumn, "the voltage column's header name")
      ->type_name("NAME")
      ->group(fitGroup);
  app.add_option("--current-column", currentColumn, "the current column's header name")
      ->type_name("NAME")
      ->group(fitGroup);
  app.add_flag("--mA", milliamperes, "the currents are in mA")->group(fitGroup);
  app.add_option("--sign", sign, "generator or load (default: told by the data)")
      ->type_name("SIGN")
      ->group(fitGroup);
  app.add_option("--unit", unit, "the current's unit: A, mA, A/cm2 or mA/cm2 (with --S)")
      ->type_name("UNIT")
      ->group(fitGroup);
  app.add_option("--separator", separator, "the field separator: , ; tab or blanks")
      ->type_name("SEP")
      ->group(fitGroup);
  app.add_option("--decimal-separator", decimal, ". or , (with another --separator than ,)")
      ->type_name("CHAR")
      ->group(fitGroup);
  app.add_flag("--dark", dark, "dark curves, whatever the data say (Jph is 0)")->group(fitGroup);
  std::string cells;
  app.add_option("--cells", cells, "a module: N equal cells in series; n per cell, S one cell's")
      ->type_name("N")
      ->group(fitGroup);
  std::string loss;
  app.add_option("--loss", loss, "linear (default), or soft-l1, cauchy or huber for outliers")
      ->type_name("LOSS")
      ->group(fitGroup);

  app.add_flag("--compare", options.compare, "compare two listing files, OLD and NEW")
      ->group(compareGroup);

  app.add_option("--format", format, "text (one run's and a fit's default), csv or json")
      ->type_name("FORMAT")
      ->group(outputGroup);
  app.add_flag("-q,--quiet", options.quiet, "no progress line; with --compare, the status alone")
      ->group(outputGroup);
  // Made again after the others, so that they come last, in the output's group.
  app.set_help_flag("-h,--help", "show this text and exit")->group(outputGroup);
  app.set_version_flag("--version", "solar-iv-measure " + std::string(kSolarIvVersion),
                       "show the version and exit")
      ->group(outputGroup);

  // The help and the version answer whatever else the line holds.
  bool optionsEnded = false;
  // The scan stops at "--", so a text "--help" after it is not taken for help. Help and version
  // win even over a line that SortArguments or CLI11 would refuse.
  for (int i = 1; i < argc && !optionsEnded; ++i) {
    const std::string_view arg = argv[i];
    optionsEnded = arg == "--";
    if (arg == "--help" || arg == "-h") {
      options.action = BatchOptions::Action::Help;
      // app.help() lays the text out through HelpFormatter.
      options.helpText = app.help();
      return options;
    }
    if (arg == "--version") {
      options.action = BatchOptions::Action::Version;
      options.helpText = "solar-iv-measure " + std::string(kSolarIvVersion) + "\n";
      return options;
    }
  }

  // May already throw UsageError, for an unknown long option, a missing or empty value, or a
  // repeat.
  SortedArguments sorted = SortArguments(app, argc, argv);
  // CLI11 skips the first word as the program's name, so argv[0] stays in front of the sorted
  // options.
  std::vector<const char*> sortedArgv{argv[0]};
  for (const std::string& a : sorted.options) sortedArgv.push_back(a.c_str());

  try {
    // Only option words reach CLI11; its ParseError becomes a UsageError, so the caller sees one
    // kind of failure.
    app.parse(static_cast<int>(sortedArgv.size()), sortedArgv.data());
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }
  options.texts = std::move(sorted.texts);

  ModelConstants& constants = options.settings.constants;
  // Only the constants that were given are overwritten; the rest keep their defaults.
  for (const auto& [text, name, value] :
       {std::tuple{&n, "--n", &constants.n}, std::tuple{&T, "--T", &constants.T},
        std::tuple{&Pin, "--Pin", &constants.Pin}}) {
    if (app.count(name) > 0) *value = ReadSettingNumber(name, *text);
  }
  // Applied after --n, --T and --Pin, so WithExactSiValues is given the constants as already set.
  if (si) constants = WithExactSiValues(constants);
  if (app.count("--sweep") > 0) options.settings.sweep = ReadSweep(sweep);
  if (app.count("--solver") > 0) {
    const std::optional<Solver> named = SolverNamed(solver);
    if (!named) throw UsageError("--solver: '" + solver + "' is neither exact nor stepping");
    options.settings.solver = *named;
  }
  if (app.count("--model") > 0) {
    std::optional<DiodeModel> named = ModelNamed(model);
    // "auto" replaces whatever ModelNamed gave with Double and marks modelAuto, and only --fit
    // accepts it.
    if (model == "auto") {
      // Both models fitted, the one the F-test prefers kept: a fit's choice only.
      if (!options.fit) throw UsageError("--model auto is for --fit");
      named = DiodeModel::Double;
      options.modelAuto = true;
    }
    if (!named) throw UsageError("--model: '" + model + "' is neither single nor double");
    options.settings.model = *named;
  }
  // Relies on the model having been read just above: without --model double, --Jo2 and --n2 are
  // refused.
  for (const auto& [text, name, value] :
       {std::tuple{&Jo2, "--Jo2", &options.settings.secondDiode.Jo2},
        std::tuple{&n2, "--n2", &options.settings.secondDiode.n2}}) {
    if (app.count(name) == 0) continue;
    if (options.settings.model != DiodeModel::Double) {
      throw UsageError(std::string(name) + " is for --model double");
    }
    // With --fit, "--n2 free" fits n2 as well.
    if (!(options.fit && *text == "free")) *value = ReadSettingNumber(name, *text);
  }
  // The stepping search's band is the single diode's; only the exact solver has the second.
  if (options.settings.model == DiodeModel::Double && !options.fit &&
      options.settings.solver != Solver::Exact) {
    // With the default stepping solver, --model double is refused for a run or study, but not for
    // --fit.
    throw UsageError("--model double needs the exact solver: add --solver exact");
  }

  // An empty or "text" format leaves options.format empty; the caller treats empty as text for one
  // run and as CSV for a study.
  if (format == "csv") options.format = RecordFormat::Csv;
  if (format == "json") options.format = RecordFormat::Json;
  if (!format.empty() && format != "text" && !options.format) {
    throw UsageError("--format: '" + format + "' is none of text, csv and json");
  }
  if (app.count("--jobs") > 0) {
    // A whole number in decimal and nothing else: "2.5" or "4x" is a typo, not 2 or 4.
    long long count = 0;
    // Decimal digits only: "2.5" stops at "." and "4x" at "x", so `end` falls short and both are
    // refused, as are "0", "1025" and a leading sign.
    const auto [end, error] = std::from_chars(jobs.data(), jobs.data() + jobs.size(), count);
    if (error != std::errc() || end != jobs.data() + jobs.size() || count < 1 ||
        count > kMostJobs) {
      throw UsageError("--jobs: N must be from 1 to " + std::to_string(kMostJobs));
    }
    options.jobs = static_cast<unsigned>(count);
  }

  // --compare returns here, before any of the fit, run or study checks below.
  if (options.compare) {
    // Only the report's own options go with it; any other is a mistake, not ignored.
    for (const CLI::Option* option : app.get_options()) {
      const bool allowed = option->check_name("--compare") || option->check_name("--format") ||
                           option->check_name("--quiet");
      if (option->count() > 0 && !allowed) {
        throw UsageError(option->get_name() + " is not for --compare");
      }
    }
    // Only csv is refused; text and json are the two report forms.
    if (options.format == RecordFormat::Csv) throw UsageError("--compare writes text or json");
    if (options.texts.size() != 2) {
      throw UsageError("--compare needs two files, OLD and NEW, got " +
                       std::to_string(options.texts.size()));
    }
    // One of the two files may be standard input, but not both.
    if (options.texts[0] == "-" && options.texts[1] == "-") {
      throw UsageError("--compare reads standard input ('-') once");
    }
    return options;
  }
  // Refused in every mode other than --fit, so a run or study never quietly ignores a curve
  // option.
  for (const char* name :
       {"--S", "--run", "--voltage-column", "--current-column", "--mA", "--sign", "--unit",
        "--separator", "--decimal-separator", "--dark", "--loss", "--cells"}) {
    if (!options.fit && app.count(name) > 0) throw UsageError(std::string(name) + " is for --fit");
  }
  if (options.fit) {
    // The fit reads its own curve files, so it takes no table or parameter steps.
    if (options.IsStudy()) throw UsageError("--fit cannot be combined with --table or --vary");
    if (app.count("--Jo2") > 0) throw UsageError("--Jo2 is not for --fit: Jo2 is fitted");
    if (options.settings.model == DiodeModel::Double) {
      if (options.format == RecordFormat::Csv) {
        throw UsageError("--fit --model double writes text or json");
      }
      // "free" clears the held n2 so that it is fitted too; a number given with --n2 is held
      // instead. Without --n2, secondDiodeFit.n2 is left as it is.
      if (n2 == "free") {
        options.secondDiodeFit.n2.reset();
      } else if (app.count("--n2") > 0) {
        options.secondDiodeFit.n2 = options.settings.secondDiode.n2;
      }
    }
    for (const auto& [present, name] : {std::pair{options.points.has_value(), "--points"},
                                        std::pair{options.listingDir.has_value(), "--listing-dir"},
                                        std::pair{options.pointsDir.has_value(), "--points-dir"},
                                        std::pair{options.wait, "--wait"}}) {
      if (present) throw UsageError(std::string(name) + " is not for --fit");
    }
    // Checked only when both columns are named; one named column and one found by other means are
    // left to the curve reader.
    if (voltageColumn && currentColumn && SameColumnName(*voltageColumn, *currentColumn)) {
      throw UsageError("--voltage-column and --current-column both name '" + *voltageColumn +
                       "': the voltage and the current need a column each");
    }
    if (options.texts.empty()) throw UsageError("--fit needs at least one FILE");
    // Standard input can be read once, so "-" may appear at most once among the files.
    if (std::count(options.texts.begin(), options.texts.end(), "-") > 1) {
      throw UsageError("--fit reads standard input ('-') once");
    }
    if (app.count("--S") > 0) {
      options.area = ReadSettingNumber("--S", area);
      // The negated test refuses NaN as well as 0 and negative areas; isfinite refuses an infinite
      // area.
      if (!(*options.area > 0) || !std::isfinite(*options.area)) {
        throw UsageError("--S: the area must be above 0 cm²");
      }
    }
    // Set only when --n is given; per the help text, the fit then holds n at this value.
    if (app.count("--n") > 0) options.fixedN = constants.n;
    if (app.count("--run") > 0) {
      std::size_t k = 0;
      // "0" is below 1, and "-1" is refused because an unsigned from_chars takes no sign.
      const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), k);
      if (error != std::errc() || end != run.data() + run.size() || k < 1) {
        throw UsageError("--run: K must be a whole number from 1");
      }
      options.curve.run = k;
    }
    options.curve.voltageColumn = voltageColumn;
    options.curve.currentColumn = currentColumn;
    // --mA alone gives mA; with --unit the two must agree: "--mA --unit mA" passes, "--mA --unit
    // A" is refused.
    if (milliamperes) options.curve.unit = CurrentUnit::Milliampere;
    if (app.count("--unit") > 0) {
      const std::optional<CurrentUnit> named = CurrentUnitNamed(unit);
      if (!named) throw UsageError("--unit: '" + unit + "' is none of A, mA, A/cm2 and mA/cm2");
      if (milliamperes && *named != CurrentUnit::Milliampere) {
        throw UsageError("--mA and --unit " + unit + " contradict each other");
      }
      options.curve.unit = named;
    }
    if (app.count("--separator") > 0) {
      const std::optional<FieldSeparator> named = FieldSeparatorNamed(separator);
      if (!named)
        throw UsageError("--separator: '" + separator + "' is none of , ; tab and blanks");
      options.curve.separator = named;
    }
    if (app.count("--decimal-separator") > 0) {
      if (decimal != "." && decimal != ",") {
        throw UsageError("--decimal-separator: '" + decimal + "' is neither . nor ,");
      }
      // Depends on --separator having been read just above: a comma cannot be both the field and
      // the decimal separator.
      if (decimal == "," && options.curve.separator == FieldSeparator::Comma) {
        throw UsageError("--decimal-separator , needs another --separator than ,");
      }
      // The text is exactly "." or ",", so its first character is the separator.
      options.curve.decimalSeparator = decimal[0];
    }
    if (dark) options.curve.dark = true;
    // Copied even when --S was not given, in which case the curve's area stays empty.
    options.curve.area = options.area;
    // An unknown --sign word sets neither value, so the check below finds it; without --sign the
    // data decide.
    if (sign == "generator") options.curve.sign = CurrentSign::Generator;
    if (sign == "load") options.curve.sign = CurrentSign::Load;
    if (app.count("--sign") > 0 && !options.curve.sign) {
      throw UsageError("--sign: '" + sign + "' is neither generator nor load");
    }
    if (app.count("--cells") > 0) {
      std::size_t count = 0;
      const auto [end, error] = std::from_chars(cells.data(), cells.data() + cells.size(), count);
      // Whole numbers from 1 to 100000 only, the same digit-only rule as --jobs.
      if (error != std::errc() || end != cells.data() + cells.size() || count < 1 ||
          count > 100000) {
        throw UsageError("--cells: N must be a whole number from 1 to 100000");
      }
      options.cells = count;
      options.curve.cells = static_cast<unsigned>(count);
    }
    if (app.count("--loss") > 0) {
      // Looked up by exact name; anything else, including another spelling, is refused.
      const std::pair<const char*, FitLoss> losses[] = {{"linear", FitLoss::Linear},
                                                        {"soft-l1", FitLoss::SoftL1},
                                                        {"cauchy", FitLoss::Cauchy},
                                                        {"huber", FitLoss::Huber}};
      const auto* named = std::find_if(std::begin(losses), std::end(losses),
                                       [&](const auto& l) { return loss == l.first; });
      if (named == std::end(losses)) {
        throw UsageError("--loss: '" + loss + "' is none of linear, soft-l1, cauchy and huber");
      }
      options.loss = named->second;
    }
    return options;
  }

  // Now a run or a study: a table brings its own parameters, while one run or --vary needs all
  // five texts.
  const std::size_t given = options.texts.size();
  if (options.table) {
    if (!options.vary.empty()) throw UsageError("--table and --vary cannot be combined");
    if (given != 0) {
      throw UsageError("--table takes its parameters from the table, not from " +
                       std::to_string(given) + " texts");
    }
  } else if (given != 5) {
    throw UsageError("expected the five texts S Jo Jph Rs Rsh, got " + std::to_string(given));
  }
  if (options.IsStudy()) {
    // Compared with the raw text because "text" leaves options.format empty, just as giving no
    // --format does.
    if (format == "text") throw UsageError("a study writes csv or json, not text");
    if (options.listing) throw UsageError("--listing is for one run; a study takes --listing-dir");
    if (options.points) throw UsageError("--points is for one run; a study takes --points-dir");
  } else {
    // One run refuses the study-only options rather than ignoring them.
    for (const auto& [present, name] :
         {std::pair{options.listingDir.has_value(), "--listing-dir"},
          std::pair{options.pointsDir.has_value(), "--points-dir"},
          std::pair{options.jobs.has_value(), "--jobs"}, std::pair{options.wait, "--wait"}}) {
      if (present) throw UsageError(std::string(name) + " is for a study (--table or --vary)");
    }
  }
  return options;
}

}  // namespace solar
