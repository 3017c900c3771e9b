/*
 * Shows a settings page as a read-only text summary of a Simulation, with the buttons the caller
 * needs. SettingsPageCaption and SettingsPageSummary turn a page number into a title and a
 * multi-line description, and both fall back to the physics page for any number they do not name.
 * ShowSettingsPage puts the two in a modal dialog and returns the code of the button pressed. In
 * the wizard the buttons return WizardStep values and depend on the navigator's position; outside
 * it, OK returns 1 and Cancel returns 0.
 */
#include "windows/SettingsPages.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "simulation/record/simul.h"
#include "windows/DocumentRules.h"

namespace {

std::string Number(double value, const char* format = "%g") {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

const char* SettingsPageCaption(int page) {
  switch (page) {
    case SamplePage:
      return "Edit Layers";
    case MicroscopePage:
      return "Microscope and Simulation Proprieties";
    case DistributionsPage:
      return "Distributions";
    case OptionsPage:
      return "Options";
    // The physics page and any number outside the named pages share this caption.
    default:
      return "Select Physics Model";
  }
}

std::string SettingsPageSummary(int page, const Simulation& s) {
  std::ostringstream out;
  switch (page) {
    case SamplePage: {
      out << (s.sampleKind == GrainBoundary ? "Grain Boundary" : "Multi-Layer") << " sample, "
          << s.regions.size() << (s.regions.size() == 1 ? " region" : " regions") << "\n";
      for (const Region& region : s.regions) {
        out << "  " << region.name << ": " << Number(region.density, "%.3f") << " g/cm3, "
            << Number(region.lowerBound, "%.1f") << " to "
            << (region.upperBound >= SUBSTRATE_EXTENT ? std::string("substrate")
                                                      : Number(region.upperBound, "%.1f") + " nm")
            << "; elements";
        for (const Element_Info& element : region.elements) out << " " << element.symbol.data();
        out << "\n";
      }
      break;
    }
    case MicroscopePage:
      out << "Beam energy: " << Number(s.startEnergy) << " keV";
      // The energy range and step are listed only when several energies are set.
      if (s.multipleEnergies)
        out << " to " << Number(s.endEnergy) << " keV in steps of " << Number(s.energyStep)
            << " keV";
      out << "\nElectrons per point: " << s.electronCount
          << "\nTilt of specimen: " << Number(s.tiltDegrees) << " deg"
          << "\nBeam radius: " << Number(s.beamRadius) << " nm";
      if (s.lineScan)
        out << "\nLine scan from " << Number(s.scanFrom) << " nm to " << Number(s.scanTo)
            << " nm in steps of " << Number(s.scanStep) << " nm";
      out << "\n";
      break;
    case DistributionsPage: {
      static const char* kNames[] = {"Maximum depth",       "Backscattered energy",
                                     "Transmitted energy",  "Surface radius",
                                     "Backscattered angle", "Angle versus energy"};
      // Each distribution kind gets one line, its name taken from kNames by the kind's number.
      for (int kind = 0; kind < DistributionKindCount; ++kind) {
        const DistributionSettings& d = s.distributionSettings[static_cast<std::size_t>(kind)];
        out << kNames[kind] << ": " << (d.enabled ? "collected" : "off") << ", " << d.numberOfPoints
            << " points" << (d.logarithmic ? ", logarithmic" : "") << "\n";
      }
      out << "Energy deposition: " << (s.deposEnabled ? "collected" : "off")
          << "\nX-ray generation: " << (s.generateXRay ? "collected" : "off") << "\n";
      break;
    }
    case OptionsPage: {
      static const char* kRetention[] = {"None", "All", "Displayed Only"};
      out << "Minimum electron energy: " << Number(s.minimumEnergy) << " keV"
          << "\nTrajectories displayed: " << s.displayedTrajectories
          << "\nTrajectories kept: " << kRetention[std::clamp(s.trajectoryRetention, 0, 2)]
          << "\nBackup every " << s.backupMinutes << " min\n";
      break;
    }
    default:
      // Each physics model is printed as its stored value, one per line.
      out << "Random generator: " << s.randomGenerator << "\nEnergy loss: " << s.energyLossModel
          << "\nTotal cross section: " << s.totalCrossSectionModel
          << "\nPartial cross section: " << s.partialCrossSectionModel
          << "\nDirection cosines: " << s.directionCosineModel
          << "\nIonisation cross section: " << s.ionisationCrossSectionModel
          << "\nIonisation potential: " << s.ionisationPotentialModel << "\n";
      break;
  }
  return out.str();
}

int ShowSettingsPage(QWidget* parent, int page, Simulation& simulation,
                     const WizardNavigator* wizard) {
  QDialog dialog(parent);
  dialog.setWindowTitle(SettingsPageCaption(page));
  auto* layout = new QVBoxLayout(&dialog);
  auto* summary = new QPlainTextEdit(QString::fromStdString(SettingsPageSummary(page, simulation)));
  summary->setReadOnly(true);
  summary->setMinimumSize(420, 200);
  layout->addWidget(summary);
  auto* buttons = new QDialogButtonBox;
  layout->addWidget(buttons);
  // Stays 0 unless a button sets it, so closing the window or pressing Escape returns 0.
  int result = 0;
  const auto add = [&](const char* text, int step, bool enabled = true) {
    QPushButton* button = buttons->addButton(text, QDialogButtonBox::ActionRole);
    button->setEnabled(enabled);
    // The slot captures the dialog and result by reference; both outlive exec, and a click stores
    // the button's code before accepting.
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &result, step] {
      result = step;
      dialog.accept();
    });
    return button;
  };
  if (wizard != nullptr) {
    if (wizard->HasPrevious()) add("<-- Previous", WizardPrevious);
    // The last page has no Next and the first no Previous; when Next exists it is the default
    // button.
    if (wizard->HasNext()) add("Next -->", WizardNext)->setDefault(true);
    add("Finish", WizardFinish);
    add("Cancel", WizardCancel);
  } else {
    add("OK", 1)->setDefault(true);
    // Cancel rejects without setting result, so it returns 0.
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  }
  dialog.exec();
  return result;
}
