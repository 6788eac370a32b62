#!/usr/bin/python3
"""tools/scan against small fixture tables and the real quenrik4.

usage: scan_test.py QUENRIK4 TOOLS_DIR FIXTURE_DIR QUENRIK4_BARRIERS
"""

import csv
import io
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal
from pathlib import Path

EXE, TOOLS, FIXTURES, GENERATOR = (Path(a) for a in sys.argv[1:5])
SCAN = TOOLS / "scan"
TABLE_RECORD_16O_208PB = "  16    8  208   82    11.0958    79.3787    -4.9892     8.2434    57.8902\n"


def scan(*arguments, stdin=b"", barriers=FIXTURES / "ETF2_SkM.txt", masses=FIXTURES / "Mexcess.WS4", exe=EXE,
         scratch=None):
    """Runs the scan with its scratch folders in a folder of its own, which must be empty afterwards."""
    with tempfile.TemporaryDirectory() as tmp:
        done = subprocess.run(
            [sys.executable, SCAN, "--exe", exe, "--barriers", barriers, "--masses", masses, *arguments],
            input=stdin, capture_output=True, env=dict(os.environ, TMPDIR=tmp))
        left = os.listdir(tmp)
    assert not left, f"scratch left behind: {left}"
    return done


def core_built():
    """Whether the quenrik4 module's compiled core is on PYTHONPATH, where the scan looks for it."""
    return any(list((Path(folder) / "quenrik4").glob("_core*.so"))
               for folder in os.environ.get("PYTHONPATH", "").split(os.pathsep) if folder)


def rows(done):
    return list(csv.DictReader(io.StringIO(done.stdout.decode())))


def write(folder, name, text):
    path = Path(folder) / name
    path.write_text(text)
    return path


def fusion_records(folder):
    lines = (Path(folder) / "fusion.dat").read_text().replace("\r", "").splitlines()[4:]
    return [tuple(line.split()) for line in lines]


class ScanOfTheFixtureReactions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.keep = tempfile.TemporaryDirectory()
        # Answers on the scan's own standard input must never reach a prompt.
        cls.done = scan(FIXTURES / "reactions.txt", "--keep", cls.keep.name, "--jobs", "2",
                        "--estar", "30,35", stdin=b"100 10 5 2\n" * 50)
        cls.rows = rows(cls.done)

    @classmethod
    def tearDownClass(cls):
        cls.keep.cleanup()

    def test_one_row_and_one_progress_line_per_reaction(self):
        self.assertEqual(self.done.returncode, 0, self.done.stderr.decode())
        self.assertEqual([r["reaction"] for r in self.rows],
                         ["16O+208Pb", "208Pb+16O", "136Xe+208Pb", "40Ca+48Ca"])
        self.assertEqual([r["no"] for r in self.rows], ["1", "2", "3", "4"])
        progress = [line for line in self.done.stderr.decode().splitlines() if line.startswith("scan: [")]
        self.assertEqual(len(progress), 4)
        self.assertIn("scan: [4/4] ", progress[3])
        self.assertRegex(progress[3], r"/s, \d\d+:\d\d:\d\d left\)$")

    def test_status_of_each_reaction(self):
        self.assertEqual([(r["status"], r["barriers"]) for r in self.rows],
                         [("ok", "table"), ("ok", "table"), ("shallow pocket", "table"), ("missing", "")])
        for row in self.rows[2:]:
            self.assertEqual(row["B0_MeV"], "", row)
            self.assertEqual(row["sigma_B0_mb"], "", row)

    def test_values_from_the_tables(self):
        for row in self.rows[:2]:
            with self.subTest(row["reaction"]):
                self.assertEqual((row["B0_MeV"], row["R0_fm"], row["hw0_MeV"], row["Bcap_MeV"]),
                                 ("79.379", "11.096", "4.989", "21.488"))
                # -4.737002 - 21.748059 - 19.993589
                self.assertEqual(row["Q_MeV"], "-46.479")
                self.assertEqual(row["Q0_MeV"], "-46.479")
                self.assertEqual(row["VBass_MeV"], "75.364")
                self.assertEqual(row["Estar_VBass_MeV"], "28.885")
                self.assertEqual((row["warnings"], row["message"]), ("", ""))
                for name in ("Rm_fm", "g", "mean_barrier_MeV"):
                    float(row[name])

    def test_cross_sections_nearest_to_B0_and_to_each_excitation_energy(self):
        records = fusion_records(Path(self.keep.name) / "run-001-16-8-208-82")
        sigma = dict(records)
        q = Decimal(self.rows[0]["Q_MeV"])
        for point, target, shift in (("B0_minus_5", "74.379", 0), ("B0", "79.379", 0), ("B0_plus_5", "84.379", 0),
                                     ("Estar30", "30", q), ("Estar35", "35", q)):
            with self.subTest(point):
                row = self.rows[0]
                energy = row[f"Ecm_{point}_MeV"]
                self.assertEqual(row[f"sigma_{point}_mb"], sigma[energy])
                self.assertEqual(Decimal(row[f"Estar_{point}_MeV"]), Decimal(energy) + q)
                distance = abs(Decimal(energy) + shift - Decimal(target))
                self.assertEqual(distance, min(abs(Decimal(e) + shift - Decimal(target)) for e, _ in records))
        self.assertLess(float(self.rows[0]["sigma_B0_minus_5_mb"]), float(self.rows[0]["sigma_B0_mb"]))
        self.assertLess(float(self.rows[0]["sigma_B0_mb"]), float(self.rows[0]["sigma_B0_plus_5_mb"]))

    def test_laboratory_energy_beside_every_centre_of_mass_energy(self):
        # The beam is nucleus 1: 16O on 208Pb, then 208Pb on 16O.
        for row, factor in zip(self.rows[:2], (Decimal(224) / 208, Decimal(224) / 16)):
            for point in ("B0_minus_5", "B0", "B0_plus_5", "Estar30", "Estar35"):
                with self.subTest(row["reaction"], point=point):
                    lab = Decimal(row[f"Elab_{point}_MeV"])
                    self.assertEqual(lab, (Decimal(row[f"Ecm_{point}_MeV"]) * factor).quantize(Decimal("0.001")))
        self.assertEqual((self.rows[0]["Ecm_B0_MeV"], self.rows[0]["Elab_B0_MeV"]), ("79.428", "85.538"))  # x 224/208

    def test_column_names_are_letters_digits_and_underscores(self):
        header = self.done.stdout.decode().splitlines()[0].split(",")
        self.assertIn("sigma_B0_minus_5_mb", header)
        for name in header:
            self.assertRegex(name, r"^[A-Za-z][A-Za-z0-9_]*$")
        names = rows(scan(FIXTURES / "reactions.txt", "--estar", "32.5,-1")).pop(0)
        self.assertIn("sigma_Estar32p5_mb", names)
        self.assertIn("sigma_Estar_minus_1_mb", names)

    def test_each_run_has_its_own_folder_with_the_tables(self):
        folders = sorted(p.name for p in Path(self.keep.name).iterdir())
        self.assertEqual(len(folders), 4)
        for name in folders:
            for table in ("ETF2_SkM.txt", "Mexcess.WS4", "output.dat"):
                self.assertTrue((Path(self.keep.name) / name / table).is_file(), (name, table))


class RowsOfEveryKind(unittest.TestCase):
    def test_an_excitation_energy_beyond_the_grid_is_an_empty_cell_and_a_warning(self):
        # The fixture's 16O + 208Pb grid runs from E* = 14.5 to 66.5 MeV, or so.
        done = scan("-", "--estar", "1000,30,-100", stdin=b"16 8 208 82\n")
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        [row] = rows(done)
        self.assertEqual(row["status"], "ok, warnings")
        for point in ("Estar1000", "Estar_minus_100"):
            for pattern in ("Ecm_{}_MeV", "Elab_{}_MeV", "Estar_{}_MeV", "sigma_{}_mb"):
                self.assertEqual(row[pattern.format(point)], "", (point, pattern))
        self.assertRegex(row["warnings"], r"^E\* = 1000 MeV is beyond the run's grid \(E\* from [-0-9.]+ to [0-9.]+ "
                         r"MeV\): Estar1000 left empty; E\* = -100 MeV is beyond .*: Estar_minus_100 left empty$")
        self.assertNotEqual(row["sigma_Estar30_mb"], "")


    def test_refused_failed_and_warned_rows_and_the_scan_goes_on(self):
        with tempfile.TemporaryDirectory() as folder:
            # 40Ca + 48Ca with the 16O + 208Pb barrier: its compound nucleus is not in the mass table.
            table = write(folder, "ETF2_SkM.txt", TABLE_RECORD_16O_208PB + TABLE_RECORD_16O_208PB.replace(
                "  16    8  208   82", "  40   20   48   20"))
            reactions = write(folder, "r.txt", "16 8 208 120\n40 20 48 20\n16 8 208 82\n")
            done = scan(reactions, barriers=table)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        refused, warned, plain = rows(done)
        self.assertEqual(refused["status"], "refused")
        self.assertEqual(refused["message"],
                         "quenrik4: charge number Z2 = 120 is outside the element table (1 to 110)")
        self.assertEqual(warned["status"], "ok, warnings")
        self.assertIn("warning: no mass excess for A=88 Z=40 (compound nucleus) in Mexcess.WS4; 0.0 used", warned["warnings"])
        self.assertNotEqual(warned["sigma_B0_mb"], "")
        self.assertEqual((plain["status"], plain["warnings"]), ("ok", ""))

    def test_the_library_refuses_reactions_and_barrier_records_in_one_line(self):
        with tempfile.TemporaryDirectory() as folder:
            table = write(folder, "ETF2_SkM.txt", TABLE_RECORD_16O_208PB.replace("-4.9892", " 0.0000")
                          + TABLE_RECORD_16O_208PB.replace("  16    8  208   82", "  40   20   48   20")
                          .replace("79.3787", "    NaN"))
            cases = [  # reaction | status | message
                ("16 8 208 82", "refused", "hw0 = 0 MeV: a barrier curvature must be above 0 MeV (table record)"),
                ("40 20 48 20", "refused", "B0 = nan MeV is not a finite number (table record)"),
                ("5 8 208 82", "refused",
                 "quenrik4: A1 = 5, Z1 = 8: not a nucleus (a mass number is at least its charge number)"),
            ]
            done = scan("-", stdin="".join(f"{reaction}\n" for reaction, *_ in cases).encode(), barriers=table)
        if b"A1 = 5" not in done.stdout:
            self.skipTest("the quenrik4 Python module is not built: the program alone decides")
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual([(r["status"], r["message"]) for r in rows(done)], [case[1:] for case in cases])
        self.assertTrue(all(r["sigma_B0_mb"] == "" for r in rows(done)))

    def test_a_generated_record_outside_the_plausible_limits_is_a_warning(self):
        if not core_built():
            self.skipTest("the quenrik4 Python module is not built: the plausible limits are the library's")
        with tempfile.TemporaryDirectory() as folder:
            # A generator whose records have a curvature of 9.5 MeV, above the plausible 8.
            generator = write(folder, "generator", "#!/bin/sh\nwhile read a1 z1 a2 z2; do\n"
                              "  echo \"$a1 $z1 $a2 $z2 11.0958 79.3787 -9.5 8.2434 57.8902\"\ndone\n")
            generator.chmod(0o755)
            done = scan("--generate-barriers", "--barriers-exe", generator, "-", stdin=b"40 20 48 20\n")
        (row,) = rows(done)
        self.assertEqual((row["status"], row["barriers"]), ("ok, warnings", "generated"))
        self.assertIn("generated record: hw0 = 9.5 MeV is outside the plausible 1 to 8 MeV", row["warnings"])

    def test_a_negative_excitation_energy_at_the_bass_barrier_is_said_once(self):
        data = Path(__file__).resolve().parents[2] / "data"
        done = scan("-", stdin=b"86 36 208 82\n", barriers=data / "proximity-1977.txt", masses=data / "Mexcess.WS4")
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        warnings = [line for line in done.stderr.decode().splitlines() if "Bass barrier" in line]
        self.assertEqual(warnings, ["scan: warning: 86Kr+208Pb: E* at the Bass barrier is -2.745 MeV, below the "
                                    "threshold of fusion"])
        self.assertEqual(rows(done)[0]["status"], "ok")

    def test_a_run_that_fails_is_a_row_and_the_scan_goes_on(self):
        done = scan(FIXTURES / "reactions.txt", exe="/bin/false")
        self.assertEqual(done.returncode, 0)
        self.assertEqual([(r["status"], r["message"]) for r in rows(done)], [("failed", "exit 1")] * 4)
        self.assertEqual(rows(done)[0]["reaction"], "16 8 208 82")


class ReactionLists(unittest.TestCase):
    def test_every_malformed_line_is_reported_and_nothing_runs(self):
        with tempfile.TemporaryDirectory() as folder:
            reactions = write(folder, "r.txt", "16 8 208 82\n48 20 208\n\n48,,20,208,82\n# fine\n48 20 2O8 82\n")
            done = scan(reactions)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stdout, b"")
        errors = done.stderr.decode()
        for line in (2, 4, 6):
            self.assertIn(f"line {line}: expected A1 Z1 A2 Z2", errors)
        self.assertNotIn("line 1:", errors)

    def test_lines_as_the_program_reads_them(self):
        done = scan("-", stdin=b"16,8,208,82 16O+208Pb\n 16 , 8 , 208 , 82,\n1.6e1 8 208 82 # E notation\n")
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual([(r["A1"], r["status"], r["B0_MeV"]) for r in rows(done)],
                         [("16", "ok", "79.379"), ("16", "ok", "79.379"), ("1.6e1", "ok", "79.379")])

    def test_grids_pair_every_projectile_with_every_target(self):
        with tempfile.TemporaryDirectory() as folder:
            projectiles = write(folder, "p.txt", "16 8\n# comment\n40,20 calcium\n")
            targets = write(folder, "t.txt", "208 82\n48 20\n")
            done = scan("--projectiles", projectiles, "--targets", targets)
            self.assertEqual(done.returncode, 0, done.stderr.decode())
            self.assertEqual([(r["A1"], r["Z1"], r["A2"], r["Z2"]) for r in rows(done)],
                             [("16", "8", "208", "82"), ("16", "8", "48", "20"),
                              ("40", "20", "208", "82"), ("40", "20", "48", "20")])
            write(folder, "t.txt", "208 82\n48\n")
            done = scan("--projectiles", projectiles, "--targets", targets)
        self.assertEqual(done.returncode, 2)
        self.assertIn("t.txt, line 2: expected A Z", done.stderr.decode())

    def test_usage_errors(self):
        listing = FIXTURES / "reactions.txt"
        for arguments in (["--part", "4/3", listing], ["--part", "0/3", listing], ["--estar", "30,x", listing],
                          ["--projectiles", listing], [listing, "--projectiles", "p", "--targets", "t"],
                          ["--save-barriers", "x", listing], [FIXTURES / "no-such-list"],
                          ["--barrier-model", "proximity-1977", listing],
                          ["--generate-barriers", "--barrier-model", "yukawa", listing],
                          ["--barriers-exe", "/nonexistent", "--generate-barriers", listing]):
            with self.subTest(arguments):
                done = scan(*arguments)
                self.assertEqual(done.returncode, 2, done.stderr.decode())
                self.assertEqual(done.stdout, b"")

    def test_help_lists_every_column_an_example_and_the_exit_statuses(self):
        done = subprocess.run([sys.executable, SCAN, "--help"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0)
        header = scan(FIXTURES / "reactions.txt", "--estar", "30").stdout.decode().splitlines()[0]
        for name in header.split(","):
            if not name.startswith(("Ecm_", "Elab_", "Estar_B0", "Estar_Estar", "sigma_")):
                self.assertRegex(done.stdout, rf"\n  {name} ")
        for text in ("Ecm_X_MeV", "Elab_X_MeV", "Estar_X_MeV", "sigma_X_mb", "example:", "exit status:", "\n  130 ",
                     "--barrier-model proximity-1977"):
            self.assertIn(text, done.stdout)

    def test_defaults_find_the_program_and_the_tables(self):
        # A copy of the package whose tables and programs are the fixture's, as
        # an installed one's are the prefix's share/quenrik4 and bin.
        package = next(Path(folder) / "quenrik4" for folder in os.environ["PYTHONPATH"].split(os.pathsep)
                       if (Path(folder) / "quenrik4" / "__init__.py").is_file())
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            shutil.copytree(package, root / "python" / "quenrik4")
            (root / "bin").mkdir()
            os.symlink(EXE, root / "bin" / "quenrik4")
            (root / "python" / "quenrik4" / "_paths.py").write_text(
                f"from pathlib import Path\nCHECKOUT = BUILD = None\nDATA = Path({str(FIXTURES)!r})\n"
                f"BIN = Path({str(root / 'bin')!r})\n")
            done = subprocess.run([sys.executable, "-m", "quenrik4.scan", FIXTURES / "reactions.txt"],
                                  capture_output=True, env=dict(os.environ, PYTHONPATH=str(root / "python"),
                                                                PATH="/usr/bin:/bin"))
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual([r["status"] for r in rows(done)], ["ok", "ok", "shallow pocket", "missing"])


class OrderSharesAndMerge(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        # Missing and refused reactions end at once, the others run: completion order differs from input order.
        lines = ["16 8 208 82", "40 20 48 20", "208 82 16 8", "16 8 208 120", "136 54 208 82"] * 4
        cls.reactions = write(cls.folder.name, "r.txt", "\n".join(lines) + "\n")
        cls.single = scan(cls.reactions, "--jobs", "1", "--estar", "30")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_rows_come_out_in_input_order_whatever_the_jobs(self):
        self.assertEqual(self.single.returncode, 0, self.single.stderr.decode())
        self.assertEqual([r["no"] for r in rows(self.single)], [str(n) for n in range(1, 21)])
        parallel = scan(self.reactions, "--jobs", "3", "--estar", "30")
        self.assertEqual(parallel.stdout, self.single.stdout)

    def test_three_parts_merged_give_the_single_run_byte_for_byte(self):
        parts = []
        for k in (1, 2, 3):
            done = scan(self.reactions, "--part", f"{k}/3", "--estar", "30")
            self.assertEqual(done.returncode, 0, done.stderr.decode())
            parts.append(write(self.folder.name, f"part-{k}.csv", done.stdout.decode()))
        self.assertEqual([len(rows_of(p)) for p in parts], [6, 7, 7])
        merged = subprocess.run([sys.executable, SCAN, "--merge", parts[2], parts[0], parts[1]], capture_output=True)
        self.assertEqual(merged.returncode, 0, merged.stderr.decode())
        self.assertEqual(merged.stdout, self.single.stdout)
        for broken in ([parts[0], parts[0], parts[1], parts[2]], [parts[0], parts[2]]):
            with self.subTest([p.name for p in broken]):
                done = subprocess.run([sys.executable, SCAN, "--merge", *broken], capture_output=True)
                self.assertEqual((done.returncode, done.stdout), (2, b""))


def rows_of(path):
    return list(csv.DictReader(io.StringIO(Path(path).read_text())))


FAKE_GENERATOR = """#!/bin/sh
# Writes a record for 40Ca + 48Ca with a remark, and none for anything else.
n=0
while read a1 z1 a2 z2; do
  n=$((n + 1))
  if [ "$a1 $z1 $a2 $z2" = "40 20 48 20" ]; then
    echo "  40   20   48   20    11.0958    79.3787    -4.9892     8.2434    57.8902"
    echo "fake: line $n: pocket taken at contact" >&2
  else
    echo "fake: line $n: no barrier for $a1 $z1 $a2 $z2" >&2
  fi
done
exit 1
"""


class GeneratedBarriers(unittest.TestCase):
    def test_missing_reactions_get_records_from_the_generator(self):
        with tempfile.TemporaryDirectory() as folder:
            reactions = write(folder, "r.txt", "40 20 48 20\n16 8 208 82\n48 20 40 20\n")
            saved = Path(folder) / "saved.txt"
            done = scan("--generate-barriers", "--barriers-exe", GENERATOR, "--save-barriers", saved, reactions)
            self.assertEqual(done.returncode, 0, done.stderr.decode())
            generated, table, swapped = rows(done)
            self.assertEqual((generated["barriers"], table["barriers"], swapped["barriers"]),
                             ("generated", "table", "generated"))
            self.assertTrue(generated["status"].startswith("ok"), generated)
            records = saved.read_text().splitlines()
            self.assertEqual(len(records), 1)
            self.assertEqual(records[0].split()[:4], ["40", "20", "48", "20"])

            # The saved record added to the table gives the same numbers.
            extended = write(folder, "ETF2_SkM.txt", (FIXTURES / "ETF2_SkM.txt").read_text() + records[0] + "\n")
            again = rows(scan(reactions, barriers=extended))[0]
        self.assertEqual(again["barriers"], "table")
        for name in ("B0_MeV", "R0_fm", "Q_MeV", "sigma_B0_mb", "Ecm_B0_plus_5_MeV"):
            self.assertEqual(again[name], generated[name], name)

    def test_the_barrier_model_goes_to_the_generator(self):
        with tempfile.TemporaryDirectory() as folder:
            reactions = write(folder, "r.txt", "40 20 48 20\n")
            saved = Path(folder) / "saved.txt"
            done = scan("--generate-barriers", "--barriers-exe", GENERATOR, "--barrier-model", "proximity-1977",
                        "--save-barriers", saved, reactions)
            self.assertEqual(done.returncode, 0, done.stderr.decode())
            self.assertIn("--model proximity-1977", done.stderr.decode())
            direct = subprocess.run([GENERATOR, "--model", "proximity-1977"], input="40 20 48 20\n",
                                    capture_output=True, text=True)
            self.assertEqual(saved.read_text(), direct.stdout)
            default = subprocess.run([GENERATOR], input="40 20 48 20\n", capture_output=True, text=True)
            self.assertNotEqual(default.stdout, direct.stdout)
        self.assertEqual(rows(done)[0]["barriers"], "generated")
        self.assertEqual(rows(done)[0]["B0_MeV"], f"{float(direct.stdout.split()[5]):.3f}")

    def test_generator_messages_reach_the_rows(self):
        with tempfile.TemporaryDirectory() as folder:
            fake = write(folder, "fake-barriers", FAKE_GENERATOR)
            fake.chmod(0o755)
            reactions = write(folder, "r.txt", "1 1 1 1\n40 20 48 20\n16 8 208 82\n")
            done = scan("--generate-barriers", "--barriers-exe", fake, reactions)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        nothing, remark, table = rows(done)
        self.assertEqual((nothing["status"], nothing["message"]),
                         ("not generated", "fake: line 1: no barrier for 1 1 1 1"))
        self.assertEqual((remark["status"], remark["barriers"]), ("ok, warnings", "generated"))
        self.assertIn("fake: line 2: pocket taken at contact", remark["warnings"])
        self.assertEqual((table["status"], table["barriers"]), ("ok", "table"))

    def test_a_generator_that_fails_fails_the_scan(self):
        with tempfile.TemporaryDirectory() as folder:
            broken = write(folder, "broken-barriers", "#!/bin/sh\necho 'cannot read the functional' >&2\nexit 3\n")
            broken.chmod(0o755)
            done = scan("--generate-barriers", "--barriers-exe", broken, FIXTURES / "reactions.txt")
        self.assertEqual((done.returncode, done.stdout), (1, b""))
        self.assertIn("cannot read the functional", done.stderr.decode())


class Interruption(unittest.TestCase):
    def test_ctrl_c_leaves_complete_rows_and_no_scratch_folders(self):
        with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as folder:
            reactions = write(folder, "r.txt", "16 8 208 82\n" * 200)
            scan_run = subprocess.Popen(
                [sys.executable, SCAN, "--exe", EXE, "--barriers", FIXTURES / "ETF2_SkM.txt",
                 "--masses", FIXTURES / "Mexcess.WS4", "--jobs", "2", reactions],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=dict(os.environ, TMPDIR=tmp),
                start_new_session=True, bufsize=0)
            # Unbuffered: communicate() reads the pipe itself, past anything a buffered
            # readline had already taken in (a row lost now and then).
            seen = [scan_run.stdout.readline() for _ in range(3)]
            os.killpg(scan_run.pid, signal.SIGINT)
            rest, errors = scan_run.communicate(timeout=60)
            left = os.listdir(tmp)
        self.assertEqual(scan_run.returncode, 130, errors.decode())
        self.assertIn(b"interrupted", errors)
        self.assertEqual(left, [])
        written = b"".join(seen) + rest
        self.assertTrue(written.endswith(b"\n"))
        lines = list(csv.reader(io.StringIO(written.decode())))
        self.assertLess(len(lines), 201)
        for number, line in enumerate(lines[1:], 1):
            self.assertEqual((line[0], line[6], len(line)), (str(number), "ok", len(lines[0])))


class ScanOriented(unittest.TestCase):
    """--oriented on the shipped tables: tip below side for a deformed target, one orientation for spheres."""

    def test_tip_and_side_barriers_and_the_averaged_cross_section(self):
        data = Path(__file__).resolve().parents[2] / "data"
        done = scan("--oriented", "--estar", "35", "-", stdin=b"48 20 238 92\n48 20 208 82\n",
                    barriers=data / "ETF2_SkM.txt", masses=data / "Mexcess.WS4")
        if b"needs the quenrik4 Python module" in done.stderr:
            self.skipTest("the quenrik4 Python module is not built")
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        uranium, lead = rows(done)
        self.assertLess(float(uranium["tip_B0_MeV"]) + 15.0, float(uranium["side_B0_MeV"]))
        # E* = B0 + Q at both ends; the orientations' mean B0 lies between them, and the averaged
        # distribution's mean barrier is another quantity, below the mean B0 (the tips reach further down).
        Q = Decimal(uranium["Q_MeV"])
        for end in ("tip", "side"):
            self.assertEqual(Decimal(uranium[f"Estar_{end}_MeV"]), Decimal(uranium[f"{end}_B0_MeV"]) + Q)
        mean_B0 = float(uranium["orientations_mean_B0_MeV"])
        self.assertLess(float(uranium["tip_B0_MeV"]), mean_B0)
        self.assertLess(mean_B0, float(uranium["side_B0_MeV"]))
        self.assertLess(float(uranium["averaged_mean_barrier_MeV"]), mean_B0 - 3.0)
        self.assertGreater(float(uranium["sigma_oriented_B0_minus_5_mb"]), float(uranium["sigma_B0_minus_5_mb"]))
        self.assertEqual(lead["tip_B0_MeV"], lead["side_B0_MeV"])
        # One orientation: the program's calculation, at the printed energy rather than the grid's.
        for name in ("B0_minus_5", "B0", "Estar35"):
            self.assertAlmostEqual(float(lead[f"sigma_oriented_{name}_mb"]) / float(lead[f"sigma_{name}_mb"]), 1.0,
                                   places=3)

    def test_the_calibrated_average_with_its_band(self):
        data = Path(__file__).resolve().parents[2] / "data"
        done = scan("--oriented", "--distribution", "calibrated", "-", stdin=b"48 20 238 92\n16 8 208 82\n",
                    barriers=data / "ETF2_SkM.txt", masses=data / "Mexcess.WS4")
        if b"needs the quenrik4 Python module" in done.stderr:
            self.skipTest("the quenrik4 Python module is not built")
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertIn(b"orientation average calibrated, parameters", done.stderr)
        # The band's edges are sigma times 10^-hi and 10^-lo of a line of the band table.
        lines = [line.split() for line in (data / "calibrated-bands.txt").read_text().splitlines()
                 if line.strip() and not line.startswith("#")]
        widths = [float(f[3]) - float(f[2]) for f in lines]
        for row in rows(done):
            for name in ("B0_minus_5", "B0", "B0_plus_5"):
                lo, sigma, hi = (float(row[f"{c}_{name}_mb"]) for c in ("sigma_lo", "sigma_oriented", "sigma_hi"))
                self.assertTrue(sigma > 0 and lo > 0, row["reaction"])
                width = math.log10(hi / lo)
                self.assertTrue(any(abs(width - w) < 1e-6 for w in widths), (row["reaction"], name, width))

    def test_a_deformed_target_without_orientation_records_gets_them_generated(self):
        data = Path(__file__).resolve().parents[2] / "data"
        done = scan("--generate-barriers", "--barriers-exe", GENERATOR, "-", "--oriented", stdin=b"48 20 250 98\n",
                    barriers=data / "ETF2_SkM.txt", masses=data / "Mexcess.WS4")
        if b"needs the quenrik4 Python module" in done.stderr:
            self.skipTest("the quenrik4 Python module is not built")
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        (californium,) = rows(done)
        self.assertEqual((californium["status"], californium["barriers"]), ("ok", "generated"))
        self.assertLess(float(californium["tip_B0_MeV"]) + 10.0, float(californium["side_B0_MeV"]))

    def test_cross_sections_below_the_ninth_decimal_show_their_value(self):
        data = Path(__file__).resolve().parents[2] / "data"
        done = scan("--oriented", "--estar", "2", "-", stdin=b"48 20 208 82\n", barriers=data / "ETF2_SkM.txt",
                    masses=data / "Mexcess.WS4")
        if b"needs the quenrik4 Python module" in done.stderr:
            self.skipTest("the quenrik4 Python module is not built")
        (row,) = rows(done)
        for cell in ("sigma_Estar2_mb", "sigma_oriented_Estar2_mb"):
            self.assertTrue(0.0 < float(row[cell]) < 1e-9, f"{cell} = {row[cell]}")
            self.assertIn("e-", row[cell])


class Help(unittest.TestCase):
    def test_every_column_name_stands_apart_from_its_meaning(self):
        text = subprocess.run([sys.executable, SCAN, "--help"], capture_output=True, text=True).stdout
        names = ["averaged_mean_barrier_MeV", "orientations_mean_B0_MeV", "Estar_side_MeV", "sigma_oriented_X_mb"]
        for name in names:
            self.assertRegex(text, rf"\n +{name}  +\S", name)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
