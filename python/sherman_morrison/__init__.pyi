# Types of the package sherman_morrison, for type checkers and editors.
# Numbers of columns and of updates are 0-based.
from typing import Final, Iterable, NamedTuple, SupportsIndex

import numpy as np
import numpy.typing as npt
from numpy.linalg import LinAlgError

__version__: str

SUCCESS: Final[int]
BREAKDOWN: Final[int]
OUT_OF_MEMORY: Final[int]

class DeterminantRatio(NamedTuple):
    """det(S_new) / det(S): the product of the denominators in the order applied."""

    value: float
    sign: float
    log_magnitude: float
    significand: float
    exponent: int

class StackOutcome(NamedTuple):
    """update_stack's outcomes: one array per field, one entry per matrix."""

    value: npt.NDArray[np.float64]
    sign: npt.NDArray[np.float64]
    log_magnitude: npt.NDArray[np.float64]
    significand: npt.NDArray[np.float64]
    exponent: npt.NDArray[np.int64]
    status: npt.NDArray[np.int32]
    update: npt.NDArray[np.int64]
    denominator: npt.NDArray[np.float64]

class BreakdownError(LinAlgError):
    """A denominator zero or below the threshold; the inverse is unchanged."""

    update: int | None
    denominator: float | None
    def __init__(
        self, *args: object, update: int | None = None, denominator: float | None = None
    ) -> None: ...

_Columns = Iterable[SupportsIndex] | SupportsIndex
_Problem = tuple[npt.NDArray[np.float64], npt.ArrayLike, _Columns]

def update(
    inverse: npt.NDArray[np.float64],
    updates: npt.ArrayLike,
    columns: _Columns,
    *,
    threshold: float = 0.0,
) -> DeterminantRatio: ...
def update_batch(
    problems: Iterable[_Problem],
    *,
    threshold: float = 0.0,
    threads: int = 0,
) -> list[DeterminantRatio | BreakdownError | MemoryError]: ...
def update_stack(
    inverses: npt.NDArray[np.float64],
    updates: npt.ArrayLike,
    columns: npt.ArrayLike,
    *,
    threshold: float = 0.0,
    threads: int = 0,
) -> StackOutcome: ...
