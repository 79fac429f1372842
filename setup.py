"""The CMake step of pip install . and python3 -m build (pyproject.toml): configures the
project without the window, the tests and the benchmarks, builds the module's target
_solar_iv for the interpreter that runs this, and puts the extension into the package.

SOLAR_IV_BUILD_DIR names the CMake build directory (default: setuptools' own temporary
one); SOLAR_IV_CMAKE_ARGS adds configure options; CMAKE_BUILD_PARALLEL_LEVEL and
CMAKE_CXX_COMPILER_LAUNCHER (ccache) are CMake's own."""

import os
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(os.environ.get("SOLAR_IV_BUILD_DIR") or Path(self.build_temp).resolve() / "cmake")
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DSOLAR_IV_UI=OFF", "-DSOLAR_IV_TESTS=OFF", "-DSOLAR_IV_BENCH=OFF",
                     "-DSOLAR_IV_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"]
        configure += shlex.split(os.environ.get("SOLAR_IV_CMAKE_ARGS", ""))
        subprocess.run(configure, check=True)
        # The generator is make unless CMAKE_GENERATOR says otherwise, and make builds one
        # file at a time: give it the cores, as Ninja would take them.
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "_solar_iv", "--parallel", jobs],
                       check=True)
        built = next((build / "python" / "solar_iv").glob("_solar_iv*.so"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(built, target)


setup(ext_modules=[Extension("solar_iv._solar_iv", sources=[])], cmdclass={"build_ext": CMakeBuild})
