#pragma once

class Region;

// Mean ionisation potentials J (keV) of element Z.

/// Joy and Luo (1989): 11.5 Z eV below Z = 13, Berger and Seltzer from Z = 13 on.
double JoyLuoIonisationPotential(int z);
/// Berger and Seltzer (1964): 9.76 Z + 58.8 Z^−0.19 eV.
double BergerSeltzerIonisationPotential(int z);
/// Polynomial fit "PH": one form up to Z = 20, another above.
double PHIonisationPotential(int z);

/// Joy and Luo's correction k = 0.734 · Z^0.037 of the low-energy stopping power.
double JoyLuoK(int z);

// Stopping powers dE/dS of a region (keV/nm, negative) at energy E (keV). Each element
// contributes Z·c/A times its logarithmic term, with its stored J and k.

/// Joy and Luo (1989) up to 30 keV, the relativistic Bethe form above.
double JoyLuoStoppingPower(const Region& region, double E);
/// Relativistic Bethe stopping power; below E = 6.338 J of an element (where Bethe's form
/// bends over and, near J / 1.166, would turn into an energy gain) that element's share follows
/// Rao-Sahib and Wittry's 1/√E continuation, so the loss grows as the electron slows down.
double BetheStoppingPower(const Region& region, double E);

/// E / J below which the Bethe form is replaced by Rao-Sahib and Wittry's continuation.
inline constexpr double kBetheLowestValidRatio = 6.338;
