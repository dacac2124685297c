"""The kernel runs without the GIL: another Python thread runs while a call
is inside it. No timing is measured; the proof is the order of events."""
import sys
import threading

import numpy as np
import pytest

import sherman_morrison as sm
from conftest import random_problem


def ran_during(call):
    """Whether this thread ran Python code while `call` was running on
    another thread.

    With a switch interval far longer than the test, the interpreter never
    takes the GIL from the other thread: this thread runs again only when
    the other one gives the GIL up itself. If it does so only by finishing,
    `returned` is set by then."""
    returned = False

    def other():
        nonlocal returned
        call()
        returned = True

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        thread = threading.Thread(target=other)
        thread.start()  # returns once this thread holds the GIL again
        ran = not returned
        thread.join()
    finally:
        sys.setswitchinterval(interval)
    return ran


def single(n, m):
    inverse, updates, columns = random_problem(400, n, m)
    return lambda: sm.update(inverse, updates, columns)


def batch(n, m):
    problems = [random_problem(500 + i, n, m) for i in range(8)]
    return lambda: sm.update_batch(problems, threads=2)


def stack(n, m):
    problems = [random_problem(600 + i, n, m) for i in range(2)]
    inverses = np.empty((2, n, n)).swapaxes(1, 2)
    inverses[:] = [p[0] for p in problems]
    updates = np.array([p[1] for p in problems])
    columns = np.array([p[2] for p in problems])
    return lambda: sm.update_stack(inverses, updates, columns, threads=2)


@pytest.mark.parametrize("make_call", [single, batch, stack],
                         ids=["update", "update_batch", "update_stack"])
def test_other_threads_run_during_the_kernel(make_call):
    # A call that gives the GIL up may still end before this thread wakes on
    # a busy machine: larger calls leave it more time. A call that keeps the
    # GIL never lets it run.
    for n, m in [(500, 32), (1500, 64), (3000, 128)]:
        if ran_during(make_call(n, m)):
            return
    pytest.fail("no Python code ran in another thread while the kernel ran")
