/*
 * Tests SettingAssignments, which writes each setting that differs from its default as name=value,
 * using the formatter passed in, and a member count that fails when RunSettings gains a member
 * without a name. MemberCount finds an aggregate's member count by trying ever longer brace
 * initialisers.
 */
#include "measure/run_settings_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

#include "measure/number_text.h"
#include "measure/round_trip_number.h"

namespace solar {
namespace {

// Counts an aggregate's members: the most initialisers, each convertible to anything, that
// its braces take.
struct AnyMember {
  // Declared but never defined, which works only because it is used in unevaluated requires
  // expressions.
  template <class T>
  operator T() const;  // NOLINT: never called, only named in unevaluated braces
};
// Adds one AnyMember while T{...} still compiles and returns the count at the first failure. An
// aggregate of three members accepts three but not four, so the result is 3.
template <class T, class... Members>
constexpr std::size_t MemberCount() {
  if constexpr (requires { T{Members{}..., AnyMember{}}; }) {
    return MemberCount<T, Members..., AnyMember>();
  } else {
    return sizeof...(Members);
  }
}

TEST(SettingAssignments, HasOneNameForEveryMemberOfTheSettings) {
  // The constants, the sweep and the second diode count for their own members.
  EXPECT_EQ(SettingAssignmentCount(), MemberCount<RunSettings>() - 3 +
                                          MemberCount<ModelConstants>() +
                                          MemberCount<SweepRange>() + MemberCount<SecondDiode>())
      << "a member added to RunSettings needs its name in SettingAssignments";
}

// roundTrip uses FormatRoundTrip and fieldForm uses FormatReal, so a case can show where 15 digits
// hide a difference.
struct AssignmentCase {
  const char* why;
  std::function<void(RunSettings&)> change;
  const char* roundTrip;
  const char* fieldForm;
};

// Numbers come before the words solver and model, and the second diode is named only under the
// double model.
const AssignmentCase kAssignmentCases[] = {
    {"the defaults name nothing, so a default run's texts stay as they were", [](RunSettings&) {},
     "", ""},
    {"n and T as the issue's run had them",
     [](RunSettings& s) {
       s.constants.n = 1.2;
       s.constants.T = 320;
     },
     "n=1.2 T=320", "n=1.2 T=320"},
    {"a value that the fields' 15 digits write as the default still differs",
     [](RunSettings& s) { s.constants.n = 1.5000000000000002; }, "n=1.5000000000000002", "n=1.5"},
    {"the exact SI constants are two settings",
     [](RunSettings& s) { s.constants = WithExactSiValues(s.constants); },
     "k=1.380649e-23 q=1.602176634e-19", "k=1.380649E-23 q=1.602176634E-19"},
    {"Pin alone", [](RunSettings& s) { s.constants.Pin = 0.08; }, "Pin=0.08", "Pin=0.08"},
    {"each end of the sweep and its step by the batch command's column names",
     [](RunSettings& s) {
       s.sweep.start = 0;
       s.sweep.end = 1.2;
       s.sweep.step = 0.0005;
     },
     "Vstart=0 Vend=1.2 Vstep=5e-04", "Vstart=0 Vend=1.2 Vstep=0.0005"},
    {"only the end of the sweep", [](RunSettings& s) { s.sweep.end = 40; }, "Vend=40", "Vend=40"},
    {"the exact solver by the word the batch command takes for it, after the numbers",
     [](RunSettings& s) {
       s.solver = Solver::Exact;
       s.constants.T = 320;
     },
     "T=320 solver=exact", "T=320 solver=exact"},
    {"the double-diode model with its second diode; n2 at its default is not named",
     [](RunSettings& s) {
       s.solver = Solver::Exact;
       s.model = DiodeModel::Double;
       s.secondDiode.Jo2 = 1e-8;
     },
     "solver=exact model=double Jo2=1e-08", "solver=exact model=double Jo2=1E-8"},
    {"a second diode kept while the model is single names nothing of it",
     [](RunSettings& s) {
       s.secondDiode = {1e-8, 1.8};
     },
     "", ""},
};

TEST(SettingAssignments, NamesEachSettingThatDiffersInTheBatchCommandsForm) {
  for (const AssignmentCase& c : kAssignmentCases) {
    SCOPED_TRACE(c.why);
    RunSettings settings;
    c.change(settings);
    EXPECT_EQ(SettingAssignments(settings, FormatRoundTrip), c.roundTrip);
    EXPECT_EQ(SettingAssignments(settings, FormatReal), c.fieldForm);
  }
}

}  // namespace
}  // namespace solar
