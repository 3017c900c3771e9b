#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "DiracPartialWaves.h"
#include "ElementTables.h"
#include "models/Element.h"
#include "models/ElementTables.h"
#include "models/elastic/ElasticCommon.h"
#include "simulation/io/LittleEndian.h"

// Checks of the elastic-scattering tables that the generator in tools/elastic computes and that
// data/INT ships: the committed set is complete and sane, regenerating it reproduces it, and the
// partial-wave solver passes its physics checks.
namespace {

namespace fs = std::filesystem;
using namespace elastic;

const fs::path kData = fs::path(QUOREL_SOURCE_DIR) / "data" / "INT";

struct Tables {
  std::vector<double> energies, sigma;     // keV, 0.01 nm²
  std::vector<std::vector<float>> angles;  // 26 rows of 200
};

std::vector<unsigned char> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Stem(int z) {
  Element_Info element;
  std::strncpy(element.symbol.data(), ElementPropertyTable()[z].symbol, 2);
  return element.DataFileStem();
}

Tables ReadTables(int z) {
  Tables t;
  const auto total = ReadAll(kData / (Stem(z) + ".tot"));
  const auto angles = ReadAll(kData / (Stem(z) + ".r"));
  for (std::size_t i = 0; i + 16 <= total.size(); i += 16) {
    t.energies.push_back(LoadDoubleLE(&total[i]));
    t.sigma.push_back(LoadDoubleLE(&total[i + 8]));
  }
  for (std::size_t row = 0; (row + 1) * 800 <= angles.size(); ++row) {
    std::vector<float> values(200);
    for (std::size_t j = 0; j < 200; ++j) values[j] = LoadFloatLE(&angles[row * 800 + 4 * j]);
    t.angles.push_back(values);
  }
  return t;
}

TEST(ElasticTables, EveryElementHasCompleteSaneTables) {
  for (int z = 1; z <= 99; ++z) {
    SCOPED_TRACE(::testing::Message() << "Z = " << z << " (" << Stem(z) << ")");
    ASSERT_EQ(fs::file_size(kData / (Stem(z) + ".tot")), 416u);
    ASSERT_EQ(fs::file_size(kData / (Stem(z) + ".r")), 20800u);
    const Tables t = ReadTables(z);
    for (std::size_t i = 0; i < 26; ++i) {
      EXPECT_EQ(t.energies[i], CROSS_SECTION_ENERGIES[i]);
      EXPECT_TRUE(std::isfinite(t.sigma[i]) && t.sigma[i] > 0) << "sigma at row " << i;
      float previous = 0.0f;
      for (std::size_t j = 0; j < 200; ++j) {
        ASSERT_TRUE(std::isfinite(t.angles[i][j]));
        ASSERT_GT(t.angles[i][j], previous) << "row " << i << " node " << j;
        previous = t.angles[i][j];
      }
      EXPECT_EQ(t.angles[i][199], 180.0f);
    }
    // sigma(E) is smooth from 0.1 keV on: its logarithmic slope stays between -2.5 and 1 (heavy
    // atoms and the heavier noble gases have shallow resonant structure below 0.5 keV) and it
    // falls steadily from 1 keV on.
    for (std::size_t i = 3; i + 1 < 26; ++i) {
      const double slope = std::log(t.sigma[i + 1] / t.sigma[i]) /
                           std::log(CROSS_SECTION_ENERGIES[i + 1] / CROSS_SECTION_ENERGIES[i]);
      EXPECT_LT(slope, i >= 12 ? 0.0 : 1.0) << "row " << i;
      EXPECT_GT(slope, -2.5) << "row " << i;
    }
  }
}

TEST(ElasticTables, RegeneratingALightAndAHeavyElementReproducesTheShippedFiles) {
  const std::vector<std::size_t> rows = {3, 12, 21, 25};  // 0.1, 1, 10 and 30 keV
  std::vector<double> energies;
  for (std::size_t row : rows) energies.push_back(CROSS_SECTION_ENERGIES[row]);
  for (int z : {6, 79}) {
    SCOPED_TRACE(z);
    const Tables shipped = ReadTables(z);
    const ElementTableRows fresh = ComputeElementTables(z, energies);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_NEAR(fresh.sigma[i] / shipped.sigma[rows[i]], 1.0, 1e-6) << energies[i] << " keV";
      for (std::size_t j = 0; j < 199; ++j) {
        EXPECT_NEAR(fresh.angles[i][j] / shipped.angles[rows[i]][j], 1.0, 1e-5)
            << energies[i] << " keV, node " << j;
      }
    }
  }
}

TEST(DiracPartialWaves, ResultsDoNotDependOnTheNumericalChoices) {
  struct Choice {
    const char* name;
    PhaseShiftOptions options;
  };
  const PhaseShiftOptions production = TableOptions().phaseShifts;
  PhaseShiftOptions finerSteps = production;
  finerSteps.tolerance = 1e-11;
  PhaseShiftOptions fartherMatch = production;
  fartherMatch.potentialCutoff = 1e-10;
  fartherMatch.radiusScale = 1.3;
  PhaseShiftOptions morePartialWaves = production;
  morePartialWaves.negligible = 1e-13;
  for (auto [z, energy] : {std::pair{79, 10.0}, std::pair{13, 1.0}}) {
    SCOPED_TRACE(::testing::Message() << "Z " << z << " at " << energy << " keV");
    const AtomicField field(z, HartreeFromKeV(energy), true);
    const AngularDistribution reference =
        ComputeDistribution(ComputePhaseShifts(field, production));
    // The cross section from the phase shifts equals the integral of the computed DCS.
    EXPECT_NEAR(reference.sigmaIntegrated / reference.sigmaPartialWaves, 1.0, 1e-5);
    for (const Choice& choice :
         {Choice{"finer steps", finerSteps}, Choice{"farther matching radius", fartherMatch},
          Choice{"more partial waves", morePartialWaves}}) {
      SCOPED_TRACE(choice.name);
      const AngularDistribution other =
          ComputeDistribution(ComputePhaseShifts(field, choice.options));
      EXPECT_NEAR(other.sigmaPartialWaves / reference.sigmaPartialWaves, 1.0, 1e-5);
      for (double p : {0.05, 0.5, 0.9, 0.98}) {
        EXPECT_NEAR(AngleAtProbability(other, p) / AngleAtProbability(reference, p), 1.0, 1e-4)
            << "P = " << p;
      }
    }
  }
}

TEST(DiracPartialWaves, LightAtomsAtHighEnergyApproachTheBornLimit) {
  // Without exchange, the exact cross section of H and He at 30 keV is within a per cent of the
  // first Born approximation of the same field; for carbon the higher-order terms already show.
  for (auto [z, tolerance] : {std::pair{1, 0.01}, std::pair{2, 0.01}, std::pair{6, 0.05}}) {
    SCOPED_TRACE(z);
    const double energy = HartreeFromKeV(30);
    const AtomicField field(z, energy, false);
    const double exact = ComputeDistribution(ComputePhaseShifts(field)).sigmaPartialWaves;
    EXPECT_NEAR(exact / BornTotalCrossSection(z, energy), 1.0, tolerance);
    // From carbon on, the engine's screened Rutherford form (with its empirical screening
    // radius) lies within 30 %; for H and He that screening radius does not fit.
    if (z >= 6) {
      const double rutherfordBohr2 = RutherfordTotalCrossSection(z, 30) / (kBohrNm * kBohrNm);
      EXPECT_NEAR(exact / rutherfordBohr2, 1.0, 0.3);
    }
  }
}

// The atom in its solid (muffin tin): the Wigner-Seitz radius from the element's density, the
// potential continuous and zero at it and beyond, and the total cross section smaller (nothing
// scatters beyond the sphere).
TEST(DiracPartialWaves, TheMuffinTinFieldEndsAtTheWignerSeitzRadius) {
  const double radius = WignerSeitzRadius(79);
  EXPECT_NEAR(radius, 3.01, 0.02);  // gold: 19.3 g/cm³, 197 g/mol
  const double energy = HartreeFromKeV(1.0);
  const AtomicField free(79, energy, true), solid(79, energy, true, radius);
  EXPECT_EQ(solid.Potential(radius), 0.0);
  EXPECT_EQ(solid.Potential(radius + 1), 0.0);
  EXPECT_NEAR(solid.StaticPotential(radius * (1 - 1e-9)), 0.0, 1e-6);
  const double sigmaFree = ComputeDistribution(ComputePhaseShifts(free)).sigmaPartialWaves;
  const double sigmaSolid = ComputeDistribution(ComputePhaseShifts(solid)).sigmaPartialWaves;
  EXPECT_LT(sigmaSolid, sigmaFree);
  EXPECT_GT(sigmaSolid, 0.5 * sigmaFree);
}

}  // namespace
