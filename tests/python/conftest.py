"""What the module's tests share: the C entry SM_update called through ctypes
on the kernel's library (SM_KERNEL_LIBRARY, set by CTest), and random
problems."""
import ctypes
import os

import numpy as np
import pytest

SM_SUCCESS, SM_BREAKDOWN, SM_INVALID_ARGUMENT = 0, 1, 2


class DeterminantRatio(ctypes.Structure):
    _fields_ = [("value", ctypes.c_double), ("log_magnitude", ctypes.c_double),
                ("significand", ctypes.c_double), ("exponent", ctypes.c_int64)]


class Failure(ctypes.Structure):
    _fields_ = [("argument", ctypes.c_int32), ("update", ctypes.c_uint32),
                ("denominator", ctypes.c_double)]


def _load_entry():
    library = ctypes.CDLL(os.environ["SM_KERNEL_LIBRARY"])
    entry = library.SM_update
    double_pointer = ctypes.POINTER(ctypes.c_double)
    entry.argtypes = [double_pointer, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32,
                      double_pointer, ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32),
                      ctypes.c_double, ctypes.POINTER(DeterminantRatio), ctypes.POINTER(Failure)]
    entry.restype = ctypes.c_int32
    return entry


class CEntry:
    """SM_update on a copy of the inverse, with the columns turned 1-based."""

    def __init__(self):
        self._entry = _load_entry()

    def __call__(self, inverse, updates, columns, threshold=0.0):
        result = np.array(inverse, dtype=np.float64, order="F", copy=True)
        updates = np.array(updates, dtype=np.float64, order="F", copy=True)
        index = (np.asarray(columns, dtype=np.uint32) + 1).astype(np.uint32)
        n, m = updates.shape
        ratio, failure = DeterminantRatio(), Failure()
        status = self._entry(
            result.ctypes.data_as(ctypes.POINTER(ctypes.c_double)), n, n, m,
            updates.ctypes.data_as(ctypes.POINTER(ctypes.c_double)), n,
            index.ctypes.data_as(ctypes.POINTER(ctypes.c_uint32)), threshold,
            ctypes.byref(ratio), ctypes.byref(failure))
        return status, result, ratio, failure


@pytest.fixture(scope="session")
def c_entry():
    return CEntry()


def random_problem(seed, n, m):
    """A well-conditioned inverse, m updates of moderate size and m distinct
    columns, all from `seed`."""
    rng = np.random.default_rng(seed)
    inverse = np.asfortranarray(np.eye(n) + rng.uniform(-0.5, 0.5, (n, n)) / np.sqrt(n))
    updates = np.asfortranarray(rng.uniform(-1.0, 1.0, (n, m)))
    columns = [int(c) for c in rng.choice(n, size=m, replace=False)]
    return inverse, updates, columns


def bits(array):
    """The array's values as integers, so that equality is bit for bit (NaNs
    and signed zeros included)."""
    return np.ascontiguousarray(array, dtype=np.float64).view(np.uint64)


def same_bits(a, b):
    return a.shape == b.shape and np.array_equal(bits(a), bits(b))


def breakdown_problem(position, m=4, n=6):
    """A problem whose update `position` (0-based) breaks down with an exact
    zero denominator whatever the order: its update cancels its column of S
    = I, and it is the only update touching that column's row."""
    inverse = np.asfortranarray(np.eye(n))
    updates = np.zeros((n, m), order="F")
    columns = list(range(m))
    for k in range(m):
        updates[k, k] = -1.0 if k == position else 0.5 * (k + 1)
    return inverse, updates, columns
