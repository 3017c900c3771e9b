#include "simulation/tracking/LaneTracking.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "models/Random.h"
#include "simulation/quorel_error.h"
#include "simulation/tracking/TrackingSteps.h"

using namespace tracking;

int ElectronSeedWord(std::uint32_t runSeed, std::int64_t index) {
  // SplitMix64's finaliser of the seed and the index together: neighbouring indices and seeds
  // give unrelated words. Kept below the generator's own constant, where its start is simplest.
  std::uint64_t z = static_cast<std::uint64_t>(runSeed) * 0x9E3779B97F4A7C15ull +
                    static_cast<std::uint64_t>(index) * 0xD1B54A32D192ED03ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return -static_cast<int>(z % 161803397u + 1);
}

void StartElectronStream(const Simulation& simulation, RandomStream& stream, int& seedWord,
                         std::uint32_t runSeed, std::int64_t index) {
  seedWord = ElectronSeedWord(runSeed, index);
  stream.Follow(seedWord);
  if (simulation.randomGenerator == 1) {
    SeedMersenneTwister(stream, static_cast<std::uint32_t>(-seedWord));
  }
}

namespace {

// What the lanes' collisions need of a region, worked out once: its element where it has only
// one (null otherwise, or for the vacuum) and the factors of the mean free path and of the
// stopping power, as the one-electron loop computes them.
struct RegionFactors {
  const Region* region = nullptr;
  const Element_Info* element = nullptr;
  double freePath = 0.0, loss = 0.0, density = 0.0;
  double ionisation = 1.0, joyLuoKJ = 0.0;  // J and k J of the Joy–Luo stopping power
  // A layer's bounds, and whether a flight out through the surface meets a layer above first.
  double lower = 0.0, upper = 0.0;
  bool upThroughLayers = false;
};

// The sums and extents of the four electrons of a group, lane by lane, which the flights worked
// out together update four at a time; a flight worked out alone takes its lane's into the
// electron's Flight and gives them back.
struct GroupSums {
  alignas(32) double sumX[4], sumY[4], sumZ[4];
  alignas(32) double maxX[4], maxY[4], maxZ[4], minX[4], minY[4], minZ[4], maxDepth[4];

  void Put(int j, const Flight& f) {
    sumX[j] = f.sumX;
    sumY[j] = f.sumY;
    sumZ[j] = f.sumZ;
    maxX[j] = f.maxX;
    maxY[j] = f.maxY;
    maxZ[j] = f.maxZ;
    minX[j] = f.minX;
    minY[j] = f.minY;
    minZ[j] = f.minZ;
    maxDepth[j] = f.maxDepth;
  }
  void Take(int j, Flight& f) const {
    f.sumX = sumX[j];
    f.sumY = sumY[j];
    f.sumZ = sumZ[j];
    f.maxX = maxX[j];
    f.maxY = maxY[j];
    f.maxZ = maxZ[j];
    f.minX = minX[j];
    f.minY = minY[j];
    f.minZ = minZ[j];
    f.maxDepth = maxDepth[j];
  }
};

// One lane: the electron in it (index −1: none), its stream and its flight.
struct Lane {
  std::int64_t index = -1;
  int seedWord = 0;
  RandomStream stream;
  Trajectory trajectory;
  Flight flight;
  RegionFactors factors;  ///< of the region the lane's electron was last in
};

#if QUOREL_VECTOR_MATH
using namespace fastmath::vector;

// The inputs of a collision in four lanes, gathered lane by lane. Lanes not taken hold harmless
// values whose results are not used.
struct LaneInputs {
  alignas(32) double energy[4];
  alignas(32) double angleDraw[4];
  alignas(32) double azimuthDraw[4];
  alignas(32) double freePathDraw[4];
  alignas(32) double ionisation[4], joyLuoKJ[4];
  // σ's kept interval: ln σ at its start and its slope.
  alignas(32) double sigmaLogLow[4];
  alignas(32) double sigmaSlope[4];
  alignas(32) double freePathFactor[4];
  alignas(32) double lossFactor[4];     // Z c / A
  alignas(32) double densityFactor[4];  // −0.00785 ρ
  // The angle's kept intervals in the two energy rows, at the draw's node interval; ln E at the
  // rows.
  alignas(32) double nodeLow[4];
  alignas(32) double rowLowLog[4];
  alignas(32) double rowLowSlope[4];
  alignas(32) double rowHighLog[4];
  alignas(32) double rowHighSlope[4];
  alignas(32) double logEnergyLow[4];
  alignas(32) double logEnergyHigh[4];
  alignas(32) double wide[4];         // all bits set where the draw is past both rows'
  alignas(32) double scalarAngle[4];  // all bits set where the angle is worked out alone
  alignas(32) double scalarTheta[4];
  alignas(32) double cx[4], cy[4], cz[4];
  alignas(32) double x[4], y[4], z[4];
  alignas(32) double lower[4], upper[4], upThroughLayers[4];

  void Idle(int j) {
    energy[j] = angleDraw[j] = azimuthDraw[j] = freePathDraw[j] = 0.5;
    ionisation[j] = 1.0;
    joyLuoKJ[j] = 0.0;
    sigmaLogLow[j] = sigmaSlope[j] = nodeLow[j] = logEnergyLow[j] = 0.0;
    rowLowLog[j] = rowLowSlope[j] = rowHighLog[j] = rowHighSlope[j] = 0.0;
    freePathFactor[j] = lossFactor[j] = logEnergyHigh[j] = 1.0;
    densityFactor[j] = -1.0;
    wide[j] = scalarAngle[j] = scalarTheta[j] = 0.0;
    cx[j] = cy[j] = 0.0;
    cz[j] = 1.0;
    x[j] = y[j] = z[j] = lower[j] = upper[j] = upThroughLayers[j] = 0.0;
  }
};

// A lane of a mask where it is set.
const double kAllBits = std::bit_cast<double>(~std::uint64_t{0});

QUOREL_ALWAYS_INLINE V4 Load(const double* a) {
  return _mm256_load_pd(a);
}
QUOREL_ALWAYS_INLINE V4 AllBits(bool on) {
  return on ? Splat(~std::uint64_t{0}) : Splat(std::uint64_t{0});
}
#endif

// The one draw a flight may take (the next free path's, on a bound): the generator the physics
// draws from.
struct LaneDraw {
  RandomStream& stream;
  const Simulation& simulation;
  double Random() const {
    return simulation.defaultPhysics ? press::DrawFrom(stream.PressReady())
                                     : simulation.randomFn(stream);
  }
};

class LaneRun {
 public:
  LaneRun(Simulation& simulation, std::uint32_t runSeed, std::int64_t first, std::int64_t count,
          int width, const FinishedElectron& finished)
      : s_(simulation),
        limits_(LimitsOf(simulation)),
        runSeed_(runSeed),
        next_(first),
        end_(first + count),
        finished_(finished),
        lanes_(static_cast<std::size_t>(width)),
        sums_(static_cast<std::size_t>(width / kLaneWidth)) {
#if QUOREL_VECTOR_MATH
    together_ = simulation.defaultPhysics && fastmath::kInlineAgrees;
    layers_ = simulation.sampleKind == MultiLayer;
#endif
  }

  void Go() {
    PrepareRegions(s_);
#if QUOREL_VECTOR_MATH
    if (together_) PrepareIntervals(s_);
#endif
    int running = 0;
    for (std::size_t i = 0; i < lanes_.size(); ++i) running += Start(i) ? 1 : 0;
    while (running > 0) {
      for (std::size_t group = 0; group < sums_.size(); ++group) running -= StepGroup(group);
    }
  }

 private:
  // The lane takes the next electron: false when none is left.
  bool Start(std::size_t i) {
    Lane& lane = lanes_[i];
    if (next_ >= end_) {
      lane.index = -1;
      return false;
    }
    lane.index = next_++;
    StartElectronStream(s_, lane.stream, lane.seedWord, runSeed_, lane.index);
    TrajectoryPoint launch;
    LaunchFrom(s_, launch, lane.stream);
    lane.trajectory.points.assign(1, launch);
    lane.flight = BeginFlight(s_, lane.trajectory);
    sums_[i / kLaneWidth].Put(static_cast<int>(i % kLaneWidth), lane.flight);
    return true;
  }

  // The stopped electron goes to the caller and the lane takes the next one; false when none is
  // left. Other lanes have widened the extents since this electron started: they are merged.
  bool Finish(std::size_t i) {
    Lane& lane = lanes_[i];
    Flight& f = lane.flight;
    sums_[i / kLaneWidth].Take(static_cast<int>(i % kLaneWidth), f);
    f.maxX = std::max(f.maxX, s_.maxX);
    f.maxY = std::max(f.maxY, s_.maxY);
    f.maxZ = std::max(f.maxZ, s_.maxZ);
    f.minX = std::min(f.minX, s_.minX);
    f.minY = std::min(f.minY, s_.minY);
    f.minZ = std::min(f.minZ, s_.minZ);
    EndFlight(s_, lane.trajectory, f);
    finished_(lane.index, lane.trajectory);
    return Start(i);
  }

  template <class Step>
  void WithPhysics(Lane& lane, Step step) {
    if (s_.defaultPhysics) {
      DefaultPhysics physics{lane.stream.PressReady()};
      step(physics);
    } else {
      HookPhysics physics{s_.totalCrossSectionFn,
                          s_.scatteringAngleFn,
                          s_.energyLossFn,
                          s_.directionCosineFn,
                          {lane.stream, s_.randomFn}};
      step(physics);
    }
  }

  // One step of the four lanes of group `g`: the collisions (together where they can be), then
  // each flight (together where the collision was and the flight stays in its layer). Returns
  // the number of lanes left empty.
  int StepGroup(std::size_t g) {
    Lane* group = &lanes_[g * kLaneWidth];
    GroupSums& sums = sums_[g];
    std::array<double, kLaneWidth> loss{};
    std::array<bool, kLaneWidth> stops{}, done{};
    std::array<signed char, kLaneWidth> flown{-1, -1, -1, -1};  // 1 goes on, 0 stops
#if QUOREL_VECTOR_MATH
    if (together_) CollideTogether(group, sums, loss, stops, done, flown);
#endif
    for (int j = 0; j < kLaneWidth; ++j) {
      Lane& lane = group[j];
      if (lane.index < 0 || done[j]) continue;
      WithPhysics(lane, [&](auto& physics) {
        Collide(limits_, lane.trajectory.points.back(), lane.flight, physics, loss[j], stops[j]);
      });
    }
    int emptied = 0;
    for (int j = 0; j < kLaneWidth; ++j) {
      Lane& lane = group[j];
      if (lane.index < 0) continue;
      bool goesOn = flown[j] > 0;
      if (flown[j] < 0) {
        LaneDraw draw{lane.stream, s_};
        sums.Take(j, lane.flight);
        goesOn = Advance(s_, limits_, lane.trajectory, lane.trajectory.points.back(), lane.flight,
                         loss[j], stops[j], draw);
        sums.Put(j, lane.flight);
      }
      if (!goesOn && !Finish(g * kLaneWidth + static_cast<std::size_t>(j))) ++emptied;
    }
    return emptied;
  }

#if QUOREL_VECTOR_MATH
  // The lanes whose collision takes the common way of the default models: a deflection (not the
  // launch point nor a boundary point) in a region of one element, at an energy strictly inside
  // the tables' closed-form brackets. Their collisions are worked out together, each lane to the
  // bit what Collide gives it; `done` marks them. In layers their flights too, where they stay in
  // the layer (what Advance gives them; `flown` tells whether each goes on); a flight to a bound
  // is left to Advance with the lane's `loss` and `stops`.
  void CollideTogether(Lane* group, GroupSums& sums, std::array<double, kLaneWidth>& loss,
                       std::array<bool, kLaneWidth>& stops, std::array<bool, kLaneWidth>& done,
                       std::array<signed char, kLaneWidth>& flown) {
    LaneInputs in;
    const Element_Info* elements[kLaneWidth] = {};
    int taken = 0;
    for (int j = 0; j < kLaneWidth; ++j) {
      Lane& lane = group[j];
      if (lane.index < 0) {
        in.Idle(j);
        continue;
      }
      TrajectoryPoint& P = lane.trajectory.points.back();
      const double E = P.energy;
      if (P.region != lane.factors.region) lane.factors = FactorsOf(*P.region);
      const Element_Info* element = lane.factors.element;
      if (!element || lane.flight.k == 1 || P.crossedBoundary != 0 || !(E > 0.1 && E < 30)) {
        in.Idle(j);
        continue;
      }
      elements[j] = element;
      done[j] = true;
      ++taken;
      // The draws in their order: the element's (unused with one element), the angle's, the
      // azimuth's, and the free path's where the point has none yet.
      press::State& generator = lane.stream.PressReady();
      const bool freePathDrawn = P.presetRandom != 0.0;
      alignas(32) double draws[4];
      if (!press::TakeAhead(generator, freePathDrawn ? 3 : 4, draws)) {
        for (int i = 0; i < (freePathDrawn ? 3 : 4); ++i) draws[i] = press::DrawFrom(generator);
      }
      if (!freePathDrawn) P.presetRandom = draws[3];
      in.energy[j] = E;
      in.angleDraw[j] = draws[1];
      in.azimuthDraw[j] = draws[2];
      in.freePathDraw[j] = P.presetRandom;
      in.cx[j] = P.cx;
      in.cy[j] = P.cy;
      in.cz[j] = P.cz;
      in.x[j] = P.x;
      in.y[j] = P.y;
      in.z[j] = P.z;
      in.lower[j] = lane.factors.lower;
      in.upper[j] = lane.factors.upper;
      in.upThroughLayers[j] = lane.factors.upThroughLayers ? kAllBits : 0.0;
      in.freePathFactor[j] = lane.factors.freePath;
      in.lossFactor[j] = lane.factors.loss;
      in.densityFactor[j] = lane.factors.density;
      in.ionisation[j] = lane.factors.ionisation;
      in.joyLuoKJ[j] = lane.factors.joyLuoKJ;
    }
    if (taken == 0) return;

    // The energies' brackets in the tables and the draws' node intervals, four at once (the
    // closed forms of BracketEnergy and IntervalOfDraw, whose divisions and branches would
    // otherwise come one lane after another).
    const V4 E = Load(in.energy);
    const V4 r = Load(in.angleDraw);
    const auto whole = [](V4 v) {
      return _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    };
    const auto atMost = [](V4 v, double bound) {
      return _mm256_cmp_pd(v, Splat(bound), _CMP_LE_OQ);
    };
    const V4 bracket =
        Select(atMost(E, 1.0), Add(whole(Mul(Splat(10.0), E)), Splat(2.0)),
               Select(atMost(E, 10.0), Add(whole(E), Splat(11.0)),
                      Add(whole(_mm256_div_pd(Sub(E, Splat(10.0)), Splat(5.0))), Splat(21.0))));
    const V4 firstRange = atMost(r, 0.9), secondRange = atMost(r, 0.98);
    const V4 node =
        Select(firstRange, whole(_mm256_div_pd(r, Splat(0.009))),
               Select(secondRange,
                      whole(Add(_mm256_div_pd(Sub(r, Splat(0.9)), Splat(0.0016)), Splat(100.0))),
                      whole(Add(_mm256_div_pd(Sub(r, Splat(0.98)), Splat(0.0004)), Splat(150.0)))));
    const V4 range = Select(firstRange, Splat(0.0), Select(secondRange, Splat(1.0), Splat(2.0)));
    const V4 rangeOfNode = Select(Less(node, Splat(100.0)), Splat(0.0),
                                  Select(Less(node, Splat(150.0)), Splat(1.0), Splat(2.0)));
    // Alone: the draw's ends, and a node on the border of two ranges reached from the lower one.
    const V4 kept =
        _mm256_and_pd(Less(node, Splat(200.0)), _mm256_cmp_pd(rangeOfNode, range, _CMP_EQ_OQ));
    const int alone = _mm256_movemask_pd(_mm256_or_pd(
        _mm256_andnot_pd(kept, AllBits(true)),
        _mm256_or_pd(_mm256_cmp_pd(r, Splat(0.99999999), _CMP_GE_OQ), atMost(r, 1e-6))));
    alignas(16) int brackets[4], nodes[4], ranges[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(brackets), _mm256_cvttpd_epi32(bracket));
    _mm_store_si128(reinterpret_cast<__m128i*>(nodes),
                    _mm256_cvttpd_epi32(_mm256_min_pd(node, Splat(199.0))));
    _mm_store_si128(reinterpret_cast<__m128i*>(ranges), _mm256_cvttpd_epi32(range));
    const V4 lossArgument =
        _mm256_div_pd(Mul(Splat(1.166), Add(E, Load(in.joyLuoKJ))), Load(in.ionisation));

    // The intervals were prepared when the run started (PrepareIntervals).
    const std::array<double, 26>& logEnergies = LogCrossSectionEnergies();
    for (int j = 0; j < kLaneWidth; ++j) {
      const Element_Info* element = elements[j];
      if (!element) continue;
      const Element_Info& e = *element;
      const auto lo = static_cast<std::size_t>(brackets[j]), hi = lo + 1;
      const Element_Info::TotalInterval& total = e.totalIntervals[lo];
      in.sigmaLogLow[j] = total.logLow;
      in.sigmaSlope[j] = total.slope;
      in.logEnergyLow[j] = logEnergies[lo];
      in.logEnergyHigh[j] = logEnergies[hi];
      const double draw = in.angleDraw[j];
      if ((alone >> j) & 1) {
        in.nodeLow[j] = in.rowLowLog[j] = in.rowLowSlope[j] = 0.0;
        in.rowHighLog[j] = in.rowHighSlope[j] = in.wide[j] = 0.0;
        in.scalarAngle[j] = kAllBits;
        const EnergyBracket b{brackets[j], brackets[j] + 1};
        in.scalarTheta[j] = mott_interpolation::AngleOfDraw(e, b, FastLog(in.energy[j]), draw,
                                                            [draw] { return FastLog(draw); });
        continue;
      }
      const auto d = static_cast<std::size_t>(nodes[j]);
      in.nodeLow[j] = nodeTable_[static_cast<std::size_t>(ranges[j])][d].low;
      const Element_Info::AngleInterval& low = e.angleIntervals[lo][d];
      const Element_Info::AngleInterval& high = e.angleIntervals[hi][d];
      in.rowLowLog[j] = low.logLow;
      in.rowLowSlope[j] = low.slope;
      in.rowHighLog[j] = high.logLow;
      in.rowHighSlope[j] = high.slope;
      in.wide[j] = draw >= std::max(e.wideAngleDraw[lo], e.wideAngleDraw[hi]) ? kAllBits : 0.0;
      in.scalarAngle[j] = 0.0;
    }

    const V4 logE = Log4(E);
    const V4 logR = Log4(r);
    const V4 logFreePath = Log4(Load(in.freePathDraw));
    const V4 logLoss = Log4(lossArgument);
    const V4 zero = _mm256_setzero_pd();

    // σ by its kept interval, the mean free path, and the stopping power.
    const V4 sigma =
        Mul(Splat(0.01), Exp4(Add(Load(in.sigmaLogLow),
                                  Mul(Load(in.sigmaSlope), Sub(logE, Load(in.logEnergyLow))))));
    const V4 lambda = _mm256_div_pd(Splat(1.0), Add(zero, Mul(Load(in.freePathFactor), sigma)));
    const V4 g =
        _mm256_div_pd(Mul(Load(in.densityFactor), Add(zero, Mul(Load(in.lossFactor), logLoss))), E);

    // The deflection: log-log in the draw within each energy row, then log-log in energy.
    const V4 nodeLow = Load(in.nodeLow);
    const V4 logLo = Add(Load(in.rowLowLog), Mul(Load(in.rowLowSlope), Sub(logR, nodeLow)));
    const V4 logHi = Add(Load(in.rowHighLog), Mul(Load(in.rowHighSlope), Sub(logR, nodeLow)));
    const auto logOfExpIsItself = [](V4 y) {
      const V4 size = Abs(y);
      return _mm256_and_pd(_mm256_cmp_pd(size, Splat(2.0), _CMP_GE_OQ),
                           _mm256_cmp_pd(size, Splat(700.0), _CMP_LE_OQ));
    };
    const V4 wide = _mm256_and_pd(Load(in.wide),
                                  _mm256_and_pd(logOfExpIsItself(logLo), logOfExpIsItself(logHi)));
    V4 rowLow = logLo, rowHigh = logHi;
    V4 noDeflection = zero;
    if (_mm256_movemask_pd(wide) != 0xF) {
      const V4 thetaLo = Exp4(logLo), thetaHi = Exp4(logHi);
      rowLow = Select(wide, logLo, Log4(thetaLo));
      rowHigh = Select(wide, logHi, Log4(thetaHi));
      // No logarithmic interpolation from a zero angle: the first interval gives no deflection.
      const V4 positive = _mm256_and_pd(_mm256_cmp_pd(thetaLo, zero, _CMP_GT_OQ),
                                        _mm256_cmp_pd(thetaHi, zero, _CMP_GT_OQ));
      noDeflection = _mm256_andnot_pd(wide, _mm256_andnot_pd(positive, AllBits(true)));
    }
    const V4 lx0 = Load(in.logEnergyLow), lx1 = Load(in.logEnergyHigh);
    const V4 degrees =
        Exp4(Add(rowLow, Mul(_mm256_div_pd(Sub(rowHigh, rowLow), Sub(lx1, lx0)), Sub(logE, lx0))));
    const V4 pi = Splat(3.141592654);
    V4 theta = _mm256_div_pd(Mul(degrees, pi), Splat(180.0));
    theta = Select(Less(theta, zero), zero, Select(Less(pi, theta), pi, theta));
    theta = Select(noDeflection, zero, theta);
    theta = Select(Load(in.scalarAngle), Load(in.scalarTheta), theta);
    const V4 phi = Mul(Splat(kTwoPi), Load(in.azimuthDraw));

    // The new direction.
    V4 sinTheta, cosTheta, sinPhi, cosPhi;
    SinCos4(theta, sinTheta, cosTheta);
    SinCos4(phi, sinPhi, cosPhi);
    const V4 cx = Load(in.cx), cy = Load(in.cy), cz = Load(in.cz);
    const V4 sxy = _mm256_sqrt_pd(Add(Mul(cx, cx), Mul(cy, cy)));
    const V4 vertical = _mm256_cmp_pd(sxy, zero, _CMP_EQ_OQ);
    const V4 nx = Select(
        vertical, Mul(sinTheta, cosPhi),
        Add(Mul(cx, cosTheta),
            _mm256_div_pd(Mul(sinTheta, Sub(Mul(cy, sinPhi), Mul(Mul(cx, cz), cosPhi))), sxy)));
    const V4 ny = Select(
        vertical, Mul(sinTheta, sinPhi),
        Sub(Mul(cy, cosTheta),
            _mm256_div_pd(Mul(sinTheta, Add(Mul(Mul(cy, cz), cosPhi), Mul(cx, sinPhi))), sxy)));
    const V4 nz =
        Select(vertical, cosTheta, Add(Mul(cz, cosTheta), Mul(Mul(sxy, sinTheta), cosPhi)));
    const V4 step = Mul(Neg(lambda), logFreePath);

    alignas(32) double G[4], S[4], TH[4], PH[4], NX[4], NY[4], NZ[4];
    _mm256_store_pd(G, g);
    _mm256_store_pd(TH, theta);
    _mm256_store_pd(PH, phi);
    _mm256_store_pd(NX, nx);
    _mm256_store_pd(NY, ny);
    _mm256_store_pd(NZ, nz);
    // Lane j's sums of the collision and its new direction.
    const auto deflect = [&](int j, Flight& f, TrajectoryPoint& P) {
      f.lossSum += G[j];
      f.thetaSum += TH[j];
      f.phiSum += PH[j];
      P.cx = NX[j];
      P.cy = NY[j];
      P.cz = NZ[j];
    };
    if (!layers_) {
      _mm256_store_pd(S, step);
      for (int j = 0; j < kLaneWidth; ++j) {
        if (!done[j]) continue;
        Flight& f = group[j].flight;
        TrajectoryPoint& P = group[j].trajectory.points.back();
        deflect(j, f, P);
        double s = S[j];
        if (limits_.grains && P.z + s * P.cz > limits_.bottom) {
          s = ReachBottom(limits_.bottom, P.z, P.cz, std::fabs(limits_.bottom - P.z) / P.cz);
        }
        stops[j] = limits_.minimumEnergy > P.energy + G[j] * s && G[j] != 0;
        if (stops[j]) s = (limits_.minimumEnergy - P.energy) / G[j];
        P.stepLength = s;
        f.stepSum += s;
        loss[j] = G[j];
      }
      return;
    }

    // In layers, the flights too: the step cut at the minimum energy, the next point, and, where
    // it stays in the layer, the electron's sums, extents and whether it goes on.
    const V4 minimumEnergy = Splat(limits_.minimumEnergy);
    const V4 stopsHere =
        _mm256_and_pd(_mm256_cmp_pd(minimumEnergy, Add(E, Mul(g, step)), _CMP_GT_OQ),
                      _mm256_cmp_pd(g, zero, _CMP_NEQ_UQ));
    const V4 s = Select(stopsHere, _mm256_div_pd(Sub(minimumEnergy, E), g), step);
    const V4 x = Add(Load(in.x), Mul(s, nx)), y = Add(Load(in.y), Mul(s, ny)),
             z = Add(Load(in.z), Mul(s, nz));
    const V4 above = Less(z, zero);
    const V4 crosses = Select(above, Load(in.upThroughLayers),
                              _mm256_or_pd(Less(Load(in.upper), z), Less(z, Load(in.lower))));
    const V4 energy = Select(stopsHere, minimumEnergy, Add(E, Mul(g, s)));
    int taking = 0;
    for (int j = 0; j < kLaneWidth; ++j) taking |= done[j] ? 1 << j : 0;
    const int stays = taking & ~_mm256_movemask_pd(crosses);
    const V4 stay = FromBits(_mm256_cmpgt_epi64(
        _mm256_and_si256(_mm256_set1_epi64x(stays), _mm256_setr_epi64x(1, 2, 4, 8)),
        _mm256_setzero_si256()));
    const auto more = [stay](double* at, V4 value) {
      const V4 old = Load(at);
      _mm256_store_pd(
          at, Select(_mm256_and_pd(stay, _mm256_cmp_pd(value, old, _CMP_GT_OQ)), value, old));
    };
    const auto less = [stay](double* at, V4 value) {
      const V4 old = Load(at);
      _mm256_store_pd(at, Select(_mm256_and_pd(stay, Less(value, old)), value, old));
    };
    const auto sum = [stay](double* at, V4 value) {
      const V4 old = Load(at);
      _mm256_store_pd(at, Select(stay, Add(old, value), old));
    };
    more(sums.maxX, x);
    more(sums.maxY, y);
    more(sums.maxZ, z);
    sum(sums.sumX, x);
    sum(sums.sumY, y);
    sum(sums.sumZ, z);
    more(sums.maxDepth, z);
    less(sums.minX, x);
    less(sums.minY, y);
    less(sums.minZ, z);
    const V4 lateral = Splat(limits_.lateralLimit), bottom = Splat(limits_.bottom);
    const V4 on = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(energy, minimumEnergy, _CMP_GT_OQ),
                                              _mm256_andnot_pd(above, Less(z, bottom))),
                                _mm256_and_pd(Less(Neg(lateral), x), Less(x, lateral)));
    const int goesOn = _mm256_movemask_pd(on);
    const int transmitted = _mm256_movemask_pd(_mm256_cmp_pd(z, bottom, _CMP_GE_OQ));
    const int backscattered = _mm256_movemask_pd(above);
    const int stopped = _mm256_movemask_pd(stopsHere);
    alignas(32) double X[4], Y[4], Z[4], N[4];
    _mm256_store_pd(S, s);
    _mm256_store_pd(X, x);
    _mm256_store_pd(Y, y);
    _mm256_store_pd(Z, z);
    _mm256_store_pd(N, energy);
    for (int j = 0; j < kLaneWidth; ++j) {
      if (!done[j]) continue;
      Lane& lane = group[j];
      Flight& f = lane.flight;
      std::vector<TrajectoryPoint>& points = lane.trajectory.points;
      TrajectoryPoint& P = points.back();
      deflect(j, f, P);
      P.stepLength = S[j];
      f.stepSum += S[j];
      if (!((stays >> j) & 1)) {  // to a bound: the flight is worked out alone
        loss[j] = G[j];
        stops[j] = (stopped >> j) & 1;
        continue;
      }
      Region* region = P.region;
#if defined(__cpp_aggregate_paren_init)
      points.emplace_back(X[j], Y[j], Z[j], NX[j], NY[j], NZ[j], 0.0, N[j], 0.0, 0, region);
#else
      points.push_back({X[j], Y[j], Z[j], NX[j], NY[j], NZ[j], 0.0, N[j], 0.0, 0, region});
#endif
      Trajectory& t = lane.trajectory;
      ++t.collisionCount;
      f.k += 1;
      s_.stepIndex = f.k;
      if ((backscattered >> j) & 1) t.backscattered = 1;
      if ((transmitted >> j) & 1) t.transmitted = 1;
      flown[j] = ((goesOn >> j) & 1) && points.size() < MAX_TRAJECTORY_POINTS ? 1 : 0;
    }
  }

  static RegionFactors FactorsOf(const Region& region) {
    RegionFactors f;
    f.region = &region;
    if (region.elements.size() != 1) return f;
    const Element_Info& e = *region.elements.front();
    if (e.z == 0) return f;
    f.element = &e;
    f.freePath = e.freePathScratch;
    f.loss = e.z * e.weightFraction / e.atomicWeight;
    f.density = -0.00785 * region.density;
    f.ionisation = e.ionisationPotential;
    f.joyLuoKJ = e.joyLuoK * e.ionisationPotential;
    f.lower = region.lowerBound;
    f.upper = region.upperBound;
    if (region.lowerBound > 0) {
      for (const Region* above = region.previous; above; above = above->previous) {
        if (above->upperBound == region.lowerBound) f.upThroughLayers = true;
      }
    }
    return f;
  }

  // Every kept interval of the elements' tables prepared beforehand, so that the lanes only read
  // them: the one-electron loop prepares each when it first meets it, with the same values.
  static void PrepareIntervals(const Simulation& simulation) {
    for (const Region& region : simulation.regions) {
      for (const Element_Info& e : region.elements) {
        if (e.z == 0) continue;
        for (int lo = 0; lo + 1 < static_cast<int>(CROSS_SECTION_ENERGY_COUNT); ++lo) {
          (void)mott_interpolation::Total(e, 1.0, {lo, lo + 1}, 0.0);
        }
        for (int row = 0; row < static_cast<int>(CROSS_SECTION_ENERGY_COUNT); ++row) {
          for (int d = 0; d < static_cast<int>(ANGLE_NODE_COUNT); ++d) {
            const auto& nodes =
                mott_interpolation::NodeLogarithms(mott_interpolation::RangeOfNode(d), d);
            (void)mott_interpolation::RowLogAngle(e, row, d, nodes, true, 0.0);
          }
        }
      }
    }
  }

  bool together_ = false;
  bool layers_ = false;
  const mott_interpolation::NodeLogTable& nodeTable_ = mott_interpolation::NodeLogarithmTable();
#endif

  Simulation& s_;
  const Limits limits_;
  const std::uint32_t runSeed_;
  std::int64_t next_;
  const std::int64_t end_;
  const FinishedElectron& finished_;
  std::vector<Lane> lanes_;
  std::vector<GroupSums> sums_;
};

}  // namespace

void TrackInLanes(Simulation& simulation, std::uint32_t runSeed, std::int64_t first,
                  std::int64_t count, int bank, const FinishedElectron& finished) {
  RequireHooks(simulation);
  if (simulation.regions.empty()) throw quorel_error("Track: the sample has no region");
  if (count <= 0) return;
  const int width = std::max(1, (bank + kLaneWidth - 1) / kLaneWidth) * kLaneWidth;
  LaneRun run(simulation, runSeed, first, count, width, finished);
  run.Go();
}
