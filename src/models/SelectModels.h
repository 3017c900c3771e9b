#pragma once

#include <string>
#include <string_view>

class Simulation;

/// Installs the seven physics hooks of a Simulation from its seven model codes. A code outside
/// its range leaves its hook as it was.
void SelectModels(Simulation& simulation);

/// The user's name of model `code` of a model-code field of a Simulation ("totalCrossSectionModel",
/// "partialCrossSectionModel", "ionisationPotentialModel", "randomGenerator",
/// "directionCosineModel", "energyLossModel", "ionisationCrossSectionModel"), as the physics-model
/// dialog labels it; "" for an unknown field or code.
std::string ModelLabel(std::string_view field, int code);
