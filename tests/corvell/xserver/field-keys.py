#!/usr/bin/env python3
"""The field program on a real X server, as a field engineer drives it.

Xvfb with the server's key auto-repeat on and a window manager (openbox);
the real `corvell` against `toolsim tool` on a pseudo-terminal; keys given
through XTEST (xdotool key-down and key-up), so the program gets the events a
keyboard gives, repeats as X sends them included. Each case checks the
depth/time file the program writes and its log:

  held-space-same-depth   the space bar held at the depth of the last station:
                          one question, which stays until a key pressed on it
                          answers; no station
  held-space-new-depth    held at a new depth: the reminder of surveying into
                          the hole stays up through the hold; one station at
                          that depth, none further on
  keys-held-on-a-question Enter, Y and N held on the same-depth question: one
                          answer each, one station for Y
  keys-held-as-a-question-opens
                          Enter, Y and N held down as the close question opens:
                          it stays until a key pressed on it answers
  start-statuses-once     each status of the survey start is logged once
  held-space-past-the-reading
                          the space bar held on after its reading is done:
                          it types nothing into the depth box, where the focus
                          went back; a digit typed then makes the next depth
  pause-ended-from-the-resume-form
                          Pause clicked, the resume form's Next reading
                          pressed: after the reading the focus is in the depth
                          box, so a digit typed goes on the depth
  reference-record-now    Reference clicked, the azimuth form's Record Now
                          pressed: after the reference reading the focus is
                          in the depth box, so a digit typed goes on the depth
  reference-record-now-pressed-again
                          Record Now pressed two and three times in quick
                          succession: one reference reading each time
  decimal-comma-in-german the program started again in a German locale, the
                          survey resumed: the depth after the Up arrow (as
                          "+") and after a station show a decimal comma and
                          are read right; the depth/time file keeps points
  new-hole-title          New Hole in Survey: the title is the new hole's name
                          and stays so on the ticks that follow (until the
                          hole's first reading)
  stopped-a-while         the program stopped twice (SIGSTOP, as a laptop
                          suspended) for longer than a late tick: once it
                          goes on, the shots the tool took meanwhile are
                          counted, each once (the stored TakenShotCount,
                          which the memory left is worked out from)
  close-during-reading    the window manager's close during a reading, then
                          Yes: the process ends, the survey stays active and
                          is offered again at the next start
  start-form-centred      the Start Survey form, at its first showing, stands
                          centred on the screen, frame and all
  size-across-start       the main window (a fixed border) keeps its size and
                          its place through the survey start

  field-keys.py <corvell> <toolsim> [case ...]

Waits are on what the program writes (its log, its depth/time file) or on
its windows; the time limits only keep a broken run from hanging, and every
wait has one: one that runs out fails the case, saying what it waited for
and which windows the program showed. Prints one line per case and "N
passed, N failed"; exit code 1 when a case failed.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from xserver import (LIMIT, Failure, XServer, clean_up, ended, read_line, started_past_splash, summary,  # noqa: E402
                     wait_until)

CORVELL = os.path.abspath(sys.argv[1])
TOOLSIM = os.path.abspath(sys.argv[2])
ONLY = sys.argv[3:]
HOLE = 'H1'


class Tool:
    """`toolsim tool` on a pseudo-terminal."""

    def __init__(self):
        self.process = subprocess.Popen([TOOLSIM, 'tool'], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            self.port = read_line(self.process.stdout, 'port from toolsim tool')
        except Failure:
            self.close()
            raise
        if not self.port.startswith('/dev/'):
            self.close()
            raise Failure('toolsim tool gave no port')

    def close(self):
        ended(self.process, 'toolsim tool')


class Corvell:
    """The field program in a settings and data root of its own."""

    def __init__(self, x, root, port):
        self.x = x
        self.root = root
        self.log_path = os.path.join(root, 'appdata', 'Tarnwick', 'Vortrel', 'CorvellLog.txt')
        self.data = os.path.join(root, 'data')
        os.makedirs(self.data, exist_ok=True)
        config = os.path.join(root, 'config', 'Tarnwick', 'Vortrel')
        os.makedirs(config, exist_ok=True)
        survey = os.path.join(config, 'SurveyGyroProgram.ini')
        if not os.path.exists(survey):
            with open(survey, 'w') as f:
                f.write('[COMM]\nPort=%s\nBaud=9600\n' % port)
            with open(os.path.join(config, 'CommonGyroProgram.ini'), 'w') as f:
                f.write('[Directories]\nData=%s/\n' % self.data)
        self.process = None
        self.mark = 0

    def start(self, env=None):
        self.mark = len(self.lines())
        self.process = started_past_splash(
            self.x, lambda: subprocess.Popen([CORVELL], env=dict(self.x.env, VORTREL_ROOT=self.root, **(env or {})),
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL),
            'About the program...')
        # (the title's "®" as a pattern of its own: its bytes in the window's
        # plain name follow the program's locale)
        self.window = wait_until(lambda: self.x.windows('Vortrel.* Control Software', self.process.pid),
                                 'main window')[0]

    def lines(self):
        try:
            with open(self.log_path, encoding='utf-8', errors='replace') as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def texts(self):
        """The log's texts since the mark (the part after the source field)."""
        return [re.sub(r'^\S+ \S+ \([^)]*\) ', '', line) for line in self.lines()[self.mark:]]

    def logged(self, text):
        return sum(1 for t in self.texts() if t.startswith(text))

    def wait_logged(self, text, times=1):
        wait_until(lambda: self.logged(text) >= times, 'log line "%s"' % text)

    def box(self, caption):
        """The program's box with this caption, once it shows."""
        return wait_until(lambda: self.x.windows(re.escape(caption), self.process.pid), 'box "%s"' % caption)[0]

    def no_box(self, caption):
        return not self.x.windows(re.escape(caption), self.process.pid)

    def focus_depth(self):
        """The main window active with the focus in its depth box (as after a start)."""
        self.x.activate(self.window)

    def lines_of(self, tag):
        """The lines of the survey's depth/time file with this tag."""
        path = os.path.join(self.data, HOLE + '.dth')
        try:
            with open(path, encoding='utf-8', errors='replace') as f:
                return [line for line in f if line.startswith(tag + ' ')]
        except FileNotFoundError:
            return []

    def stations(self):
        """The depths of the "DG" lines of the survey's depth/time file."""
        return [float(line.split()[2]) for line in self.lines_of('DG')]

    def idle(self):
        """The last reading is over: the status line was cleared after it."""
        texts = self.texts()
        last = max((i for i, t in enumerate(texts) if t.startswith('Status changed to:')), default=-1)
        return last >= 0 and texts[last].strip() == 'Status changed to:'

    def ended(self, limit=LIMIT):
        try:
            self.process.wait(limit)
            return True
        except subprocess.TimeoutExpired:
            return False

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            try:
                self.process.wait(LIMIT)
            except subprocess.TimeoutExpired:
                raise Failure('corvell did not end within %d s of being killed' % LIMIT)

    def showing(self):
        """What the program shows now, for a failure's message."""
        if not self.process or self.process.poll() is not None:
            return 'the program has ended'
        return 'its windows: ' + ', '.join('"%s"' % t for t in self.x.titles(self.process.pid))


# ---- the survey ----

SAME_DEPTH = 'Are you sure you want two shots at the same depth?'
SURVEY_IN = 'You are surveying into the hole'
CLOSE_QUESTION = 'There is a survey ongoing. Are you sure you want to close the program?'
READING = 'Operator clicked on GO at depth '
WAIT_GUARD = 'Status changed to: Wait for start of guard band'
GUARD = 'Status changed to: Three seconds to shot'


def answer_start_questions(corvell, limit=2 * LIMIT):
    """The start's own questions and notices, each answered with its default
    (a key pressed on the box), until the survey runs."""
    end = time.monotonic() + limit
    while not corvell.logged('Status changed to: Survey running'):
        for caption in ('Confirm?', 'Confirm', 'Info', 'Information', 'Error'):
            for box in corvell.x.windows(re.escape(caption), corvell.process.pid):
                if corvell.x.activate(box):
                    corvell.x.key('Return')
        if corvell.logged('* Start abort'):
            raise Failure('the survey start was aborted: ' + ' | '.join(corvell.texts()[-8:]))
        if time.monotonic() > end:
            raise Failure('the survey did not run within %d s; %s' % (limit, corvell.showing()))
        time.sleep(0.2)


def start_survey(corvell):
    """Start Survey (Ctrl+U) on the simulated tool, the hole named H1."""
    corvell.focus_depth()
    corvell.x.key('ctrl+u')
    form = corvell.box('Start Survey')
    corvell.start_form = corvell.x.frame(form)
    corvell.x.activate(form)
    corvell.x.run('xdotool', 'key', 'ctrl+a')
    corvell.x.run('xdotool', 'type', HOLE)
    corvell.x.key('Return')
    wait_until(lambda: corvell.logged('Status changed to: Check Survey Parameters') or corvell.no_box('Start Survey'),
               'survey start from the Start Survey form (Return pressed on it)')
    answer_start_questions(corvell)


def type_depth(corvell, depth):
    """The depth box holds `depth` and has the focus, as the operator leaves it."""
    corvell.focus_depth()
    corvell.x.run('xdotool', 'key', 'ctrl+a')
    corvell.x.run('xdotool', 'type', depth)


def record(corvell, depth):
    """A station recorded with one tap of the space bar, taken in full."""
    readings = corvell.logged(READING)
    stations = len(corvell.stations())
    type_depth(corvell, depth)
    corvell.x.key('space')
    corvell.wait_logged(READING, readings + 1)
    wait_until(lambda: len(corvell.stations()) > stations, 'station at ' + depth)
    wait_until(corvell.idle, 'end of the reading')


def tap_records(corvell, expected, readings, stations, what='the depth box'):
    """A tap of the space bar: the reading after the first `readings` records
    the depth box's text, which is `expected`, as the station after the first
    `stations`, and is taken in full."""
    corvell.x.key('space')
    corvell.wait_logged(READING, readings + 1)
    typed = [t for t in corvell.texts() if t.startswith(READING)][-1][len(READING):]
    expect(typed == expected, '%s held "%s", not "%s"' % (what, typed, expected))
    wait_until(lambda: len(corvell.stations()) > stations, 'station at ' + expected)
    wait_until(corvell.idle, 'end of the reading')


def answer(corvell, caption, key):
    """A fresh press of `key` on the box with this caption: it answers."""
    box = corvell.box(caption)
    corvell.x.activate(box)
    corvell.x.key(key)
    wait_until(lambda: corvell.no_box(caption), 'box "%s" answered' % caption)


def expect(condition, what):
    if not condition:
        raise Failure(what)


def held_space_same_depth(corvell):
    """The space bar held 3 s at the last station's depth: one question, which
    the hold does not answer; a key pressed on it does."""
    stations = corvell.stations()
    readings = corvell.logged(READING)
    questions = corvell.logged(SAME_DEPTH)
    type_depth(corvell, '%g' % stations[-1])
    corvell.x.hold('space', 3)
    corvell.box('Confirm')
    expect(corvell.logged(SAME_DEPTH) == questions + 1, 'the question was asked %d times during the hold'
           % (corvell.logged(SAME_DEPTH) - questions))
    answers = corvell.logged('Answer: ')
    answer(corvell, 'Confirm', 'n')
    corvell.wait_logged('Answer: NO', 1)
    expect(corvell.logged('Answer: ') == answers + 1, 'more than one answer')
    expect(corvell.logged(READING) == readings + 1, 'more than one Record from one press')
    expect(corvell.stations() == stations, 'a station was written: %s' % corvell.stations())


def held_space_new_depth(corvell, depth, hold):
    """The space bar held at a new depth: the reminder of surveying into the
    hole stays up through the hold; one station, at that depth."""
    stations = corvell.stations()
    readings = corvell.logged(READING)
    type_depth(corvell, depth)
    corvell.x.key_down('space')
    corvell.box('Information')
    time.sleep(hold)
    corvell.x.key_up('space')
    expect(corvell.logged(SURVEY_IN) == 1, 'the reminder was shown %d times' % corvell.logged(SURVEY_IN))
    expect(not corvell.no_box('Information'), 'the held key answered the reminder')
    answer(corvell, 'Information', 'Return')
    wait_until(lambda: len(corvell.stations()) > len(stations), 'station at ' + depth)
    wait_until(corvell.idle, 'end of the reading')
    expect(corvell.stations() == stations + [float(depth)], 'stations %s' % corvell.stations())
    expect(corvell.logged(READING) == readings + 1, 'more than one Record from one press')


def keys_held_on_a_question(corvell):
    """Enter, Y and N held 3 s on the same-depth question: each answers it
    once (Enter: the default, No); Y takes one station."""
    for key, reply in (('Return', 'NO'), ('n', 'NO'), ('y', 'YES')):
        stations = corvell.stations()
        readings = corvell.logged(READING)
        answers = corvell.logged('Answer: ')
        type_depth(corvell, '%g' % stations[-1])
        corvell.x.key('space')
        box = corvell.box('Confirm')
        corvell.x.activate(box)
        corvell.x.hold(key, 3)
        wait_until(lambda: corvell.no_box('Confirm'), 'answer to the question with ' + key)
        if reply == 'YES':
            wait_until(lambda: len(corvell.stations()) > len(stations), 'station after Yes')
        wait_until(corvell.idle, 'end of the action')
        expect(corvell.logged('Answer: ') == answers + 1, key + ' held: %d answers'
               % (corvell.logged('Answer: ') - answers))
        last = [t for t in corvell.texts() if t.startswith('Answer: ')][-1]
        expect(last == 'Answer: ' + reply, key + ' held: ' + last)
        expect(corvell.logged(READING) == readings + 1, key + ' held: more than one Record')
        expected = stations + ([stations[-1]] if reply == 'YES' else [])
        expect(corvell.stations() == expected, key + ' held: stations %s' % corvell.stations())


def keys_held_as_a_question_opens(corvell):
    """Enter, Y and N held down while the window manager's close asks whether
    to close during the survey: the held key answers nothing (Y would close
    the program); a key pressed on the question answers it."""
    for key in ('Return', 'y', 'n'):
        answers = corvell.logged('Answer: ')
        questions = corvell.logged(CLOSE_QUESTION)
        corvell.focus_depth()
        corvell.x.key_down(key)
        corvell.x.run('wmctrl', '-i', '-c', corvell.window)
        corvell.box('Confirm?')
        time.sleep(3)
        corvell.x.key_up(key)
        expect(corvell.process.poll() is None, key + ' held: the program closed')
        expect(corvell.logged('Answer: ') == answers, key + ' held: the question was answered')
        expect(not corvell.no_box('Confirm?'), key + ' held: the question is gone')
        answer(corvell, 'Confirm?', 'n')
        corvell.wait_logged('Answer: ', answers + 1)
        last = [t for t in corvell.texts() if t.startswith('Answer: ')][-1]
        expect(last == 'Answer: NO', key + ' held: ' + last)
        expect(corvell.logged(CLOSE_QUESTION) == questions + 1, key + ' held: asked more than once')
        expect(corvell.process.poll() is None, key + ' held: the program closed')


def centre(frame):
    left, top, width, height = frame
    return (left + width / 2, top + height / 2)


def near(a, b):
    return abs(a[0] - b[0]) <= 3 and abs(a[1] - b[1]) <= 3


def start_form_centred(corvell):
    frame, work = corvell.start_form, corvell.x.work_area()
    expect(near(centre(frame), centre(work)), 'the Start Survey form stood at %s on the screen %s' % (frame, work))


def size_across_start(corvell):
    before, after = corvell.frame_before_start, corvell.x.frame(corvell.window)
    expect(before[2:] == after[2:] and near(centre(before), centre(after)),
           'the main window stood at %s before the start, at %s after' % (before, after))


def start_statuses_once(corvell):
    """Each status the survey start showed is in the log once."""
    statuses = [t for t in corvell.texts() if t.startswith('Status changed to: ')]
    for status in ('Status changed to: Check Survey Parameters', 'Status changed to: Survey running'):
        expect(statuses.count(status) == 1, '"%s" logged %d times' % (status, statuses.count(status)))


def held_space_past_the_reading(corvell):
    """The space bar held on after its reading is done (the depth box is
    enabled again and has the focus back, showing the next depth): the
    repeats type nothing into it; a digit typed after the release goes on
    the next depth, which the next tap records."""
    stations = corvell.stations()
    readings = corvell.logged(READING)
    depth = stations[-1] + 10
    type_depth(corvell, '%g' % depth)
    corvell.x.key_down('space')
    try:
        wait_until(lambda: len(corvell.stations()) > len(stations), 'station at %g' % depth)
        wait_until(corvell.idle, 'end of the reading')
        time.sleep(3)  # held on: the server repeats the key meanwhile
    finally:
        corvell.x.key_up('space')
    expect(corvell.stations() == stations + [depth], 'stations %s' % corvell.stations())
    expect(corvell.logged(READING) == readings + 1, 'more than one Record from one press')
    corvell.x.key('5')
    tap_records(corvell, '%g5' % (depth + (depth - stations[-1])), readings + 1, len(stations) + 1)


# Where the main window's Pause and New Hole in Survey buttons lie, from the
# window's top left (its layout is fixed; measured on this Xvfb screen).
PAUSE_BUTTON = (534, 361)
NEW_HOLE_BUTTON = (76, 315)
RESUME_FORM = 'End pause mode - Resume survey...'


def click(corvell, at, window=None):
    """A click at `at` from the top left of `window` (the main window by default)."""
    window = window or corvell.window
    corvell.x.activate(window)
    corvell.x.run('xdotool', 'mousemove', '--window', window, str(at[0]), str(at[1]), 'click', '1')


def pause_ended_from_the_resume_form(corvell):
    """A pause at the last station's depth, ended by the resume form's
    Next reading (the default button, pressed with Return): once the reading
    is done the focus is back in the depth box, so digits typed there go on
    the depth, which the next tap of the space bar records."""
    stations = corvell.stations()
    readings = corvell.logged(READING)
    depth = '%g' % stations[-1]
    type_depth(corvell, depth)
    pauses = corvell.logged('Pause click')
    click(corvell, PAUSE_BUTTON)
    corvell.wait_logged('Pause click', pauses + 1)
    corvell.box(RESUME_FORM)  # shown once the pause's reading is taken
    guards = corvell.logged(GUARD)
    answer(corvell, RESUME_FORM, 'Return')
    corvell.wait_logged('Resume at the next reading')
    corvell.wait_logged(GUARD, guards + 1)
    wait_until(corvell.idle, 'end of the pause end reading')
    corvell.x.key('7')
    tap_records(corvell, depth + '7', readings, len(stations))


# The Reference button, and the azimuth form's Record Now from the form's top left.
REFERENCE_BUTTON = (76, 217)
RECORD_NOW = (121, 214)
AZIMUTH_FORM = 'Azimuth Information'


def reference_record_now(corvell):
    """Reference clicked (the button takes the focus), the azimuth form's
    Record Now pressed: once the reference reading is written the focus is
    back in the depth box, so a digit typed goes on the depth, which the next
    tap of the space bar records."""
    stations = corvell.stations()
    readings = corvell.logged(READING)
    # With the digit typed after it the depth is a little below the last one
    # plus a hundred metres: a depth the depth/time file holds (below 20 km).
    depth = '%d' % (int(stations[-1]) // 10 + 10)
    type_depth(corvell, depth)
    click(corvell, REFERENCE_BUTTON)
    corvell.wait_logged('Azimuth click')
    form = corvell.box(AZIMUTH_FORM)
    references = len(corvell.lines_of('AS'))
    click(corvell, RECORD_NOW, form)
    wait_until(lambda: len(corvell.lines_of('AS')) > references, 'the reference reading')
    wait_until(lambda: corvell.no_box(AZIMUTH_FORM), 'the azimuth form closed')
    wait_until(corvell.idle, 'end of the reference reading')
    corvell.x.key('7')
    tap_records(corvell, depth + '7', readings, len(stations))


def reference_record_now_pressed_again(corvell):
    """Record Now pressed twice, then three times, 150 ms apart while its
    reading runs: one press is one reading, one "AS" line; no reading misses
    its shot. A station taken afterwards (at a later shot) finds no second
    reference reading either."""
    for presses in (2, 3):
        references = len(corvell.lines_of('AS'))
        missed = corvell.logged('Reading missed the shot')
        stations = corvell.stations()
        click(corvell, REFERENCE_BUTTON)
        form = corvell.box(AZIMUTH_FORM)
        corvell.x.activate(form)
        corvell.x.run('xdotool', 'mousemove', '--window', form, str(RECORD_NOW[0]), str(RECORD_NOW[1]),
                      'click', '--repeat', str(presses), '--delay', '150', '1')
        wait_until(lambda: len(corvell.lines_of('AS')) > references, 'the reference reading')
        wait_until(lambda: corvell.no_box(AZIMUTH_FORM), 'the azimuth form closed')
        wait_until(corvell.idle, 'end of the reference reading')
        record(corvell, '%g' % (stations[-1] + 10))
        expect(len(corvell.lines_of('AS')) == references + 1,
               '%d presses stored %d reference readings' % (presses, len(corvell.lines_of('AS')) - references))
        expect(corvell.logged('Reading missed the shot') == missed, 'a reading missed its shot')


GERMAN = {'LC_ALL': 'de_DE.UTF-8', 'LANG': 'de_DE.UTF-8', 'LC_NUMERIC': 'de_DE.UTF-8'}


def german(value):
    return ('%.15g' % value).replace('.', ',')


def set_ini_value(path, section, name, value):
    """One value of an ini file written over, as another program would."""
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    current = None
    for i, line in enumerate(lines):
        if line.startswith('['):
            current = line.strip()[1:-1]
        elif current == section and line.split('=', 1)[0] == name:
            lines[i] = name + '=' + value
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))


def decimal_comma_in_german(corvell):
    """The program ended and started again in a German locale (Qt's own
    locale data: the C library needs none), the survey resumed with an
    increment of 30.5: the depth box after the Up arrow (the "+" of the
    keyboard) and after a station shows a decimal comma; both are read right
    and the depth/time file has them with a point."""
    stations = corvell.stations()
    last = stations[-1]
    corvell.kill()
    set_ini_value(os.path.join(corvell.root, 'config', 'Tarnwick', 'Vortrel', 'SurveyGyroProgram.ini'),
                  'CurrentSurvey', 'Increment', '30.5')
    corvell.start(GERMAN)
    answer(corvell, 'Confirm?', 'y')  # continue the survey
    corvell.wait_logged('Answer: YES')
    readings = corvell.logged(READING)
    type_depth(corvell, german(last + 0.25))
    corvell.x.key('Up')
    tap_records(corvell, german(last + 30.75), readings, len(stations), 'after the Up arrow the depth box')
    expect(corvell.stations()[-1] == last + 30.75, 'the station was written at %s' % corvell.stations()[-1])
    tap_records(corvell, german(last + 61.5), readings + 1, len(stations) + 1, 'after the station the depth box')
    expect(corvell.stations()[-1] == last + 61.5, 'the station was written at %s' % corvell.stations()[-1])


def title(corvell):
    return corvell.x.output('xdotool', 'getwindowname', corvell.window).strip()


def logged_at(line):
    """The program's clock when it wrote a log line."""
    return time.mktime(time.strptime(' '.join(line.split()[:2]), '%y/%m/%d %H:%M:%S'))


def new_hole_title(corvell):
    """New Hole in Survey: the title becomes the new hole's name and stays
    so: the 1-s tick no longer puts back the last hole's name with the time
    since its last reading. A tick has come once the program's own clock (in
    its log) has gone on by two seconds."""
    wait_until(lambda: title(corvell).startswith(HOLE + ' '), 'the time since the last reading in the title')
    click(corvell, NEW_HOLE_BUTTON)
    corvell.wait_logged('New hole click')
    form = corvell.box('Start Survey')
    corvell.x.activate(form)
    corvell.x.run('xdotool', 'key', 'ctrl+a')
    corvell.x.run('xdotool', 'type', 'H2')
    corvell.x.key('Return')
    answer(corvell, 'Information', 'Return')  # the collar set to zero
    wait_until(lambda: title(corvell) == 'H2', 'the new hole\'s name in the title')
    since = logged_at(corvell.lines()[-1])
    corvell.focus_depth()

    def ticked():
        selects = corvell.logged('Select all text')
        corvell.x.key('ctrl+a')
        corvell.wait_logged('Select all text', selects + 1)
        return logged_at([line for line in corvell.lines() if 'Select all text' in line][-1]) >= since + 2

    wait_until(ticked, 'two seconds of the program\'s clock after the new hole')
    expect(title(corvell) == 'H2', 'the title is "%s"' % title(corvell))


def ini_value(path, section, name):
    """One value of an ini file as the programs read it (names in any case), or None."""
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return None
    current = None
    for line in lines:
        line = line.strip()
        if line.startswith('['):
            current = line[1:-1].strip().lower()
        elif current == section.lower() and '=' in line:
            key, value = line.split('=', 1)
            if key.strip().lower() == name.lower():
                return value.strip().strip('"')
    return None


def shots_in_step(corvell):
    """The shots the program has counted are the tool's, one every 5 s from
    the survey's first shot time up to now: each once."""
    survey = os.path.join(corvell.root, 'config', 'Tarnwick', 'Vortrel', 'SurveyGyroProgram.ini')
    count = ini_value(survey, 'CurrentSurvey', 'TakenShotCount')
    first = ini_value(survey, 'CurrentSurvey', 'FirstShotTime')
    now = int(time.time())
    return count is not None and first is not None and int(count) == (now - int(first)) // 5 + 1


def process_state(pid):
    with open('/proc/%d/stat' % pid) as f:
        return f.read().rsplit(')', 1)[1].split()[0]


def stopped_a_while(corvell):
    """Stopped twice for longer than a late tick (SIGSTOP, as a laptop
    suspended in the field): once it goes on, the count holds every shot the
    tool took meanwhile, each once."""
    wait_until(lambda: shots_in_step(corvell), 'the shot count in step with the tool before the stop')
    pid = corvell.process.pid
    for _ in range(2):
        os.kill(pid, signal.SIGSTOP)
        wait_until(lambda: process_state(pid) == 'T', 'the program stopped')
        # Four shots at least, and more than a late tick's 10 s.
        going_on = time.monotonic() + 21
        wait_until(lambda: time.monotonic() >= going_on, 'the stop\'s 21 s')
        os.kill(pid, signal.SIGCONT)
        wait_until(lambda: shots_in_step(corvell), 'the shots of the stop counted, each once')
    expect(corvell.logged('Shot clock stepped by') >= 2, 'the steps of the stops are not in the log')


def close_during_reading(corvell):
    """The window manager's close during a reading, then Yes: the process
    ends, the reading is not written, the survey stays active."""
    stations = corvell.stations()
    waits = corvell.logged(WAIT_GUARD)
    type_depth(corvell, '%g' % (stations[-1] + 10))
    corvell.x.key('space')
    # The first move of a hole reminds of the collar reference first.
    wait_until(lambda: corvell.logged(WAIT_GUARD) > waits or not corvell.no_box('Information'), 'reading')
    if not corvell.no_box('Information'):
        answer(corvell, 'Information', 'Return')
    corvell.wait_logged(WAIT_GUARD, waits + 1)
    corvell.x.activate(corvell.window)
    corvell.x.key('alt+F4')
    answer(corvell, 'Confirm?', 'y')
    expect(corvell.ended(), 'the program did not end after the close')
    texts = corvell.texts()
    closed = max(i for i, t in enumerate(texts) if t.startswith('***** Program Close'))
    expect(not any(t.startswith('Status changed to: Three seconds') for t in texts[closed:]),
           'the reading went on after the close')
    expect(corvell.stations() == stations, 'stations %s' % corvell.stations())
    # The next start offers the survey again.
    corvell.start()
    wait_until(lambda: corvell.logged('Found active survey information. Continue with this survey?'),
               'resume question')
    answer(corvell, 'Confirm?', 'n')


CASES = [
    ('start-form-centred', start_form_centred),
    ('size-across-start', size_across_start),
    ('start-statuses-once', start_statuses_once),
    ('held-space-same-depth', held_space_same_depth),
    ('held-space-new-depth', lambda c: held_space_new_depth(c, '10', 16)),
    ('keys-held-on-a-question', keys_held_on_a_question),
    ('keys-held-as-a-question-opens', keys_held_as_a_question_opens),
    ('held-space-past-the-reading', held_space_past_the_reading),
    ('pause-ended-from-the-resume-form', pause_ended_from_the_resume_form),
    ('reference-record-now', reference_record_now),
    ('reference-record-now-pressed-again', reference_record_now_pressed_again),
    ('decimal-comma-in-german', decimal_comma_in_german),
    ('new-hole-title', new_hole_title),
    ('stopped-a-while', stopped_a_while),
    ('close-during-reading', close_during_reading),
]


def main():
    work = tempfile.mkdtemp(prefix='field-keys-')
    passed = failed = 0
    x = tool = corvell = None
    try:
        x = XServer(work)
        tool = Tool()
        corvell = Corvell(x, os.path.join(work, 'root'), tool.port)
        corvell.start()
        corvell.frame_before_start = x.frame(corvell.window)
        start_survey(corvell)
        record(corvell, '0')
        for name, case in CASES:
            if ONLY and name not in ONLY:
                continue
            try:
                case(corvell)
                passed += 1
                print('passed: ' + name, flush=True)
            except Failure as failure:
                failed += 1
                print('FAILED: %s: %s' % (name, failure), flush=True)
                print('  log: ' + ' | '.join(corvell.texts()[-12:]), flush=True)
                print('  ' + corvell.showing(), flush=True)
                break  # the survey's state is unknown from here on
    except Failure as failure:
        failed += 1
        print('FAILED: set-up: %s' % failure, flush=True)
        if corvell:
            print('  log: ' + ' | '.join(corvell.texts()[-12:]), flush=True)
    finally:
        failed += clean_up(corvell.kill if corvell else None, tool.close if tool else None, x.close if x else None)
    return summary(work, passed, failed)


if __name__ == '__main__':
    sys.exit(main())
