#include "DiracPartialWaves.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

namespace elastic {

// ---------------------------------------------------------------------------------------------
// The field

AtomicField::AtomicField(int z, double kineticHartree, bool exchange, double muffinTinRadius)
    : z_(z),
      energy_(kineticHartree),
      exchange_(exchange),
      muffinTin_(muffinTinRadius),
      screening_(ScreeningFunction(z)) {}

double AtomicField::FreeStatic(double r) const {
  double phi = 0.0;
  for (int i = 0; i < 3; ++i) phi += screening_.a[i] * std::exp(-screening_.alpha[i] * r);
  return -z_ * phi / r;
}

double AtomicField::FreeDensity(double r) const {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double alpha = screening_.alpha[i];
    sum += screening_.a[i] * alpha * alpha * std::exp(-alpha * r);
  }
  return z_ * sum / (4 * kPi * r);
}

double AtomicField::StaticPotential(double r) const {
  if (muffinTin_ <= 0) return FreeStatic(r);
  if (r >= muffinTin_) return 0.0;
  return FreeStatic(r) + FreeStatic(2 * muffinTin_ - r) - 2 * FreeStatic(muffinTin_);
}

double AtomicField::Density(double r) const {
  if (muffinTin_ <= 0) return FreeDensity(r);
  if (r >= muffinTin_) return 0.0;
  return FreeDensity(r) + FreeDensity(2 * muffinTin_ - r);
}

double AtomicField::Potential(double r) const {
  const double v = StaticPotential(r);
  if (!exchange_ || (muffinTin_ > 0 && r >= muffinTin_)) return v;
  // Furness and McCarthy (1973): the local exchange potential of a projectile of kinetic energy
  // E in a target of electron density rho, V_ex = [(E - V) - sqrt((E - V)^2 + 4 pi rho)] / 2.
  const double local = energy_ - v;
  const double rho = std::max(Density(r), 0.0);
  return v + 0.5 * (local - std::sqrt(local * local + 4 * kPi * rho));
}

double AtomicField::Reach(double bound) const {
  // Scan outwards until the potential has stayed below the bound over a whole Bohr radius.
  double r = 1.0;
  double quietSince = -1.0;
  for (; r < 500.0; r += 0.05) {
    if (std::fabs(Potential(r)) < bound) {
      if (quietSince < 0) quietSince = r;
      if (r - quietSince >= 1.0) return quietSince;
    } else {
      quietSince = -1.0;
    }
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Riccati-Bessel functions j^_l(x) = x j_l(x) and n^_l(x) = x y_l(x) (n^_0 = -cos x)

namespace {

struct RiccatiBessel {
  std::vector<double> j;
  std::vector<double> n;
};

RiccatiBessel RiccatiBesselTable(double x, int lmax) {
  RiccatiBessel rb;
  rb.n.resize(static_cast<std::size_t>(lmax) + 2);
  rb.j.assign(static_cast<std::size_t>(lmax) + 2, 0.0);
  // Upward recurrence is stable for the irregular function.
  rb.n[0] = -std::cos(x);
  rb.n[1] = -std::cos(x) / x - std::sin(x);
  for (int l = 1; l <= lmax; ++l) {
    rb.n[l + 1] = (2 * l + 1) / x * rb.n[l] - rb.n[l - 1];
  }
  // Downward (Miller) recurrence for the regular function, normalised by the Wronskian
  // j^_1 n^_0 - j^_0 n^_1 = 1.
  const int start = std::max(lmax + 1, static_cast<int>(x)) + 60 +
                    static_cast<int>(4 * std::cbrt(std::max(x, 1.0)));
  std::vector<double> down(static_cast<std::size_t>(start) + 2, 0.0);
  down[start + 1] = 0.0;
  down[start] = 1e-300;
  for (int l = start; l >= 1; --l) {
    down[l - 1] = (2 * l + 1) / x * down[l] - down[l + 1];
    if (std::fabs(down[l - 1]) > 1e250) {
      for (int m = l - 1; m <= start; ++m) down[m] *= 1e-250;
    }
  }
  const double scale = 1.0 / (down[1] * rb.n[0] - down[0] * rb.n[1]);
  for (int l = 0; l <= lmax + 1; ++l) rb.j[l] = down[l] * scale;
  return rb;
}

// Right-hand side of the radial Dirac equations for P = r g, Q = r f.
struct DiracEquations {
  const AtomicField& field;
  double kappa;
  double energy;
  void operator()(double r, const double y[2], double dy[2]) const {
    const double v = field.Potential(r);
    const double c = kSpeedOfLight;
    dy[0] = -kappa / r * y[0] + (energy - v + 2 * c * c) / c * y[1];
    dy[1] = -(energy - v) / c * y[0] + kappa / r * y[1];
  }
};

// Integrates from r0 to r1 with an adaptive Dormand-Prince 5(4) pair. The equations are linear,
// so the solution is rescaled whenever it grows large.
void Integrate(const DiracEquations& f, double r0, double r1, double y[2], double tolerance) {
  static constexpr double a21 = 1.0 / 5, a31 = 3.0 / 40, a32 = 9.0 / 40, a41 = 44.0 / 45,
                          a42 = -56.0 / 15, a43 = 32.0 / 9, a51 = 19372.0 / 6561,
                          a52 = -25360.0 / 2187, a53 = 64448.0 / 6561, a54 = -212.0 / 729,
                          a61 = 9017.0 / 3168, a62 = -355.0 / 33, a63 = 46732.0 / 5247,
                          a64 = 49.0 / 176, a65 = -5103.0 / 18656, b1 = 35.0 / 384,
                          b3 = 500.0 / 1113, b4 = 125.0 / 192, b5 = -2187.0 / 6784, b6 = 11.0 / 84,
                          e1 = 71.0 / 57600, e3 = -71.0 / 16695, e4 = 71.0 / 1920,
                          e5 = -17253.0 / 339200, e6 = 22.0 / 525, e7 = -1.0 / 40;
  double r = r0;
  double h = std::min(0.05 * r0 + 1e-12, r1 - r0);
  double k1[2], k2[2], k3[2], k4[2], k5[2], k6[2], k7[2], t[2];
  f(r, y, k1);
  while (r < r1) {
    if (r + h > r1) h = r1 - r;
    for (int i = 0; i < 2; ++i) t[i] = y[i] + h * a21 * k1[i];
    f(r + h / 5, t, k2);
    for (int i = 0; i < 2; ++i) t[i] = y[i] + h * (a31 * k1[i] + a32 * k2[i]);
    f(r + 3 * h / 10, t, k3);
    for (int i = 0; i < 2; ++i) t[i] = y[i] + h * (a41 * k1[i] + a42 * k2[i] + a43 * k3[i]);
    f(r + 4 * h / 5, t, k4);
    for (int i = 0; i < 2; ++i)
      t[i] = y[i] + h * (a51 * k1[i] + a52 * k2[i] + a53 * k3[i] + a54 * k4[i]);
    f(r + 8 * h / 9, t, k5);
    for (int i = 0; i < 2; ++i)
      t[i] = y[i] + h * (a61 * k1[i] + a62 * k2[i] + a63 * k3[i] + a64 * k4[i] + a65 * k5[i]);
    f(r + h, t, k6);
    double next[2];
    for (int i = 0; i < 2; ++i)
      next[i] = y[i] + h * (b1 * k1[i] + b3 * k3[i] + b4 * k4[i] + b5 * k5[i] + b6 * k6[i]);
    f(r + h, next, k7);
    double error = 0.0;
    for (int i = 0; i < 2; ++i) {
      const double e =
          h * (e1 * k1[i] + e3 * k3[i] + e4 * k4[i] + e5 * k5[i] + e6 * k6[i] + e7 * k7[i]);
      error = std::max(error, std::fabs(e));
    }
    const double scale = std::fabs(next[0]) + std::fabs(next[1]) + 1e-300;
    const double ratio = error / (tolerance * scale);
    if (!std::isfinite(ratio)) throw std::runtime_error("Dirac integration: non-finite solution");
    if (ratio <= 1.0) {
      r += h;
      y[0] = next[0];
      y[1] = next[1];
      k1[0] = k7[0];
      k1[1] = k7[1];
      if (scale > 1e150) {
        y[0] *= 1e-150;
        y[1] *= 1e-150;
        k1[0] *= 1e-150;
        k1[1] *= 1e-150;
      }
    }
    const double factor = ratio > 0 ? 0.9 * std::pow(ratio, -0.2) : 5.0;
    h *= std::clamp(factor, 0.2, 5.0);
    if (h < 1e-14 * r) throw std::runtime_error("Dirac integration: step size underflow");
  }
}

// Fraction rho of the free turning point from which a wave of angular momentum L (Langer's
// l + 1/2) must start so that the irregular solution mixed in by an imperfect starting ratio
// is damped by e^-40 when the wave emerges. Under the barrier the two solutions separate as
// exp(2 ∫ sqrt(L^2/r^2 - k^2) dr) = exp(2 L F(rho)), F(rho) = ln((1 + sqrt(1 - rho^2)) / rho)
// - sqrt(1 - rho^2); a power law in rho deep inside, but much weaker near the turning point.
double BarrierStart(double L) {
  auto F = [](double rho) {
    const double root = std::sqrt(1 - rho * rho);
    return std::log((1 + root) / rho) - root;
  };
  const double needed = 20.0 / L;
  double lo = 1e-300, hi = 1.0;  // F decreases from infinity to 0
  if (F(1e-12) < needed) return 1e-12;
  lo = 1e-12;
  for (int i = 0; i < 100; ++i) {
    const double mid = 0.5 * (lo + hi);
    (F(mid) > needed ? lo : hi) = mid;
  }
  return lo;
}

// Phase shift of one kappa, or 0 when the centrifugal barrier keeps the wave out of the field.
double PhaseShift(const AtomicField& field, int kappa, double k, double rMatch,
                  const RiccatiBessel& rb, double tolerance) {
  const int l = kappa > 0 ? kappa : -kappa - 1;
  const int lBar = kappa > 0 ? kappa - 1 : -kappa;
  const double c = kSpeedOfLight;
  const double energy = field.Kinetic();
  const double turning = std::sqrt(static_cast<double>(l) * (l + 1)) / k;
  // Start deep enough below the barrier that the irregular solution, mixed in by the starting
  // ratio, has died out when the wave emerges.
  const double nearNucleus = 1e-7 / std::max(1, field.Z());
  double r0 = nearNucleus;
  if (l > 0) r0 = std::max(nearNucleus, turning * BarrierStart(l + 0.5));
  if (r0 >= 0.9 * rMatch) return 0.0;
  // Regular solution at a point nucleus: P ~ r^gamma, Q / P = (kappa + gamma) c / Z.
  const double zc = field.Z() / c;
  const double gamma = std::sqrt(static_cast<double>(kappa) * kappa - zc * zc);
  double y[2] = {1.0, (kappa + gamma) / zc};
  Integrate(DiracEquations{field, static_cast<double>(kappa), energy}, r0, rMatch, y, tolerance);
  // Outside the field: P ~ j^_l cos(delta) - n^_l sin(delta),
  //                    Q ~ N (j^_lbar cos(delta) - n^_lbar sin(delta)).
  const double normal = (kappa > 0 ? 1.0 : -1.0) * c * k / (energy + 2 * c * c);
  const double numerator = normal * rb.j[lBar] * y[0] - y[1] * rb.j[l];
  const double denominator = normal * rb.n[lBar] * y[0] - y[1] * rb.n[l];
  double delta = std::atan(numerator / denominator);
  if (!std::isfinite(delta)) delta = 0.0;
  return delta;
}

}  // namespace

PhaseShifts ComputePhaseShifts(const AtomicField& field, const PhaseShiftOptions& options) {
  const double c = kSpeedOfLight;
  const double energy = field.Kinetic();
  PhaseShifts shifts;
  shifts.k = std::sqrt(energy * (energy + 2 * c * c)) / c;
  shifts.matchRadius = field.Reach(options.potentialCutoff) * options.radiusScale;
  const double x = shifts.k * shifts.matchRadius;
  // Beyond l ≈ x the free regular function at the matching radius is exponentially small and so
  // is the phase shift; stop where it has fallen by 1e-30.
  int lCap = std::min(options.maxL, static_cast<int>(x) + 20);
  RiccatiBessel rb = RiccatiBesselTable(x, lCap + 1);
  while (lCap < options.maxL && std::fabs(rb.j[lCap]) > 1e-30) {
    lCap = std::min(options.maxL, lCap + 50);
    rb = RiccatiBesselTable(x, lCap + 1);
  }
  int quiet = 0;
  for (int l = 0; l <= lCap; ++l) {
    const double minus =
        PhaseShift(field, -l - 1, shifts.k, shifts.matchRadius, rb, options.tolerance);
    const double plus =
        l == 0 ? 0.0 : PhaseShift(field, l, shifts.k, shifts.matchRadius, rb, options.tolerance);
    shifts.minus.push_back(minus);
    shifts.plus.push_back(plus);
    if (std::max(std::fabs(minus), std::fabs(plus)) < options.negligible) {
      if (++quiet >= 3 && l > 3) break;
    } else {
      quiet = 0;
    }
  }
  return shifts;
}

AngularDistribution ComputeDistribution(const PhaseShifts& shifts, int angles) {
  AngularDistribution d;
  const std::size_t lCount = shifts.minus.size();
  const double k = shifts.k;
  // Partial-wave coefficients: f = (1/k) sum [ (l+1) e^{i d-} sin d- + l e^{i d+} sin d+ ] P_l,
  // g = (1/(2ik)) sum [ e^{2i d+} - e^{2i d-} ] P_l^1.
  std::vector<std::complex<double>> directTerm(lCount), flipTerm(lCount);
  for (std::size_t l = 0; l < lCount; ++l) {
    const double dm = shifts.minus[l], dp = shifts.plus[l];
    const std::complex<double> em = std::polar(std::sin(dm), dm);
    const std::complex<double> ep = std::polar(std::sin(dp), dp);
    directTerm[l] = (static_cast<double>(l) + 1) * em + static_cast<double>(l) * ep;
    flipTerm[l] = ep - em;  // (e^{2i d+} - e^{2i d-}) / (2i)
    d.sigmaPartialWaves +=
        (l + 1.0) * std::sin(dm) * std::sin(dm) + l * std::sin(dp) * std::sin(dp);
  }
  d.sigmaPartialWaves *= 4 * kPi / (k * k);

  // Grid dense towards the forward peak: theta = pi (e^{s u} - 1) / (e^s - 1), u in [0, 1].
  const double s = 13.0;
  const int n = std::max(angles, 101) | 1;  // odd, for Simpson's rule
  d.theta.resize(n);
  d.dcs.resize(n);
  d.cumulative.assign(n, 0.0);
  std::vector<double> integrand(n);
  const double norm = kPi / std::expm1(s);
  for (int i = 0; i < n; ++i) {
    const double u = static_cast<double>(i) / (n - 1);
    const double theta = i == n - 1 ? kPi : norm * std::expm1(s * u);
    const double x = std::cos(theta);
    const double sinTheta = std::sin(theta);
    std::complex<double> f = 0.0, g = 0.0;
    double p0 = 1.0, p1 = x;         // P_l
    double q0 = 0.0, q1 = sinTheta;  // P_l^1
    for (std::size_t l = 0; l < lCount; ++l) {
      double pl, ql;
      if (l == 0) {
        pl = 1.0;
        ql = 0.0;
      } else if (l == 1) {
        pl = x;
        ql = sinTheta;
      } else {
        const double dl = static_cast<double>(l);
        pl = ((2 * dl - 1) * x * p1 - (dl - 1) * p0) / dl;
        ql = ((2 * dl - 1) * x * q1 - dl * q0) / (dl - 1);
        p0 = p1;
        p1 = pl;
        q0 = q1;
        q1 = ql;
      }
      f += directTerm[l] * pl;
      g += flipTerm[l] * ql;
    }
    d.theta[i] = theta;
    d.dcs[i] = (std::norm(f) + std::norm(g)) / (k * k);
    // dtheta/du = s (theta + norm)
    integrand[i] = 2 * kPi * d.dcs[i] * sinTheta * s * (theta + norm);
  }
  // Cumulative integral in u: Simpson over each pair of intervals, trapezoid inside a pair.
  const double h = 1.0 / (n - 1);
  for (int i = 0; i + 2 < n; i += 2) {
    const double pair = h / 3 * (integrand[i] + 4 * integrand[i + 1] + integrand[i + 2]);
    const double half = h / 2 * (integrand[i] + integrand[i + 1]);
    const double trapezoidPair = half + h / 2 * (integrand[i + 1] + integrand[i + 2]);
    // Share the Simpson correction between the two halves in proportion to the trapezoids.
    const double correction = trapezoidPair > 0 ? pair / trapezoidPair : 1.0;
    d.cumulative[i + 1] = d.cumulative[i] + half * correction;
    d.cumulative[i + 2] = d.cumulative[i] + pair;
  }
  d.sigmaIntegrated = d.cumulative[n - 1];
  for (double& p : d.cumulative) p /= d.sigmaIntegrated;
  return d;
}

double BornTotalCrossSection(int z, double kineticHartree) {
  const Screening screening = ScreeningFunction(z);
  const double c = kSpeedOfLight;
  const double gamma = 1 + kineticHartree / (c * c);
  const double beta2 = 1 - 1 / (gamma * gamma);
  const double k = std::sqrt(kineticHartree * (kineticHartree + 2 * c * c)) / c;
  // f(q) = 2 gamma Z sum_i A_i / (q^2 + alpha_i^2), q = 2 k sin(theta/2); integrate over
  // mu = sin^2(theta/2), where dOmega = 4 pi dmu, on a grid dense at small mu.
  const int n = 200001;
  const double s = 30.0;
  double sum = 0.0, previous = 0.0, previousMu = 0.0;
  for (int i = 0; i < n; ++i) {
    const double mu = std::expm1(s * i / (n - 1.0)) / std::expm1(s);
    const double q2 = 4 * k * k * mu;
    double f = 0.0;
    for (int t = 0; t < 3; ++t) {
      const double alpha = screening.alpha[t];
      f += screening.a[t] / (q2 + alpha * alpha);
    }
    f *= 2 * gamma * z;
    const double value = f * f * (1 - beta2 * mu);
    if (i > 0) sum += 0.5 * (value + previous) * (mu - previousMu);
    previous = value;
    previousMu = mu;
  }
  return 4 * kPi * sum;
}

double AngleAtProbability(const AngularDistribution& d, double p) {
  if (p <= 0) return 0.0;
  if (p >= 1) return kPi;
  const auto upper = std::lower_bound(d.cumulative.begin(), d.cumulative.end(), p);
  const std::size_t i = static_cast<std::size_t>(upper - d.cumulative.begin());
  if (i == 0) return d.theta.front();
  const double p0 = d.cumulative[i - 1], p1 = d.cumulative[i];
  const double t = p1 > p0 ? (p - p0) / (p1 - p0) : 0.0;
  return d.theta[i - 1] + t * (d.theta[i] - d.theta[i - 1]);
}

}  // namespace elastic
