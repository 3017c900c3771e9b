#include "models/SelectModels.h"

#include "simulation/simul.h"

void SelectModels(Simulation& simulation) {
  // The published models are bound here as they are added to src/models; until a family has
  // its models, its hook stays as the caller set it.
  (void)simulation;
}
