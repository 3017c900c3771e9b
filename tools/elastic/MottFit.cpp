/*
 * Fits the ten MottParameters of one element in stages, each feeding the next. The
 * total-cross-section pair a, b comes from a logarithmic scan and a halving-step local search of a
 * least-squares misfit, then a Nelder-Mead minimax polish. The eight angular parameters start from
 * per-energy simplex fits of beta and n. Their energy dependence is fitted linearly with
 * LinearLeastSquares, and a joint simplex over the quantiles of every energy finishes them.
 * FittedTotal and FittedAngle are the model forms that every stage evaluates.
 */
#include "MottFit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace elastic {
namespace {

constexpr double kPiLiteral = 3.141592654;  // as the engine's formulas write it

// Screening parameter alpha used by FittedTotal; it grows as Z^(2/3) and falls as 1/E.
double Screening(int z, double e) {
  return 0.0034 * std::pow(z, 2.0 / 3.0) / e;
}

// Downhill simplex minimisation (Nelder and Mead, 1965) from `x` with initial steps `steps`.
std::vector<double> Minimise(const std::function<double(const std::vector<double>&)>& f,
                             std::vector<double> x, const std::vector<double>& steps,
                             int iterations) {
  const std::size_t n = x.size();
  // Needs n >= 1 and steps.size() >= n. Vertex 0 is x itself, and vertex i+1 is x moved by
  // steps[i] along axis i. The values of f are cached and recomputed only for vertices that
  // change.
  std::vector<std::vector<double>> simplex(n + 1, x);
  for (std::size_t i = 0; i < n; ++i) simplex[i + 1][i] += steps[i];
  std::vector<double> values(n + 1);
  for (std::size_t i = 0; i <= n; ++i) values[i] = f(simplex[i]);
  for (int it = 0; it < iterations; ++it) {
    std::vector<std::size_t> order(n + 1);
    for (std::size_t i = 0; i <= n; ++i) order[i] = i;
    // Each iteration re-ranks the vertices; only the worst one is replaced, unless a shrink moves
    // all but the best.
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return values[a] < values[b]; });
    const std::size_t best = order.front(), worst = order.back(), second = order[n - 1];
    std::vector<double> centroid(n, 0.0);
    for (std::size_t i = 0; i <= n; ++i) {
      if (i == worst) continue;
      // Centroid of the n vertices other than the worst.
      for (std::size_t d = 0; d < n; ++d) centroid[d] += simplex[i][d] / n;
    }
    // Points on the line from the centroid through the worst vertex: t = 1 is the worst vertex, -1
    // its reflection, -2 the expansion and 0.5 the contraction halfway to it.
    auto along = [&](double t) {
      std::vector<double> p(n);
      for (std::size_t d = 0; d < n; ++d)
        p[d] = centroid[d] + t * (simplex[worst][d] - centroid[d]);
      return p;
    };
    const std::vector<double> reflected = along(-1.0);
    const double fr = f(reflected);
    // The reflection beats the best vertex: try going twice as far and keep the lower of the two.
    if (fr < values[best]) {
      const std::vector<double> expanded = along(-2.0);
      const double fe = f(expanded);
      if (fe < fr) {
        simplex[worst] = expanded;
        values[worst] = fe;
      } else {
        simplex[worst] = reflected;
        values[worst] = fr;
      }
    } else if (fr < values[second]) {
      simplex[worst] = reflected;
      values[worst] = fr;
    } else {
      // The reflection is no better than the second worst, so contract towards the worst side. If
      // that does not improve on the worst, shrink every vertex halfway towards the best and
      // re-evaluate.
      const std::vector<double> contracted = along(0.5);
      const double fc = f(contracted);
      if (fc < values[worst]) {
        simplex[worst] = contracted;
        values[worst] = fc;
      } else {
        for (std::size_t i = 0; i <= n; ++i) {
          if (i == best) continue;
          for (std::size_t d = 0; d < n; ++d) {
            simplex[i][d] = simplex[best][d] + 0.5 * (simplex[i][d] - simplex[best][d]);
          }
          values[i] = f(simplex[i]);
        }
      }
    }
  }
  // After the last iteration, the lowest cached value decides which vertex is returned.
  const auto bestAt = std::min_element(values.begin(), values.end()) - values.begin();
  return simplex[static_cast<std::size_t>(bestAt)];
}

// Solves the normal equations of a small linear least-squares problem by Gaussian elimination.
std::vector<double> LinearLeastSquares(const std::vector<std::vector<double>>& rows,
                                       const std::vector<double>& rhs) {
  // Builds the augmented normal matrix [A^T A | A^T b]; rows must be non-empty and each as long as
  // the first.
  const std::size_t n = rows.front().size();
  std::vector<std::vector<double>> m(n, std::vector<double>(n + 1, 0.0));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) m[i][j] += rows[r][i] * rows[r][j];
      m[i][n] += rows[r][i] * rhs[r];
    }
  }
  // Gauss-Jordan elimination with partial pivoting clears each pivot column in every other row.
  // The matrix ends up diagonal, so each unknown is a single division.
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < n; ++r) {
      if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
    }
    std::swap(m[c], m[pivot]);
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c || m[c][c] == 0) continue;
      const double factor = m[r][c] / m[c][c];
      for (std::size_t k = c; k <= n; ++k) m[r][k] -= factor * m[c][k];
    }
  }
  std::vector<double> x(n);
  // A zero pivot was skipped above, and its unknown comes out as 0 rather than a division by zero.
  for (std::size_t i = 0; i < n; ++i) x[i] = m[i][i] != 0 ? m[i][n] / m[i][i] : 0.0;
  return x;
}

// The angular form for given beta and n at one energy (degrees).
double AngleOf(double beta, double n, double r) {
  // c is the cosine of 180^n degrees, and rCut rescales r so that r = 1 gives cosChi = c. Then chi
  // = 180^n degrees, which the power 1/n turns into 180 for any n in (0, 1]. With n = 1: c = -1,
  // rCut = r and cosChi = 1 - 2 beta r / (1 + beta - r), so r = 0 gives 0 degrees.
  const double c = std::cos(std::pow(180.0, n) * kPiLiteral / 180);
  const double rCut = r * (beta * c + c - 1 - beta) / (c - 1 - 2 * beta);
  const double cosChi = 1 - 2 * beta * rCut / (1 + beta - rCut);
  // Values within 1e-8 of ±1 are clamped to the end angles, which also keeps acos inside its
  // domain.
  if (cosChi > 0.99999999) return 0.0;
  if (cosChi < -0.99999999) return 180.0;
  const double chi = std::acos(cosChi) * 180 / kPiLiteral;
  return std::pow(chi, 1 / n);
}

double AngularMisfit(const FitData& data, std::size_t e,
                     const std::function<double(double)>& model) {
  double sum = 0.0;
  for (std::size_t j = 0; j < data.probabilities.size(); ++j) {
    const double m = model(data.probabilities[j]);
    // A non-positive, NaN or infinite model angle makes this energy cost 1e6 at once, steering the
    // simplex away.
    if (!(m > 0) || !std::isfinite(m)) return 1e6;
    // The squared log ratio measures relative error: 10 % too large and 10 % too small cost about
    // the same.
    const double d = std::log(m / data.angles[e][j]);
    sum += data.weights[j] * d * d;
  }
  return sum;
}

}  // namespace

double FittedTotal(int z, double e, double a, double b) {
  const double alpha = Screening(z, e);
  // b only scales the result. The factor 1 - exp(-sqrt(E) a) rises from 0 towards 1 as a or E
  // grows, so a shapes the fall-off at low energy.
  return (1 - std::exp(-std::sqrt(e) * a)) * b * 4 * kPiLiteral * z * z * 1.3025e-7 /
         (e * e * alpha * (alpha + 1));
}

double FittedAngle(const MottParameters& p, double e, double r) {
  const double l = std::log10(e);
  // l is log10 E, so exp(l) is e^L in the parameter layout below: log10 beta is p4 e^-L plus a
  // quadratic in L.
  const double beta = std::pow(10.0, p[4] / std::exp(l) + p[6] * l + p[7] + p[5] * l * l);
  const double lnE = std::log(e);
  const double n = std::min(1.0, p[2] * std::sqrt(e) * lnE + p[3] + p[1] * lnE / e + p[0] / e);
  return AngleOf(beta, n, r);
}

MottParameters FitMottParameters(int z, const FitData& data, const MottParameters& start) {
  MottParameters result = start;
  const std::size_t energies = data.energiesKeV.size();

  // Total cross section: for a given a the best ln b is a mean; scan a on a logarithmic grid and
  // refine around the best value.
  auto totalMisfit = [&](double a, double* bestB) {
    // ln of the fit is ln b plus a term in a alone, so for fixed a the least-squares ln b is the
    // mean of ln(sigma / FittedTotal with b = 1).
    double meanLogB = 0.0;
    for (std::size_t i = 0; i < energies; ++i) {
      meanLogB += std::log(data.sigmaNm2[i] / FittedTotal(z, data.energiesKeV[i], a, 1.0));
    }
    meanLogB /= static_cast<double>(energies);
    double sum = 0.0;
    for (std::size_t i = 0; i < energies; ++i) {
      const double d =
          std::log(FittedTotal(z, data.energiesKeV[i], a, std::exp(meanLogB)) / data.sigmaNm2[i]);
      sum += d * d;
    }
    if (bestB) *bestB = std::exp(meanLogB);
    return sum;
  };
  // The scan covers a = 10^-3 … 10^2 in steps of 0.01 in log10 a. It begins from start[8] when
  // that is positive, so a good starting a is kept unless beaten.
  double bestA = start[8] > 0 ? start[8] : 1.0, bestValue = totalMisfit(bestA, nullptr);
  for (double logA = -3; logA <= 2; logA += 0.01) {
    const double value = totalMisfit(std::pow(10.0, logA), nullptr);
    if (value < bestValue) {
      bestValue = value;
      bestA = std::pow(10.0, logA);
    }
  }
  // Local search: try bestA ± step, halving the step from 1 % of bestA until it drops below 1e-9
  // of bestA; non-positive candidates are skipped.
  for (double step = bestA * 0.01; step > bestA * 1e-9; step *= 0.5) {
    for (double candidate : {bestA - step, bestA + step}) {
      if (candidate <= 0) continue;
      const double value = totalMisfit(candidate, nullptr);
      if (value < bestValue) {
        bestValue = value;
        bestA = candidate;
      }
    }
  }
  double bestB = 1.0;
  // Evaluated again only to recover the mean b that belongs to the final a.
  totalMisfit(bestA, &bestB);
  // Refine to the smallest largest relative deviation over the range that matters.
  auto worst = [&](const std::vector<double>& v) {
    // Non-positive a or b are penalised, and energies below sigmaFrom do not count towards the
    // largest |ln(fit / table)|.
    if (v[0] <= 0 || v[1] <= 0) return 1e6;
    double largest = 0.0;
    for (std::size_t i = 0; i < energies; ++i) {
      if (data.energiesKeV[i] < data.sigmaFrom) continue;
      largest = std::max(
          largest,
          std::fabs(std::log(FittedTotal(z, data.energiesKeV[i], v[0], v[1]) / data.sigmaNm2[i])));
    }
    return largest;
  };
  std::vector<double> ab = {bestA, bestB};
  // Each restart rebuilds the simplex with steps of 5 % of the current a and b, so a collapsed
  // simplex regains its size.
  for (int restart = 0; restart < 5; ++restart)
    ab = Minimise(worst, ab, {ab[0] * 0.05, ab[1] * 0.05}, 400);
  result[8] = ab[0];
  result[9] = ab[1];

  // Angles, first energy by energy: the screening parameter beta and the exponent n.
  std::vector<double> logBeta(energies), exponent(energies);
  for (std::size_t e = 0; e < energies; ++e) {
    const double energy = data.energiesKeV[e];
    const double l = std::log10(energy);
    const double lnE = std::log(energy);
    // The starting log10 beta and n come from the start parameters evaluated at this energy, by
    // the same expressions as FittedAngle.
    std::vector<double> x = {start[4] / std::exp(l) + start[6] * l + start[7] + start[5] * l * l,
                             std::min(1.0, start[2] * std::sqrt(energy) * lnE + start[3] +
                                               start[1] * lnE / energy + start[0] / energy)};
    auto misfit = [&](const std::vector<double>& v) {
      // n is kept in (0.05, 1]; beta is searched as log10 beta, so it stays positive.
      if (v[1] <= 0.05 || v[1] > 1.0) return 1e6;
      return AngularMisfit(data, e,
                           [&](double r) { return AngleOf(std::pow(10.0, v[0]), v[1], r); });
    };
    for (int restart = 0; restart < 3; ++restart) x = Minimise(misfit, x, {0.3, 0.05}, 300);
    logBeta[e] = x[0];
    exponent[e] = x[1];
  }
  // Then the energy dependence, linear in the parameters:
  //   log10 beta = p4 e^-L + p6 L + p7 + p5 L², n = p0 / E + p1 ln E / E + p2 sqrt(E) ln E + p3.
  std::vector<std::vector<double>> betaRows, nRows;
  for (std::size_t e = 0; e < energies; ++e) {
    const double energy = data.energiesKeV[e];
    const double l = std::log10(energy), lnE = std::log(energy);
    // The column orders match the coefficients p4, p5, p6, p7 and p0, p1, p2, p3 copied below; the
    // per-energy fits are the right-hand sides.
    betaRows.push_back({1 / std::exp(l), l * l, l, 1.0});
    nRows.push_back({1 / energy, lnE / energy, std::sqrt(energy) * lnE, 1.0});
  }
  const std::vector<double> betaFit = LinearLeastSquares(betaRows, logBeta);
  const std::vector<double> nFit = LinearLeastSquares(nRows, exponent);
  // a and b from the first stage are carried along unchanged.
  MottParameters candidate = result;
  candidate[4] = betaFit[0];
  candidate[5] = betaFit[1];
  candidate[6] = betaFit[2];
  candidate[7] = betaFit[3];
  for (int i = 0; i < 4; ++i) candidate[i] = nFit[i];

  // Finally all eight together, on the quantiles of every energy.
  auto joint = [&](const std::vector<double>& v) {
    // p8 and p9 come from result, so only p0 … p7 vary.
    MottParameters p = result;
    for (int i = 0; i < 8; ++i) p[i] = v[i];
    double sum = 0.0;
    for (std::size_t e = 0; e < energies; ++e) {
      sum +=
          AngularMisfit(data, e, [&](double r) { return FittedAngle(p, data.energiesKeV[e], r); });
    }
    return sum;
  };
  std::vector<double> x(candidate.begin(), candidate.begin() + 8);
  std::vector<double> steps(8);
  // Initial steps are 10 % of each parameter, with a floor of 0.01. Later restarts use 2 % with a
  // floor of 0.001, narrowing the search around the current best.
  for (int i = 0; i < 8; ++i) steps[i] = std::max(0.01, std::fabs(x[i]) * 0.1);
  for (int restart = 0; restart < 4; ++restart) {
    x = Minimise(joint, x, steps, 3000);
    for (int i = 0; i < 8; ++i) steps[i] = std::max(0.001, std::fabs(x[i]) * 0.02);
  }
  for (int i = 0; i < 8; ++i) result[i] = x[i];
  return result;
}

}  // namespace elastic
