"""sherman_morrison.update_stack: each matrix of a stack updated bit for bit
as update() updates it alone, at every thread count and in every layout the
stack accepts, and nothing updated when the stack is refused."""
import numpy as np
import pytest

import sherman_morrison as sm
from conftest import breakdown_problem, random_problem, same_bits


def column_stack(matrices):
    """The stack layout made without a copy: a C-ordered (W, n, n) array of
    the transposes, seen through swapaxes."""
    stack = np.empty((len(matrices),) + matrices[0].shape).swapaxes(1, 2)
    stack[:] = matrices
    return stack


def padded_stack(matrices):
    """Each matrix a block of rows of a taller Fortran-ordered matrix."""
    n = matrices[0].shape[0]
    storage = np.full((len(matrices), n, n + 3), -9.5).swapaxes(1, 2)
    stack = storage[:, :n, :]
    stack[:] = matrices
    return stack


def inverted_stack(matrices):
    """The README's way from a stack of matrices: one inversion by numpy,
    whose result is already in the stack layout."""
    inverses = np.linalg.inv(np.linalg.inv(np.array(matrices)).swapaxes(1, 2)).swapaxes(1, 2)
    inverses[:] = matrices  # the same values as the others, bit for bit
    return inverses


def walkers(count, n, m, breakdowns=()):
    problems = [random_problem(700 + w, n, m) for w in range(count)]
    for w in breakdowns:
        problems[w] = breakdown_problem(m - 1, m=m, n=n)
    return problems


def one_by_one(problems, threshold):
    expected = []
    for inverse, updates, columns in problems:
        inverse = inverse.copy(order="F")
        try:
            ratio = sm.update(inverse, updates, columns, threshold=threshold)
            expected.append((inverse, ratio, sm.SUCCESS, -1, 0.0))
        except sm.BreakdownError as error:
            ratio = sm.DeterminantRatio(1.0, 1.0, 0.0, 0.5, 1)
            expected.append((inverse, ratio, sm.BREAKDOWN, error.update, error.denominator))
    return expected


def check_outcome(outcome, inverses, expected):
    assert len(outcome.value) == len(expected)
    assert [a.dtype for a in outcome] == [np.float64] * 4 + [np.int64, np.int32, np.int64,
                                                             np.float64]
    for w, (inverse, ratio, status, update, denominator) in enumerate(expected):
        assert same_bits(inverses[w], inverse), w
        got = tuple(field[w] for field in outcome)
        assert same_bits(np.array(got[:4]), np.array(ratio[:4])), w
        assert got[4:] == (ratio.exponent, status, update, denominator), w


@pytest.mark.parametrize("layout", [column_stack, padded_stack, inverted_stack])
@pytest.mark.parametrize("threads", [1, 3, 0], ids=lambda t: f"threads{t}")
def test_same_bits_as_update_one_by_one(layout, threads):
    problems = walkers(9, 7, 3, breakdowns=(2, 6))
    threshold = 1e-3
    expected = one_by_one(problems, threshold)
    inverses = layout([p[0] for p in problems])
    updates = np.array([p[1] for p in problems])  # C order: converted
    columns = [p[2] for p in problems]
    outcome = sm.update_stack(inverses, updates, columns, threshold=threshold, threads=threads)
    check_outcome(outcome, inverses, expected)
    assert list(outcome.status).count(sm.BREAKDOWN) == 2


def read_only_copy(array):
    array = array.copy(order="K")
    array.flags.writeable = False
    return array


# (name, updates of the (W, n, m) stack u, columns of the (W, m) array c):
# the forms the updates and columns may take.
FORMS = [
    ("fortran_matrices", lambda u: np.ascontiguousarray(u.swapaxes(1, 2)).swapaxes(1, 2),
     lambda c: c),
    ("padded_columns",
     lambda u: np.pad(u.swapaxes(1, 2), ((0, 0), (0, 0), (0, 2))).swapaxes(1, 2)[:, :-2, :],
     lambda c: c.astype(np.uint8)),
    ("integers", lambda u: np.rint(u * 4).astype(np.int64), lambda c: c.tolist()),
    ("read_only", lambda u: read_only_copy(np.ascontiguousarray(u.swapaxes(1, 2)).swapaxes(1, 2)),
     lambda c: c),
]


@pytest.mark.parametrize("make_updates,make_columns", [case[1:] for case in FORMS],
                         ids=[case[0] for case in FORMS])
def test_forms_of_updates_and_columns(make_updates, make_columns):
    problems = walkers(5, 6, 2)
    updates = make_updates(np.array([p[1] for p in problems]))
    columns = np.array([p[2] for p in problems])
    expected = one_by_one([(p[0], updates[w], p[2]) for w, p in enumerate(problems)], 0.0)
    inverses = column_stack([p[0] for p in problems])
    check_outcome(sm.update_stack(inverses, updates, make_columns(columns)), inverses, expected)


def test_one_update_per_matrix_as_2d_updates():
    problems = walkers(6, 5, 1)
    expected = one_by_one(problems, 0.0)
    inverses = column_stack([p[0] for p in problems])
    updates = np.array([p[1][:, 0] for p in problems])  # (W, n)
    columns = np.array([p[2][0] for p in problems])  # (W,)
    check_outcome(sm.update_stack(inverses, updates, columns, threads=2), inverses, expected)


@pytest.mark.parametrize("shape", [(0, 4, 4, 1), (3, 4, 4, 0), (2, 0, 0, 0), (2, 1, 1, 1)],
                         ids=["no_matrices", "no_updates", "order_0", "order_1"])
def test_degenerate_stacks(shape):
    count, n, _, m = shape
    inverses = column_stack([np.eye(n) * 2.0] * count) if count else np.empty((0, n, n))
    outcome = sm.update_stack(inverses, np.ones((count, n, m)), np.zeros((count, m), dtype=int))
    assert len(outcome.status) == count and not outcome.status.any()
    alone = np.asfortranarray(np.eye(n) * 2.0)
    ratio = sm.update(alone, np.ones((n, m)), [0] * m)
    assert all(same_bits(inverse, alone) for inverse in inverses)
    assert outcome.value.tolist() == [ratio.value] * count


def c_ordered(i, u, c):
    return np.ascontiguousarray(i), u, c


def overlapping(i, u, c):
    # Walker stride below one matrix: the walkers would share elements.
    base = np.zeros(64)
    return np.lib.stride_tricks.as_strided(base, (4, 3, 3), (8, 8, 24)), u, c


def updates_alias_inverses(i, u, c):
    return i, i[:, :, :2], c


def column_past_n(i, u, c):
    c = c.copy()
    c[1, 0] = 3
    return i, u, c


def read_only(i, u, c):
    i.flags.writeable = False
    return i, u, c


# (name, change to a good stack, exception, a phrase the message must hold)
BAD_STACKS = [
    ("c_ordered", c_ordered, ValueError, "C-ordered stack"),
    ("overlapping", overlapping, ValueError, "strided"),
    ("float32", lambda i, u, c: (i.astype(np.float32), u, c), TypeError, "dtype float32"),
    ("complex", lambda i, u, c: (i.astype(np.complex128), u, c), TypeError, "dtype complex128"),
    ("one_matrix", lambda i, u, c: (i[0], u, c), ValueError, "not (W, n, n)"),
    ("list", lambda i, u, c: (i.tolist(), u, c), TypeError, "numpy.ndarray"),
    ("read_only", read_only, ValueError, "read-only"),
    ("updates_walkers", lambda i, u, c: (i, u[:3], c), ValueError, "for a stack of 4"),
    ("updates_complex", lambda i, u, c: (i, u.astype(complex), c), TypeError, "complex128"),
    ("updates_inexact", lambda i, u, c: (i, np.full(u.shape, 2**60 + 1), c), ValueError,
     "updates[0, 0, 0] = 1152921504606846977"),
    ("updates_alias_inverses", updates_alias_inverses, ValueError, "shares memory"),
    ("columns_shape", lambda i, u, c: (i, u, c[:, :1]), ValueError, "columns has shape (4, 1)"),
    ("columns_float", lambda i, u, c: (i, u, c.astype(float)), TypeError, "not an integer"),
    ("columns_bool", lambda i, u, c: (i, u, c > 0), TypeError, "mask"),
    ("column_past_n", column_past_n, IndexError, "columns[1, 0] = 3"),
    ("column_negative", lambda i, u, c: (i, u, -c - 1), IndexError, "columns[0, 0] = -"),
]


@pytest.mark.parametrize("change,error,phrase", [case[1:] for case in BAD_STACKS],
                         ids=[case[0] for case in BAD_STACKS])
def test_refused_stack_updates_nothing(change, error, phrase):
    problems = walkers(4, 3, 2)
    inverses = column_stack([p[0] for p in problems])
    before = inverses.copy()
    updates = np.array([p[1] for p in problems])
    columns = np.array([p[2] for p in problems])
    with pytest.raises(error) as raised:
        sm.update_stack(*change(inverses, updates, columns), threads=2)
    assert phrase in str(raised.value)
    assert same_bits(inverses, before)
