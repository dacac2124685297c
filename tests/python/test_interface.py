"""What the package shows of itself: stubs that type checkers find and that
match the module (mypy's stubtest), module functions in help(), and
BreakdownError usable as an ordinary exception."""
import os
import pickle
import pydoc
import subprocess
import sys
import types

import numpy as np
import pytest

import sherman_morrison as sm


@pytest.fixture(scope="module")
def mypy_environment(tmp_path_factory):
    pytest.importorskip("mypy", reason="mypy is not installed (apt-get install python3-mypy)")
    # The package imported here, found by its folder wherever mypy runs.
    package_folder = os.path.dirname(os.path.dirname(os.path.abspath(sm.__file__)))
    return dict(os.environ, MYPY_CACHE_DIR=str(tmp_path_factory.mktemp("mypy_cache")),
                PYTHONPATH=package_folder)


def run_mypy(arguments, environment, cwd):
    return subprocess.run([sys.executable, "-m", *arguments], env=environment, cwd=cwd,
                          capture_output=True, text=True, timeout=240)


def test_stubs_match_the_module(mypy_environment, tmp_path):
    # Every name, parameter, default and field of the stubs against the
    # module as it runs.
    checked = run_mypy(["mypy.stubtest", "sherman_morrison"], mypy_environment, tmp_path)
    assert checked.returncode == 0, checked.stdout + checked.stderr


USER_CODE = """
import numpy as np
import sherman_morrison as sm

inverse = np.asfortranarray(np.eye(3))
ratio = sm.update(inverse, np.ones((3, 1)), [0])
reveal_type(ratio.log_magnitude)
outcome = sm.update_stack(np.zeros((2, 3, 3)).swapaxes(1, 2), np.ones((2, 3)), [0, 1])
reveal_type(outcome.status)
sm.update(inverse, np.ones((3, 1)), [0], threshold="small")
"""


def test_type_checkers_find_the_stubs(mypy_environment, tmp_path):
    # The package found on the path, as it is installed: mypy reads its
    # stubs (py.typed) and so knows the results' types and a wrong argument.
    (tmp_path / "user.py").write_text(USER_CODE)
    checked = run_mypy(["mypy", "user.py"], mypy_environment, tmp_path)
    report = checked.stdout
    assert 'user.py:7: note: Revealed type is "builtins.float"' in report, report
    assert "user.py:9: note: Revealed type is \"numpy.ndarray" in report, report
    errors = [line for line in report.splitlines() if ": error:" in line]
    assert len(errors) == 1 and errors[0].startswith("user.py:10: error:"), report
    assert '"update"' in errors[0] and '"str"' in errors[0], report


def test_help_shows_module_functions():
    text = pydoc.render_doc(sm, renderer=pydoc.plaintext)
    for signature in ["update(inverse, updates, columns, *, threshold=0.0)",
                      "update_batch(problems, *, threshold=0.0, threads=0)",
                      "update_stack(inverses, updates, columns, *, threshold=0.0, threads=0)"]:
        assert signature in text
    assert "PyCapsule" not in text and "method of" not in text
    for function in (sm.update, sm.update_batch, sm.update_stack):
        assert isinstance(function.__self__, types.ModuleType)
        assert function.__module__ == "sherman_morrison"


def test_breakdown_error_made_by_hand():
    plain = sm.BreakdownError("text")
    assert (str(plain), plain.update, plain.denominator) == ("text", None, None)
    assert isinstance(plain, np.linalg.LinAlgError)
    full = sm.BreakdownError("again", update=2, denominator=0.0)
    back = pickle.loads(pickle.dumps(full))
    assert (str(back), back.update, back.denominator) == ("again", 2, 0.0)
    with pytest.raises(TypeError, match="unexpected keyword argument 'column'"):
        sm.BreakdownError("text", column=1)
    with pytest.raises(sm.BreakdownError):
        raise sm.BreakdownError()


def test_vector_build_is_the_one_named(monkeypatch):
    # The variable is read once a process: a child sees the one it is given.
    monkeypatch.setenv("SM_VECTOR_BUILD", "plain")
    seen = subprocess.run(
        [sys.executable, "-c", "import sherman_morrison as sm; print(sm.vector_build())"],
        check=True, capture_output=True, text=True).stdout.strip()
    assert seen == "plain"
    assert sm.vector_build() in ("avx512", "avx", "baseline", "plain")


def test_version_is_the_project_version():
    assert sm.__version__.count(".") == 2
    assert all(part.isdigit() for part in sm.__version__.split("."))
