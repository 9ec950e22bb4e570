#!/usr/bin/env python3
"""Runs a test program on a real X server: Xvfb with key auto-repeat on and
openbox managing the windows (xserver.py), the program on Qt's xcb platform.

  on-x.py [--limit=<seconds>] [--screen=WxH] [--xft-dpi=N] <program> [argument ...]

--screen gives the screen's size (1600x1000 unless given), --xft-dpi the
resolution the desktop tells its programs (Xft.dpi), by which Qt scales them.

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
    options = {'--screen': '1600x1000', '--xft-dpi': None, '--limit': '280'}
    command = sys.argv[1:]
    while command and command[0].split('=', 1)[0] in options:
        name, value = command.pop(0).split('=', 1)
        options[name] = value
    limit = int(options['--limit'])
    work = tempfile.mkdtemp(prefix='on-x-')
    dpi = options['--xft-dpi']
    try:
        x = XServer(work, options['--screen'], int(dpi) if dpi else None)
    except Failure as failure:
        print('on-x: ' + str(failure), flush=True)
        return 1
    try:
        return subprocess.run(command, env=x.env, timeout=limit).returncode
    except subprocess.TimeoutExpired:
        print('on-x: %s did not end within %d s (killed)' % (' '.join(command), limit), flush=True)
        return 1
    finally:
        try:
            x.close()
        except Failure as failure:
            print('on-x: ' + str(failure), flush=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
