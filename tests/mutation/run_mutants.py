#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Plants each mistake of a list (mutants.txt unless --mutants names
another, such as fresh-mutants.txt) alone in a scratch clone of the
committed tree and reports which tier catches it:

  1. the README's test command (cmake --workflow --preset test);
  2. then, for what survives, the cross suites (.ci/run-cross-suite);
  3. then, for what still survives, a bounded run of the fuzzer.

A mutant is caught when its tier fails. Each mutant's text must occur
exactly once in its file; one that no longer does is reported as stale, so
that the table is kept in step with the code.

usage: tests/mutation/run_mutants.py [--mutants FILE] [--jobs N] [--cross all|TARGET,...]
           [--fuzz SECONDS] [--only ID,...] [--scratch DIR] [--keep]
       tests/mutation/run_mutants.py --check [--tree DIR]

--check plants nothing and builds nothing: it applies every mutant of every
list in tests/mutation (*mutants.txt) to the text of the tree (the source
root, or DIR), and fails, naming each mutant and where its text went, when
one no longer applies exactly once.
"""
import argparse
import concurrent.futures
import difflib
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))


def cross_platforms():
    """The platforms of packaging/platforms whose suite is .ci/run-cross-suite."""
    out = subprocess.run(["sh", "-c", ". packaging/platform-facts.sh && cross_suite_platforms"], cwd=SOURCE,
                         check=True, capture_output=True, text=True).stdout
    return out.split()


def read_mutants(path):
    """Blocks of 'key: value' lines separated by blank lines; keys id, file,
    old, new, what. In old and new, <NL> stands for a line break."""
    mutants, block = [], {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f.read().splitlines() + [""], start=1):
            if line.startswith("#"):
                continue
            if not block and line.strip():
                block["line"] = number
            if not line.strip():
                if block:
                    missing = {"id", "file", "old", "new", "what"} - block.keys()
                    if missing:
                        sys.exit(f"{path}: mutant {block.get('id', '?')} lacks {', '.join(sorted(missing))}")
                    mutants.append(block)
                    block = {}
                continue
            key, _, value = line.partition(": ")
            if key in ("old", "new"):
                value = value.replace("<NL>", "\n")
            block[key] = value
    return mutants


def check_lists(tree):
    """Applies every mutant of every list, as text, to the files of TREE;
    returns one message for each that does not apply exactly once."""
    problems = []
    try:  # the tracked files, searched for a mutant's text that moved
        tracked = subprocess.run(["git", "-C", tree, "ls-files"], capture_output=True, text=True).stdout.split()
    except OSError:
        tracked = []
    texts = {}

    def text_of(name):
        if name not in texts:
            try:
                with open(os.path.join(tree, name), encoding="utf-8") as f:
                    texts[name] = f.read()
            except (OSError, UnicodeDecodeError):
                texts[name] = None
        return texts[name]

    for path in sorted(glob.glob(os.path.join(HERE, "*mutants.txt"))):
        where = os.path.relpath(path, SOURCE)
        seen = {}
        for m in read_mutants(path):
            at = f"{where}:{m['line']}: mutant {m['id']}"
            if m["id"] in seen:
                problems.append(f"{at}: the same id as the mutant at line {seen[m['id']]}")
            seen.setdefault(m["id"], m["line"])
            if m["old"] == m["new"]:
                problems.append(f"{at}: its new text is its old text, so it plants nothing")
                continue
            text = text_of(m["file"])
            if text is None:
                problems.append(f"{at}: {m['file']} is not in the tree (old text {m['old']!r})")
                continue
            count = text.count(m["old"])
            if count == 1:
                continue
            if count == 0:
                elsewhere = [name for name in tracked if name != m["file"] and not name.startswith("tests/mutation/")
                             and m["old"] in (text_of(name) or "")]
                if elsewhere:
                    hint = f"; it now occurs in {', '.join(elsewhere[:5])}"
                else:
                    first = m["old"].split("\n")[0].strip()
                    lines = [line.strip() for line in text.splitlines()]
                    close = difflib.get_close_matches(first, lines, n=1, cutoff=0.6)
                    hint = (f"; its closest line there is {lines.index(close[0]) + 1}: {close[0]!r}" if close
                            else "; nothing like it is left there")
                problems.append(f"{at}: {m['file']} no longer holds its old text {m['old']!r}{hint}")
            else:
                lines = [str(text.count("\n", 0, i) + 1) for i in find_all(text, m["old"])]
                problems.append(f"{at}: {m['file']} holds its old text {m['old']!r} {count} times "
                                f"(lines {', '.join(lines)}); it must hold it once, so lengthen the text")
    return problems


def find_all(text, part):
    start = text.find(part)
    while start != -1:
        yield start
        start = text.find(part, start + 1)


def run(command, cwd, log, timeout, env=None):
    with open(log, "ab") as out:
        out.write(("\n$ " + " ".join(command) + "\n").encode())
        out.flush()
        try:
            return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                  timeout=timeout, env=env).returncode
        except subprocess.TimeoutExpired:
            out.write(b"\n(timed out)\n")
            return "timeout"


def failed_tests(log):
    """The names ctest lists as failed, from the last listing in the log."""
    names = []
    with open(log, encoding="utf-8", errors="replace") as f:
        text = f.read()
    listing = text.rsplit("The following tests FAILED:", 1)
    if len(listing) == 2:
        for line in listing[1].splitlines()[1:]:
            m = re.match(r"\s*\d+ - (\S+)", line)
            if not m:
                break
            names.append(m.group(1))
    return names


def summary(names, fallback):
    if not names:
        return fallback
    shown = ", ".join(names[:2])
    return f"{shown} (+{len(names) - 2})" if len(names) > 2 else shown


def plant(mutant, commit, scratch):
    clone = os.path.join(scratch, mutant["id"])
    shutil.rmtree(clone, ignore_errors=True)
    subprocess.run(["git", "clone", "-q", "--shared", "--no-checkout", SOURCE, clone], check=True)
    subprocess.run(["git", "-C", clone, "checkout", "-q", commit], check=True)
    path = os.path.join(clone, mutant["file"])
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if text.count(mutant["old"]) != 1:
        return clone, False
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(mutant["old"], mutant["new"]))
    return clone, True


def try_mutant(mutant, commit, options):
    started = time.time()
    result = {"id": mutant["id"], "file": mutant["file"], "what": mutant["what"], "readme": "—", "cross": "—",
              "fuzz": "—"}
    clone, planted = plant(mutant, commit, options.scratch)
    log = os.path.join(options.scratch, mutant["id"] + ".log")
    if os.path.exists(log):
        os.remove(log)
    if not planted:
        result["readme"] = "stale: text not found once"
        return result
    env = dict(os.environ)
    env.pop("CI", None)  # warnings stay warnings: a mutant is judged by behaviour
    env["CMAKE_BUILD_PARALLEL_LEVEL"] = str(options.build_jobs)

    status = run(["cmake", "--workflow", "--preset", "test"], clone, log, 1800, env)
    if status != 0:
        names = failed_tests(log)
        with open(log, encoding="utf-8", errors="replace") as f:
            reached_tests = "Executing workflow step 3 of 3" in f.read()
        result["readme"] = "caught: " + summary(names, "tests fail") if reached_tests else "does not build"
        return finish(result, clone, options, started)
    result["readme"] = "survives"

    if options.cross:
        result["cross"] = "survives"
        for target in options.cross:
            status = run(["sh", ".ci/run-cross-suite", clone, target], clone, log, 1800, env)
            if status not in (0, 77):
                result["cross"] = f"caught: {target}: " + summary(failed_tests(log), "fails")
                return finish(result, clone, options, started)

    if options.fuzz:
        result["fuzz"] = "survives"
        if run(["cmake", "--preset", "fuzz"], clone, log, 600, env) != 0 or \
                run(["cmake", "--build", "--preset", "fuzz", "--target", "tessolan_fuzz_update"], clone, log,
                    1800, env) != 0:
            result["fuzz"] = "does not build"
            return finish(result, clone, options, started)
        corpus = tempfile.mkdtemp(dir=options.scratch, prefix=mutant["id"] + "-corpus-")
        status = run([os.path.join(clone, "build", "fuzz", "bin", "tessolan_fuzz_update"),
                      f"-max_total_time={options.fuzz}", "-timeout=10",
                      f"-artifact_prefix={corpus}/", corpus, os.path.join(clone, "tests", "fuzz", "corpus")],
                     clone, log, options.fuzz + 600, env)
        shutil.rmtree(corpus, ignore_errors=True)
        if status != 0:
            result["fuzz"] = "caught"
    return finish(result, clone, options, started)


def finish(result, clone, options, started):
    result["seconds"] = int(time.time() - started)
    if not options.keep:
        shutil.rmtree(clone, ignore_errors=True)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mutants", default=os.path.join(HERE, "mutants.txt"),
                        help="the list of mistakes (default mutants.txt beside this script)")
    parser.add_argument("--jobs", type=int, default=4, help="mutants at once (default 4)")
    parser.add_argument("--build-jobs", type=int, default=3, help="compilers per mutant (default 3)")
    parser.add_argument("--cross", default="", help="'all' or targets of .ci/run-cross-suite, comma-separated")
    parser.add_argument("--fuzz", type=int, default=0, help="seconds of fuzzing for what survives (default none)")
    parser.add_argument("--only", default="", help="mutant ids, comma-separated")
    parser.add_argument("--scratch", default=os.path.join(tempfile.gettempdir(), "tessolan-mutants"))
    parser.add_argument("--keep", action="store_true", help="keep each scratch clone")
    parser.add_argument("--check", action="store_true",
                        help="only check that every mutant of every list applies exactly once")
    parser.add_argument("--tree", default=SOURCE, help="with --check, the tree to apply them to")
    options = parser.parse_args()
    if options.check:
        problems = check_lists(options.tree)
        for problem in problems:
            print(problem)
        if problems:
            print(f"{len(problems)} mutant(s) no longer apply exactly once: re-home each where its code now lives")
            sys.exit(1)
        print("ok: every mutant of tests/mutation/*mutants.txt applies exactly once")
        return
    options.cross = cross_platforms() if options.cross == "all" else [t for t in options.cross.split(",") if t]
    os.makedirs(options.scratch, exist_ok=True)

    mutants = read_mutants(options.mutants)
    if options.only:
        wanted = set(options.only.split(","))
        mutants = [m for m in mutants if m["id"] in wanted]
    commit = subprocess.run(["git", "-C", SOURCE, "rev-parse", "HEAD"], check=True, capture_output=True,
                            text=True).stdout.strip()
    if subprocess.run(["git", "-C", SOURCE, "diff", "--quiet", "HEAD"]).returncode != 0:
        print("note: uncommitted changes are not in the clones; the mutants run on " + commit[:12], file=sys.stderr)

    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        futures = {pool.submit(try_mutant, m, commit, options): m for m in mutants}
        for future in concurrent.futures.as_completed(futures):
            r = future.result()
            results.append(r)
            print(f"{r['id']}: {r['readme']} | {r['cross']} | {r['fuzz']} ({r.get('seconds', 0)} s)",
                  file=sys.stderr, flush=True)

    order = {m["id"]: i for i, m in enumerate(mutants)}
    results.sort(key=lambda r: order[r["id"]])
    print(f"Mutants planted in {commit[:12]}; logs in {options.scratch}.\n")
    print("| mutant | file | mistake | README test command | + cross suites | + fuzzing |")
    print("|---|---|---|---|---|---|")
    for r in results:
        print(f"| {r['id']} | `{r['file']}` | {r['what']} | {r['readme']} | {r['cross']} | {r['fuzz']} |")
    for area in ("src/", "tools/"):
        mine = [r for r in results if r["file"].startswith(area) and not r["readme"].startswith(("stale", "does not"))]
        if mine:
            first = sum(r["readme"].startswith("caught") for r in mine)
            second = first + sum(r["cross"].startswith("caught") for r in mine)
            third = second + sum(r["fuzz"].startswith("caught") for r in mine)
            print(f"\n{area}: {len(mine)} mutants; caught by the README command {first}, "
                  f"with the cross suites {second}, with fuzzing {third}", end="")
    print()


if __name__ == "__main__":
    main()
