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
#include "measure/number_text.h"
#include "measure/solver_name.h"
#include "measure/version.h"

namespace solar {
namespace {

constexpr const char* kUsage =
    "Usage: solar-iv-measure [OPTIONS] S Jo Jph Rs Rsh\n"
    "  or:  solar-iv-measure [OPTIONS] --vary NAME=FROM:TO:COUNT[:log]... S Jo Jph Rs Rsh\n"
    "  or:  solar-iv-measure [OPTIONS] --table FILE\n"
    "  or:  solar-iv-measure [OPTIONS] --fit FILE...\n"
    "  or:  solar-iv-measure [--format text|json] [--quiet] --compare OLD NEW\n";

constexpr const char* kDescription =
    "Performs measurement runs of the solar cell simulation: one run from five parameter\n"
    "texts, or a parameter study of many runs on every core.\n"
    "\n"
    "  S    cell area [cm²]\n"
    "  Jo   saturation current density [A/cm²]\n"
    "  Jph  photocurrent density [A/cm²]\n"
    "  Rs   series resistance [Ω]\n"
    "  Rsh  shunt resistance [Ω]\n"
    "\n"
    "The five texts are read as the window's parameter fields read them, with the decimal\n"
    "separator of the environment's locale. The voltage is swept from -0.2 V to 0.999 V\n"
    "(--sweep sets another grid) and every point is listed; one run's listing goes to\n"
    "Memo.txt in the current directory.";

constexpr const char* kFooter =
    "Results of one run (--format text, the default) go to standard output, one per line,\n"
    "as NAME TEXT [UNIT]: Isc (mA), Voc (V), Pmax (W), FF, Eta (%), Roc (Ω), Rsc (Ω).\n"
    "--format csv writes a header line and one row; --format json one object holding each\n"
    "result as {\"value\", \"text\", \"unit\"}. Numbers are in their shortest form that reads\n"
    "back as the same double, with \".\" whatever the locale; Isc is in mA as shown.\n"
    "\n"
    "--listing and --points must name two different files, compared by device and inode.\n"
    "A plain file is replaced whole by a rename; a device or FIFO (/dev/null, a terminal, a\n"
    "named pipe) is written in place, and standard output's own file (--points /dev/stdout)\n"
    "through standard output, after the results. A failed write to standard output is an\n"
    "error with the system's reason; once its reader has gone, the command ends as SIGPIPE\n"
    "ends it, without a word.\n"
    "\n"
    "A study (--table or --vary) writes one row per set in input order to standard output:\n"
    "name, S, Jo, Jph, Rs, Rsh, the seven results, error (empty after a complete run), then\n"
    "the table's other columns. It writes no Memo.txt; --listing-dir and --points-dir keep\n"
    "one file per set, named by its row number and name. A table is CSV whose header names\n"
    "S, Jo, Jph, Rs and Rsh in any order, optionally name, and any other columns; blank\n"
    "lines and lines starting with # are skipped, and its numbers are read with \".\".\n"
    "Several --vary span every combination, the first changing slowest; FROM and TO are\n"
    "read with \".\". On a terminal, standard error shows the study's progress. A carried\n"
    "column named like one of the output's own (Isc, error, ...) is written as NAME.1 in\n"
    "csv, or NAME.2 and so on, the first free; json keeps its name under \"columns\".\n"
    "\n"
    "The model's settings default to n 1.5, T 300 K, k 1.3807E-23 J/K, q 1.6022E-19 C,\n"
    "Pin 0.1 W/cm² and a sweep from -0.2 V by 0.001 V while V <= 1 V; their numbers are\n"
    "read with \".\". A table may have the columns n and T, and --vary takes n and T. Where\n"
    "any setting differs from its default, csv gets the columns n, T, k, q, Pin, Vstart,\n"
    "Vend and Vstep after Rsh, json a \"settings\" object, and a points file a first line\n"
    "\"# n=...,T=...,k=...,q=...,Pin=...,sweep=FROM:TO:STEP\". A sweep has at most\n"
    "1000000 points; a setting that breaks its rule is a usage error.\n"
    "\n"
    "--solver stepping (the default) lists at each voltage the stepping search's current,\n"
    "up to 1e-7 A from the root of the model's equation, as every earlier listing has it;\n"
    "--solver exact lists the root itself, to about an ulp, and ends a run where the\n"
    "equation has no root or two. A table may have a column solver (exact, stepping, or\n"
    "blank for the command's). Where a run may use exact, csv gets a column solver after\n"
    "Vstep, json \"solver\" in \"settings\", and a points file \",solver=exact\".\n"
    "\n"
    "--fit fits Jph, Jo, Rs, Rsh and n (unless --n fixes it) to each measured I-V curve\n"
    "FILE, in the order given, on --jobs threads: CSV with a header naming V and I (units\n"
    "such as \"V [V]\" or \"I (mA)\"), two columns separated by blanks or tabs, a listing\n"
    "file, a points file or the window's runs CSV (--run K picks a run, the last by\n"
    "default). The current's sign is told by the data unless --sign says it. For each file\n"
    "it writes every parameter with its standard error (or its bound), the RMSE, the\n"
    "largest residual, the fitted cell's seven figures, its five texts and the command that\n"
    "runs it; --format csv one row, --format json one object per file. --S is the area\n"
    "(default 1 cm², so that Jph and Jo are currents). --listing FILE receives the fitted\n"
    "cells' runs one after another; without it no listing is written.\n"
    "\n"
    "--compare reads two listing files, OLD and NEW (- for standard input), and reports\n"
    "how they differ: whether they are identical byte for byte, the first differing line\n"
    "(its number in each file, the header being line 1) with both texts, the differing\n"
    "lines of each run, the largest absolute and relative differences in V and I and\n"
    "where they are, whether only the last printed digit differs, and each file's form\n"
    "where it is not the listing's (line ends, header, trailing blanks). Runs are paired\n"
    "in order and lines by their voltage, so that a missing line or run is reported as\n"
    "one. --format json writes one object; --quiet only the exit status.\n"
    "\n"
    "Only the exact option names are options: any other argument is a parameter text, so\n"
    "\"-0.2\" needs no \"--\". After \"--\" every argument is a parameter text. An option's\n"
    "value is the next argument or follows \"=\" (--listing=FILE); it may not be empty, a\n"
    "separate one may not begin with \"--\" or be an option, and only --vary may be given\n"
    "more than once.\n"
    "\n"
    "Exit status: 0 when every run is complete, 1 when a run ends with an error (its\n"
    "message goes to standard error, or into the study's row), a file cannot be fitted\n"
    "(its error goes into its record) or a file cannot be written,\n"
    "2 for a wrong command line or table header, 130 when a study is stopped with Ctrl+C\n"
    "(the rows written until then are complete). --compare: 0 when the files are identical,\n"
    "1 when they differ, 2 when one cannot be read or is not a listing (its line named).";

// Far beyond any machine's threads; a typo such as 10000000 should not start that many.
constexpr long long kMostJobs = 1024;

/// The usage lines first ("or:" before each further form), then what the command does,
/// the options and the details, as help2man reads a --help text; the parameter texts are
/// described above the options.
class HelpFormatter final : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override {
    return std::string(kUsage) + "\n" + kDescription + "\n";
  }
  std::string make_description(const CLI::App*) const override { return {}; }
  std::string make_positionals(const CLI::App*) const override { return {}; }
};

/// The option an argument names exactly, or nothing.
CLI::Option* FindOption(CLI::App& app, std::string_view name) {
  for (CLI::Option* option : app.get_options()) {
    if (option->check_name(std::string(name))) return option;
  }
  return nullptr;
}

/// What an option's value is, for a message: "--points needs a file name".
std::string WhatItNeeds(const CLI::Option& option) {
  const std::string value = option.get_type_name();
  if (value == "FILE") return "a file name";
  if (value == "DIR") return "a directory name";
  return value;
}

/// Whether a separate word is an option of its own: one of the exact option names, or any
/// word that begins with "--" (no number text does). Taken as a value, such a word would
/// hide a value that was left out, as an empty shell variable leaves it out.
bool LooksLikeAnOption(CLI::App& app, const std::string& word) {
  return word.starts_with("--") || (word.starts_with("-") && FindOption(app, word) != nullptr);
}

/// The arguments sorted into the options, each with its value joined to its long name
/// ("--points=p.csv"), and the parameter texts in their order.
struct SortedArguments {
  std::vector<std::string> options;
  std::vector<std::string> texts;
};

/// CLI11 takes "-.5" or "-abc" for short options; here they are parameter texts. So the
/// arguments are sorted first, and CLI11 is given the options alone: it never has to
/// decide which word is a value (every value has been checked here not to be empty, since
/// after "--points=" CLI11 would take the next word as the value), nor sees a text. Even
/// after a "--" of its own, CLI11 would take a text such as "--vary" for an option.
SortedArguments SortArguments(CLI::App& app, int argc, const char* const* argv) {
  std::vector<std::string> optionArgs;
  std::vector<std::string> texts;
  std::vector<const CLI::Option*> given;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      for (++i; i < argc; ++i) texts.emplace_back(argv[i]);
      break;
    }
    const bool isLong = arg.starts_with("--");
    const std::size_t equals = isLong ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    CLI::Option* option = arg.starts_with("-") ? FindOption(app, name) : nullptr;
    if (option == nullptr) {
      if (isLong) throw UsageError("unknown option '" + name + "'");
      texts.push_back(arg);
      continue;
    }
    if (option->get_items_expected_max() == 0) {
      if (equals != std::string::npos) throw UsageError(name + " takes no value");
      optionArgs.push_back(arg);
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else {
      if (i + 1 >= argc || LooksLikeAnOption(app, argv[i + 1])) {
        throw UsageError(name + " needs " + WhatItNeeds(*option));
      }
      value = argv[++i];
    }
    if (value.empty()) {
      throw UsageError(name + " needs " + WhatItNeeds(*option) + ", not an empty text");
    }
    const bool repeatable = option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
    if (!repeatable && std::find(given.begin(), given.end(), option) != given.end()) {
      throw UsageError(name + " is given twice");
    }
    given.push_back(option);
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
  try {
    return ParseReal(text, '.');
  } catch (const std::exception& e) {
    throw UsageError(std::string(option) + ": " + e.what());
  }
}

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
  BatchOptions options;
  std::string format;
  std::string jobs;

  CLI::App app("", "solar-iv-measure");
  app.formatter(std::make_shared<HelpFormatter>());
  app.get_formatter()->column_width(26);
  app.footer(kFooter);
  app.set_help_flag("-h,--help", "show this text and exit");
  app.set_version_flag("--version", "solar-iv-measure " + std::string(kSolarIvVersion),
                       "show the version and exit");
  app.add_option("--format", format, "text (one run's default), csv or json")->type_name("FORMAT");
  app.add_option("--listing", options.listing,
                 "one run's listing to FILE, not Memo.txt; --fit: the fitted cells'")
      ->type_name("FILE");
  app.add_option("--points", options.points, "one run's points to FILE as CSV; - for stdout")
      ->type_name("FILE");
  app.add_option("--table", options.table, "study the sets of a CSV table; - for stdin")
      ->type_name("FILE");
  app.add_option("--vary", options.vary, "study COUNT values of NAME from FROM to TO")
      ->type_name("NAME=FROM:TO:COUNT[:log]")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--listing-dir", options.listingDir, "a study's listing files into DIR")
      ->type_name("DIR");
  app.add_option("--points-dir", options.pointsDir, "a study's points files into DIR")
      ->type_name("DIR");
  app.add_option("-j,--jobs", jobs, "sets measured at a time (default: hardware threads)")
      ->type_name("N");
  app.add_flag("-q,--quiet", options.quiet, "no progress line; --compare: the status alone");
  std::string n, T, Pin, sweep;
  bool si = false;
  app.add_option("--n", n, "ideality factor, > 0 (default 1.5)")->type_name("N");
  app.add_option("--T", T, "cell temperature [K], > 0 (default 300)")->type_name("K");
  app.add_option("--Pin", Pin, "light power density [W/cm²], > 0 (default 0.1)")
      ->type_name("W/CM2");
  app.add_option("--sweep", sweep, "voltage grid [V] (default -0.2:1:0.001)")
      ->type_name("FROM:TO:STEP");
  app.add_flag("--si-constants", si, "exact SI k 1.380649E-23 J/K and q 1.602176634E-19 C");
  std::string solver;
  app.add_option("--solver", solver, "stepping (default) or exact: the equation's root")
      ->type_name("SOLVER");
  app.add_flag("--fit", options.fit, "fit measured curves: the texts are their FILEs");
  app.add_flag("--compare", options.compare, "compare two listing files, OLD and NEW");
  std::string area, run, sign;
  std::optional<std::string> voltageColumn, currentColumn;
  bool milliamperes = false;
  app.add_option("--S", area, "--fit: cell area [cm²], > 0 (default 1)")->type_name("CM2");
  app.add_option("--run", run, "--fit: run K of a listing or runs CSV (default the last)")
      ->type_name("K");
  app.add_option("--voltage-column", voltageColumn, "--fit: the voltage column's header name")
      ->type_name("NAME");
  app.add_option("--current-column", currentColumn, "--fit: the current column's header name")
      ->type_name("NAME");
  app.add_flag("--mA", milliamperes, "--fit: the currents are in mA");
  app.add_option("--sign", sign, "--fit: generator or load (default: told by the data)")
      ->type_name("SIGN");

  // The help and the version answer whatever else the line holds.
  bool optionsEnded = false;
  for (int i = 1; i < argc && !optionsEnded; ++i) {
    const std::string_view arg = argv[i];
    optionsEnded = arg == "--";
    if (arg == "--help" || arg == "-h") {
      options.action = BatchOptions::Action::Help;
      options.helpText = app.help();
      return options;
    }
    if (arg == "--version") {
      options.action = BatchOptions::Action::Version;
      options.helpText = "solar-iv-measure " + std::string(kSolarIvVersion) + "\n";
      return options;
    }
  }

  SortedArguments sorted = SortArguments(app, argc, argv);
  std::vector<const char*> sortedArgv{argv[0]};
  for (const std::string& a : sorted.options) sortedArgv.push_back(a.c_str());

  try {
    app.parse(static_cast<int>(sortedArgv.size()), sortedArgv.data());
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }
  options.texts = std::move(sorted.texts);

  ModelConstants& constants = options.settings.constants;
  for (const auto& [text, name, value] :
       {std::tuple{&n, "--n", &constants.n}, std::tuple{&T, "--T", &constants.T},
        std::tuple{&Pin, "--Pin", &constants.Pin}}) {
    if (app.count(name) > 0) *value = ReadSettingNumber(name, *text);
  }
  if (si) constants = WithExactSiValues(constants);
  if (app.count("--sweep") > 0) options.settings.sweep = ReadSweep(sweep);
  if (app.count("--solver") > 0) {
    const std::optional<Solver> named = SolverNamed(solver);
    if (!named) throw UsageError("--solver: '" + solver + "' is neither exact nor stepping");
    options.settings.solver = *named;
  }

  if (format == "csv") options.format = RecordFormat::Csv;
  if (format == "json") options.format = RecordFormat::Json;
  if (!format.empty() && format != "text" && !options.format) {
    throw UsageError("--format: '" + format + "' is none of text, csv and json");
  }
  if (app.count("--jobs") > 0) {
    // A whole number in decimal and nothing else: "2.5" or "4x" is a typo, not 2 or 4.
    long long count = 0;
    const auto [end, error] = std::from_chars(jobs.data(), jobs.data() + jobs.size(), count);
    if (error != std::errc() || end != jobs.data() + jobs.size() || count < 1 ||
        count > kMostJobs) {
      throw UsageError("--jobs: N must be from 1 to " + std::to_string(kMostJobs));
    }
    options.jobs = static_cast<unsigned>(count);
  }

  if (options.compare) {
    // Only the report's own options go with it; any other is a mistake, not ignored.
    for (const CLI::Option* option : app.get_options()) {
      const bool allowed = option->check_name("--compare") || option->check_name("--format") ||
                           option->check_name("--quiet");
      if (option->count() > 0 && !allowed) {
        throw UsageError(option->get_name() + " is not for --compare");
      }
    }
    if (options.format == RecordFormat::Csv) throw UsageError("--compare writes text or json");
    if (options.texts.size() != 2) {
      throw UsageError("--compare needs two files, OLD and NEW, got " +
                       std::to_string(options.texts.size()));
    }
    if (options.texts[0] == "-" && options.texts[1] == "-") {
      throw UsageError("--compare reads standard input ('-') once");
    }
    return options;
  }
  for (const char* name :
       {"--S", "--run", "--voltage-column", "--current-column", "--mA", "--sign"}) {
    if (!options.fit && app.count(name) > 0) throw UsageError(std::string(name) + " is for --fit");
  }
  if (options.fit) {
    if (options.IsStudy()) throw UsageError("--fit cannot be combined with --table or --vary");
    for (const auto& [present, name] : {std::pair{options.points.has_value(), "--points"},
                                        std::pair{options.listingDir.has_value(), "--listing-dir"},
                                        std::pair{options.pointsDir.has_value(), "--points-dir"}}) {
      if (present) throw UsageError(std::string(name) + " is not for --fit");
    }
    if (options.texts.empty()) throw UsageError("--fit needs at least one FILE");
    if (std::count(options.texts.begin(), options.texts.end(), "-") > 1) {
      throw UsageError("--fit reads standard input ('-') once");
    }
    if (app.count("--S") > 0) {
      options.area = ReadSettingNumber("--S", area);
      if (!(*options.area > 0) || !std::isfinite(*options.area)) {
        throw UsageError("--S: the area must be above 0 cm²");
      }
    }
    if (app.count("--n") > 0) options.fixedN = constants.n;
    if (app.count("--run") > 0) {
      std::size_t k = 0;
      const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), k);
      if (error != std::errc() || end != run.data() + run.size() || k < 1) {
        throw UsageError("--run: K must be a whole number from 1");
      }
      options.curve.run = k;
    }
    options.curve.voltageColumn = voltageColumn;
    options.curve.currentColumn = currentColumn;
    if (milliamperes) options.curve.milliamperes = true;
    if (sign == "generator") options.curve.sign = CurrentSign::Generator;
    if (sign == "load") options.curve.sign = CurrentSign::Load;
    if (app.count("--sign") > 0 && !options.curve.sign) {
      throw UsageError("--sign: '" + sign + "' is neither generator nor load");
    }
    return options;
  }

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
    if (format == "text") throw UsageError("a study writes csv or json, not text");
    if (options.listing) throw UsageError("--listing is for one run; a study takes --listing-dir");
    if (options.points) throw UsageError("--points is for one run; a study takes --points-dir");
  } else {
    for (const auto& [present, name] : {std::pair{options.listingDir.has_value(), "--listing-dir"},
                                        std::pair{options.pointsDir.has_value(), "--points-dir"},
                                        std::pair{options.jobs.has_value(), "--jobs"}}) {
      if (present) throw UsageError(std::string(name) + " is for a study (--table or --vary)");
    }
  }
  return options;
}

}  // namespace solar
