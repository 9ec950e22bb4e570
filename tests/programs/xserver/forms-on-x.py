#!/usr/bin/env python3
"""The programs' forms on a real X server, with a window manager, as a user
meets them.

Xvfb and openbox (tests/support/xserver.py); the real programs, each in a
settings root of its own; keys through XTEST (xdotool); what the window
manager offers a window read with `xprop`, where it stands with `xwininfo`.

  fixed-borders         the forms with a single, dialog or tool-window border
                        that the programs show at start and from the keyboard
                        (Brantholm's and Corvell's About as the splash,
                        Brantholm's Setup, Corvell's main window, Dellmoor's
                        About): no resize, no maximise, smallest size = largest
  escape-cancels        Brantholm's Setup: a box ticked and Escape pressed is
                        as Cancel: not ticked at the next showing, not stored
                        at exit (the same keys with Enter store it)
  setup-placement       Brantholm's Setup stands centred on the main window at
                        its first showing as at every later one
  editor-centred        Dellmoor started by Brantholm's Ctrl+D stands centred
                        on the screen
  about-centred         Dellmoor's About stands centred on the screen, frame
                        and all, at its first showing as at the next
  main-windows-centred  Corvell's main window, and Brantholm's on a first
                        start, stand centred on the screen, frame and all,
                        though another window stands there already (the
                        window manager alone would place them beside it)
  small-screen          on a screen of 1024x768 Dellmoor's main window stands
                        wholly on the work area, close box and all, centred
  close-during-splash   the window manager's close of Corvell's and
                        Brantholm's main window while the start-up's splash
                        shows is carried out: the program asks ("Close query"
                        in Corvell's log) and ends
  icons-per-program     every window of a program (its main window, its
                        About) carries the program's own icon, as the window
                        manager reads it (_NET_WM_ICON); no two programs' are
                        the same

  forms-on-x.py <brantholm> <corvell> <dellmoor> <fenwray> [case ...]

Waits are on windows, files and the log; the time limits only keep a broken
run from hanging. Prints one line per case and "N passed, N failed"; exit
code 1 when a case failed.
"""
import itertools
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from xserver import LIMIT, ClientWatch, Failure, XServer, started_past_splash, summary, wait_until  # noqa: E402

BRANTHOLM, CORVELL, DELLMOOR, FENWRAY = (os.path.abspath(p) for p in sys.argv[1:5])
ONLY = sys.argv[5:]

BRANTHOLM_MAIN = 'Vortrel® Data Processing Software'
CORVELL_MAIN = 'Vortrel® Control Software'
DELLMOOR_MAIN = 'Edit Depth File'
FENWRAY_MAIN = 'Tarnwick Tools Firmware Upgrade Utility'
BRANTHOLM_ABOUT = 'About the software...'
ABOUT = 'About the program...'
SETUP = 'System Setup'


def expect(condition, what):
    if not condition:
        raise Failure(what)


class Program:
    """One of the programs, started in a settings and data root of its own."""

    def __init__(self, x, path, root, main_title, log_name, splash=None):
        self.x = x
        self.path = path
        self.root = root
        self.main_title = main_title
        self.splash = splash
        self.log_path = os.path.join(root, 'appdata', 'Tarnwick', 'Vortrel', log_name)
        self.process = None
        self.main = None

    def launch(self):
        os.makedirs(self.root, exist_ok=True)
        self.process = subprocess.Popen([self.path], env=dict(self.x.env, VORTREL_ROOT=self.root),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.process

    def start(self):
        """Started, its splash (if it shows one) come and gone."""
        if self.splash:
            started_past_splash(self.x, self.launch, self.splash)
        else:
            self.launch()
        self.main = self.window(self.main_title)
        return self

    def window(self, title):
        """The program's window with this title, once it shows."""
        return wait_until(lambda: self.x.windows(re.escape(title), self.process.pid), 'window "%s"' % title)[0]

    def gone(self, title):
        wait_until(lambda: not self.x.windows(re.escape(title), self.process.pid), 'window "%s" gone' % title)

    def keys(self, *keys):
        for key in keys:
            self.x.key(key)

    def logged(self, text):
        try:
            with open(self.log_path, encoding='utf-8', errors='replace') as f:
                return any(text in line for line in f)
        except FileNotFoundError:
            return False

    def setting(self, name):
        """A value of the shared settings file, as the program wrote it."""
        path = os.path.join(self.root, 'config', 'Tarnwick', 'Vortrel', 'CommonGyroProgram.ini')
        with open(path, encoding='utf-8', errors='replace') as f:
            for line in f:
                if line.startswith(name + '='):
                    return line.split('=', 1)[1].strip()
        return None

    def close(self):
        """The window manager's close of the main window; true once the
        process has ended."""
        self.x.run('wmctrl', '-i', '-c', self.main)
        return self.ended()

    def ended(self):
        try:
            self.process.wait(60)
            return True
        except subprocess.TimeoutExpired:
            return False

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            try:
                self.process.wait(LIMIT)
            except subprocess.TimeoutExpired:
                raise Failure('the program did not end within %d s of being killed' % LIMIT)


def expect_fixed(x, window, what):
    """The window manager offers neither resize nor maximise, and the window
    asks for one size only."""
    actions = wait_until(lambda: x.allowed_actions(window), 'allowed actions of ' + what)
    offered = actions & {'RESIZE', 'MAXIMIZE_HORZ', 'MAXIMIZE_VERT'}
    expect(not offered, '%s: the window manager offers %s' % (what, ', '.join(sorted(offered))))
    smallest, largest = x.size_limits(window)
    expect(smallest is not None and smallest == largest,
           '%s: smallest size %s, largest %s' % (what, smallest, largest))


def centre(rect):
    left, top, width, height = rect
    return (left + width / 2, top + height / 2)


class Cases:
    def __init__(self, x, work):
        self.x = x
        self.work = work
        self.roots = 0

    def program(self, path, main_title, log_name, splash=None):
        self.roots += 1
        return Program(self.x, path, os.path.join(self.work, 'root%d' % self.roots), main_title, log_name, splash)

    def brantholm(self):
        return self.program(BRANTHOLM, BRANTHOLM_MAIN, 'BrantholmLog.txt', BRANTHOLM_ABOUT)

    def corvell(self):
        return self.program(CORVELL, CORVELL_MAIN, 'CorvellLog.txt', ABOUT)

    def open_setup(self, brantholm):
        self.x.activate(brantholm.main)
        brantholm.keys('ctrl+u')
        setup = brantholm.window(SETUP)
        self.x.activate(setup)
        return setup

    def fixed_borders(self):
        brantholm = self.brantholm().start()
        try:
            self.x.activate(brantholm.main)
            brantholm.keys('alt+h', 'a')
            expect_fixed(self.x, brantholm.window(BRANTHOLM_ABOUT), "Brantholm's About")
            brantholm.keys('Escape')
            brantholm.gone(BRANTHOLM_ABOUT)
            expect_fixed(self.x, self.open_setup(brantholm), "Brantholm's Setup")
            expect(brantholm.close(), 'Brantholm did not end')
        finally:
            brantholm.kill()
        corvell = self.corvell().start()
        try:
            expect_fixed(self.x, corvell.main, "Corvell's main window")
            self.x.activate(corvell.main)
            corvell.keys('alt+h', 'a')
            expect_fixed(self.x, corvell.window(ABOUT), "Corvell's About")
            corvell.keys('Escape')
            corvell.gone(ABOUT)
            expect(corvell.close(), 'Corvell did not end')
        finally:
            corvell.kill()
        dellmoor = self.program(DELLMOOR, DELLMOOR_MAIN, 'DellmoorLog.txt').start()
        try:
            self.x.activate(dellmoor.main)
            dellmoor.keys('alt+h', 'a')
            expect_fixed(self.x, dellmoor.window(ABOUT), "Dellmoor's About")
        finally:
            dellmoor.kill()

    def escape_cancels(self):
        # Enter first: the keys reach the box and OK stores it.
        for last_key, stored in (('Return', '1'), ('Escape', '0')):
            brantholm = self.brantholm().start()
            try:
                brantholm.gone(BRANTHOLM_ABOUT)
                self.open_setup(brantholm)
                brantholm.keys('Tab', 'space', last_key)  # "Enable dogleg control"
                brantholm.gone(SETUP)
                # Shown again and closed with OK: what it shows is stored.
                self.open_setup(brantholm)
                brantholm.keys('Return')
                brantholm.gone(SETUP)
                expect(brantholm.close(), 'Brantholm did not end')
                value = brantholm.setting('DoglegEnabled')
                expect(value == stored, 'ticked, then %s: DoglegEnabled=%s stored' % (last_key, value))
            finally:
                brantholm.kill()

    def setup_placement(self):
        brantholm = self.brantholm().start()
        try:
            brantholm.gone(BRANTHOLM_ABOUT)
            main = self.x.frame(brantholm.main)
            frames = []
            for _ in range(2):
                setup = self.open_setup(brantholm)
                frames.append(self.x.frame(setup))
                brantholm.keys('Escape')
                brantholm.gone(SETUP)
            # Before its first showing the form's frame is the one the
            # window manager says it will draw.
            near = [abs(a - b) <= 3 for a, b in zip(frames[0], frames[1])]
            expect(all(near), 'the Setup form stood at %s first, at %s later' % (frames[0], frames[1]))
            for frame in frames:
                (cx, cy), (mx, my) = centre(frame), centre(main)
                expect(abs(cx - mx) <= 3 and abs(cy - my) <= 3,
                       'the Setup form %s is not centred on the main window %s' % (frame, main))
            expect(brantholm.close(), 'Brantholm did not end')
        finally:
            brantholm.kill()

    def editor_centred(self):
        brantholm = self.brantholm().start()
        editor = None
        try:
            brantholm.gone(BRANTHOLM_ABOUT)
            self.x.activate(brantholm.main)
            brantholm.keys('ctrl+d')
            editor = wait_until(lambda: self.x.windows(re.escape(DELLMOOR_MAIN)), 'Dellmoor')[0]
            frame = self.x.frame(editor)
            (cx, cy), (wx, wy) = centre(frame), centre(self.x.work_area())
            # Its first window, frame and all.
            expect(abs(cx - wx) <= 3 and abs(cy - wy) <= 3,
                   'Dellmoor stands at %s, not centred on the screen %s' % (frame, self.x.work_area()))
        finally:
            if editor:
                self.x.run('wmctrl', '-i', '-c', editor)
            brantholm.kill()

    def about_centred(self):
        dellmoor = self.program(DELLMOOR, DELLMOOR_MAIN, 'DellmoorLog.txt').start()
        try:
            for showing in ('first', 'second'):
                self.x.activate(dellmoor.main)
                dellmoor.keys('alt+h', 'a')
                about = dellmoor.window(ABOUT)
                frame = self.x.frame(about)
                (cx, cy), (wx, wy) = centre(frame), centre(self.x.work_area())
                expect(abs(cx - wx) <= 3 and abs(cy - wy) <= 3,
                       "Dellmoor's About at its %s showing stands at %s, not centred on the screen %s"
                       % (showing, frame, self.x.work_area()))
                self.x.activate(about)
                dellmoor.keys('Escape')
                dellmoor.gone(ABOUT)
        finally:
            dellmoor.kill()

    def main_windows_centred(self):
        dellmoor = self.program(DELLMOOR, DELLMOOR_MAIN, 'DellmoorLog.txt').start()
        try:
            for program in (self.corvell(), self.brantholm()):
                name = os.path.basename(program.path)
                try:
                    program.start()
                    frame = self.x.frame(program.main)
                    (cx, cy), (wx, wy) = centre(frame), centre(self.x.work_area())
                    expect(abs(cx - wx) <= 3 and abs(cy - wy) <= 3,
                           "%s's main window stands at %s, not centred on the screen %s"
                           % (name, frame, self.x.work_area()))
                finally:
                    program.kill()
        finally:
            dellmoor.kill()

    def small_screen(self):
        folder = os.path.join(self.work, 'small')
        os.makedirs(folder)
        small = XServer(folder, '1024x768')
        try:
            dellmoor = Program(small, DELLMOOR, os.path.join(folder, 'root'), DELLMOOR_MAIN, 'DellmoorLog.txt').start()
            try:
                frame, work = small.frame(dellmoor.main), small.work_area()
                left, top, width, height = frame
                expect(left >= work[0] and top >= work[1] and left + width <= work[0] + work[2]
                       and top + height <= work[1] + work[3],
                       "Dellmoor's main window stands at %s, not wholly on the work area %s" % (frame, work))
                (cx, cy), (wx, wy) = centre(frame), centre(work)
                expect(abs(cx - wx) <= 3 and abs(cy - wy) <= 3,
                       "Dellmoor's main window stands at %s, not centred on the screen %s" % (frame, work))
            finally:
                dellmoor.kill()
        finally:
            small.close()

    def close_during_splash(self):
        for program in (self.corvell(), self.brantholm()):
            name = os.path.basename(program.path)
            # The splash shows for a moment after the main window: the close
            # is sent the moment the window manager takes it on.
            watch = ClientWatch(self.x)
            try:
                program.launch()
                watch.new_window()  # the main window
                watch.new_window()  # the splash: the start-up runs
                program.main = program.window(program.main_title)
                expect(program.close(), '%s did not end after the close' % name)
                if name == 'corvell':
                    expect(program.logged('Close query'), 'Corvell did not ask')
            finally:
                watch.close()
                program.kill()

    def icons_per_program(self):
        icons = {}
        programs = [
            (self.brantholm(), BRANTHOLM_ABOUT),
            (self.corvell(), ABOUT),
            (self.program(DELLMOOR, DELLMOOR_MAIN, 'DellmoorLog.txt'), ABOUT),
            (self.program(FENWRAY, FENWRAY_MAIN, 'FenwrayLog.txt'), None),  # it has no About
        ]
        for program, about in programs:
            name = os.path.basename(program.path)
            try:
                program.start()
                shown = {'main window': wait_until(lambda: self.x.icon(program.main), name + "'s icon")}
                if about:
                    self.x.activate(program.main)
                    program.keys('alt+h', 'a')
                    window = program.window(about)
                    shown['About'] = wait_until(lambda: self.x.icon(window), name + "'s About's icon")
                expect(len(set(shown.values())) == 1, "%s's main window and About carry different icons" % name)
                icons[name] = shown['main window']
            finally:
                program.kill()
        for a, b in itertools.combinations(sorted(icons), 2):
            expect(icons[a] != icons[b], '%s and %s carry the same icon' % (a, b))


CASES = [
    ('fixed-borders', Cases.fixed_borders),
    ('escape-cancels', Cases.escape_cancels),
    ('setup-placement', Cases.setup_placement),
    ('editor-centred', Cases.editor_centred),
    ('about-centred', Cases.about_centred),
    ('main-windows-centred', Cases.main_windows_centred),
    ('small-screen', Cases.small_screen),
    ('close-during-splash', Cases.close_during_splash),
    ('icons-per-program', Cases.icons_per_program),
]


def main():
    work = tempfile.mkdtemp(prefix='forms-on-x-')
    x = XServer(work)
    cases = Cases(x, work)
    passed = failed = 0
    try:
        for name, case in CASES:
            if ONLY and name not in ONLY:
                continue
            try:
                case(cases)
                passed += 1
                print('passed: ' + name, flush=True)
            except Failure as failure:
                failed += 1
                print('FAILED: %s: %s' % (name, failure), flush=True)
    finally:
        x.close()
    return summary(work, passed, failed)


if __name__ == '__main__':
    sys.exit(main())
