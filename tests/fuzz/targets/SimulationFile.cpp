// Whole simulation files (settings, results, backups, several records), as `info` and `export`
// read and then show them.
#include <sstream>
#include <string>

#include "FuzzTargets.h"
#include "results/Distribution.h"
#include "results/TextExport.h"
#include "simulation/io/DocumentFile.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/simul.h"

int FuzzSimulationFile(const std::uint8_t* data, std::size_t size) {
  FuzzScratchFolder();  // presets and tables come from an empty program folder
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  DocumentCore document;
  LoadDocument(in, document, [](const std::string&, const std::string&) {});
  std::ostringstream sink;
  for (Simulation* s = &document.First(); s; s = s->next) {
    WriteTrajectoriesText(sink, *s);
    WriteDepositionText(sink, *s);
    WriteBeByPositionText(sink, *s);
    for (const Region& region : s->regions) {
      for (const Element_Info& element : region.elements) {
        WriteXRayText(sink, *s, element.symbol.data(), false);
        WriteXRayText(sink, *s, element.symbol.data(), true);
      }
    }
    for (Distribution* histogram :
         {s->maxDepthHistogram.get(), s->backscatteredEnergyHistogram.get(),
          s->surfaceRadiusHistogram.get(), s->backscatteredAngleHistogram.get(),
          s->angleEnergyHistogram.get()}) {
      if (histogram) histogram->WriteText(sink);
    }
    sink.str({});
  }
  return 0;
}
