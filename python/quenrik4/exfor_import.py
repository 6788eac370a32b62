"""Makes the measured excitation functions of data/measured/ from EXFOR subentries.

usage: tools/exfor-import [--manifest FILE] [--exfor DIR] [--out DIR] [--masses FILE]
                          [--only SUBENTRY]

The manifest (default data/measured/sets.txt) names one data set per block:
the EXFOR subentry, the quantity (capture, fusion, fission, or the lower bounds
of capture fusion-fission and residues), the static shape
of the heavier nucleus (spherical or deformed) and any caveat. The subentries
are read from the EXFOR files kept unchanged in --exfor (default
data/measured/exfor/, one ENTRY.x4 per entry). For each set the tool reads the
REACTION code (target, beam), the COMMON and DATA sections and their units,
turns the energy into the centre-of-mass energy, Ecm = Elab A2 / (A1 + A2) for
a beam of mass number A1 on a target A2, and the cross section into mb, and
writes <A1><Sym1>_<A2><Sym2>_<subentry>.dat into --out (default the manifest's
folder): '#' header lines, then Ecm (MeV), sigma, d_sigma (mb) and, where the
set gives energy errors, d_E (MeV), sorted by Ecm.

Headings read: EN, EN-CM (or EN-MIN/EN-MAX, EN-CM-MIN/EN-CM-MAX: the bin's
middle, half its width as d_E), EN-ERR, EN-CM-ERR; DATA (or the heading the
manifest names), DATA-MIN and DATA-MAX (a range: its middle, half its width as
d_sigma; a DATA-MAX alone is an upper limit, left out with a caveat); for
d_sigma the first of DATA-ERR, ERR-T, ERR-S, or the headings the manifest
names, added in quadrature (error ERR-S+ERR-SYS). A heading may stand in
DATA, in the subentry's COMMON or in the COMMON of the entry's subentry 001.
Units: EV, KEV, MEV, GEV; NB, MU-B, MB, B; PER-CENT for errors. An excitation
energy of the compound nucleus (E-EXC or E-EXC-CMP, error E-EXC-ERR or
E-EXC-C-ER) becomes Ecm = E* - Q, Q = Delta(beam) + Delta(target) -
Delta(compound) from the mass table --masses (default data/Mexcess.WS4: the
evaluated mass excess, else the formula's), written in the conversion line.

A set of quantity xn (data/measured/residues/sets.txt, whose EXFOR files are
those of data/measured/exfor/) is one evaporation channel: xn, pxn or axn as
the REACTION code names it (3N, P+2N, A+3N), whose residue must be the one the
channel leaves. It keeps the energy as given (EN, EN-CM, EN-MIN/EN-MAX or
E-EXC) and adds Ecm and E* = Ecm + Q with Q from --masses; upper limits
(DATA-MAX with no DATA) are kept with bound '<'; d_sigma up and down from
+DATA-ERR/-DATA-ERR or +ERR-S/-ERR-S, else the symmetric error, '-' where none;
the authors' E* from E-EXC beside a beam energy, or from MISC (MISC-MIN/MISC-MAX:
the middle) when MISC-COL calls it the excitation energy, with E* minus it;
and the E* range the point stands for: the authors' (MISC-MIN/MISC-MAX), else,
with no authors' E*, the beam energy's (EN-MIN/EN-MAX, converted), '-' where none.
The file is <A1><Sym1>_<A2><Sym2>_<channel>_<subentry>[_<pointer>].dat.

example:
  tools/exfor-import                       # regenerate every set
  tools/exfor-import --only E2411.003 --out /tmp/check
  tools/exfor-import --manifest data/measured/residues/sets.txt

Exit status: 0 every set written, 2 bad arguments or bad input: one line on
standard error naming the subentry and the line, and no file written for it.
"""

import argparse
import math
import os
import re
import sys
import tempfile
from pathlib import Path

from . import _cli, _tables
from ._measured import QUANTITIES, SHAPES

DEFAULT_MANIFEST = _tables.shipped("measured") / "sets.txt"
DEFAULT_MASSES = _tables.shipped("Mexcess.WS4")

ENERGY_UNITS = {"EV": 1e-6, "KEV": 1e-3, "MEV": 1.0, "GEV": 1e3}
SIGMA_UNITS = {"FB": 1e-12, "PB": 1e-9, "NB": 1e-6, "MU-B": 1e-3, "MICRO-B": 1e-3, "MB": 1.0, "B": 1e3}
# Errors taken for d_sigma when the manifest names none, in this order.
ERROR_HEADINGS = ("DATA-ERR", "ERR-T", "ERR-S")

JOURNALS = {
    "PR/C": "Phys. Rev. C", "PRL": "Phys. Rev. Lett.", "PR": "Phys. Rev.",
    "NP/A": "Nucl. Phys. A", "NP": "Nucl. Phys.", "PL/B": "Phys. Lett. B",
    "ZP/A": "Z. Phys. A", "EPJ/A": "Eur. Phys. J. A", "JP/G": "J. Phys. G",
    "YF": "Yad. Fiz.", "PAN": "Phys. At. Nucl.", "NIM/B": "Nucl. Instrum. Methods B",
    "PRAMANA": "Pramana", "IJMPE": "Int. J. Mod. Phys. E", "CPC": "Chin. Phys. C",
    "BAS": "Bull. Russ. Acad. Sci. Phys.", "JPJ": "J. Phys. Soc. Jpn.", "JNRS": "J. Nucl. Radiochem. Sci.",
    "ZEP": "Z. Phys.", "JP/CS": "J. Phys. Conf. Ser.", "RCA": "Radiochim. Acta", "PPN/L": "Phys. Part. Nucl. Lett.",
    "JRN": "J. Radioanal. Nucl. Chem.", "SJA": "Sov. At. Energy",
}


class BadInput(Exception):
    """Refusal of one input: where (subentry or file, line) and what."""

    def __init__(self, where, line, message):
        super().__init__(f"{where} line {line}: {message}" if line else f"{where}: {message}")


def parse_number(text):
    """An EXFOR number: Fortran style, the E of the exponent may be left out (1.5-3)."""
    t = text.strip().replace(" ", "")
    if not t:
        return None
    m = re.fullmatch(r"([+-]?(?:\d+\.?\d*|\.\d+))(?:[eEdD]?([+-]\d+)|[eEdD](\d+))?", t)
    if not m:
        raise ValueError(t)
    exponent = m.group(2) or m.group(3) or "0"
    return float(f"{m.group(1)}e{exponent}")


def fields(line, count):
    """The first `count` 11-character fields of a record (6 per line)."""
    return [line[11 * i:11 * i + 11] for i in range(count)]


# ---------------------------------------------------------------- EXFOR reading

class Table:
    """A COMMON or DATA section: headings (with pointers), units, rows of numbers."""

    def __init__(self):
        self.headings = []   # (heading, pointer)
        self.units = []
        self.rows = []       # list of (line number, [value or None])
        self.heading_line = self.units_line = 0

    def column(self, heading, pointer):
        """Index of `heading` for `pointer` (or without pointer), or None."""
        for p in (pointer, " "):
            if (heading, p) in self.headings:
                return self.headings.index((heading, p))
        return None


class Subentry:
    def __init__(self, name, first_line):
        self.name = name
        self.first_line = first_line
        self.bib = {}        # keyword -> [(line number, text)]
        self.common = Table()
        self.data = Table()

    def keyword(self, key):
        return self.bib.get(key, [])


def read_table(lines, i, name, head, end):
    """Reads a COMMON or DATA section whose header record is lines[i]."""
    number, text = lines[i]
    try:
        n_fields = int(text[11:22])
        n_rows = int(text[22:33]) if head == "DATA" else 1
    except ValueError:
        raise BadInput(name, number, f"{head} record without field and line counts")
    per_row = (n_fields + 5) // 6
    table = Table()
    i += 1
    heading_text, unit_text = "", ""
    table.heading_line = lines[min(i, len(lines) - 1)][0]
    for part in range(per_row):
        if i >= len(lines) or lines[i][1].startswith(end):
            raise BadInput(name, lines[min(i, len(lines) - 1)][0], f"{head}: missing heading line")
        heading_text += lines[i][1][:66].ljust(66)
        i += 1
    table.units_line = lines[min(i, len(lines) - 1)][0]
    for part in range(per_row):
        if i >= len(lines) or lines[i][1].startswith(end):
            raise BadInput(name, lines[min(i, len(lines) - 1)][0], f"{head}: missing unit line")
        unit_text += lines[i][1][:66].ljust(66)
        i += 1
    for f in fields(heading_text, n_fields):
        heading, pointer = f[:10].strip(), f[10:11] if len(f) > 10 else " "
        if not heading:
            raise BadInput(name, table.heading_line, f"{head}: empty heading")
        table.headings.append((heading, pointer or " "))
    table.units = [f.strip() for f in fields(unit_text, n_fields)]
    for row in range(n_rows):
        first = i
        text = ""
        for part in range(per_row):
            if i >= len(lines) or lines[i][1].startswith(end):
                where = lines[min(i, len(lines) - 1)][0]
                raise BadInput(name, where, f"{head}: {row} of {n_rows} lines before {end}")
            text += lines[i][1][:66].ljust(66)
            i += 1
        values = []
        for k, f in enumerate(fields(text, n_fields)):
            try:
                values.append(parse_number(f))
            except ValueError:
                raise BadInput(name, lines[first + k // 6][0],
                               f"{head}: '{f.strip()}' under {table.headings[k][0]} is not a number")
        table.rows.append((lines[first][0], values))
    if i >= len(lines) or not lines[i][1].startswith(end):
        raise BadInput(name, lines[min(i, len(lines) - 1)][0],
                       f"{head}: more lines than the {n_rows} announced, or {end} missing")
    return table, i + 1


def read_entry(path):
    """Subentries of one EXFOR file, by name ('E2411.003')."""
    lines = [(n + 1, t.rstrip("\n")) for n, t in enumerate(path.read_text(encoding="ascii").splitlines())]
    subentries = {}
    i = 0
    while i < len(lines):
        number, text = lines[i]
        if text.startswith("SUBENT"):
            code = text[11:33].strip().split()[0] if text[11:33].strip() else ""
            if not re.fullmatch(r"[0-9A-Z]{5}\d{3}", code):
                raise BadInput(path.name, number, f"SUBENT without a subentry number")
            name = f"{code[:5]}.{code[5:]}"
            sub = Subentry(name, number)
            i = read_subentry(lines, i + 1, sub)
            subentries[name] = sub
        else:
            i += 1
    return subentries


def read_subentry(lines, i, sub):
    while i < len(lines):
        number, text = lines[i]
        if text.startswith("ENDSUBENT"):
            return i + 1
        if text.startswith("BIB"):
            i = read_bib(lines, i + 1, sub)
        elif text.startswith("COMMON"):
            sub.common, i = read_table(lines, i, sub.name, "COMMON", "ENDCOMMON")
        elif text.startswith("DATA"):
            sub.data, i = read_table(lines, i, sub.name, "DATA", "ENDDATA")
        else:
            i += 1
    raise BadInput(sub.name, lines[-1][0], "no ENDSUBENT")


def read_bib(lines, i, sub):
    key = None
    while i < len(lines):
        number, text = lines[i]
        if text.startswith("ENDBIB"):
            return i + 1
        if text[:10].strip():
            key = text[:10].strip()
        if key is not None:
            sub.bib.setdefault(key, []).append((number, text[10:66]))
        i += 1
    raise BadInput(sub.name, lines[-1][0], "no ENDBIB")


# ---------------------------------------------------------------- one data set

def nucleus(code, where, number):
    """'20-CA-48' -> (A, Z, 'Ca')."""
    m = re.fullmatch(r"(\d+)-([A-Z]{1,2})-(\d+)(?:-[A-Z0-9]+)?", code)
    if not m or int(m.group(3)) == 0:
        raise BadInput(where, number, f"REACTION nucleus '{code}' is not one isotope")
    return int(m.group(3)), int(m.group(1)), m.group(2).capitalize()


def reaction_code(sub, pointer):
    """(target, beam, process, quantity, line) of the REACTION for `pointer`."""
    entries = sub.keyword("REACTION")
    if not entries:
        raise BadInput(sub.name, sub.first_line, "no REACTION keyword")
    for number, text in entries:
        p = text[0:1]
        if pointer != " " and p != pointer:
            continue
        m = re.match(r"\((\d+-[A-Z]+-\d+[-A-Z0-9]*)\((\d+-[A-Z]+-\d+),([^)]*)\)([^,]*),([^,]*),([^,)]*)", text[1:].strip())
        if m:
            return m.group(1), m.group(2), m.group(3), m.group(6), number
        raise BadInput(sub.name, number, f"REACTION '{text.strip()}' is not a single reaction code")
    raise BadInput(sub.name, entries[0][0], f"no REACTION with pointer {pointer}")


def reference(entry_header):
    """'K. Nishio et al., Phys. Rev. C 86 (2012) 034608' from the entry's BIB."""
    authors = " ".join(t.strip() for _, t in entry_header.keyword("AUTHOR"))
    names = [a.strip() for a in authors.strip("() ").split(",") if a.strip()]
    refs = entry_header.keyword("REFERENCE")
    if not names or not refs:
        raise BadInput(entry_header.name, entry_header.first_line, "no AUTHOR or REFERENCE")

    def author(name):
        if name.isupper():  # old entries spell names in capitals
            name = re.sub(r"[A-Z]{2,}", lambda m: m.group(0).capitalize(), name)
        return re.sub(r"\.(?=\S)", ". ", name)
    who = author(names[0]) + (" et al." if len(names) > 2 else
                              f" and {author(names[1])}" if len(names) == 2 else "")
    number, text = refs[0]
    # (R,report number,[page,]year): a laboratory report.
    m = re.match(r"\(R,([^,]+),(?:[^,]*,)?(\d{4})(?:\d{2}){0,2}\)", text.strip())
    if m:
        return f"{who}, report {m.group(1)} ({m.group(2)})"
    # (J,code,volume,(issue),page,year): the issue and a month or day after the year are optional.
    m = re.match(r"\(J,([^,]+),([^,]*),(?:\(\d+\),)?([^,]*),(\d{4})(?:\d{2}){0,2}\)", text.strip())
    if not m or m.group(1) not in JOURNALS:
        raise BadInput(entry_header.name, number,
                       f"REFERENCE '{text.strip()}' is not a journal this tool knows; give 'reference' in the manifest")
    return f"{who}, {JOURNALS[m.group(1)]} {m.group(2)} ({m.group(4)}) {m.group(3)}"


class Column:
    """A value per row, from DATA, or from the COMMON of the subentry or of the
    entry's header subentry, which holds for every subentry."""

    def __init__(self, sub, header, heading, pointer):
        self.heading = heading
        self.units_line = sub.data.units_line
        self.index = sub.data.column(heading, pointer)
        self.common = None
        if self.index is None:
            for common in (sub.common, header.common):
                k = common.column(heading, pointer)
                if k is not None:
                    self.common = common.rows[0][1][k]
                    self.unit = common.units[k]
                    self.units_line = common.units_line
                    break
        else:
            self.unit = sub.data.units[self.index]

    def present(self):
        return self.index is not None or self.common is not None

    def value(self, row):
        return self.common if self.index is None else row[self.index]


def factor(unit, units, what, where, number):
    if unit not in units:
        raise BadInput(where, number, f"unknown unit '{unit}' for {what}")
    return units[unit]


class MassTable:
    """Mass excesses (MeV) of the program's table, read by the program's own
    reader (the first record of a nucleus counts) when first needed."""

    def __init__(self, path):
        self.path = path
        self.table = None

    def __call__(self, A, Z, where, number):
        try:
            quenrik4 = _cli.core()
        except _cli.Failure as error:
            raise BadInput(where, number, f"excitation energy needs the mass table: {error}") from None
        try:
            if self.table is None:
                self.table = quenrik4.MassTable(str(self.path))
            return self.table.mass_excess(A, Z)
        except quenrik4.CaptureError as error:
            message = str(error).strip()
        if message.startswith("no mass excess"):
            raise BadInput(where, number, f"no mass excess for A={A} Z={Z} in {self.path.name}")
        raise BadInput(where, number, f"excitation energy needs the mass table: {message}")


def cross_section_of(sub, plan):
    """The subentry's name, heading line, process, REACTION line and both nuclei
    (A, Z, symbol) of a cross section (SIG); anything else is refused."""
    name = sub.name
    target, beam, process, quantity, rline = reaction_code(sub, plan["pointer"])
    if quantity != "SIG":
        raise BadInput(name, rline, f"quantity '{quantity}' is not a cross section (SIG)")
    heavy = nucleus(target, name, rline)
    return name, sub.data.heading_line, process, rline, nucleus(beam, name, rline), heavy


def convert(sub, plan, header, masses):
    """Rows (Ecm, sigma, d_sigma, d_E or None) and the header lines of one set."""
    name, heading_line, process, rline, (A1, Z1, S1), (A2, Z2, S2) = cross_section_of(sub, plan)
    p = plan["pointer"]
    col = {h: Column(sub, header, h, p) for h in (
        "EN", "EN-CM", "EN-MIN", "EN-MAX", "EN-CM-MIN", "EN-CM-MAX", "EN-ERR", "EN-CM-ERR",
        plan["data"], "DATA-MIN", "DATA-MAX", "E-EXC", "E-EXC-CMP", "E-EXC-ERR", "E-EXC-C-ER")}
    if not sub.data.rows:
        raise BadInput(name, sub.first_line, "no DATA section")

    if col["EN-CM"].present():
        frame, energy = "cm", (col["EN-CM"],)
    elif col["EN-CM-MIN"].present() and col["EN-CM-MAX"].present():
        frame, energy = "cm", (col["EN-CM-MIN"], col["EN-CM-MAX"])
    elif col["EN"].present():
        frame, energy = "lab", (col["EN"],)
    elif col["EN-MIN"].present() and col["EN-MAX"].present():
        frame, energy = "lab", (col["EN-MIN"], col["EN-MAX"])
    elif col["E-EXC"].present() or col["E-EXC-CMP"].present():
        frame, energy = "exc", (col["E-EXC"] if col["E-EXC"].present() else col["E-EXC-CMP"],)
    else:
        raise BadInput(name, heading_line, "missing heading: no EN or EN-CM")
    if frame == "exc":
        e_err = col["E-EXC-ERR"] if col["E-EXC-ERR"].present() else col["E-EXC-C-ER"]
    else:
        e_err = col["EN-CM-ERR"] if frame == "cm" and col["EN-CM-ERR"].present() else col["EN-ERR"]
    e_scale = [factor(c.unit, ENERGY_UNITS, c.heading, name, c.units_line) for c in energy]
    to_cm = A2 / (A1 + A2) if frame == "lab" else 1.0
    shift = 0.0
    if frame == "exc":
        # E* = Ecm + Q of the fusion A1 + A2 -> compound nucleus.
        q = (masses(A1, Z1, name, rline) + masses(A2, Z2, name, rline)
             - masses(A1 + A2, Z1 + Z2, name, rline))
        shift = -q

    sigma = col[plan["data"]]
    ranged = col["DATA-MIN"].present() and col["DATA-MAX"].present()
    if not sigma.present() and not ranged:
        raise BadInput(name, heading_line, f"missing heading: no {plan['data']}")
    s_cols = [c for c in (sigma, col["DATA-MIN"], col["DATA-MAX"]) if c.present()]
    s_scale = {c.heading: factor(c.unit, SIGMA_UNITS, c.heading, name, c.units_line) for c in s_cols}

    if plan["error"]:
        err_cols = [Column(sub, header, h, p) for h in plan["error"].split("+")]
    else:
        err_cols = [c for c in (Column(sub, header, h, p) for h in ERROR_HEADINGS) if c.present()][:1]
    err_names = [c.heading for c in err_cols]
    for c in err_cols:
        if not c.present():
            raise BadInput(name, heading_line, f"missing heading: no {c.heading}")
    for c in err_cols + ([e_err] if e_err.present() else []):
        if c.unit != "PER-CENT":
            factor(c.unit, ENERGY_UNITS if c is e_err else SIGMA_UNITS, c.heading, name, c.units_line)

    rows, upper_limits, dropped, assumed = [], 0, 0, 0
    for number, row in sub.data.rows:
        e = [c.value(row) for c in energy]
        if any(v is None for v in e):
            raise BadInput(name, number, f"no value under {energy[0].heading}")
        e = [v * f for v, f in zip(e, e_scale)]
        ecm = (sum(e) / len(e)) * to_cm + shift
        d_e = (e[1] - e[0]) / 2 * to_cm if len(e) == 2 else None
        if e_err.present():
            v = e_err.value(row)
            if v is None:
                raise BadInput(name, number, f"no value under {e_err.heading}")
            d_e = ecm * v / 100 if e_err.unit == "PER-CENT" else v * ENERGY_UNITS[e_err.unit] * to_cm
        s = sigma.value(row) if sigma.present() else None
        if s is None:
            lo = col["DATA-MIN"].value(row) if col["DATA-MIN"].present() else None
            hi = col["DATA-MAX"].value(row) if col["DATA-MAX"].present() else None
            if lo is not None and hi is not None:
                lo, hi = lo * s_scale["DATA-MIN"], hi * s_scale["DATA-MAX"]
                rows.append((ecm, (lo + hi) / 2, (hi - lo) / 2, d_e))
                continue
            if hi is not None:
                upper_limits += 1
                continue
            raise BadInput(name, number, f"no value under {plan['data']}")
        s *= s_scale[sigma.heading]
        parts = [c.value(row) for c in err_cols]
        ds = None
        if parts and all(v is not None for v in parts):
            ds = math.sqrt(sum((s * v / 100 if c.unit == "PER-CENT" else
                                s * v if plan["error-is-fraction"] else v * SIGMA_UNITS[c.unit]) ** 2
                               for c, v in zip(err_cols, parts)))
        if ds is None:
            if plan["assume-error"] is None:
                raise BadInput(name, number, f"no cross-section error ({', '.join(err_names) or 'no error heading'})")
            ds = s * plan["assume-error"] / 100
            assumed += 1
        if s <= 0:
            dropped += 1
            continue
        rows.append((ecm, s, ds, d_e))
    if not rows:
        raise BadInput(name, sub.data.rows[-1][0], "no usable data line")
    with_de = [r[3] is not None for r in rows]
    if any(with_de) and not all(with_de):
        raise BadInput(name, heading_line, "energy errors on some lines only")
    rows.sort(key=lambda r: r[0])

    energy_text = "/".join(c.heading for c in energy)
    if frame == "lab":
        conversion = f"Elab (MeV, {energy_text}) -> Ecm = Elab*{A2}/({A1}+{A2})"
    elif frame == "exc":
        conversion = (f"E* (MeV, {energy_text}) -> Ecm = E* - Q, Q = {q:.3f} MeV from the mass excesses of "
                      f"{masses.path.name}")
    else:
        conversion = f"Ecm (MeV) as given ({energy_text})"
    units = "/".join(sorted({c.unit for c in s_cols}))
    conversion += f"; sigma {units} -> mb" if units != "MB" else "; sigma MB"
    if err_cols:
        conversion += "; d_sigma " + " (+) ".join(
            c.heading + (" PER-CENT of sigma" if c.unit == "PER-CENT" else "")
            + (" as a fraction of sigma" if plan["error-is-fraction"] and c.unit != "PER-CENT" else "")
            + (" (COMMON)" if c.common is not None else "") for c in err_cols)
    if ranged:
        conversion += "; DATA-MIN..DATA-MAX -> middle +- half width"
    if any(with_de):
        conversion += f"; d_E from {e_err.heading if e_err.present() else energy_text + ' bin half width'}"

    caveats = []
    if [c.heading for c in err_cols] == ["ERR-S"]:
        caveats.append("statistical errors only (ERR-S)")
    if assumed:
        caveats.append(f"no error given for {assumed} of {len(sub.data.rows)} points; "
                       f"{plan['assume-error']:g}% of sigma assumed there")
    if upper_limits:
        caveats.append(f"{upper_limits} upper limit(s) (DATA-MAX only) left out")
    if dropped:
        caveats.append(f"{dropped} point(s) with sigma <= 0 left out")
    caveats += plan["caveats"]

    head = [
        f"reaction: {A1}{S1} + {A2}{S2}",
        f"nuclei: {A1} {Z1} {A2} {Z2}",
        f"quantity: {plan['quantity']}",
        f"target: {plan['target']}",
        f"reference: {plan['reference'] or reference(header)}",
        f"exfor: {name}",
        f"conversion: {conversion}",
    ] + [f"caveat: {c}" for c in caveats] + [
        "columns: Ecm_MeV sigma_mb d_sigma_mb" + (" d_E_MeV" if any(with_de) else ""),
    ]
    filename = f"{A1}{S1}_{A2}{S2}_{name.replace('.', '')}.dat"
    return filename, head, rows


def render(head, rows):
    out = [f"# {h}\n" for h in head]
    for ecm, s, ds, de in rows:
        line = f"{ecm:10.3f} {s:13.5e} {ds:13.5e}"
        if de is not None:
            line += f" {de:8.3f}"
        out.append(line + "\n")
    return "".join(out)


# ---------------------------------------------------------------- evaporation residues

# A single evaporation channel of a superheavy compound nucleus: one set per
# reaction, channel and subentry, kept apart from the capture sets.
RESIDUE_QUANTITY = "xn"
EJECTILES = {"N": (1, 0), "P": (1, 1), "A": (4, 2)}


def channel(process, where, number):
    """'3N' -> ('3n', counts), 'P+2N' -> ('p2n', ...), 'A+3N' -> ('a3n', ...)."""
    counts = {"N": 0, "P": 0, "A": 0}
    for part in process.split("+"):
        m = re.fullmatch(r"(\d*)([NPA])", part)
        if not m:
            raise BadInput(where, number, f"process '{process}' is not an evaporation channel (xn, pxn, axn)")
        counts[m.group(2)] += int(m.group(1) or 1)
    label = "".join(f"{p.lower()}{counts[p] if counts[p] > 1 else ''}" for p in "AP" if counts[p])
    label += f"{counts['N']}n" if counts["N"] else ("" if label else "0n")
    return label, counts


def excitation_column(sub, header, pointer):
    """The authors' E* beside a beam energy: an E-EXC column, or MISC (or
    MISC-MIN/MISC-MAX) where the MISC-COL keyword calls it the excitation energy."""
    for names in (("E-EXC",), ("E-EXC-CMP",), ("MISC",), ("MISC-MIN", "MISC-MAX")):
        cols = [Column(sub, header, h, pointer) for h in names]
        if not all(c.present() for c in cols):
            continue
        if names[0].startswith("MISC"):
            said = " ".join(t for s in (sub, header) for _, t in s.keyword("MISC-COL"))
            if not re.search(r"excitation\s+energy", said, re.I):
                continue
        for c in cols:
            if c.unit not in ENERGY_UNITS and c.unit != "SEE TEXT":
                raise BadInput(sub.name, c.units_line, f"unknown unit '{c.unit}' for {c.heading}")
        return cols
    return []


# The families the superheavy residues are judged in: hot fusion, a projectile
# from calcium on an actinide; cold fusion, lead or bismuth taken to Z >= 98;
# the rest (lighter projectiles on actinides, targets below lead, radium) apart.
HOT_TARGET_Z, HOT_PROJECTILE_Z = 89, 20
COLD_TARGETS_Z, COLD_COMPOUND_Z = (82, 83), 98


def residue_family(Z1, Z2):
    """The family of a residue reaction, its first word the key: named by the
    heavier partner, the target but in inverse kinematics."""
    lighter, heavier = sorted((Z1, Z2))
    if heavier >= HOT_TARGET_Z and lighter >= HOT_PROJECTILE_Z:
        return "hot (actinide target, projectile from calcium up)"
    if heavier in COLD_TARGETS_Z and Z1 + Z2 >= COLD_COMPOUND_Z:
        return "cold (lead or bismuth target)"
    return "other (a projectile below calcium on an actinide, or a target neither actinide nor lead or bismuth)"


def convert_residue(sub, plan, header, masses):
    """Points (E as given, d_E, Ecm, E*, sigma, d_sigma up, down, '<' or '=',
    authors' E*) and the header lines of one evaporation-residue channel."""
    name, heading_line, process, rline, (A1, Z1, S1), (A2, Z2, S2) = cross_section_of(sub, plan)
    label, counts = channel(process, name, rline)
    A_cn, Z_cn = A1 + A2, Z1 + Z2
    A_res = A_cn - sum(EJECTILES[p][0] * k for p, k in counts.items())
    Z_res = Z_cn - sum(EJECTILES[p][1] * k for p, k in counts.items())
    product = re.search(r"\)(\d+)-[A-Z*]+-(\d+)", " ".join(t for n, t in sub.keyword("REACTION") if n == rline))
    if product and (int(product.group(1)), int(product.group(2))) != (Z_res, A_res):
        raise BadInput(name, rline, f"residue {product.group(2)}-{product.group(1)} is not what {label} leaves "
                                    f"({A_res}-{Z_res})")
    if not sub.data.rows:
        raise BadInput(name, sub.first_line, "no DATA section")
    p = plan["pointer"]
    col = {h: Column(sub, header, h, p) for h in (
        "EN", "EN-CM", "EN-MIN", "EN-MAX", "EN-CM-MIN", "EN-CM-MAX", "EN-ERR", "EN-CM-ERR",
        "E-EXC", "E-EXC-CMP", "E-EXC-ERR", "E-EXC-C-ER", plan["data"], "DATA-MAX")}
    for frame, names in (("cm", ("EN-CM",)), ("cm", ("EN-CM-MIN", "EN-CM-MAX")), ("lab", ("EN",)),
                         ("lab", ("EN-MIN", "EN-MAX")), ("exc", ("E-EXC",)), ("exc", ("E-EXC-CMP",))):
        if all(col[h].present() for h in names):
            energy = [col[h] for h in names]
            break
    else:
        raise BadInput(name, heading_line, "missing heading: no EN, EN-CM or E-EXC")
    e_err = {"cm": col["EN-CM-ERR"], "lab": col["EN-ERR"]}.get(frame)
    if frame == "exc":
        e_err = col["E-EXC-ERR"] if col["E-EXC-ERR"].present() else col["E-EXC-C-ER"]
    e_scale = [factor(c.unit, ENERGY_UNITS, c.heading, name, c.units_line) for c in energy]
    if e_err.present() and e_err.unit != "PER-CENT":
        factor(e_err.unit, ENERGY_UNITS, e_err.heading, name, e_err.units_line)
    authors = excitation_column(sub, header, p) if frame != "exc" else []
    q = masses(A1, Z1, name, rline) + masses(A2, Z2, name, rline) - masses(A_cn, Z_cn, name, rline)

    sigma, limit = col[plan["data"]], col["DATA-MAX"]
    if not sigma.present() and not limit.present():
        raise BadInput(name, heading_line, f"missing heading: no {plan['data']} or DATA-MAX")
    s_scale = {c.heading: factor(c.unit, SIGMA_UNITS, c.heading, name, c.units_line)
               for c in (sigma, limit) if c.present()}
    pairs = [(Column(sub, header, "+" + h, p), Column(sub, header, "-" + h, p)) for h in ("DATA-ERR", "ERR-S")]
    pairs = [pair for pair in pairs if pair[0].present() and pair[1].present()]
    if plan["error"]:
        single = [Column(sub, header, h, p) for h in plan["error"].split("+")]
        for c in single:
            if not c.present():
                raise BadInput(name, heading_line, f"missing heading: no {c.heading}")
    else:
        single = [c for c in (Column(sub, header, h, p) for h in ERROR_HEADINGS) if c.present()][:1]
    for c in single + [c for pair in pairs for c in pair]:
        if c.unit != "PER-CENT":
            factor(c.unit, SIGMA_UNITS, c.heading, name, c.units_line)

    def size(c, v, s):
        return s * v / 100 if c.unit == "PER-CENT" else v * SIGMA_UNITS[c.unit]

    def to_ecm(e):
        return {"cm": e, "lab": e * A2 / (A1 + A2), "exc": e - q}[frame]

    rows, no_value, no_error = [], 0, 0
    used_errors = set()
    for number, row in sub.data.rows:
        e = [c.value(row) for c in energy]
        if any(v is None for v in e):
            raise BadInput(name, number, f"no value under {energy[0].heading}")
        e = sum(v * f for v, f in zip(e, e_scale)) / len(e)
        d_e = None
        if e_err.present() and e_err.value(row) is not None:
            v = e_err.value(row)
            d_e = e * v / 100 if e_err.unit == "PER-CENT" else v * ENERGY_UNITS[e_err.unit]
        elif len(energy) == 2:
            d_e = (energy[1].value(row) - energy[0].value(row)) * e_scale[0] / 2
        ecm = to_ecm(e)
        estar = ecm + q
        given = [c.value(row) for c in authors]
        e_authors = window = None
        if authors and all(v is not None for v in given):
            given = [v * ENERGY_UNITS.get(c.unit, 1.0) for v, c in zip(given, authors)]
            e_authors = sum(given) / len(given)
            if len(given) == 2:
                window = tuple(sorted(given))
        elif not authors and len(energy) == 2:
            window = tuple(sorted(to_ecm(c.value(row) * e_scale[0]) + q for c in energy))
        s = sigma.value(row) if sigma.present() else None
        if s is None:
            hi = limit.value(row) if limit.present() else None
            if hi is None:
                no_value += 1
                continue
            rows.append((e, d_e, ecm, estar, hi * s_scale["DATA-MAX"], None, None, "<", e_authors, window))
            continue
        s *= s_scale[sigma.heading]
        up = down = None
        for plus, minus in pairs:
            if plus.value(row) is not None and minus.value(row) is not None:
                up, down = size(plus, plus.value(row), s), size(minus, minus.value(row), s)
                used_errors.add(f"{plus.heading}/{minus.heading}")
                break
        else:
            parts = [c.value(row) for c in single]
            if parts and all(v is not None for v in parts):
                up = down = math.sqrt(sum(size(c, v, s) ** 2 for c, v in zip(single, parts)))
                used_errors.add("+".join(c.heading for c in single))
            else:
                no_error += 1
        rows.append((e, d_e, ecm, estar, s, up, down, "=", e_authors, window))
    if not rows:
        raise BadInput(name, sub.data.rows[-1][0], "no usable data line")
    rows.sort(key=lambda r: (r[2], r[7]))

    frame_text = {"cm": "Ecm", "lab": "Elab", "exc": "E*"}[frame]
    energy_text = "/".join(c.heading for c in energy)
    conversion = {"cm": "Ecm as given", "lab": f"Ecm = Elab*{A2}/({A1}+{A2})", "exc": "Ecm = E* - Q"}[frame]
    conversion += (f"; E* = Ecm + Q, Q = {q:.3f} MeV from the mass excesses of {masses.path.name}"
                   f"; sigma {'/'.join(sorted({c.unit for c in (sigma, limit) if c.present()}))} -> mb")
    if used_errors:
        conversion += "; d_sigma " + ", ".join(sorted(used_errors))
    if any(r[7] == "<" for r in rows):
        conversion += "; upper limits from DATA-MAX"
    if authors:
        authors_text = "/".join(c.heading for c in authors)
        if any(c.unit == "SEE TEXT" for c in authors):
            authors_text += " (unit 'SEE TEXT', read as MeV)"
        if len(authors) == 2:
            authors_text += ": the middle of the range"
        given_text = f"beam energy and the authors' E* ({authors_text})"
    else:
        given_text = "E* only" if frame == "exc" else "beam energy only"
    caveats = []
    if used_errors == {"ERR-S"}:
        caveats.append("statistical errors only (ERR-S)")
    if no_error:
        caveats.append(f"no error given for {no_error} of {len(rows)} points")
    if no_value:
        caveats.append(f"{no_value} line(s) with no value for this reaction left out")
    caveats += plan["caveats"]
    family = residue_family(Z1, Z2)
    head = [
        f"reaction: {A1}{S1} + {A2}{S2}",
        f"nuclei: {A1} {Z1} {A2} {Z2}",
        f"compound: {A_cn} {Z_cn}",
        f"channel: {label}",
        f"residue: {A_res} {Z_res}",
        f"family: {family}",
        f"reference: {plan['reference'] or reference(header)}",
        f"exfor: {name}",
        f"energy: {frame_text} ({energy_text})",
        f"given: {given_text}",
        f"conversion: {conversion}",
    ] + [f"caveat: {c}" for c in caveats] + [
        "columns: E_MeV d_E_MeV Ecm_MeV Estar_MeV sigma_mb d_sigma_up_mb d_sigma_down_mb bound "
        "Estar_authors_MeV Estar_minus_authors_MeV Estar_low_MeV Estar_high_MeV",
    ]
    filename = f"{A1}{S1}_{A2}{S2}_{label}_{name.replace('.', '')}{'' if p == ' ' else '_' + p}.dat"
    return filename, head, rows


def render_residue(head, rows):
    def opt(x, width, form):
        return f"{'-':>{width}}" if x is None else f"{x:{width}{form}}"
    out = [f"# {h}\n" for h in head]
    for e, d_e, ecm, estar, s, up, down, bound, e_authors, window in rows:
        low, high = window or (None, None)
        out.append(f"{e:9.3f} {opt(d_e, 7, '.3f')} {ecm:9.3f} {estar:8.3f} {s:12.4e} {opt(up, 12, '.4e')} "
                   f"{opt(down, 12, '.4e')} {bound} {opt(e_authors, 8, '.3f')} "
                   f"{opt(None if e_authors is None else estar - e_authors, 7, '.3f')} "
                   f"{opt(low, 8, '.3f')} {opt(high, 8, '.3f')}\n")
    return "".join(out)


# ---------------------------------------------------------------- the manifest

def read_manifest(path):
    """Blocks of 'key value' lines, separated by blank lines; lines starting with '#' are comments."""
    plans, plan = [], None
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        text = raw.rstrip()
        if text.lstrip().startswith("#"):
            continue
        if not text.strip():
            plan = None
            continue
        key, _, value = text.strip().partition(" ")
        value = value.strip()
        if key == "subentry":
            if not re.fullmatch(r"[0-9A-Z]{5}\.\d{3}", value):
                raise BadInput(path.name, number, f"'{value}' is not a subentry like E2411.003")
            plan = {"subentry": value, "line": number, "pointer": " ", "data": "DATA", "error": None,
                    "assume-error": None, "error-is-fraction": False, "quantity": None, "target": None, "reference": None, "caveats": []}
            plans.append(plan)
            continue
        if plan is None:
            raise BadInput(path.name, number, f"'{key}' outside a block that starts with 'subentry'")
        quantity = value in QUANTITIES or value == RESIDUE_QUANTITY
        if key == "quantity" and quantity or key == "target" and value in SHAPES:
            plan[key] = value
        elif key in ("pointer",) and re.fullmatch(r"[0-9A-Z]", value):
            plan[key] = value
        elif key == "data" and re.fullmatch(r"[A-Z][-A-Z0-9]*", value) or \
                key == "error" and re.fullmatch(r"[A-Z][-A-Z0-9]*(\+[A-Z][-A-Z0-9]*)*", value):
            plan[key] = value
        elif key == "assume-error":
            try:
                plan[key] = float(value.rstrip("%"))
            except ValueError:
                raise BadInput(path.name, number, f"assume-error '{value}' is not a percentage")
        elif key == "error-is-fraction" and value == "":
            plan[key] = True
        elif key == "reference" and value:
            plan[key] = value
        elif key == "caveat" and value:
            plan["caveats"].append(value)
        else:
            raise BadInput(path.name, number, f"bad manifest line '{text.strip()}'")
    for plan in plans:
        for key in ("quantity", "target"):
            if plan[key] is None and not (key == "target" and plan["quantity"] == RESIDUE_QUANTITY):
                raise BadInput(path.name, plan["line"], f"{plan['subentry']} has no {key}")
    return plans


def write_atomically(path, text):
    fd, tmp = tempfile.mkstemp(prefix=f".{path.name}.", dir=path.parent)
    try:
        with os.fdopen(fd, "w", encoding="ascii", newline="\n") as f:
            f.write(text)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="exfor-import", description=__doc__.split("\n", 1)[0],
        formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__.split("\n\n", 2)[2])
    parser.add_argument("--manifest", type=Path, default=DEFAULT_MANIFEST, metavar="FILE",
                        help="the list of sets (default data/measured/sets.txt)")
    parser.add_argument("--exfor", type=Path, metavar="DIR", help="folder of the EXFOR files (default: exfor/ beside the manifest, else beside its folder)")
    parser.add_argument("--out", type=Path, metavar="DIR", help="folder for the .dat files (default: the manifest's folder)")
    parser.add_argument("--only", metavar="SUBENTRY", help="make this set only")
    parser.add_argument("--masses", type=Path, default=DEFAULT_MASSES, metavar="FILE",
                        help="mass table for excitation energies (default data/Mexcess.WS4)")
    parser.error = lambda message: (print(f"exfor-import: {message}", file=sys.stderr), sys.exit(2))
    args = parser.parse_args(argv)
    # A list in a subfolder (residues/sets.txt) shares the EXFOR files of its parent.
    exfor = args.exfor or next((d for d in (args.manifest.parent / "exfor", args.manifest.parent.parent / "exfor")
                                if d.is_dir()), args.manifest.parent / "exfor")
    out = args.out or args.manifest.parent
    try:
        if not args.manifest.is_file():
            raise BadInput(str(args.manifest), 0, "no such manifest")
        if not out.is_dir():
            raise BadInput(str(out), 0, "no such folder")
        plans = read_manifest(args.manifest)
        if args.only:
            plans = [s for s in plans if s["subentry"] == args.only]
            if not plans:
                raise BadInput(args.manifest.name, 0, f"no set {args.only}")
        entries = {}
        made = {}
        masses = MassTable(args.masses)
        for plan in plans:
            entry = plan["subentry"][:5]
            if entry not in entries:
                path = exfor / f"{entry}.x4"
                if not path.is_file():
                    raise BadInput(args.manifest.name, plan["line"], f"no file {path}")
                entries[entry] = read_entry(path)
            subs = entries[entry]
            if plan["subentry"] not in subs or f"{entry}.001" not in subs:
                raise BadInput(f"{entry}.x4", 0, f"{plan['subentry']} or its entry header {entry}.001 is missing")
            residue = plan["quantity"] == RESIDUE_QUANTITY
            filename, head, rows = (convert_residue if residue else convert)(
                subs[plan["subentry"]], plan, subs[f"{entry}.001"], masses)
            if filename in made:
                raise BadInput(args.manifest.name, plan["line"], f"{filename} is made twice")
            made[filename] = (render_residue if residue else render)(head, rows)
    except BadInput as e:
        print(f"exfor-import: {e}", file=sys.stderr)
        return 2
    except (OSError, UnicodeDecodeError) as e:
        print(f"exfor-import: {e}", file=sys.stderr)
        return 2
    for filename, text in made.items():
        write_atomically(out / filename, text)
    print(f"exfor-import: {len(made)} set(s) written to {out}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
