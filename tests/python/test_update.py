"""sherman_morrison.update against the C entry it wraps: the same bits, in
the caller's own array."""
import math

import numpy as np
import pytest

import sherman_morrison as sm
from conftest import SM_SUCCESS, random_problem, same_bits

# (n, m) of the random cases: the smallest orders, m = 0 and m = n, and
# orders past the kernel's blocks of rows.
SIZES = [(1, 1), (2, 0), (2, 2), (3, 1), (5, 3), (8, 8), (17, 4), (64, 9), (300, 16)]


@pytest.mark.parametrize("n,m", SIZES, ids=[f"n{n}_m{m}" for n, m in SIZES])
@pytest.mark.parametrize("threshold", [0.0, 1e-3], ids=["exact_zero", "threshold"])
def test_same_bits_as_the_c_entry(c_entry, n, m, threshold):
    for seed in range(3):
        inverse, updates, columns = random_problem(seed, n, m)
        status, expected, ratio, _ = c_entry(inverse, updates, columns, threshold)
        assert status == SM_SUCCESS
        address = inverse.ctypes.data
        result = sm.update(inverse, updates, columns, threshold=threshold)
        assert inverse.ctypes.data == address
        assert same_bits(inverse, expected)
        assert same_bits(np.array(result.value), np.array(ratio.value))
        assert same_bits(np.array(result.log_magnitude), np.array(ratio.log_magnitude))
        assert (result.significand, result.exponent) == (ratio.significand, ratio.exponent)


def test_builtin_data_set():
    # S^-1 and the two updates of the test program; the result is exact.
    inverse = np.asfortranarray([[1.0, -1, 1, 1], [1, 0, 2, 1], [-1, 1, -2, -1], [-1, 0, -1, 0]])
    updates = np.array([[0.0, 0], [-2, -1], [0, 0], [0, 0]])
    ratio = sm.update(inverse, updates, [1, 3])
    np.testing.assert_array_equal(
        inverse, [[0, -1, -2, -1], [1, 0, 2, 1], [0, 1, 1, 1], [-1, 0, -1, 0]])
    assert ratio == sm.DeterminantRatio(1.0, 1.0, 0.0, 0.5, 1)


def test_padded_columns_are_updated_in_place(c_entry):
    n, ld = 7, 10
    inverse, updates, columns = random_problem(4, n, 3)
    storage = np.full((ld, n), -7.25, order="F")
    storage[:n, :] = inverse
    sm.update(storage[:n, :], updates, columns)
    _, expected, _, _ = c_entry(inverse, updates, columns)
    assert same_bits(storage[:n, :], expected)
    assert np.all(storage[n:, :] == -7.25)  # the padding rows are never written


def test_updates_and_columns_in_other_forms(c_entry):
    # Updates in C order, read-only or as a list, and columns as numpy
    # integers, give the same bits as float64 Fortran-ordered updates with
    # int columns.
    inverse, updates, columns = random_problem(5, 6, 3)
    _, expected, _, _ = c_entry(inverse, updates, columns)
    read_only = updates.copy(order="F")
    read_only.flags.writeable = False
    for other_updates, other_columns in [
            (np.ascontiguousarray(updates), np.array(columns, dtype=np.int32)),
            (read_only, np.array(columns, dtype=np.uint8)),
            (updates.tolist(), tuple(np.array(columns, dtype=np.uint64)))]:
        copy = inverse.copy(order="F")
        sm.update(copy, other_updates, other_columns)
        assert same_bits(copy, expected)


def test_ratio_is_the_ratio_of_determinants():
    inverse, updates, columns = random_problem(6, 9, 4)
    matrix = np.linalg.inv(inverse)
    updated = matrix.copy()
    for k, c in enumerate(columns):
        updated[:, c] += updates[:, k]
    ratio = sm.update(inverse, updates, columns)
    expected = np.linalg.det(updated) / np.linalg.det(matrix)
    assert ratio.value == pytest.approx(expected, rel=1e-10)
    assert ratio.sign == math.copysign(1.0, expected)
    assert ratio.log_magnitude == pytest.approx(math.log(abs(expected)), abs=1e-10)
    assert ratio.value == ratio.significand * 2.0 ** ratio.exponent
    np.testing.assert_allclose(inverse, np.linalg.inv(updated), rtol=0, atol=1e-10)


def test_no_updates_leave_the_inverse_unchanged():
    inverse, updates, columns = random_problem(7, 5, 0)
    before = inverse.copy(order="F")
    assert sm.update(inverse, updates, columns) == sm.DeterminantRatio(1.0, 1.0, 0.0, 0.5, 1)
    assert same_bits(inverse, before)


def test_ratio_beyond_the_range_of_floats():
    # 100 independent updates whose denominators are all -1e5: the ratio
    # 1e500 overflows a float; its logarithm, significand and exponent do not.
    n = 100
    ratio = sm.update(np.asfortranarray(np.eye(n)), np.diag(np.full(n, -1e5 - 1.0)),
                      list(range(n)))
    log2 = n * math.log2(1e5)
    assert (ratio.value, ratio.sign, ratio.exponent) == (math.inf, 1.0, math.floor(log2) + 1)
    assert ratio.log_magnitude == pytest.approx(n * math.log(1e5), rel=1e-12)
    assert ratio.significand == pytest.approx(2.0 ** (log2 - ratio.exponent), rel=1e-10)
