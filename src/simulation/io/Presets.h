#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "simulation/record/SettingsBlocks.h"

class Simulation;

// The small binary layouts of the settings presets, one per settings dialog and its block: the
// default presets in the "Settings" folder beside the executable (applied to a new document's first
// Simulation), the files of the dialogs' "Load Settings..."/"Save Settings..." buttons, and the
// last-used files "Settings/mic", "Settings/dist", "Settings/mod", "Settings/opt". A file shorter
// than its layout fills its leading fields and leaves the rest unchanged.

/// File names of the five default presets, in the order they are applied.
inline constexpr const char* MICROSCOPE_PRESET = "DefMicro_dlg.mset";
inline constexpr const char* DISTRIBUTIONS_PRESET = "DefDistribution_dlg.dset";
inline constexpr const char* PHYSICS_PRESET = "DefPhysic_Model_dlg.moset";
inline constexpr const char* OPTIONS_PRESET = "DefOptions_dlg.oset";
inline constexpr const char* SENSOR_PRESET = "DefAdvBackSet_dlg.aset";

/// Applies the five default presets of the "Settings" folder beside the executable, in the order
/// above (a missing one is skipped), then selects the models their codes name.
void ApplyDefaultPresets(Simulation& simulation);
/// What a document's first Simulation starts as: the built-in defaults, then the default
/// presets. The one place where creating a document reads them.
std::unique_ptr<Simulation> NewFirstSimulation();

/// Who reads a distributions preset: at start-up field 3 sets `dncrEnabled` and the
/// angle-versus-energy fields are not applied; the dialog takes field 4 for the surface-radius
/// check box (field 3 is overwritten) and applies every field.
enum class PresetReader { StartUp, Dialog };

void ReadMicroscopePreset(std::istream& in, MicroscopeSettings& microscope);
void WriteMicroscopePreset(std::ostream& out, const MicroscopeSettings& microscope);
void ReadDistributionsPreset(std::istream& in, DistributionSelection& distributions,
                             PresetReader reader);
void WriteDistributionsPreset(std::ostream& out, const DistributionSelection& distributions);
void ReadPhysicsPreset(std::istream& in, ScatteringModels& models);
void WritePhysicsPreset(std::ostream& out, const ScatteringModels& models);
void ReadOptionsPreset(std::istream& in, SimulationOptions& options);
void WriteOptionsPreset(std::ostream& out, const SimulationOptions& options);
/// The sensor preset (start-up only). Returns false when a matrix was announced but could not
/// be allocated (`sensorMatrixLoaded` then stays 0).
bool ReadSensorPreset(std::istream& in, Simulation& simulation);

/// The four dialogs whose confirmed values are kept from one use to the next.
enum class SettingsDialog { Microscope, Distributions, PhysicsModel, Options };

/// Writes or reads the preset of a dialog's block (the dialog's own way of reading).
void WritePreset(SettingsDialog dialog, std::ostream& out, const Simulation& values);
void ReadPreset(SettingsDialog dialog, std::istream& in, Simulation& values);

/// The last-used file of a dialog: "Settings/mic", "Settings/dist", "Settings/mod" or
/// "Settings/opt", relative to the current folder.
std::string LastUsedPath(SettingsDialog dialog);
/// Writes the dialog's values to its last-used file (through a temporary file renamed over
/// it; the folder is created when missing); false when it cannot be written.
bool WriteLastUsed(SettingsDialog dialog, const Simulation& values);
/// Reads the dialog's last-used file into `values` (the dialog way); false when there is none.
bool ReadLastUsed(SettingsDialog dialog, Simulation& values);
