"""Builds kemitrax._core and the species databases with CMake (python/CMakeLists.txt).

The CMake build folder is build-python/cmake, kept between builds so that a
second `pip install --no-build-isolation .` compiles only what changed.
"""
import os
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

TOP = Path(__file__).resolve().parent
# setup.cfg puts egg-info there.
(TOP / "build-python").mkdir(exist_ok=True)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        out = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        build = TOP / "build-python" / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        jobs = os.environ.get("KX_JOBS", "2")
        subprocess.run(
            ["cmake", "-S", str(TOP / "python"), "-B", str(build),
             "-DCMAKE_BUILD_TYPE=Release",
             f"-DPython3_EXECUTABLE={sys.executable}",
             f"-DKX_PACKAGE_DIR={out}"],
            check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs], check=True)


setup(
    ext_modules=[Extension("kemitrax._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
