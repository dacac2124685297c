"""update_batch in a forked child, after the parent ran a batch on several
threads: the parent's threads are gone in the child, which starts its own
and returns, by os.fork() and through multiprocessing's fork start; for
real problems and for complex ones, which run through the complex batch."""
import multiprocessing
import os
import signal
import time

import numpy as np
import pytest

import sherman_morrison as sm
from conftest import random_problem, same_bits


KINDS = ["real", "complex"]


def population(kind, count=24, n=10, m=3):
    problems = [random_problem(300 + w, n, m) for w in range(count)]
    if kind == "complex":
        problems = [(np.asfortranarray(inverse, dtype=np.complex128),
                     np.asfortranarray(updates * (1.0 + 0.5j)), columns)
                    for inverse, updates, columns in problems]
    return problems


def updated_bits_right(problems, threads):
    """Runs the batch on copies and checks every inverse against update()."""
    batched = [(np.asfortranarray(inverse.copy()), updates, columns)
               for inverse, updates, columns in problems]
    alone = [(np.asfortranarray(inverse.copy()), updates, columns)
             for inverse, updates, columns in problems]
    sm.update_batch(batched, threads=threads)
    for (inverse, updates, columns), (batch_inverse, _, _) in zip(alone, batched):
        sm.update(inverse, updates, columns)
        if not same_bits(inverse, batch_inverse):
            return False
    return True


def wait_with_timeout(pid, seconds=30):
    """The child's exit status, or None if it ran past `seconds` (then killed)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return None


@pytest.mark.parametrize("kind", KINDS)
def test_batch_in_a_child_after_a_threaded_batch(kind):
    problems = population(kind)
    assert updated_bits_right(problems, threads=2)
    pid = os.fork()
    if pid == 0:
        right = updated_bits_right(problems, threads=2) and updated_bits_right(problems, threads=0)
        os._exit(0 if right else 1)
    assert wait_with_timeout(pid) == 0, "the child's batch hung or went wrong"
    assert updated_bits_right(problems, threads=2)


def child_batch(kind, seed):
    return updated_bits_right(population(kind, count=8, n=6 + seed, m=2), threads=2)


@pytest.mark.parametrize("kind", KINDS)
def test_batches_in_multiprocessing_workers(kind):
    assert updated_bits_right(population(kind), threads=3)
    with multiprocessing.get_context("fork").Pool(2) as workers:
        result = workers.starmap_async(child_batch, [(kind, seed) for seed in range(4)])
        assert result.get(timeout=30) == [True] * 4
