#!/usr/bin/env python3
"""Runs the benchmarks and prints update's speed beside memcpy/memset of the
same bytes and beside a plain loop of the same mapping, as ratios of
throughput (1.00 = as fast; above 1 = faster than the reference).

usage: ratio_table.py [BENCHMARK_BINARY] [--repetitions N] [--min-time S]
"""
import argparse
import json
import pathlib
import re
import statistics
import subprocess
import sys

SIZES = [6, 4 << 10, 64 << 10, 1 << 20, 16 << 20]
LENGTHS = [1, 2, 3, 4, 8, 64]


def goal(mode, length, n):
    """The target ratio against memcpy/memset, or None."""
    if n == 6:
        return None  # against the plain loop instead
    in_cache = n in (4 << 10, 64 << 10)
    beyond = n == 16 << 20
    if mode == "one_to_one":
        return 0.9 if (in_cache or beyond) else None
    if mode == "broadcast":
        return 0.9 if (in_cache or beyond) else None
    if in_cache:
        if length == 1:
            return 0.8
        if 2 <= length <= 4:
            return 0.6
        if length >= 8:
            return 0.9
        return None
    if beyond:
        return 0.8 if 2 <= length <= 4 else 0.9
    return None


def main():
    parser = argparse.ArgumentParser()
    default = pathlib.Path(__file__).resolve().parent.parent / "build" / "release" / "bin" / "tessolan_benchmarks"
    parser.add_argument("binary", nargs="?", default=str(default))
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--min-time", default="0.1")
    args = parser.parse_args()

    command = [args.binary, "--benchmark_format=json", f"--benchmark_min_time={args.min_time}",
               f"--benchmark_repetitions={args.repetitions}", "--benchmark_report_aggregates_only=true"]
    try:
        run = subprocess.run(command, check=True, capture_output=True, text=True)
    except (OSError, subprocess.CalledProcessError) as error:
        sys.exit(f"ratio_table.py: cannot run {args.binary}: {error}")
    report = json.loads(run.stdout)

    median = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name") == "median":
            median[b["run_name"]] = b["real_time"]

    def time(name):
        if name not in median:
            sys.exit(f"ratio_table.py: no result for {name}")
        return median[name]

    context = report["context"]
    print(f"Measured on {context.get('host_name', '?')}: {context.get('num_cpus', '?')} CPUs at "
          f"{context.get('mhz_per_cpu', '?')} MHz; median of {args.repetitions} runs.\n")
    print("| mapping | elements | update | ratio to memcpy/memset | goal | ratio to plain loop |")
    print("|---|---:|---:|---:|---:|---:|")
    missed = 0
    for n in SIZES:
        rows = [("one_to_one", None, n, "memcpy"), ("broadcast", None, n, "memset")]
        rows += [("block_fill", L, (n // L) * L, "memcpy" if L == 1 else "memset") for L in LENGTHS if n // L > 0]
        for mode, length, elements, reference in rows:
            suffix = f"/n:{elements}"
            name = f"{mode}" + (f"/length:{length}" if length else "")
            t_update = time(f"update/{name}{suffix}")
            t_plain = time(f"plain/{name}{suffix}")
            t_reference = time(f"{reference}{suffix}")
            ratio = t_reference / t_update
            plain_ratio = t_plain / t_update
            target = goal(mode, length, n)
            if n == 6:
                target_text = "≥ 1.00 plain"
                met = plain_ratio >= 1.0
            else:
                target_text = f"≥ {target:.2f}" if target else ""
                met = target is None or ratio >= target
            missed += 0 if met else 1
            gbps = elements * 8 / t_update  # bytes per nanosecond = GB/s
            label = mode.replace("_", "-") + (f", length {length}" if length else "")
            mark = "" if met else " ✗"
            print(f"| {label} | {elements} | {gbps:.1f} GB/s | {reference} {ratio:.2f} | {target_text}{mark} "
                  f"| {plain_ratio:.2f} |")
    print(f"\n{missed} goal(s) missed" if missed else "\nall goals met")


if __name__ == "__main__":
    main()
