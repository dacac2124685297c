"""pip installs the package from a copy of the source tree into a virtual
environment that sees Debian's numpy (--system-site-packages), offline and
without build isolation, as the README says; the installed package gives
the bits of the one built here, its stubs match it, pip lists it with the
project's version, and pip uninstall removes it."""
import importlib.util
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import sherman_morrison as sm
from conftest import random_problem

SOURCE = Path(__file__).resolve().parents[2]

# What the installed package computes: its location, and the bits of one
# update, printed for the test to compare.
INSTALLED_RUN = """
import sys
import numpy as np
import sherman_morrison as sm
inverse = np.asfortranarray(np.array(sys.argv[1].split(), dtype=float).reshape(9, 9).T)
updates = np.array(sys.argv[2].split(), dtype=float).reshape(9, 3)
ratio = sm.update(inverse, updates, [int(c) for c in sys.argv[3].split()])
print(sm.__file__)
print(inverse.tobytes(order="F").hex(), float(ratio.value).hex())
"""


def missing_tools():
    if importlib.util.find_spec("ensurepip") is None:
        return "no venv with pip (apt-get install python3-venv)"
    for module in ("pip", "setuptools", "wheel"):
        if importlib.util.find_spec(module) is None:
            return f"no {module} for {sys.executable} (apt-get install python3-{module})"
    if shutil.which("cmake") is None:
        return "no cmake"
    if "asan" in os.environ.get("LD_PRELOAD", ""):
        return "the package builds without the sanitizers; the normal build's tests run this"
    return None


def copy_of_the_tree(destination):
    # The sources only: no build folders, whose caches name other paths.
    def left_out(folder, names):
        top = Path(folder) == SOURCE
        return [n for n in names if n in (".git", "__pycache__", ".mypy_cache")
                or (top and n.startswith("build"))]
    shutil.copytree(SOURCE, destination, ignore=left_out)
    return destination


def clean_environment():
    # Nothing of this build: no module on the path, no sanitizer runtime.
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("PYTHONPATH", "LD_PRELOAD", "ASAN_OPTIONS", "SM_KERNEL_LIBRARY")}
    environment["CMAKE_BUILD_PARALLEL_LEVEL"] = "4"
    return environment


def run(command, environment, cwd, timeout=240):
    done = subprocess.run(command, env=environment, cwd=cwd, capture_output=True, text=True,
                          timeout=timeout)
    assert done.returncode == 0, f"{command}\n{done.stdout[-4000:]}\n{done.stderr[-4000:]}"
    return done.stdout


@pytest.mark.skipif(missing_tools() is not None, reason=str(missing_tools()))
def test_pip_install_into_a_virtual_environment(tmp_path):
    environment = clean_environment()
    source = copy_of_the_tree(tmp_path / "source")
    venv = tmp_path / "venv"
    run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], environment, tmp_path)
    python = str(venv / "bin" / "python")
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "."], environment,
        source, timeout=600)

    inverse, updates, columns = random_problem(31, 9, 3)
    arguments = [" ".join(map(repr, inverse.ravel(order="F"))),
                 " ".join(map(repr, updates.ravel())), " ".join(map(str, columns))]
    where, bits = run([python, "-c", INSTALLED_RUN, *arguments], environment, tmp_path).split("\n")[:2]
    assert Path(where).resolve().is_relative_to(venv.resolve())
    ratio = sm.update(inverse, updates, columns)
    assert bits == f"{inverse.tobytes(order='F').hex()} {ratio.value.hex()}"

    listed = json.loads(run([python, "-m", "pip", "list", "--format=json"], environment, tmp_path))
    assert {"name": "sherman-morrison", "version": sm.__version__} in listed

    if importlib.util.find_spec("mypy") is not None:
        environment["MYPY_CACHE_DIR"] = str(tmp_path / "mypy_cache")
        run([python, "-m", "mypy.stubtest", "sherman_morrison"], environment, tmp_path)

    run([python, "-m", "pip", "uninstall", "-y", "sherman_morrison"], environment, tmp_path)
    assert not (Path(where).parent).exists()
    gone = subprocess.run([python, "-c", "import sherman_morrison"], env=environment,
                          cwd=tmp_path, capture_output=True)
    assert gone.returncode != 0
