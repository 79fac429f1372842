#pragma once

#include <span>
#include <string>

#include "ui/stored_runs.h"

namespace solar {

struct MeasuredCurve;

/// The stored runs as CSV for a spreadsheet or a script: UTF-8 (ASCII, in fact), LF line
/// ends, "." as the decimal separator whatever the locale. First one comment line per run
/// with its five parameters ("# run 1: S=0.5 Jo=1e-12 Jph=0.01 Rs=10 Rsh=50000") and every
/// setting that differs from the defaults, as SettingAssignments names them ("# run 2: S=0.5
/// Jo=1e-12 Jph=0.01 Rs=10 Rsh=50000 n=1.2 T=320"), then the
/// header "run,V,I,P" and one row per listed point of every run, in the order the run
/// listed them: the run's number (from 1), the voltage [V], the current [A] and the power
/// the cell delivers [W], −V·I. Every number in its shortest text that reads back as the
/// same double. The starting point, which the chart shows twice, is left out, so that
/// each run has the rows the memo lists.
///
/// A measured curve, when one is given, follows as a block of its own: a blank line, the
/// comment line "# measured: cell.csv (26 points)" (the file's name without directories,
/// control characters as "?"), the header "V,I,P" and one row per point in the order the
/// chart holds them (by voltage), in this program's sign convention.
std::string RunsCsv(std::span<const StoredRun> runs, const MeasuredCurve* measured = nullptr);

}  // namespace solar
