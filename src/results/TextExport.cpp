#include "results/TextExport.h"

#include <string>

#include "simulation/simul.h"

namespace {

const char* YesNo(int flag) {
  return flag ? "yes" : "no";
}

}  // namespace

void WriteTrajectoriesText(std::ostream& out, const Simulation& point) {
  const std::string rule(65, '-');
  int index = 0;
  for (const Trajectory& t : point.trajectories) {
    out << '\t' << rule << '\t' << '\n';
    out << '\t' << "Trajectory" << '\t' << index++ << '\n' << '\n';
    out << "BackScattered\tTransmitted\tDetected\tDisplayed\tNb Collisions\tMax Depth\t"
           "Mean Free Path\tMean dE/dS\tMean Phi\tMean Theta\tMean Position\n";
    out << YesNo(t.backscattered) << '\t' << YesNo(t.transmitted) << '\t' << YesNo(t.detected)
        << '\t' << YesNo(t.retained) << '\t' << t.collisionCount << '\t' << t.maxDepth << '\t'
        << t.meanFreePath << '\t' << t.meanEnergyLoss << '\t' << t.meanPhi << '\t' << t.meanTheta
        << '\t' << '(' << t.meanX << ',' << t.meanY << ',' << t.meanZ << ')' << '\t' << '\n';
    if (!t.points.empty()) {
      out << '\n' << "X\tY\tZ\tRx\tRy\tRz\tEnergy\tRegion\n";
      for (const TrajectoryPoint& p : t.points) {
        out << p.x << '\t' << p.y << '\t' << p.z << '\t' << p.cx << '\t' << p.cy << '\t' << p.cz
            << '\t' << p.energy << '\t' << (p.region ? p.region->name : std::string()) << '\n';
      }
    }
    out << rule;
  }
}

void WriteBeByPositionText(std::ostream& out, const Simulation& holder) {
  const int count = static_cast<int>(holder.beByPosition.size());
  const bool sensor =
      holder.useSensor && holder.sensorBeByPosition.size() == holder.beByPosition.size();
  // The position step is computed in single precision, as the display computes it.
  const float step =
      count > 0 ? static_cast<float>((holder.scanTo - holder.scanFrom) / count) : 0.0f;
  out << "BE by position" << '\n' << "Position (nm)" << '\t' << "BE Coeff";
  if (sensor) out << '\t' << "Position (nm)" << '\t' << "BE Coeff";
  out << '\n';
  for (int i = 0; i < count; ++i) {
    const double position = holder.scanFrom + i * static_cast<double>(step);
    out << position << '\t' << holder.beByPosition[static_cast<std::size_t>(i)];
    if (sensor)
      out << '\t' << position << '\t' << holder.sensorBeByPosition[static_cast<std::size_t>(i)];
    out << '\n';
  }
}

bool WriteXRayText(std::ostream& out, const Simulation& point, const std::string& symbol,
                   bool radial) {
  const Element_Info* found = nullptr;
  for (const Region& region : point.regions) {
    for (const Element_Info& e : region.elements) {
      if (!found && symbol == e.symbol.data()) found = &e;
    }
  }
  if (!found || !found->HasXRayArrays()) return false;
  const Element_Info& e = *found;
  const auto& generated = radial ? e.radialGenerated : e.depthGenerated;
  const auto& emitted = radial ? e.radialEmitted : e.depthEmitted;
  static constexpr const char* kTotals[3] = {"Ka1: ", "La1: ", "Ma1: "};
  static constexpr const char* kHeaders[3] = {"\tIntensity: K\tIntensity K ABS",
                                              "\tIntensity: LIII\tIntensity: LIII ABS",
                                              "\tIntensity: MV\tIntensity: MV ABS"};
  out << (radial ? "Radial Distribution of " : "PRZ of ") << symbol << '\n';
  out << "Intensities:" << '\n';
  for (std::size_t line = 0; line < 3; ++line) {
    if (e.generatedIntensity[line] == 0) continue;
    out << kTotals[line] << e.generatedIntensity[line] << " ABS: " << e.emittedIntensity[line]
        << '\n';
  }
  out << (radial ? "Distance(nm)" : "Depth(nm)");
  for (std::size_t line = 0; line < 3; ++line) {
    if (e.generatedIntensity[line] != 0) out << kHeaders[line];
  }
  out << '\n';
  const std::size_t slices = generated[0].size();
  for (std::size_t i = 0; i < slices; ++i) {
    out << static_cast<double>(i) * point.xrayDepthStep;
    for (std::size_t line = 0; line < 3; ++line) {
      if (e.generatedIntensity[line] == 0) continue;
      out << '\t' << generated[line][i] << '\t' << emitted[line][i];
    }
    out << '\n';
  }
  return true;
}

bool WriteDepositionText(std::ostream& out, const Simulation& point) {
  const int nx = point.deposDivisions[0], ny = point.deposDivisions[1],
            nz = point.deposDivisions[2];
  if (point.EnergyGrid.empty() || nx <= 0 || ny <= 0 || nz <= 0 ||
      point.EnergyGrid.size() != static_cast<std::size_t>(nx) * ny * nz) {
    return false;
  }
  const double w = point.lateralRange, d = point.maximumRange;
  auto cell = [&](int i, int j, int k) {
    return point.EnergyGrid[static_cast<std::size_t>(i + nx * (j + ny * k))];
  };
  auto header = [&] {
    for (int i = 0; i < nx; ++i) out << '\t' << (-w / 2 + i * w / nx) << "nm";
  };
  out << "Energy Density Distribution\n"
      << "Maximum Energy Density:" << point.MaxEnergyDensity << '\n'
      << '\n';
  out << "Division Sizes\n";
  out << "X :" << w / nx << " nm for " << nx << " divisions.\n";
  out << "Y :" << w / ny << " nm for " << ny << " divisions.\n";
  out << "Z :" << d / nz << " nm for " << nz << " divisions.\n";
  out << "X Range From:" << -w / 2 << " To: " << w / 2 << "nm" << '\n';
  out << "Y Range From:" << -w / 2 << " To: " << w / 2 << "nm" << '\n';
  out << "Z Range From: 0 To: " << d << "nm" << '\n';
  out << "XZ planes\n";
  for (int j = 0; j < ny; ++j) {
    out << "XZ plane " << j << "\tY Position: " << (-w / 2 + j * w / ny) << "nm\n";
    header();
    for (int k = 0; k < nz; ++k) {
      out << '\n' << k * d / nz << "nm";
      for (int i = 0; i < nx; ++i) out << '\t' << cell(i, j, k);
    }
    out << '\n';
  }
  out << "\nXY planes\n";
  for (int k = 0; k < nz; ++k) {
    out << "XY plane " << k << "\tZ Position: " << k * d / nz << "nm\n";
    header();
    out << '\n';
    for (int j = 0; j < ny; ++j) {
      out << (-w / 2 + j * w / ny) << "nm";
      for (int i = 0; i < nx; ++i) out << '\t' << cell(i, j, k);
      out << '\n';
    }
  }
  return true;
}
