#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Measures update and prints the performance tables (docs/performance.md, summary in README.md).

Each repetition runs, as separate processes, the benchmark suite
(tessolan_benchmarks), the timing harness on Linux (tessolan_update_timing)
and the same harness built for Windows x64 under Wine, so that the spread
across runs shows how far a figure can move between processes. Within a run
a figure is the fastest of the suite's repetitions (the host loop: its
median iteration, alone and after update in turn) or of the harness's batches; the tables give the median
over the runs, with the lowest and highest run in brackets. Ratios are of
throughput: 1.00 = as fast as the reference, above 1 = faster.

It also runs the roofline harness (tessolan_kernel_roofline), which times
every kernel set the processor runs against the loads and stores of its own
register width with nothing computed, memset and the plain loops, and
prints a table per set; with --update-docs it draws a chart per set
(SVG, with matplotlib) into docs/performance/.

usage: ratio_table.py [--repetitions N] [--min-time SECONDS] [--build-dir DIR]
                      [--no-windows] [--save FILE] [--from-saved FILE] [--update-docs]
"""
import argparse
import json
import os
import pathlib
import platform
import shutil
import statistics
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SIZES = [6, 16, 4 << 10, 64 << 10, 1 << 20, 16 << 20]
HARNESS_SIZES = [4 << 10, 64 << 10, 1 << 20, 16 << 20]
IN_CACHE = [4 << 10, 64 << 10]
MAPPINGS = ["one_to_one", "broadcast"] + [f"block_fill/length:{L}" for L in (1, 2, 3, 4, 8, 64)]
# Repetitions inside one process of the suite; its figure is the fastest.
SUITE_REPETITIONS = 5
SMALL_CALLS = ["one_to_one", "broadcast", "block_fill/length:2", "block_fill/length:3"]
# The roofline harness (tessolan_kernel_roofline): every kernel set against
# the ceiling of its register width, at these output sizes and offsets.
ROOFLINE_SIZES = [4 << 10, 64 << 10, 16 << 20]
ROOFLINE_OFFSETS = [0, 8]
ROOFLINE_LENGTHS = [1, 2, 3, 4, 5, 7, 8, 16, 64]
ROOFLINE_MAPPINGS = ["one_to_one", "broadcast"] + [f"block_fill/length:{L}" for L in ROOFLINE_LENGTHS]
CHART_DIR = ROOT / "docs" / "performance"
MINGW_COMPILER = "x86_64-w64-mingw32-g++-posix"
WINE = "/usr/lib/wine/wine64"


def fail(message):
    sys.exit(f"ratio_table.py: {message}")


def elements_for(mapping, n):
    length = int(mapping.split(":")[1]) if ":" in mapping else 1
    return n // length * length


def label(mapping):
    if mapping.startswith("block_fill"):
        return f"block fill, length {mapping.split(':')[1]}"
    return mapping.replace("_", "-")


def size_label(n):
    for unit, shift in (("Mi", 20), ("Ki", 10)):
        if n >= 1 << shift and n % (1 << shift) == 0:
            return f"{n >> shift} {unit}"
    return str(n)


def reference_for(mapping):
    return "memcpy" if mapping in ("one_to_one", "block_fill/length:1") else "memset"


def run(command, what):
    """Runs a measuring process and returns its standard output."""
    try:
        done = subprocess.run(command, check=True, capture_output=True, text=True)
    except OSError as error:
        raise RuntimeError(f"cannot run {what} ({command[0]}): {error}") from error
    except subprocess.CalledProcessError as error:
        tail = "\n".join(error.stderr.strip().splitlines()[-10:])
        raise RuntimeError(f"{what} exited with status {error.returncode}:\n{tail}") from error
    return done.stdout


def run_benchmarks(binary, min_time, repetitions):
    """One process of the benchmark suite: {name: nanoseconds per iteration}, the fastest of its
    repetitions (the host loop by its median iteration), and the suite's context."""
    report = json.loads(run([str(binary), "--benchmark_format=json", f"--benchmark_min_time={min_time}",
                             f"--benchmark_repetitions={repetitions}"], "the benchmark suite"))
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    times = {}

    def keep(name, time):
        times[name] = min(time, times.get(name, time))

    for b in report["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b["run_name"].removesuffix("/manual_time")
        if "after_ns" in b:  # the host loop: its medians alone, after update, after update and vzeroupper
            for counter in ("alone", "after", "after_vzeroupper"):
                keep(f"{name}/{counter}", b[f"{counter}_ns"])
        else:
            keep(name, b["real_time"] * scale[b.get("time_unit", "ns")])
    return times, report.get("context", {})


def run_harness(command, what):
    """One process of the timing harness: {name: nanoseconds per call}."""
    times = {}
    for number, line in enumerate(run(command, what).splitlines(), 1):
        fields = line.split()
        if len(fields) != 2:
            raise RuntimeError(f"{what}, output line {number}: expected 'NAME NANOSECONDS', got {line!r}")
        times[fields[0]] = float(fields[1])
    return times


def build_windows_harness(build_dir):
    """Cross-builds the harness and the DLLs for Windows x64; returns the harness or a reason it is absent."""
    missing = [tool for tool in (MINGW_COMPILER, "cmake", "ninja") if shutil.which(tool) is None]
    missing += [] if os.access(WINE, os.X_OK) else [WINE]
    if missing:
        return None, f"{', '.join(missing)} not installed (.ci/install-packages installs them)"
    configure = ["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja",
                 "--toolchain", str(ROOT / "cmake/toolchains/mingw-w64-cross.cmake"),
                 "-DTESSOLAN_CROSS_TRIPLET=x86_64-w64-mingw32",
                 "-DCMAKE_BUILD_TYPE=Release", "-DTESSOLAN_BUILD_TESTS=OFF", "-DTESSOLAN_BUILD_BENCHMARKS=ON",
                 "-DTESSOLAN_INSTALL=OFF"]
    build = ["cmake", "--build", str(build_dir), "--target", "tessolan_update_timing", "tessolan"]
    for command in (configure, build):
        done = subprocess.run(command, capture_output=True, text=True)
        if done.returncode != 0:
            fail(f"building the Windows x64 harness failed ({' '.join(command[:3])} ...):\n"
                 + (done.stdout + done.stderr)[-3000:])
    return build_dir / "bin" / "tessolan_update_timing.exe", None


class Runs:
    """Times of the same names over several runs."""

    def __init__(self):
        self.runs = []

    def add(self, times):
        self.runs.append(times)

    def time(self, run, name):
        if name not in run:
            fail(f"no result for {name}")
        return run[name]

    def ratios(self, numerator, denominator):
        """Per run: time(numerator) / time(denominator)."""
        return [self.time(r, numerator) / self.time(r, denominator) for r in self.runs]

    def best(self, name):
        return min(self.time(r, name) for r in self.runs)


def spread(values, digits=2):
    middle = statistics.median(values)
    if len(values) == 1:
        return f"{middle:.{digits}f}"
    return f"{middle:.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f})"


def span(values, digits=2):
    return f"{min(values):.{digits}f}" if min(values) == max(values) else \
        f"{min(values):.{digits}f}–{max(values):.{digits}f}"


def machine_description(context, affinity):
    cpu = "unknown processor"
    hypervisor = False
    try:
        info = pathlib.Path("/proc/cpuinfo").read_text()
        for line in info.splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
        hypervisor = " hypervisor" in info
        fields = {}
        for line in info.splitlines():
            key, _, value = line.partition(":")
            fields.setdefault(key.strip(), value.strip())
        flags = fields.get("flags", "").split()
        vector = "AVX-512" if "avx512f" in flags else "AVX2" if "avx2" in flags else "neither AVX2 nor AVX-512"
        family, model = fields.get("cpu family", ""), fields.get("model", "")
        if family:
            cpu += f", family {family} model {model}, with {vector}"
    except OSError:
        pass
    cache_text = per_core_caches()
    system = platform.system()
    try:
        for line in pathlib.Path("/etc/os-release").read_text().splitlines():
            if line.startswith("PRETTY_NAME="):
                system = line.split("=", 1)[1].strip('"')
    except OSError:
        pass
    cores = os.cpu_count()
    details = f"{cores} cores" + (", a virtual machine" if hypervisor else "") + (f"; {cache_text}" if cache_text else "")
    machine = f"{cpu} ({details})"
    pinned = f", pinned to CPU {','.join(map(str, sorted(affinity)))}" if len(affinity) < (cores or 0) else ""
    return f"{machine}, {system} with Linux {platform.release()}{pinned}"


def per_core_caches():
    """The first processor's data and unified caches, from sysfs: 'L1d 32 KiB and L2 1 MiB per core, L3 32 MiB'."""
    own, shared = [], []
    base = pathlib.Path("/sys/devices/system/cpu/cpu0/cache")
    try:
        for index in sorted(base.glob("index*")):
            kind = (index / "type").read_text().strip()
            if kind == "Instruction":
                continue
            level = (index / "level").read_text().strip()
            size = (index / "size").read_text().strip()
            kib = int(size[:-1]) * {"K": 1, "M": 1024, "G": 1 << 20}[size[-1]] if size[-1] in "KMG" else int(size) >> 10
            text = f"L{level}{'d' if kind == 'Data' else ''} " + (f"{kib >> 10} MiB" if kib % 1024 == 0 else f"{kib} KiB")
            sharing = (index / "shared_cpu_list").read_text().strip()
            (own if sharing.isdigit() or sharing == (index.parent.parent.name.removeprefix("cpu")) else shared).append(text)
    except (OSError, ValueError, KeyError):
        return "caches unknown"
    parts = [" and ".join(own) + " per core"] if own else []
    return ", ".join(parts + shared) if parts or shared else "caches unknown"


def processor_model():
    """'AMD EPYC, family 25 model 17, with AVX-512' from /proc/cpuinfo."""
    fields = {}
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            key, _, value = line.partition(":")
            fields.setdefault(key.strip(), value.strip())
    except OSError:
        return platform.processor() or "unknown processor"
    flags = fields.get("flags", "").split()
    vector = "AVX-512" if "avx512f" in flags else "AVX2" if "avx2" in flags else None
    text = fields.get("model name", platform.processor() or "unknown processor")
    if fields.get("cpu family"):
        text += f", family {fields['cpu family']} model {fields.get('model', '?')}"
    return text + (f", with {vector}" if vector else "")


def roofline_sets(run):
    """The kernel sets a roofline run measured, in its order."""
    sets = []
    for name in run:
        parts = name.split("/")
        if len(parts) > 2 and parts[1] == "kernel" and parts[0] not in sets:
            sets.append(parts[0])
    return sets


def roofline_name(what, mapping, n, offset, set_name=None):
    at = f"n:{elements_for(mapping, n)}/offset:{offset}"
    if what == "memset":
        return f"memset/{at}"
    if what == "plain":
        return f"plain/{mapping}/{at}"
    if what == "update":
        return f"update/{mapping}/{at}"
    return f"{set_name}/{what}/{mapping}/{at}"


def draw_roofline_chart(path, set_name, ratios, title):
    """ratios: {(n, offset): [ratio per length in ROOFLINE_LENGTHS]}; writes an SVG chart."""
    try:
        import matplotlib
    except ImportError:
        fail(f"the charts need matplotlib, which {sys.executable} cannot import: install Debian's "
             "python3-matplotlib (.ci/install-packages does) and run the script with /usr/bin/python3")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    plt.rcParams["svg.fonttype"] = "none"
    plt.rcParams["svg.hashsalt"] = "tessolan"
    figure, axes = plt.subplots(figsize=(7.5, 4.2))
    positions = list(range(len(ROOFLINE_LENGTHS)))
    for (n, offset), values in ratios.items():
        axes.plot(positions, values, marker="o", linestyle="-" if offset == 0 else "--",
                  label=f"{size_label(n)} outputs, {'on a line' if offset == 0 else f'{offset} B past a line'}")
    axes.axhline(1.0, color="grey", linewidth=0.8)
    axes.axhline(0.9, color="grey", linewidth=0.8, linestyle=":")
    axes.set_xticks(positions, [str(L) for L in ROOFLINE_LENGTHS])
    axes.set_xlabel("block length")
    axes.set_ylabel(f"block fill ÷ {set_name} roofline")
    axes.set_ylim(0, 1.3)
    axes.set_title(title, fontsize=9)
    axes.legend(fontsize=7, loc="lower right")
    figure.tight_layout()
    path.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(path, format="svg", metadata={"Date": None})
    plt.close(figure)


TABLES_BEGIN = "<!-- performance tables: bench/ratio_table.py --update-docs writes what follows -->"
TABLES_END = "<!-- end of performance tables -->"


def reproducing_arguments(arguments):
    """The command line without the options that only say where results go."""
    kept, skip = [], False
    for argument in arguments:
        if skip:
            skip = False
        elif argument in ("--save", "--from-saved"):
            skip = True
        elif not argument.startswith(("--save=", "--from-saved=")) and argument != "--update-docs":
            kept.append(argument)
    return kept


def replace_between(path, begin_marker, end_marker, text):
    content = path.read_text()
    begin, end = content.find(begin_marker), content.find(end_marker)
    if begin < 0 or end < begin:
        fail(f"{path}: no '{begin_marker}' line followed by '{end_marker}'; the tables are above")
    path.write_text(content[:begin + len(begin_marker)] + "\n" + text + "\n" + content[end:])


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repetitions", type=int, default=5, help="runs of each measuring process (default 5)")
    parser.add_argument("--min-time", type=float, default=0.02,
                        help="seconds per case and repetition in the suite; the harness has the suite's "
                             "repetitions' worth per case (default 0.02)")
    parser.add_argument("--build-dir", type=pathlib.Path, default=ROOT / "build" / "release",
                        help="the native release build (default build/release)")
    parser.add_argument("--windows-build-dir", type=pathlib.Path, default=ROOT / "build" / "bench-windows-x64",
                        help="where the Windows x64 harness is built (default build/bench-windows-x64)")
    parser.add_argument("--no-windows", action="store_true", help="skip the Windows x64 measurements")
    parser.add_argument("--save", type=pathlib.Path, help="also write every run's raw times to this JSON file")
    parser.add_argument("--from-saved", type=pathlib.Path,
                        help="measure nothing: make the tables from the runs a --save FILE holds")
    parser.add_argument("--update-docs", action="store_true",
                        help="also put the tables into docs/performance.md, between its markers, "
                             "and draw the charts")
    args = parser.parse_args()
    if args.repetitions < 1:
        fail(f"--repetitions {args.repetitions}: needs at least 1")
    if not args.min_time > 0:
        fail(f"--min-time {args.min_time}: needs a positive number of seconds")
    return args


class Measured:
    """Every run of every measuring process, and the suite's context."""

    def __init__(self):
        self.suite, self.linux, self.wine, self.roof = Runs(), Runs(), Runs(), Runs()
        self.context = {}
        self.windows_absent = "not asked for"

    def load(self, saved):
        self.suite.runs, self.linux.runs = saved["suite"], saved["linux_harness"]
        self.wine.runs, self.roof.runs = saved["windows_harness"], saved.get("roofline_harness", [])
        self.context = saved.get("context", {})
        if not self.wine.runs:
            self.windows_absent = "not in the saved runs"

    def keep_complete_runs(self):
        """After a failed run: only the repetitions every process finished."""
        complete = len(self.suite.runs)
        for runs in (self.linux, self.wine, self.roof):
            runs.runs = runs.runs[:complete]

    def save(self, path):
        path.write_text(json.dumps({"suite": self.suite.runs, "linux_harness": self.linux.runs,
                                    "windows_harness": self.wine.runs, "roofline_harness": self.roof.runs,
                                    "context": self.context}, indent=1))


def measuring_binaries(args):
    binaries = {name: args.build_dir / "bin" / name
                for name in ("tessolan_benchmarks", "tessolan_update_timing", "tessolan_kernel_roofline")}
    for name, path in binaries.items():
        if not path.is_file():
            fail(f"{path} does not exist: build it first with 'cmake --workflow --preset test'")
    return binaries


def measure(args):
    """Runs every measuring process args.repetitions times, or reads the runs --from-saved holds."""
    measured = Measured()
    if args.from_saved:
        measured.load(json.loads(args.from_saved.read_text()))
        return measured
    binaries = measuring_binaries(args)
    windows = None
    if not args.no_windows:
        windows, measured.windows_absent = build_windows_harness(args.windows_build_dir.resolve())
    roofline_args = ["--min-time", str(args.min_time * SUITE_REPETITIONS / 2),
                     "--sizes", ",".join(map(str, ROOFLINE_SIZES))]
    harness_args = ["--min-time", str(args.min_time * SUITE_REPETITIONS),
                    "--sizes", ",".join(map(str, HARNESS_SIZES))]
    try:
        for repetition in range(1, args.repetitions + 1):
            print(f"ratio_table.py: run {repetition} of {args.repetitions}", file=sys.stderr, flush=True)
            times, measured.context = run_benchmarks(binaries["tessolan_benchmarks"], args.min_time,
                                                     SUITE_REPETITIONS)
            measured.suite.add(times)
            measured.linux.add(run_harness([str(binaries["tessolan_update_timing"])] + harness_args,
                                           "the Linux harness"))
            measured.roof.add(run_harness([str(binaries["tessolan_kernel_roofline"])] + roofline_args,
                                          "the roofline harness"))
            if windows:
                measured.wine.add(run_harness(["sh", str(ROOT / "cmake/run-under-wine.sh"), str(windows)]
                                              + harness_args, "the Windows x64 harness under Wine"))
    except RuntimeError as error:
        if not measured.suite.runs:
            fail(str(error))
        print(f"ratio_table.py: {error}\nratio_table.py: tables from the {len(measured.suite.runs)} complete "
              "run(s)", file=sys.stderr)
        measured.keep_complete_runs()
    return measured


class Report:
    """The ratios the tables are made of, over the runs of a Measured."""

    def __init__(self, measured):
        self.m = measured
        self.runs = len(measured.suite.runs)
        self.sets = roofline_sets(measured.roof.runs[0]) if measured.roof.runs else []
        # The host loop exists on x86 only.
        self.host_loop = any(name.startswith("host_loop/") for name in measured.suite.runs[0])
        self.host_cases = [(m, 4096) for m in MAPPINGS] + [("one_to_one", 40)]
        self.alignment = {a: {(m, n): measured.suite.ratios(u(m, n), u(m, n, f"update/align:{a}"))
                              for n in SIZES for m in MAPPINGS if elements_for(m, n) > 0} for a in (16, 8)}
        self.where = f"{processor_model()} ({per_core_caches()})"

    def to_reference(self, mapping, n):  # throughput ratio, update against memcpy/memset
        return self.m.suite.ratios(f"{reference_for(mapping)}/n:{elements_for(mapping, n)}", u(mapping, n))

    def across(self, ratios, unit=""):
        """The range of the per-case medians, the range of single runs, and the lowest and highest case."""
        medians = {case: statistics.median(values) for case, values in ratios.items()}
        text = span(list(medians.values())) + unit
        if self.runs > 1:
            text += f" (single runs {span([v for values in ratios.values() for v in values])})"
        return text, min(medians, key=medians.get), max(medians, key=medians.get)

    def host_ratios(self, numerator, denominator, case):
        name = f"host_loop/{case[0]}/n:{elements_for(*case)}"
        return self.m.suite.ratios(f"{name}/{numerator}", f"{name}/{denominator}")

    def to_roofline(self, set_name, mapping, n, offset):
        return self.m.roof.ratios(roofline_name("roofline", mapping, n, offset, set_name),
                                  roofline_name("kernel", mapping, n, offset, set_name))

    def roofline_to(self, what, set_name, mapping, n, offset):  # kernel ÷ memset or ÷ plain
        return self.m.roof.ratios(roofline_name(what, mapping, n, offset),
                                  roofline_name("kernel", mapping, n, offset, set_name))

    def update_to_fastest(self, mapping, n, offset):
        """Per case: the median time of update's own call ÷ the lowest median time of a set, and that set."""
        medians = {s: statistics.median(self.m.roof.time(r, roofline_name("kernel", mapping, n, offset, s))
                                        for r in self.m.roof.runs) for s in self.sets}
        fastest = min(medians, key=medians.get)
        update = statistics.median(self.m.roof.time(r, roofline_name("update", mapping, n, offset))
                                   for r in self.m.roof.runs)
        return update / medians[fastest], fastest


def u(mapping, n, prefix="update"):
    return f"{prefix}/{mapping}/n:{elements_for(mapping, n)}"


def at(case):
    return f"{label(case[0])} at {size_label(case[1])}"


def header_lines(report):
    affinity = os.sched_getaffinity(0)
    runs = report.runs
    pinning = ["taskset", "-c", ",".join(map(str, sorted(affinity)))] if len(affinity) < (os.cpu_count() or 0) else []
    command = pinning + ["python3", "bench/ratio_table.py"] + reproducing_arguments(sys.argv[1:])
    return [f"Measured on {machine_description(report.m.context, affinity)}; "
            f"release build; {runs} run{'s' if runs > 1 else ''} of each measuring process.",
            f"Reproduce with `{' '.join(command)}`.",
            f"Within a run, each figure is the fastest of {SUITE_REPETITIONS} repetitions of the suite (the host "
            "loop: the median of its iterations) or of the harness's batches; the tables give the median over the "
            "runs, with the lowest and highest run in brackets.\n"]


def windows_summary(report):
    m = report.m
    if not m.wine.runs:
        return [("Windows x64 `update` ÷ Linux `update`", f"not measured: {m.windows_absent}")]
    text, lowest, _ = report.across({(mp, n): [l[u(mp, n)] / w[u(mp, n)] for l, w in zip(m.linux.runs, m.wine.runs)]
                                     for mp in MAPPINGS for n in HARNESS_SIZES})
    return [("Windows x64 `update` ÷ Linux `update`, every mode at 4 Ki, 64 Ki, 1 Mi, 16 Mi elements",
             f"{text}; lowest {at(lowest)}")]


def host_loop_summary(report):
    if not report.host_loop:
        return []
    text, _, highest = report.across({case: report.host_ratios("after", "alone", case)
                                      for case in report.host_cases}, "×")
    state_cost = {case: report.host_ratios("after", "after_vzeroupper", case) for case in report.host_cases}
    slowed = sum(1 for values in state_cost.values() if statistics.median(values) >= 1.05)
    return [("host legacy-SSE loop's time after `update` ÷ with no call, every mapping",
             f"{text}, most after {label(highest[0])} of {elements_for(*highest)} elements"),
            ("the same ÷ after `update` and `vzeroupper` (the vector state alone)",
             f"{report.across(state_cost, '×')[0]}; 1.05× or more after {slowed} of {len(state_cost)} mappings")]


def block_fill_summary(report):
    suite = report.m.suite
    text, lowest, _ = report.across({(f"block_fill/length:{L}", n): report.to_reference(f"block_fill/length:{L}", n)
                                     for L in (2, 3, 4) for n in IN_CACHE})
    rows = [("block fill of length 2, 3, 4 in cache (4 Ki, 64 Ki) ÷ memset", f"{text}; lowest {at(lowest)}")]
    # The input placements the suite tries for long blocks in cache, in bytes
    # past a page boundary (outputs start on one).
    offsets = sorted({int(name.split("/")[1].split(":")[1]) for name in suite.runs[0]
                      if name.startswith("update/input_offset:")})
    for L in (8, 64):
        m = f"block_fill/length:{L}"
        text, lowest, _ = report.across({(m, n): report.to_reference(m, n) for n in IN_CACHE})
        # The same with the input at other offsets in its page (0: the output's).
        placed = {(offset, n): suite.ratios(f"{reference_for(m)}/n:{elements_for(m, n)}",
                                            u(m, n, f"update/input_offset:{offset}"))
                  for offset in offsets for n in IN_CACHE}
        placed_text, placed_lowest, _ = report.across(placed)
        rows.append((f"block fill of length {L} in cache ÷ memset, 64-byte-aligned arrays",
                     f"{text}; lowest at {size_label(lowest[1])}. With the input {', '.join(map(str, offsets))}"
                     f" bytes into its page: {placed_text}; lowest at {placed_lowest[0]} bytes, "
                     f"{size_label(placed_lowest[1])}"))
    return rows


def alignment_summary(report):
    rows = []
    for a in (16, 8):
        text, lowest, _ = report.across(report.alignment[a])
        rows.append((f"{a}-byte-aligned output ÷ 64-byte-aligned output, every mode and size",
                     f"{text}; lowest {at(lowest)}"))
    return rows


def small_call_summary(report):
    suite = report.m.suite
    rows = []
    for n in (6, 16):
        rows.append((f"`update` of {n} elements ÷ a call that does nothing (one-to-one, broadcast, block fill "
                     f"of length 2, 3), best of the runs",
                     ", ".join(f"{suite.best(u(m, n)) / suite.best(f'null/n:{n}'):.2f}" for m in SMALL_CALLS)))
        rows.append((f"the plain loops ÷ the same calls of {n} elements, best of the runs (above 1 = "
                     "`update` faster)",
                     ", ".join(f"{suite.best(u(m, n, 'plain')) / suite.best(u(m, n)):.2f}" for m in SMALL_CALLS)))
    return rows


def roofline_summary(report):
    """Each kernel set against its own roofline (throughput ratios: the ceiling's time ÷ the kernel's)."""
    rows = []
    block_fill_lengths = [f"block_fill/length:{L}" for L in ROOFLINE_LENGTHS if L >= 2]
    for set_name in report.sets:
        text, lowest, _ = report.across({(m, n, offset): report.to_roofline(set_name, m, n, offset)
                                         for m in block_fill_lengths
                                         for n in ROOFLINE_SIZES for offset in ROOFLINE_OFFSETS})
        rows.append((f"{set_name}: block fill of length 2–64 ÷ its {set_name} roofline, 4 Ki, 64 Ki, 16 Mi "
                     "outputs, on a line and 8 bytes past one",
                     f"{text}; lowest {label(lowest[0])} at {size_label(lowest[1])}, offset {lowest[2]}"))
        text, lowest, _ = report.across({(m, n, offset): report.to_roofline(set_name, m, n, offset)
                                         for m in ("one_to_one", "broadcast")
                                         for n in ROOFLINE_SIZES for offset in ROOFLINE_OFFSETS})
        rows.append((f"{set_name}: one-to-one and broadcast ÷ their roofline",
                     f"{text}; lowest {label(lowest[0])} at {size_label(lowest[1])}, offset {lowest[2]}"))
    if report.sets and has_update_lines(report):
        ratios = {(m, n, o): report.update_to_fastest(m, n, o)[0]
                  for m in ROOFLINE_MAPPINGS for n in ROOFLINE_SIZES for o in ROOFLINE_OFFSETS}
        highest = max(ratios, key=ratios.get)
        rows.append(("`update`'s time ÷ the fastest set's, every case of the roofline harness (medians)",
                     f"{span(list(ratios.values()))}; highest {label(highest[0])} at {size_label(highest[1])}, "
                     f"offset {highest[2]}"))
    return rows


def has_update_lines(report):
    return any(name.startswith("update/") for name in report.m.roof.runs[0])


def summary_table(report):
    rows = (windows_summary(report) + host_loop_summary(report) + block_fill_summary(report)
            + alignment_summary(report) + small_call_summary(report) + roofline_summary(report))
    return ["| case | measured |\n|---|---|"] + [f"| {case} | {value} |" for case, value in rows]


def update_table(report):
    suite = report.m.suite
    lines = ["\n`update` on Linux against memcpy or memset of the same output bytes, against the plain loops, and "
             "with the output 16 or 8 bytes past a cache line against 64-byte-aligned output:\n",
             "| mapping | elements | update | ÷ memcpy/memset | ÷ plain loops | 16-byte ÷ 64-byte | 8-byte ÷ 64-byte |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for n in SIZES:
        for m in MAPPINGS:
            elements = elements_for(m, n)
            if elements == 0:
                continue
            gbps = [elements * 8 / r[u(m, n)] for r in suite.runs]  # bytes per nanosecond = GB/s
            lines.append(f"| {label(m)} | {elements} | {spread(gbps, 1)} GB/s | {reference_for(m)} "
                         f"{spread(report.to_reference(m, n))} | {spread(suite.ratios(u(m, n, 'plain'), u(m, n)))} "
                         f"| {spread(report.alignment[16][(m, n)])} | {spread(report.alignment[8][(m, n)])} |")
    return lines


def windows_table(report):
    m = report.m
    if not m.wine.runs:
        return []
    lines = ["\nWindows x64 DLL under Wine ÷ Linux library, `update`'s throughput, both timed by the same "
             "harness (tessolan_update_timing); the plain loops of both platforms for comparison:\n",
             "| mapping | " + " | ".join(size_label(n) for n in HARNESS_SIZES) + " | plain loops |",
             "|---|" + "---:|" * (len(HARNESS_SIZES) + 1)]
    for mp in MAPPINGS:
        cells = [spread([l[u(mp, n)] / w[u(mp, n)] for l, w in zip(m.linux.runs, m.wine.runs)])
                 for n in HARNESS_SIZES]
        plain = [l[u(mp, n, "plain")] / w[u(mp, n, "plain")] for n in HARNESS_SIZES
                 for l, w in zip(m.linux.runs, m.wine.runs)]
        lines.append(f"| {label(mp)} | " + " | ".join(cells) + f" | {span(plain)} |")
    return lines


def host_loop_table(report):
    if not report.host_loop:
        return []
    lines = ["\nA host's scalar loop over 4096 doubles, built without AVX (legacy-encoded SSE2): its time right "
             "after `update`, and after `update` followed by `vzeroupper`, ÷ its time with no call before it:\n",
             "| update before the loop | after update | after update and vzeroupper |\n|---|---:|---:|"]
    for case in report.host_cases:
        lines.append(f"| {label(case[0])}, {elements_for(*case)} elements "
                     f"| {spread(report.host_ratios('after', 'alone', case))} "
                     f"| {spread(report.host_ratios('after_vzeroupper', 'alone', case))} |")
    return lines


ROOFLINE_COLUMNS = [(n, offset) for n in ROOFLINE_SIZES for offset in ROOFLINE_OFFSETS]


def roofline_column_heads():
    return ("| mapping | " + " | ".join(f"{size_label(n)}, {'on a line' if o == 0 else f'+{o} B'}"
                                      for n, o in ROOFLINE_COLUMNS) + " |\n|---|" + "---:|" * len(ROOFLINE_COLUMNS))


def roofline_tables(report):
    """The tables of each set against its roofline, and {chart path: ratios} for its chart."""
    where = report.where
    lines = [f"\nEach kernel set this processor runs, against the roofline of its own register width: per "
             "register of inputs one load and the stores the mapping makes of it, fully unrolled, on the "
             "register grid, non-temporal where the block streams, nothing computed "
             "(`tessolan_kernel_roofline`, which drives each set through the plan `initialize` would make "
             f"with it). Measured on {where}. Ratios of throughput, above 1 = faster than the roofline; "
             "the sets, their rooflines and `update` itself are timed batch by batch in turn."]
    charts = {}
    for set_name in report.sets:
        lines += [f"\n**{set_name}** on {where}, `update`'s writer ÷ the {set_name} roofline:\n",
                  roofline_column_heads()]
        for m in ROOFLINE_MAPPINGS:
            lines.append(f"| {label(m)} | " + " | ".join(spread(report.to_roofline(set_name, m, n, o))
                                                         for n, o in ROOFLINE_COLUMNS) + " |")
        chart = CHART_DIR / f"roofline-{set_name}.svg"
        charts[chart] = {(n, o): [statistics.median(report.to_roofline(set_name, f"block_fill/length:{L}", n, o))
                                  for L in ROOFLINE_LENGTHS] for n, o in ROOFLINE_COLUMNS}
        lines.append(f"\n![block fill ÷ the {set_name} roofline against block length](performance/{chart.name})")
    return lines, charts


def fastest_set_table(report):
    """update's own call against the fastest set, case by case."""
    if not report.sets or not has_update_lines(report):
        return []
    lines = [f"\n`update` itself (the set its plan takes for the case on this processor) ÷ the fastest set for "
             f"the case, median times, on {report.where}; each cell names the fastest set:\n",
             roofline_column_heads()]
    for m in ROOFLINE_MAPPINGS:
        cells = []
        for n, o in ROOFLINE_COLUMNS:
            ratio, fastest = report.update_to_fastest(m, n, o)
            cells.append(f"{ratio:.2f} ({fastest})")
        lines.append(f"| {label(m)} | " + " | ".join(cells) + " |")
    return lines


def reference_tables(report):
    """The writers ÷ memset and ÷ the plain loops."""
    if not report.sets:
        return []
    roof = report.m.roof
    lines = [f"\nThe same writers ÷ memset of the same bytes and ÷ the plain loops, output on a line, on "
             f"{report.where}:\n",
             "| mapping | " + " | ".join(f"{s}, {size_label(n)}" for s in report.sets for n in ROOFLINE_SIZES)
             + " | plain loops ÷ memset, " + ", ".join(size_label(n) for n in ROOFLINE_SIZES) + " |",
             "|---|" + "---:|" * (len(report.sets) * len(ROOFLINE_SIZES) + 1)]
    for m in ROOFLINE_MAPPINGS:
        cells = [f"{spread(report.roofline_to('memset', s, m, n, 0))} / "
                 f"{spread(report.roofline_to('plain', s, m, n, 0), 1)}"
                 for s in report.sets for n in ROOFLINE_SIZES]
        plain = [statistics.median(roof.ratios(roofline_name("memset", m, n, 0), roofline_name("plain", m, n, 0)))
                 for n in ROOFLINE_SIZES]
        lines.append(f"| {label(m)} | " + " | ".join(cells) + " | " + ", ".join(f"{v:.2f}" for v in plain) + " |")
    lines.append("\n(Each cell: ÷ memset / ÷ the plain loops.)")
    return lines


def write_outputs(text, charts):
    for chart, ratios in charts.items():
        set_name = chart.stem.removeprefix("roofline-")
        draw_roofline_chart(chart, set_name, ratios, f"{set_name} on {processor_model()} ({per_core_caches()})")
    replace_between(ROOT / "docs" / "performance.md", TABLES_BEGIN, TABLES_END, text)


def main():
    args = parse_arguments()
    measured = measure(args)
    if args.save:
        measured.save(args.save)
    report = Report(measured)
    header = header_lines(report)
    summary = summary_table(report)
    roofline, charts = roofline_tables(report)
    lines = (header + summary + update_table(report) + windows_table(report) + host_loop_table(report)
             + roofline + fastest_set_table(report) + reference_tables(report))
    text = "\n".join(lines)
    print(text)
    if args.update_docs:
        write_outputs(text, charts)


if __name__ == "__main__":
    main()
