#pragma once

#include <string>
#include <string_view>

class Simulation;
class RandomStream;

/// Installs the seven physics hooks of a Simulation from its seven model codes. A code outside
/// its range leaves its hook as it was. Selecting the Mersenne Twister asks the run to restart
/// it from the Simulation's seed (`twisterSeed`).
void SelectModels(Simulation& simulation);

/// Restarts the stream's Mersenne Twister from the seed that the Simulation's last model
/// selection asked for, if it asked, and clears the request.
void TakeTwisterSeed(Simulation& simulation, RandomStream& stream);

/// The user's name of model `code` of a model-code field of a Simulation ("totalCrossSectionModel",
/// "partialCrossSectionModel", "ionisationPotentialModel", "randomGenerator",
/// "directionCosineModel", "energyLossModel", "ionisationCrossSectionModel"), as the physics-model
/// dialog labels it; "" for an unknown field or code.
std::string ModelLabel(std::string_view field, int code);
