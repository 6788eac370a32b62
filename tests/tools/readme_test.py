"""The README's next steps, run as a newcomer would: in a fresh clone of this
checkout's HEAD, each step's own commands, taken from the README's marked code
blocks, with this build folder standing in for the clone's build (so nothing
is built again). And every relative link of the README and docs/ resolves."""

import csv
import io
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("QUENRIK4_BUILD_DIR", ROOT / "build" / "release"))
STEPS = ("own-reaction", "deformed-target", "scan", "fit", "page")


def steps():
    """{name: shell text} of the README's blocks marked <!-- step: NAME -->."""
    text = (ROOT / "README.md").read_text()
    return dict(re.findall(r"^<!-- step: ([\w-]+) -->\n```sh\n(.*?)^```$", text, re.MULTILINE | re.DOTALL))


def test_the_readme_marks_the_five_steps():
    assert tuple(steps()) == STEPS


def test_every_relative_link_resolves():
    pages = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
    broken = []
    for page in pages:
        for target in re.findall(r"\]\(([^)\s]+)\)", page.read_text()):
            path = target.split("#", 1)[0]
            if path and not re.match(r"[a-z]+:", path) and not (page.parent / path).exists():
                broken.append(f"{page.relative_to(ROOT)}: {target}")
    assert not broken


@pytest.fixture(scope="module")
def clone(tmp_path_factory):
    if not (ROOT / ".git").exists() or not shutil.which("git"):
        pytest.skip("not a git checkout")
    if not (BUILD / "src" / "quenrik4").is_file() or not list((BUILD / "python" / "quenrik4").glob("_core*.so")):
        pytest.skip(f"the program and the Python package's compiled core are not built in {BUILD}")
    folder = tmp_path_factory.mktemp("newcomer") / "quenrik4"
    subprocess.run(["git", "clone", "-q", str(ROOT), str(folder)], check=True)
    (folder / "build").mkdir()
    (folder / "build" / "release").symlink_to(BUILD)
    return folder


def run_step(clone, name):
    environment = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    done = subprocess.run(["bash", "-euo", "pipefail", "-c", steps()[name]], cwd=clone, capture_output=True,
                          text=True, env=dict(environment, PYTHONDONTWRITEBYTECODE="1"), timeout=600)
    assert done.returncode == 0, f"step {name}:\n{steps()[name]}\n{done.stderr}"
    return done


def rows(path):
    return list(csv.DictReader(io.StringIO(path.read_text())))


def test_own_reaction(clone):
    if not (BUILD / "generators" / "barriers" / "quenrik4-barriers").is_file():
        pytest.skip("the barrier generator is not built")
    if not shutil.which("gnuplot"):
        pytest.skip("gnuplot is not installed (Debian: gnuplot-nox)")
    done = run_step(clone, "own-reaction")
    assert "not available" not in done.stdout  # the generated record answered
    assert (clone / "my-study" / "fusion.dat").stat().st_size > 1000
    assert list((clone / "my-study").glob("*.png"))


def test_deformed_target(clone):
    run_step(clone, "deformed-target")
    (row,) = rows(clone / "deformed.csv")
    assert row["status"] == "ok" and float(row["tip_B0_MeV"]) < float(row["side_B0_MeV"])


def test_scan(clone):
    run_step(clone, "scan")
    table = rows(clone / "scan.csv")
    listed = [line for line in (clone / "data" / "reactions.txt").read_text().splitlines()
              if line.split("#", 1)[0].strip()]
    assert len(table) == len(listed) and {"sigma_Estar35_mb", "Estar_Estar40_MeV"} <= set(table[0])


def test_fit(clone):
    pytest.importorskip("scipy")
    done = run_step(clone, "fit")
    assert "barrier-table record of the fitted parameters" in done.stdout


def test_page(clone):
    # Serving blocks, so the step's tools answer --help; the site needs emscripten.
    block = steps()["page"]
    tools = sorted({line.split()[0] for line in block.splitlines() if line.strip()} | {"tools/build-web"})
    for tool in tools:
        done = subprocess.run([tool, "--help"], cwd=clone, capture_output=True, text=True)
        assert done.returncode == 0 and "usage" in done.stdout.lower(), tool
    assert (clone / "web" / "index.html").is_file()
    if not shutil.which("emcc"):
        pytest.skip("emscripten is not installed: the page itself is not built (tools/setup web)")
    site = ROOT / "build" / "wasm" / "site"
    if not (site / "index.html").is_file():
        pytest.skip(f"the page is not built in {site} (tools/build-web)")
