#pragma once
// The math-error reports of work done with the interpreter's lock released: kept while the
// work runs, on its own thread, and shown afterwards as a Python RuntimeWarning, since
// standard error is no place for them in a notebook.

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "core/math_error_report.h"

namespace solar::python {

/// Installed on the calling thread while it lives.
class KeptMathReport final : public MathErrorReport {
 public:
  KeptMathReport() { InstallMathErrorReport(this); }
  ~KeptMathReport() override { InstallMathErrorReport(nullptr); }
  KeptMathReport(const KeptMathReport&) = delete;
  KeptMathReport& operator=(const KeptMathReport&) = delete;

  void Show(std::string_view text) override {
    if (kept.empty()) kept = text;
  }
  std::string kept;  ///< the first report's text
};

/// Warns with the report's text, where one was made; call with the lock held.
inline void WarnOfReport(const std::string& text) {
  if (text.empty()) return;
  if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) != 0) throw pybind11::error_already_set();
}

}  // namespace solar::python
