"""sherman_morrison.Delayed: the applied inverse bit for bit that of update()
on the accepted moves, a proposal's ratio against numpy's determinants, a
break-down at a proposal and at the application, and refused arguments."""
import numpy as np
import pytest

import sherman_morrison as sm
from conftest import same_bits


def walk(n, delay, proposals, columns_used, seed):
    """Proposals (column, update, accepted) of a walker, from a fixed seed."""
    random = np.random.default_rng(seed)
    for _ in range(proposals):
        column = int(random.integers(columns_used))
        update = 0.3 * random.uniform(-1, 1, n) / np.sqrt(n)
        yield column, update, bool(random.integers(2))


@pytest.mark.parametrize("n, delay, columns_used", [(1, 1, 1), (6, 3, 2), (50, 8, 50)])
def test_applied_inverse_is_that_of_update(n, delay, columns_used):
    start = np.asfortranarray(np.eye(n) + 0.1 * np.random.default_rng(n).uniform(-1, 1, (n, n)) / n)
    delayed = sm.Delayed(start, delay, threshold=1e-8)
    expected = start.copy(order="F")
    pending = []
    for column, update, accepted in walk(n, delay, 40, columns_used, seed=n):
        ratio = delayed.propose(column, update)
        if not pending:  # nothing pending: update()'s own ratio
            alone = sm.update(expected.copy(order="F"), update[:, None], [column])
            assert same_bits(np.float64(ratio.value), np.float64(alone.value))
        if not accepted:
            continue
        pending.append((column, update))
        applied = delayed.accept()
        if len(pending) == delay:
            want = sm.update(expected, np.column_stack([u for _, u in pending]),
                             [c for c, _ in pending], threshold=1e-8)
            assert applied is not None
            assert same_bits(np.float64(applied.value), np.float64(want.value))
            pending = []
        else:
            assert applied is None
        assert delayed.pending == len(pending)
    if pending:
        sm.update(expected, np.column_stack([u for _, u in pending]), [c for c, _ in pending],
                  threshold=1e-8)
    assert same_bits(delayed.inverse, expected)
    assert delayed.pending == 0


def test_proposal_ratio_against_determinants():
    n = 12
    random = np.random.default_rng(7)
    matrix = np.eye(n) + random.uniform(-0.5, 0.5, (n, n)) / n
    delayed = sm.Delayed(np.linalg.inv(matrix), 6)
    for column, update, accepted in walk(n, 6, 30, 4, seed=8):
        moved = matrix.copy()
        moved[:, column] += update
        exact = np.linalg.det(moved) / np.linalg.det(matrix)
        assert delayed.propose(column, update).value == pytest.approx(exact, rel=1e-12)
        if accepted:
            delayed.accept()
            matrix = moved


def test_breakdowns_change_nothing():
    delayed = sm.Delayed(np.eye(2), 2, threshold=0.2)
    delayed.propose(0, [-0.7, 1.0])
    delayed.accept()
    with pytest.raises(sm.BreakdownError) as proposal:
        delayed.propose(0, [-0.3, -1.0])  # takes column 0 away: ratio 0
    assert proposal.value.update == 1 and abs(proposal.value.denominator) < 1e-15
    with pytest.raises(ValueError, match="no move is proposed"):
        delayed.accept()
    # The two moves pass one by one (0.3, then 1.0); applied together the
    # larger denominator (3) goes first and leaves 0.1, under the threshold.
    assert delayed.propose(1, [0.6, 2.0]).value == pytest.approx(1.0)
    with pytest.raises(sm.BreakdownError) as application:
        delayed.accept()
    assert application.value.update == 0
    assert application.value.denominator == pytest.approx(0.1)
    assert delayed.pending == 2
    delayed.discard()
    assert same_bits(delayed.inverse, np.eye(2))


@pytest.mark.parametrize("arguments, message", [
    ((np.eye(3), 0), "delay"),
    ((np.ones((2, 3)), 2), "shape"),
])
def test_refused_arguments(arguments, message):
    with pytest.raises(ValueError, match=message):
        sm.Delayed(*arguments)


def test_refused_proposals():
    delayed = sm.Delayed(np.eye(3), 2)
    with pytest.raises(ValueError, match="column"):
        delayed.propose(3, [0.0, 0.0, 0.0])
    with pytest.raises(ValueError, match="update"):
        delayed.propose(0, [0.0, 0.0])
    with pytest.raises(ValueError, match="threshold"):
        sm.Delayed(np.eye(3), 2, threshold=-1.0)
