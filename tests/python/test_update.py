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
    # Updates in C order, read-only, padded or as a list, and columns as
    # numpy integers, give the same bits as float64 Fortran-ordered updates
    # with int columns.
    inverse, updates, columns = random_problem(5, 6, 3)
    _, expected, _, _ = c_entry(inverse, updates, columns)
    read_only = updates.copy(order="F")
    read_only.flags.writeable = False
    padded = np.zeros((9, 3), order="F")
    padded[:6] = updates
    for other_updates, other_columns in [
            (np.ascontiguousarray(updates), np.array(columns, dtype=np.int32)),
            (read_only, np.array(columns, dtype=np.uint8)),
            (padded[:6], columns),
            (updates.tolist(), tuple(np.array(columns, dtype=np.uint64)))]:
        copy = inverse.copy(order="F")
        sm.update(copy, other_updates, other_columns)
        assert same_bits(copy, expected)


ONE_UPDATE = np.array([0.5, -2.0, 0.25, 1.0])


# (name, updates, columns): the same single update, however it is written.
ONE_UPDATE_FORMS = [
    ("column", ONE_UPDATE.reshape(4, 1), [2]),
    ("vector", ONE_UPDATE, [2]),
    ("vector_int_column", ONE_UPDATE, 2),
    ("vector_numpy_column", ONE_UPDATE, np.int16(2)),
    ("vector_0d_column", ONE_UPDATE, np.array(2)),
    ("strided_vector", np.repeat(ONE_UPDATE, 2)[::2], (2,)),
    ("list", ONE_UPDATE.tolist(), [2]),
]


@pytest.mark.parametrize("updates,columns", [case[1:] for case in ONE_UPDATE_FORMS],
                         ids=[case[0] for case in ONE_UPDATE_FORMS])
def test_one_update_in_any_form(c_entry, updates, columns):
    inverse = random_problem(8, 4, 0)[0]
    _, expected, ratio, _ = c_entry(inverse, ONE_UPDATE.reshape(4, 1), [2])
    assert sm.update(inverse, updates, columns).value == ratio.value
    assert same_bits(inverse, expected)


@pytest.mark.parametrize("updates", [
    np.array([[0], [2**53], [-(2**53)], [3]], dtype=np.int64),
    np.array([[0], [2**62], [2**63 - 2**10], [-(2**63)]], dtype=np.int64),
    np.array([[1], [2**64 - 2**11], [0], [7]], dtype=np.uint64),
    np.array([[True], [False], [True], [True]]),
    [[1], [-3], [2**53], [0]],
], ids=["int64_up_to_2_53", "int64_exact_beyond", "uint64_exact_beyond", "bool", "list_of_ints"])
def test_integers_that_convert_exactly(c_entry, updates):
    # Integers float64 holds exactly are taken, as float64 would hold them.
    # The inverse is scaled down so that the large updates keep the
    # denominators away from zero.
    inverse = np.asfortranarray(np.eye(4) * 2.0**-70)
    _, expected, _, _ = c_entry(inverse, np.asarray(updates, dtype=np.float64), [1])
    sm.update(inverse, updates, [1])
    assert same_bits(inverse, expected)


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
