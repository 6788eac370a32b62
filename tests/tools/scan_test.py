#!/usr/bin/python3
"""tools/scan against small fixture tables and the real quenrik4.

usage: scan_test.py QUENRIK4 TOOLS_DIR FIXTURE_DIR
"""

import csv
import io
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

EXE, TOOLS, FIXTURES = (Path(a) for a in sys.argv[1:4])
SCAN = TOOLS / "scan"


def scan(reactions, *extra, stdin=b""):
    return subprocess.run(
        [sys.executable, SCAN, "--exe", EXE, "--barriers", FIXTURES / "ETF2_SkM.txt",
         "--masses", FIXTURES / "Mexcess.WS4", *extra, reactions],
        input=stdin, capture_output=True)


def rows(done):
    return list(csv.DictReader(io.StringIO(done.stdout.decode())))


class ScanOfTheFixtureReactions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.keep = tempfile.TemporaryDirectory()
        # Answers on the scan's own standard input must never reach a prompt.
        cls.done = scan(FIXTURES / "reactions.txt", "--keep", cls.keep.name,
                        stdin=b"100 10 5 2\n" * 50)
        cls.rows = rows(cls.done)

    @classmethod
    def tearDownClass(cls):
        cls.keep.cleanup()

    def test_one_row_and_one_progress_line_per_reaction(self):
        self.assertEqual(self.done.returncode, 0, self.done.stderr.decode())
        self.assertEqual([r["reaction"] for r in self.rows],
                         ["16O+208Pb", "208Pb+16O", "136Xe+208Pb", "40Ca+48Ca"])
        progress = self.done.stderr.decode().splitlines()
        self.assertEqual(len(progress), 4)
        self.assertTrue(progress[3].startswith("scan: [4/4] 40Ca+48Ca: missing"), progress[3])

    def test_status_of_each_reaction(self):
        self.assertEqual([r["status"] for r in self.rows],
                         ["ok", "ok", "shallow pocket", "missing"])
        for row in self.rows[2:]:
            self.assertEqual(row["B0"], "", row)
            self.assertEqual(row["sigma_B0"], "", row)

    def test_values_from_the_tables(self):
        for row in self.rows[:2]:
            with self.subTest(row["reaction"]):
                self.assertEqual((row["B0"], row["R0"], row["hw0"], row["Bcap"]),
                                 ("79.379", "11.096", "4.989", "21.488"))
                # -4.737002 - 21.748059 - 19.993589
                self.assertEqual(row["Q"], "-46.479")
                self.assertEqual(row["Q0"], "-46.479")
                self.assertEqual(row["VBass"], "75.364")
                for name in ("Rm", "g", "Ex", "mean_barrier"):
                    float(row[name])

    def test_cross_sections_nearest_to_B0_and_5_MeV_either_side(self):
        folder = Path(self.keep.name) / "run-001-16-8-208-82"
        records = {}
        for line in (folder / "fusion.dat").read_text().replace("\r", "").splitlines()[4:]:
            energy, sigma = line.split()
            records[energy] = sigma
        row = self.rows[0]
        for suffix, target in (("-5", 74.379), ("", 79.379), ("+5", 84.379)):
            with self.subTest(suffix):
                energy = row[f"E_B0{suffix}"]
                self.assertLessEqual(abs(float(energy) - target), 0.05 + 1e-9)
                self.assertEqual(row[f"sigma_B0{suffix}"], records[energy])
        self.assertLess(float(row["sigma_B0-5"]), float(row["sigma_B0"]))
        self.assertLess(float(row["sigma_B0"]), float(row["sigma_B0+5"]))

    def test_each_run_has_its_own_folder_with_the_tables(self):
        folders = sorted(p.name for p in Path(self.keep.name).iterdir())
        self.assertEqual(len(folders), 4)
        for name in folders:
            for table in ("ETF2_SkM.txt", "Mexcess.WS4", "output.dat"):
                self.assertTrue((Path(self.keep.name) / name / table).is_file(), (name, table))


class ScanFailures(unittest.TestCase):
    def test_malformed_reaction_list_stops_with_its_line(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as reactions:
            reactions.write("16 8 208 82\n48 20 208\n")
            reactions.flush()
            done = scan(reactions.name)
        self.assertEqual(done.returncode, 2)
        self.assertIn("line 2", done.stderr.decode())

    def test_a_run_that_fails_otherwise_is_reported_and_the_scan_goes_on(self):
        done = subprocess.run(
            [sys.executable, SCAN, "--exe", "/bin/false", "--barriers", FIXTURES / "ETF2_SkM.txt",
             "--masses", FIXTURES / "Mexcess.WS4", FIXTURES / "reactions.txt"],
            capture_output=True)
        self.assertEqual(done.returncode, 1)
        statuses = [r["status"] for r in rows(done)]
        self.assertEqual(statuses, ["failed: exit 1"] * 4)
        self.assertEqual(rows(done)[0]["reaction"], "16 8 208 82")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
