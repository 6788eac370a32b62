#!/usr/bin/python3
"""Recorded runs of the program and their replay.

  net.py record EXE DATA_DIR DIGEST   generate the seeded cases, run EXE on each, store the digest
  net.py replay EXE DIGEST [--stride N]  run EXE on every Nth stored case and compare

A case is a folder (tables, maybe old result files or folders in their place)
and the bytes on standard input. The digest keeps, per case, the inputs, the
exit status and every stream: standard output, standard error and the files
left in the folder. Streams up to kFullLimit bytes are kept whole, so a
difference is reported at its first byte; longer ones (the excitation function
and the barrier distribution of a full run) are kept as their length, a 64-bit
hash of the whole and a 16-bit hash per block of kBlock records: a few thousand
runs with whole files, xz-compressed, would take tens of megabytes. A difference
there is reported at its first differing block of records, whose new text is
printed (a block whose 16-bit hash collides is passed over and the next
differing one named; the whole-stream hash still fails the case).
"""

import base64
import concurrent.futures
import hashlib
import json
import lzma
import os
import random
import shutil
import subprocess
import sys
import tempfile

kSeed = 20261213
kCases = int(os.environ.get("NET_CASES", "2000"))
kFullLimit = 2048
kBlock = 8
kTimeout = 60
kJobs = 2
kWatched = ("ETF2_SkM.txt", "Mexcess.WS4", "fusion.dat", "D.dat", "output.dat")
kScratchMark = "<scratch>"

# Reference mass numbers of Z = 1..110, for reactions near stability.
kAref = [
    1, 4, 7, 9, 11, 12, 14, 16, 19, 21, 23, 25, 27, 29, 31, 33, 36, 40, 40, 41, 45, 48, 51, 52, 55, 56,
    59, 59, 64, 66, 70, 73, 75, 79, 80, 84, 86, 88, 89, 92, 93, 96, 98, 102, 103, 107, 108, 113, 115, 119,
    122, 128, 128, 132, 133, 138, 138, 138, 141, 143, 144, 147, 151, 153, 158, 158, 164, 166, 169, 170,
    174, 179, 181, 184, 187, 191, 193, 196, 197, 201, 205, 208, 209, 210, 210, 222, 223, 226, 227, 232,
    231, 238, 237, 244, 243, 247, 247, 251, 252, 257, 258, 259, 262, 261, 262, 263, 264, 265, 268, 269,
]


def record_hash(data):
    return hashlib.blake2b(data, digest_size=2).digest()


def stream_hash(data):
    return hashlib.blake2b(data, digest_size=8).hexdigest()


def records(data):
    out = data.split(b"\n")
    return [r + b"\n" for r in out[:-1]] + ([out[-1]] if out[-1] else [])


def blocks(data):
    r = records(data)
    return [b"".join(r[i:i + kBlock]) for i in range(0, len(r), kBlock)]


# ---------------------------------------------------------------- the cases


def number(rng, value, digits):
    text = f"{value:.{digits}f}"
    return text if rng.random() < 0.9 else text.rstrip("0").rstrip(".") or "0"


class Generator:
    def __init__(self, data_dir):
        self.rng = random.Random(kSeed)
        self.masses = {}
        with open(os.path.join(data_dir, "Mexcess.WS4")) as table:
            for line in table:
                f = line.split()
                self.masses[(int(f[0]), int(f[1]))] = line.rstrip("\n")
        self.nuclei = sorted(self.masses)

    def nucleus(self, heavy):
        rng = self.rng
        if rng.random() < 0.05:
            Z = rng.randint(1, 110)
            return (max(1, kAref[Z - 1] + rng.randint(-8, 8)), Z)
        while True:
            A, Z = rng.choice(self.nuclei)
            if (Z >= 40) == heavy or rng.random() < 0.2:
                return A, Z

    def mass_table(self, wanted, drop):
        rng = self.rng
        keys = [k for k in wanted if k in self.masses and not (drop and rng.random() < 0.3)]
        keys += rng.sample(self.nuclei, rng.randint(0, 6))
        rng.shuffle(keys)
        lines = [self.masses[k] for k in keys]
        if rng.random() < 0.2:  # a column-4 value that is not zero wins over column 3
            A, Z = rng.choice(wanted)
            lines.insert(rng.randint(0, len(lines)), f"{A} {Z} 1.5 {rng.uniform(-80, 80):.4f}")
        sep = rng.choice(["\n", "\n", "\r\n"])
        return sep.join(lines) + (sep if rng.random() < 0.9 else "")

    def barrier_record(self, A1, Z1, A2, Z2, Bcap=None):
        rng = self.rng
        S = A1 ** (1 / 3) + A2 ** (1 / 3)
        B0 = 1.44 * Z1 * Z2 / (1.07 * S + 2.7) * rng.uniform(0.9, 1.05)
        R0 = 1.1 * S + rng.uniform(0.5, 2.0)
        hw0 = rng.choice([-1, 1]) * (rng.uniform(0.8, 1.7) if rng.random() < 0.12 else rng.uniform(2.5, 6.0))
        if Bcap is None:
            Bcap = rng.uniform(0.0, 1.0) if rng.random() < 0.15 else rng.uniform(1.0, min(40.0, B0))
        cols = [A1, Z1, A2, Z2, round(R0, 4), round(B0, 4), round(hw0, 4), round(rng.uniform(5, 12), 4),
                round(B0 - Bcap, 4)]
        sep = rng.choice([" ", " ", "  ", ",", "\t"])
        text = sep.join(str(c) for c in cols)
        if rng.random() < 0.05:  # one record over two lines
            text = sep.join(str(c) for c in cols[:4]) + "\n" + sep.join(str(c) for c in cols[4:])
        return text

    def barrier_table(self, A1, Z1, A2, Z2, present):
        rng = self.rng
        lines = [self.barrier_record(*self.nucleus(False), *self.nucleus(True)) for _ in range(rng.randint(0, 5))]
        if present:
            pair = (A1, Z1, A2, Z2) if rng.random() < 0.6 else (A2, Z2, A1, Z1)
            record = self.barrier_record(*pair)
            if rng.random() < 0.06:  # R0 or B0 zero counts as absent
                f = record.replace(",", " ").replace("\t", " ").split()
                f[rng.choice([4, 5])] = "0.0"
                record = " ".join(f)
            lines.insert(rng.randint(0, len(lines)), record)
            if rng.random() < 0.1:  # a later duplicate is never read
                lines.append(self.barrier_record(*pair))
        return "\n".join(lines) + ("\n" if lines and rng.random() < 0.9 else "")

    def parameters_reply(self, A1, Z1, A2, Z2):
        rng = self.rng
        S = A1 ** (1 / 3) + A2 ** (1 / 3)
        R0 = f"{1.1 * S + 1.5:.3f}"
        B0 = f"{1.44 * Z1 * Z2 / (1.07 * S + 2.7):.3f}"
        hw0 = f"{rng.uniform(0.5, 6):.3f}"
        Bcap = f"{rng.uniform(-2, 30):.3f}"
        shape = rng.random()
        if shape < 0.08:
            B0 = rng.choice(["-80", "-58.4", "-200", "0.5", "nan", "inf", "1e-3"])
        elif shape < 0.14:
            hw0 = rng.choice(["0", "1e-9", "-0.2", "1.7857"])
        elif shape < 0.18:
            Bcap = rng.choice(["0", "-5", "1e6", "1.0"])
        fields = [R0, B0, hw0, Bcap]
        form = rng.random()
        if form < 0.15:  # nulls keep the current values
            return ",".join(f if rng.random() < 0.6 else "" for f in fields) + "\n"
        if form < 0.25:  # a slash leaves the rest as it is
            k = rng.randint(0, 3)
            return " ".join(fields[:k]) + " /\n"
        if form < 0.3:
            return "\n".join(fields) + "\n"
        if form < 0.34:
            return "2*" + " ".join(fields[2:]) + "\n"
        return rng.choice([" ", ", ", "\t"]).join(fields) + rng.choice(["\n", " 17 extra\n", "\r\n"])

    def reaction_reply(self, A1, Z1, A2, Z2):
        rng = self.rng
        form = rng.random()
        if form < 0.1:
            return f"{A1},{Z1},{A2},{Z2}\n"
        if form < 0.15:
            return f"{A1}\n{Z1}\n{A2}\n{Z2}\n"
        if form < 0.2:
            return f"{A1}.0 {Z1}.7 {A2}.3 {Z2}\n"
        if form < 0.23:
            return f"  {A1}\t{Z1} {A2} {Z2} 99 1\n"
        return f"{A1} {Z1} {A2} {Z2}\n"

    def console_failure(self):
        rng = self.rng
        return rng.choice([
            ("bytes", ""), ("bytes", "48 20"), ("bytes", "48 20 208\n"), ("bytes", "48 twenty 208 82\n"),
            ("bytes", "48 20 208 82x\n"), ("bytes", "48 \0 208 82\n"), ("bytes", "48 20 \xe9 82\n"),
            ("bytes", "1" * 4097 + " 20 208 82\n"), ("bytes", "48 20 208 0\n"), ("bytes", "48 111 208 82\n"),
            ("bytes", "48 -3 208 82\n"), ("bytes", "48 20 208 nan\n"), ("bytes", "40000 20 208 82\n"),
            ("bytes", "48 20 -32769 82\n"), ("bytes", "nan 20 208 82\n"), ("bytes", "48,,208,82\n"),
            ("bytes", "48 20 / 82\n"), ("bytes", "0*48 20 208 82\n"), ("bytes", "48 20 208 82.9e0\n"),
            ("bytes", "-32768 1 32767 110\n"), ("dir", ""), ("closed", ""),
        ])

    def case(self, index):
        rng = self.rng
        A1, Z1 = self.nucleus(False)
        A2, Z2 = self.nucleus(True)
        if rng.random() < 0.5:
            A1, Z1, A2, Z2 = A2, Z2, A1, Z1
        files = {}
        Acn, Zcn = A1 + A2, Z1 + Z2
        wanted = [(A1, Z1), (A2, Z2), (Acn, Zcn)]
        if Z1 <= 110 and Z2 <= 110:
            r1, r2 = kAref[Z1 - 1], kAref[Z2 - 1]
            wanted += [(r1, Z1), (r2, Z2), (r1 + r2, Zcn)]
        kind = rng.random()
        if kind < 0.02:
            pass  # empty folder: both tables are created empty
        elif kind < 0.03:
            files["Mexcess.WS4"] = self.mass_table(wanted, False)
        else:
            files["Mexcess.WS4"] = self.mass_table(wanted, rng.random() < 0.15)
            files["ETF2_SkM.txt"] = self.barrier_table(A1, Z1, A2, Z2, rng.random() < 0.75)
        if rng.random() < 0.03:
            files["Mexcess.WS4"] = files.get("Mexcess.WS4", "") + rng.choice(["\n\n", "48 20 word 0\n", "3 1 7.1\n"])
        if rng.random() < 0.02:
            files["ETF2_SkM.txt"] = rng.choice(["A1 Z1 A2 Z2\n", "16 8 208 82 11\n"]) + files.get("ETF2_SkM.txt", "")
        if rng.random() < 0.05:
            files["D.dat"] = "an earlier distribution\r\n"
            files["fusion.dat"] = "an earlier excitation function " * 3000 + "\r\n"
        if rng.random() < 0.01:
            files[rng.choice(["fusion.dat", "D.dat", "output.dat", "Mexcess.WS4"])] = None  # a folder

        stdin = ("bytes", self.reaction_reply(A1, Z1, A2, Z2))
        dialogue = rng.random()
        if dialogue < 0.08:
            stdin = self.console_failure()
        else:
            replies = [self.parameters_reply(A1, Z1, A2, Z2) for _ in range(2)]
            if rng.random() < 0.1:  # the pocket prompt answered with B0 = 0
                replies[0] = "0 " + replies[0].split()[0] + " 4 0.5\n" if replies[0].split() else replies[0]
            tail = "".join(replies)
            if rng.random() < 0.04:
                tail = tail[: rng.randint(0, len(tail))]  # the console closes in the dialogue
            elif rng.random() < 0.03:
                tail = "11.5 word 4 5\n"
            stdin = ("bytes", stdin[1] + tail)
        return {"case": index, "files": files, "stdin": stdin}


# ---------------------------------------------------------------- running


def run_case(exe, case):
    exe = os.path.abspath(exe)
    scratch = tempfile.mkdtemp(prefix="quenrik4-net-")
    try:
        for name, text in case["files"].items():
            path = os.path.join(scratch, name)
            if text is None:
                os.mkdir(path)
            else:
                with open(path, "wb") as f:
                    f.write(text.encode("latin-1"))
        kind, text = case["stdin"]
        if kind == "dir":
            stdin = os.open(scratch, os.O_RDONLY)
        elif kind == "closed":
            stdin = None
        else:
            stdin = subprocess.PIPE
        # A closed standard input is made by the shell: preexec_fn is unsafe beside threads.
        argv = ["/bin/sh", "-c", 'exec "$0" <&-', exe] if kind == "closed" else [exe]
        proc = subprocess.Popen(argv, cwd=scratch, stdin=stdin if stdin is not None else subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, close_fds=True)
        out, err = proc.communicate(text.encode("latin-1") if kind == "bytes" else None, timeout=kTimeout)
        if kind == "dir":
            os.close(stdin)
        streams = {"status": str(proc.returncode).encode(), "stdout": out,
                   "stderr": err.replace(os.path.realpath(scratch).encode(), kScratchMark.encode())}
        for name in kWatched:
            path = os.path.join(scratch, name)
            if os.path.isdir(path):
                streams[name] = b"<folder>"
            elif os.path.exists(path):
                with open(path, "rb") as f:
                    streams[name] = f.read()
            else:
                streams[name] = b"<absent>"
        return streams
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def digest_of(data):
    if len(data) <= kFullLimit:
        return {"bytes": base64.b64encode(data).decode()}
    return {"length": len(data), "hash": stream_hash(data),
            "blocks": base64.b64encode(b"".join(record_hash(b) for b in blocks(data))).decode()}


def difference(name, stored, data):
    """None when data matches the stored digest, else a one-line description."""
    if "bytes" in stored:
        old = base64.b64decode(stored["bytes"])
        if old == data:
            return None
        at = next((i for i, (a, b) in enumerate(zip(old, data)) if a != b), min(len(old), len(data)))
        return (f"{name}: first differing byte {at} (lengths {len(old)} and {len(data)}): "
                f"recorded {old[at:at + 40]!r}, now {data[at:at + 40]!r}")
    if stored["length"] == len(data) and stored["hash"] == stream_hash(data):
        return None
    old = base64.b64decode(stored["blocks"])
    new = blocks(data)
    offset = 0
    for i, b in enumerate(new):
        if old[2 * i:2 * i + 2] != record_hash(b):
            return (f"{name}: first differing block is records {i * kBlock + 1} to {i * kBlock + kBlock} (byte {offset}; "
                    f"lengths {stored['length']} and {len(data)}); now {b[:400]!r}")
        offset += len(b)
    return f"{name}: the first {len(new) * kBlock} records agree, the recorded stream is longer"


def record(exe, data_dir, digest_path):
    gen = Generator(data_dir)
    cases = [gen.case(i) for i in range(kCases)]
    tmp = digest_path + ".tmp"
    with lzma.open(tmp, "wt", preset=9 | lzma.PRESET_EXTREME) as out:
        out.write(json.dumps({"seed": kSeed, "cases": kCases, "full_limit": kFullLimit}) + "\n")
        for case in cases:
            streams = run_case(exe, case)
            case["streams"] = {k: digest_of(v) for k, v in streams.items()}
            out.write(json.dumps(case, separators=(",", ":")) + "\n")
    os.replace(tmp, digest_path)


def replay(exe, digest_path, stride):
    failures = 0
    ran = 0
    with lzma.open(digest_path, "rt") as inp:
        json.loads(inp.readline())
        cases = [json.loads(line) for n, line in enumerate(inp) if n % stride == 0]
    with concurrent.futures.ThreadPoolExecutor(kJobs) as pool:
        for case, streams in zip(cases, pool.map(lambda c: run_case(exe, c), cases)):
            ran += 1
            for name, stored in case["streams"].items():
                diff = difference(name, stored, streams[name])
                if diff:
                    failures += 1
                    print(f"case {case['case']} (stdin {case['stdin'][0]} {case['stdin'][1][:60]!r}): {diff}")
                    break
            if failures >= 10:
                print("stopping after 10 differing cases")
                pool.shutdown(cancel_futures=True)
                break
    print(f"{ran} recorded runs replayed, {failures} differ")
    return 1 if failures else 0


def main(argv):
    if len(argv) == 5 and argv[1] == "record":
        record(argv[2], argv[3], argv[4])
        return 0
    if len(argv) in (4, 6) and argv[1] == "replay":
        stride = int(argv[5]) if len(argv) == 6 and argv[4] == "--stride" else 1
        return replay(argv[2], argv[3], stride)
    print(__doc__.strip().splitlines()[2], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
