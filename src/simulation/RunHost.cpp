#include "simulation/RunHost.h"

#include <atomic>

namespace {
std::atomic<RunHost*> messageHost{nullptr};
}  // namespace

void SetMessageHost(RunHost* host) {
  messageHost.store(host);
}

RunHost* MessageHost() {
  return messageHost.load();
}

void ShowEngineMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  if (RunHost* host = messageHost.load()) host->ShowMessage(text, caption, icon);
}
