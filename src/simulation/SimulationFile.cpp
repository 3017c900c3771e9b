// The tagged binary record of a Simulation (".sim" settings, ".quo" results, ".quo.bak"
// backups). Every block starts with a 16-byte tag that the reader searches for, so unknown
// bytes between blocks are skipped; fields added in later versions are read only from records
// that hold them.
#include "simulation/SimulationFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>

#include "boost_logging/Logging.h"
#include "models/ElementTables.h"
#include "models/SelectModels.h"
#include "simulation/BinaryStream.h"
#include "simulation/quorel_error.h"
#include "simulation/simul.h"

namespace {

// Read codes: the number of the first part of a record that is missing.
enum Code : int {
  // Codes count up from 1 in the order read meets the blocks; read returns 0 for a complete record
  // or the code of the first block it could not get, and kTagNames holds the name of code c at
  // index c - 1.
  kVersion = 1,
  kStatus,
  kSaveSetup,
  kBeCoeff,
  kPhysModels,
  kMicroSetup,
  kXRay,
  kSimOptions,
  kDisplayOptions,
  kRegionInfo,
  kEnergyByPos,
  kDistSelect,
  kDistNumPts,
  kIntSimData,
  kScaleGrid,
  kRegionData,
  kTrajData,
  kDistData,
  kIntensityDist,
  kRegularDist,
  kDzMax,
  kDenr,
  kDent,
  kDrsr,
  kDncr,
  kDepos,
  kDbang,
  kDangleEnergy
};

// Tag names of the read codes, code 1 (VERSION) first.
constexpr const char* kTagNames[] = {
    "VERSION",       "STATUS",      "SAVESETUP",      "BECOEFF",     "PHYSMODELS",  "MICROSETUP",
    "XRAY",          "SIMOPTIONS",  "DISPLAYOPTIONS", "REGIONINFO",  "ENERGYBYPOS", "DISTSELECT",
    "DISTNUMPTS",    "INTSIMDATA",  "SCALEGRID",      "REGIONDATA",  "TRAJDATA",    "DISTDATA",
    "INTENSITYDIST", "REGULARDIST", "DZMAX",          "DENR",        "DENT",        "DRSR",
    "DNCR",          "DEPOS",       "DBANG",          "DANGLEENERGY"};
// Ties the name table to the enum: a code added without its name fails to compile.
static_assert(std::size(kTagNames) == kDangleEnergy);

// Valid only for codes 1 to kDangleEnergy.
const char* TagName(int code) {
  return kTagNames[code - 1];
}

// A tag is 16 bytes: '*', the name, '%' padding up to 15 characters, then a 0 byte. "VERSION"
// gives "*VERSION" and seven '%'; "DISPLAYOPTIONS" fills the 15 characters with no padding; a
// longer name would be cut by resize.
std::string TagBytes(const std::string& name) {
  std::string tag = "*" + name;
  tag.resize(15, '%');
  tag.push_back('\0');
  return tag;
}

void WriteTag(std::ostream& out, const char* name) {
  const std::string tag = TagBytes(name);
  out.write(tag.data(), 16);
}

const char* const kHits = "Hits (Normalized)";

struct HistogramShape {
  const char* title;
  const char* xLabel;
  const char* yLabel;
};

}  // namespace

// Slides a 16-byte window over the stream one byte at a time and stops right after the first place
// where it equals the tag, so the next read starts at the block's data and any bytes before it are
// skipped. The window starts zeroed, and since a tag begins with '*', a match needs 16 real bytes.
bool FindTag(std::istream& in, const std::string& name) {
  const std::string tag = TagBytes(name);
  char window[16] = {};
  int c;
  while ((c = in.get()) != std::char_traits<char>::eof()) {
    std::memmove(window, window + 1, 15);
    window[15] = static_cast<char>(c);
    if (std::memcmp(window, tag.data(), 16) == 0) return true;
  }
  // Leaves only eofbit set, dropping the failbit that get set at the end, so the caller sees a
  // stream that reached its end rather than a failed one.
  in.clear(std::ios::eofbit);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

void WriteHistogram(std::ostream& out, const Distribution& d) {
  d.Write(out);
}

// A presence flag, 1 or 0, then the histogram only when present; the reader reads a histogram only
// after a flag of 1.
void WritePresent(std::ostream& out, const std::unique_ptr<Distribution>& d) {
  BinaryWriter w(out);
  w.I32(d ? 1 : 0);
  if (d) WriteHistogram(out, *d);
}

// The optional block after an element's X-ray arrays: relative errors of its six totals.
constexpr const char* kXRayErrorTag = "XRAYERROR";

// One element block: the tag, the atomic number, a 3-byte symbol, the constants and fractions, the
// two intensity arrays narrowed to 32-bit floats and the line intensities as doubles; with X-ray
// generation on, the depth and radial arrays and then the XRAYERROR block follow.
void WriteElement(BinaryWriter& w, std::ostream& out, const Element_Info& e, const Simulation& s) {
  WriteTag(out, "ELEMENTDATA");
  w.I32(e.z);
  // The first two characters of the symbol and a 0 byte, whatever the third character holds.
  for (int i = 0; i < 3; ++i) w.Byte(static_cast<std::uint8_t>(i < 2 ? e.symbol[i] : 0));
  for (double v : {e.density, e.atomicWeight, e.ionisationPotential, e.joyLuoK, e.fermiEnergy,
                   e.fermiWaveNumber, e.plasmonEnergy}) {
    w.F64(v);
  }
  w.I32(e.reservedInt);
  for (double v : {e.weightFraction, e.atomicFraction, e.sigmaScratch, e.reservedDouble3}) w.F64(v);
  w.I32(e.atomCount);
  for (double v : e.generatedIntensity) w.F32(static_cast<float>(v));
  for (double v : e.emittedIntensity) w.F32(static_cast<float>(v));
  for (double v : e.lineIntensity) w.F64(v);
  if (s.generateXRay == 1) {
    // A negative division count writes no array values.
    const auto n = static_cast<std::size_t>(std::max(0, s.xrayDepthDivisions));
    for (const auto* family :
         {&e.depthGenerated, &e.depthEmitted, &e.radialGenerated, &e.radialEmitted}) {
      for (const std::vector<double>& array : *family) {
        // Each array is cut or zero-padded to exactly n values, because the reader takes n values
        // per array with no length of its own.
        for (std::size_t i = 0; i < n; ++i) w.F64(i < array.size() ? array[i] : 0.0);
      }
    }
    // The totals' relative errors, in a block of their own that readers which do not know it
    // pass over on their way to the next tag.
    WriteTag(out, kXRayErrorTag);
    for (double v : e.generatedRelativeError) w.F64(v);
    for (double v : e.emittedRelativeError) w.F64(v);
  }
}

}  // namespace

// Writes the header and the VERSION, STATUS and SAVESETUP blocks, then the settings, regions and
// distributions groups as the save flags say. read follows the same order under the same flags
// read back from the record, so a field added here needs its read at the same place there, behind
// a version check for older records.
void Simulation::Write(std::ostream& out) {
  BinaryWriter w(out);
  out.write(SIMULATION_FILE_HEADER, 26);  // 25 characters and the terminating 0
  WriteTag(out, "VERSION");
  w.I32(SIMULATION_FILE_VERSION);
  WriteTag(out, "STATUS");
  w.Byte(static_cast<std::uint8_t>(status));
  WriteTag(out, "SAVESETUP");
  // The flags go into the record so the reader knows which groups follow.
  for (int flag : {saveSettings, saveRegions, saveTrajectories, saveDistributions}) w.I32(flag);

  const auto& d = distributionSettings;
  if (saveSettings) {
    WriteTag(out, "BECOEFF");
    w.F64(backscatterCoefficient);
    WriteTag(out, "PHYSMODELS");
    for (int code :
         {randomGenerator, energyLossModel, totalCrossSectionModel, partialCrossSectionModel,
          directionCosineModel, ionisationCrossSectionModel, ionisationPotentialModel}) {
      w.I32(code);
    }
    WriteTag(out, "MICROSETUP");
    w.F64(tiltDegrees);
    w.F64(beamRadius);
    w.I32(electronCount);
    w.F64(endEnergy);
    w.F64(startEnergy);
    w.F64(energyStep);
    w.I32(lineScan);
    w.F64(scanTo);
    w.F64(scanFrom);
    w.F64(scanStep);
    w.F64(microReserved);
    w.I32(multipleEnergies);
    w.Byte(useSensor);
    w.F64(workingDistance);
    w.F64(divisionSizeX);
    w.F64(divisionSizeY);
    // The sensor values follow only with the sensor on, always SENSOR_MATRIX_SIDE squared of them;
    // zeros stand in when no matrix is allocated, so the block keeps its length.
    if (useSensor) {
      for (int i = 0; i < SENSOR_MATRIX_SIDE * SENSOR_MATRIX_SIDE; ++i) {
        w.F64(sensorMatrix ? sensorMatrix[i] : 0.0);
      }
    }
    WriteTag(out, "XRAY");
    w.I32(generateXRay);
    w.I32(xrayDepthDivisions);
    w.F64(xrayDepthStep);
    w.F64(takeOffAngle);
    w.F32(detectorAzimuth);
    w.F64(maximumRange);
    w.F64(lateralRange);
    WriteTag(out, "SIMOPTIONS");
    w.F64(minimumEnergy);
    for (int v : {displayedTrajectories, backupMinutes, trajectoryRetention, retentionSampling,
                  conservePointData}) {
      w.I32(v);
    }
    WriteTag(out, "DISPLAYOPTIONS");
    for (int v : {showCollisions, trajectoryColoration, displayReserved1, showBackscattered,
                  displayReserved2}) {
      w.I32(v);
    }
    w.F64(trajectoryResolution);
    WriteTag(out, "REGIONINFO");
    w.I32(sampleKind);
    w.F64(sampleBottom);
    w.F64(lateralLimit);
    WriteTag(out, "ENERGYBYPOS");
    for (int v : energyByPosition) w.I32(v);
    WriteTag(out, "DISTSELECT");
    // Ten values; the fourth and the sixth are fixed 1s that the reader reads and discards.
    for (int v : {d[MaxDepthKind].enabled, d[BackscatteredEnergyKind].enabled,
                  d[TransmittedEnergyKind].enabled, 1, d[SurfaceRadiusKind].enabled, 1, dncrEnabled,
                  deposEnabled, d[BackscatteredAngleKind].enabled, d[AngleEnergyKind].enabled}) {
      w.I32(v);
    }
    WriteTag(out, "DISTNUMPTS");
    // The first four distribution kinds' bin counts, by index; the reader fills the same four.
    for (int kind = 0; kind < 4; ++kind) w.I32(d[static_cast<std::size_t>(kind)].numberOfPoints);
    w.I32(collisionPointCount);
    for (int v : deposDivisions) w.I32(v);
    w.I32(d[BackscatteredAngleKind].numberOfPoints);
    w.I32(d[AngleEnergyKind].numberOfPoints);
    w.I32(maxRangeModel);
    w.F64(rangeFactor);
    w.F64(fixedRange);
    w.F64(beAngleMinimum);
    w.F64(beAngleMaximum);
    w.I32(filterByEnergy);
    w.F64(filterEnergyMaximum);
    w.F64(filterEnergyMinimum);
    for (double v : filterTable) w.F64(v);
    // The first kind's enabled flag goes out a second time, and in the loop each kind's scale
    // settings are followed by the next kind's enabled flag, so flags and settings interleave;
    // records from 2040601 on are read in the same sequence.
    w.I32(d[MaxDepthKind].enabled);
    for (std::size_t kind = 0; kind < 5; ++kind) {
      w.I32(d[kind].logarithmic);
      w.I32(d[kind].numberOfPoints);
      w.F64(d[kind].userMaximum);
      w.F64(d[kind].userMinimum);
      w.I32(d[kind + 1].enabled);
    }
    w.I32(d[AngleEnergyKind].logarithmic);
    w.I32(d[AngleEnergyKind].numberOfPoints);
    w.F64(d[AngleEnergyKind].userMaximum);
    w.F64(d[AngleEnergyKind].userMinimum);
    WriteTag(out, "INTSIMDATA");
    w.F64(beamEnergy);
    w.I32(electronsSimulated);
    for (double v : {beamX, beamY, beamTheta, beamPhi}) w.F64(v);
    w.I32(retentionStride);
    w.F64(backscatteredCount);
    for (double v : {minX, minY, minZ, maxX, maxY, maxZ, maxCollisions, collisionScale}) w.F64(v);
    for (double v : displayScaleFactors) w.F64(v);
    w.F64(sensorBackscatteredSum);
    WriteTag(out, "SCALEGRID");
    for (int v : scaleGrid) w.I32(v);
  }

  if (saveRegions) {
    WriteTag(out, "REGIONDATA");
    w.I32(static_cast<std::int32_t>(regions.size()));
    int index = 0;
    for (Region& region : regions) {
      // Regions are renumbered by position and element counts refreshed before writing, so
      // trajectory points can name their region by index and each count matches the element blocks
      // that follow.
      region.index = index++;
      region.elementCount = static_cast<int>(region.elements.size());
      WriteTag(out, "REGIONSDATA");
      w.I32(region.index);
      w.I32(region.status);
      w.I32(region.elementCount);
      for (double v : {region.density, region.compositionValue, region.lowerBound,
                       region.upperBound, region.savedBound, region.reservedDouble}) {
        w.F64(v);
      }
      for (int v : {region.reservedInt1, region.reservedInt2, region.colour, region.colourIndex,
                    region.userDefinedDensity, region.userDefinedDistributions}) {
        w.I32(v);
      }
      w.Str(region.name);
      for (const Element_Info& element : region.elements) WriteElement(w, out, element, *this);
    }
    if (saveTrajectories) {
      WriteTag(out, "TRAJDATA");
      w.I32(static_cast<std::int32_t>(trajectories.size()));
      for (const Trajectory& t : trajectories) {
        for (int v : {t.backscattered, t.transmitted, t.detected, t.collisionCount}) w.I32(v);
        for (double v : {t.maxDepth, t.meanFreePath, t.meanEnergyLoss, t.meanPhi, t.meanTheta,
                         t.meanX, t.meanY, t.meanZ}) {
          w.F64(v);
        }
        w.I32(t.retained);
        w.I32(static_cast<std::int32_t>(t.points.size()));
        for (const TrajectoryPoint& p : t.points) {
          for (double v : {p.x, p.y, p.z, p.energy}) w.F32(static_cast<float>(v));
          w.I32(p.crossedBoundary);
          // -1 marks a point without a region; the reader turns it, and any index beyond the
          // regions, into a null region.
          w.I32(p.region ? p.region->index : -1);
        }
      }
    }
  }

  if (saveDistributions) {
    WriteTag(out, "DISTDATA");
    WriteTag(out, "INTENSITYDIST");
    w.I32(lineScanCount);
    if (lineScanCount != 0) {
      const auto count = static_cast<std::size_t>(std::max(0, lineScanCount));
      // Positions beyond the stored values are written as 0, so exactly lineScanCount values
      // always follow the count.
      for (std::size_t i = 0; i < count; ++i) w.F64(i < beByPosition.size() ? beByPosition[i] : 0);
      if (useSensor) {
        for (std::size_t i = 0; i < count; ++i) {
          w.F64(i < sensorBeByPosition.size() ? sensorBeByPosition[i] : 0);
        }
      }
    }
    w.I32(static_cast<std::int32_t>(xrayByPosition.size()));
    for (const LineScanXRay& entry : xrayByPosition) {
      for (std::size_t i = 0; i < 3; ++i) {
        w.Byte(static_cast<std::uint8_t>(i < 2 && i < entry.symbol.size() ? entry.symbol[i] : 0));
      }
      // Every line of an entry is written with the first line's length, cut or zero-padded, since
      // the reader takes one count for all of them.
      const std::size_t n = entry.intensities[0].size();
      w.I32(static_cast<std::int32_t>(n));
      for (const std::vector<double>& line : entry.intensities) {
        for (std::size_t i = 0; i < n; ++i) w.F64(i < line.size() ? line[i] : 0.0);
      }
    }
    WriteTag(out, "REGULARDIST");
    WriteTag(out, "DZMAX");
    // The tag is written even for a disabled kind, with no data after it; the reader finds the tag
    // and reads data under the same enabled flag. A flag of 1 means both histograms follow.
    if (d[MaxDepthKind].enabled) {
      const bool both = maxDepthHistogram && maxDepthBackscatteredHistogram;
      w.I32(both ? 1 : 0);
      if (both) {
        WriteHistogram(out, *maxDepthHistogram);
        WriteHistogram(out, *maxDepthBackscatteredHistogram);
      }
    }
    WriteTag(out, "DENR");
    if (d[BackscatteredEnergyKind].enabled) WritePresent(out, backscatteredEnergyHistogram);
    WriteTag(out, "DENT");
    if (d[TransmittedEnergyKind].enabled) WritePresent(out, transmittedEnergyHistogram);
    WriteTag(out, "DRSR");
    if (d[SurfaceRadiusKind].enabled) {
      const bool both = surfaceRadiusHistogram && surfaceRadiusEnergyHistogram;
      w.I32(both ? 1 : 0);
      if (both) {
        WriteHistogram(out, *surfaceRadiusHistogram);
        WriteHistogram(out, *surfaceRadiusEnergyHistogram);
      }
    }
    WriteTag(out, "DNCR");
    if (dncrEnabled) {
      if (!collisionCounts.empty()) {
        w.I32(static_cast<std::int32_t>(collisionCounts.size()));
        for (double v : collisionCounts) w.F64(v);
      } else {
        // With no values the negated point count goes out instead: 50 points give -50, which the
        // reader turns back into 50 without reading values.
        w.I32(-collisionPointCount);
      }
    }
    WriteTag(out, "DEPOS");
    if (deposEnabled) {
      const bool grid = !EnergyGrid.empty();
      // An empty grid writes its divisions negated, 10, 20, 30 becoming -10, -20, -30, so the
      // reader sees no positive triple and reads no cells.
      for (int v : deposDivisions) w.I32(grid ? v : -v);
      w.F64(MaxEnergyDensity);
      for (double v : EnergyGrid) w.F64(v);
    }
    // Both tags are always written; data follows only for an enabled kind, and the sensor
    // histogram's flag only with the sensor on.
    for (int kind : {BackscatteredAngleKind, AngleEnergyKind}) {
      WriteTag(out, kind == BackscatteredAngleKind ? "DBANG" : "DANGLEENERGY");
      if (!d[static_cast<std::size_t>(kind)].enabled) continue;
      const auto& first =
          kind == BackscatteredAngleKind ? backscatteredAngleHistogram : angleEnergyHistogram;
      const auto& sensor = kind == BackscatteredAngleKind ? sensorBackscatteredAngleHistogram
                                                          : sensorAngleEnergyHistogram;
      WritePresent(out, first);
      if (useSensor) WritePresent(out, sensor);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

std::unique_ptr<Distribution> ReadHistogram(std::istream& in) {
  // Creates an empty Distribution, then lets Distribution::Read fill it from the stream.
  auto histogram = std::make_unique<Distribution>(0, 0.0, 0.0, false, "", "", "");
  histogram->Read(in);
  return histogram;
}

// Histograms of records older than 2040601: a bin count, then the bins of each histogram.
void ReadOldHistograms(BinaryReader& r, DistributionSettings& settings, double maximum,
                       const std::vector<HistogramShape>& shapes,
                       std::vector<std::unique_ptr<Distribution>*> targets) {
  // A count below 1 means no bins follow and keeps its negation as the bin count: -200 gives
  // numberOfPoints 200 and no histograms. Otherwise each target gets n values in target order,
  // spanning 0 to maximum on the scale settings.logarithmic picks, with the titles and labels the
  // caller passes.
  const std::int32_t n = r.I32();
  if (n < 1) {
    settings.numberOfPoints = -n;
    return;
  }
  settings.numberOfPoints = n;
  for (std::size_t h = 0; h < targets.size(); ++h) {
    auto histogram =
        std::make_unique<Distribution>(0, 0.0, maximum, settings.logarithmic != 0, shapes[h].title,
                                       shapes[h].xLabel, shapes[h].yLabel);
    for (std::int32_t i = 0; i < n; ++i) histogram->values.push_back(r.F64());
    *targets[h] = std::move(histogram);
  }
}

}  // namespace

namespace {

// The bytes of a foreign file's header as text that a terminal or a message box shows as it is:
// printable ASCII kept, anything else written \xNN.
std::string Escaped(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      text += c;
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      // A byte outside printable ASCII, or a backslash, becomes four characters: 0xB2 gives
      // "\xb2", so the output never holds a bare escape.
      text += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return text;
}

}  // namespace

// Reads one record at the stream's position, in the order Write uses and under the save flags read
// back from the record; fields that a record's version v does not hold keep their current values.
// Returns 0 when complete, otherwise the code of the first missing part, with the fields read
// before it left set; show, when given, receives the messages about a wrong header.
int Simulation::read(std::istream& in, const MessageFunction& show) {
  BinaryReader r(in);
  // One spare zero byte keeps the buffer terminated, so text stops at the first 0 even when the
  // file holds none.
  char header[27] = {};
  in.read(header, 26);
  const std::string text(header);  // up to the first 0 byte
  // A short file or a different header returns kVersion before any field changes.
  if (in.gcount() != 26 || text != SIMULATION_FILE_HEADER) {
    if (show) {
      show("Not a simulation file", "File open error");
      show(Escaped(text), "File open error");
    }
    QUOREL_LOG(error) << "Not a simulation file, header: " << Escaped(text);
    return kVersion;
  }

  // block keeps the code of the last tag found, so the catch below can report the part after it.
  int block = kVersion;
  auto tag = [&](int code) {
    if (!FindTag(in, TagName(code))) {
      QUOREL_LOG(error) << "Did not find " << TagName(code) << " tag.";
      return false;
    }
    block = code;
    return true;
  };

  try {
    if (!tag(kVersion)) return kVersion;
    // v is compared below with fixed thresholds; each guarded field is read only from records past
    // its threshold.
    const std::int32_t v = r.I32();
    if (!tag(kStatus)) return kStatus;
    status = static_cast<char>(r.Byte());
    if (!tag(kSaveSetup)) return kSaveSetup;
    saveSettings = r.I32();
    saveRegions = r.I32();
    saveTrajectories = r.I32();
    saveDistributions = r.I32();

    auto& d = distributionSettings;
    if (saveSettings) {
      if (!tag(kBeCoeff)) return kBeCoeff;
      backscatterCoefficient = r.F64();
      if (!tag(kPhysModels)) return kPhysModels;
      randomGenerator = r.I32();
      energyLossModel = r.I32();
      totalCrossSectionModel = r.I32();
      partialCrossSectionModel = r.I32();
      directionCosineModel = r.I32();
      ionisationCrossSectionModel = r.I32();
      ionisationPotentialModel = r.I32();
      // Records older than 2050100 hold this model code one higher; it is shifted down and floored
      // at 0, so 3 becomes 2 and 0 stays 0.
      if (v < 2050100) ionisationCrossSectionModel = std::max(0, ionisationCrossSectionModel - 1);
      // Applies the model codes just read.
      SelectModels(*this);

      if (!tag(kMicroSetup)) return kMicroSetup;
      tiltDegrees = r.F64();
      beamRadius = r.F64();
      electronCount = r.I32();
      endEnergy = r.F64();
      startEnergy = r.F64();
      energyStep = r.F64();
      lineScan = r.I32();
      scanTo = r.F64();
      scanFrom = r.F64();
      scanStep = r.F64();
      microReserved = r.F64();
      // Older records leave these fields with the values they had.
      if (v > 20) multipleEnergies = r.I32();
      if (v > 24) {
        useSensor = r.Byte();
        workingDistance = r.F64();
        divisionSizeX = r.F64();
        divisionSizeY = r.F64();
        if (useSensor) {
          // The matrix values are read even if no matrix was allocated, so the stream stays at the
          // next field.
          AllocateSensorMatrix();
          for (int i = 0; i < SENSOR_MATRIX_SIDE * SENSOR_MATRIX_SIDE; ++i) {
            const double value = r.F64();
            if (sensorMatrix) sensorMatrix[i] = value;
          }
        }
      }
      if (!tag(kXRay)) return kXRay;
      generateXRay = r.I32();
      xrayDepthDivisions = r.I32();
      xrayDepthStep = r.F64();
      takeOffAngle = r.F64();
      detectorAzimuth = r.F32();
      maximumRange = r.F64();
      if (v > 21) lateralRange = r.F64();
      if (!tag(kSimOptions)) return kSimOptions;
      minimumEnergy = r.F64();
      displayedTrajectories = r.I32();
      backupMinutes = r.I32();
      trajectoryRetention = r.I32();
      retentionSampling = r.I32();
      conservePointData = r.I32();
      if (!tag(kDisplayOptions)) return kDisplayOptions;
      showCollisions = r.I32();
      trajectoryColoration = r.I32();
      displayReserved1 = r.I32();
      showBackscattered = r.I32();
      displayReserved2 = r.I32();
      trajectoryResolution = r.F64();
      if (!tag(kRegionInfo)) return kRegionInfo;
      sampleKind = r.I32();
      sampleBottom = r.F64();
      lateralLimit = r.F64();
      if (v > 21) {
        if (!tag(kEnergyByPos)) return kEnergyByPos;
        for (int& option : energyByPosition) option = r.I32();
      }
      if (!tag(kDistSelect)) return kDistSelect;
      d[MaxDepthKind].enabled = r.I32();
      d[BackscatteredEnergyKind].enabled = r.I32();
      d[TransmittedEnergyKind].enabled = r.I32();
      // The two fixed values Write puts here are read only to keep the stream in step.
      r.I32();
      d[SurfaceRadiusKind].enabled = r.I32();
      r.I32();
      dncrEnabled = r.I32();
      if (v > 21) deposEnabled = r.I32();
      if (v > 24) d[BackscatteredAngleKind].enabled = r.I32();
      if (v > 25) d[AngleEnergyKind].enabled = r.I32();
      if (!tag(kDistNumPts)) return kDistNumPts;
      for (std::size_t kind = 0; kind < 4; ++kind) d[kind].numberOfPoints = r.I32();
      collisionPointCount = r.I32();
      if (v > 21) {
        for (int& divisions : deposDivisions) divisions = r.I32();
      }
      if (v > 24) d[BackscatteredAngleKind].numberOfPoints = r.I32();
      if (v > 25) d[AngleEnergyKind].numberOfPoints = r.I32();
      if (v > 22) {
        maxRangeModel = r.I32();
        rangeFactor = r.F64();
        fixedRange = r.F64();
      }
      if (v > 23) {
        beAngleMinimum = r.F64();
        beAngleMaximum = r.F64();
        filterByEnergy = r.I32();
        filterEnergyMaximum = r.F64();
        filterEnergyMinimum = r.F64();
        for (double& value : filterTable) value = r.F64();
      }
      // From 2040601 on, the enabled flags read under DISTSELECT are overwritten by this later
      // copy, read with each kind's scale settings in the order Write interleaves them.
      if (v >= 2040601) {
        d[MaxDepthKind].enabled = r.I32();
        for (std::size_t kind = 0; kind < 5; ++kind) {
          d[kind].logarithmic = r.I32();
          d[kind].numberOfPoints = r.I32();
          d[kind].userMaximum = r.F64();
          d[kind].userMinimum = r.F64();
          d[kind + 1].enabled = r.I32();
        }
        d[AngleEnergyKind].logarithmic = r.I32();
        d[AngleEnergyKind].numberOfPoints = r.I32();
        d[AngleEnergyKind].userMaximum = r.F64();
        d[AngleEnergyKind].userMinimum = r.F64();
      }
      if (!tag(kIntSimData)) return kIntSimData;
      beamEnergy = r.F64();
      electronsSimulated = r.I32();
      beamX = r.F64();
      beamY = r.F64();
      beamTheta = r.F64();
      beamPhi = r.F64();
      retentionStride = r.I32();
      // Records before version 24 hold this count as a 32-bit integer, later ones as a double;
      // both end in the double field.
      backscatteredCount = v < 24 ? r.I32() : r.F64();
      for (double* value :
           {&minX, &minY, &minZ, &maxX, &maxY, &maxZ, &maxCollisions, &collisionScale}) {
        *value = r.F64();
      }
      for (double& factor : displayScaleFactors) factor = r.F64();
      if (v > 24) sensorBackscatteredSum = r.F64();
      if (!tag(kScaleGrid)) return kScaleGrid;
      for (int& value : scaleGrid) value = r.I32();
    }

    if (saveRegions) {
      if (!tag(kRegionData)) return kRegionData;
      const std::int32_t regionCount = r.I32();
      regions.clear();
      // Regions and elements are created as their blocks are found, so a count that the file
      // does not back with data creates nothing and allocates nothing.
      for (std::int32_t i = 0; i < regionCount; ++i) {
        auto region = std::make_unique<Region>();
        // The search fails only at the end of the file: the count promised more than it holds.
        if (!FindTag(in, "REGIONSDATA")) break;
        {
          region->index = r.I32();
          region->status = r.I32();
          // elementCount bounds the element loop; the loop stops at a missing ELEMENTDATA tag, so
          // a region can end with fewer elements than this count.
          region->elementCount = r.I32();
          for (double* value :
               {&region->density, &region->compositionValue, &region->lowerBound,
                &region->upperBound, &region->savedBound, &region->reservedDouble}) {
            *value = r.F64();
          }
          for (int* value :
               {&region->reservedInt1, &region->reservedInt2, &region->colour, &region->colourIndex,
                &region->userDefinedDensity, &region->userDefinedDistributions}) {
            *value = r.I32();
          }
          // Str throws on a negative length or a short file; the catch at the end turns that into
          // the code after the last tag found.
          region->name = r.Str();
          for (std::int32_t e = 0; e < region->elementCount; ++e) {
            auto element = std::make_unique<Element_Info>();
            if (!FindTag(in, "ELEMENTDATA")) break;
            {
              element->z = r.I32();
              for (int c = 0; c < 3; ++c)
                element->symbol[static_cast<std::size_t>(c)] = static_cast<char>(r.Byte());
              // The third byte is overwritten with 0, so the symbol is terminated whatever the
              // file held.
              element->symbol[2] = '\0';
              for (double* value :
                   {&element->density, &element->atomicWeight, &element->ionisationPotential,
                    &element->joyLuoK, &element->fermiEnergy, &element->fermiWaveNumber,
                    &element->plasmonEnergy}) {
                *value = r.F64();
              }
              element->reservedInt = r.I32();
              for (double* value : {&element->weightFraction, &element->atomicFraction,
                                    &element->sigmaScratch, &element->reservedDouble3}) {
                *value = r.F64();
              }
              element->atomCount = r.I32();
              // The floats Write narrowed come back widened to double.
              for (double& value : element->generatedIntensity) value = r.F32();
              for (double& value : element->emittedIntensity) value = r.F32();
              // Older records do not hold the line intensities at all.
              if (v >= 2050100) {
                for (double& value : element->lineIntensity) value = r.F64();
              }
              // generateXRay and xrayDepthDivisions come from this record's XRAY block when its
              // settings were saved, else from the object's current values; the writer used the
              // same values to decide what to write.
              if (generateXRay == 1) {
                const int n = std::max(0, xrayDepthDivisions);
                for (auto* family : {&element->depthGenerated, &element->depthEmitted,
                                     &element->radialGenerated, &element->radialEmitted}) {
                  for (std::vector<double>& array : *family) {
                    array.clear();
                    // Each array is refilled with exactly n values, the length WriteElement padded
                    // it to.
                    for (int k = 0; k < n; ++k) array.push_back(r.F64());
                  }
                }
                // The totals' errors, when the writer kept them.
                const std::streampos mark = in.tellg();
                char following[16] = {};
                if (in.read(following, 16) &&
                    std::string(following, 16) == TagBytes(kXRayErrorTag)) {
                  for (double& value : element->generatedRelativeError) value = r.F64();
                  for (double& value : element->emittedRelativeError) value = r.F64();
                } else {
                  // A read that ran into the end of the file sets failbit, and seekg does nothing
                  // on a failed stream, so the state is cleared first.
                  in.clear();
                  in.seekg(mark);
                }
              }
            }
            // The elastic tables come from this installation, not from the file: a region
            // whose element has none here is marked as the editors mark it, so that a run with
            // the tabulated models stops with "Missing interpolation files" instead of
            // tracking electrons through an atomless sample.
            if (element->LoadFich() != Element_Info::Loaded && region->status == 1) {
              region->status = 2;
            }
            // The line energies are set for every element, loaded tables or not.
            SetLineEnergies(*element);
            region->elements.push_back(std::move(element));
          }
        }
        regions.push_back(std::move(region));
      }

      if (saveTrajectories) {
        if (!tag(kTrajData)) return kTrajData;
        const std::int32_t trajectoryCount = r.I32();
        trajectories.clear();
        // Regions by position, matching the indexes Write renumbered before saving.
        std::vector<Region*> byIndex;
        for (Region& region : regions) byIndex.push_back(&region);
        for (std::int32_t i = 0; i < trajectoryCount; ++i) {
          auto t = std::make_unique<Trajectory>();
          // The record holds no direction data for a trajectory.
          t->directionsKnown = false;
          t->backscattered = r.I32();
          t->transmitted = r.I32();
          t->detected = r.I32();
          t->collisionCount = r.I32();
          for (double* value : {&t->maxDepth, &t->meanFreePath, &t->meanEnergyLoss, &t->meanPhi,
                                &t->meanTheta, &t->meanX, &t->meanY, &t->meanZ}) {
            *value = r.F64();
          }
          t->retained = r.I32();
          const std::int32_t points = r.I32();
          // Points are read one by one, so a count beyond the file ends with the reader's
          // quorel_error.
          for (std::int32_t p = 0; p < points; ++p) {
            TrajectoryPoint point;
            point.x = r.F32();
            point.y = r.F32();
            point.z = r.F32();
            point.energy = r.F32();
            point.crossedBoundary = r.I32();
            const std::int32_t index = r.I32();
            // An index of -1, or 7 with three regions, gives a null region instead of reading past
            // byIndex.
            point.region = index >= 0 && static_cast<std::size_t>(index) < byIndex.size()
                               ? byIndex[static_cast<std::size_t>(index)]
                               : nullptr;
            t->points.push_back(point);
          }
          trajectories.push_back(std::move(t));
        }
      }
    }

    if (saveDistributions) {
      if (!tag(kDistData)) return kDistData;
      if (!tag(kIntensityDist)) return kIntensityDist;
      lineScanCount = r.I32();
      beByPosition.clear();
      sensorBeByPosition.clear();
      // A negative count reads no values; the sensor values are read only with the sensor on and
      // from records past version 24, where Write puts them.
      if (lineScanCount != 0) {
        for (std::int32_t i = 0; i < lineScanCount; ++i) beByPosition.push_back(r.F64());
        if (useSensor && v > 24) {
          for (std::int32_t i = 0; i < lineScanCount; ++i) sensorBeByPosition.push_back(r.F64());
        }
      }
      const std::int32_t entries = r.I32();
      xrayByPosition.clear();
      for (std::int32_t i = 0; i < entries; ++i) {
        LineScanXRay entry;
        char symbol[3];
        for (char& c : symbol) c = static_cast<char>(r.Byte());
        // Two characters when the second byte is not 0, else one: 'C', 0, 0 gives "C" and 'F',
        // 'e', 0 gives "Fe".
        entry.symbol = std::string(symbol, symbol[1] ? 2 : 1);
        const std::int32_t n = r.I32();
        // Every line of the entry takes the one count n; a negative n reads nothing.
        for (std::vector<double>& line : entry.intensities) {
          for (std::int32_t k = 0; k < n; ++k) line.push_back(r.F64());
        }
        xrayByPosition.push_back(std::move(entry));
      }
      if (!tag(kRegularDist)) return kRegularDist;
      // Older records hold bare bin values read by ReadOldHistograms; newer ones hold a presence
      // flag and whole Distribution records.
      const bool current = v >= 2040601;
      const HistogramShape zMax{"Z Max", "Depth (nm)", kHits};
      const HistogramShape zMaxBack{"Z Max", "Depth (nm)", kHits};
      if (!tag(kDzMax)) return kDzMax;
      // Data is read only for an enabled kind, the same flag Write checked; a flag other than 1
      // leaves the histograms unchanged.
      if (d[MaxDepthKind].enabled) {
        if (!current) {
          ReadOldHistograms(r, d[MaxDepthKind], maximumRange, {zMax, zMaxBack},
                            {&maxDepthHistogram, &maxDepthBackscatteredHistogram});
        } else if (r.I32() == 1) {
          maxDepthHistogram = ReadHistogram(in);
          maxDepthBackscatteredHistogram = ReadHistogram(in);
        }
      }
      if (!tag(kDenr)) return kDenr;
      if (d[BackscatteredEnergyKind].enabled) {
        if (!current) {
          ReadOldHistograms(r, d[BackscatteredEnergyKind], beamEnergy,
                            {{"Backscattered Energy", "Energy (KeV)", kHits}},
                            {&backscatteredEnergyHistogram});
        } else if (r.I32() == 1) {
          backscatteredEnergyHistogram = ReadHistogram(in);
        }
      }
      if (!tag(kDent)) return kDent;
      if (d[TransmittedEnergyKind].enabled) {
        if (!current) {
          ReadOldHistograms(r, d[TransmittedEnergyKind], beamEnergy,
                            {{"Transmitted Energy", "Energy (KeV)", kHits}},
                            {&transmittedEnergyHistogram});
        } else if (r.I32() == 1) {
          transmittedEnergyHistogram = ReadHistogram(in);
        }
      }
      if (!tag(kDrsr)) return kDrsr;
      if (d[SurfaceRadiusKind].enabled) {
        if (!current) {
          // Old surface-radius histograms span 0 to lateralRange, the energy ones 0 to beamEnergy
          // and the depth ones 0 to maximumRange.
          ReadOldHistograms(r, d[SurfaceRadiusKind], lateralRange,
                            {{"Surface Radius of BE", "Radius (nm)", "Hits (Normalized) / nm\xB2"},
                             {"Energy of Surface Radius of BE", "Radius (nm)", "KeV / nm\xB2"}},
                            {&surfaceRadiusHistogram, &surfaceRadiusEnergyHistogram});
        } else if (r.I32() == 1) {
          surfaceRadiusHistogram = ReadHistogram(in);
          surfaceRadiusEnergyHistogram = ReadHistogram(in);
        }
      }
      if (!tag(kDncr)) return kDncr;
      if (dncrEnabled) {
        const std::int32_t count = r.I32();
        collisionCounts.clear();
        // A negative count is a point count with no values: -50 gives 50 and an empty
        // collisionCounts, while 50 gives 50 and reads 50 values.
        collisionPointCount = count < 0 ? -count : count;
        if (count > 0) {
          for (std::int32_t i = 0; i < count; ++i) collisionCounts.push_back(r.F64());
        }
      }
      // Records up to version 21 hold no DEPOS block, so its tag is searched only after that.
      if (v > 21) {
        if (!tag(kDepos)) return kDepos;
        if (deposEnabled) {
          std::array<std::int32_t, 3> divisions{};
          for (std::int32_t& value : divisions) value = r.I32();
          MaxEnergyDensity = r.F64();
          EnergyGrid.clear();
          // Only three positive divisions replace deposDivisions and are followed by cells; the
          // negated triple Write puts out for an empty grid leaves deposDivisions as they were and
          // the grid empty.
          if (divisions[0] > 0 && divisions[1] > 0 && divisions[2] > 0) {
            for (int axis = 0; axis < 3; ++axis)
              deposDivisions[static_cast<std::size_t>(axis)] =
                  divisions[static_cast<std::size_t>(axis)];
            // Three positive 32-bit counts multiply to at most 2^93: checked, not trusted. The
            // cells are read one by one, so a count beyond the file ends with the file.
            std::int64_t cells = 0;
            if (__builtin_mul_overflow(static_cast<std::int64_t>(divisions[0]), divisions[1],
                                       &cells) ||
                __builtin_mul_overflow(cells, static_cast<std::int64_t>(divisions[2]), &cells)) {
              throw quorel_error("The deposition grid has more cells than any file can hold.");
            }
            // With divisions 10, 20 and 30, 6000 doubles are read one at a time.
            for (std::int64_t i = 0; i < cells; ++i) EnergyGrid.push_back(r.F64());
          }
        }
      }
      const HistogramShape angle{"Backscattered Angle", "Angle (degree)", kHits};
      const HistogramShape detected{"Detected Backscattered Angle", "Angle (degree)", kHits};
      for (int code : {kDbang, kDangleEnergy}) {
        const bool isAngle = code == kDbang;
        // DBANG is searched for only past version 24 and DANGLEENERGY only past version 25; older
        // records hold neither block.
        if (isAngle ? v <= 24 : v <= 25) continue;
        if (!tag(code)) return code;
        DistributionSettings& kind = d[isAngle ? BackscatteredAngleKind : AngleEnergyKind];
        if (!kind.enabled) continue;
        auto& first = isAngle ? backscatteredAngleHistogram : angleEnergyHistogram;
        auto& sensor = isAngle ? sensorBackscatteredAngleHistogram : sensorAngleEnergyHistogram;
        if (isAngle) {
          QUOREL_LOG(debug) << (current ? "Create Dbang from file version 2.4.6.1 or greater"
                                        : "Create Dbang from file version lower than 2.4.6.1");
        }
        if (!current) {
          std::vector<HistogramShape> shapes = {angle};
          std::vector<std::unique_ptr<Distribution>*> targets = {&first};
          if (useSensor) {
            shapes.push_back(detected);
            targets.push_back(&sensor);
          }
          // Old angle histograms span 0 to 90 degrees.
          ReadOldHistograms(r, kind, 90.0, shapes, targets);
        } else {
          if (r.I32() == 1) first = ReadHistogram(in);
          // The writer stores the sensor histogram's flag whenever the sensor is on, also after
          // an absent first histogram; it is read in the same case, or it would be taken for the
          // next field (in a results file: the count of further records).
          if (useSensor && r.I32() == 1) sensor = ReadHistogram(in);
        }
      }
    }
  } catch (const quorel_error&) {
    // The data behind a tag ends early: the next tag cannot be found either.
    const int missing = std::min(block + 1, static_cast<int>(kDangleEnergy));
    // The reported part is the one after the last tag found, capped at kDangleEnergy so TagName
    // stays in range: a file that ends inside the XRAY data returns kSimOptions.
    QUOREL_LOG(error) << "Did not find " << TagName(missing) << " tag.";
    return missing;
  }
  // Every block that the save flags and the version call for was read.
  return 0;
}
