#!/usr/bin/env python3
"""The X server harness never waits without a bound: each of its waits that
depends on a child or on the program under test runs out and says what it
waited for, however the other side behaves. Needs no X server:

  read-line     a child that never writes its first line (toolsim's port,
                Xvfb's display number)
  end-child     a child that ignores SIGTERM is killed
  x-tool        an X tool (xdotool, xprop, wmctrl) that does not end
  start-loop    the loop that answers the survey start's questions, when
                the start neither runs nor aborts (a form or box it does
                not answer stays open)

  harness-waits.py <field-keys.py>

Prints one line per case and "N passed, N failed"; exit code 1 when one failed.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
import xserver  # noqa: E402

FIELD_KEYS = os.path.abspath(sys.argv[1])
LIMIT = 1  # seconds each bounded wait is given here
GUARD = 20  # a case that takes longer has waited without its bound


def field_keys():
    """field-keys.py as a module (its command line: a program and toolsim)."""
    argv = sys.argv
    sys.argv = [FIELD_KEYS, '/bin/false', '/bin/false']
    try:
        return xserver.load_script(FIELD_KEYS, 'field_keys')
    finally:
        sys.argv = argv


def fails_saying(action, words):
    """`action` raises the harness's Failure naming `words`, within the guard."""
    start = time.monotonic()
    try:
        action()
    except xserver.Failure as failure:
        if words not in str(failure):
            raise AssertionError('the failure "%s" does not say "%s"' % (failure, words))
        if time.monotonic() - start > GUARD:
            raise AssertionError('it failed only after %.0f s' % (time.monotonic() - start))
        return
    raise AssertionError('no failure')


def read_line():
    child = subprocess.Popen(['sleep', '60'], stdout=subprocess.PIPE)
    try:
        fails_saying(lambda: xserver.read_line(child.stdout, 'port from the child', LIMIT), 'port from the child')
    finally:
        child.kill()
        child.wait()


def end_child():
    child = subprocess.Popen(['sh', '-c', 'trap "" TERM; while :; do sleep 1; done'])
    time.sleep(0.2)  # the trap is set (a TERM before it would end the shell: the case would pass anyway)
    start = time.monotonic()
    xserver.ended(child, 'the child', LIMIT)
    if child.poll() is None or time.monotonic() - start > GUARD:
        raise AssertionError('the child was not ended')


def x_tool():
    x = xserver.XServer.__new__(xserver.XServer)
    x.env = dict(os.environ)
    limit = xserver.COMMAND_LIMIT
    xserver.COMMAND_LIMIT = LIMIT
    try:
        fails_saying(lambda: x.run('sleep', '60'), '"sleep 60" did not end')
        fails_saying(lambda: x.output('sleep', '60'), '"sleep 60" did not end')
    finally:
        xserver.COMMAND_LIMIT = limit


class StuckStart:
    """A program whose survey start neither runs nor aborts, showing a form
    the loop does not answer."""

    def __init__(self):
        self.process = subprocess.Popen(['sleep', '60'])
        self.x = self

    def logged(self, text):
        return 0

    def windows(self, name, pid=None):
        return []

    def showing(self):
        return 'its windows: "Start Survey"'


def start_loop():
    module = field_keys()
    corvell = StuckStart()
    try:
        fails_saying(lambda: module.answer_start_questions(corvell, LIMIT), '"Start Survey"')
    finally:
        corvell.process.kill()
        corvell.process.wait()


CASES = [('read-line', read_line), ('end-child', end_child), ('x-tool', x_tool), ('start-loop', start_loop)]


def main():
    passed = failed = 0
    for name, case in CASES:
        try:
            case()
            passed += 1
            print('passed: ' + name, flush=True)
        except Exception as failure:  # the old harness has no such wait: any error fails the case
            failed += 1
            print('FAILED: %s: %s: %s' % (name, type(failure).__name__, failure), flush=True)
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
