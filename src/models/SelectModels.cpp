/*
 * Maps a Simulation's integer model codes onto the function pointers its tracking calls, and back
 * to the names the user sees. SelectModels indexes one static table of functions per code, in the
 * same order as ModelLabel's lists of names. Choosing the Mersenne Twister only records a pending
 * seed in the Simulation; TakeTwisterSeed must later be called with the RandomStream that will
 * draw, so the reseeding happens on that stream and only once per selection.
 */
#include "models/SelectModels.h"

#include <cstdint>
#include <initializer_list>

#include "models/DirectionCosines.h"
#include "models/EnergyLoss.h"
#include "models/Random.h"
#include "models/elastic/ElasticModels.h"
#include "models/xray/IonisationCrossSections.h"
#include "simulation/record/simul.h"

namespace {

// Binds hook = table[code] when the code is in range; otherwise the hook stays as it was.
template <class Hook, std::size_t N>
void Bind(Hook& hook, int code, const Hook (&table)[N]) {
  // A null table entry also leaves the hook alone, so a code can name a model without replacing
  // the function already bound.
  if (code >= 0 && static_cast<std::size_t>(code) < N && table[code]) hook = table[code];
}

}  // namespace

void SelectModels(Simulation& s) {
  // Each table's position is the model code: code 1 of totalCrossSectionModel binds
  // MottVarnetLisskeTotal, code 3 binds RutherfordMurataTotal.
  static constexpr TotalCrossSectionFunction kTotal[] = {
      &MottInterpolationTotal, &MottVarnetLisskeTotal, &MottBrowningTotal, &RutherfordMurataTotal};
  static constexpr ScatteringAngleFunction kAngle[] = {
      &MottInterpolationAngle, &MottVarnetLisskeAngle, &MottBrowningAngle, &RutherfordMurataAngle};
  static constexpr IonisationPotentialFunction kPotential[] = {
      &JoyLuoIonisationPotential, &BergerSeltzerIonisationPotential, &PHIonisationPotential};
  static constexpr RandomFunction kRandom[] = {&PressRandom, &MersenneTwisterRandom};
  static constexpr DirectionCosineFunction kDirection[] = {&SoumDirection, &VarnetDirection};
  // Code 2, "Interpolation", has no function: it keeps the stopping power bound before.
  static constexpr EnergyLossFunction kEnergyLoss[] = {&JoyLuoStoppingPower, &BetheStoppingPower,
                                                       nullptr};

  Bind(s.totalCrossSectionFn, s.totalCrossSectionModel, kTotal);
  Bind(s.scatteringAngleFn, s.partialCrossSectionModel, kAngle);
  Bind(s.ionisationPotentialFn, s.ionisationPotentialModel, kPotential);
  Bind(s.randomFn, s.randomGenerator, kRandom);
  // The seed is set even when the code was 1 before, so every call of SelectModels with the
  // Twister selected queues one fresh restart.
  if (s.randomGenerator == 1) {
    // Every selection of the Twister restarts its sequence from the Simulation's seed: the run
    // that next draws for this Simulation reseeds its stream first.
    s.twisterSeed = static_cast<std::uint32_t>(s.seed);
  }
  Bind(s.directionCosineFn, s.directionCosineModel, kDirection);
  Bind(s.energyLossFn, s.energyLossModel, kEnergyLoss);
  static constexpr IonisationCrossSectionFunction kIonisation[] = {&Pouchou, &BrownPowell, &Casnati,
                                                                   &Gryzinsky, &Jakoby};
  Bind(s.ionisationCrossSectionFn, s.ionisationCrossSectionModel, kIonisation);
  // Only the first model of each family counts as default, except that either direction-cosine
  // model is accepted; the ionisation models are not considered at all.
  s.defaultPhysics = s.totalCrossSectionModel == 0 && s.partialCrossSectionModel == 0 &&
                     s.energyLossModel == 0 && s.randomGenerator == 0 &&
                     (s.directionCosineModel == 0 || s.directionCosineModel == 1);
}

void TakeTwisterSeed(Simulation& s, RandomStream& stream) {
  // Without a pending request the stream's Twister state is left running; reset makes a second
  // call for the same request do nothing.
  if (!s.twisterSeed) return;
  SeedMersenneTwister(stream, *s.twisterSeed);
  s.twisterSeed.reset();
}

std::string ModelLabel(std::string_view field, int code) {
  struct Labels {
    std::string_view field;
    std::initializer_list<const char*> labels;
  };
  static const Labels kLabels[] = {
      {"totalCrossSectionModel",
       {"Mott by Interpolation", "Mott by Equation (Varnet and Lisske [1993])",
        "Mott by Equation (Browning [1994])", "Rutherford (Suggested by Murata)"}},
      {"partialCrossSectionModel",
       {"Mott by Interpolation", "Mott by Equation (Varnet and Lisske [1994])",
        "Mott by Equation (Browning [1994])", "Rutherford (Suggested by Murata)"}},
      {"ionisationPotentialModel", {"Joy and Luo [1989]", "Berger and Seltzer [1964]", "PH"}},
      {"randomGenerator", {"Press et al. [1986]", "Mersenne - Twister"}},
      {"directionCosineModel", {"Soum et al. [1979]", "Varnet [1996]"}},
      {"energyLossModel", {"Joy and Luo [1989]", "Bethe", "Interpolation"}},
      {"ionisationCrossSectionModel",
       {"Pouchou", "Brown Powell", "Casnati", "Gryzinsky", "Jakoby"}},
  };
  // Linear search by field name; the first matching entry decides, and a known field with a code
  // outside its list gives "" just as an unknown field does.
  for (const Labels& entry : kLabels) {
    if (entry.field != field) continue;
    if (code < 0 || code >= static_cast<int>(entry.labels.size())) return "";
    return entry.labels.begin()[code];
  }
  return "";
}
