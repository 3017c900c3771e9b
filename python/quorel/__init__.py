"""Quorel: Monte Carlo simulation of electron trajectories in solids, from Python.

Build a sample from formulas and thicknesses, run electrons through it with the same physics,
settings and random streams as the ``rozudorod-run`` runner, and get every result as NumPy
arrays (lengths in nm, energies in keV, mass depths in µg/cm²)::

    import quorel
    film = quorel.Sample([("Au", 50), ("Si", 1000)], substrate=True)
    point = quorel.run(film, energy_keV=20, electrons=2000, seed=1).point
    print(point.backscatter, "+-", point.backscatter_stderr)
    phi = point.phi_rho_z("Au", "MV")      # phi.depth_nm, phi.generated, phi.emitted

The settings are the runner's ``new`` options with the same names, defaults and ranges
(``tilt``, ``beam_radius``, ``min_energy``, ``take_off``, ``elastic``, ``energy_loss``,
``potential``, ``rng``, ``direction``, ``ionisation``, ``xray``, ``depos``, ``histograms``);
``quorel.settings()`` lists them. Bad values raise ``ValueError`` with the engine's message.
"""

from __future__ import annotations

import math
import os
from dataclasses import dataclass
from typing import Callable, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _quorel

# The run-time data (elastic tables, presets): QUOREL_DATA names a folder; an installed package
# carries it in quorel/data; in the build tree it lies beside the package, as beside the programs.
_here = os.path.dirname(os.path.abspath(__file__))
_quorel.set_data_folder(
    os.environ.get(
        "QUOREL_DATA",
        os.path.join(_here, "data") if os.path.isdir(os.path.join(_here, "data"))
        else os.path.dirname(_here),
    )
)

QuorelError = _quorel.QuorelError

__all__ = [
    "Sample",
    "run",
    "new",
    "read",
    "settings",
    "Results",
    "Point",
    "Histogram",
    "PhiRhoZ",
    "Radial",
    "Deposition",
    "LineScan",
    "QuorelError",
]

LayerSpec = Union[Tuple[str, float], Tuple[str, float, Optional[float]]]


def settings() -> dict:
    """Every setting's range, unit and default (numbers) or choices and default (models)."""
    return _quorel.settings()


class Sample:
    """Layers (top first) or grains (left to right) from formulas.

    ``layers`` holds ``(formula, thickness_nm)`` or ``(formula, thickness_nm, density_g_cm3)``
    tuples; without a density a compound's is derived from its elements' densities. With
    ``substrate`` the last layer (or grain) extends without end; ``grains`` puts the regions side
    by side along x, ``grain_thickness`` deep (nm).
    """

    def __init__(
        self,
        layers: Sequence[LayerSpec],
        substrate: bool = False,
        grains: bool = False,
        grain_thickness: float = 1e9,
    ):
        for layer in layers:
            if not isinstance(layer, (tuple, list)):
                raise TypeError(
                    f"a layer is (formula, thickness_nm[, density_g_cm3]), not {layer!r}")
        self.layers = [tuple(layer) for layer in layers]
        self.substrate = bool(substrate)
        self.grains = bool(grains)
        self.grain_thickness = float(grain_thickness)

    def __repr__(self) -> str:
        kind = "grains" if self.grains else "layers"
        return f"Sample({self.layers!r}, {kind}, substrate={self.substrate})"

    def _options(self) -> dict:
        options = {"substrate": self.substrate, "grains": self.grains}
        if self.grains:
            options["grain_thickness"] = self.grain_thickness
        return options


@dataclass
class Histogram:
    """A histogram: ``values[i]`` lies between ``edges[i]`` and ``edges[i + 1]``."""

    edges: np.ndarray
    values: np.ndarray
    x_label: str
    y_label: str


@dataclass
class PhiRhoZ:
    """X-ray generation by depth of one line, per slice, relative to a free-standing film of one
    slice: ``generated`` and ``emitted`` (absorbed on the way to the detector) for the slices
    starting at ``depth_nm`` (mass depth ``mass_depth_ug_cm2``), each ``step_nm`` thick."""

    depth_nm: np.ndarray
    mass_depth_ug_cm2: np.ndarray
    step_nm: float
    generated: np.ndarray
    emitted: np.ndarray
    generated_total: float
    emitted_total: float


@dataclass
class Radial:
    """X-ray generation of one line by distance from the beam, per nm² and electron, for the
    rings starting at ``radius_nm``, each ``step_nm`` wide."""

    radius_nm: np.ndarray
    step_nm: float
    generated: np.ndarray
    emitted: np.ndarray


@dataclass
class Deposition:
    """Energy deposited per incident electron (keV) in cells ``[z, y, x]`` between the edges
    (nm, x and y in sample coordinates around the beam, z from the surface)."""

    keV_per_electron: np.ndarray
    x_edges_nm: np.ndarray
    y_edges_nm: np.ndarray
    z_edges_nm: np.ndarray


@dataclass
class LineScan:
    """Results by beam position along a line scan: the backscattering coefficient and its
    binomial standard error, and each element's emitted X-ray intensities by line."""

    beam_x_nm: np.ndarray
    backscatter: np.ndarray
    backscatter_stderr: np.ndarray
    xray_emitted: Dict[str, Dict[str, np.ndarray]]


_LINES = ("K", "LIII", "MV")


def _line(line: str) -> str:
    if line not in _LINES:
        raise ValueError(f'line "{line}" is none of K, LIII, MV')
    return line


class Point:
    """One simulated point: a beam energy and position with all it collected."""

    def __init__(self, point):
        self._point = point

    energy_keV = property(lambda self: self._point.energy_keV, doc="beam energy (keV)")
    beam_x_nm = property(lambda self: self._point.beam_x_nm, doc="beam position x (nm)")
    electrons = property(lambda self: self._point.electrons, doc="electrons simulated")
    elements = property(lambda self: self._point.elements, doc="element symbols of the sample")

    @property
    def backscatter(self) -> float:
        """Backscattering coefficient (fraction of the electrons that left through the surface)."""
        return self._point.backscatter

    @property
    def backscatter_stderr(self) -> float:
        """Binomial standard error of the backscattering coefficient."""
        n, eta = self.electrons, self.backscatter
        return math.sqrt(max(0.0, eta * (1 - eta)) / n) if n > 0 else 0.0

    @property
    def transmission(self) -> float:
        """Transmission coefficient (fraction of the electrons that left through the lower face);
        NaN for a point read from a file, which does not keep the count."""
        count = self._point.transmitted
        return count / self.electrons if count >= 0 and self.electrons > 0 else math.nan

    @property
    def transmission_stderr(self) -> float:
        """Binomial standard error of the transmission coefficient."""
        t, n = self.transmission, self.electrons
        return math.sqrt(max(0.0, t * (1 - t)) / n) if n > 0 and not math.isnan(t) else math.nan

    @property
    def histograms(self) -> Dict[str, Histogram]:
        """The collected histograms by title ("Backscattered Energy", "ZMax", …)."""
        return {
            title: Histogram(h["edges"], h["values"], h["x_label"], h["y_label"])
            for title, h in self._point.histograms().items()
        }

    def phi_rho_z(self, symbol: str, line: str = "K") -> PhiRhoZ:
        """φ(ρz) of an element's line, summed over every region that holds the element."""
        name = _line(line)
        x = self._point.xray(symbol, False)
        l = x[name]
        return PhiRhoZ(
            x["depth_nm"], x["mass_depth_ug_cm2"], x["step_nm"], l["generated"], l["emitted"],
            l["generated_total"], l["emitted_total"],
        )

    def radial(self, symbol: str, line: str = "K") -> Radial:
        """X-ray generation of an element's line by distance from the beam."""
        name = _line(line)
        x = self._point.xray(symbol, True)
        l = x[name]
        return Radial(x["radius_nm"], x["step_nm"], l["generated"], l["emitted"])

    @property
    def deposition(self) -> Deposition:
        """The energy deposition grid."""
        d = self._point.deposition()
        return Deposition(d["keV_per_electron"], d["x_edges_nm"], d["y_edges_nm"], d["z_edges_nm"])

    @property
    def line_scan(self) -> LineScan:
        """The line scan's results (held by the first point of each scan's energy)."""
        s = self._point.line_scan()
        eta = s["backscatter"]
        n = self.electrons
        stderr = np.sqrt(np.clip(eta * (1 - eta), 0, None) / n) if n > 0 else np.zeros_like(eta)
        return LineScan(s["beam_x_nm"], eta, stderr, s["xray_emitted"])

    @property
    def trajectories(self) -> List[np.ndarray]:
        """The kept trajectories, each an array of rows x, y, z (nm), energy (keV)."""
        return self._point.trajectories()

    def __repr__(self) -> str:
        return (
            f"Point({self.energy_keV:g} keV, x {self.beam_x_nm:g} nm, {self.electrons} electrons, "
            f"backscatter {self.backscatter:.4f})"
        )


class Results:
    """The points of a run or of a file, in order."""

    def __init__(self, document):
        self._document = document
        self.points = [Point(p) for p in document.points]

    @property
    def point(self) -> Point:
        """The first point (the only one of a single-energy run)."""
        if not self.points:
            raise ValueError("the document holds no simulated point")
        return self.points[0]

    @property
    def interrupted(self) -> bool:
        """True when Ctrl-C stopped the run before its end (the points so far are kept)."""
        return self._document.interrupted

    def write(self, path: str) -> None:
        """Writes the settings (".sim") or the settings and results (".quo") to a file."""
        self._document.write(os.fspath(path))

    def __len__(self) -> int:
        return len(self.points)

    def __iter__(self):
        return iter(self.points)

    def __repr__(self) -> str:
        return f"Results({len(self.points)} points)"


class _Progress:
    """A run's progress for the engine: a callable of the caller's, or a tqdm bar per point."""

    def __init__(self, progress):
        self._call = progress if callable(progress) else None
        self._tqdm = None
        if progress is True and self._call is None:
            try:
                from tqdm import tqdm  # type: ignore
            except ImportError:
                tqdm = None
            self._tqdm = tqdm
        self._bar = None
        self._point = None

    def engine_callback(self):
        return self if self._call is not None or self._tqdm is not None else None

    def __call__(self, point, done, total, energy, x):
        if self._call is not None:
            self._call(point, done, total, energy, x)
            return
        if self._bar is None or point != self._point:
            self.close()
            self._point = point
            self._bar = self._tqdm(total=total, desc=f"{energy:g} keV, x {x:g} nm", unit="e")
        self._bar.update(done - self._bar.n)

    def close(self):
        if self._bar is not None:
            self._bar.close()
            self._bar = None


def _options(sample, energy_keV, electrons, seed, energies_keV, line_scan_nm, settings) -> dict:
    if not isinstance(sample, Sample):
        raise TypeError("takes a quorel.Sample")
    options = sample._options()
    options.update(settings)
    options["energy"] = energy_keV
    options["electrons"] = electrons
    if energies_keV is not None:
        options["energies"] = tuple(energies_keV)
    if line_scan_nm is not None:
        options["line_scan"] = tuple(line_scan_nm)
    if seed is not None:
        options["seed"] = seed
    return options


def run(
    sample: Sample,
    energy_keV: float = 20.0,
    electrons: int = 200,
    seed: Optional[int] = None,
    threads: int = 1,
    progress: Union[bool, Callable[[int, int, int, float, float], None], None] = True,
    *,
    energies_keV: Optional[Tuple[float, float, float]] = None,
    line_scan_nm: Optional[Tuple[float, float, float]] = None,
    **settings,
) -> Results:
    """Runs electrons through ``sample`` and returns the points.

    ``energies_keV=(start, end, step)`` runs a series of energies instead of ``energy_keV``;
    ``line_scan_nm=(from, to, step)`` scans the beam along x. ``seed`` makes the run
    reproducible (the runner's ``--seed`` gives the same numbers); ``threads`` shares each
    point's electrons among threads. ``progress``: a callable ``(point, done, total, energy_keV,
    beam_x_nm)``, True for a tqdm bar when tqdm is installed, or False. Ctrl-C stops the run
    cleanly: the points so far are returned and ``Results.interrupted`` says so. Other keyword
    arguments are the runner's settings (see ``settings()``).
    """
    options = _options(sample, energy_keV, electrons, seed, energies_keV, line_scan_nm, settings)
    reporter = _Progress(progress)
    try:
        document = _quorel.run(list(sample.layers), options, threads, reporter.engine_callback())
    finally:
        reporter.close()
    return Results(document)


def new(
    path: str,
    sample: Sample,
    energy_keV: float = 20.0,
    electrons: int = 200,
    seed: Optional[int] = None,
    *,
    energies_keV: Optional[Tuple[float, float, float]] = None,
    line_scan_nm: Optional[Tuple[float, float, float]] = None,
    **settings,
) -> None:
    """Writes a settings file (".sim") for the runner, as ``rozudorod-run new`` does: the same
    settings as ``run()`` takes; ``rozudorod-run run`` then gives ``run()``'s numbers."""
    options = _options(sample, energy_keV, electrons, seed, energies_keV, line_scan_nm, settings)
    _quorel.new_document(list(sample.layers), options).write(os.fspath(path))


def read(path: str) -> Results:
    """Reads a settings (".sim") or results (".quo") file; a damaged file raises ValueError."""
    return Results(_quorel.read(os.fspath(path)))
