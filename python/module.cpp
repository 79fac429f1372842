#include <pybind11/pybind11.h>

#include <string>

#include "measure/version.h"
#include "python/module_parts.h"

PYBIND11_MODULE(_solar_iv, m) {
  m.doc() =
      "solar-iv for Python: the listing-exact run, the exact single-diode current, the fit of "
      "measured curves, studies on every core and the comparison of listings, on numpy arrays.";
  m.attr("__version__") = std::string(solar::kSolarIvVersion);
  // Errors first: the other parts' signatures name none of them, but their translators
  // must be in place before any call.
  solar::python::AddErrors(m);
  solar::python::AddRun(m);
  solar::python::AddExactCurrent(m);
  solar::python::AddStudy(m);
  solar::python::AddCompare(m);
  solar::python::AddCurve(m);
  solar::python::AddFit(m);
}
