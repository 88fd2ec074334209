#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times each workflow preset, and the release script, on a fresh clone.

Clones the committed tree into a temporary directory (so that no earlier
build helps), runs the test workflow preset and `.ci/run-cross-suite` for
each other platform one after another, then `bash packaging/release.sh`, and prints a Markdown
table of the wall-clock times, with the processors it could use and the
machine's load average before and after (a shared machine's other work is
part of what a user meets). With --update-docs it also writes the table
into docs/building.md, between its preset-timing markers (those of
--section NAME, for a second table such as one run under taskset).

usage: preset_timings.py [--jobs N] [--presets a,b,...] [--no-release] [--update-docs [--section NAME]]
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
PRESETS = [
    ("test", "native build and the whole native suite"),
    ("windows-x64", "MinGW-w64 build, the suite under Wine"),
    ("windows-x86", "MinGW-w64 build, the suite under Wine's 32-bit loader"),
    ("linux-aarch64", "cross build, the suite under qemu-user"),
    ("linux-i686", "cross build, the suite run natively"),
    ("linux-armhf", "cross build, the suite under qemu-user"),
    ("linux-riscv64", "cross build, the suite under qemu-user"),
    ("linux-ppc64le", "cross build, the suite under qemu-user"),
    ("linux-s390x", "cross build, the suite under qemu-user"),
    ("windows-x64-clang-cl", "clang-cl DLL, the MinGW-w64 suite on it under Wine"),
    ("windows-x86-clang-cl", "clang-cl DLL, the MinGW-w64 suite on it under Wine's 32-bit loader"),
    ("windows-arm64", "clang-cl DLL, its shape, the behaviour suite through the image loader"),
    ("macos-arm64", "the dylib, its shape, the behaviour suite through the image loader"),
    ("macos-x86_64", "the dylib, its shape, the universal file, the behaviour suite through the image loader"),
]
def markers(section):
    name = f" ({section})" if section else ""
    option = f" --section {section}" if section else ""
    return (f"<!-- preset timings{name}: bench/preset_timings.py --update-docs{option} writes what follows -->",
            f"<!-- end of preset timings{name} -->")


def load_average():
    try:
        return " ".join(f"{value:.1f}" for value in os.getloadavg())
    except OSError:
        return "unknown"


def fail(message):
    sys.exit(f"preset_timings.py: {message}")


def timed(command, cwd, env, what):
    start = time.monotonic()
    done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        tail = "\n".join((done.stdout + done.stderr).strip().splitlines()[-20:])
        fail(f"{what} failed with status {done.returncode}:\n{tail}")
    return seconds


def as_text(seconds):
    return f"{seconds:.0f} s" if seconds < 90 else f"{int(seconds // 60)} min {seconds % 60:02.0f} s"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--jobs", type=int, default=6, help="CMAKE_BUILD_PARALLEL_LEVEL (default 6)")
    parser.add_argument("--presets", help="comma-separated presets to time (default: all)")
    parser.add_argument("--no-release", action="store_true", help="do not time packaging/release.sh")
    parser.add_argument("--update-docs", action="store_true", help="also write the table into docs/building.md")
    parser.add_argument("--section", default="", help="the markers' name in docs/building.md (default: none)")
    args = parser.parse_args()
    chosen = PRESETS
    if args.presets:
        names = args.presets.split(",")
        known = {name for name, _ in PRESETS}
        unknown = [name for name in names if name not in known]
        if unknown:
            fail(f"unknown preset(s) {', '.join(unknown)}; known: {', '.join(sorted(known))}")
        chosen = [p for p in PRESETS if p[0] in names]
    env = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL=str(args.jobs))
    usable = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    load_before = load_average()
    rows = []
    with tempfile.TemporaryDirectory(prefix="tessolan-timings-") as scratch:
        clone = pathlib.Path(scratch) / "tessolan"
        subprocess.run(["git", "clone", "-q", str(ROOT), str(clone)], check=True)
        commit = subprocess.run(["git", "rev-parse", "--short", "HEAD"], cwd=clone, check=True,
                                capture_output=True, text=True).stdout.strip()
        for name, what in chosen:
            print(f"preset_timings.py: {name}", file=sys.stderr, flush=True)
            command = ["cmake", "--workflow", "--preset", name] if name == "test" else \
                ["sh", ".ci/run-cross-suite", ".", name]
            rows.append((f"`{name}`", what, timed(command, clone, env, f"preset {name}")))
        if not args.no_release:
            print("preset_timings.py: release.sh", file=sys.stderr, flush=True)
            rows.append(("`bash packaging/release.sh`", "all four platforms built, tested, packed and checked",
                         timed(["bash", "packaging/release.sh"], clone, env, "packaging/release.sh")))
    load_after = load_average()
    lines = [f"Measured by `bench/preset_timings.py` on a fresh clone of {commit}, one after another, with "
             f"`CMAKE_BUILD_PARALLEL_LEVEL={args.jobs}` on {usable} of a {os.cpu_count()}-core machine's "
             f"processors, its load average (1, 5, 15 minutes) {load_before} before and {load_after} after:", "",
             "| command | what it does | time |", "|---|---|---:|"]
    lines += [f"| {name} | {what} | {as_text(seconds)} |" for name, what, seconds in rows]
    text = "\n".join(lines)
    print(text)
    if args.update_docs:
        begin_marker, end_marker = markers(args.section)
        path = ROOT / "docs" / "building.md"
        content = path.read_text()
        begin, end = content.find(begin_marker), content.find(end_marker)
        if begin < 0 or end < begin:
            fail(f"{path}: no '{begin_marker}' line followed by '{end_marker}'")
        path.write_text(content[:begin + len(begin_marker)] + "\n" + text + "\n" + content[end:])


if __name__ == "__main__":
    main()
