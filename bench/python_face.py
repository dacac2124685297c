#!/usr/bin/env python3
"""What the Python package costs beside the C entry and beside numpy, and
what a stack gains from threads, with the targets met or not.

    bench/python_face.py [--build build] [--rounds 11] [--cpus 0-14]

Nothing of the project is built: the package is the one in <build>/python,
the kernel's library the one it loads. A small C helper
(bench/python_call_timing.c) is compiled with cc into a scratch directory
to time SM_update from C. Every comparison interleaves its two sides round
by round and reports the medians over the rounds and how far the rounds
spread (lowest .. highest). Single calls run pinned to the least busy CPU
of --cpus (by default every CPU the process may use), threads on all of
them: on a shared machine, eight threads pinned to eight CPUs wait whole
scheduler periods (12 ms measured here) behind another program on any one
of them, where unpinned threads move to an idle CPU. numpy's BLAS runs on
one thread.

  1. per-call overhead at n = 4, m = 1: update() against SM_update from C;
     target: at most 1 us more;
  2. update() against numpy.linalg.inv of the new matrix, n = 4 .. 256,
     m = 1 and 2; target: update() faster at every n >= 4;
  3. a stack of 4,096 walkers at n = 16, m = 1: update_stack on 8 threads
     against a loop of update() on the stack's views (and, for
     information, on arrays made beforehand); target: at least 5x the
     throughput;
  4. a stack at n = 64, m = 8: update_stack on 8 threads against 1;
     target: a speed-up of at least 0.7 * 8.
"""
import argparse
import ctypes
import os
import statistics
import subprocess
import sys
import tempfile
import time

os.environ["OPENBLAS_NUM_THREADS"] = "1"  # before numpy loads its BLAS

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


def idlest_cpus(cpus, count, seconds=1.0):
    """The `count` CPUs of `cpus` that were the least busy over the last
    `seconds`."""
    def busy_and_total():
        times = {}
        with open("/proc/stat") as stat:
            for line in stat:
                name, *fields = line.split()
                if name.startswith("cpu") and name[3:].isdigit():
                    values = list(map(int, fields))
                    times[int(name[3:])] = (sum(values) - values[3] - values[4], sum(values))
        return times
    before = busy_and_total()
    time.sleep(seconds)
    after = busy_and_total()
    load = {cpu: (after[cpu][0] - before[cpu][0]) / max(1, after[cpu][1] - before[cpu][1])
            for cpu in after if cpu in cpus}
    return sorted(sorted(load, key=load.get)[:count])


def parse_cpus(text):
    if text is None:
        return sorted(os.sched_getaffinity(0))
    cpus = []
    for part in text.split(","):
        low, _, high = part.partition("-")
        cpus.extend(range(int(low), int(high or low) + 1))
    return cpus


def kernel_library(build):
    return os.path.join(build, "kernel", "entries", "libsherman_morrison.so")


def load_c_timing(build, scratch):
    output = os.path.join(scratch, "python_call_timing.so")
    library_folder = os.path.dirname(kernel_library(build))
    subprocess.run([os.environ.get("CC", "cc"), "-O2", "-shared", "-fPIC", "-o", output,
                    os.path.join(HERE, "python_call_timing.c"),
                    "-I", os.path.join(SOURCE, "kernel", "include"),
                    # the headers the build generates (the version)
                    "-I", os.path.join(build, "kernel", "include", "generated"),
                    "-L", library_folder, "-lsherman_morrison",
                    "-Wl,-rpath," + library_folder], check=True)
    timing = ctypes.CDLL(output).sm_time_update_pairs
    pointer = ctypes.c_void_p
    timing.argtypes = [pointer, ctypes.c_uint32, ctypes.c_uint32, pointer, pointer, pointer,
                       ctypes.c_long]
    timing.restype = ctypes.c_double
    return timing


def spread(values, scale=1.0, unit=""):
    low, mid, high = min(values) * scale, statistics.median(values) * scale, max(values) * scale
    return f"{mid:8.3f}{unit} ({low:.3f} .. {high:.3f})"


def verdict(met):
    return "met" if met else "NOT MET"


def problem(np, seed, n, m, walkers=None):
    """Well-conditioned inverses (I + noise), small updates and distinct
    columns, one set per walker when `walkers` is given."""
    rng = np.random.default_rng(seed)
    count = walkers or 1
    inverses = np.eye(n) + rng.uniform(-0.5, 0.5, (count, n, n)) / np.sqrt(n) / 4
    updates = rng.uniform(-0.1, 0.1, (count, n, m))
    columns = np.array([rng.choice(n, size=m, replace=False) for _ in range(count)])
    if walkers is None:
        return np.asfortranarray(inverses[0]), np.asfortranarray(updates[0]), columns[0]
    stack = np.empty((count, n, n)).swapaxes(1, 2)
    stack[:] = inverses
    return stack, np.ascontiguousarray(updates.swapaxes(1, 2)).swapaxes(1, 2), columns


def time_pairs(sm, inverse, plus, minus, columns, pairs):
    update = sm.update
    start = time.perf_counter()
    for _ in range(pairs):
        update(inverse, plus, columns)
        update(inverse, minus, columns)
    return (time.perf_counter() - start) / (2 * pairs)


def overhead(np, sm, timing, rounds):
    print("1. one call at n = 4, m = 1, microseconds per call, median (lowest .. highest):")
    inverse, plus, columns = problem(np, 1, 4, 1)
    minus = np.asfortranarray(-plus)
    index = (columns + 1).astype(np.uint32)
    c_inverse = inverse.copy(order="F")
    pairs = 20000
    c_times, python_times = [], []
    for _ in range(rounds):
        c_times.append(timing(c_inverse.ctypes.data, 4, 1, plus.ctypes.data, minus.ctypes.data,
                              index.ctypes.data, pairs) * 1e-9)
        python_times.append(time_pairs(sm, inverse, plus, minus, list(columns), pairs))
    differences = [p - c for p, c in zip(python_times, c_times)]
    print(f"   SM_update from C      {spread(c_times, 1e6)}")
    print(f"   update() from Python  {spread(python_times, 1e6)}")
    print(f"   difference            {spread(differences, 1e6)}")
    extra = statistics.median(differences) * 1e6
    print(f"   target: at most 1 us more than C: {extra:.3f} us: {verdict(extra <= 1.0)}")


def against_inv(np, sm, rounds):
    print("2. update() against numpy.linalg.inv(S_new), microseconds per call, median:")
    met = True
    for m in (1, 2):
        for n in (4, 8, 16, 32, 64, 128, 256):
            inverse, plus, columns = problem(np, 2 + n, n, m)
            minus = np.asfortranarray(-plus)
            matrix = np.linalg.inv(inverse)
            matrix[:, columns] += plus
            pairs = max(20, 20000 // (n * n // 16 + 1))
            ours, numpys = [], []
            for _ in range(rounds):
                ours.append(time_pairs(sm, inverse, plus, minus, list(columns), pairs))
                start = time.perf_counter()
                for _ in range(2 * pairs):
                    np.linalg.inv(matrix)
                numpys.append((time.perf_counter() - start) / (2 * pairs))
            ratios = [b / a for a, b in zip(ours, numpys)]
            faster = statistics.median(ratios) > 1.0
            met = met and faster
            print(f"   m = {m}, n = {n:3d}: update() {spread(ours, 1e6)}, inv {spread(numpys, 1e6)}, "
                  f"inv / update() {spread(ratios)}")
    print(f"   target: update() faster than inv at every n >= 4: {verdict(met)}")


def stack_pass(sm, inverses, signed_updates, columns, threads):
    start = time.perf_counter()
    for updates in signed_updates:
        outcome = sm.update_stack(inverses, updates, columns, threads=threads)
        assert not outcome.status.any()
    return (time.perf_counter() - start) / len(signed_updates)


def loop_pass(sm, inverses, signed_updates, columns):
    """The loop a user holding the stack writes: update() on each walker's
    views of the three arrays."""
    update = sm.update
    start = time.perf_counter()
    for updates in signed_updates:
        for w in range(len(columns)):
            update(inverses[w], updates[w], columns[w])
    return (time.perf_counter() - start) / len(signed_updates)


def prepared_loop_pass(sm, walkers):
    """update() once per walker on arrays made beforehand: the calls alone."""
    update = sm.update
    start = time.perf_counter()
    for one_sign in walkers:
        for inverse, updates, columns in one_sign:
            update(inverse, updates, columns)
    return (time.perf_counter() - start) / len(walkers)


def stacks(np, sm, rounds, cpus, single):
    walkers, threads = 4096, 8
    print(f"3. a stack of {walkers} walkers at n = 16, m = 1: milliseconds per pass, median:")
    inverses, updates, columns = problem(np, 3, 16, 1, walkers)
    signed = [updates, -updates]
    walker_arrays = [[(inverses[w], u[w], [int(c) for c in columns[w]]) for w in range(walkers)]
                     for u in signed]
    loops, prepared, singles, stacked = [], [], [], []
    for _ in range(rounds):
        os.sched_setaffinity(0, single)
        loops.append(loop_pass(sm, inverses, signed, columns))
        prepared.append(prepared_loop_pass(sm, walker_arrays))
        singles.append(stack_pass(sm, inverses, signed, columns, 1))
        os.sched_setaffinity(0, cpus)
        stacked.append(stack_pass(sm, inverses, signed, columns, threads))
    gains = [a / b for a, b in zip(loops, stacked)]
    prepared_gains = [a / b for a, b in zip(prepared, stacked)]
    print(f"   loop of update() on the stack's views  {spread(loops, 1e3)}")
    print(f"   loop of update() on arrays made before {spread(prepared, 1e3)}")
    print(f"   update_stack, 1 thread                 {spread(singles, 1e3)}")
    print(f"   update_stack, {threads} threads               {spread(stacked, 1e3)}")
    gain = statistics.median(gains)
    print(f"   target: at least 5x the throughput of the loop on the stack's views: {gain:.1f}x "
          f"({min(gains):.1f} .. {max(gains):.1f}): {verdict(gain >= 5.0)}")
    gain = statistics.median(prepared_gains)
    print(f"   (beside the loop on arrays made before: {gain:.1f}x "
          f"({min(prepared_gains):.1f} .. {max(prepared_gains):.1f}))")

    walkers = 1024
    print(f"4. a stack of {walkers} walkers at n = 64, m = 8: milliseconds per pass, median:")
    inverses, updates, columns = problem(np, 4, 64, 8, walkers)
    signed = [updates, -updates]
    ones, manys = [], []
    for _ in range(rounds):
        ones.append(stack_pass(sm, inverses, signed, columns, 1))
        manys.append(stack_pass(sm, inverses, signed, columns, threads))
    speedups = [a / b for a, b in zip(ones, manys)]
    print(f"   update_stack, 1 thread    {spread(ones, 1e3)}")
    print(f"   update_stack, {threads} threads  {spread(manys, 1e3)}")
    speedup = statistics.median(speedups)
    print(f"   target: a speed-up of at least {0.7 * threads:.1f}: {speedup:.2f} "
          f"({min(speedups):.2f} .. {max(speedups):.2f}): {verdict(speedup >= 0.7 * threads)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--cpus", help="CPUs to run on, such as 0-14 (default: all the "
                                       "process may use); threads use all of them, single "
                                       "calls the least busy")
    arguments = parser.parse_args()
    cpus = parse_cpus(arguments.cpus)
    if len(cpus) < 8:
        sys.exit("python_face.py: the stack targets need 8 CPUs (--cpus)")
    single = idlest_cpus(cpus, 1)
    print("threads on CPUs", ",".join(map(str, cpus)), "; single calls on CPU", single[0])
    sys.path.insert(0, os.path.join(os.path.abspath(arguments.build), "python"))
    import numpy as np
    import sherman_morrison as sm

    # The OpenMP threads are made at the first threaded call and keep the
    # CPUs their creator had: all of them.
    os.sched_setaffinity(0, cpus)
    sm.update_stack(*problem(np, 0, 4, 1, 64), threads=8)
    with tempfile.TemporaryDirectory() as scratch:
        timing = load_c_timing(os.path.abspath(arguments.build), scratch)
        os.sched_setaffinity(0, single)
        overhead(np, sm, timing, arguments.rounds)
        against_inv(np, sm, arguments.rounds)
        stacks(np, sm, arguments.rounds, cpus, single)


if __name__ == "__main__":
    main()
