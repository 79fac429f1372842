#pragma once
// The parts of the module solar_iv, each adding its functions and classes to it.

#include <pybind11/pybind11.h>

namespace solar::python {

void AddErrors(pybind11::module_& m);
void AddRun(pybind11::module_& m);
void AddExactCurrent(pybind11::module_& m);
void AddStudy(pybind11::module_& m);
void AddCompare(pybind11::module_& m);
void AddCurve(pybind11::module_& m);
void AddFit(pybind11::module_& m);

}  // namespace solar::python
