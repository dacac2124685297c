"""Every way sherman_morrison.update refuses its arguments or fails, and the
inverse passed left as it was each time."""
import numpy as np
import pytest

import sherman_morrison as sm
from conftest import SM_BREAKDOWN, breakdown_problem, random_problem, same_bits


def fortran(n=4):
    return random_problem(11, n, 2)[0]


def read_only():
    a = fortran()
    a.flags.writeable = False
    return a


def misaligned():
    storage = np.zeros(4 * 4 * 8 + 1, dtype=np.uint8)
    a = storage[1:].view(np.float64).reshape((4, 4), order="F")
    a[:] = fortran()
    return a


def padded_below_n():
    # Columns 3 values apart for an order of 4: they would overlap.
    base = np.zeros(16)
    return np.lib.stride_tricks.as_strided(base, shape=(4, 4), strides=(8, 24))


# (name, inverse maker, exception, a phrase the message must hold)
BAD_INVERSES = [
    ("c_order", lambda: np.ascontiguousarray(fortran()), ValueError, "C (row-major) order"),
    ("row_strided", lambda: np.asfortranarray(np.zeros((8, 4)))[::2, :], ValueError, "strided"),
    ("negative_strides", lambda: fortran()[::-1, ::-1], ValueError, "strided"),
    ("overlapping_columns", padded_below_n, ValueError, "strided"),
    ("misaligned", misaligned, ValueError, "aligned"),
    ("float32", lambda: fortran().astype(np.float32, order="F"), ValueError, "dtype float32"),
    ("int64", lambda: np.asfortranarray(np.eye(4, dtype=np.int64)), ValueError, "dtype int64"),
    ("big_endian", lambda: fortran().astype(">f8", order="F"), ValueError, "not float64"),
    ("complex64", lambda: fortran().astype(np.complex64, order="F"), ValueError, "complex64"),
    ("read_only", read_only, ValueError, "read-only"),
    ("one_dimensional", lambda: np.zeros(16), ValueError, "shape (16,)"),
    ("three_dimensional", lambda: np.zeros((4, 4, 1), order="F"), ValueError, "shape (4, 4, 1)"),
    ("not_square", lambda: np.zeros((4, 3), order="F"), ValueError, "not (n, n)"),
    ("list", lambda: fortran().tolist(), TypeError, "numpy.ndarray"),
    ("matrix_of_none", lambda: None, TypeError, "numpy.ndarray"),
]


@pytest.mark.parametrize("make,error,phrase", [case[1:] for case in BAD_INVERSES],
                         ids=[case[0] for case in BAD_INVERSES])
def test_bad_inverse(make, error, phrase):
    inverse = make()
    before = np.array(inverse, copy=True)
    with pytest.raises(error, match="asfortranarray") as raised:
        sm.update(inverse, np.ones((4, 1)), [0])
    assert phrase in str(raised.value)
    if isinstance(inverse, np.ndarray):
        assert np.array_equal(np.asarray(inverse), before, equal_nan=True)


def view_of(inverse):
    return inverse[:, :2]


# (name, updates, columns, threshold, exception, a phrase the message must hold);
# updates given as a function of the inverse to be able to alias it.
BAD_ARGUMENTS = [
    ("updates_one_dimensional", lambda s: np.ones(4), [0], 0.0, ValueError, "shape (4,)"),
    ("updates_rows", lambda s: np.ones((3, 2)), [0, 1], 0.0, ValueError, "order 4"),
    ("updates_complex", lambda s: np.ones((4, 1), dtype=complex), [0], 0.0, TypeError, "float64"),
    ("updates_text", lambda s: [["a"] * 1] * 4, [0], 0.0, TypeError, "float64"),
    ("updates_alias_inverse", view_of, [0, 1], 0.0, ValueError, "shares memory"),
    ("column_past_n", lambda s: np.ones((4, 1)), [4], 0.0, ValueError, "columns[0] = 4"),
    ("column_negative", lambda s: np.ones((4, 2)), [0, -1], 0.0, ValueError, "columns[1] = -1"),
    ("column_huge", lambda s: np.ones((4, 1)), [2**70], 0.0, ValueError, "outside 0 .. n - 1"),
    ("column_float", lambda s: np.ones((4, 1)), [1.0], 0.0, TypeError, "not an integer"),
    ("column_float_array", lambda s: np.ones((4, 1)), np.array([1.0]), 0.0, TypeError,
     "not an integer"),
    ("columns_not_iterable", lambda s: np.ones((4, 1)), 1, 0.0, TypeError, "sequence"),
    ("columns_too_few", lambda s: np.ones((4, 2)), [0], 0.0, ValueError, "1 numbers for 2"),
    ("columns_too_many", lambda s: np.ones((4, 1)), [0, 1], 0.0, ValueError, "2 numbers for 1"),
    ("threshold_negative", lambda s: np.ones((4, 1)), [0], -1e-9, ValueError, "threshold"),
    ("threshold_nan", lambda s: np.ones((4, 1)), [0], float("nan"), ValueError, "threshold"),
    ("threshold_text", lambda s: np.ones((4, 1)), [0], "0", TypeError, ""),
]


@pytest.mark.parametrize("updates,columns,threshold,error,phrase",
                         [case[1:] for case in BAD_ARGUMENTS],
                         ids=[case[0] for case in BAD_ARGUMENTS])
def test_bad_argument(updates, columns, threshold, error, phrase):
    inverse = fortran()
    before = inverse.copy(order="F")
    with pytest.raises(error) as raised:
        sm.update(inverse, updates(inverse), columns, threshold=threshold)
    assert phrase in str(raised.value)
    assert same_bits(inverse, before)


def test_threshold_is_keyword_only():
    inverse, updates, columns = random_problem(12, 4, 1)
    with pytest.raises(TypeError):
        sm.update(inverse, updates, columns, 0.5)


@pytest.mark.parametrize("position", range(4), ids=lambda p: f"update{p}")
@pytest.mark.parametrize("threshold", [0.0, 0.25], ids=["exact_zero", "threshold"])
def test_breakdown_at_each_update(c_entry, position, threshold):
    inverse, updates, columns = breakdown_problem(position)
    before = inverse.copy(order="F")
    status, _, _, failure = c_entry(inverse, updates, columns, threshold)
    assert status == SM_BREAKDOWN
    with pytest.raises(sm.BreakdownError) as raised:
        sm.update(inverse, updates, columns, threshold=threshold)
    error = raised.value
    assert isinstance(error, np.linalg.LinAlgError)
    assert (error.update, error.denominator) == (position, 0.0)
    assert (error.update, error.denominator) == (failure.update - 1, failure.denominator)
    assert f"update {position}" in str(error)
    assert same_bits(inverse, before)


def test_breakdown_below_threshold_matches_the_c_entry(c_entry):
    # A threshold above every denominator breaks down at the first one chosen.
    for seed in range(5):
        inverse, updates, columns = random_problem(seed, 12, 5)
        before = inverse.copy(order="F")
        status, _, _, failure = c_entry(inverse, updates, columns, 100.0)
        assert status == SM_BREAKDOWN
        with pytest.raises(sm.BreakdownError, match="below the threshold 100.0") as raised:
            sm.update(inverse, updates, columns, threshold=100.0)
        assert raised.value.update == failure.update - 1
        assert raised.value.denominator == failure.denominator
        assert same_bits(inverse, before)
