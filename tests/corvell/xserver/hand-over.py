#!/usr/bin/env python3
"""A second start's hand-over while the running program has not yet settled
whether a survey runs, on a real X server.

The running program (A) finds a survey active in its settings and asks
whether to continue it; a second start (B) hands over the survey's own
depth/time file meanwhile. In place of the editor a script notes what it was
started on.

  question-yes     the hand-over waits for the answer; after Yes it is refused
                   as during a survey (no editor), and B ends 0 only once that
                   box is answered
  question-no      after No the editor opens the file, then B ends 0
  killed-while-held
                   A killed while the hand-over waits: B ends 1 and says that
                   the file was not handled; no editor

  hand-over.py <corvell> <toolsim>
"""
import os
import pty
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'support'))
from xserver import LIMIT, Failure, XServer, clean_up, load_script, summary, wait_until  # noqa: E402

field = load_script(os.path.join(HERE, 'field-keys.py'), 'field_keys')
Corvell = field.Corvell
expect = field.expect

QUESTION = 'Found active survey information. Continue with this survey?'
WAITS = 'A depth file handed over waits until it is known whether a survey runs.'
REFUSED = 'Cannot edit depth file during the survey.'


class Folder:
    """The program in a folder of its own, beside a stand-in editor that
    notes the arguments it was started with."""

    def __init__(self, work):
        self.bin = os.path.join(work, 'bin')
        os.makedirs(self.bin)
        self.program = os.path.join(self.bin, 'corvell')
        shutil.copy2(field.CORVELL, self.program)
        self.started = os.path.join(work, 'editor-arguments.txt')
        editor = os.path.join(self.bin, 'dellmoor')
        with open(editor, 'w') as f:
            f.write('#!/bin/sh\nprintf \'%%s\\n\' "$@" >> "%s"\n' % self.started)
        os.chmod(editor, 0o755)

    def editor_started(self):
        try:
            with open(self.started) as f:
                return f.read()
        except FileNotFoundError:
            return ''


def survey_root(root, port):
    """A root whose stored survey on `port` is active, its depth file data/H1.dth."""
    data = os.path.join(root, 'data')
    config = os.path.join(root, 'config', 'Tarnwick', 'Vortrel')
    os.makedirs(data, exist_ok=True)
    os.makedirs(config, exist_ok=True)
    depth_file = os.path.join(data, 'H1.dth')
    with open(depth_file, 'w') as f:
        f.write('')
    with open(os.path.join(config, 'SurveyGyroProgram.ini'), 'w') as f:
        f.write('[COMM]\nPort=%s\nBaud=9600\n'
                '[CurrentSurvey]\nSurveyActive=1\nToolSerialNo=QX800017\nMasterSurveyName=H1\n'
                'CurrentSurveyName=H1\nDepthFile=%s\nFirstShotTime=1772694500\nRecordedShotCount=1\n'
                % (port, depth_file))
    with open(os.path.join(config, 'CommonGyroProgram.ini'), 'w') as f:
        f.write('[Directories]\nData=%s/\n' % data)
    return depth_file


def hand_over(x, folder, root, name):
    """The second start, handing `name` over."""
    return subprocess.Popen([folder.program, name], env=dict(x.env, VORTREL_ROOT=root),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def asked_and_handed_over(x, work, case):
    """A asking whether to continue its survey, B's hand-over of the survey's
    file come: A, B, the file and the folder."""
    folder = Folder(os.path.join(work, case))
    root = os.path.join(work, case, 'root')
    master, slave = pty.openpty()
    port = os.ttyname(slave)
    folder.line = (master, slave)
    depth_file = survey_root(root, port)
    locks = os.path.join(work, case, 'locks')
    os.makedirs(locks)
    field.CORVELL = folder.program
    a = Corvell(x, root, port)
    a.start({'VORTREL_LOCK_FOLDER': locks})
    a.wait_logged(QUESTION)
    b = hand_over(x, folder, root, depth_file)
    wait_until(lambda: a.logged(WAITS) or folder.editor_started() or b.poll() is not None,
               'the hand-over taken')
    expect(folder.editor_started() == '', 'the editor was started on %s' % folder.editor_started().strip())
    expect(b.poll() is None, 'the second start ended (%s) before the hand-over was handled' % b.poll())
    return a, b, depth_file, folder


def answer_question(a, key):
    """A press of `key` on the resume question (Return: its default, Yes)."""
    box = wait_until(lambda: a.x.windows(r'Confirm\??', a.process.pid), 'resume question')[0]
    a.x.activate(box)
    a.x.key(key)


def ends(b, code):
    try:
        b.wait(LIMIT)
    except subprocess.TimeoutExpired:
        raise Failure('the second start did not end')
    expect(b.returncode == code, 'the second start ended %d, not %d' % (b.returncode, code))


def question_yes(x, work):
    a, b, _, folder = asked_and_handed_over(x, work, 'yes')
    try:
        answer_question(a, 'Return')
        a.wait_logged(REFUSED)
        expect(b.poll() is None, 'the second start ended before the refusal was answered')
        box = wait_until(lambda: a.x.windows('Info(rmation)?', a.process.pid), 'the refusal\'s box')[0]
        a.x.activate(box)
        a.x.key('Return')
        ends(b, 0)
        expect(folder.editor_started() == '', 'the editor was started on %s' % folder.editor_started().strip())
    finally:
        a.kill()
        b.kill()


def question_no(x, work):
    a, b, depth_file, folder = asked_and_handed_over(x, work, 'no')
    try:
        answer_question(a, 'n')
        ends(b, 0)
        expect(folder.editor_started() == depth_file + '\n', 'the editor got %r' % folder.editor_started())
    finally:
        a.kill()
        b.kill()


def killed_while_held(x, work):
    a, b, depth_file, folder = asked_and_handed_over(x, work, 'killed')
    try:
        a.kill()
        # B says it in a box too: closed as the operator would.
        box = wait_until(lambda: x.windows('.*', b.pid) or b.poll() is not None, 'the second start\'s box')
        if box is not True:
            x.activate(box[0])
            x.key('Return')
        ends(b, 1)
        said = 'The running Corvell ended without answering; the depth file %s was not handled.' % depth_file
        errors = b.stderr.read().decode(errors='replace')
        expect(said in errors, 'the second start said: %r' % errors)
        expect(folder.editor_started() == '', 'the editor was started on %s' % folder.editor_started().strip())
    finally:
        b.kill()


CASES = [('question-yes', question_yes), ('question-no', question_no), ('killed-while-held', killed_while_held)]


def main():
    work = tempfile.mkdtemp(prefix='hand-over-')
    passed = failed = 0
    x = None
    try:
        x = XServer(work)
        for name, case in CASES:
            try:
                case(x, work)
                passed += 1
                print('passed: ' + name, flush=True)
            except Failure as failure:
                failed += 1
                print('FAILED: %s: %s' % (name, failure), flush=True)
    except Failure as failure:
        failed += 1
        print('FAILED: set-up: %s' % failure, flush=True)
    finally:
        failed += clean_up(x.close if x else None)
    return summary(work, passed, failed)


if __name__ == '__main__':
    sys.exit(main())
