#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Models every kernel set's inner loops on processors this machine is not, with llvm-mca.

Configures a build of each target family with the loops marked
(TESSOLAN_LOOP_MARKERS=ON, src/kernels/loop_markers.h), compiles each kernel
set and its roofline (bench/roofline_loops.h) to assembly with the build's own
command lines, and models every marked loop body on each scheduling model
the set runs on: the kernel's cycles per output element, its roofline's (the
loop of the same register width that only loads and stores), and a compute
roof (the kernel's loop body with its stores taken out: the product and the
permutations alone). A loop's bound is the slower of its two roofs; the
ratio is that bound's cycles ÷ the kernel's, 1 = at the bound. Beside them
each cell gives the kernel body's own port bound (llvm-mca's block
reciprocal throughput: its stores and its compute together), which is
above both roofs where the two share ports.

Prints the tables; with --update-docs also writes them into
docs/performance.md between its modelled-roofline markers and draws one chart
per set (SVG, with matplotlib) into docs/performance/.

usage: model_roofline.py [--build-root DIR] [--update-docs]
"""
import argparse
import json
import pathlib
import re
import shlex
import shutil
import statistics
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
MCA = "llvm-mca-16"
ITERATIONS = 200
CHART_DIR = ROOT / "docs" / "performance"
BEGIN_MARKER = "<!-- modelled roofline: bench/model_roofline.py --update-docs writes what follows -->"
END_MARKER = "<!-- end of modelled roofline -->"

# Each target family: how its build is configured, its sets, and the
# scheduling models each set is modelled on (the processors that run it).
X86_MODELS = ["haswell", "skylake", "skylake-avx512", "znver2", "znver3", "znver4"]
FAMILIES = [
    {"name": "x86-64", "triple": "x86_64", "configure": [],
     "sets": {"sse2": X86_MODELS, "avx2": X86_MODELS, "avx512": ["skylake-avx512", "znver4"]}},
    {"name": "aarch64", "triple": "aarch64",
     "configure": ["--toolchain", str(ROOT / "cmake/toolchains/linux-gnu-cross.cmake"),
                   "-DTESSOLAN_CROSS_TRIPLET=aarch64-linux-gnu"],
     "sets": {"neon": ["cortex-a55", "cortex-a72", "neoverse-n2", "apple-m1", "ampere1"]}},
]
# The kernel loops and the roofline loop each is held against.
ROOFLINE_OF = {"one_to_one": "roofline_one_to_one", "broadcast": "roofline_broadcast",
               "block_fill": "roofline_block_fill", "grid_block_fill": "roofline_block_fill",
               "long_blocks": "roofline_block_fill", "grid_long_blocks": "roofline_block_fill"}
LONG_BLOCK_ROOFLINE_LENGTH = 64


def fail(message):
    sys.exit(f"model_roofline.py: {message}")


def run(command, what):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"{what} failed (exit {done.returncode}): {' '.join(command[:4])} ...\n"
             + (done.stdout + done.stderr)[-3000:])
    return done.stdout


def configure(family, build_root):
    """A build directory of the family with the loops marked; its compile commands by source file."""
    build_dir = build_root / f"model-{family['name']}"
    run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DTESSOLAN_LOOP_MARKERS=ON", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", "-DTESSOLAN_BUILD_TESTS=OFF",
         "-DTESSOLAN_BUILD_BENCHMARKS=OFF", "-DTESSOLAN_BUILD_TOOLS=OFF", "-DTESSOLAN_INSTALL=OFF"]
        + family["configure"], f"configuring the {family['name']} modelling build")
    commands = json.loads((build_dir / "compile_commands.json").read_text())
    return build_dir, {pathlib.Path(c["file"]).resolve(): c for c in commands}


def assembly_of(source, kernel_command, out_dir):
    """source compiled to assembly with the kernel file's command line (its flags, defines, includes)."""
    words = shlex.split(kernel_command["command"])
    compiled, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
        elif word in ("-MD", "-MMD") or pathlib.Path(word).name == pathlib.Path(kernel_command["file"]).name:
            continue
        else:
            compiled.append(word)
    out = out_dir / (source.stem + ".s")
    run(compiled + ["-I", str(ROOT / "bench"), "-S", "-o", str(out), str(source)],
        f"compiling {source.name} to assembly")
    return out.read_text()


REGION = re.compile(r"LLVM-MCA-(BEGIN|END) (\w+) (\d+) (\d+)")


def regions(assembly):
    """{(name, elements, variant): [instruction lines]}, the first copy of each marked body."""
    found, current, body = {}, None, []
    for line in assembly.splitlines():
        match = REGION.search(line)
        if match:
            kind, name, elements, variant = match.groups()
            key = (name, int(elements), int(variant))
            if kind == "BEGIN":
                current, body = key, []
            elif current == key:
                found.setdefault(key, body)
                current = None
            continue
        text = line.split("#")[0].split("//")[0].strip()
        if current and text and not text.startswith(".") and not text.endswith(":"):
            body.append(text)
    return found


def is_store(instruction, triple):
    mnemonic, _, operands = instruction.partition(" ")
    if triple == "aarch64":
        return mnemonic.startswith(("st1", "st2", "st3", "st4", "str", "stp", "stnp", "stur"))
    # AT&T operand order: a store's destination, the last operand, is in memory.
    last = operands.rsplit(",", 1)[-1].strip()
    return "mov" in mnemonic and "(" in last


def modelled(body, triple, cpu):
    """(cycles per pass of body, the body's block reciprocal throughput: its port bound)."""
    if not body:
        return None, None
    done = subprocess.run([MCA, f"-mtriple={triple}", f"-mcpu={cpu}", f"-iterations={ITERATIONS}"],
                          input="\n".join(body) + "\n", capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"{MCA} -mcpu={cpu} failed on:\n" + "\n".join(body[:20]) + "\n" + done.stderr[-2000:])
    match = re.search(r"Total Cycles:\s+(\d+)", done.stdout)
    throughput = re.search(r"Block RThroughput:\s+([\d.]+)", done.stdout)
    if not match or not throughput:
        fail(f"{MCA} -mcpu={cpu}: no 'Total Cycles' or 'Block RThroughput' in its report")
    return int(match.group(1)) / ITERATIONS, float(throughput.group(1))


def cycles_per_pass(body, triple, cpu):
    return modelled(body, triple, cpu)[0]


def loop_label(name, elements, variant, lanes):
    stream = variant % 2 == 1
    suffix = ", streaming" if stream else ""
    if name in ("block_fill", "grid_block_fill"):
        length = elements // lanes
        grid = f" on the grid, shift {(variant // 2) % 16}" if name == "grid_block_fill" else ""
        return f"block fill, length {length}{grid}{suffix}"
    return {"one_to_one": "one-to-one", "broadcast": "broadcast", "long_blocks": "long blocks",
            "grid_long_blocks": "long blocks on the grid"}[name] + suffix


def roofline_key(name, elements, variant, lanes):
    stream = variant % 2
    if name in ("block_fill", "grid_block_fill"):
        length = elements // lanes
        return ("roofline_block_fill", elements, length * 2 + stream)
    if name in ("long_blocks", "grid_long_blocks"):
        length = LONG_BLOCK_ROOFLINE_LENGTH
        return ("roofline_block_fill", length * lanes, length * 2 + stream)
    return (ROOFLINE_OF[name], lanes, stream)


def lanes_of(kernel_regions):
    """Elements per register: one-to-one's body is four registers."""
    for (name, elements, _variant) in kernel_regions:
        if name == "one_to_one":
            return elements // 4
    fail("no one-to-one loop among the marked regions")


def model_set(family, set_name, models, commands, out_dir):
    kernel_source = (ROOT / "src" / "kernels" / f"{set_name}.cpp").resolve()
    if kernel_source not in commands:
        fail(f"{kernel_source} is not in the {family['name']} build's compile commands")
    command = commands[kernel_source]
    kernel = regions(assembly_of(kernel_source, command, out_dir))
    roofline = regions(assembly_of(ROOT / "bench" / f"roofline_{set_name}.cpp", command, out_dir))
    lanes = lanes_of(kernel)
    rows = []
    triple = family["triple"]
    for key in sorted(kernel, key=lambda k: (list(ROOFLINE_OF).index(k[0]), k[2], k[1])):
        name, elements, variant = key
        if variant % 2 == 1 and name != "one_to_one" and name != "broadcast":
            continue  # the streaming copies of the block-fill loops differ only in the store instruction
        roof_key = roofline_key(name, elements, variant, lanes)
        if roof_key not in roofline:
            continue  # lengths the roofline has no unrolled loop for
        body = kernel[key]
        compute = [i for i in body if not is_store(i, triple)]
        per_model = {}
        for cpu in models:
            k, p = modelled(body, triple, cpu)
            k, p = k / elements, p / elements
            r = cycles_per_pass(roofline[roof_key], triple, cpu) / roof_key[1]
            c = cycles_per_pass(compute, triple, cpu)
            c = c / elements if c is not None else 0.0
            per_model[cpu] = (k, r, c, p)
        rows.append((loop_label(name, elements, variant, lanes), per_model))
    return rows


def ratio(k, r, c, _p=None):
    return max(r, c) / k


# The body's port bound counts as binding where it is this far above both roofs.
SHARED_PORTS = 1.05


def bound(r, c, p):
    roof = "compute" if c > r else "stores"
    return roof + ", shared ports" if p > SHARED_PORTS * max(r, c) else roof


def set_table(set_name, models, rows):
    lines = [f"\n**{set_name}**, modelled: the kernel's cycles per output element, its roofline's, its "
             "compute roof's and its own port bound, and the slower roof ÷ the kernel (1 = at its bound):\n",
             "| loop | " + " | ".join(models) + " |", "|---|" + "---:|" * len(models)]
    for label_text, per_model in rows:
        cells = []
        for cpu in models:
            k, r, c, p = per_model[cpu]
            cells.append(f"{k:.3f} / {r:.3f} / {c:.3f} / {p:.3f}: **{ratio(k, r, c):.2f}** {bound(r, c, p)}")
        lines.append(f"| {label_text} | " + " | ".join(cells) + " |")
    lines.append(f"\n![modelled {set_name} loops ÷ their bound](performance/modelled-{set_name}.svg)")
    return lines


def draw_chart(path, set_name, models, rows):
    try:
        import matplotlib
    except ImportError:
        fail(f"the charts need matplotlib, which {sys.executable} cannot import: install Debian's "
             "python3-matplotlib and run the script with /usr/bin/python3")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    plt.rcParams["svg.fonttype"] = "none"
    plt.rcParams["svg.hashsalt"] = "tessolan"
    figure, axes = plt.subplots(figsize=(9, 4.5))
    positions = list(range(len(rows)))
    for cpu in models:
        axes.plot(positions, [ratio(*per_model[cpu]) for _, per_model in rows], marker="o", label=cpu)
    axes.axhline(1.0, color="grey", linewidth=0.8)
    axes.axhline(0.9, color="grey", linewidth=0.8, linestyle=":")
    axes.set_xticks(positions, [text for text, _ in rows], rotation=75, fontsize=6, ha="right")
    axes.set_ylabel("slower roof ÷ kernel (modelled)")
    highest = max(ratio(*per_model[cpu]) for _, per_model in rows for cpu in models)
    axes.set_ylim(0, max(1.3, highest * 1.05))
    axes.set_title(f"{set_name}: modelled with {MCA}", fontsize=9)
    axes.legend(fontsize=7, loc="lower left")
    figure.tight_layout()
    path.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(path, format="svg", metadata={"Date": None})
    plt.close(figure)


def replace_between(path, text):
    content = path.read_text()
    begin, end = content.find(BEGIN_MARKER), content.find(END_MARKER)
    if begin < 0 or end < begin:
        fail(f"{path}: no '{BEGIN_MARKER}' line followed by '{END_MARKER}'")
    path.write_text(content[:begin + len(BEGIN_MARKER)] + "\n" + text + "\n" + content[end:])


def tool_version():
    first = run([MCA, "--version"], f"{MCA} --version").strip().splitlines()
    return next((line.strip() for line in first if "version" in line), first[0].strip())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-root", type=pathlib.Path, default=ROOT / "build",
                        help="where the modelling builds are configured (default build/)")
    parser.add_argument("--update-docs", action="store_true",
                        help="write the tables into docs/performance.md and draw the charts")
    args = parser.parse_args()
    if shutil.which(MCA) is None:
        fail(f"{MCA} not found (Debian package llvm-16)")
    lines = [f"Modelled, not measured: {tool_version()}, {ITERATIONS} iterations of each marked loop body, "
             "the kernels compiled by each family's release build with the loops marked. Each cell: kernel / "
             "roofline / compute roof / port bound in cycles per output element, then the slower roof ÷ the "
             "kernel and which roof that is; \"shared ports\" where the body's port bound (its stores and its "
             "compute on the ports they share) is more than 5 % above both roofs. The streaming copies of the "
             "block-fill loops differ only in their store instruction and are left out; block lengths the "
             "roofline has no unrolled loop for are left out."]
    charts = {}
    for family in FAMILIES:
        build_dir, commands = configure(family, args.build_root.resolve())
        out_dir = build_dir / "assembly"
        out_dir.mkdir(parents=True, exist_ok=True)
        for set_name, models in family["sets"].items():
            rows = model_set(family, set_name, models, commands, out_dir)
            lines += set_table(set_name, models, rows)
            charts[CHART_DIR / f"modelled-{set_name}.svg"] = (set_name, models, rows)
    text = "\n".join(lines)
    print(text)
    if args.update_docs:
        for path, (set_name, models, rows) in charts.items():
            draw_chart(path, set_name, models, rows)
        replace_between(ROOT / "docs" / "performance.md", text)


if __name__ == "__main__":
    main()
