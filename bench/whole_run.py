#!/usr/bin/env python3
"""Whole-process cost of the test program beside a minimal C program that
leaves the same four files (bench/minimal_writer.c).

    bench/whole_run.py [--program build/fMaponiA3_test_4x4_2] [--runs 25]

Nothing of the project is built: the program is the one already built. The C
reference and the measuring runner (bench/whole_run_runner.c) are compiled
with cc into a scratch directory. Both programs first run once each to check
that their files agree byte for byte; then the runner runs them interleaved,
each run in a fresh empty directory, and reports per run the wall time (fork
to the return of wait4), the CPU time and the max RSS that wait4 gives. The
medians, the spread between the quartiles and the ratios are printed, with
the targets: wall time at most 3x and peak memory at most 4x the C program's.
"""
import argparse
import filecmp
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FILES = ("Slater_old.dat", "Slater_old_inv.dat", "Slater.dat", "Slater_inv.dat")
TARGETS = (("wall time", "wall", 3.0), ("peak memory", "rss", 4.0))


def compile_c(source, output, extra):
    compiler = os.environ.get("CC", "cc")
    command = [compiler, "-O2", "-o", output, os.path.join(HERE, source)] + extra
    # A static runner holds less memory, and a child's max RSS is never below
    # what its process held before exec; fall back to a dynamic link.
    if "-static" in extra and subprocess.run(command, capture_output=True).returncode == 0:
        return
    subprocess.run([c for c in command if c != "-static"], check=True)


def check_same_files(programs, scratch):
    directories = []
    for program in programs:
        directory = tempfile.mkdtemp(dir=scratch)
        result = subprocess.run([program], cwd=directory, capture_output=True)
        if result.returncode != 0 or result.stdout or result.stderr:
            sys.exit(f"{program} did not run cleanly (status {result.returncode})")
        directories.append(directory)
    for name in FILES:
        if not filecmp.cmp(*(os.path.join(d, name) for d in directories), shallow=False):
            sys.exit(f"the two programs write different {name}")


def measure(runner, programs, runs, scratch):
    output = subprocess.run([runner, str(runs), scratch] + programs, check=True, capture_output=True, text=True)
    samples = [{"wall": [], "cpu": [], "rss": []} for _ in programs]
    for line in output.stdout.splitlines():
        index, wall_ns, cpu_ns, rss_kib, status = map(int, line.split())
        if status != 0:
            sys.exit(f"{programs[index]} ended with status {status}")
        samples[index]["wall"].append(wall_ns / 1e6)
        samples[index]["cpu"].append(cpu_ns / 1e6)
        samples[index]["rss"].append(rss_kib / 1024)
    return samples


def median_and_spread(values):
    quartiles = statistics.quantiles(values, n=4)
    return statistics.median(values), quartiles[2] - quartiles[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "fMaponiA3_test_4x4_2"))
    parser.add_argument("--runs", type=int, default=25, help="runs of each program (at least 20)")
    arguments = parser.parse_args()
    if arguments.runs < 20:
        parser.error("--runs must be at least 20")
    program = os.path.abspath(arguments.program)
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} is not built: run the README's first command")

    with tempfile.TemporaryDirectory() as scratch:
        reference = os.path.join(scratch, "minimal_writer")
        runner = os.path.join(scratch, "whole_run_runner")
        compile_c("minimal_writer.c", reference, ["-lm"])
        compile_c("whole_run_runner.c", runner, ["-static"])
        programs = [program, reference]
        check_same_files(programs, scratch)
        samples = measure(runner, programs, arguments.runs, scratch)

    names = [os.path.basename(program), "minimal C (stdio)"]
    print(f"Whole runs, {arguments.runs} of each, interleaved: median (spread between the quartiles)")
    print(f"{'':22}{'wall ms':>18}{'CPU ms':>18}{'max RSS MiB':>18}")
    medians = []
    for name, sample in zip(names, samples):
        row = {key: median_and_spread(values) for key, values in sample.items()}
        medians.append({key: value[0] for key, value in row.items()})
        cells = "".join(f"{row[key][0]:>10.2f} ({row[key][1]:4.2f})" for key in ("wall", "cpu", "rss"))
        print(f"{name:22}{cells}")
    ratios = {key: medians[0][key] / medians[1][key] for key in ("wall", "cpu", "rss")}
    print(f"{'ratio':22}" + "".join(f"{ratios[key]:>17.2f}x" for key in ("wall", "cpu", "rss")))
    for label, key, limit in TARGETS:
        verdict = "met" if ratios[key] <= limit else "NOT met"
        print(f"target: {label} at most {limit:g}x the minimal C program's: {ratios[key]:.2f}x, {verdict}")


if __name__ == "__main__":
    main()
