/*
 * Registers the module's four exception classes and one translator that turns the core's C++
 * errors into Python ones. ParameterError, ModelError, CurveError and FitError derive from
 * ValueError, ArithmeticError, ValueError and RuntimeError. The translator rethrows the caught
 * exception and matches it from the specific types down to the base Error. Raise then sets the
 * Python error with an English message and keeps the Japanese original.
 */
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
namespace {

/// Raises `type` with the English message of `text`, and the window's Japanese text as
/// .message_ja where it has one; the English texts live in solar_iv._messages.
void Raise(py::handle type, const char* text) {
  // Imports solar_iv._messages on every raise. Any Python failure in the import, the lookup or
  // building the exception falls to the catch below.
  try {
    const py::str japanese(text);
    const py::object english = py::module_::import("solar_iv._messages").attr("english")(japanese);
    const py::object error = type(english);
    // message_ja is None when the English text equals the given one, so there is no second copy of
    // a message that was not translated.
    error.attr("message_ja") =
        english.equal(japanese) ? py::object(py::none()) : py::object(japanese);
    // The built instance is set as the error, so that its message_ja attribute reaches the caller.
    PyErr_SetObject(type.ptr(), error.ptr());
  } catch (py::error_already_set&) {
    // Without the package (the extension imported on its own) the message stays as it is.
    PyErr_SetString(type.ptr(), text);
  }
}

}  // namespace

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
      "crossing the sweep does not reach; .message_ja holds the window's message.";
  m.attr("CurveError").attr("__doc__") = "A measured curve that cannot be read.";
  m.attr("FitError").attr("__doc__") = "A curve the fit cannot fit.";

  // The order of the catches matters: Error comes last, after its more specific types. An
  // exception matching no clause propagates out of the translator, and pybind11's other
  // translators then handle it.
  py::register_exception_translator([](std::exception_ptr p) {
    // A null pointer carries nothing to translate.
    if (!p) return;
    try {
      std::rethrow_exception(p);
    } catch (const EConvertError& e) {
      Raise(parameterError, e.what());
    } catch (const EInvalidOp& e) {
      Raise(modelError, e.what());
    } catch (const EZeroDivide& e) {
      Raise(modelError, e.what());
    } catch (const EOverflow& e) {
      Raise(modelError, e.what());
    } catch (const ENoOperatingPoint& e) {
      Raise(modelError, e.what());
    } catch (const ECrossingNotFound& e) {
      Raise(modelError, e.what());
    } catch (const CurveReadError& e) {
      Raise(curveError, e.what());
    } catch (const FitError& e) {
      Raise(fitError, e.what());
    } catch (const ESettingError& e) {
      // Setting and listing errors become plain ValueError, and file creation or write errors
      // become OSError.
      Raise(PyExc_ValueError, e.what());
    } catch (const ListingReadError& e) {
      Raise(PyExc_ValueError, e.what());
    } catch (const EFCreateError& e) {
      Raise(PyExc_OSError, e.what());
    } catch (const EWriteError& e) {
      Raise(PyExc_OSError, e.what());
    } catch (const Error& e) {
      Raise(PyExc_RuntimeError, e.what());
    }
  });
}

}  // namespace solar::python
