#!/usr/bin/python3
"""Cold start to a labelled panorama, split by phase: runs the headless driver
on the built stores (as scripts/run does) with debug logging and reads the
time of each phase from the log's timestamps. Prints, in ms since the process
started, when each phase ended (and the time it reported itself, where it
does), then the terrain passes drawn, the process's wall and CPU time, its
page faults and peak resident memory.

usage: coldstart.py DRIVER STORES [driver options...]
  e.g. tools/bench/coldstart.py build/default/tools/headless/orvanta-headless \\
           build/default/panorama-stores --viewpoint gokyo-ri
Run it twice and read the second run: the first warms the page cache."""
import os
import re
import resource
import subprocess
import sys
import tempfile
import time
from datetime import datetime

# (phase, pattern of the log line that ends it); the first match counts,
# except for the phases marked last (they end at their last match).
PHASES = [
    ("graphics context and engine", r"headless: .* on .*, \d+x\d+", False),
    ("viewpoint requested", r"demloader: (trigger|load) data", False),
    ("POIs loaded", r"poiprovider: loaded \d+ pois", False),
    ("first grid decoded", r"demloader: tile: d\d+ loaded", False),
    ("all grids decoded", r"dem loading finished", False),
    ("shadows", r"shadowcalc: done", True),
    ("silhouettes", r"silhouette calculation finished", True),
    ("POI visibility", r"poimanager: finished calculation", True),
    ("label atlas", r"labeltexture: created", True),
    ("elevation, shadows and labels ready", r"headless: elevation, shadows and labels ready", False),
    ("draped map drawn", r"headless: map textures drawn in", False),
    ("terrain drawn, frames done", r"headless: \d+ visible tiles", False),
    ("PNG written", r"headless: wrote", False),
]
STAMP = re.compile(r"^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\]")
REPORTED = re.compile(r"(?:in|after) ([\d.]+ ?(?:ms|s|µs)|\d+ frames)")
PASSES = re.compile(r"in the last of (\d+) terrain passes")


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    driver, stores, extra = sys.argv[1], sys.argv[2], sys.argv[3:]
    with tempfile.TemporaryDirectory() as scratch:
        command = [driver, "--frames", "3000", "--app-dir", stores,
                   "--doc-dir", os.path.join(scratch, "documents"),
                   "--cache-dir", os.path.join(scratch, "caches"),
                   "--png", os.path.join(scratch, "panorama.png")] + extra
        env = dict(os.environ, ORVANTA_LOG_LEVEL="debug")
        start = time.time()
        run = subprocess.run(command, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
        wall = time.time() - start
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    ends = {}
    passes = PASSES.search(run.stderr)
    for line in run.stderr.splitlines():
        m = STAMP.match(line)
        if not m:
            continue
        at = datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f").timestamp() - start
        for name, pattern, last in PHASES:
            if re.search(pattern, line) and (last or name not in ends):
                reported = REPORTED.search(line)
                ends[name] = (at, reported.group(1) if reported else "")
    print(f"{'phase':40} {'ends at':>9}  reported")
    for name, _, _ in PHASES:
        if name in ends:
            at, reported = ends[name]
            print(f"{name:40} {at * 1000:7.0f} ms  {reported}")
        else:
            print(f"{name:40} {'-':>9}")
    if passes:
        print(f"{'terrain passes':40} {passes.group(1):>7}")
    print(f"{'process (wall)':40} {wall * 1000:7.0f} ms")
    print(f"{'process (CPU, user + system)':40} {(usage.ru_utime + usage.ru_stime) * 1000:7.0f} ms"
          f"  (system {usage.ru_stime * 1000:.0f} ms)")
    print(f"{'page faults':40} {usage.ru_minflt + usage.ru_majflt:7d}")
    print(f"{'peak resident memory':40} {usage.ru_maxrss / 1024:7.0f} MiB")
    if run.returncode != 0:
        print(f"driver exited with {run.returncode}", file=sys.stderr)
        sys.stderr.write("\n".join(run.stderr.splitlines()[-20:]) + "\n")
    return run.returncode


if __name__ == "__main__":
    sys.exit(main())
