#include "batch/study_parameter.h"

#include <array>

namespace solar {
namespace {

// The order is that of the window's fields, in which a run reads its texts: the first
// text that is not a number is the one an error row names.
constexpr std::array<StudyParameter, 9> kParameters{{
    {"S", "cm²", true, [](RunInputs& r, double v) { r.cell.S = v; },
     [](const RunInputs& r) { return r.cell.S; }},
    {"Jo", "A/cm²", true, [](RunInputs& r, double v) { r.cell.Jo = v; },
     [](const RunInputs& r) { return r.cell.Jo; }},
    {"Jph", "A/cm²", true, [](RunInputs& r, double v) { r.cell.Jph = v; },
     [](const RunInputs& r) { return r.cell.Jph; }},
    {"Rs", "Ω", true, [](RunInputs& r, double v) { r.cell.Rs = v; },
     [](const RunInputs& r) { return r.cell.Rs; }},
    {"Rsh", "Ω", true, [](RunInputs& r, double v) { r.cell.Rsh = v; },
     [](const RunInputs& r) { return r.cell.Rsh; }},
    {"n", "", false, [](RunInputs& r, double v) { r.constants.n = v; },
     [](const RunInputs& r) { return r.constants.n; }, true},
    {"T", "K", false, [](RunInputs& r, double v) { r.constants.T = v; },
     [](const RunInputs& r) { return r.constants.T; }, true},
    // The double-diode model's alone: a single-diode study has no such columns.
    {"Jo2", "A/cm²", false, [](RunInputs& r, double v) { r.secondDiode.Jo2 = v; },
     [](const RunInputs& r) { return r.secondDiode.Jo2; }, true},
    {"n2", "", false, [](RunInputs& r, double v) { r.secondDiode.n2 = v; },
     [](const RunInputs& r) { return r.secondDiode.n2; }, true},
}};
constexpr std::size_t kSingleDiodeParameters = 7;

}  // namespace

std::span<const StudyParameter> StudyParameters(DiodeModel model) {
  const std::span<const StudyParameter> all = kParameters;
  return model == DiodeModel::Double ? all : all.first(kSingleDiodeParameters);
}

const StudyParameter* FindStudyParameter(std::string_view name, DiodeModel model) {
  for (const StudyParameter& p : StudyParameters(model)) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

}  // namespace solar
