#!/usr/bin/env python3
"""Two field programs on one port, on a real X server.

The port is a pseudo-terminal whose other end the test holds and reads: what
either program sends arrives there. Program A (a settings root of its own)
continues a survey found running in the tool at its start, so it claims the
port for the survey's length while its port is closed. Program B (another
root, the same port) asked to clear the tool's memory says who holds the
port and sends nothing. Program A killed leaves its lock behind; started
again, it takes the lock of the ended process over and says so.

The lock folder is redirected with VORTREL_LOCK_FOLDER for both programs.

  port-claim.py <corvell> <toolsim>
"""
import os
import pty
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'support'))
from xserver import Failure, XServer, clean_up, load_script, summary, wait_until  # noqa: E402

field = load_script(os.path.join(HERE, 'field-keys.py'), 'field_keys')
Corvell = field.Corvell
expect = field.expect


def settings_root(root, port, survey_running):
    """A root whose port is `port`, with a survey running in the tool when asked."""
    data = os.path.join(root, 'data')
    config = os.path.join(root, 'config', 'Tarnwick', 'Vortrel')
    os.makedirs(data, exist_ok=True)
    os.makedirs(config, exist_ok=True)
    survey = '[COMM]\nPort=%s\nBaud=9600\n' % port
    if survey_running:
        depth_file = os.path.join(data, 'H1.dth')
        with open(depth_file, 'w') as f:
            f.write('')
        survey += ('[CurrentSurvey]\nSurveyActive=1\nToolSerialNo=QX800017\nMasterSurveyName=H1\n'
                   'CurrentSurveyName=H1\nDepthFile=%s\nFirstShotTime=1772694500\nRecordedShotCount=1\n'
                   % depth_file)
    with open(os.path.join(config, 'SurveyGyroProgram.ini'), 'w') as f:
        f.write(survey)
    with open(os.path.join(config, 'CommonGyroProgram.ini'), 'w') as f:
        f.write('[Directories]\nData=%s/\n' % data)


def answer_any(corvell, captions, key):
    """A press of `key` on the first box with one of these captions."""
    def box():
        for caption in captions:
            found = corvell.x.windows(re.escape(caption), corvell.process.pid)
            if found:
                return found
        return None
    corvell.x.activate(wait_until(box, 'box %s' % ' or '.join(captions))[0])
    corvell.x.key(key)


def continue_survey(corvell):
    corvell.start()
    corvell.wait_logged('Found active survey information. Continue with this survey?')
    answer_any(corvell, ('Confirm?', 'Confirm'), 'Return')
    corvell.wait_logged('Port ')


def received(master):
    try:
        return os.read(master, 4096)
    except BlockingIOError:
        return b''


def main():
    work = tempfile.mkdtemp(prefix='port-claim-')
    passed = failed = 0
    x = a = b = None
    master, slave = pty.openpty()
    os.set_blocking(master, False)
    port = os.ttyname(slave)
    locks = os.path.join(work, 'locks')
    os.makedirs(locks)
    env = {'VORTREL_LOCK_FOLDER': locks}
    lock = os.path.join(locks, 'LCK..' + port[len('/dev/'):].replace('/', '_'))
    try:
        x = XServer(work)
        settings_root(os.path.join(work, 'a'), port, True)
        settings_root(os.path.join(work, 'b'), port, False)
        a = Corvell(x, os.path.join(work, 'a'), port)
        b = Corvell(x, os.path.join(work, 'b'), port)
        a.start = (lambda start: lambda: start(env))(a.start)
        b.start = (lambda start: lambda: start(env))(b.start)

        continue_survey(a)
        expect(a.logged('Port %s claimed for the running survey' % port) == 1,
               'the survey did not claim the port: %s' % ' | '.join(a.texts()[-6:]))
        with open(lock) as f:
            expect(f.readline().strip() == str(a.process.pid), 'the lock does not name the survey\'s program')

        b.start()
        b.focus_depth()
        b.x.key('ctrl+m')
        b.wait_logged('Clear tool memory? This is not reversible!')
        answer_any(b, ('Confirm?', 'Confirm'), 'y')
        held = 'Unable to open %s. Port in use by another program: corvell (process %d).' % (port, a.process.pid)
        b.box('Error')
        b.wait_logged(held)
        expect(received(master) == b'', 'bytes reached the tool')
        passed += 1
        print('passed: a second program says who holds the port and sends nothing', flush=True)

        # The survey's program ends unseen: its lock names a process that is gone.
        ended_pid = a.process.pid
        a.kill()
        expect(os.path.exists(lock), 'the killed program left no lock')
        continue_survey(a)
        a.wait_logged('Lock of %s left by process %d, which has ended, taken over' % (port, ended_pid))
        expect(a.logged('Port %s claimed for the running survey' % port) == 1, 'the port was not claimed again')
        with open(lock) as f:
            expect(f.readline().strip() == str(a.process.pid), 'the lock does not name the new program')
        passed += 1
        print('passed: the lock of an ended program is taken over and said', flush=True)
    except Failure as failure:
        failed += 1
        print('FAILED: %s' % failure, flush=True)
        for c in (a, b):
            if c and c.process:
                print('  log: ' + ' | '.join(c.texts()[-10:]), flush=True)
                print('  ' + c.showing(), flush=True)
    finally:
        failed += clean_up(a.kill if a else None, b.kill if b else None, x.close if x else None)
        os.close(master)
        os.close(slave)
    return summary(work, passed, failed)


if __name__ == '__main__':
    sys.exit(main())
