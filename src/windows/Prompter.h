#pragma once

#include <string>
#include <vector>

#include "simulation/run/RunObserver.h"

class Simulation;
class WizardNavigator;
class QWidget;

// Everything the document asks of the user, behind one interface: message boxes, questions,
// file and folder choosers, and the settings pages. The application shows real dialogs; the
// tests answer from a script and record what was shown.
class Prompter {
 public:
  virtual ~Prompter() = default;

  virtual void Tell(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  /// A Yes/No question; true for Yes.
  virtual bool Ask(const std::string& text, const std::string& caption) = 0;
  /// A file to open, or "" when the user cancelled. `filter` in the "Name|patterns||" form.
  virtual std::string OpenFile(const std::string& filter, const std::string& defaultExtension) = 0;
  /// Several files to open, in the order chosen; empty when cancelled.
  virtual std::vector<std::string> OpenFiles(const std::string& filter,
                                             const std::string& defaultExtension) = 0;
  /// Folders; empty when cancelled.
  virtual std::vector<std::string> Folders() = 0;
  /// A file to write (the user has confirmed overwriting it), or "" when cancelled.
  virtual std::string SaveFile(const std::string& filter, const std::string& defaultExtension,
                               const std::string& suggested) = 0;
  /// Shows a settings page on `simulation`. In the wizard (`wizard` not null) the page offers
  /// its navigation buttons and returns the step of the one pressed (WizardStep), or 0 when it
  /// was closed another way; outside the wizard it returns 1 for OK and 0 for Cancel. The page
  /// writes its values back only when it returns non-zero.
  virtual int SettingsPage(int page, Simulation& simulation, const WizardNavigator* wizard) = 0;
};

/// The real dialogs, parented to `parent`.
class DialogPrompter : public Prompter {
 public:
  explicit DialogPrompter(QWidget* parent) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void Tell(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool Ask(const std::string& text, const std::string& caption) override;
  std::string OpenFile(const std::string& filter, const std::string& defaultExtension) override;
  std::vector<std::string> OpenFiles(const std::string& filter,
                                     const std::string& defaultExtension) override;
  std::vector<std::string> Folders() override;
  std::string SaveFile(const std::string& filter, const std::string& defaultExtension,
                       const std::string& suggested) override;
  int SettingsPage(int page, Simulation& simulation, const WizardNavigator* wizard) override;

 private:
  QWidget* parent_;
};
