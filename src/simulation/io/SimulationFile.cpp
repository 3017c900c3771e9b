// The tagged binary record of a Simulation (".sim" settings, ".quo" results, ".quo.bak"
// backups). Every block starts with a 16-byte tag that the reader searches for, so unknown
// bytes between blocks are skipped; fields added in later versions are read only from records
// that hold them.
#include "simulation/io/SimulationFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>

#include "boost_logging/Logging.h"
#include "models/ElementTables.h"
#include "models/SelectModels.h"
#include "simulation/io/BinaryStream.h"
#include "simulation/quorel_error.h"
#include "simulation/record/simul.h"

namespace {

// Read codes: the number of the first part of a record that is missing.
enum Code : int {
  // Codes count from 1 in the order of tags in a record, and read returns the code of the first
  // missing block, so this order defines both; 0 is left to mean success.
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
// One name per code keeps TagName(code), which indexes code - 1, inside the table.
static_assert(std::size(kTagNames) == kDangleEnergy);

// Valid only for codes 1 to kDangleEnergy; the index is not checked.
const char* TagName(int code) {
  return kTagNames[code - 1];
}

// A tag is 16 bytes: '*', the name, '%' padding up to 15 bytes, then a 0 byte. "XRAY" becomes
// "*XRAY", ten '%' and the 0, while the 14-character "DISPLAYOPTIONS" fills the 15 bytes with no
// padding; a longer name would be cut.
std::string TagBytes(const std::string& name) {
  std::string tag = "*" + name;
  tag.resize(15, '%');
  tag.push_back('\0');
  return tag;
}

const char* const kHits = "Hits (Normalized)";

struct HistogramShape {
  const char* title;
  const char* xLabel;
  const char* yLabel;
};

}  // namespace

void WriteTag(std::ostream& out, const std::string& name) {
  const std::string tag = TagBytes(name);
  // Writes exactly 16 bytes, the terminating 0 included, as FindTag compares all 16.
  out.write(tag.data(), 16);
}

// Slides a 16-byte window over the stream one byte at a time and stops just after the first match,
// leaving the stream at the block's data. Anything before the tag, unknown blocks included, is
// passed over. The search starts at the current position, so tags must be sought in the order they
// were written.
bool FindTag(std::istream& in, const std::string& name) {
  const std::string tag = TagBytes(name);
  char window[16] = {};
  int c;
  while ((c = in.get()) != std::char_traits<char>::eof()) {
    std::memmove(window, window + 1, 15);
    window[15] = static_cast<char>(c);
    if (std::memcmp(window, tag.data(), 16) == 0) return true;
  }
  // At end of file the state becomes eofbit alone, failbit cleared, so later tellg and seekg calls
  // on the stream still work.
  in.clear(std::ios::eofbit);
  return false;
}

namespace {

void WriteHistogram(std::ostream& out, const Distribution& d) {
  d.Write(out);
}

// A 1 or 0 flag precedes the histogram so that the reader knows whether one follows.
void WritePresent(std::ostream& out, const std::unique_ptr<Distribution>& d) {
  BinaryWriter w(out);
  w.I32(d ? 1 : 0);
  if (d) WriteHistogram(out, *d);
}

// The optional block after an element's X-ray arrays: relative errors of its six totals.
constexpr const char* kXRayErrorTag = "XRAYERROR";

// After the ELEMENTDATA tag come the atomic number, three symbol bytes, the constants and
// fractions, then the intensities. The generated and emitted intensities are 32-bit floats and the
// line intensities doubles. Only when X-rays are generated do the depth and radial arrays and the
// error block follow.
void WriteElement(BinaryWriter& w, std::ostream& out, const Element_Info& e, const Simulation& s) {
  WriteTag(out, "ELEMENTDATA");
  w.I32(e.z);
  // The third symbol byte is always written as 0, whatever symbol[2] holds.
  for (int i = 0; i < 3; ++i) w.Byte(static_cast<std::uint8_t>(i < 2 ? e.symbol[i] : 0));
  for (double v : {e.density, e.atomicWeight, e.ionisationPotential, e.joyLuoK, e.fermiEnergy,
                   e.fermiWaveNumber, e.plasmonEnergy}) {
    w.F64(v);
  }
  w.I32(e.reservedInt);
  for (double v : {e.weightFraction, e.atomicFraction, e.sigmaScratch, e.reservedDouble3}) w.F64(v);
  w.I32(e.atomCount);
  // Stored as float, so the values read back keep only single precision.
  for (double v : e.generatedIntensity) w.F32(static_cast<float>(v));
  for (double v : e.emittedIntensity) w.F32(static_cast<float>(v));
  for (double v : e.lineIntensity) w.F64(v);
  if (s.generateXRay == 1) {
    // Every array is written with exactly xrayDepthDivisions values, padded with 0 when shorter
    // and cut when longer, because the reader reads that many per array; a negative count writes
    // none.
    const auto n = static_cast<std::size_t>(std::max(0, s.xrayDepthDivisions));
    for (const auto* family :
         {&e.depthGenerated, &e.depthEmitted, &e.radialGenerated, &e.radialEmitted}) {
      for (const std::vector<double>& array : *family) {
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

std::unique_ptr<Distribution> ReadHistogram(std::istream& in) {
  auto histogram = std::make_unique<Distribution>(0, 0.0, 0.0, false, "", "", "");
  histogram->Read(in);
  return histogram;
}

// Histograms of records older than 2040601: a bin count, then the bins of each histogram.
void ReadOldHistograms(BinaryReader& r, DistributionSettings& settings, double maximum,
                       const std::vector<HistogramShape>& shapes,
                       std::vector<std::unique_ptr<Distribution>*> targets) {
  // A count below 1 means no bins were stored: its magnitude becomes the kind's bin count and
  // nothing is read, so -50 sets numberOfPoints to 50. Otherwise each target is replaced by a new
  // histogram with the given titles, `maximum` and the kind's logarithmic flag, holding n bins
  // read in target order.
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

// The bytes of a foreign file's header as text that a terminal or a message box shows as it is:
// printable ASCII kept, anything else written \xNN.
std::string Escaped(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so the text stays unambiguous: a 0x01 byte becomes \x01 and a
    // backslash becomes \x5c.
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      text += c;
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      text += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// The blocks of a record, one reader and one writer each. A record is the header (VERSION,
// STATUS, SAVESETUP), then the settings blocks when `saveSettings` is set, the sample (and the
// retained trajectories) when `saveRegions` is, and the result blocks when `saveDistributions`
// is, each block in the order of its table below.

struct RecordWriter {
  std::ostream& out;
  BinaryWriter w;
  // Not const because WriteRegions renumbers the regions before writing them.
  Simulation& s;
};

struct RecordReader {
  std::istream& in;
  BinaryReader r;
  Simulation& s;
  // Starts at 0 and is set from the VERSION block before any block reader runs; every version test
  // below uses it.
  std::int32_t version;
  /// Results of records from 2040601 on store histograms whole; older ones only their bins.
  bool CurrentHistograms() const { return version >= 2040601; }
};

// One block: its read code (and tag), whether records of a version hold it, its reader and its
// writer (either may be empty: some tags only mark a place).
struct Block {
  int code;
  // Decides from the record's version whether the reader searches for this block at all; the
  // writer ignores it and always writes the current layout.
  bool (*heldBy)(std::int32_t version);
  // A null reader or writer belongs to a tag that only marks a place: the tag is still written and
  // searched for, with no data behind it.
  void (*read)(RecordReader&);
  void (*write)(RecordWriter&);
};

bool Always(std::int32_t) {
  return true;
}
// Since22 holds from version 22 on (v > 21), Since25 from 25 and Since26 from 26.
bool Since22(std::int32_t v) {
  return v > 21;
}
bool Since25(std::int32_t v) {
  return v > 24;
}
bool Since26(std::int32_t v) {
  return v > 25;
}

// Settings blocks.

void WriteBeCoeff(RecordWriter& c) {
  c.w.F64(c.s.backscatterCoefficient);
}
void ReadBeCoeff(RecordReader& c) {
  c.s.backscatterCoefficient = c.r.F64();
}

// This order, random generator first, is the record's layout and differs from the physics preset's
// order; ReadPhysModels must read it the same way.
void WritePhysModels(RecordWriter& c) {
  const Simulation& s = c.s;
  for (int code :
       {s.randomGenerator, s.energyLossModel, s.totalCrossSectionModel, s.partialCrossSectionModel,
        s.directionCosineModel, s.ionisationCrossSectionModel, s.ionisationPotentialModel}) {
    c.w.I32(code);
  }
}
void ReadPhysModels(RecordReader& c) {
  Simulation& s = c.s;
  BinaryReader& r = c.r;
  s.randomGenerator = r.I32();
  s.energyLossModel = r.I32();
  s.totalCrossSectionModel = r.I32();
  s.partialCrossSectionModel = r.I32();
  s.directionCosineModel = r.I32();
  s.ionisationCrossSectionModel = r.I32();
  s.ionisationPotentialModel = r.I32();
  // Ionisation cross-section codes from records older than 2050100 are shifted down by one, 0
  // staying 0: a stored 3 becomes 2.
  if (c.version < 2050100) {
    s.ionisationCrossSectionModel = std::max(0, s.ionisationCrossSectionModel - 1);
  }
  // The model objects are chosen as soon as the codes are read, so a loaded record uses the models
  // it names.
  SelectModels(s);
}

void WriteMicroSetup(RecordWriter& c) {
  const Simulation& s = c.s;
  BinaryWriter& w = c.w;
  w.F64(s.tiltDegrees);
  w.F64(s.beamRadius);
  w.I32(s.electronCount);
  w.F64(s.endEnergy);
  w.F64(s.startEnergy);
  w.F64(s.energyStep);
  w.I32(s.lineScan);
  // scanTo is stored before scanFrom here, the reverse of the microscope preset.
  w.F64(s.scanTo);
  w.F64(s.scanFrom);
  w.F64(s.scanStep);
  w.F64(s.microReserved);
  w.I32(s.multipleEnergies);
  w.Byte(s.useSensor);
  w.F64(s.workingDistance);
  w.F64(s.divisionSizeX);
  w.F64(s.divisionSizeY);
  // The matrix follows only when the sensor is on; a missing matrix is written as zeros because
  // the reader reads the full count whenever useSensor is set.
  if (s.useSensor) {
    for (int i = 0; i < SENSOR_MATRIX_SIDE * SENSOR_MATRIX_SIDE; ++i) {
      w.F64(s.sensorMatrix ? s.sensorMatrix[i] : 0.0);
    }
  }
}
void ReadMicroSetup(RecordReader& c) {
  Simulation& s = c.s;
  BinaryReader& r = c.r;
  const std::int32_t v = c.version;
  s.tiltDegrees = r.F64();
  s.beamRadius = r.F64();
  s.electronCount = r.I32();
  s.endEnergy = r.F64();
  s.startEnergy = r.F64();
  s.energyStep = r.F64();
  s.lineScan = r.I32();
  s.scanTo = r.F64();
  s.scanFrom = r.F64();
  s.scanStep = r.F64();
  s.microReserved = r.F64();
  // multipleEnergies exists from version 21 and the sensor fields from version 25; older records
  // leave those members as they were.
  if (v > 20) s.multipleEnergies = r.I32();
  if (v > 24) {
    s.useSensor = r.Byte();
    s.workingDistance = r.F64();
    s.divisionSizeX = r.F64();
    s.divisionSizeY = r.F64();
    if (s.useSensor) {
      // The cells are read even if the matrix could not be allocated, discarding them, so the
      // stream stays aligned with the following data.
      s.AllocateSensorMatrix();
      for (int i = 0; i < SENSOR_MATRIX_SIDE * SENSOR_MATRIX_SIDE; ++i) {
        const double value = r.F64();
        if (s.sensorMatrix) s.sensorMatrix[i] = value;
      }
    }
  }
}

void WriteXRay(RecordWriter& c) {
  const Simulation& s = c.s;
  BinaryWriter& w = c.w;
  w.I32(s.generateXRay);
  w.I32(s.xrayDepthDivisions);
  w.F64(s.xrayDepthStep);
  w.F64(s.takeOffAngle);
  // The azimuth is stored as a 32-bit float, unlike the doubles around it.
  w.F32(s.detectorAzimuth);
  w.F64(s.maximumRange);
  w.F64(s.lateralRange);
}
void ReadXRay(RecordReader& c) {
  Simulation& s = c.s;
  BinaryReader& r = c.r;
  s.generateXRay = r.I32();
  s.xrayDepthDivisions = r.I32();
  s.xrayDepthStep = r.F64();
  s.takeOffAngle = r.F64();
  s.detectorAzimuth = r.F32();
  s.maximumRange = r.F64();
  // lateralRange is held from version 22 on; older records keep the current value.
  if (c.version > 21) s.lateralRange = r.F64();
}

void WriteSimOptions(RecordWriter& c) {
  const Simulation& s = c.s;
  c.w.F64(s.minimumEnergy);
  for (int v : {s.displayedTrajectories, s.backupMinutes, s.trajectoryRetention,
                s.retentionSampling, s.conservePointData}) {
    c.w.I32(v);
  }
}
void ReadSimOptions(RecordReader& c) {
  Simulation& s = c.s;
  BinaryReader& r = c.r;
  s.minimumEnergy = r.F64();
  s.displayedTrajectories = r.I32();
  s.backupMinutes = r.I32();
  s.trajectoryRetention = r.I32();
  s.retentionSampling = r.I32();
  s.conservePointData = r.I32();
}

void WriteDisplayOptions(RecordWriter& c) {
  const Simulation& s = c.s;
  for (int v : {s.showCollisions, s.trajectoryColoration, s.displayReserved1, s.showBackscattered,
                s.displayReserved2}) {
    c.w.I32(v);
  }
  c.w.F64(s.trajectoryResolution);
}
void ReadDisplayOptions(RecordReader& c) {
  Simulation& s = c.s;
  BinaryReader& r = c.r;
  s.showCollisions = r.I32();
  s.trajectoryColoration = r.I32();
  s.displayReserved1 = r.I32();
  s.showBackscattered = r.I32();
  s.displayReserved2 = r.I32();
  s.trajectoryResolution = r.F64();
}

void WriteRegionInfo(RecordWriter& c) {
  c.w.I32(c.s.sampleKind);
  c.w.F64(c.s.sampleBottom);
  c.w.F64(c.s.lateralLimit);
}
void ReadRegionInfo(RecordReader& c) {
  c.s.sampleKind = c.r.I32();
  c.s.sampleBottom = c.r.F64();
  c.s.lateralLimit = c.r.F64();
}

void WriteEnergyByPos(RecordWriter& c) {
  for (int v : c.s.energyByPosition) c.w.I32(v);
}
void ReadEnergyByPos(RecordReader& c) {
  for (int& option : c.s.energyByPosition) option = c.r.I32();
}

void WriteDistSelect(RecordWriter& c) {
  const Simulation& s = c.s;
  const auto& d = s.distributionSettings;
  // The fourth and sixth fields are always 1 and skipped by the reader; they only hold the
  // positions of the fields after them.
  for (int v : {d[MaxDepthKind].enabled, d[BackscatteredEnergyKind].enabled,
                d[TransmittedEnergyKind].enabled, 1, d[SurfaceRadiusKind].enabled, 1, s.dncrEnabled,
                s.deposEnabled, d[BackscatteredAngleKind].enabled, d[AngleEnergyKind].enabled}) {
    c.w.I32(v);
  }
}
void ReadDistSelect(RecordReader& c) {
  Simulation& s = c.s;
  BinaryReader& r = c.r;
  const std::int32_t v = c.version;
  auto& d = s.distributionSettings;
  d[MaxDepthKind].enabled = r.I32();
  d[BackscatteredEnergyKind].enabled = r.I32();
  d[TransmittedEnergyKind].enabled = r.I32();
  r.I32();
  d[SurfaceRadiusKind].enabled = r.I32();
  r.I32();
  s.dncrEnabled = r.I32();
  // Deposition from version 22, backscattered angle from 25, angle-versus-energy from 26; older
  // records keep the current flags.
  if (v > 21) s.deposEnabled = r.I32();
  if (v > 24) d[BackscatteredAngleKind].enabled = r.I32();
  if (v > 25) d[AngleEnergyKind].enabled = r.I32();
}

void WriteDistNumPts(RecordWriter& c) {
  const Simulation& s = c.s;
  BinaryWriter& w = c.w;
  const auto& d = s.distributionSettings;
  // The first four kinds by index, then the rest; ReadDistNumPts reads the same sequence with its
  // later fields gated by version.
  for (int kind = 0; kind < 4; ++kind) w.I32(d[static_cast<std::size_t>(kind)].numberOfPoints);
  w.I32(s.collisionPointCount);
  for (int v : s.deposDivisions) w.I32(v);
  w.I32(d[BackscatteredAngleKind].numberOfPoints);
  w.I32(d[AngleEnergyKind].numberOfPoints);
  w.I32(s.maxRangeModel);
  w.F64(s.rangeFactor);
  w.F64(s.fixedRange);
  w.F64(s.beAngleMinimum);
  w.F64(s.beAngleMaximum);
  w.I32(s.filterByEnergy);
  w.F64(s.filterEnergyMaximum);
  w.F64(s.filterEnergyMinimum);
  for (double v : s.filterTable) w.F64(v);
  w.I32(d[MaxDepthKind].enabled);
  // Each step writes one kind's log flag, bin count, user maximum and minimum, then the enabled
  // flag of the following kind, so the flags of kinds 1 to 5 sit inside the loop and
  // MaxDepthKind's is written just before it.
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
}
void ReadDistNumPts(RecordReader& c) {
  Simulation& s = c.s;
  BinaryReader& r = c.r;
  const std::int32_t v = c.version;
  auto& d = s.distributionSettings;
  for (std::size_t kind = 0; kind < 4; ++kind) d[kind].numberOfPoints = r.I32();
  s.collisionPointCount = r.I32();
  if (v > 21) {
    for (int& divisions : s.deposDivisions) divisions = r.I32();
  }
  if (v > 24) d[BackscatteredAngleKind].numberOfPoints = r.I32();
  if (v > 25) d[AngleEnergyKind].numberOfPoints = r.I32();
  // maxRangeModel, rangeFactor and fixedRange are held from version 23; the backscatter angle
  // limits and the energy filter from version 24.
  if (v > 22) {
    s.maxRangeModel = r.I32();
    s.rangeFactor = r.F64();
    s.fixedRange = r.F64();
  }
  if (v > 23) {
    s.beAngleMinimum = r.F64();
    s.beAngleMaximum = r.F64();
    s.filterByEnergy = r.I32();
    s.filterEnergyMaximum = r.F64();
    s.filterEnergyMinimum = r.F64();
    for (double& value : s.filterTable) value = r.F64();
  }
  // The per-kind histogram settings exist only in records from 2040601 on; older records keep the
  // current values.
  if (c.CurrentHistograms()) {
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
}

void WriteIntSimData(RecordWriter& c) {
  const Simulation& s = c.s;
  BinaryWriter& w = c.w;
  w.F64(s.beamEnergy);
  w.I32(s.electronsSimulated);
  for (double v : {s.beamX, s.beamY, s.beamTheta, s.beamPhi}) w.F64(v);
  w.I32(s.retentionStride);
  w.F64(s.backscatteredCount);
  for (double v :
       {s.minX, s.minY, s.minZ, s.maxX, s.maxY, s.maxZ, s.maxCollisions, s.collisionScale}) {
    w.F64(v);
  }
  for (double v : s.displayScaleFactors) w.F64(v);
  w.F64(s.sensorBackscatteredSum);
}
void ReadIntSimData(RecordReader& c) {
  Simulation& s = c.s;
  BinaryReader& r = c.r;
  const std::int32_t v = c.version;
  s.beamEnergy = r.F64();
  s.electronsSimulated = r.I32();
  s.beamX = r.F64();
  s.beamY = r.F64();
  s.beamTheta = r.F64();
  s.beamPhi = r.F64();
  s.retentionStride = r.I32();
  // backscatteredCount was an int before version 24 and a double since, so the width of the read
  // depends on the version.
  s.backscatteredCount = v < 24 ? r.I32() : r.F64();
  for (double* value : {&s.minX, &s.minY, &s.minZ, &s.maxX, &s.maxY, &s.maxZ, &s.maxCollisions,
                        &s.collisionScale}) {
    *value = r.F64();
  }
  for (double& factor : s.displayScaleFactors) factor = r.F64();
  // Held from version 25 on.
  if (v > 24) s.sensorBackscatteredSum = r.F64();
}

void WriteScaleGrid(RecordWriter& c) {
  for (int v : c.s.scaleGrid) c.w.I32(v);
}
void ReadScaleGrid(RecordReader& c) {
  for (int& value : c.s.scaleGrid) value = c.r.I32();
}

// This order is both the write order and the search order, so it must follow the codes' order.
// EnergyByPos is always written but searched for only in records from version 22 on.
constexpr Block kSettingsBlocks[] = {
    {kBeCoeff, Always, ReadBeCoeff, WriteBeCoeff},
    {kPhysModels, Always, ReadPhysModels, WritePhysModels},
    {kMicroSetup, Always, ReadMicroSetup, WriteMicroSetup},
    {kXRay, Always, ReadXRay, WriteXRay},
    {kSimOptions, Always, ReadSimOptions, WriteSimOptions},
    {kDisplayOptions, Always, ReadDisplayOptions, WriteDisplayOptions},
    {kRegionInfo, Always, ReadRegionInfo, WriteRegionInfo},
    {kEnergyByPos, Since22, ReadEnergyByPos, WriteEnergyByPos},
    {kDistSelect, Always, ReadDistSelect, WriteDistSelect},
    {kDistNumPts, Always, ReadDistNumPts, WriteDistNumPts},
    {kIntSimData, Always, ReadIntSimData, WriteIntSimData},
    {kScaleGrid, Always, ReadScaleGrid, WriteScaleGrid},
};

// The sample: every region with its elements (and their X-ray results).

void WriteRegions(RecordWriter& c) {
  Simulation& s = c.s;
  BinaryWriter& w = c.w;
  // Each region's index and element count are refreshed before writing, so a stored index equals
  // the region's position, which trajectory points use to refer to their regions.
  w.I32(static_cast<std::int32_t>(s.regions.size()));
  int index = 0;
  for (Region& region : s.regions) {
    region.index = index++;
    region.elementCount = static_cast<int>(region.elements.size());
    WriteTag(c.out, "REGIONSDATA");
    w.I32(region.index);
    w.I32(region.status);
    w.I32(region.elementCount);
    for (double v : {region.density, region.compositionValue, region.lowerBound, region.upperBound,
                     region.savedBound, region.reservedDouble}) {
      w.F64(v);
    }
    for (int v : {region.reservedInt1, region.reservedInt2, region.colour, region.colourIndex,
                  region.userDefinedDensity, region.userDefinedDistributions}) {
      w.I32(v);
    }
    w.Str(region.name);
    for (const Element_Info& element : region.elements) WriteElement(w, c.out, element, s);
  }
}

// Reads what WriteElement writes after the ELEMENTDATA tag, which the caller has already found.
void ReadElement(RecordReader& c, Element_Info& element) {
  const Simulation& s = c.s;
  BinaryReader& r = c.r;
  element.z = r.I32();
  for (int i = 0; i < 3; ++i)
    element.symbol[static_cast<std::size_t>(i)] = static_cast<char>(r.Byte());
  // The third stored byte is replaced by 0, so the symbol is always terminated.
  element.symbol[2] = '\0';
  for (double* value :
       {&element.density, &element.atomicWeight, &element.ionisationPotential, &element.joyLuoK,
        &element.fermiEnergy, &element.fermiWaveNumber, &element.plasmonEnergy}) {
    *value = r.F64();
  }
  element.reservedInt = r.I32();
  for (double* value : {&element.weightFraction, &element.atomicFraction, &element.sigmaScratch,
                        &element.reservedDouble3}) {
    *value = r.F64();
  }
  element.atomCount = r.I32();
  for (double& value : element.generatedIntensity) value = r.F32();
  for (double& value : element.emittedIntensity) value = r.F32();
  // Older records do not hold the line intensities at all.
  if (c.version >= 2050100) {
    for (double& value : element.lineIntensity) value = r.F64();
  }
  // Whether the arrays follow depends on generateXRay and xrayDepthDivisions; in a record without
  // settings blocks these are whatever values the Simulation already had.
  if (s.generateXRay != 1) return;
  const int n = std::max(0, s.xrayDepthDivisions);
  for (auto* family : {&element.depthGenerated, &element.depthEmitted, &element.radialGenerated,
                       &element.radialEmitted}) {
    for (std::vector<double>& array : *family) {
      array.clear();
      for (int k = 0; k < n; ++k) array.push_back(r.F64());
    }
  }
  // The totals' errors, when the writer kept them.
  const std::streampos mark = c.in.tellg();
  char following[16] = {};
  // Looks at the next 16 bytes: the XRAYERROR tag means the errors follow. Otherwise the stream
  // returns to the mark, and clear() comes first because a read ending at the file's end sets
  // failbit, which would make seekg fail.
  if (c.in.read(following, 16) && std::string(following, 16) == TagBytes(kXRayErrorTag)) {
    for (double& value : element.generatedRelativeError) value = r.F64();
    for (double& value : element.emittedRelativeError) value = r.F64();
  } else {
    c.in.clear();
    c.in.seekg(mark);
  }
}

void ReadRegions(RecordReader& c) {
  Simulation& s = c.s;
  BinaryReader& r = c.r;
  // The stored count only bounds the loop; each region is added only after its REGIONSDATA tag is
  // found.
  const std::int32_t regionCount = r.I32();
  s.regions.clear();
  // Regions and elements are created as their blocks are found, so a count that the file
  // does not back with data creates nothing and allocates nothing.
  for (std::int32_t i = 0; i < regionCount; ++i) {
    auto region = std::make_unique<Region>();
    // The search fails only at the end of the file: the count promised more than it holds.
    if (!FindTag(c.in, "REGIONSDATA")) break;
    region->index = r.I32();
    region->status = r.I32();
    region->elementCount = r.I32();
    for (double* value : {&region->density, &region->compositionValue, &region->lowerBound,
                          &region->upperBound, &region->savedBound, &region->reservedDouble}) {
      *value = r.F64();
    }
    for (int* value :
         {&region->reservedInt1, &region->reservedInt2, &region->colour, &region->colourIndex,
          &region->userDefinedDensity, &region->userDefinedDistributions}) {
      *value = r.I32();
    }
    region->name = r.Str();
    // The loop stops at the first missing ELEMENTDATA tag, so the region keeps only the elements
    // actually found.
    for (std::int32_t e = 0; e < region->elementCount; ++e) {
      auto element = std::make_unique<Element_Info>();
      if (!FindTag(c.in, "ELEMENTDATA")) break;
      ReadElement(c, *element);
      // The elastic tables come from this installation, not from the file: a region whose
      // element has none here is marked as the editors mark it, so that a run with the
      // tabulated models stops with "Missing interpolation files" instead of tracking
      // electrons through an atomless sample.
      if (element->LoadFich() != Element_Info::Loaded && region->status == 1) {
        // Only status 1 becomes 2; any other status is left as it was.
        region->status = 2;
      }
      SetLineEnergies(*element);
      region->elements.push_back(std::move(element));
    }
    s.regions.push_back(std::move(region));
  }
}

// The retained trajectories, their points' regions by index.

void WriteTrajectories(RecordWriter& c) {
  BinaryWriter& w = c.w;
  w.I32(static_cast<std::int32_t>(c.s.trajectories.size()));
  for (const Trajectory& t : c.s.trajectories) {
    for (int v : {t.backscattered, t.transmitted, t.detected, t.collisionCount}) w.I32(v);
    for (double v : {t.maxDepth, t.meanFreePath, t.meanEnergyLoss, t.meanPhi, t.meanTheta, t.meanX,
                     t.meanY, t.meanZ}) {
      w.F64(v);
    }
    w.I32(t.retained);
    w.I32(static_cast<std::int32_t>(t.points.size()));
    for (const TrajectoryPoint& p : t.points) {
      for (double v : {p.x, p.y, p.z, p.energy}) w.F32(static_cast<float>(v));
      w.I32(p.crossedBoundary);
      // A point's region is stored as the index WriteRegions has just assigned, or -1 for none, so
      // trajectories are written after the regions.
      w.I32(p.region ? p.region->index : -1);
    }
  }
}

void ReadTrajectories(RecordReader& c) {
  Simulation& s = c.s;
  BinaryReader& r = c.r;
  const std::int32_t trajectoryCount = r.I32();
  s.trajectories.clear();
  // Maps stored indices to the regions just read, in their order; ReadRegions must run before
  // this.
  std::vector<Region*> byIndex;
  for (Region& region : s.regions) byIndex.push_back(&region);
  for (std::int32_t i = 0; i < trajectoryCount; ++i) {
    auto t = std::make_unique<Trajectory>();
    // Directions are not in the record, so each trajectory is marked as lacking them.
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
    for (std::int32_t p = 0; p < points; ++p) {
      TrajectoryPoint point;
      point.x = r.F32();
      point.y = r.F32();
      point.z = r.F32();
      point.energy = r.F32();
      point.crossedBoundary = r.I32();
      const std::int32_t index = r.I32();
      // An index out of range, -1 included, gives a point with no region.
      point.region = index >= 0 && static_cast<std::size_t>(index) < byIndex.size()
                         ? byIndex[static_cast<std::size_t>(index)]
                         : nullptr;
      t->points.push_back(point);
    }
    s.trajectories.push_back(std::move(t));
  }
}

// Result blocks.

void WriteIntensityDist(RecordWriter& c) {
  const Simulation& s = c.s;
  BinaryWriter& w = c.w;
  // lineScanCount values per position follow, padded with 0 when beByPosition is shorter, then as
  // many sensor values when the sensor is on; a negative count is written with no values after it.
  w.I32(s.lineScanCount);
  if (s.lineScanCount != 0) {
    const auto count = static_cast<std::size_t>(std::max(0, s.lineScanCount));
    for (std::size_t i = 0; i < count; ++i) {
      w.F64(i < s.beByPosition.size() ? s.beByPosition[i] : 0);
    }
    if (s.useSensor) {
      for (std::size_t i = 0; i < count; ++i) {
        w.F64(i < s.sensorBeByPosition.size() ? s.sensorBeByPosition[i] : 0);
      }
    }
  }
  w.I32(static_cast<std::int32_t>(s.xrayByPosition.size()));
  for (const Simulation::LineScanXRay& entry : s.xrayByPosition) {
    for (std::size_t i = 0; i < 3; ++i) {
      // The symbol takes three bytes, the third always 0.
      w.Byte(static_cast<std::uint8_t>(i < 2 && i < entry.symbol.size() ? entry.symbol[i] : 0));
    }
    // The first intensity line's length sets n for every line of the entry; the others are padded
    // with 0 or cut to it.
    const std::size_t n = entry.intensities[0].size();
    w.I32(static_cast<std::int32_t>(n));
    for (const std::vector<double>& line : entry.intensities) {
      for (std::size_t i = 0; i < n; ++i) w.F64(i < line.size() ? line[i] : 0.0);
    }
  }
}
void ReadIntensityDist(RecordReader& c) {
  Simulation& s = c.s;
  BinaryReader& r = c.r;
  s.lineScanCount = r.I32();
  s.beByPosition.clear();
  s.sensorBeByPosition.clear();
  if (s.lineScanCount != 0) {
    for (std::int32_t i = 0; i < s.lineScanCount; ++i) s.beByPosition.push_back(r.F64());
    // Sensor values are read only from version 25 records with the sensor on; useSensor comes from
    // MICROSETUP, read earlier.
    if (s.useSensor && c.version > 24) {
      for (std::int32_t i = 0; i < s.lineScanCount; ++i) s.sensorBeByPosition.push_back(r.F64());
    }
  }
  const std::int32_t entries = r.I32();
  s.xrayByPosition.clear();
  for (std::int32_t i = 0; i < entries; ++i) {
    Simulation::LineScanXRay entry;
    char symbol[3];
    for (char& ch : symbol) ch = static_cast<char>(r.Byte());
    // A zero second byte marks a one-letter symbol: "C" and a 0 give "C", while "Fe" keeps both
    // letters.
    entry.symbol = std::string(symbol, symbol[1] ? 2 : 1);
    const std::int32_t n = r.I32();
    for (std::vector<double>& line : entry.intensities) {
      for (std::int32_t k = 0; k < n; ++k) line.push_back(r.F64());
    }
    s.xrayByPosition.push_back(std::move(entry));
  }
}

// A histogram kind that stores a pair (the histogram and its companion) behind one flag.
void WritePair(RecordWriter& c, DistributionKind kind, HistogramSlot first, HistogramSlot second) {
  // When the kind is off nothing is written, not even a flag; the reader tests the same setting,
  // read from DISTSELECT, before reading.
  if (!c.s.distributionSettings[kind].enabled) return;
  const std::unique_ptr<Distribution>& a = c.s.Histogram(first);
  const std::unique_ptr<Distribution>& b = c.s.Histogram(second);
  const bool both = a && b;
  // One flag covers both histograms: if either is missing, neither is written.
  c.w.I32(both ? 1 : 0);
  if (both) {
    WriteHistogram(c.out, *a);
    WriteHistogram(c.out, *b);
  }
}
void ReadPair(RecordReader& c, DistributionKind kind, HistogramSlot first, HistogramSlot second,
              double maximum, const std::vector<HistogramShape>& oldShapes) {
  DistributionSettings& settings = c.s.distributionSettings[kind];
  if (!settings.enabled) return;
  std::unique_ptr<Distribution>& a = c.s.Histogram(first);
  std::unique_ptr<Distribution>& b = c.s.Histogram(second);
  // Old records hold only bins, rebuilt here with the titles given; current ones hold whole
  // histograms behind a 1 or 0 flag.
  if (!c.CurrentHistograms()) {
    ReadOldHistograms(c.r, settings, maximum, oldShapes, {&a, &b});
  } else if (c.r.I32() == 1) {
    a = ReadHistogram(c.in);
    b = ReadHistogram(c.in);
  }
}
// A histogram kind that stores one histogram behind its flag.
void WriteSingle(RecordWriter& c, DistributionKind kind, HistogramSlot slot) {
  if (c.s.distributionSettings[kind].enabled) WritePresent(c.out, c.s.Histogram(slot));
}
void ReadSingle(RecordReader& c, DistributionKind kind, HistogramSlot slot, double maximum,
                const HistogramShape& oldShape) {
  DistributionSettings& settings = c.s.distributionSettings[kind];
  if (!settings.enabled) return;
  std::unique_ptr<Distribution>& a = c.s.Histogram(slot);
  if (!c.CurrentHistograms()) {
    ReadOldHistograms(c.r, settings, maximum, {oldShape}, {&a});
  } else if (c.r.I32() == 1) {
    a = ReadHistogram(c.in);
  }
}

void WriteDzMax(RecordWriter& c) {
  WritePair(c, MaxDepthKind, MaxDepthSlot, MaxDepthBackscatteredSlot);
}
void ReadDzMax(RecordReader& c) {
  const HistogramShape zMax{"Z Max", "Depth (nm)", kHits};
  ReadPair(c, MaxDepthKind, MaxDepthSlot, MaxDepthBackscatteredSlot, c.s.maximumRange,
           {zMax, zMax});
}

void WriteDenr(RecordWriter& c) {
  WriteSingle(c, BackscatteredEnergyKind, BackscatteredEnergySlot);
}
void ReadDenr(RecordReader& c) {
  ReadSingle(c, BackscatteredEnergyKind, BackscatteredEnergySlot, c.s.beamEnergy,
             {"Backscattered Energy", "Energy (KeV)", kHits});
}

void WriteDent(RecordWriter& c) {
  WriteSingle(c, TransmittedEnergyKind, TransmittedEnergySlot);
}
void ReadDent(RecordReader& c) {
  ReadSingle(c, TransmittedEnergyKind, TransmittedEnergySlot, c.s.beamEnergy,
             {"Transmitted Energy", "Energy (KeV)", kHits});
}

void WriteDrsr(RecordWriter& c) {
  WritePair(c, SurfaceRadiusKind, SurfaceRadiusSlot, SurfaceRadiusEnergySlot);
}
void ReadDrsr(RecordReader& c) {
  ReadPair(c, SurfaceRadiusKind, SurfaceRadiusSlot, SurfaceRadiusEnergySlot, c.s.lateralRange,
           {{"Surface Radius of BE", "Radius (nm)", "Hits (Normalized) / nm\xB2"},
            {"Energy of Surface Radius of BE", "Radius (nm)", "KeV / nm\xB2"}});
}

void WriteDncr(RecordWriter& c) {
  const Simulation& s = c.s;
  if (!s.dncrEnabled) return;
  // When counts exist they are written with their number; otherwise the negated point count goes
  // alone, so 200 points and no counts write -200 and the reader can restore the point count
  // without data.
  if (!s.collisionCounts.empty()) {
    c.w.I32(static_cast<std::int32_t>(s.collisionCounts.size()));
    for (double v : s.collisionCounts) c.w.F64(v);
  } else {
    c.w.I32(-s.collisionPointCount);
  }
}
void ReadDncr(RecordReader& c) {
  Simulation& s = c.s;
  if (!s.dncrEnabled) return;
  const std::int32_t count = c.r.I32();
  s.collisionCounts.clear();
  // A negative count restores only the point count; values follow only a positive count.
  s.collisionPointCount = count < 0 ? -count : count;
  if (count > 0) {
    for (std::int32_t i = 0; i < count; ++i) s.collisionCounts.push_back(c.r.F64());
  }
}

void WriteDepos(RecordWriter& c) {
  const Simulation& s = c.s;
  if (!s.deposEnabled) return;
  // Every division count is negated when there is no grid, telling the reader that no cells
  // follow; MaxEnergyDensity is written either way.
  const bool grid = !s.EnergyGrid.empty();
  for (int v : s.deposDivisions) c.w.I32(grid ? v : -v);
  c.w.F64(s.MaxEnergyDensity);
  for (double v : s.EnergyGrid) c.w.F64(v);
}
void ReadDepos(RecordReader& c) {
  Simulation& s = c.s;
  BinaryReader& r = c.r;
  if (!s.deposEnabled) return;
  std::array<std::int32_t, 3> divisions{};
  for (std::int32_t& value : divisions) value = r.I32();
  s.MaxEnergyDensity = r.F64();
  s.EnergyGrid.clear();
  // Any non-positive division means no grid was stored: deposDivisions then keeps its current
  // values and EnergyGrid stays empty.
  if (divisions[0] <= 0 || divisions[1] <= 0 || divisions[2] <= 0) return;
  for (std::size_t axis = 0; axis < 3; ++axis) s.deposDivisions[axis] = divisions[axis];
  // Three positive 32-bit counts multiply to at most 2^93: checked, not trusted. The cells are
  // read one by one, so a count beyond the file ends with the file.
  std::int64_t cells = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(divisions[0]), divisions[1], &cells) ||
      __builtin_mul_overflow(cells, static_cast<std::int64_t>(divisions[2]), &cells)) {
    throw quorel_error("The deposition grid has more cells than any file can hold.");
  }
  for (std::int64_t i = 0; i < cells; ++i) s.EnergyGrid.push_back(r.F64());
}

// The angle histograms: the plain one, and the sensor's whenever the sensor is on.
void WriteAngles(RecordWriter& c, DistributionKind kind) {
  const Simulation& s = c.s;
  if (!s.distributionSettings[kind].enabled) return;
  const bool isAngle = kind == BackscatteredAngleKind;
  WritePresent(c.out, s.Histogram(isAngle ? BackscatteredAngleSlot : AngleEnergySlot));
  // The sensor histogram's flag is written whenever the sensor is on, even when the plain
  // histogram is absent.
  if (s.useSensor) {
    WritePresent(c.out,
                 s.Histogram(isAngle ? SensorBackscatteredAngleSlot : SensorAngleEnergySlot));
  }
}
void ReadAngles(RecordReader& c, DistributionKind kind) {
  Simulation& s = c.s;
  const bool isAngle = kind == BackscatteredAngleKind;
  DistributionSettings& settings = s.distributionSettings[kind];
  if (!settings.enabled) return;
  auto& first = s.Histogram(isAngle ? BackscatteredAngleSlot : AngleEnergySlot);
  auto& sensor = s.Histogram(isAngle ? SensorBackscatteredAngleSlot : SensorAngleEnergySlot);
  const bool current = c.CurrentHistograms();
  if (isAngle) {
    QUOREL_LOG(debug) << (current ? "Create Dbang from file version 2.4.6.1 or greater"
                                  : "Create Dbang from file version lower than 2.4.6.1");
  }
  if (!current) {
    std::vector<HistogramShape> shapes = {{"Backscattered Angle", "Angle (degree)", kHits}};
    std::vector<std::unique_ptr<Distribution>*> targets = {&first};
    if (s.useSensor) {
      shapes.push_back({"Detected Backscattered Angle", "Angle (degree)", kHits});
      targets.push_back(&sensor);
    }
    // Old records hold the plain histogram and, with the sensor on, the sensor's, both sharing one
    // bin count; the maximum passed is 90.
    ReadOldHistograms(c.r, settings, 90.0, shapes, targets);
    return;
  }
  if (c.r.I32() == 1) first = ReadHistogram(c.in);
  // The writer stores the sensor histogram's flag whenever the sensor is on, also after an
  // absent first histogram; it is read in the same case, or it would be taken for the next
  // field (in a results file: the count of further records).
  if (s.useSensor && c.r.I32() == 1) sensor = ReadHistogram(c.in);
}
void WriteDbang(RecordWriter& c) {
  WriteAngles(c, BackscatteredAngleKind);
}
void ReadDbang(RecordReader& c) {
  ReadAngles(c, BackscatteredAngleKind);
}
void WriteDangleEnergy(RecordWriter& c) {
  WriteAngles(c, AngleEnergyKind);
}
void ReadDangleEnergy(RecordReader& c) {
  ReadAngles(c, AngleEnergyKind);
}

// DISTDATA and REGULARDIST carry no data, yet their tags are written and searched for like the
// rest.
constexpr Block kResultBlocks[] = {
    {kDistData, Always, nullptr, nullptr},
    {kIntensityDist, Always, ReadIntensityDist, WriteIntensityDist},
    {kRegularDist, Always, nullptr, nullptr},
    {kDzMax, Always, ReadDzMax, WriteDzMax},
    {kDenr, Always, ReadDenr, WriteDenr},
    {kDent, Always, ReadDent, WriteDent},
    {kDrsr, Always, ReadDrsr, WriteDrsr},
    {kDncr, Always, ReadDncr, WriteDncr},
    {kDepos, Since22, ReadDepos, WriteDepos},
    {kDbang, Since25, ReadDbang, WriteDbang},
    {kDangleEnergy, Since26, ReadDangleEnergy, WriteDangleEnergy},
};

// Every tag is written even when its writer then writes nothing because the kind is off, so the
// reader always finds it.
void WriteBlocks(RecordWriter& c, const Block* first, const Block* last) {
  for (const Block* b = first; b != last; ++b) {
    WriteTag(c.out, TagName(b->code));
    if (b->write) b->write(c);
  }
}

}  // namespace

// Writes the 26-byte header, then VERSION, STATUS and SAVESETUP, then the parts the save flags
// select. Regions come before trajectories because trajectory points refer to regions by index,
// and writing renumbers the regions, so the method is not const.
void Simulation::Write(std::ostream& out) {
  RecordWriter c{out, BinaryWriter(out), *this};
  out.write(SIMULATION_FILE_HEADER, 26);  // 25 characters and the terminating 0
  WriteTag(out, "VERSION");
  c.w.I32(SIMULATION_FILE_VERSION);
  WriteTag(out, "STATUS");
  c.w.Byte(static_cast<std::uint8_t>(status));
  WriteTag(out, "SAVESETUP");
  for (int flag : {saveSettings, saveRegions, saveTrajectories, saveDistributions}) c.w.I32(flag);
  if (saveSettings) WriteBlocks(c, std::begin(kSettingsBlocks), std::end(kSettingsBlocks));
  if (saveRegions) {
    WriteTag(out, "REGIONDATA");
    WriteRegions(c);
    if (saveTrajectories) {
      WriteTag(out, "TRAJDATA");
      WriteTrajectories(c);
    }
  }
  if (saveDistributions) WriteBlocks(c, std::begin(kResultBlocks), std::end(kResultBlocks));
}

// Returns 0 when every expected block was read, otherwise the code of the first block whose tag is
// missing; a foreign header returns kVersion. Fields read before a failure stay in the Simulation.
int Simulation::read(std::istream& in, const MessageFunction& show) {
  char header[27] = {};
  in.read(header, 26);
  // The 27th byte of header stays 0, so text ends even when the 26 bytes read hold no 0.
  const std::string text(header);  // up to the first 0 byte
  if (in.gcount() != 26 || text != SIMULATION_FILE_HEADER) {
    if (show) {
      show("Not a simulation file", "File open error");
      show(Escaped(text), "File open error");
    }
    QUOREL_LOG(error) << "Not a simulation file, header: " << Escaped(text);
    return kVersion;
  }

  // Holds the code of the last tag found; the catch below reports the code after it.
  int block = kVersion;
  auto tag = [&](int code) {
    if (!FindTag(in, TagName(code))) {
      QUOREL_LOG(error) << "Did not find " << TagName(code) << " tag.";
      return false;
    }
    block = code;
    return true;
  };
  RecordReader c{in, BinaryReader(in), *this, 0};
  // The first block of the table that is missing, 0 when every one was read.
  const auto readBlocks = [&](const Block* first, const Block* last) {
    for (const Block* b = first; b != last; ++b) {
      // A block the record's version does not hold is skipped without a search, so older records
      // do not fail on blocks they never had.
      if (!b->heldBy(c.version)) continue;
      if (!tag(b->code)) return b->code;
      if (b->read) b->read(c);
    }
    return 0;
  };

  try {
    if (!tag(kVersion)) return kVersion;
    // Read before any block reader runs, as they all test it.
    c.version = c.r.I32();
    if (!tag(kStatus)) return kStatus;
    status = static_cast<char>(c.r.Byte());
    if (!tag(kSaveSetup)) return kSaveSetup;
    saveSettings = c.r.I32();
    saveRegions = c.r.I32();
    saveTrajectories = c.r.I32();
    saveDistributions = c.r.I32();
    if (saveSettings) {
      if (const int missing = readBlocks(std::begin(kSettingsBlocks), std::end(kSettingsBlocks))) {
        return missing;
      }
    }
    if (saveRegions) {
      if (!tag(kRegionData)) return kRegionData;
      ReadRegions(c);
      if (saveTrajectories) {
        if (!tag(kTrajData)) return kTrajData;
        ReadTrajectories(c);
      }
    }
    if (saveDistributions) {
      if (const int missing = readBlocks(std::begin(kResultBlocks), std::end(kResultBlocks))) {
        return missing;
      }
    }
  } catch (const quorel_error&) {
    // The data behind a tag ends early: the next tag cannot be found either.
    const int missing = std::min(block + 1, static_cast<int>(kDangleEnergy));
    // Data ending inside DENR (code 22) reports DENT (23); the cap at the last code keeps TagName
    // in range. The deposition grid's overflow error lands here too.
    QUOREL_LOG(error) << "Did not find " << TagName(missing) << " tag.";
    return missing;
  }
  return 0;
}
