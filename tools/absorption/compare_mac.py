#!/usr/bin/env python3
"""Compares our mass absorption coefficients with xraylib's compilations (Elam-Ravel-Sieber as
CS_Total, and CS_Total_Kissel), as a Markdown table.

    python3 tools/absorption/compare_mac.py build/release/bin/print_mac

Needs Debian's python3-xraylib."""
import subprocess
import sys

import xraylib


def main():
    rows = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    print("| line in absorber | E keV | ours | Elam | Kissel | ours/Elam | ours/Kissel |")
    print("|---|---|---|---|---|---|---|")
    for line in rows.splitlines():
        name, kev, z, mu = line.split("\t")
        kev, z, mu = float(kev), int(z), float(mu)
        elam, kissel = xraylib.CS_Total(z, kev), xraylib.CS_Total_Kissel(z, kev)
        print("| %s | %.3f | %.4g | %.4g | %.4g | %.3f | %.3f |"
              % (name, kev, mu, elam, kissel, mu / elam, mu / kissel))
    return 0


if __name__ == "__main__":
    sys.exit(main())
