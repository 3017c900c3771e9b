/*
 * Turns a finished run's raw per-element X-ray sums into per-electron intensities, and can rebuild
 * the emitted values from the generated ones. NormaliseXRays scales the depth arrays, ring arrays,
 * shell totals and line intensities in place, so it must run only once per run's sums.
 * RecomputeEmission recomputes each depth slice's escape factor through EmissionFactor, then
 * rescales the emitted totals and resets every line from LineShares.
 */
#include "models/xray/XRays.h"

#include <array>
#include <cstddef>

#include "models/xray/EmissionPath.h"
#include "models/xray/XRayLines.h"
#include "simulation/record/simul.h"

void NormaliseXRays(Simulation& s) {
  const int electrons = s.electronsSimulated;
  // With no simulated electrons there is nothing to divide by, so all values stay raw.
  if (electrons <= 0) return;
  const float beamEnergy = static_cast<float>(s.beamEnergy);
  const double step = s.xrayDepthStep;
  // Electrons times slice thickness, e.g. 1000 electrons and a step of 0.5 give 500.
  const auto perSliceElectrons = static_cast<float>(electrons * step);
  const double pi = 3.1415926539;
  for (Region& region : s.regions) {
    for (Element_Info& element : region.elements) {
      const double atomsPerGram = 6.023e23 / element.atomicWeight;
      const auto& edge = element.edgeEnergy;
      // A shell counts only if its edge lies below the beam energy; the L and M edges must also
      // exceed 0.15.
      const bool shellCounts[3] = {edge[0] > 0.0f && edge[0]<beamEnergy, edge[1]> 0.15f &&
                                   edge[1]<beamEnergy, edge[2]> 0.15f && edge[2] < beamEnergy};
      if (element.HasXRayArrays()) {
        for (std::size_t j = 0; j < 3; ++j) {
          if (!shellCounts[j] || !s.ionisationCrossSectionFn) continue;
          const double q0 =
              s.ionisationCrossSectionFn(element.z, edge[j], beamEnergy, kShellLineNames[j]);
          const double divisor = q0 * perSliceElectrons;
          // A null cross section function, or a zero, negative or NaN divisor, leaves that shell's
          // depth arrays unscaled.
          if (!(divisor > 0.0)) continue;
          for (double& v : element.depthGenerated[j]) v /= divisor;
          for (double& v : element.depthEmitted[j]) v /= divisor;
        }
        for (std::size_t j = 0; j < 3; ++j) {
          for (auto* rings : {&element.radialGenerated[j], &element.radialEmitted[j]}) {
            for (std::size_t i = 0; i < rings->size(); ++i) {
              const double di = static_cast<double>(i);
              (*rings)[i] /= pi * step * step * ((di + 1) * (di + 1) - di * di) * electrons;
            }
          }
        }
      }
      // Shells that do not count keep their raw totals and lines.
      const double perElectron = 1e-7 / electrons;
      if (shellCounts[0]) {
        const double o = LineFactor(element, kShellLineNames[0]) * perElectron;
        element.generatedIntensity[0] *= o;
        element.emittedIntensity[0] *= o;
        const double b =
            FluorescenceYield(element.z, "K") * atomsPerGram * 1.591545709192768e-25 * perElectron;
        const KWeights weights = KLineWeights(element.z);
        for (std::size_t k = 0; k < 4; ++k) {
          const double w = weights.w[k];
          element.lineIntensity[k] *= weights.sum > 0 && w > 0 ? w / weights.sum * b : 0.0;
        }
      }
      if (shellCounts[1]) {
        const double u = LineFactor(element, kShellLineNames[1]) * perElectron;
        element.generatedIntensity[1] *= u;
        element.emittedIntensity[1] *= u;
        const double b = FluorescenceYield(element.z, kShellLineNames[1]) * atomsPerGram *
                         3.183091418385536e-25 * perElectron;
        const std::array<double, 4> fractions = LLineWeights(element.z);
        for (std::size_t k = 0; k < 4; ++k) element.lineIntensity[4 + k] *= fractions[k] * b;
      }
      if (shellCounts[2]) {
        const double o = LineFactor(element, kShellLineNames[2]) * perElectron;
        element.generatedIntensity[2] *= o;
        element.emittedIntensity[2] *= o;
        element.lineIntensity[8] *= FluorescenceYield(element.z, kShellLineNames[2]) *
                                    atomsPerGram * 1.4323911382734911e-24 * perElectron * 0.58;
      }
    }
  }
}

void RecomputeEmission(Simulation& s) {
  const int n = s.xrayDepthDivisions;
  for (Region& region : s.regions) {
    for (Element_Info& element : region.elements) {
      // Skips elements without arrays, or whose depth arrays do not match the current number of
      // divisions, so indexing up to n stays within them.
      if (!element.HasXRayArrays() || n <= 0 ||
          element.depthGenerated[0].size() != static_cast<std::size_t>(n)) {
        continue;
      }
      for (std::size_t j = 0; j < 3; ++j) {
        // Each slice's photons leave from its middle depth; the shell's emitted total is its
        // generated total times the escaping fraction weighted by where they were generated.
        double generatedSum = 0.0, emittedSum = 0.0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
          // The slice's middle, e.g. slice 2 with a step of 10 gives depth 25.
          const double depth = (static_cast<double>(i) + 0.5) * s.xrayDepthStep;
          const double f = EmissionFactor(s, element, static_cast<int>(j), s.beamX, depth, region);
          element.depthEmitted[j][i] = f * element.depthGenerated[j][i];
          generatedSum += element.depthGenerated[j][i];
          emittedSum += element.depthEmitted[j][i];
        }
        // A shell with nothing generated gets an emitted total of 0 rather than a division by
        // zero.
        element.emittedIntensity[j] =
            generatedSum > 0.0 ? emittedSum / generatedSum * element.generatedIntensity[j] : 0.0;
      }
      // Every line keeps its share of its shell.
      const std::array<double, 9> shares = LineShares(element);
      for (std::size_t k = 0; k < 9; ++k) {
        // Entries 0–3 read the K total, 4–7 the LIII total and 8 the MV total.
        element.lineIntensity[k] = shares[k] * element.emittedIntensity[k < 4 ? 0 : k < 8 ? 1 : 2];
      }
    }
  }
}
