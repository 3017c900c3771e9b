"""The Python package against the runner: same seeds, same numbers; arrays of the documented
shapes and units; bad input raises; Ctrl-C keeps the results so far."""

import os
import re
import signal
import subprocess
import threading
import time

import numpy as np
import pytest

import quorel

RUNNER = os.environ["QUOREL_RUNNER"]

FILM = quorel.Sample([("Au", 50), ("Si", 1000)], substrate=True)


def runner(*args, cwd):
    done = subprocess.run([RUNNER, *args], cwd=cwd, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_a_seeded_point_gives_the_runners_numbers(tmp_path):
    runner("new", "film.sim", "--layer", "Au:50", "--layer", "Si:1000", "--substrate",
           "--energy", "15", "--electrons", "300", "--tilt", "20", cwd=tmp_path)
    printed = runner("run", "film.sim", "--seed", "11", cwd=tmp_path)
    eta = float(re.search(r"backscattering coefficient ([0-9.]+)", printed).group(1))

    ours = quorel.run(FILM, energy_keV=15, electrons=300, seed=11, tilt=20, progress=False)
    assert round(ours.point.backscatter, 6) == eta
    theirs = quorel.read(tmp_path / "film.quo").point
    mine = ours.point
    np.testing.assert_array_equal(mine.phi_rho_z("Au", "MV").generated,
                                  theirs.phi_rho_z("Au", "MV").generated)
    np.testing.assert_array_equal(mine.deposition.keV_per_electron,
                                  theirs.deposition.keV_per_electron)
    for title, histogram in mine.histograms.items():
        np.testing.assert_array_equal(histogram.values, theirs.histograms[title].values)


def test_a_settings_file_written_from_python_runs_in_the_runner_to_the_same_numbers(tmp_path):
    quorel.new(tmp_path / "film.sim", FILM, energy_keV=12, electrons=200, take_off=30,
               elastic="browning")
    printed = runner("run", "film.sim", "--seed", "5", cwd=tmp_path)
    eta = float(re.search(r"backscattering coefficient ([0-9.]+)", printed).group(1))
    ours = quorel.run(FILM, energy_keV=12, electrons=200, take_off=30, elastic="browning", seed=5,
                      progress=False)
    assert round(ours.point.backscatter, 6) == eta


def test_results_have_their_documented_shapes_and_units(tmp_path):
    point = quorel.run(FILM, energy_keV=20, electrons=200, seed=3, progress=False).point
    assert 0.1 < point.backscatter < 0.5
    assert point.backscatter_stderr == pytest.approx(
        np.sqrt(point.backscatter * (1 - point.backscatter) / 200))
    energy = point.histograms["Backscattered Energy"]
    assert energy.edges.shape == (energy.values.size + 1,)
    assert np.all(np.diff(energy.edges) > 0)

    phi = point.phi_rho_z("Au", "MV")
    assert phi.depth_nm.shape == phi.generated.shape == phi.emitted.shape
    assert phi.depth_nm[1] == pytest.approx(phi.step_nm)
    # 50 nm of gold (19.3 g/cm3) is 96.5 µg/cm²; silicon below adds 0.233 µg/cm² per nm.
    below = np.searchsorted(phi.depth_nm, 100.0)
    assert phi.mass_depth_ug_cm2[below] == pytest.approx(
        96.5 + (phi.depth_nm[below] - 50) * 0.233, rel=1e-6)
    assert phi.generated_total > phi.emitted_total > 0
    radial = point.radial("Si", "K")
    assert radial.radius_nm.shape == radial.generated.shape

    grid = point.deposition
    nz, ny, nx = grid.keV_per_electron.shape
    assert (grid.x_edges_nm.size, grid.y_edges_nm.size, grid.z_edges_nm.size) == (nx + 1, ny + 1, nz + 1)
    assert grid.keV_per_electron.sum() < 20.0  # at most the beam's energy per electron

    tracks = point.trajectories
    assert tracks and all(t.ndim == 2 and t.shape[1] == 4 for t in tracks)
    assert tracks[0][0, 3] == pytest.approx(20.0)  # each starts at the beam energy

    assert point.transmission == 0.0  # the substrate lets nothing through
    path = tmp_path / "again.quo"
    quorel.run(FILM, energy_keV=20, electrons=50, seed=3, progress=False).write(path)
    again = quorel.read(path).point
    assert again.electrons == 50
    assert np.isnan(again.transmission)  # files do not keep the count


def test_a_thin_film_transmits_what_it_does_not_backscatter_or_stop():
    foil = quorel.Sample([("C", 20)])  # 20 nm of carbon in vacuum: most electrons go through
    point = quorel.run(foil, energy_keV=10, electrons=400, seed=4, progress=False).point
    assert point.transmission > 0.9
    assert point.transmission + point.backscatter <= 1.0
    assert point.transmission_stderr == pytest.approx(
        np.sqrt(point.transmission * (1 - point.transmission) / 400))
    with_threads = quorel.run(foil, energy_keV=10, electrons=400, seed=4, threads=2,
                              progress=False).point
    assert with_threads.transmission > 0.9


def test_a_sweep_and_a_line_scan():
    calls = []
    sweep = quorel.run(quorel.Sample([("Cu", 1000)], substrate=True), electrons=100, seed=5,
                       energies_keV=(10, 20, 5), progress=lambda *a: calls.append(a))
    assert [p.energy_keV for p in sweep] == [10, 15, 20]
    assert calls and calls[-1][1] <= calls[-1][2]

    scan = quorel.run(quorel.Sample([("Cu", 500), ("Si", 500)], grains=True), energy_keV=10,
                      electrons=60, seed=2, line_scan_nm=(-100, 100, 100), progress=False)
    line = scan.point.line_scan
    np.testing.assert_array_equal(line.beam_x_nm, [-100, 0, 100])
    assert line.backscatter.shape == line.backscatter_stderr.shape == (3,)
    assert line.backscatter[0] > line.backscatter[2]  # copper on the left, silicon on the right
    assert set(line.xray_emitted) == {"Cu", "Si"}


@pytest.mark.parametrize("sample, settings, message", [
    (quorel.Sample([("Xx", 5)]), {}, "not an element symbol"),
    (quorel.Sample([("Au", -5)]), {}, "thickness"),
    (quorel.Sample([]), {}, "at least one"),
    (FILM, {"tilt": 95}, "tilt: needs a number above -90 and below 90"),
    (FILM, {"electrons": 2.5}, "whole number"),
    (FILM, {"elastic": "foo"}, "mott-interpolation"),
    (FILM, {"min_energy": 30}, "min_energy 30 keV must lie below"),
    (FILM, {"energies_keV": (20, 10, 1)}, "runs upwards"),
    (FILM, {"threads": 0}, "threads"),
])
def test_bad_input_raises_value_error(sample, settings, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        quorel.run(sample, progress=False, **settings)


def test_unknown_settings_wrong_types_and_damaged_files_raise(tmp_path):
    with pytest.raises(TypeError, match="colour"):
        quorel.run(FILM, colour=3)
    for layers in ([("Au", "thick")], [("Au",)], [(79, 50)]):
        with pytest.raises(ValueError):
            quorel.run(quorel.Sample(layers), progress=False)
    with pytest.raises(TypeError, match="a layer is"):
        quorel.Sample([5])
    with pytest.raises(ValueError, match="tilt"):
        quorel.run(FILM, tilt="steep", progress=False)
    with pytest.raises(TypeError):
        quorel.run("Au on Si")
    with pytest.raises(ValueError):
        quorel.read(tmp_path)  # a folder
    broken = tmp_path / "broken.quo"
    broken.write_bytes(b"not a simulation file at all")
    with pytest.raises(ValueError, match="not a readable simulation file"):
        quorel.read(broken)
    with pytest.raises(ValueError, match="cannot open"):
        quorel.read(tmp_path / "missing.quo")
    point = quorel.run(FILM, energy_keV=5, electrons=20, seed=1, progress=False, xray=False).point
    with pytest.raises(KeyError):
        point.phi_rho_z("Au")
    with pytest.raises(ValueError, match="none of K, LIII, MV"):
        point.phi_rho_z("Au", "M")


def test_other_threads_run_while_electrons_are_tracked():
    ticks = []
    running = threading.Event()

    def count():
        while not running.is_set():
            ticks.append(1)
            threading.Event().wait(0.01)

    other = threading.Thread(target=count)
    other.start()
    started = time.perf_counter()
    quorel.run(quorel.Sample([("Cu", 1e6)], substrate=True), energy_keV=20, electrons=3000, seed=1,
               progress=False, xray=False)
    seconds = time.perf_counter() - started
    running.set()
    other.join()
    # The counter ticks every 10 ms; with the lock held throughout it would not have ticked.
    assert len(ticks) > 0.2 * seconds / 0.01


def test_ctrl_c_stops_the_run_and_keeps_the_results_so_far():
    timer = threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    with pytest.warns(RuntimeWarning, match="interrupted"):
        results = quorel.run(quorel.Sample([("C", 1e6)]), energy_keV=5, electrons=10**8, seed=1,
                             progress=False)
    timer.join()
    assert results.interrupted
    point = results.point
    assert 0 < point.electrons < 10**8
    assert 0 < point.backscatter < 0.2
