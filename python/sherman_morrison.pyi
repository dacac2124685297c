# Signatures of the extension module sherman_morrison, for type checkers and
# editors. Numbers of columns and of updates are 0-based.
from typing import Iterable, NamedTuple, SupportsIndex

import numpy as np
import numpy.typing as npt
from numpy.linalg import LinAlgError

__version__: str

class DeterminantRatio(NamedTuple):
    """det(S_new) / det(S): the product of the denominators in the order applied."""

    value: float
    sign: float
    log_magnitude: float
    significand: float
    exponent: int

class ComplexDeterminantRatio(NamedTuple):
    """det(S_new) / det(S) of a complex update, with its phase."""

    value: complex
    sign: complex
    log_magnitude: float
    phase: float
    significand: complex
    exponent: int

class BreakdownError(LinAlgError):
    """A denominator zero or below the threshold; the inverse is unchanged."""

    update: int
    denominator: float | complex

Problem = tuple[
    npt.NDArray[np.float64] | npt.NDArray[np.complex128], npt.ArrayLike, Iterable[SupportsIndex]
]

def update(
    inverse: npt.NDArray[np.float64] | npt.NDArray[np.complex128],
    updates: npt.ArrayLike,
    columns: Iterable[SupportsIndex],
    *,
    threshold: float = 0.0,
) -> DeterminantRatio | ComplexDeterminantRatio: ...
def update_batch(
    problems: Iterable[Problem],
    *,
    threshold: float = 0.0,
    threads: int = 0,
) -> list[DeterminantRatio | ComplexDeterminantRatio | BreakdownError | MemoryError]: ...

class Delayed:
    """Delayed updates of one inverse: moves proposed with their ratios, the
    accepted ones applied together once `delay` of them are pending."""

    def __init__(
        self, inverse: npt.ArrayLike, delay: int, *, threshold: float = 0.0
    ) -> None: ...
    def propose(self, column: SupportsIndex, update: npt.ArrayLike) -> DeterminantRatio: ...
    def accept(self) -> DeterminantRatio | None: ...
    def apply(self) -> DeterminantRatio: ...
    def discard(self) -> None: ...
    @property
    def inverse(self) -> npt.NDArray[np.float64]: ...
    @property
    def pending(self) -> int: ...
    @property
    def order(self) -> int: ...
    @property
    def delay(self) -> int: ...
    @property
    def threshold(self) -> float: ...
