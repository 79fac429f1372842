/*
 * Turns --vary texts into ParameterSteps and lists every combination of their values as study
 * sets. ParseParameterSteps checks one text against the model's parameters. The constructor
 * refuses a repeated parameter and multiplies the counts into count_. Next decodes each running
 * index into one value per step.
 */
#include "batch/parameter_vary.h"

#include <charconv>
#include <cmath>

#include "batch/usage_error.h"
#include "core/error.h"
#include "core/extended.h"
#include "measure/number_text.h"

namespace solar {
namespace {

// Sets are counted and indexed as size_t and reported as doubles; up to 2^53 both are exact.
constexpr std::size_t kMostSets = std::size_t{1} << 53;

// Joins the model's parameter names with ", " for the unknown-parameter message.
std::string ParameterNames(DiodeModel model) {
  std::string names;
  for (const StudyParameter& p : StudyParameters(model)) {
    if (!names.empty()) names += ", ";
    names += p.name;
  }
  return names;
}

}  // namespace

double ParameterSteps::Value(std::size_t i) const {
  // Returning the ends directly keeps FROM and TO exact instead of passing them through t; a count
  // of 1 gives FROM alone.
  if (i == 0 || count == 1) return from;
  if (i + 1 == count) return to;
  using X = Extended;
  // t runs over [0, 1]. For 0:1:5, i = 2 gives t = 0.5 and the value 0.5; for 1:100:3:log, i = 1
  // gives 1 · 100^0.5 = 10.
  const X t = static_cast<X>(i) / static_cast<X>(count - 1);
  const X a = static_cast<X>(from);
  const X b = static_cast<X>(to);
  if (logarithmic) return static_cast<double>(a * std::pow(b / a, t));
  return static_cast<double>(a + (b - a) * t);
}

ParameterSteps ParseParameterSteps(std::string_view text, DiodeModel model) {
  const std::string quoted = "--vary '" + std::string(text) + "': ";
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    throw UsageError(quoted + "expected NAME=FROM:TO:COUNT[:log]");
  }
  ParameterSteps steps;
  const std::string_view name = text.substr(0, equals);
  steps.parameter = FindStudyParameter(name, model);
  if (steps.parameter == nullptr) {
    // A name that only the double-diode model knows gets its own message instead of the list of
    // names.
    if (FindStudyParameter(name, DiodeModel::Double) != nullptr) {
      throw UsageError(quoted + "'" + std::string(name) + "' is for --model double");
    }
    throw UsageError(quoted + "unknown parameter '" + std::string(name) + "' (" +
                     ParameterNames(model) + ")");
  }

  std::vector<std::string_view> parts;
  std::string_view rest = text.substr(equals + 1);
  // Empty parts are kept, so 1::5 yields three parts and the empty one goes to ParseReal.
  for (;;) {
    const std::size_t colon = rest.find(':');
    parts.push_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (parts.size() != 3 && parts.size() != 4) {
    throw UsageError(quoted + "expected NAME=FROM:TO:COUNT[:log]");
  }
  if (parts.size() == 4) {
    if (parts[3] != "log") throw UsageError(quoted + "the fourth part may only be 'log'");
    steps.logarithmic = true;
  }
  const auto number = [&](std::string_view part, const char* what) {
    try {
      return ParseReal(part, '.');
    } catch (const Error& e) {
      throw UsageError(quoted + what + ": " + e.what());
    }
  };
  steps.from = number(parts[0], "FROM");
  steps.to = number(parts[1], "TO");
  const std::string_view count = parts[2];
  // from_chars skips no blanks and takes no sign for an unsigned count, so -3 and 3x fail the
  // error check or the end check.
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), steps.count);
  if (count.empty() || error != std::errc{} || end != count.data() + count.size() ||
      steps.count == 0 || steps.count > kMostSets) {
    throw UsageError(quoted + "COUNT must be a whole number from 1");
  }
  // Zero at either end, or ends of opposite sign, would make b / a zero or negative in Value's
  // pow.
  if (steps.logarithmic &&
      !((steps.from > 0 && steps.to > 0) || (steps.from < 0 && steps.to < 0))) {
    throw UsageError(quoted + "log steps need FROM and TO both above 0 or both below");
  }
  return steps;
}

ParameterVary::ParameterVary(const RunInputs& base, std::vector<ParameterSteps> steps)
    : base_(base), steps_(std::move(steps)) {
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (steps_[i].parameter == steps_[j].parameter) {
        throw UsageError("--vary: the parameter '" + std::string(steps_[i].parameter->name) +
                         "' is varied twice");
      }
    }
    // Dividing instead of multiplying tests the product without overflow: counts 2^30 and then
    // 2^24 give 2^53 / 2^30 = 2^23 < 2^24, so the second is refused.
    if (steps_[i].count > kMostSets / count_) {
      throw UsageError("--vary: more than 2^53 sets");
    }
    count_ *= steps_[i].count;
  }
}

bool ParameterVary::Next(StudySet& set) {
  if (next_ >= count_) return false;
  set = StudySet{};
  set.index = next_;
  RunInputs inputs = base_;
  // The last --vary is the innermost loop.
  std::size_t rest = next_;
  // Mixed-radix decoding: with counts 2 and 3, index 4 gives 4 % 3 = 1 for the second step and (4
  // / 3) % 2 = 1 for the first.
  for (std::size_t k = steps_.size(); k-- > 0;) {
    const ParameterSteps& s = steps_[k];
    s.parameter->set(inputs, s.Value(rest % s.count));
    rest /= s.count;
  }
  set.values = inputs;
  ++next_;
  return true;
}

std::optional<double> ParameterVary::Fraction() const {
  // count_ is at least 1, so with no steps there is one set, the base inputs.
  return static_cast<double>(next_) / static_cast<double>(count_);
}

}  // namespace solar
