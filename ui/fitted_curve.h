#pragma once

#include <qcustomplot.h>

#include <QSharedPointer>
#include <span>

#include "core/model_constants.h"
#include "curve/measured_curve.h"
#include "fit/cell_fit.h"
#include "fit/double_diode_fit.h"

namespace solar {

/// The fitted cell's current at each measured voltage, solved exactly in double
/// (ExactCurrent) with the fit's S, Jo, Jph, Rs, Rsh (infinity as no shunt), its n and the
/// constants' k, T and q: the curve the fit found, in this program's sign, ready for a
/// series. Made off the window's thread for a long curve, so that the window only hands
/// it to the chart.
QSharedPointer<QCPGraphDataContainer> FittedCurveData(const CellFit& fit,
                                                      std::span<const IvPoint> measured,
                                                      const ModelConstants& constants);

/// The double-diode fit's current at each measured voltage, likewise: its first diode as
/// FittedCurveData takes the single fit's, and its second diode (Jo2, n2) beside it.
QSharedPointer<QCPGraphDataContainer> DoubleDiodeCurveData(const DoubleDiodeFit& fit,
                                                           std::span<const IvPoint> measured,
                                                           const ModelConstants& constants);

}  // namespace solar
