"""A reaction of two nuclei given by their mass and charge numbers, named as the program names it."""

from ._cli import BadInput

# The program's element symbols, two characters each, Z = 1 to 110: its header
# names a reaction "48Ca + 208Pb" and so do the reports and the pictures.
ELEMENTS = (
    "H HeLiBeB C N O F NeNaMgAlSiP S ClArK CaScTiV CrMnFeCoNiCuZnGaGeAsSeBrKrRbSrY ZrNbMoTcRuRhPdAgCdInSnSbTeI "
    "XeCsBaLaCePrNdPmSmEuGdTbDyHoErTmYbLuHfTaW ReOsIrPtAuHgTlPbBiPoAtRnFrRaAcThPaU "
    "NpPuAmCmBkCfEsFmMdNoLrRfDbSgBhHsMtDs")
SYMBOLS = tuple(ELEMENTS[k:k + 2].strip() for k in range(0, len(ELEMENTS), 2))


class Reaction:
    def __init__(self, A1, Z1, A2, Z2):
        self.A1, self.Z1, self.A2, self.Z2 = A1, Z1, A2, Z2

    @classmethod
    def parse(cls, fields):
        numbers = []
        for name, text in zip(("A1", "Z1", "A2", "Z2"), fields):
            try:
                numbers.append(int(text))
            except ValueError:
                raise BadInput(f"{name} = {text!r} is not an integer") from None
        reaction = cls(*numbers)
        for A, Z, a, z in ((reaction.A1, reaction.Z1, "A1", "Z1"), (reaction.A2, reaction.Z2, "A2", "Z2")):
            if not 1 <= Z <= len(ELEMENTS) // 2:
                raise BadInput(f"charge number {z} = {Z} is outside the element table (1 to {len(ELEMENTS) // 2})")
            if not Z <= A <= 32767:
                raise BadInput(f"mass number {a} = {A} must lie between {z} = {Z} and 32767")
        return reaction

    def keys(self):
        return (self.A1, self.Z1, self.A2, self.Z2)

    def __str__(self):
        def nucleus(A, Z):
            return f"{A}{SYMBOLS[Z - 1]}"
        return f"{nucleus(self.A1, self.Z1)} + {nucleus(self.A2, self.Z2)}"
