#!/usr/bin/env python3
"""Runs a test program on a real X server: Xvfb with key auto-repeat on and
openbox managing the windows (xserver.py), the program on Qt's xcb platform.

  on-x.py [--limit <seconds>] <program> [argument ...]

Ends with the program's exit code. A program that has not ended within the
limit (default 280 s, below the test's own time-out, so that this says what
it waited for) is killed, and the run fails with a line that says so.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xserver import Failure, XServer  # noqa: E402


def main():
    arguments = sys.argv[1:]
    limit = 280
    if arguments[:1] == ['--limit']:
        limit = int(arguments[1])
        arguments = arguments[2:]
    work = tempfile.mkdtemp(prefix='on-x-')
    try:
        x = XServer(work)
    except Failure as failure:
        print('on-x: ' + str(failure), flush=True)
        return 1
    try:
        return subprocess.run(arguments, env=x.env, timeout=limit).returncode
    except subprocess.TimeoutExpired:
        print('on-x: %s did not end within %d s (killed)' % (' '.join(arguments), limit), flush=True)
        return 1
    finally:
        try:
            x.close()
        except Failure as failure:
            print('on-x: ' + str(failure), flush=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
