"""Builds the extension module with the project's own CMake build and puts it, with the
run-time data it reads, into the installed package (`pip install .`; offline, with the build
tools already installed: `pip install --no-build-isolation .`). Needs what scripts/install-deps
installs: a C++20 compiler, CMake, Ninja, Boost and pybind11."""

import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.join(HERE, "build", "python-package")
        subprocess.run(
            ["cmake", "-S", HERE, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             "-DQUOREL_BUILD_PYTHON=ON", "-DQUOREL_BUILD_TESTS=OFF", "-DQUOREL_BUILD_GUI=OFF",
             f"-DPython3_EXECUTABLE={sys.executable}"],
            check=True)
        subprocess.run(["cmake", "--build", build, "--target", "_quorel", "quorel_data"],
                       check=True)
        built = os.path.join(build, "bin", "quorel")
        target = os.path.dirname(self.get_ext_fullpath(ext.name))
        os.makedirs(target, exist_ok=True)
        for name in os.listdir(built):
            if name.startswith("_quorel"):
                shutil.copy2(os.path.join(built, name), target)
        # The run-time data beside the module: the package finds it in quorel/data.
        data = os.path.join(target, "data")
        shutil.rmtree(data, ignore_errors=True)
        shutil.copytree(os.path.join(HERE, "data"), data)


setup(
    packages=["quorel"],
    package_dir={"": "python"},
    ext_modules=[Extension("quorel._quorel", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
