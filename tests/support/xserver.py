"""A real X server for tests that drive the programs as users do.

Xvfb on a free display with the server's key auto-repeat on, openbox as the
window manager, keys given through XTEST (xdotool key-down and key-up), so a
program gets the events a keyboard gives, repeats as X sends them included.
`xprop` tells what the window manager offers a window.

Every wait here is bounded, and a wait that runs out raises Failure saying
what it waited for: the X tools' runs, the server's start, the window list's
changes, the end of the processes started.
"""
import importlib.util
import os
import re
import select
import shutil
import subprocess
import time

LIMIT = 120  # seconds; only keeps a broken run from hanging
COMMAND_LIMIT = 60  # seconds an X tool (xdotool, xprop, xset, wmctrl) may take


class Failure(Exception):
    pass


def read_line(stream, what, limit=LIMIT):
    """The first line a child writes on the pipe `stream` (its end of line
    taken off), read without waiting beyond `limit`."""
    end = time.monotonic() + limit
    line = b''
    while not line.endswith(b'\n'):
        left = end - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            raise Failure('no %s within %d s' % (what, limit))
        chunk = os.read(stream.fileno() if hasattr(stream, 'fileno') else stream, 1)
        if not chunk:
            raise Failure('no %s: the pipe ended' % what)
        line += chunk
    return line.decode(errors='replace').strip()


def ended(process, what, limit=LIMIT):
    """Ends a child: asked first (SIGTERM), killed when it does not end
    within `limit`; Failure when not even the kill ends it."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(limit)
            return
        except subprocess.TimeoutExpired:
            process.kill()
    try:
        process.wait(limit)
    except subprocess.TimeoutExpired:
        raise Failure('%s did not end within %d s of being killed' % (what, limit))


def wait_until(condition, what, limit=LIMIT):
    end = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure('no ' + what + ' within %d s' % limit)
        time.sleep(0.05)


class XServer:
    """Xvfb on a free display, auto-repeat on, with openbox managing windows."""

    def __init__(self, work, screen='1600x1000', xft_dpi=None):
        """`screen` is the screen's size; `xft_dpi` the resolution the desktop
        tells its programs (Xft.dpi), which Qt scales its windows by."""
        read, write = os.pipe()
        self.server = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', screen + 'x24',
                                        '-nolisten', 'tcp'], pass_fds=(write,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        self.manager = None
        self.manager_log = open(os.path.join(work, 'openbox.log'), 'ab')
        try:
            try:
                number = read_line(read, 'display number from Xvfb')
            finally:
                os.close(read)
            self.env = dict(os.environ, DISPLAY=':' + number, QT_QPA_PLATFORM='xcb')
            # Port claims in a lock folder of this run's own: pseudo-terminal names are given out again.
            locks = os.path.join(work, 'locks')
            os.makedirs(locks, exist_ok=True)
            self.env.setdefault('VORTREL_LOCK_FOLDER', locks)
            self.env.pop('WAYLAND_DISPLAY', None)
            self.run('xset', 'r', 'on')
            if 'auto repeat:  on' not in self.output('xset', 'q'):
                raise Failure('the X server has no key auto-repeat')
            self._manage(work)
            # Once the window manager holds the server: with no client left it
            # would start afresh and forget it.
            if xft_dpi:
                self._run(['xrdb', '-nocpp', '-merge'], input='Xft.dpi: %d\n' % xft_dpi, text=True, check=True)
        except BaseException:
            self.close()
            raise

    def _manage(self, work):
        """openbox, once it has taken the screen. A window manager that ends
        before that (seen under load) is started again; what it said is kept
        in the work folder."""
        starts = 0

        def managing():
            nonlocal starts
            if self.manager is None or (self.manager.poll() is not None and starts < 5):
                starts += 1
                self.manager = subprocess.Popen(['openbox', '--sm-disable'], env=dict(self.env, HOME=work),
                                                stdout=subprocess.DEVNULL, stderr=self.manager_log)
            return self.output('xprop', '-root', '_NET_SUPPORTING_WM_CHECK').count('window id')

        wait_until(managing, 'window manager (see openbox.log)')

    def _run(self, command, **options):
        try:
            return subprocess.run(command, env=self.env, stderr=subprocess.DEVNULL, timeout=COMMAND_LIMIT,
                                  **options)
        except subprocess.TimeoutExpired:
            raise Failure('"%s" did not end within %d s' % (' '.join(command), COMMAND_LIMIT))

    def run(self, *command):
        self._run(command, check=True, stdout=subprocess.DEVNULL)

    def output(self, *command):
        return self._run(command, stdout=subprocess.PIPE, text=True).stdout

    def windows(self, name, pid=None):
        """Visible windows whose title matches the pattern `name` exactly."""
        command = ['xdotool', 'search', '--all', '--onlyvisible']
        if pid:
            command += ['--pid', str(pid)]
        return self.output(*command, '--name', '^' + name + '$').split()

    def activate(self, window):
        """Brings the window to the front with the keyboard focus; false
        when it is gone meanwhile."""
        return self._run(['xdotool', 'windowactivate', '--sync', window], stdout=subprocess.DEVNULL).returncode == 0

    def key_down(self, key):
        self.run('xdotool', 'keydown', key)

    def key_up(self, key):
        self.run('xdotool', 'keyup', key)

    def key(self, key):
        self.run('xdotool', 'key', key)

    def hold(self, key, seconds):
        """A key held down as a hand holds it: the server repeats it meanwhile."""
        self.key_down(key)
        time.sleep(seconds)
        self.key_up(key)

    def allowed_actions(self, window):
        """The window manager's _NET_WM_ACTION_... names it offers the window
        (RESIZE, MAXIMIZE_HORZ, ...); empty until it has managed it."""
        text = self.output('xprop', '-id', window, '_NET_WM_ALLOWED_ACTIONS')
        if '=' not in text:
            return set()
        return {a.strip().replace('_NET_WM_ACTION_', '') for a in text.split('=', 1)[1].split(',')}

    def size_limits(self, window):
        """The smallest and the largest size the window asks for in its
        WM_NORMAL_HINTS, each (width, height) or None."""
        text = self.output('xprop', '-id', window, 'WM_NORMAL_HINTS')
        limits = {}
        for kind in ('minimum', 'maximum'):
            m = re.search(r'specified %s size: (\d+) by (\d+)' % kind, text)
            limits[kind] = (int(m.group(1)), int(m.group(2))) if m else None
        return limits['minimum'], limits['maximum']

    def frame(self, window):
        """The window's frame on the screen as (left, top, width, height):
        the window with the decoration the window manager drew around it."""
        info = self.output('xwininfo', '-id', window)
        value = {k: int(re.search(k + r':\s+(-?\d+)', info).group(1))
                 for k in ('Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height')}
        extents = self.output('xprop', '-id', window, '_NET_FRAME_EXTENTS')
        left, right, top, bottom = ([int(v) for v in extents.split('=', 1)[1].split(',')]
                                    if '=' in extents else (0, 0, 0, 0))
        return (value['Absolute upper-left X'] - left, value['Absolute upper-left Y'] - top,
                value['Width'] + left + right, value['Height'] + top + bottom)

    def icon(self, window):
        """The window's _NET_WM_ICON as the numbers it holds (each picture's
        width, height and pixels); empty when it has none."""
        text = self.output('xprop', '-id', window, '-notype', '-f', '_NET_WM_ICON', '32c', ' = $0+',
                           '_NET_WM_ICON')
        return tuple(int(v) for v in text.split('=', 1)[1].split(',')) if '=' in text else ()

    def work_area(self):
        """The screen's work area as (left, top, width, height)."""
        return tuple(int(v) for v in self.output('xprop', '-root', '_NET_WORKAREA').split('=', 1)[1].split(',')[:4])

    def titles(self, pid):
        """The titles of the visible windows of the process `pid` (what a
        failure shows of the program's state)."""
        return [self.output('xdotool', 'getwindowname', w).strip() for w in self.windows('.*', pid)]

    def close(self):
        try:
            if self.manager:
                ended(self.manager, 'openbox')
            ended(self.server, 'Xvfb')
        finally:
            self.manager_log.close()



class ClientWatch:
    """The window manager's list of client windows as it changes (`xprop
    -spy`): an event for every window it takes on, so that a window that
    shows only for a moment (a splash) is not missed by looking too late."""

    def __init__(self, x):
        self.process = subprocess.Popen(['stdbuf', '-oL', 'xprop', '-root', '-spy', '_NET_CLIENT_LIST'],
                                        env=x.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
        self.pending = b''
        try:
            self.clients = self._next(time.monotonic() + LIMIT, LIMIT)
        except Failure:
            self.close()
            raise

    def _next(self, end, limit):
        while b'\n' not in self.pending:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise Failure('no change of the window list within %d s' % limit)
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise Failure('xprop ended')
            self.pending += chunk
        line, self.pending = self.pending.split(b'\n', 1)
        return {int(w, 16) for w in re.findall(rb'0x[0-9a-fA-F]+', line)}

    def new_window(self, limit=LIMIT):
        """Waits for the next window the window manager takes on."""
        end = time.monotonic() + limit
        while True:
            clients = self._next(end, limit)
            added = clients - self.clients
            self.clients = clients
            if added:
                return str(min(added))

    def close(self):
        ended(self.process, 'xprop -spy')


def started_past_splash(x, launch, splash):
    """Runs `launch`, which starts a program that shows its main window and
    then, for a moment, a modal splash titled `splash`; returns the process
    once the splash has come and gone, so that keys reach the main window.
    The splash's coming is watched for (it may be gone before a look finds
    it), its going waited on."""
    watch = ClientWatch(x)
    try:
        process = launch()
        watch.new_window()
        watch.new_window()
    finally:
        watch.close()
    wait_until(lambda: not x.windows(re.escape(splash), process.pid), 'splash "%s" gone' % splash)
    return process

def summary(work, passed, failed):
    """Removes the work folder when every case passed (keeps it to look at
    when one failed), prints the count and gives the exit code."""
    if failed == 0:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print('kept: ' + work)
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


def load_script(path, name):
    """The Python script at `path` (a file name a plain import cannot take)
    as the module `name`."""
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def clean_up(*parts):
    """Runs each clean-up step given (None is passed over), every one even
    when one fails; prints each that failed and gives their count."""
    failed = 0
    for part in parts:
        try:
            if part:
                part()
        except Failure as failure:
            failed += 1
            print('FAILED: clean-up: %s' % failure, flush=True)
    return failed
