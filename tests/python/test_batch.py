"""sherman_morrison.update_batch: each problem's outcome bit for bit that of
update() on it alone, at every thread count, and nothing updated when any
problem is refused."""
import pickle

import numpy as np
import pytest

import sherman_morrison as sm
from conftest import breakdown_problem, random_problem, same_bits


def mixed_batch():
    """Problems of mixed sizes with break-downs among them."""
    problems = []
    for i, (n, m) in enumerate([(1, 1), (40, 8), (3, 0), (7, 3), (120, 16), (5, 5), (2, 1)] * 3):
        problems.append(random_problem(100 + i, n, m))
    problems[4] = breakdown_problem(2)
    problems[9] = breakdown_problem(0, m=1, n=3)
    problems[15] = breakdown_problem(3, m=5)
    return problems


def copies(problems):
    return [(inverse.copy(order="F"), updates, columns) for inverse, updates, columns in problems]


def one_by_one(problems, threshold):
    outcomes = []
    for inverse, updates, columns in problems:
        try:
            outcomes.append(sm.update(inverse, updates, columns, threshold=threshold))
        except sm.BreakdownError as error:
            outcomes.append(error)
    return outcomes


def same_outcome(alone, batched, i):
    if isinstance(alone, sm.BreakdownError):
        return (type(batched) is type(alone)
                and (batched.update, batched.denominator) == (alone.update, alone.denominator)
                and str(batched) == f"problems[{i}]: {alone}")
    return type(batched) is type(alone) and same_bits(np.array(alone), np.array(batched))


@pytest.mark.parametrize("threads", [1, 2, 7, 0], ids=lambda t: f"threads{t}")
@pytest.mark.parametrize("threshold", [0.0, 0.7], ids=["exact_zero", "threshold"])
def test_same_outcomes_as_one_call_per_problem(threads, threshold):
    problems = mixed_batch()
    expected_problems = copies(problems)
    expected = one_by_one(expected_problems, threshold)
    outcomes = sm.update_batch(problems, threshold=threshold, threads=threads)
    assert len(outcomes) == len(problems)
    for i, (outcome, wanted) in enumerate(zip(outcomes, expected)):
        assert same_outcome(wanted, outcome, i), i
        assert same_bits(problems[i][0], expected_problems[i][0]), i
    assert any(isinstance(o, sm.BreakdownError) for o in outcomes)


def test_outcomes_survive_pickling():
    """What a worker process sends back: the ratio and the break-down with its
    fields, as multiprocessing pickles them."""
    problems = [random_problem(7, 9, 3), breakdown_problem(1)]
    outcomes = sm.update_batch(problems)
    for outcome, back in zip(outcomes, pickle.loads(pickle.dumps(outcomes))):
        assert type(back) is type(outcome)
        if isinstance(outcome, sm.BreakdownError):
            assert (back.update, back.denominator, str(back)) == (
                outcome.update, outcome.denominator, str(outcome))
        else:
            assert same_bits(np.array(back), np.array(outcome))


def test_empty_batch():
    assert sm.update_batch([], threads=3) == []


def shared_inverse(problems):
    problems[3] = (problems[1][0],) + problems[3][1:]


def inverse_read_by_another(problems):
    inverse = problems[2][0]
    problems[5] = (problems[5][0], inverse[:, : len(problems[5][2])], problems[5][2])


def bad_columns(problems):
    problems[6] = problems[6][:2] + ([7],)


def not_a_triple(problems):
    problems[4] = problems[4][:2]


def c_ordered(problems):
    problems[1] = (np.ascontiguousarray(problems[1][0]),) + problems[1][1:]


def ragged_updates(problems):
    problems[1] = (problems[1][0], [[1.0, 2.0], [3.0], [4.0, 5.0]] * 2, problems[1][2])


def boolean_columns(problems):
    problems[7] = problems[7][:2] + ([True, False],)


# (name, change to a good batch, exception, the message's beginning): every
# message names its problem one way, problems[i].
BAD_BATCHES = [
    ("shared_inverse", shared_inverse, ValueError,
     "problems[1]: inverse shares memory with the inverse of problems[3]"),
    ("inverse_read_by_another", inverse_read_by_another, ValueError,
     "problems[2]: inverse shares memory with the updates of problems[5]"),
    ("bad_columns", bad_columns, IndexError, "problems[6]: columns[0] = 7"),
    ("not_a_triple", not_a_triple, TypeError, "problems[4]: pass a tuple"),
    ("c_ordered", c_ordered, ValueError, "problems[1]: inverse is in C"),
    ("ragged_updates", ragged_updates, ValueError,
     "problems[1]: updates: setting an array element with a sequence"),
    ("boolean_columns", boolean_columns, TypeError, "problems[7]: columns[0] is True, a boolean"),
]


@pytest.mark.parametrize("change,error,message", [case[1:] for case in BAD_BATCHES],
                         ids=[case[0] for case in BAD_BATCHES])
def test_refused_batch_updates_nothing(change, error, message):
    problems = [random_problem(200 + i, 6, 2) for i in range(8)]
    change(problems)
    before = [np.array(p[0], copy=True) for p in problems if len(p) == 3]
    with pytest.raises(error) as raised:
        sm.update_batch(problems, threads=4)
    assert str(raised.value).startswith(message)
    after = [p[0] for p in problems if len(p) == 3]
    assert all(same_bits(a, b) for a, b in zip(after, before))


def test_problems_may_share_updates_and_interleave():
    # One array of updates read by every problem, and inverses whose padded
    # columns interleave in one storage without sharing an element.
    n = 5
    storage = np.zeros((2 * n, n), order="F")
    first, second = storage[:n, :], storage[n:, :]
    inverse, updates, columns = random_problem(300, n, 2)
    first[:] = inverse
    second[:] = inverse
    outcomes = sm.update_batch([(first, updates, columns), (second, updates, columns)], threads=2)
    expected = inverse.copy(order="F")
    assert outcomes[0] == outcomes[1] == sm.update(expected, updates, columns)
    assert same_bits(first, expected) and same_bits(second, expected)


def test_one_problem_is_still_named():
    inverse = random_problem(9, 3, 0)[0]
    with pytest.raises(IndexError, match=r"^problems\[0\]: columns\[0\] = 3"):
        sm.update_batch([(inverse, np.ones((3, 1)), [3])])


@pytest.mark.parametrize("problems,threads,error,message", [
    ([], -1, ValueError, "threads is -1"),
    ([], 2**40, ValueError, "threads is 1099511627776"),
    ([], 1.5, TypeError, "threads must be an integer, not float"),
    ([], True, TypeError, "threads must be an integer, not bool"),
    (3, 1, TypeError, "problems must be a sequence"),
], ids=["threads_negative", "threads_huge", "threads_float", "threads_bool",
        "problems_not_iterable"])
def test_bad_batch_arguments(problems, threads, error, message):
    with pytest.raises(error, match=f"^{message}"):
        sm.update_batch(problems, threads=threads)
