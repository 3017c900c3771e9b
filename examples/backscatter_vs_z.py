"""Backscattering coefficient of bulk elements against atomic number at 20 keV, simulated with
the default physics, beside measured values (Heinrich's tabulation of bulk targets at normal
incidence), written as backscatter_vs_z.png.

    PYTHONPATH=build/dev/bin /usr/bin/python3 examples/backscatter_vs_z.py [ELECTRONS]

Needs Debian's python3-matplotlib.
"""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import quorel  # noqa: E402

ELECTRONS = int(sys.argv[1]) if len(sys.argv) > 1 else 5000
SIMULATED = ["C", "Mg", "Al", "Si", "Ti", "Fe", "Cu", "Ge", "Mo", "Ag", "Sn", "W", "Pt", "Au"]
Z = {"C": 6, "Mg": 12, "Al": 13, "Si": 14, "Ti": 22, "Fe": 26, "Cu": 29, "Ge": 32, "Mo": 42,
     "Ag": 47, "Sn": 50, "W": 74, "Pt": 78, "Au": 79}
# Measured at 20 keV (bulk, normal incidence): Heinrich; Al from Hunger and Küchler's fit.
MEASURED = {"C": 0.060, "Al": 0.152, "Cu": 0.309, "Ag": 0.408, "Au": 0.506}


def main():
    etas, errors = [], []
    for symbol in SIMULATED:
        bulk = quorel.Sample([(symbol, 1e6)], substrate=True)
        point = quorel.run(bulk, energy_keV=20, electrons=ELECTRONS, seed=1, progress=False,
                           xray=False, depos=False, histograms=False).point
        etas.append(point.backscatter)
        errors.append(point.backscatter_stderr)
        print(f"{symbol:2s} Z={Z[symbol]:2d}  eta = {point.backscatter:.3f} +- "
              f"{point.backscatter_stderr:.3f}" +
              (f"  measured {MEASURED[symbol]:.3f}" if symbol in MEASURED else ""))
    fig, ax = plt.subplots(figsize=(6.4, 4.2))
    ax.errorbar([Z[s] for s in SIMULATED], etas, yerr=errors, fmt="o-", ms=4, capsize=2,
                label=f"Quorel, {ELECTRONS} electrons each")
    ax.plot([Z[s] for s in MEASURED], list(MEASURED.values()), "s", color="black", mfc="none",
            label="measured (Heinrich)")
    ax.set_xlabel("atomic number Z")
    ax.set_ylabel("backscattering coefficient η")
    ax.set_title("Bulk elements at 20 keV, normal incidence")
    ax.set_ylim(0, 0.6)
    ax.grid(alpha=0.3)
    ax.legend(loc="lower right")
    fig.tight_layout()
    fig.savefig("backscatter_vs_z.png", dpi=120)
    print("backscatter_vs_z.png")


if __name__ == "__main__":
    main()
