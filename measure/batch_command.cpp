#include "measure/batch_command.h"

#include <clocale>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "measure/measurement_listing.h"
#include "measure/measurement_run.h"
#include "measure/number_text.h"
#include "measure/result_sink.h"

namespace solar {
namespace {

constexpr std::string_view kCommandName = "solar-iv-measure";
constexpr std::string_view kUsage = "usage: solar-iv-measure [--listing FILE] S Jo Jph Rs Rsh\n";
constexpr std::string_view kHelp =
    "Performs one measurement run of the solar cell simulation and writes its listing.\n"
    "\n"
    "  S    cell area [cm²]\n"
    "  Jo   saturation current density [A/cm²]\n"
    "  Jph  photocurrent density [A/cm²]\n"
    "  Rs   series resistance [Ω]\n"
    "  Rsh  shunt resistance [Ω]\n"
    "\n"
    "The five texts are read as the window's parameter fields read them, with the decimal\n"
    "separator of the environment's locale. The voltage is swept from -0.2 V to 0.999 V and\n"
    "every point is listed; the listing goes to Memo.txt in the current directory.\n"
    "\n"
    "Options:\n"
    "  --listing FILE  write the listing to FILE instead of Memo.txt\n"
    "  --help, -h      show this text\n"
    "  --             end of options; a text after it is a parameter even if it starts\n"
    "                 with '-'\n"
    "\n"
    "Standard output gets the seven results, one per line, as NAME TEXT [UNIT]:\n"
    "Isc (mA), Voc (V), Pmax (W), FF, Eta (%), Roc (Ω), Rsc (Ω).\n"
    "\n"
    "Exit status: 0 after a complete run, 1 when the run ends with an error (its message\n"
    "goes to standard error), 2 for a wrong command line.\n";

/// Writes the results as they would appear in the window's result fields, in field order.
class StreamResultSink final : public ResultSink {
 public:
  explicit StreamResultSink(std::ostream& out) : out_(out) {}

  void ShowResults(const ResultTexts& texts) override {
    Line("Isc", texts.Isc, "mA");
    Line("Voc", texts.Voc, "V");
    Line("Pmax", texts.Pmax, "W");
    Line("FF", texts.FF, "");
    Line("Eta", texts.Eta, "%");
    Line("Roc", texts.Roc, "Ω");
    Line("Rsc", texts.Rsc, "Ω");
    out_.flush();
  }

 private:
  void Line(std::string_view name, const std::string& text, std::string_view unit) {
    out_ << name << ' ' << text;
    if (!unit.empty()) out_ << ' ' << unit;
    out_ << '\n';
  }

  std::ostream& out_;
};

struct CommandLine {
  bool help = false;
  std::optional<std::string> listing;
  std::vector<std::string_view> texts;
  std::string problem;  ///< empty when the command line is usable
};

// Parameter texts such as "-0.2" begin with "-", so only the exact option names are options;
// every other argument is a parameter text. No number text begins with "--", so an unknown
// "--name" is a mistyped option, not a parameter.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded) {
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      if (arg == "--help" || arg == "-h") {
        line.help = true;
        continue;
      }
      if (arg == "--listing") {
        if (i + 1 >= argc) {
          if (line.problem.empty()) line.problem = "--listing needs a file name";
          continue;
        }
        line.listing = argv[++i];
        continue;
      }
      if (arg.starts_with("--listing=")) {
        line.listing = std::string(arg.substr(std::string_view("--listing=").size()));
        continue;
      }
      if (arg.starts_with("--")) {
        if (line.problem.empty()) line.problem = "unknown option '" + std::string(arg) + "'";
        continue;
      }
    }
    line.texts.push_back(arg);
  }
  if (line.problem.empty() && line.texts.size() != 5) {
    line.problem =
        "expected the five texts S Jo Jph Rs Rsh, got " + std::to_string(line.texts.size());
  }
  return line;
}

}  // namespace

int RunBatchCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  const CommandLine line = ParseCommandLine(argc, argv);
  if (line.help) {
    out << kUsage << '\n' << kHelp;
    out.flush();
    return kBatchSuccess;
  }
  if (!line.problem.empty()) {
    err << kCommandName << ": " << line.problem << '\n'
        << kUsage << "Try 'solar-iv-measure --help' for more information.\n";
    return kBatchUsageError;
  }

  MeasurementListing listing;
  StreamResultSink results(out);
  MeasurementRun run(listing, nullptr, &results, line.listing.value_or(kListingFileName));
  try {
    run.Execute(line.texts[0], line.texts[1], line.texts[2], line.texts[3], line.texts[4]);
  } catch (const std::exception& e) {
    // Every error kind of the system derives from Error and carries its message; anything
    // else (memory exhausted) is reported the same way rather than aborting the command.
    out.flush();
    err << e.what() << '\n';
    return kBatchRunError;
  }
  return kBatchSuccess;
}

char DecimalSeparatorOf(const char* decimalPoint) {
  // The first byte stands for the whole symbol, as the window takes its first character.
  if (decimalPoint == nullptr || decimalPoint[0] == '\0') return '.';
  const auto c = static_cast<unsigned char>(decimalPoint[0]);
  return c < 0x80 ? decimalPoint[0] : '.';
}

void UseEnvironmentDecimalSeparator() {
  const char* decimalPoint = nullptr;
  if (std::setlocale(LC_ALL, "") != nullptr) decimalPoint = std::localeconv()->decimal_point;
  SetDecimalSeparator(DecimalSeparatorOf(decimalPoint));
}

}  // namespace solar
