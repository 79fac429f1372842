#pragma once

#include "core/cell_parameters.h"
#include "core/model_constants.h"
#include "core/model_evaluation.h"
#include "core/model_terms.h"
#include "core/second_diode.h"

namespace solar {

/// The model of one run: photocurrent source, diode and shunt in parallel, behind a series
/// resistance; with a second diode (Jo2 ≠ 0) the double-diode model. Currents count positive
/// into the cell's positive terminal, so the photocurrent enters with a minus sign.
/// Immutable once set up.
class CellModel {
 public:
  /// Forms Io = Jo × S [A] (and Io2 = Jo2 × S); raises EOverflow when it does not fit a
  /// double. The constants are taken as they come; CheckRunSettings tells whether a run may
  /// use them. Without a second diode (Jo2 = 0) every evaluation is the single-diode
  /// model's, bit for bit.
  explicit CellModel(const CellParameters& parameters, const ModelConstants& constants = {},
                     const SecondDiode& second = {});

  const CellParameters& Parameters() const { return parameters_; }
  const ModelConstants& Constants() const { return constants_; }
  double Io() const { return Io_; }
  const SecondDiode& Second() const { return second_; }
  double Io2() const { return Io2_; }  ///< Jo2 × S [A]; 0 without a second diode

  /// The current [A] that the circuit's equation assigns to the terminal voltage V [V] and
  /// the trial current I [A]. Shows the math-error report when the exponential overflows,
  /// and raises EInvalidOp, EZeroDivide or EOverflow on a fault.
  double ModelCurrent(double V, double I) const;

  /// The same evaluation, bit for bit, without showing the report or raising the fault.
  ModelEvaluation Evaluate(double V, double I) const noexcept { return Terms(V, I).evaluation; }

  /// The same evaluation with the terms it summed.
  ModelTerms Terms(double V, double I) const noexcept;

 private:
  CellParameters parameters_;
  ModelConstants constants_;
  SecondDiode second_;
  double Io_;
  double Io2_;
};

}  // namespace solar
