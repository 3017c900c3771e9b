#pragma once

class Region;
class Element_Info;
struct RandomDraw;

// The four total-cross-section models (nm²) and the four scattering-angle models (radians)
// bound to the tracking hooks. Energies in keV. All use the screened Rutherford forms above
// 30 keV. The vacuum pseudo-element (Z = 0) has a negligible cross section and never deflects.

double MottInterpolationTotal(const Region&, const Element_Info&, double E);
double MottVarnetLisskeTotal(const Region&, const Element_Info&, double E);
double MottBrowningTotal(const Region&, const Element_Info&, double E);
double RutherfordMurataTotal(const Region&, const Element_Info&, double E);

double MottInterpolationAngle(const RandomDraw&, const Region&, const Element_Info&, double E);
double MottVarnetLisskeAngle(const RandomDraw&, const Region&, const Element_Info&, double E);
double MottBrowningAngle(const RandomDraw&, const Region&, const Element_Info&, double E);
double RutherfordMurataAngle(const RandomDraw&, const Region&, const Element_Info&, double E);
