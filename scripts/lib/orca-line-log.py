#!/usr/bin/python3
"""Runs Orca with its debug log written line by line rather than in blocks, so that what it says,
and where it holds the focus, can be read as soon as it happens. The arguments are Orca's own."""
import builtins
import runpy
import sys

_open = builtins.open


def line_buffered(file, mode="r", buffering=-1, *args, **kwargs):
    if "w" in mode and "b" not in mode and buffering == -1:
        buffering = 1
    return _open(file, mode, buffering, *args, **kwargs)


builtins.open = line_buffered
sys.argv = ["/usr/bin/orca"] + sys.argv[1:]
runpy.run_path("/usr/bin/orca", run_name="__main__")
