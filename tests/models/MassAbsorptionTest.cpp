#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "models/Composition.h"
#include "models/absorption/MassAbsorption.h"
#include "models/xray/EmissionPath.h"
#include "simulation/io/ProgramPaths.h"
#include "simulation/record/simul.h"

namespace {

namespace fs = std::filesystem;

// Low-energy tables whose every number tells where it stands: 1000·Z + column for kcoeff.prn,
// 2000·Z + 10·column for lcoeff.prn (rows Z = 3 … 94).
class LowEnergyTables : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("quorel-mac-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "INT");
    SetProgramDirectory(folder_);
    Write("kcoeff.prn", 7, [](int z, int c) { return 1000.0 * z + c; });
    Write("lcoeff.prn", 10, [](int z, int c) { return 2000.0 * z + 10.0 * c; });
  }
  void TearDown() override {
    SetProgramDirectory({});
    fs::remove_all(folder_);
  }
  template <class Value>
  void Write(const std::string& name, int columns, Value value, int lastZ = 94) {
    std::ofstream out(folder_ / "INT" / name);
    for (int z = 3; z <= lastZ; ++z) {
      for (int c = 1; c <= columns; ++c) out << value(z, c) << (c == columns ? "\n" : " ");
    }
  }
  fs::path folder_;
};

TEST_F(LowEnergyTables, InterpolatesBetweenTheTabulatedLineEnergies) {
  // Exactly on 0.183 keV: column 1 of kcoeff.prn.
  EXPECT_EQ(HenkeEbisuMac(0.183f, 26), 26001.0f);
  // 0.452 keV (lcoeff.prn column 1) to 0.525 keV (kcoeff.prn column 4), half way.
  const float half = static_cast<float>((0.452 + 0.525) / 2);
  EXPECT_NEAR(HenkeEbisuMac(half, 26), (52010.0 + 26004.0) / 2, 0.05);
  // Below 0.183 keV: log-log from 0.277 and 0.392 keV (columns 2 and 3), not from 0.183 keV.
  const double slope = std::log(26003.0 / 26002.0) / std::log(0.392 / 0.277);
  EXPECT_NEAR(HenkeEbisuMac(0.15f, 26), 26002.0 * std::exp(slope * std::log(0.15 / 0.277)), 0.05);
  // Above 1.012 keV: linear from 0.93 and 1.012 keV (lcoeff.prn columns 8 and 9).
  EXPECT_NEAR(HenkeEbisuMac(1.05f, 26), 52080.0 + 10.0 / 0.082 * (1.05 - 0.93), 0.05);
  // MassAbsorption sends 1.05 keV to the parametrisation instead.
  EXPECT_EQ(MassAbsorption(1.05f, 26), ParametrisedMac(12.3981f / 1.05f, 26));
  EXPECT_EQ(MassAbsorption(0.183f, 26), 26001.0f);
  // Outside the tables.
  for (const auto& [energy, z] : {std::pair{0.5f, 2}, {0.5f, 95}, {1.7f, 26}}) {
    EXPECT_EQ(HenkeEbisuMac(energy, z), -1.0f) << energy << " keV, Z = " << z;
  }
}

TEST_F(LowEnergyTables, MissingOrDamagedTablesAbsorbEverything) {
  Write(
      "lcoeff.prn", 10, [](int, int) { return 1.0; }, 20);  // ends at Z = 20
  MacProblems problems;
  EXPECT_EQ(HenkeEbisuMac(0.5f, 26, &problems), 0.0f);
  EXPECT_EQ(HenkeEbisuMac(0.183f, 26, &problems), 26001.0f);  // kcoeff.prn alone is enough here
  EXPECT_FALSE(problems.tablesMissing);                       // damaged, not missing: logged only

  fs::remove(folder_ / "INT" / "kcoeff.prn");
  EXPECT_EQ(HenkeEbisuMac(0.5f, 26), 0.0f);
  EXPECT_EQ(HenkeEbisuMac(2.0f, 26, &problems), 0.0f);  // noted before the energy is looked at
  EXPECT_TRUE(problems.tablesMissing);

  // Oxygen K (0.525 keV) in silicon now has no coefficient: a photon from below the surface
  // never leaves.
  Simulation s;
  auto region = std::make_unique<Region>();
  DefineElementsFromFormula(*region, "SiO2", s, false);
  s.regions.push_back(std::move(region));
  LayOut(s, {100}, MultiLayer, true, 0);
  EXPECT_EQ(BuildAbsorptionTable(s), "Kcoeff.prn or Lcoeff.prn not found!");
  const Region& r = *s.regions.begin();
  const Element_Info& oxygen = *std::next(r.elements.begin());
  ASSERT_EQ(oxygen.z, 8);
  EXPECT_EQ(s.absorptionTable[7][13][0], 0.0f);
  EXPECT_EQ(EmissionFactor(s, oxygen, 0, 0.0, 50.0, r), 0.0);
  EXPECT_EQ(EmissionFactor(s, oxygen, 0, 0.0, 0.0, r), 1.0);
}

TEST(ZaluzecMac, WindowMaterialsFollowTheirPowerLaws) {
  const auto at = [](double keV) { return static_cast<float>(12.3981 / keV); };
  const float lambda277 = at(0.277), lambda300 = at(0.3);
  EXPECT_NEAR(ZaluzecMac(lambda277, 6), 0.2572 * std::pow(lambda277, 2.404), 1e-2);
  EXPECT_NEAR(ZaluzecMac(lambda300, 6), 4.129 * std::pow(lambda300, 2.529), 1e-1);
  EXPECT_NEAR(ZaluzecMac(at(1.0), 13), 1.286 * std::pow(at(1.0), 2.712), 1e-2);
  EXPECT_NEAR(ZaluzecMac(at(0.5), 14),
              2278 - 527 * at(0.5) + 39.83 * std::pow(at(0.5), 2) - 0.2407 * std::pow(at(0.5), 3),
              1e-1);
  EXPECT_NEAR(ZaluzecMac(at(5.0), 1), 2.937 * std::pow(at(5.0), 0.27795), 1e-5);
  EXPECT_EQ(ZaluzecMac(at(50.0), 1), 0.0f);
  EXPECT_EQ(ZaluzecMac(at(0.5), 26), -1.0f);
  // Outside 185 … 1487 eV the general coefficients apply.
  EXPECT_EQ(ZaluzecMac(at(3.0), 14),
            MassAbsorption(static_cast<float>(12398.1 / at(3.0) * 1e-3), 14));
}

// Heinrich's parametrisation against the values it gives in the literature for common lines
// (K. F. J. Heinrich 1986, evaluated with the same coefficients): line energy eV, absorber, μ/ρ.
TEST(ParametrisedMac, ReproducesHeinrichsValues) {
  const struct {
    const char* line;
    double eV;
    int absorber;
    double mu;
  } cases[] = {{"Cu Ka in Fe", 8047.8, 26, 306.0}, {"Al Ka in Cu", 1486.9, 29, 4765},
               {"Si Ka in Si", 1740.0, 14, 347.2}, {"Cu Ka in Cu", 8047.8, 29, 52.4},
               {"Ni Ka in Fe", 7478.1, 26, 370.2}, {"Fe Ka in Ni", 6403.9, 28, 92.3},
               {"Al Ka in Al", 1486.9, 13, 397.7}, {"Mg Ka in Al", 1253.6, 13, 635.1},
               {"Cu La in Cu", 929.5, 29, 1584},   {"Ag La in Ag", 2984.4, 47, 516.8},
               {"Au La in Au", 9713.0, 79, 127.2}, {"Au Ma in Au", 2121.6, 79, 1060.5},
               {"Si Ka in Au", 1740.0, 79, 1641}};
  for (const auto& c : cases) {
    const float lambda = static_cast<float>(12.3981 / (c.eV * 1e-3));
    EXPECT_NEAR(ParametrisedMac(lambda, c.absorber), c.mu, 0.004 * c.mu) << c.line;
  }
  EXPECT_EQ(ParametrisedMac(1.0f, 0), -1.0f);
  EXPECT_EQ(ParametrisedMac(1.0f, 101), -1.0f);
  // Below uranium's N1 edge (1.44 keV) the coefficient falls off from 1.02 times its value at
  // the edge towards the cutoff energy, instead of jumping.
  const double edge = MAC_EDGE_TABLE[92][9];
  const float justAbove = ParametrisedMac(static_cast<float>(12.3981 / (edge + 1e-4)), 92);
  const float justBelow = ParametrisedMac(static_cast<float>(12.3981 / (edge - 1e-4)), 92);
  EXPECT_NEAR(justBelow / justAbove, 1.02, 0.005);
  EXPECT_GT(ParametrisedMac(12.3981f / 1.2f, 92), 0.0f);
}

TEST(MacEdgeTable, KeepsTheReferenceRowsAndCoversEveryElement) {
  const std::array<double, 10> copper = {8.9786,   1.09606,  0.950968, 0.931068, 0.119796,
                                         0.073598, 0.073598, 0,        0,        0};
  const std::array<double, 10> gold = {80.7222, 14.3523, 13.7331, 11.9183, 3.42478,
                                       3.14769, 2.74291, 2.29102, 2.20562, 0.758774};
  EXPECT_EQ(MAC_EDGE_TABLE[29], copper);
  EXPECT_EQ(MAC_EDGE_TABLE[79], gold);
  EXPECT_EQ(MAC_EDGE_TABLE[8][0], 0.531982);
  EXPECT_EQ(MAC_EDGE_TABLE[8][1], 0.023699);
  EXPECT_EQ(MAC_EDGE_TABLE[14][3], 0.099197);
  EXPECT_EQ(MAC_EDGE_TABLE[47][9], 0.095197);
  for (std::size_t z = 1; z <= 100; ++z) {
    EXPECT_GT(MAC_EDGE_TABLE[z][0], 0.0) << z;
    for (std::size_t e = 1; e < 10; ++e) {
      // Edges fall from K down; a missing edge is 0 and so are all below it.
      if (MAC_EDGE_TABLE[z][e] > 0) {
        EXPECT_LE(MAC_EDGE_TABLE[z][e], MAC_EDGE_TABLE[z][e - 1]) << z << ' ' << e;
      }
    }
  }
}

// The shipped low-energy tables: complete, positive, and close to an independent compilation.
TEST(ShippedAbsorptionTables, AreCompleteAndPhysical) {
  for (const auto& [name, columns] : {std::pair{"kcoeff.prn", 7}, {"lcoeff.prn", 10}}) {
    std::ifstream in(ProgramDirectory() / "INT" / name);
    ASSERT_TRUE(in) << name;
    int count = 0;
    for (double v; in >> v; ++count) EXPECT_GT(v, 0.0) << name << " number " << count;
    EXPECT_TRUE(in.eof()) << name;
    EXPECT_EQ(count, 92 * columns) << name;
  }
  MacProblems problems;
  // Soft lines against an independent compilation (Kissel's photoabsorption with scattering, as
  // tabulated by xraylib 4.0): within 10 % away from edges.
  const struct {
    const char* line;
    float keV;
    int z;
    double mu;
  } cases[] = {{"O Ka in Si", 0.5249f, 14, 8160},  {"O Ka in Fe", 0.5249f, 26, 4133},
               {"O Ka in Al", 0.5249f, 13, 6226},  {"N Ka in Fe", 0.3924f, 26, 7451},
               {"Fe La in Fe", 0.7050f, 26, 2191}, {"Cu La in Cu", 0.9295f, 29, 1614},
               {"Ni La in Ni", 0.8515f, 28, 1852}, {"Na Ka in Si", 1.0410f, 14, 1412}};
  for (const auto& c : cases) {
    EXPECT_NEAR(MassAbsorption(c.keV, c.z, &problems), c.mu, 0.10 * c.mu) << c.line;
  }
  EXPECT_FALSE(problems.tablesMissing);
}

}  // namespace
