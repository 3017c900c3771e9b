#pragma once

class Simulation;

/// Installs the seven physics hooks of a Simulation from its seven model codes. A code outside
/// its range leaves its hook as it was.
void SelectModels(Simulation& simulation);
