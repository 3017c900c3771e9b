"""A point run from Python against the same point run by the runner, side by side in one run:
the runner's own timing of its run (--stats) and the wall time of quorel.run, medians of
alternating repeats, and their ratio.

    PYTHONPATH=build/release/bin /usr/bin/python3 bench/python_vs_runner.py build/release/bin \
        [ELECTRONS] [REPEATS]
"""

import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

import quorel


def main():
    folder = sys.argv[1]
    electrons = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    runner = os.path.abspath(os.path.join(folder, "rozudorod-run"))
    work = tempfile.mkdtemp()
    subprocess.run([runner, "new", "cu.sim", "--layer", "Cu:1000000", "--substrate", "--energy",
                    "20", "--electrons", str(electrons)], cwd=work, check=True,
                   capture_output=True)
    copper = quorel.Sample([("Cu", 1e6)], substrate=True)
    runs, ours = [], []
    for repeat in range(repeats):
        done = subprocess.run([runner, "run", "cu.sim", "--seed", "3", "--stats"], cwd=work,
                              check=True, capture_output=True, text=True).stdout
        runs.append(float(re.search(r"collisions in ([0-9.]+) s", done).group(1)))
        start = time.perf_counter()
        quorel.run(copper, energy_keV=20, electrons=electrons, seed=3, progress=False)
        ours.append(time.perf_counter() - start)
    runner_s, python_s = statistics.median(runs), statistics.median(ours)
    print(f"Cu 20 keV, {electrons} electrons, every default collector, {repeats} repeats")
    print(f"runner (its own timing of the run): median {runner_s:.3f} s, "
          f"{electrons / runner_s:.0f} electrons/s")
    print(f"quorel.run (wall, from Python):     median {python_s:.3f} s, "
          f"{electrons / python_s:.0f} electrons/s")
    print(f"ratio Python / runner: {python_s / runner_s:.3f}")


if __name__ == "__main__":
    main()
