#pragma once

#include <string>

class QWidget;
class Simulation;
class WizardNavigator;

/// The caption of a settings page ("Edit Layers", "Microscope and Simulation Proprieties" …).
const char* SettingsPageCaption(int page);

/// A summary, in plain lines with units, of what a settings page edits in `simulation`.
std::string SettingsPageSummary(int page, const Simulation& simulation);

/// Shows the settings page `page` on `simulation`, modal over `parent`: with `wizard` it offers
/// the wizard's buttons and returns the step pressed (0 when closed another way), otherwise OK
/// (1) and Cancel (0).
int ShowSettingsPage(QWidget* parent, int page, Simulation& simulation,
                     const WizardNavigator* wizard);
