#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Drive the tessolan block from Python through ctypes: one block fill.

usage: block_fill.py [LIBRARY]
  LIBRARY defaults to the installed library: lib/libtessolan.so
  (bin/tessolan.dll on Windows) of the prefix this script is installed in,
  under share/doc/tessolan/examples; failing that, libtessolan.so as the
  system's loader finds it (the Debian package's multiarch directory).
"""
import ctypes
import pathlib
import sys


def library_path():
    if len(sys.argv) > 1:
        return sys.argv[1]
    windows = sys.platform == "win32"
    name = "tessolan.dll" if windows else "libtessolan.so"
    parents = pathlib.Path(__file__).resolve().parents
    if len(parents) > 4:
        installed = parents[4] / ("bin" if windows else "lib") / name
        if installed.is_file():
            return str(installed)
    return name


def main():
    path = library_path()
    try:
        block = ctypes.CDLL(path)
    except OSError as error:
        sys.exit(f"block_fill.py: cannot load '{path}': {error}")

    double_array = ctypes.POINTER(ctypes.c_double)
    for name in ("initialize", "update"):
        if not hasattr(block, name):
            sys.exit(f"block_fill.py: '{path}' has no export '{name}'")
        getattr(block, name).argtypes = [double_array, double_array]
        getattr(block, name).restype = None

    # mode 1 (block fill), block_length 3, block_count 2
    params = (ctypes.c_double * 3)(1.0, 3.0, 2.0)
    result = ctypes.c_double(0.0)
    block.initialize(params, ctypes.byref(result))

    # The host sizes the arrays: block_count inputs, block_count * block_length outputs.
    inputs = (ctypes.c_double * 2)(10.0, 20.0)
    outputs = (ctypes.c_double * 6)()
    block.update(inputs, outputs)

    print(" ".join(f"{value:g}" for value in outputs))


if __name__ == "__main__":
    main()
