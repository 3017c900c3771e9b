#pragma once

class Simulation;
class Trajectory;
struct DistributionSettings;

// The collectors of the regular histograms and of the collision counts, called once per finished
// trajectory, and their end-of-point normalisations. A histogram is created by its first
// collector call, with the collection range of that moment. "Backscattered" is the trajectory's
// flag as the run driver leaves it (it clears the flag outside the detection window).

/// Collection range of a histogram kind whose default upper limit is `defaultUpper`; with a
/// fixed range model the user's limits apply and the final limits are written back into them.
struct CollectionRange {
  double lower;
  double upper;
};
CollectionRange MakeCollectionRange(DistributionSettings& settings, int maxRangeModel,
                                    double defaultUpper);

/// Maximum depth (nm) into "Z Max Backscattered" or "Z Max".
void CollectMaxDepth(Simulation& simulation, const Trajectory& trajectory);
/// Last energy (keV) of a backscattered electron.
void CollectBackscatteredEnergy(Simulation& simulation, const Trajectory& trajectory);
/// Last energy (keV) of an electron that was not backscattered.
void CollectTransmittedEnergy(Simulation& simulation, const Trajectory& trajectory);
/// Surface radius (nm from the beam axis at beamX, beamY) of a backscattered electron, counted
/// and weighted by its energy, taken at its last point inside a region with atoms.
void CollectSurfaceRadius(Simulation& simulation, const Trajectory& trajectory);
/// Collision count of a backscattered electron into `collisionCounts`; false when the array
/// cannot be allocated.
bool CollectCollisionCounts(Simulation& simulation, const Trajectory& trajectory);

/// Creates the angle and angle-versus-energy histograms when absent (the detected forms too when
/// the sensor is on); called for every finished electron.
void PrepareAngleHistograms(Simulation& simulation);
/// Angle a = |90 − e| from the surface normal of a backscattered electron that the exit window
/// kept, weight 1, and weighted by the sensor (and filter) into the detected histogram.
void AddBackscatteredAngle(Simulation& simulation, const Trajectory& trajectory,
                           double elevationDegrees, double sensorWeight);
/// The same angle weighted by the electron's last energy, for every electron that was
/// backscattered before the exit window.
void AddAngleEnergy(Simulation& simulation, const Trajectory& trajectory, double elevationDegrees,
                    double sensorWeight);
/// Angle histograms per binned electron.
void NormalizeBackscatteredAngle(Simulation& simulation);
/// Angle-versus-energy histograms so that their bins add up to 1 (left as they are when empty).
void NormalizeAngleEnergy(Simulation& simulation);

/// Divide by the number of binned electrons.
void NormaliseMaxDepth(Simulation& simulation);
void NormaliseBackscatteredEnergy(Simulation& simulation);
void NormaliseTransmittedEnergy(Simulation& simulation);
/// Divide each bin by the electrons simulated times the area of its own ring (from its position
/// to the next bin's), so that the bins are backscattered electrons (and keV) per incident
/// electron per nm² and sum over the rings to the backscattering coefficient. A point without
/// electrons is left as it is.
void NormaliseSurfaceRadius(Simulation& simulation);
