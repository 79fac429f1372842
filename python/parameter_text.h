#pragma once
// The module's arguments as the batch command's options take them: a parameter as its
// text, the model's settings from keywords.

#include <pybind11/pybind11.h>

#include <string>

#include "core/run_settings.h"

namespace solar::python {

/// The text of a parameter argument named `name`: a str as it is, an int in decimal, a float
/// (or a numpy number) as its shortest round-trip text, as repr writes it. Raises TypeError
/// naming the argument for anything else (a bool too).
std::string ParameterText(pybind11::handle value, const char* name);

/// A float argument named `name` (an int or a numpy number too); TypeError otherwise.
double NumberArgument(pybind11::handle value, const char* name);

/// The run settings of the keywords n, T, Pin, sweep (FROM, TO, STEP), si_constants, solver
/// ("stepping" or "exact"), model ("single" or "double") and the second diode's Jo2 [A/cm²]
/// and n2, checked against their rules: ValueError naming the one outside its rule, with the
/// batch command's message.
RunSettings SettingsArguments(pybind11::handle n, pybind11::handle T, pybind11::handle Pin,
                              pybind11::handle sweep, bool siConstants, const std::string& solver,
                              const std::string& model, pybind11::handle Jo2, pybind11::handle n2);

}  // namespace solar::python
