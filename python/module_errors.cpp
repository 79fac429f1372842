#include <pybind11/pybind11.h>

#include <exception>

#include "compare/listing_line_reader.h"
#include "core/crossing_not_found.h"
#include "core/error.h"
#include "core/no_operating_point.h"
#include "core/setting_error.h"
#include "curve/measured_curve_reader.h"
#include "fit/cell_fit.h"
#include "measure/measure_errors.h"
#include "python/module_parts.h"

namespace py = pybind11;

namespace solar::python {

void AddErrors(py::module_& m) {
  // Held for the interpreter's lifetime, as the translator below uses them at any call.
  static py::handle parameterError =
      py::exception<EConvertError>(m, "ParameterError", PyExc_ValueError).release();
  static py::handle modelError =
      py::exception<EOverflow>(m, "ModelError", PyExc_ArithmeticError).release();
  static py::handle curveError =
      py::exception<CurveReadError>(m, "CurveError", PyExc_ValueError).release();
  static py::handle fitError = py::exception<FitError>(m, "FitError", PyExc_RuntimeError).release();
  m.attr("ParameterError").attr("__doc__") = "A parameter text that is not a number.";
  m.attr("ModelError").attr("__doc__") =
      "A fault of the model's arithmetic, a voltage without an operating point, or a "
      "crossing the sweep does not reach; the message is the window's.";
  m.attr("CurveError").attr("__doc__") = "A measured curve that cannot be read.";
  m.attr("FitError").attr("__doc__") = "A curve the fit cannot fit.";

  py::register_exception_translator([](std::exception_ptr p) {
    if (!p) return;
    try {
      std::rethrow_exception(p);
    } catch (const EConvertError& e) {
      PyErr_SetString(parameterError.ptr(), e.what());
    } catch (const EInvalidOp& e) {
      PyErr_SetString(modelError.ptr(), e.what());
    } catch (const EZeroDivide& e) {
      PyErr_SetString(modelError.ptr(), e.what());
    } catch (const EOverflow& e) {
      PyErr_SetString(modelError.ptr(), e.what());
    } catch (const ENoOperatingPoint& e) {
      PyErr_SetString(modelError.ptr(), e.what());
    } catch (const ECrossingNotFound& e) {
      PyErr_SetString(modelError.ptr(), e.what());
    } catch (const CurveReadError& e) {
      PyErr_SetString(curveError.ptr(), e.what());
    } catch (const FitError& e) {
      PyErr_SetString(fitError.ptr(), e.what());
    } catch (const ESettingError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const ListingReadError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const EFCreateError& e) {
      PyErr_SetString(PyExc_OSError, e.what());
    } catch (const EWriteError& e) {
      PyErr_SetString(PyExc_OSError, e.what());
    } catch (const Error& e) {
      PyErr_SetString(PyExc_RuntimeError, e.what());
    }
  });
}

}  // namespace solar::python
