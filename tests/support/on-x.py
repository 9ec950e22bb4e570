#!/usr/bin/env python3
"""Runs a test program on a real X server: Xvfb with key auto-repeat on and
openbox managing the windows (xserver.py), the program on Qt's xcb platform.

  on-x.py <program> [argument ...]

Ends with the program's exit code.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xserver import XServer  # noqa: E402


def main():
    work = tempfile.mkdtemp(prefix='on-x-')
    x = XServer(work)
    try:
        return subprocess.run(sys.argv[1:], env=x.env).returncode
    finally:
        x.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
