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
