#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "models/Composition.h"
#include "models/Random.h"
#include "models/SelectModels.h"
#include "simulation/io/BinaryStream.h"
#include "simulation/io/DocumentFile.h"
#include "simulation/io/ProgramPaths.h"
#include "simulation/io/SimulationFile.h"
#include "simulation/quorel_error.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/Region.h"
#include "simulation/run/RunDriver.h"
#include "support/ScriptedHost.h"

namespace {

namespace fs = std::filesystem;

// A settings holder with a two-layer sample and some non-default settings.
std::unique_ptr<Simulation> Settings() {
  auto s = std::make_unique<Simulation>();
  s->totalCrossSectionModel = s->partialCrossSectionModel = 3;
  s->ionisationCrossSectionModel = 4;
  SelectModels(*s);
  s->electronCount = 60;
  s->startEnergy = 5.0;
  s->tiltDegrees = 12.5;
  s->takeOffAngle = 35.0;
  s->detectorAzimuth = 7.5f;
  s->dncrEnabled = 1;
  s->generateXRay = 0;
  s->deposEnabled = 0;
  s->distributionSettings[SurfaceRadiusKind].logarithmic = 1;
  s->filterTable[50] = 0.25;
  s->energyByPosition[6] = 1;
  for (const char* formula : {"SiO2", "Cu"}) {
    auto region = std::make_unique<Region>();
    region->name = std::string("Layer ") + formula;
    DefineElementsFromFormula(*region, formula, *s, false);
    region->status = 1;
    region->colourIndex = 2;
    s->regions.push_back(std::move(region));
  }
  LayOut(*s, {20, 100}, MultiLayer, true, 0);
  return s;
}

std::string Bytes(Simulation& s) {
  std::ostringstream out;
  s.Write(out);
  return out.str();
}

int Read(Simulation& s, const std::string& bytes) {
  std::istringstream in(bytes);
  return s.read(in);
}

TEST(SimulationFile, ASettingsFileHoldsSettingsAndSampleOnly) {
  auto original = Settings();
  original->saveTrajectories = original->saveDistributions = 0;
  const std::string bytes = Bytes(*original);
  EXPECT_EQ(bytes.compare(0, 26, std::string("RozUdorod Simulation File\0", 26)), 0);
  EXPECT_EQ(bytes.find("*TRAJDATA"), std::string::npos);
  EXPECT_EQ(bytes.find("*DISTDATA"), std::string::npos);

  Simulation copy;
  ASSERT_EQ(Read(copy, bytes), 0);
  EXPECT_EQ(copy.electronCount, 60);
  EXPECT_EQ(copy.tiltDegrees, 12.5);
  EXPECT_EQ(copy.detectorAzimuth, 7.5f);
  EXPECT_EQ(copy.ionisationCrossSectionModel, 4);
  EXPECT_EQ(copy.totalCrossSectionModel, 3);
  EXPECT_NE(copy.totalCrossSectionFn, nullptr);
  EXPECT_EQ(copy.dncrEnabled, 1);
  EXPECT_EQ(copy.filterTable[50], 0.25);
  EXPECT_EQ(copy.energyByPosition[6], 1);
  EXPECT_EQ(copy.distributionSettings[SurfaceRadiusKind].logarithmic, 1);
  EXPECT_EQ(copy.sampleBottom, original->sampleBottom);
  ASSERT_EQ(copy.regions.size(), 2u);
  const Region& top = *copy.regions.front();
  EXPECT_EQ(top.name, "Layer SiO2");
  EXPECT_EQ(top.upperBound, 20.0);
  EXPECT_EQ(copy.regions.back()->savedBound, 120.0);
  ASSERT_EQ(top.elements.size(), 2u);
  EXPECT_STREQ(top.elements.back()->symbol.data(), "O");
  EXPECT_EQ(top.elements.back()->weightFraction,
            original->regions.front()->elements.back()->weightFraction);
  EXPECT_GT(top.elements.front()->edgeEnergy[0], 1.8f);  // line energies set after reading
  EXPECT_TRUE(copy.trajectories.empty());
  EXPECT_EQ(copy.maxDepthHistogram, nullptr);

  // Without settings blocks the reader keeps every default.
  original->saveSettings = original->saveRegions = 0;
  Simulation defaults;
  ASSERT_EQ(Read(defaults, Bytes(*original)), 0);
  EXPECT_EQ(defaults.electronCount, 200);
  EXPECT_EQ(defaults.takeOffAngle, 40.0);
  EXPECT_TRUE(defaults.regions.empty());
}

// The elastic tables are this installation's: a file opened where they are missing must not run
// the tabulated models through an atomless sample (every electron straight through).
TEST(SimulationFile, ARegionWithoutElasticTablesHereCannotRunTheTabulatedModels) {
  const std::string bytes = Bytes(*Settings());
  const fs::path empty =
      fs::temp_directory_path() / ("quorel-no-tables-" + std::to_string(getpid()));
  fs::create_directories(empty);
  SetProgramDirectory(empty);
  Simulation copy;
  const int read = Read(copy, bytes);
  SetProgramDirectory({});
  fs::remove_all(empty);
  ASSERT_EQ(read, 0);
  EXPECT_FALSE(Validate(copy)) << "closed-form models need no tables";
  copy.totalCrossSectionModel = copy.partialCrossSectionModel = 0;
  EXPECT_EQ(Validate(copy).value_or(""),
            "Missing interpolation files for an element in region Layer SiO2 ");

  Simulation here;  // with the tables found, the same file runs
  ASSERT_EQ(Read(here, bytes), 0);
  here.totalCrossSectionModel = here.partialCrossSectionModel = 0;
  EXPECT_FALSE(Validate(here));
}

TEST(SimulationFile, AResultsRecordRoundTripsThePoint) {
  DocumentCore document(Settings());
  document.First().trajectoryRetention = 1;
  ScriptedHost host;
  RunDriver driver(document, host, host);
  driver.Run();
  host.Drive(driver);
  Simulation& point = *document.First().next;
  point.saveSettings = point.saveRegions = point.saveTrajectories = point.saveDistributions = 1;
  const std::string bytes = Bytes(point);

  Simulation copy;
  ASSERT_EQ(Read(copy, bytes), 0);
  EXPECT_EQ(copy.status, 'f');
  EXPECT_EQ(copy.electronsSimulated, 60);
  EXPECT_EQ(copy.backscatteredCount, point.backscatteredCount);
  EXPECT_EQ(copy.maxZ, point.maxZ);
  ASSERT_EQ(copy.trajectories.size(), point.trajectories.size());
  const Trajectory& t = *copy.trajectories.back();
  const Trajectory& u = *point.trajectories.back();
  EXPECT_EQ(t.collisionCount, u.collisionCount);
  ASSERT_EQ(t.points.size(), u.points.size());
  EXPECT_EQ(t.points.back().z, static_cast<float>(u.points.back().z));
  // Region pointers come back from the stored region index.
  std::vector<const Region*> copied;
  for (const Region& region : copy.regions) copied.push_back(&region);
  for (std::size_t i = 0; i < t.points.size(); ++i) {
    ASSERT_NE(u.points[i].region, nullptr);
    EXPECT_EQ(t.points[i].region, copied[static_cast<std::size_t>(u.points[i].region->index)]);
  }
  ASSERT_NE(copy.maxDepthHistogram, nullptr);
  EXPECT_EQ(copy.maxDepthHistogram->values, point.maxDepthHistogram->values);
  EXPECT_EQ(copy.surfaceRadiusEnergyHistogram->yLabel, "KeV / nm\xB2");
  EXPECT_EQ(copy.collisionCounts, point.collisionCounts);
  EXPECT_EQ(copy.beByPosition, point.beByPosition);

  // Written again, the record read back gives the same bytes.
  EXPECT_EQ(Bytes(copy), bytes);

  // Bytes between blocks are skipped by the tag search.
  std::string padded = bytes;
  padded.insert(padded.find("*XRAY"), "junk bytes between blocks");
  Simulation skipping;
  EXPECT_EQ(Read(skipping, padded), 0);
  EXPECT_EQ(skipping.takeOffAngle, 35.0);

  // Truncated in the result section: the first missing tag's code, the rest read.
  Simulation cut;
  EXPECT_EQ(Read(cut, bytes.substr(0, bytes.find("*DENT"))), 23);
  EXPECT_EQ(cut.electronsSimulated, 60);
  EXPECT_NE(cut.backscatteredEnergyHistogram, nullptr);
  // Cut inside the data behind a tag: the next tag is the missing one.
  Simulation inside;
  EXPECT_EQ(Read(inside, bytes.substr(0, bytes.find("*DENR") + 30)), 23);
}

TEST(SimulationFile, OldRecordsAndBrokenReferences) {
  auto original = Settings();
  original->ionisationCrossSectionModel = 3;
  original->saveTrajectories = 1;
  original->saveDistributions = 0;
  auto trajectory = std::make_unique<Trajectory>();
  TrajectoryPoint point;
  point.region = original->regions.back();
  trajectory->points = {point, point};
  original->trajectories.push_back(std::move(trajectory));
  std::string bytes = Bytes(*original);
  // The region index of the second point (after its crossedBoundary) points past the sample.
  const std::size_t at = bytes.size() - 4;
  bytes[at] = 5;
  Simulation copy;
  ASSERT_EQ(Read(copy, bytes), 0);
  EXPECT_EQ(copy.trajectories.front()->points[0].region, copy.regions.back());
  EXPECT_EQ(copy.trajectories.front()->points[1].region, nullptr);

  // Before 2050100 the stored ionisation code is one higher: 3 reads as 2, 0 as 0.
  std::string old = Bytes(*original);
  const std::size_t version = 26 + 16;
  const std::int32_t release = 2040601;
  std::memcpy(&old[version], &release, 4);
  Simulation older;
  ASSERT_EQ(Read(older, old), 0);
  EXPECT_EQ(older.ionisationCrossSectionModel, 2);
  original->ionisationCrossSectionModel = 0;
  old = Bytes(*original);
  std::memcpy(&old[version], &release, 4);
  ASSERT_EQ(Read(older, old), 0);
  EXPECT_EQ(older.ionisationCrossSectionModel, 0);
}

// A stream buffer that takes a fixed number of bytes and refuses the rest, as a full disk does.
class FullDisk : public std::stringbuf {
 public:
  explicit FullDisk(std::size_t room) : room_(room) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const auto taken = std::min<std::streamsize>(n, static_cast<std::streamsize>(room_));
    room_ -= static_cast<std::size_t>(taken);
    return taken > 0 ? std::stringbuf::xsputn(s, taken) : 0;
  }

 private:
  std::size_t room_;
};

TEST(BinaryFields, RoundTripAndReportShortWritesAndReads) {
  std::ostringstream out;
  BinaryWriter w(out);
  w.I32(-7);
  w.F32(1.5f);
  w.F64(-2.25e300);
  w.Byte(200);
  w.Str("Cu");
  ASSERT_TRUE(out.good());
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 4u + 4 + 8 + 1 + 4 + 2);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xf9\xff\xff\xff", 4));  // little-endian

  std::istringstream in(bytes);
  BinaryReader r(in);
  EXPECT_EQ(r.I32(), -7);
  EXPECT_EQ(r.F32(), 1.5f);
  EXPECT_EQ(r.F64(), -2.25e300);
  EXPECT_EQ(r.Byte(), 200);
  EXPECT_EQ(r.Str(), "Cu");
  EXPECT_THROW(r.Byte(), quorel_error);

  // Every field cut short ends the reading with the same message.
  for (std::size_t keep : {2u, 6u, 12u}) {
    std::istringstream cut(bytes.substr(0, keep));
    BinaryReader c(cut);
    try {
      c.I32();
      c.F32();
      c.F64();
      ADD_FAILURE() << keep << " bytes read as three fields";
    } catch (const quorel_error& e) {
      EXPECT_STREQ(e.what(), "The file ends in the middle of a field.");
    }
  }

  // A refused write leaves the stream failed, so that a save reports it instead of renaming a
  // truncated file over the old one; nothing is written after it.
  FullDisk disk(6);
  std::ostream full(&disk);
  BinaryWriter f(full);
  f.I32(1);
  EXPECT_TRUE(full.good());
  f.F64(2.0);
  EXPECT_TRUE(full.bad());
  f.I32(3);
  EXPECT_EQ(disk.str().size(), 6u);
}

TEST(SimulationFile, RejectsOtherFilesAndLyingCounts) {
  Simulation s;
  std::vector<std::pair<std::string, std::string>> shown;
  std::istringstream text("This is not a simulation file at all");
  EXPECT_EQ(
      s.read(text, [&](const std::string& t, const std::string& c) { shown.emplace_back(t, c); }),
      1);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].first, "Not a simulation file");
  EXPECT_EQ(shown[0].second, "File open error");

  // A region count of two billion backed by no data creates nothing and allocates nothing.
  auto original = Settings();
  original->saveTrajectories = original->saveDistributions = 0;
  std::string bytes = Bytes(*original);
  const std::size_t count = bytes.find("*REGIONDATA") + 16;
  const std::int32_t huge = 2000000000;
  std::memcpy(&bytes[count], &huge, 4);
  Simulation lying;
  EXPECT_EQ(Read(lying, bytes), 0);
  EXPECT_EQ(lying.regions.size(), 2u);
}

}  // namespace

namespace {

TEST(SimulationFile, AResultsDocumentWithTheSensorOnKeepsItsPoints) {
  // The first record holds no angle histograms; with the sensor on each angle block still ends
  // with the sensor histogram's flag, which must be read for the point count to follow.
  DocumentCore document(Settings());
  Simulation& f = document.First();
  f.useSensor = 1;
  auto point = std::make_unique<Simulation>(f);
  point->electronsSimulated = 7;
  point->backscatteredAngleHistogram = std::make_unique<Distribution>(
      3, 0, 90, false, "Backscattered Angle", "Angle (degree)", "Hits (Normalized)");
  document.chain.push_back(std::move(point));
  SetSaveFlagsForPath(f, "sensor.quo");
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("quorel-sensor-" + std::to_string(::getpid()) + ".quo"))
                               .string();
  ASSERT_TRUE(SaveDocumentFile(document, path));
  DocumentCore read;
  ASSERT_EQ(LoadDocumentFile(path, read), 0);
  std::filesystem::remove(path);
  ASSERT_EQ(read.PointCount(), 1);
  EXPECT_EQ(read.First().next->electronsSimulated, 7);
  ASSERT_NE(read.First().next->backscatteredAngleHistogram, nullptr);
  EXPECT_EQ(read.First().next->sensorBackscatteredAngleHistogram, nullptr);
}

TEST(SimulationFile, ReadsTheHistogramsOfRecordsBefore2040601) {
  auto s = Settings();
  s->saveTrajectories = 0;
  s->saveDistributions = 1;
  s->maximumRange = 250.0;
  for (DistributionSettings& kind : s->distributionSettings) kind.enabled = 0;
  s->distributionSettings[MaxDepthKind].enabled = 1;
  s->dncrEnabled = 0;
  s->deposEnabled = 0;
  std::string bytes = Bytes(*s);
  const std::int32_t release = 2040600;
  std::memcpy(&bytes[26 + 16], &release, 4);
  // Replace the current histogram form by the old one: a bin count, then the bins of both
  // max-depth histograms.
  const std::size_t data = bytes.find("*DZMAX") + 16;
  const std::size_t next = bytes.find("*DENR");
  std::ostringstream old;
  BinaryWriter w(old);
  w.I32(3);
  for (double v : {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}) w.F64(v);
  bytes = bytes.substr(0, data) + old.str() + bytes.substr(next);

  Simulation copy;
  ASSERT_EQ(Read(copy, bytes), 0);
  ASSERT_NE(copy.maxDepthHistogram, nullptr);
  EXPECT_EQ(copy.distributionSettings[MaxDepthKind].numberOfPoints, 3);
  EXPECT_EQ(copy.maxDepthHistogram->values, (std::vector<double>{0.1, 0.2, 0.3}));
  EXPECT_EQ(copy.maxDepthBackscatteredHistogram->values, (std::vector<double>{0.4, 0.5, 0.6}));
  EXPECT_EQ(copy.maxDepthHistogram->maximum, 250.0);
  EXPECT_EQ(copy.maxDepthHistogram->minimum, 0.0);
  EXPECT_EQ(copy.maxDepthHistogram->title, "Z Max");
  EXPECT_EQ(copy.maxDepthHistogram->yLabel, "Hits (Normalized)");
}

// An old writer's record, made from the current writer's bytes by taking out every field whose
// version condition the record does not meet (as the format describes them), and writing the
// fields whose form changed in their old form. Needs useSensor 0 and every histogram kind off.
std::string Tag(const std::string& name) {
  std::string tag = "*" + name;  // 16 bytes: '*', the name, '%' up to 15, a terminating 0
  tag.resize(15, '%');
  return tag + '\0';
}

std::string AsOldRecord(std::string bytes, std::int32_t v) {
  auto tagAt = [&](const char* name, std::size_t from = 0) {
    const std::size_t at = bytes.find(Tag(name), from);
    EXPECT_NE(at, std::string::npos) << name;
    return at + 16;  // the data after the tag
  };
  // Ranges to remove, as (offset, length), collected first and cut from the back.
  std::vector<std::pair<std::size_t, std::size_t>> cuts;
  auto cutIf = [&](bool absent, std::size_t at, std::size_t length) {
    if (absent) cuts.emplace_back(at, length);
  };
  std::memcpy(&bytes[26 + 16], &v, 4);
  if (v < 2050100) {  // the ionisation cross-section code was stored one higher
    const std::size_t code = tagAt("PHYSMODELS") + 20;
    std::int32_t stored = 0;
    std::memcpy(&stored, &bytes[code], 4);
    ++stored;
    std::memcpy(&bytes[code], &stored, 4);
  }
  const std::size_t micro = tagAt("MICROSETUP") + 80;
  cutIf(v <= 20, micro, 4);               // multipleEnergies
  cutIf(v <= 24, micro + 4, 1 + 3 * 8);   // the sensor's settings (no matrix)
  cutIf(v <= 21, tagAt("XRAY") + 36, 8);  // lateralRange
  cutIf(v <= 21, tagAt("ENERGYBYPOS") - 16, 16 + 7 * 4);
  const std::size_t select = tagAt("DISTSELECT") + 7 * 4;
  cutIf(v <= 21, select, 4);
  cutIf(v <= 24, select + 4, 4);
  cutIf(v <= 25, select + 8, 4);
  std::size_t points = tagAt("DISTNUMPTS") + 5 * 4;
  cutIf(v <= 21, points, 12);
  cutIf(v <= 24, points + 12, 4);
  cutIf(v <= 25, points + 16, 4);
  cutIf(v <= 22, points + 20, 4 + 8 + 8);
  cutIf(v <= 23, points + 40, 8 + 8 + 4 + 8 + 8 + 101 * 8);
  cutIf(v < 2040601, points + 40 + 844, 4 + 5 * 28 + 24);
  const std::size_t data = tagAt("INTSIMDATA");
  if (v < 24) {  // backscatteredCount as an i32
    double count = 0;
    std::memcpy(&count, &bytes[data + 48], 8);
    const auto whole = static_cast<std::int32_t>(count);
    std::memcpy(&bytes[data + 48], &whole, 4);
    cuts.emplace_back(data + 52, 4);
  }
  cutIf(v <= 24, data + 56 + 11 * 8, 8);  // sensorBackscatteredSum
  for (std::size_t at = bytes.find(Tag("ELEMENTDATA")); at != std::string::npos;
       at = bytes.find(Tag("ELEMENTDATA"), at + 16)) {
    cutIf(v < 2050100, at + 16 + 127, 9 * 8);  // lineIntensity
  }
  // The totals' errors are a block of our own that no writer of the format's versions wrote.
  for (std::size_t at = bytes.find(Tag("XRAYERROR")); at != std::string::npos;
       at = bytes.find(Tag("XRAYERROR"), at + 16)) {
    cuts.emplace_back(at, 16 + 6 * 8);
  }
  cutIf(v <= 21, tagAt("DEPOS") - 16, 16);
  cutIf(v <= 24, tagAt("DBANG") - 16, 16);
  cutIf(v <= 25, tagAt("DANGLEENERGY") - 16, 16);
  std::sort(cuts.begin(), cuts.end());
  for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) bytes.erase(cut->first, cut->second);
  return bytes;
}

// Results documents of every record version: a film on a substrate with X-rays, three points,
// each record written as the writer of its version wrote it. Every point and both regions come
// back with their results.
TEST(SimulationFile, ReadsResultsDocumentsOfEveryRecordVersion) {
  auto first = Settings();
  first->generateXRay = 1;
  first->xrayDepthDivisions = 4;
  first->ionisationCrossSectionModel = 2;
  first->multipleEnergies = 1;
  first->saveTrajectories = first->saveDistributions = 1;
  for (DistributionSettings& kind : first->distributionSettings) kind.enabled = 0;
  first->dncrEnabled = 0;
  std::vector<std::unique_ptr<Simulation>> points;
  for (int i = 0; i < 3; ++i) {
    auto point = std::make_unique<Simulation>(*first);
    point->beamEnergy = 5.0 + i;
    point->electronsSimulated = 60;
    point->backscatteredCount = 11 + i;
    for (Region& region : point->regions) {
      for (Element_Info& element : region.elements) {
        element.AllocateXRayArrays(4);
        element.generatedIntensity = {1.5 + i, 0.25, 0};
        element.depthGenerated[0] = {1, 2, 3, 4.0 + i};
        element.lineIntensity = {9, 9, 9, 9, 9, 9, 9, 9, 9};
      }
    }
    point->saveTrajectories = point->saveDistributions = 1;
    points.push_back(std::move(point));
  }
  for (std::int32_t v : {20, 21, 22, 23, 24, 25, 26, 2040600, 2040601, 2050000, 2050100}) {
    SCOPED_TRACE(v);
    std::string document = AsOldRecord(Bytes(*first), v);
    std::ostringstream count;
    BinaryWriter(count).I32(3);
    document += count.str();
    for (auto& point : points) document += AsOldRecord(Bytes(*point), v);

    DocumentCore read;
    LoadReport report;
    std::istringstream in(document);
    ASSERT_EQ(LoadDocument(in, read, {}, &report), 0);
    EXPECT_FALSE(report.Damaged()) << report.Describe();
    ASSERT_EQ(read.PointCount(), 3);
    EXPECT_EQ(read.First().ionisationCrossSectionModel, 2);
    EXPECT_EQ(read.First().multipleEnergies, v > 20 ? 1 : 0);
    int i = 0;
    for (Simulation* point = read.First().next; point; point = point->next, ++i) {
      EXPECT_EQ(point->beamEnergy, 5.0 + i);
      EXPECT_EQ(point->backscatteredCount, 11 + i);
      ASSERT_EQ(point->regions.size(), 2u);
      const Element_Info& copper = *point->regions.back()->elements.front();
      EXPECT_EQ(copper.symbol.data(), std::string("Cu"));
      EXPECT_EQ(copper.generatedIntensity[0], 1.5 + i);
      EXPECT_EQ(copper.depthGenerated[0], (std::vector<double>{1, 2, 3, 4.0 + i}));
      // Line intensities exist from 2050100 on; older records leave them as they were (0).
      EXPECT_EQ(copper.lineIntensity[0], v >= 2050100 ? 9.0 : 0.0);
    }
  }
}

// A document whose third point is cut short, or whose count promises more: what could be read
// is kept and the damage is told.
TEST(SimulationFile, ADamagedDocumentKeepsWhatReadAndSaysWhatIsMissing) {
  auto first = Settings();
  first->saveTrajectories = 1;
  std::string document = Bytes(*first);
  std::ostringstream count;
  BinaryWriter(count).I32(3);
  document += count.str();
  auto point = std::make_unique<Simulation>(*first);
  const std::string record = Bytes(*point);
  const std::size_t third = document.size() + 2 * record.size();
  document += record + record + record.substr(0, record.size() / 2);

  DocumentCore read;
  LoadReport report;
  std::istringstream in(document);
  ASSERT_EQ(LoadDocument(in, read, {}, &report), 0);
  EXPECT_EQ(read.PointCount(), 2);
  EXPECT_TRUE(report.Damaged());
  EXPECT_EQ(report.pointsAnnounced, 3);
  EXPECT_EQ(report.pointsRead, 2);
  EXPECT_EQ(report.damagedAt, static_cast<long long>(third));
  EXPECT_EQ(report.Describe().rfind("damaged: read 2 of 3 points", 0), 0u) << report.Describe();

  // The count itself missing.
  std::istringstream noCount(Bytes(*first));
  ASSERT_EQ(LoadDocument(noCount, read, {}, &report), 0);
  EXPECT_TRUE(report.countMissing);
  EXPECT_TRUE(report.Damaged());
  // A whole document is not damaged.
  std::istringstream whole(Bytes(*first) + count.str() + record + record + record);
  ASSERT_EQ(LoadDocument(whole, read, {}, &report), 0);
  EXPECT_FALSE(report.Damaged());
  EXPECT_EQ(read.PointCount(), 3);
}

}  // namespace
