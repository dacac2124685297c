"""The installed Python module as a user meets it: found under the prefix
given as the first argument, loading the prefix's kernel library by itself
(unless the second argument is STATIC: then the kernel is inside the
module), and updating an array in place."""
import os
import sys

import numpy as np

import sherman_morrison as sm

prefix = os.path.realpath(sys.argv[1]) + os.sep
module = os.path.realpath(sm.__file__)
assert module.startswith(prefix), f"imported {module}, not the module under {prefix}"
# A package with its stubs and the marker that tells type checkers to read them.
for typing_file in ("__init__.pyi", "py.typed"):
    assert os.path.isfile(os.path.join(os.path.dirname(module), typing_file)), typing_file
with open("/proc/self/maps") as maps:
    kernels = {os.path.realpath(line.split()[-1]) for line in maps if "libsherman_morrison" in line}
if sys.argv[2:] == ["STATIC"]:
    assert not kernels, f"a static build's module loaded {kernels}"
else:
    assert kernels and all(k.startswith(prefix) for k in kernels), f"loaded {kernels}"

inverse = np.asfortranarray([[1.0, -1, 1, 1], [1, 0, 2, 1], [-1, 1, -2, -1], [-1, 0, -1, 0]])
ratio = sm.update(inverse, [[0, 0], [-2, -1], [0, 0], [0, 0]], [1, 3])
assert ratio.value == 1.0
assert inverse.tolist() == [[0, -1, -2, -1], [1, 0, 2, 1], [0, 1, 1, 1], [-1, 0, -1, 0]]
