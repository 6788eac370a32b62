#!/usr/bin/python3
"""tools/scan-slurm.sh as a job array on a single-node Slurm cluster that this test starts.

usage: scan_slurm_test.py QUENRIK4 TOOLS_DIR FIXTURE_DIR QUENRIK4_BARRIERS

Needs root (munged and the Slurm daemons run as root here) and the Debian
packages munge and slurm-wlm; exits 77 (skipped) with the reason otherwise.
The daemons run in the foreground as children of this test, with a private key,
socket, state and spool folders and unused ports, and are stopped by their
process ids at the end.
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

EXE, TOOLS, FIXTURES, GENERATOR = (Path(a) for a in sys.argv[1:5])
SKIP = 77
WAIT_SECONDS = 120
TASKS = 3


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


def free_ports(count):
    sockets = [socket.socket() for _ in range(count)]
    for s in sockets:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


def wait_for(what, condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.5)
    raise TimeoutError(f"{what} within {seconds} s")


class Cluster:
    def __init__(self, folder):
        self.folder = folder
        self.daemons = []
        self.host = socket.gethostname().split(".")[0]
        self.conf = folder / "slurm.conf"
        self.env = dict(os.environ, SLURM_CONF=str(self.conf))

    def start(self):
        key = self.folder / "munge.key"
        key.write_bytes(os.urandom(1024))
        key.chmod(0o400)
        munge_socket = self.folder / "munge.socket"
        self.spawn("munged", ["munged", "--foreground", "--force", f"--socket={munge_socket}", f"--key-file={key}",
                              f"--log-file={self.folder / 'munged.log'}", f"--pid-file={self.folder / 'munged.pid'}",
                              f"--seed-file={self.folder / 'munged.seed'}"])
        wait_for("munged's socket", munge_socket.exists, 20)

        for name in ("state", "spool"):
            (self.folder / name).mkdir()
        (self.folder / "plugstack.conf").write_text("")
        controller_port, node_port = free_ports(2)
        self.conf.write_text(f"""\
ClusterName=scantest
SlurmctldHost={self.host}(127.0.0.1)
SlurmctldPort={controller_port}
SlurmdPort={node_port}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={munge_socket}
StateSaveLocation={self.folder / 'state'}
SlurmdSpoolDir={self.folder / 'spool'}
SlurmctldPidFile={self.folder / 'slurmctld.pid'}
SlurmdPidFile={self.folder / 'slurmd.pid'}
SlurmctldLogFile={self.folder / 'slurmctld.log'}
SlurmdLogFile={self.folder / 'slurmd.log'}
PlugStackConfig={self.folder / 'plugstack.conf'}
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
MailProg=/bin/true
NodeName={self.host} NodeAddr=127.0.0.1 CPUs={os.cpu_count()} State=UNKNOWN
PartitionName=scan Nodes={self.host} Default=YES MaxTime=INFINITE State=UP
""")
        self.spawn("slurmctld", ["slurmctld", "-D", "-i", "-f", str(self.conf)])
        self.spawn("slurmd", ["slurmd", "-D", "-f", str(self.conf), "-N", self.host])
        wait_for("an idle node", self.idle, 60)

    def spawn(self, name, command):
        log = open(self.folder / f"{name}.console", "w")
        self.daemons.append((name, subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=self.env,
                                                    start_new_session=True)))
        log.close()
        time.sleep(0.2)
        if self.daemons[-1][1].poll() is not None:
            raise RuntimeError(f"{name} stopped at once")

    def idle(self):
        for name, daemon in self.daemons:
            if daemon.poll() is not None:
                raise RuntimeError(f"{name} stopped with status {daemon.returncode}")
        done = subprocess.run(["sinfo", "-h", "-o", "%T"], capture_output=True, text=True, env=self.env)
        return done.returncode == 0 and done.stdout.strip() == "idle"

    def stop(self):
        for _, daemon in reversed(self.daemons):
            if daemon.poll() is None:
                daemon.send_signal(signal.SIGTERM)
        for name, daemon in reversed(self.daemons):
            try:
                daemon.wait(timeout=15)
            except subprocess.TimeoutExpired:
                print(f"{name} (pid {daemon.pid}) ignored SIGTERM; killed")
                daemon.kill()
                daemon.wait()

    def logs(self):
        for path in sorted(self.folder.glob("*.log")) + sorted(self.folder.glob("*.console")):
            print(f"--- {path.name}\n" + "\n".join(path.read_text(errors="replace").splitlines()[-15:]))


def main():
    if os.geteuid() != 0:
        skip("needs root to run munged, slurmctld and slurmd")
    missing = [c for c in ("munged", "slurmctld", "slurmd", "sbatch", "sinfo") if not shutil.which(c)]
    if missing:
        skip(f"not installed: {' '.join(missing)} (Debian packages munge and slurm-wlm)")

    folder = Path(tempfile.mkdtemp(prefix="scan-slurm-"))
    folder.chmod(0o755)  # munged refuses folders that others may write to
    cluster = Cluster(folder)
    try:
        try:
            cluster.start()
        except (OSError, RuntimeError, TimeoutError) as error:
            cluster.logs()
            skip(f"the Slurm cluster did not start: {error}")

        work = folder / "work"
        work.mkdir()
        reactions = work / "reactions.txt"
        reactions.write_text("".join((FIXTURES / "reactions.txt").read_text() for _ in range(3)))
        options = ["--exe", str(EXE), "--barriers", str(FIXTURES / "ETF2_SkM.txt"),
                   "--masses", str(FIXTURES / "Mexcess.WS4"), "--estar", "30",
                   "--generate-barriers", "--barriers-exe", str(GENERATOR)]
        saved = work / "generated.txt"
        single = subprocess.run([str(TOOLS / "scan"), *options, "--save-barriers", str(saved), str(reactions)],
                                capture_output=True)
        assert single.returncode == 0, single.stderr.decode()

        # From the source tree, as the script's users do.
        submitted = subprocess.run(
            ["sbatch", "--parsable", "--wait", f"--array=1-{TASKS}", f"--output={work}/slurm-%A_%a.out",
             str(TOOLS / "scan-slurm.sh"), str(reactions), str(work / "parts"), *options],
            cwd=TOOLS.parent, capture_output=True, text=True, env=cluster.env, timeout=WAIT_SECONDS)
        for log in sorted(work.glob("slurm-*.out")):
            print(f"--- {log.name}\n{log.read_text()}")
        assert submitted.returncode == 0, f"sbatch: {submitted.returncode}: {submitted.stderr}"

        parts = sorted((work / "parts").glob("part-*.csv"))
        assert [p.name for p in parts] == [f"part-{k}.csv" for k in range(1, TASKS + 1)], parts
        assert not list((work / "parts").glob(".*")), "a partial file was left"
        merged = subprocess.run([str(TOOLS / "scan"), "--merge", *map(str, parts)], capture_output=True)
        assert merged.returncode == 0, merged.stderr.decode()
        assert merged.stdout == single.stdout, "the merged parts differ from the single run"
        assert b",generated," in single.stdout, "no generated row"
        made = {record for k in range(1, TASKS + 1)
                for record in (work / "parts" / f"barriers-{k}.txt").read_text().splitlines()}
        assert made == set(saved.read_text().splitlines()), (made, saved.read_text())
        print(f"{TASKS} array tasks merged give the single run's {len(single.stdout)} bytes")
        return 0
    except (AssertionError, subprocess.TimeoutExpired):
        cluster.logs()
        raise
    finally:
        cluster.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
