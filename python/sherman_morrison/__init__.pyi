# Types of the package sherman_morrison, for type checkers and editors.
# Numbers of columns and of updates are 0-based.
from typing import Final, Iterable, NamedTuple, SupportsIndex, overload

import numpy as np
import numpy.typing as npt
from numpy.linalg import LinAlgError

__version__: str

def vector_build() -> str:
    """The build of the kernel's vector loops in use ("avx512", "avx", "baseline" or "plain")."""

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

class ComplexDeterminantRatio(NamedTuple):
    """det(S_new) / det(S) of a complex update, with its phase."""

    value: complex
    sign: complex
    log_magnitude: float
    phase: float
    significand: complex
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
    denominator: float | complex | None
    def __init__(
        self,
        *args: object,
        update: int | None = None,
        denominator: float | complex | None = None,
    ) -> None: ...

# The metaclass of the classes the extension defines with pybind11; named in
# the stubs only so that stubtest sees that Delayed has one.
class _ExtensionType(type): ...

class Delayed(metaclass=_ExtensionType):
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

_Columns = Iterable[SupportsIndex] | SupportsIndex
_Inverse = npt.NDArray[np.float64] | npt.NDArray[np.complex128]
_Problem = tuple[_Inverse, npt.ArrayLike, _Columns]

@overload
def update(
    inverse: npt.NDArray[np.float64],
    updates: npt.ArrayLike,
    columns: _Columns,
    *,
    threshold: float = 0.0,
) -> DeterminantRatio: ...
@overload
def update(
    inverse: npt.NDArray[np.complex128],
    updates: npt.ArrayLike,
    columns: _Columns,
    *,
    threshold: float = 0.0,
) -> ComplexDeterminantRatio: ...
def update_batch(
    problems: Iterable[_Problem],
    *,
    threshold: float = 0.0,
    threads: int = 0,
) -> list[DeterminantRatio | ComplexDeterminantRatio | BreakdownError | MemoryError]: ...
def update_stack(
    inverses: npt.NDArray[np.float64],
    updates: npt.ArrayLike,
    columns: npt.ArrayLike,
    *,
    threshold: float = 0.0,
    threads: int = 0,
) -> StackOutcome: ...
