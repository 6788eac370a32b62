"""A reaction of two nuclei given by their mass and charge numbers, named as the program names it."""

from ._cli import BadInput


class Reaction:
    def __init__(self, A1, Z1, A2, Z2, symbols=("", "")):
        self.A1, self.Z1, self.A2, self.Z2 = A1, Z1, A2, Z2
        self.symbols = symbols

    @classmethod
    def parse(cls, quenrik4, fields):
        """The reaction of four command-line fields, refused as every call of the library refuses it."""
        try:
            A1, Z1, A2, Z2 = quenrik4.parse_reaction(" ".join(fields))
        except quenrik4.CaptureError as error:
            raise BadInput(str(error).strip()) from None
        return cls(A1, Z1, A2, Z2, (quenrik4.element_symbol(Z1), quenrik4.element_symbol(Z2)))

    def keys(self):
        return (self.A1, self.Z1, self.A2, self.Z2)

    def __str__(self):
        return f"{self.A1}{self.symbols[0]} + {self.A2}{self.symbols[1]}"
