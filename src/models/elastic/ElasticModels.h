#pragma once

class Simulation;
class Region;
class Element_Info;

// The four total-cross-section models (nm²) and the four scattering-angle models (radians)
// bound to the tracking hooks. Energies in keV. All use the screened Rutherford forms above
// 30 keV. The vacuum pseudo-element (Z = 0) has a negligible cross section and never deflects.

double MottInterpolationTotal(const Simulation&, const Region&, const Element_Info&, double E);
double MottVarnetLisskeTotal(const Simulation&, const Region&, const Element_Info&, double E);
double MottBrowningTotal(const Simulation&, const Region&, const Element_Info&, double E);
double RutherfordMurataTotal(const Simulation&, const Region&, const Element_Info&, double E);

double MottInterpolationAngle(Simulation&, const Region&, const Element_Info&, double E);
double MottVarnetLisskeAngle(Simulation&, const Region&, const Element_Info&, double E);
double MottBrowningAngle(Simulation&, const Region&, const Element_Info&, double E);
double RutherfordMurataAngle(Simulation&, const Region&, const Element_Info&, double E);
