#pragma once

namespace solar {

// Constants of the sweep and of its searches, each the double nearest to the decimal shown.
// The first three are the default voltage grid (SweepRange); the others hold for every grid.
inline constexpr double kStartVoltage = -0.2;  ///< [V] starting search and first listed point
inline constexpr double kEndVoltage = 1.0;     ///< [V] the sweep goes on while V ≤ this
inline constexpr double kVoltageStep = 0.001;  ///< [V] added after every listed point
inline constexpr double kStartCurrent = 0.0;   ///< [A] trial current of the starting search
inline constexpr double kCurrentStep = 1e-8;   ///< [A] change of the trial current per step
inline constexpr double kTolerance = 1e-7;     ///< [A] half-width of the accepting band

/// Steps one search may take before it gives up. A 10 A cell needs about 10^9 steps for its
/// starting search (10 A / 1e-8 A), so 2^31 leaves room for any real cell while a search
/// that can never reach its band still ends.
inline constexpr unsigned long long kMaxStepsPerSearch = 1ULL << 31;

}  // namespace solar
