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


# (name, inverse maker, exception, a phrase the message must hold): a dtype
# mismatch is a TypeError, as for the updates; a float64 array numpy could
# copy into the right layout is a ValueError, since a copy would not be the
# caller's array.
BAD_INVERSES = [
    ("c_order", lambda: np.ascontiguousarray(fortran()), ValueError, "C (row-major) order"),
    ("row_strided", lambda: np.asfortranarray(np.zeros((8, 4)))[::2, :], ValueError, "strided"),
    ("negative_strides", lambda: fortran()[::-1, ::-1], ValueError, "strided"),
    ("overlapping_columns", padded_below_n, ValueError, "strided"),
    ("misaligned", misaligned, ValueError, "aligned"),
    ("float32", lambda: fortran().astype(np.float32, order="F"), TypeError, "dtype float32"),
    ("int64", lambda: np.asfortranarray(np.eye(4, dtype=np.int64)), TypeError, "dtype int64"),
    ("big_endian", lambda: fortran().astype(">f8", order="F"), TypeError, "not float64"),
    ("complex64", lambda: fortran().astype(np.complex64, order="F"), TypeError, "complex64"),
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
    ("updates_one_dimensional_short", lambda s: np.ones(3), [0], 0.0, ValueError, "shape (3,)"),
    ("updates_three_dimensional", lambda s: np.ones((4, 1, 1)), [0], 0.0, ValueError,
     "shape (4, 1, 1)"),
    ("updates_rows", lambda s: np.ones((3, 2)), [0, 1], 0.0, ValueError, "order 4"),
    ("updates_complex", lambda s: np.ones((4, 1), dtype=complex), [0], 0.0, TypeError, "float64"),
    ("updates_text", lambda s: [["a"] * 1] * 4, [0], 0.0, TypeError, "float64"),
    ("updates_longdouble", lambda s: np.ones((4, 1), dtype=np.longdouble), [0], 0.0, TypeError,
     "float128"),
    ("updates_ragged", lambda s: [[1.0], [2.0, 3.0], [4.0], [5.0]], [0], 0.0, ValueError,
     "updates: setting an array element"),
    # float64 holds the integers up to 2**53 exactly, beyond only some.
    ("updates_int64_inexact", lambda s: np.array([[0], [2**53 + 1], [0], [0]]), [0], 0.0,
     ValueError, "updates[1, 0] = 9007199254740993 has no exact float64"),
    ("updates_int64_largest", lambda s: np.full(4, 2**63 - 1), [0], 0.0, ValueError,
     "updates[0] = 9223372036854775807"),
    ("updates_uint64_inexact", lambda s: np.array([[2**64 - 1]] * 4, dtype=np.uint64), [0], 0.0,
     ValueError, "updates[0, 0] = 18446744073709551615"),
    ("updates_list_inexact", lambda s: [[0], [0], [0], [-(2**53) - 1]], [0], 0.0, ValueError,
     "updates[3, 0] = -9007199254740993"),
    ("updates_alias_inverse", view_of, [0, 1], 0.0, ValueError, "shares memory"),
    # Out of bounds is numpy's IndexError; negative numbers are not wrapped.
    ("column_past_n", lambda s: np.ones((4, 1)), [4], 0.0, IndexError, "columns[0] = 4"),
    ("column_negative", lambda s: np.ones((4, 2)), [0, -1], 0.0, IndexError, "columns[1] = -1"),
    ("column_huge", lambda s: np.ones((4, 1)), [2**70], 0.0, IndexError, "out of bounds"),
    ("column_array_past_n", lambda s: np.ones((4, 2)), np.array([0, 4]), 0.0, IndexError,
     "columns[1] = 4"),
    ("column_uint64_huge", lambda s: np.ones((4, 1)), np.array([2**64 - 1], dtype=np.uint64),
     0.0, IndexError, "columns[0] = 18446744073709551615"),
    ("column_scalar_past_n", lambda s: np.ones(4), np.int64(4), 0.0, IndexError,
     "columns = 4"),
    ("column_float", lambda s: np.ones((4, 1)), [1.0], 0.0, TypeError, "not an integer"),
    ("column_float_array", lambda s: np.ones((4, 1)), np.array([1.0]), 0.0, TypeError,
     "not an integer"),
    ("columns_not_iterable", lambda s: np.ones((4, 1)), 1.5, 0.0, TypeError, "not a sequence"),
    # Booleans are a mask to numpy, never column numbers.
    ("column_bools", lambda s: np.ones((4, 2)), [True, False], 0.0, TypeError, "boolean"),
    ("column_numpy_bool", lambda s: np.ones((4, 1)), [np.bool_(True)], 0.0, TypeError,
     "boolean"),
    ("column_bool_array", lambda s: np.ones((4, 2)), np.array([True, True, False, False]), 0.0,
     TypeError, "mask"),
    ("column_bool_scalar", lambda s: np.ones(4), True, 0.0, TypeError, "boolean"),
    ("columns_too_few", lambda s: np.ones((4, 2)), [0], 0.0, ValueError, "1 numbers for 2"),
    ("columns_too_many", lambda s: np.ones((4, 1)), [0, 1], 0.0, ValueError, "2 numbers for 1"),
    ("threshold_negative", lambda s: np.ones((4, 1)), [0], -1e-9, ValueError, "threshold"),
    ("threshold_nan", lambda s: np.ones((4, 1)), [0], float("nan"), ValueError, "threshold"),
    ("threshold_text", lambda s: np.ones((4, 1)), [0], "0", TypeError,
     "threshold must be a real number, not str"),
    ("threshold_array", lambda s: np.ones((4, 1)), [0], np.zeros(2), TypeError,
     "threshold must be a real number"),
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
    assert len(str(raised.value)) < 400  # says what to pass, without an array's repr
    assert same_bits(inverse, before)


# Calls Python itself would refuse, with Python's own messages.
BAD_CALLS = [
    ("threshold_by_position", lambda a, u, c: sm.update(a, u, c, 0.5),
     "update() takes 3 positional arguments but 4 were given"),
    ("missing", lambda a, u, c: sm.update(a, u), "update() missing required argument 'columns' (pos 3)"),
    ("misspelt", lambda a, u, c: sm.update(a, u, c, treshold=0.1),
     "update() got an unexpected keyword argument 'treshold'"),
    ("twice", lambda a, u, c: sm.update(a, u, inverse=a, columns=c),
     "update() got multiple values for argument 'inverse'"),
    ("batch_threads_by_position", lambda a, u, c: sm.update_batch([(a, u, c)], 0.0, 2),
     "update_batch() takes 1 positional argument but 3 were given"),
]


@pytest.mark.parametrize("call,message", [case[1:] for case in BAD_CALLS],
                         ids=[case[0] for case in BAD_CALLS])
def test_bad_call(call, message):
    inverse, updates, columns = random_problem(12, 4, 1)
    before = inverse.copy(order="F")
    with pytest.raises(TypeError) as raised:
        call(inverse, updates, columns)
    assert str(raised.value) == message
    assert same_bits(inverse, before)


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
