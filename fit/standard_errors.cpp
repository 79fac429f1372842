#include "fit/standard_errors.h"

#include <Eigen/Dense>
#include <array>
#include <cmath>

#include "fit/streaming_refinement.h"

namespace solar::fit {

std::optional<SolverPoint> StandardErrors(std::span<const IvPoint> points,
                                          const DiodeCircuit& circuit,
                                          const ParameterScales& scales, const HeldVariables& held,
                                          double ssr) {
  std::array<std::size_t, kVariableCount> freeVariable{};
  std::size_t count = 0;
  for (std::size_t k = 0; k < kVariableCount; ++k)
    if (!held[k]) freeVariable[count++] = k;
  const auto p = static_cast<Eigen::Index>(count);
  const auto m = static_cast<Eigen::Index>(points.size());
  if (p == 0 || m <= p) return std::nullopt;

  const ExactCurrent model(circuit);
  const double s2 = ssr / static_cast<double>(m - p);
  if (points.size() > kStreamingPoints) {
    // A long curve: JᵀJ summed in one pass, its columns scaled to unit diagonal. Its
    // eigenvalues carry the square of J's condition, so the rank test is on their roots.
    Eigen::MatrixXd N = Eigen::MatrixXd::Zero(p, p);
    Eigen::VectorXd row(p);
    for (const IvPoint& point : points) {
      const SolverPoint g = SolverGradient(model.WithDerivatives(point.V), circuit, scales);
      for (Eigen::Index k = 0; k < p; ++k) row(k) = g[freeVariable[static_cast<std::size_t>(k)]];
      N.selfadjointView<Eigen::Upper>().rankUpdate(row);
    }
    N = N.selfadjointView<Eigen::Upper>();
    if (!N.allFinite()) return std::nullopt;
    const Eigen::VectorXd norms = N.diagonal().cwiseSqrt();
    if ((norms.array() <= 0).any()) return std::nullopt;
    const Eigen::MatrixXd C =
        norms.cwiseInverse().asDiagonal() * N * norms.cwiseInverse().asDiagonal();
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(C);
    const Eigen::VectorXd& ev = eigen.eigenvalues();  // ascending
    if (!(ev(0) > 1e-14 * ev(p - 1))) return std::nullopt;
    const Eigen::MatrixXd& V = eigen.eigenvectors();
    SolverPoint errors{};
    for (Eigen::Index k = 0; k < p; ++k) {
      double variance = 0;
      for (Eigen::Index l = 0; l < p; ++l) variance += V(k, l) * V(k, l) / ev(l);
      errors[freeVariable[static_cast<std::size_t>(k)]] = std::sqrt(s2 * variance) / norms(k);
    }
    return errors;
  }
  Eigen::MatrixXd J(m, p);
  for (Eigen::Index i = 0; i < m; ++i) {
    const IvPoint& point = points[static_cast<std::size_t>(i)];
    const SolverPoint g = SolverGradient(model.WithDerivatives(point.V), circuit, scales);
    for (Eigen::Index k = 0; k < p; ++k) J(i, k) = g[freeVariable[static_cast<std::size_t>(k)]];
  }
  if (!J.allFinite()) return std::nullopt;
  // Columns to unit length first, so that the rank test compares like with like; then the
  // singular values of J itself rather than of JᵀJ, whose condition number is squared.
  const Eigen::VectorXd norms = J.colwise().norm().transpose();
  if ((norms.array() <= 0).any()) return std::nullopt;
  const Eigen::MatrixXd Jn = J * norms.cwiseInverse().asDiagonal();
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(Jn, Eigen::ComputeThinV);
  const Eigen::VectorXd& sv = svd.singularValues();
  // Below 1e-11 of the largest, a singular value is lost in the rounding of J's entries
  // (~1e-16) amplified by the conditioning; the variance along it means nothing.
  if (!(sv(p - 1) > 1e-11 * sv(0))) return std::nullopt;

  const Eigen::MatrixXd& V = svd.matrixV();
  SolverPoint errors{};
  for (Eigen::Index k = 0; k < p; ++k) {
    double variance = 0;  // (V Σ⁻² Vᵀ)kk
    for (Eigen::Index l = 0; l < p; ++l) variance += V(k, l) * V(k, l) / (sv(l) * sv(l));
    errors[freeVariable[static_cast<std::size_t>(k)]] = std::sqrt(s2 * variance) / norms(k);
  }
  return errors;
}

}  // namespace solar::fit
