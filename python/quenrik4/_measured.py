"""Measured excitation functions: one point per line, E (MeV), sigma,
d_sigma (mb) and optionally d_E (MeV), separated by blanks or commas, '#'
starting a comment; the sets of data/measured/ add a header of '# key: value'
lines naming the reaction and where the numbers come from."""

import math
from pathlib import Path

try:
    import numpy as np
except ImportError:
    np = None  # the tools' --help needs no numpy; a run asks for it first (_cli.require)

from ._cli import BadInput

HEADER_KEYS = ("reaction", "nuclei", "quantity", "target", "reference", "exfor", "conversion", "columns")
# What a set measures. capture: every fission-like event (quasi-fission
# included) plus residues; fusion: residues and fusion-fission where
# quasi-fission is negligible, so fusion is capture; fission: the fission of a
# light projectile on an actinide or lead, about all of fusion; fusion-fission
# (quasi-fission excluded) and residues (evaporation residues only) are parts
# of capture and bound it from below.
QUANTITIES = ("fusion", "capture", "fission", "fusion-fission", "residues")
SHAPES = ("spherical", "deformed")


def read_points(lines, name, to_cm=1.0):
    """(header, columns): the '# key: value' lines at the start of a line
    (caveat: a list) and E, sigma, d_sigma, d_E, energies times to_cm."""
    header, columns = {}, ([], [], [], [])
    for number, line in enumerate(lines, 1):
        if line.startswith("#"):
            key, colon, value = line[1:].partition(":")
            key, value = key.strip(), value.strip()
            if colon and key == "caveat":
                header.setdefault("caveat", []).append(value)
            elif colon and key in HEADER_KEYS:
                header[key] = value
            continue
        fields = line.split("#", 1)[0].replace(",", " ").split()
        if not fields:
            continue
        where = f"{name}, line {number}"
        if len(fields) not in (3, 4):
            raise BadInput(f"{where}: expected E sigma d_sigma [d_E], found {len(fields)} fields")
        values = []
        for field in fields:
            try:
                value = float(field)
            except ValueError:
                value = math.nan
            if not math.isfinite(value):
                raise BadInput(f"{where}: {field!r} is not a number")
            values.append(value)
        E, sigma, d_sigma, d_E = values + [0.0] * (4 - len(values))
        if E <= 0.0:
            raise BadInput(f"{where}: the energy must be positive, found {fields[0]}")
        if sigma < 0.0:
            raise BadInput(f"{where}: the cross section must not be negative, found {fields[1]}")
        if d_sigma <= 0.0:
            raise BadInput(f"{where}: the error of sigma must be positive, found {fields[2]}")
        if d_E < 0.0:
            raise BadInput(f"{where}: the error of E must not be negative, found {fields[3]}")
        for column, value in zip(columns, (E * to_cm, sigma, d_sigma, d_E * to_cm)):
            column.append(value)
    return header, columns


def text_lines(path):
    try:
        return Path(path).read_text(encoding="utf-8").splitlines()
    except (OSError, UnicodeDecodeError) as error:
        raise BadInput(f"{path}: {getattr(error, 'strerror', None) or error}") from None


class Points:
    """The measured points, energies already in the centre-of-mass frame."""

    def __init__(self, E, sigma, d_sigma, d_E):
        self.E, self.sigma, self.d_sigma, self.d_E = (np.array(a, dtype=float) for a in (E, sigma, d_sigma, d_E))

    def __len__(self):
        return len(self.E)

    @classmethod
    def read(cls, lines, name, to_cm=1.0):
        return cls(*read_points(lines, name, to_cm)[1])


class Named:
    """A set read from its file: its name and its reaction's."""

    @property
    def name(self):
        return self.path.stem

    @property
    def key(self):
        """The reaction's name without blanks, as --only takes it: 48Ca+208Pb."""
        return "".join(self.reaction.split())


class DataSet(Points, Named):
    """One set of data/measured/: its header and its points (Ecm in MeV, mb)."""

    def __init__(self, path, header, columns):
        super().__init__(*columns)
        self.path = Path(path)
        self.reaction = header["reaction"]
        self.nuclei = tuple(header["nuclei"])
        self.quantity = header["quantity"]
        self.target = header["target"]
        self.reference = header["reference"]
        self.exfor = header["exfor"]
        self.caveats = header.get("caveat", [])

    @classmethod
    def read(cls, path):
        lines = text_lines(path)
        header, columns = read_points(lines, path)
        missing = [key for key in HEADER_KEYS if key not in header]
        if missing:
            raise BadInput(f"{path}: no '# {missing[0]}:' line in the header")
        try:
            nuclei = [int(field) for field in header["nuclei"].split()]
        except ValueError:
            nuclei = []
        if len(nuclei) != 4:
            raise BadInput(f"{path}: '# nuclei:' must give A1 Z1 A2 Z2, found {header['nuclei']!r}")
        header["nuclei"] = nuclei
        for key, allowed in (("quantity", QUANTITIES), ("target", SHAPES)):
            if header[key] not in allowed:
                raise BadInput(f"{path}: '# {key}: {header[key]}' is none of {', '.join(allowed)}")
        if not columns[0]:
            raise BadInput(f"{path}: no data lines")
        return cls(path, header, columns)


def read_sets(folder, only=None):
    folder = Path(folder)
    if not folder.is_dir():
        raise BadInput(f"{folder}: not a folder of measured data sets")
    sets = [DataSet.read(path) for path in sorted(folder.glob("*.dat"))]
    if only is not None:
        wanted = "".join(only.split()).lower()
        sets = [s for s in sets if s.key.lower() == wanted]
        if not sets:
            raise BadInput(f"--only {only}: no measured set of that reaction in {folder}")
    if not sets:
        raise BadInput(f"{folder}: no measured data sets (*.dat)")
    # Light systems first, as the tables of the report read best.
    sets.sort(key=lambda s: (s.nuclei[1] * s.nuclei[3], s.nuclei, s.name))
    return sets


RESIDUE_HEADER_KEYS = ("reaction", "nuclei", "compound", "channel", "residue", "family", "reference", "exfor",
                       "energy", "given", "conversion", "columns")
RESIDUE_COLUMNS = ("E_MeV d_E_MeV Ecm_MeV Estar_MeV sigma_mb d_sigma_up_mb d_sigma_down_mb bound Estar_authors_MeV "
                   "Estar_minus_authors_MeV Estar_low_MeV Estar_high_MeV")


class ResidueSet(Named):
    """One set of data/measured/residues/: one reaction, one channel (xn, pxn,
    axn...), one EXFOR subentry. Arrays Ecm, Estar, sigma (mb), upper (True
    for an upper limit), Estar_authors and the E* range Estar_low, Estar_high
    that a point stands for (NaN where the set gives none)."""

    def __init__(self, path, header, rows):
        self.path = Path(path)
        self.header = header
        self.reaction = header["reaction"]
        self.nuclei = tuple(int(f) for f in header["nuclei"].split())
        self.compound = tuple(int(f) for f in header["compound"].split())
        self.channel = header["channel"]
        self.family = header["family"].split()[0]
        self.reference, self.exfor = header["reference"], header["exfor"]
        (self.Ecm, self.Estar, self.sigma, upper, self.Estar_authors, self.Estar_low,
         self.Estar_high) = (np.array(c, dtype=float) for c in zip(*rows))
        self.upper = upper.astype(bool)

    def __len__(self):
        return len(self.Ecm)

    @property
    def neutrons(self):
        """x of an xn channel, else None."""
        x = self.channel[:-1]
        return int(x) if self.channel.endswith("n") and x.isdigit() else None

    @classmethod
    def read(cls, path):
        lines = text_lines(path)
        header, rows = {}, []
        for number, line in enumerate(lines, 1):
            if line.startswith("#"):
                key, colon, value = line[1:].partition(":")
                if colon and key.strip() in RESIDUE_HEADER_KEYS:
                    header[key.strip()] = value.strip()
                continue
            fields = line.split()
            if not fields:
                continue
            where = f"{path}, line {number}"
            if len(fields) != 12 or fields[7] not in ("=", "<"):
                raise BadInput(f"{where}: expected the twelve columns {RESIDUE_COLUMNS}")
            try:
                Ecm, Estar, sigma = float(fields[2]), float(fields[3]), float(fields[4])
                authors, low, high = (math.nan if f == "-" else float(f) for f in (fields[8], fields[10], fields[11]))
            except ValueError:
                raise BadInput(f"{where}: a number column holds something else") from None
            if not (math.isfinite(Estar) and sigma > 0.0):
                raise BadInput(f"{where}: E* must be a number and sigma positive")
            if math.isnan(low) != math.isnan(high) or low > high:
                raise BadInput(f"{where}: the E* range needs both ends, the lower first")
            rows.append((Ecm, Estar, sigma, fields[7] == "<", authors, low, high))
        missing = [key for key in RESIDUE_HEADER_KEYS if key not in header]
        if missing:
            raise BadInput(f"{path}: no '# {missing[0]}:' line in the header")
        if not rows:
            raise BadInput(f"{path}: no data lines")
        try:
            return cls(path, header, rows)
        except ValueError:
            raise BadInput(f"{path}: '# nuclei:' and '# compound:' must hold whole numbers") from None


def read_residue_sets(folder):
    folder = Path(folder)
    if not folder.is_dir():
        raise BadInput(f"{folder}: not a folder of measured residue sets")
    sets = [ResidueSet.read(path) for path in sorted(folder.glob("*.dat"))]
    if not sets:
        raise BadInput(f"{folder}: no measured residue sets (*.dat)")
    return sets
