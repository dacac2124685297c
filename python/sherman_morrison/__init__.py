"""Update the inverse of a matrix after some of its columns changed, in place
and bit for bit as the C library libsherman_morrison does."""
from ._core import *  # noqa: F401,F403 (the module's calls and types)
from ._core import __doc__, __version__  # noqa: F401
