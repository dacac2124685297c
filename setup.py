"""Builds the Python package sherman_morrison with the project's own CMake
build, which holds the kernel's compiler flags (no contraction of a*b + c,
one build per processor family, OpenMP for the batched entry): a wheel's
module gives the same bits as the C library. The kernel's library goes into
the package, beside the module that loads it."""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent


def project_version():
    """The version of project() in CMakeLists.txt: one version for every face."""
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*sherman_morrison\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    """Configures the project for the package alone and builds its target."""

    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(SOURCE), "-B", str(build),
            f"-DPython3_EXECUTABLE={sys.executable}",
            "-DSM_PYTHON_WHEEL=ON", "-DBUILD_TESTING=OFF",
        ]
        try:  # pybind11 from a package index brings its CMake package along
            import pybind11
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:  # else CMake finds the system's (Debian: pybind11-dev)
            pass
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 4)))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "sherman_morrison_python",
                        "--parallel", jobs], check=True)
        built = build / "python" / "sherman_morrison"
        target = Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        for binary in [*built.glob("_core*.so"), *built.glob("libsherman_morrison.so*")]:
            shutil.copy2(binary, target / binary.name)


# setuptools' own work files go to build-pip/, apart from CMake's build/.
work = SOURCE / "build-pip"
work.mkdir(exist_ok=True)
setup(
    version=project_version(),
    packages=["sherman_morrison"],
    package_dir={"": "python"},
    package_data={"sherman_morrison": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("sherman_morrison._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(work)}, "egg_info": {"egg_base": str(work)}},
    zip_safe=False,
)
