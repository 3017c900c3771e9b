// Fits the parameters of the "Mott by Equation (Varnet and Lisske)" models to the tabulated
// Dirac partial-wave cross sections of data/INT, for every element Z = 1 … 94 whose parameters
// are not published, and writes the compiled parameter table.
//
//   fit_mott_parameters [--data FOLDER] [--out FILE] [--threads N]
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ElementTables.h"
#include "MottFit.h"
#include "models/Element.h"
#include "models/ElementTables.h"
#include "models/elastic/ElasticCommon.h"
#include "simulation/io/LittleEndian.h"
#include "simulation/io/SafeFile.h"

namespace {

namespace fs = std::filesystem;
using elastic::MottParameters;

// The published columns, kept exactly as printed.
struct Published {
  int z;
  // The column as printed, copied verbatim into the generated source so published values are never
  // reformatted.
  const char* text;
  // The same numbers as values, used for the deviation report and as fit starting points.
  MottParameters values;
};
// Entries are in ascending Z; NearestPublished depends on that order only for breaking ties.
const Published kPublished[] = {
    {1,
     "-0.0118596, -0.00367177, -0.00335245, 1.0143, 0.671536, -0.43577, -0.166583, -2.26417, "
     "2.4519, 0.734357",
     {-0.0118596, -0.00367177, -0.00335245, 1.0143, 0.671536, -0.43577, -0.166583, -2.26417, 2.4519,
      0.734357}},
    {6,
     "0.0732596, 0.0360405, 0.000398604, 0.920785, -1.07404, 0.21025, -1.98752, -0.95397, 2.66064, "
     "1.27521",
     {0.0732596, 0.0360405, 0.000398604, 0.920785, -1.07404, 0.21025, -1.98752, -0.95397, 2.66064,
      1.27521}},
    {13,
     "0.0163738, 0.0103891, -0.00129698, 0.793724, -0.110343, -0.112958, -0.699692, -2.4394, "
     "1.06224, 1.39137",
     {0.0163738, 0.0103891, -0.00129698, 0.793724, -0.110343, -0.112958, -0.699692, -2.4394,
      1.06224, 1.39137}},
    {29,
     "-0.197403, -0.0863314, -0.0034583, 0.900978, 4.66118, -1.89681, 4.64528, -7.28632, 0.337173, "
     "1.28093",
     {-0.197403, -0.0863314, -0.0034583, 0.900978, 4.66118, -1.89681, 4.64528, -7.28632, 0.337173,
      1.28093}},
    {79,
     "-0.0113951, -0.0179441, 0.00331612, 0.669986, 1.34302, -0.248483, 0.575012, -4.10617, "
     "0.11401, 2.11523",
     {-0.0113951, -0.0179441, 0.00331612, 0.669986, 1.34302, -0.248483, 0.575012, -4.10617, 0.11401,
      2.11523}},
    {94,
     "0.0232879, -0.000657996, 0.00421639, 0.642327, 0.975115, -0.0224433, 0.0337762, -3.69149, "
     "0.085332, 2.38554",
     {0.0232879, -0.000657996, 0.00421639, 0.642327, 0.975115, -0.0224433, 0.0337762, -3.69149,
      0.085332, 2.38554}},
};

// Linear search; nullptr means the element's parameters must be fitted.
const Published* PublishedFor(int z) {
  for (const Published& p : kPublished) {
    if (p.z == z) return &p;
  }
  return nullptr;
}

// Ties keep the earlier, lower-Z entry: Z = 21 is 8 away from both 13 and 29 and gets the Z = 13
// column, while Z = 9 gets Z = 6.
const Published& NearestPublished(int z) {
  const Published* best = &kPublished[0];
  for (const Published& p : kPublished) {
    if (std::abs(p.z - z) < std::abs(best->z - z)) best = &p;
  }
  return *best;
}

// Reads the whole file as bytes; a file that cannot be read gives fewer bytes than expected, and
// LoadFitData's size check rejects that.
std::vector<unsigned char> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tables of one element between 0.1 keV and just below 30 keV (the fitted forms hand over to the
// screened Rutherford forms at 30 keV), at the nodes of the central part of the distribution
// (P = 0.045 … 0.81), the two nodes around the median weighted up. The two-parameter angular
// form cannot follow the backward bump of slow electrons in heavy atoms; letting those far
// quantiles into the fit would pull the whole distribution off.
elastic::FitData LoadFitData(const fs::path& folder, int z) {
  Element_Info element;
  // Element_Info supplies the data-file stem from the two-character symbol of element Z.
  std::strncpy(element.symbol.data(), ElementPropertyTable()[z].symbol, 2);
  const auto total = ReadAll(folder / (element.DataFileStem() + ".tot"));
  const auto angles = ReadAll(folder / (element.DataFileStem() + ".r"));
  // 416 bytes is 26 records of two doubles (16 bytes each), and 20800 is 26 rows of 200 floats
  // (800 bytes each).
  if (total.size() != 416 || angles.size() != 20800) {
    throw std::runtime_error("incomplete tables for Z = " + std::to_string(z));
  }
  const auto nodes = elastic::ProbabilityNodes();
  std::vector<int> chosen;
  // Nodes 5, 10, … 90 (P = 0.045 … 0.81) plus node 56. The median is then bracketed by nodes 55
  // (0.495) and 56 (0.504), which get weight 30.
  for (int k = 5; k <= 90; k += 5) chosen.push_back(k);
  chosen.push_back(56);
  elastic::FitData data;
  for (int k : chosen) {
    data.probabilities.push_back(nodes[k - 1]);
    data.weights.push_back(k == 55 || k == 56 ? 30.0 : 1.0);
  }
  for (std::size_t i = 0; i < 26; ++i) {
    const double energy = CROSS_SECTION_ENERGIES[i];
    // Table rows outside 0.1 keV <= E < MOTT_LIMIT_KEV are skipped, so data can hold fewer than 26
    // energies and its indices need not match table rows.
    if (energy < 0.1 || energy >= MOTT_LIMIT_KEV) continue;
    data.energiesKeV.push_back(energy);
    // The second double of record i is sigma in 0.01 nm^2; the factor 0.01 converts it to nm^2 for
    // FittedTotal.
    data.sigmaNm2.push_back(0.01 * LoadDoubleLE(&total[16 * i + 8]));
    std::vector<double> row;
    // Float k-1 of row i is the angle at node k.
    for (int k : chosen) row.push_back(LoadFloatLE(&angles[800 * i + 4 * (k - 1)]));
    data.angles.push_back(row);
  }
  return data;
}

// Worst relative deviations of sigma and of the median angle between 0.2 and 30 keV.
std::pair<double, double> Deviations(int z, const elastic::FitData& data, const MottParameters& p,
                                     const fs::path& folder) {
  // The angle table is read again because data keeps only the chosen nodes and its row index may
  // differ from the table's.
  const auto angles = ReadAll(folder / ([&] {
                                Element_Info e;
                                std::strncpy(e.symbol.data(), ElementPropertyTable()[z].symbol, 2);
                                return e.DataFileStem();
                              }() + ".r"));
  double sigmaWorst = 0.0, medianWorst = 0.0;
  for (std::size_t i = 0; i < data.energiesKeV.size(); ++i) {
    const double e = data.energiesKeV[i];
    if (e < 0.2) continue;
    sigmaWorst = std::max(sigmaWorst,
                          std::fabs(elastic::FittedTotal(z, e, p[8], p[9]) / data.sigmaNm2[i] - 1));
    // The tabulated median lies between the nodes at 0.495 and 0.504; interpolate.
    std::size_t row = 0;
    while (CROSS_SECTION_ENERGIES[row] != e) ++row;
    // The row is found by exact equality with CROSS_SECTION_ENERGIES, which holds because the data
    // energies were copied from that array.
    const double below = LoadFloatLE(&angles[800 * row + 4 * 54]);
    const double above = LoadFloatLE(&angles[800 * row + 4 * 55]);
    // The fraction is (0.5 - 0.495) / 0.009, about 0.556 of the way from node 55 to node 56.
    const double median = below + (0.5 - 0.495) / 0.009 * (above - below);
    medianWorst = std::max(medianWorst, std::fabs(elastic::FittedAngle(p, e, 0.5) / median - 1));
  }
  return {sigmaWorst, medianWorst};
}

std::string Format(const MottParameters& p) {
  std::ostringstream out;
  // Six significant digits, separated by ", " like the published text.
  out.precision(6);
  for (std::size_t i = 0; i < p.size(); ++i) out << (i ? ", " : "") << p[i];
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  fs::path folder = "data/INT";
  fs::path output = "src/models/elastic/MottFitParameters.cpp";
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  // Options are read as flag-value pairs: an unknown flag skips its value, and a trailing flag
  // without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--data")
      folder = argv[i + 1];
    else if (arg == "--out")
      output = argv[i + 1];
    else if (arg == "--threads")
      threads = static_cast<unsigned>(std::atoi(argv[i + 1]));
  }
  // Indexed by Z with slot 0 unused, so the output comes in Z order whatever order the threads
  // finish in.
  std::vector<std::string> lines(95);
  std::atomic<int> next{1};
  std::mutex printing;
  double sigmaWorst = 0.0, medianWorst = 0.0;
  int sigmaWorstZ = 0, medianWorstZ = 0;
  auto worker = [&] {
    // next++ hands each Z to exactly one worker; loading and fitting run outside the lock, in
    // parallel.
    for (int z = next++; z <= 94; z = next++) {
      const elastic::FitData data = LoadFitData(folder, z);
      const Published* published = PublishedFor(z);
      // Published elements keep their values; the others are fitted starting from the nearest
      // published column.
      const MottParameters p =
          published ? published->values
                    : elastic::FitMottParameters(z, data, NearestPublished(z).values);
      const auto [sigma, median] = Deviations(z, data, p, folder);
      // The lock serialises writes to lines, to stderr and to the worst-case trackers, which all
      // workers share.
      std::lock_guard<std::mutex> lock(printing);
      lines[static_cast<std::size_t>(z)] =
          "    {{" + (published ? std::string(published->text) : Format(p)) +
          "}},  // Z = " + std::to_string(z) + (published ? " (published)" : "");
      std::fprintf(stderr, "Z %2d %s  sigma within %5.2f %%, median angle within %5.2f %%\n", z,
                   published ? "published" : "fitted   ", 100 * sigma, 100 * median);
      // Only fitted elements compete for the worst-case summary.
      if (!published && sigma > sigmaWorst) {
        sigmaWorst = sigma;
        sigmaWorstZ = z;
      }
      if (!published && median > medianWorst) {
        medianWorst = median;
        medianWorstZ = z;
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (auto& thread : pool) thread.join();
  std::fprintf(stderr,
               "fitted elements, 0.2-30 keV: worst sigma %.2f %% (Z = %d), worst median "
               "angle %.2f %% (Z = %d)\n",
               100 * sigmaWorst, sigmaWorstZ, 100 * medianWorst, medianWorstZ);

  std::ostringstream source;
  source
      << "#include \"models/elastic/MottFitParameters.h\"\n\n"
         "// Parameters of the fitted Mott cross sections, one column per element: p0 … p7 of the\n"
         "// angular distribution, then a and b of the total cross section. The columns marked\n"
         "// published are the literature values; the others are least-squares fits to our own "
         "Dirac\n"
         "// partial-wave tables (data/INT) between 0.1 and 30 keV, made by\n"
         "// tools/elastic/fit_mott_parameters, which writes this file.\n"
         "// clang-format off\n"
         "const std::array<MottFitColumn, MOTT_FIT_ELEMENTS> MOTT_FIT_PARAMETERS = {{\n";
  for (int z = 1; z <= 94; ++z) source << lines[static_cast<std::size_t>(z)] << "\n";
  // The generated HasMottFit treats a column whose b (values[9]) is zero as absent.
  source << "}};\n// clang-format on\n\nbool HasMottFit(int z) {\n"
            "  return z >= 1 && z <= MOTT_FIT_ELEMENTS && MOTT_FIT_PARAMETERS[z - 1].values[9] != "
            "0.0;\n"
            "}\n";
  std::string error;
  // The source goes through WriteFileAtomically; on failure the error goes to stderr and the exit
  // code is 1.
  if (!WriteFileAtomically(
          output.string(), [&](std::ostream& out) { out << source.str(); }, &error, false)) {
    std::fprintf(stderr, "fit_mott_parameters: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
