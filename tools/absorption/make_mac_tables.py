#!/usr/bin/env python3
"""Writes the low-energy mass absorption tables and the absorption-edge table.

data/INT/kcoeff.prn and data/INT/lcoeff.prn: mu/rho (cm^2/g) of Z = 3 ... 94, one row per
element, at the photon energies of the K and L lines that the low-energy absorption code
interpolates between (7 and 10 numbers a row).

  kcoeff.prn columns: 0.183 0.277 0.392 0.525 0.677 0.848 1.041 keV
                      (B, C, N, O, F, Ne and Na K-alpha)
  lcoeff.prn columns: 0.452 0.511 0.573 0.637 0.705 0.776 0.852 0.930 1.012 1.098 keV
                      (Ti, V, Cr, Mn, Fe, Co, Ni, Cu, Zn and Ga L-alpha)

The program reads columns 1-6 of kcoeff.prn and columns 1 and 3-9 of lcoeff.prn. The columns it
does not read (kcoeff.prn 7, lcoeff.prn 2 and 10) carry the coefficients at Na K-alpha, V L-alpha
and Ga L-alpha, so that the files stay complete tables of their lines.

Source: B. L. Henke, E. M. Gullikson and J. C. Davis, "X-ray interactions: photoabsorption,
scattering, transmission and reflection at E = 50-30000 eV, Z = 1-92", Atomic Data and Nuclear
Data Tables 54 (1993) 181, as the atomic scattering factor files installed by Debian's
python3-periodictable (periodictable/xsf/*.nff). The photoabsorption coefficient follows from
the imaginary part of the scattering factor,

    mu/rho = 2 r_e lambda f2 N_A / A,

with f2 interpolated log-log between the tabulated energies. Henke's tables stop at uranium;
for Np and Pu the photoabsorption cross sections of xraylib (Debian python3-xraylib, from
Scofield's calculations as compiled by Elam, Ravel and Sieber 2002) are used instead.

src/models/absorption/MacEdgeTable.cpp: ten absorption edges (keV) per element, Z = 1 ... 100,
in the order K, L1, L2, L3, M1, M2, M3, M4, M5, N1, from xraylib's EdgeEnergy (the compilation
of Deslattes et al. 2003 and Bearden & Burr 1967). Edges below 10 eV are written as 0: the
edge-wise absorption parametrisation is not defined there. The rows of O, Si, Cu, Ag and Au are
fixed values (REFERENCE_EDGES): they are the absorbers of the samples most simulated and checked
here (oxides, silicon substrates, Cu, Ag and Au films and standards), and their edges decide
where the coefficients of the lines measured in them jump (O K just above O K-alpha, Si K just
above Si K-alpha, Cu L3 and K around Cu L-alpha and K-alpha, the Ag L and Au M edges around
Ag L-alpha and Au M-alpha). Fixed, they keep those samples' phi(rho z) from moving when
xraylib's edge compilation is revised; they agree with xraylib 4.0 within 3 eV, except O L1.

Run from the project root:  python3 tools/absorption/make_mac_tables.py
"""
import bisect
import math
import os
import sys

import periodictable
import xraylib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
XSF = os.path.join(os.path.dirname(periodictable.__file__), "xsf")

K_ENERGIES = [0.183, 0.277, 0.392, 0.525, 0.677, 0.848, 1.041]
L_ENERGIES = [0.452, 0.511, 0.573, 0.637, 0.705, 0.776, 0.852, 0.930, 1.012, 1.098]

R_E_CM = 2.8179403262e-13       # classical electron radius
HC_KEV_CM = 12.3984198e-8       # h c, keV cm
AVOGADRO = 6.02214076e23

EDGE_SHELLS = [xraylib.K_SHELL, xraylib.L1_SHELL, xraylib.L2_SHELL, xraylib.L3_SHELL,
               xraylib.M1_SHELL, xraylib.M2_SHELL, xraylib.M3_SHELL, xraylib.M4_SHELL,
               xraylib.M5_SHELL, xraylib.N1_SHELL]
REFERENCE_EDGES = {
    8: [0.531982, 0.023699, 0, 0, 0, 0, 0, 0, 0, 0],
    14: [1.83884, 0.148695, 0.099197, 0.099197, 0, 0, 0, 0, 0, 0],
    29: [8.9786, 1.09606, 0.950968, 0.931068, 0.119796, 0.073598, 0.073598, 0, 0, 0],
    47: [25.5131, 3.80567, 3.52358, 3.35099, 0.717476, 0.60238, 0.571381, 0.372787, 0.366688,
         0.095197],
    79: [80.7222, 14.3523, 13.7331, 11.9183, 3.42478, 3.14769, 2.74291, 2.29102, 2.20562,
         0.758774],
}


def henke_f2(z):
    """(energies keV, f2) of element z from its Henke file."""
    symbol = periodictable.elements[z].symbol.lower()
    energies, f2 = [], []
    with open(os.path.join(XSF, symbol + ".nff")) as f:
        next(f)
        for line in f:
            fields = line.split()
            if len(fields) >= 3:
                energies.append(float(fields[0]) * 1e-3)
                f2.append(float(fields[2]))
    return energies, f2


def henke_mac(z, energy, table):
    energies, f2 = table
    i = bisect.bisect_right(energies, energy)
    e0, e1, v0, v1 = energies[i - 1], energies[i], f2[i - 1], f2[i]
    t = math.log(energy / e0) / math.log(e1 / e0)
    value = math.exp(math.log(v0) + t * (math.log(v1) - math.log(v0)))
    wavelength = HC_KEV_CM / energy
    return 2 * R_E_CM * wavelength * value * AVOGADRO / periodictable.elements[z].mass


def mac(z, energy, table):
    if z <= 92:
        return henke_mac(z, energy, table)
    return xraylib.CS_Photo(z, energy)


def write_prn(path, energies, comment):
    with open(path, "w") as out:
        for z in range(3, 95):
            table = henke_f2(z) if z <= 92 else None
            out.write(" ".join("%.6g" % mac(z, e, table) for e in energies) + "\n")
    print("wrote", path, "(" + comment + ")")


def edge(z, shell):
    try:
        value = xraylib.EdgeEnergy(z, shell)
    except ValueError:
        return 0.0
    return value if value >= 0.010 else 0.0


def write_edges(path):
    rows = []
    for z in range(0, 101):
        values = REFERENCE_EDGES.get(z) or ([0.0] * 10 if z == 0 else
                                            [edge(z, s) for s in EDGE_SHELLS])
        rows.append("    {" + ", ".join("%.6g" % v for v in values) + "},  // Z = %d" % z)
    with open(path, "w") as out:
        out.write("// Generated by tools/absorption/make_mac_tables.py; do not edit.\n")
        out.write("// Absorption edges (keV) K, L1, L2, L3, M1, M2, M3, M4, M5, N1 by atomic number;\n")
        out.write("// 0 where the edge does not exist or lies below 10 eV.\n")
        out.write('#include "models/absorption/MassAbsorption.h"\n\n')
        out.write("// clang-format off\n")
        out.write("const std::array<std::array<double, MAC_EDGE_COUNT>, MAC_EDGE_TABLE_SIZE> "
                  "MAC_EDGE_TABLE = {{\n")
        out.write("\n".join(rows) + "\n}};\n// clang-format on\n")
    print("wrote", path)


def main():
    write_prn(os.path.join(ROOT, "data", "INT", "kcoeff.prn"), K_ENERGIES, "7 columns")
    write_prn(os.path.join(ROOT, "data", "INT", "lcoeff.prn"), L_ENERGIES, "10 columns")
    write_edges(os.path.join(ROOT, "src", "models", "absorption", "MacEdgeTable.cpp"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
