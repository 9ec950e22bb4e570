#!/usr/bin/env python3
"""A battery of damaged inputs for the processing program, tried as a new user
would: generated surveys damaged in many ways and run in batch mode, batch
runs that meet a full disk or are killed, and surveys downloaded from the
simulated tool over a worn line (`toolsim relay`) and then processed; and
the programs' own files (settings, processing parameters, logs of the
processing program in batch mode, of the editor and the control program
started on Qt's offscreen platform) made into named pipes, device nodes of
the battery's own making, links to them, links to nothing, sparse files of
2 and 100 GB and links to a regular file; and links to another file and named
pipes planted under the names of the temporary files the editor's save and
the batch run's result files write. Each run is judged, and the faults are
counted:

  crash     the program ended by a signal (or an internal exception, -1)
  hang      it did not end within the time limit
  silent    it ended with 0 without naming the damaged file (stations lost,
            or a damage that must be named)
  unnamed   it refused (a code other than 0) without naming the damaged file
  wrong     it ended with 0 but a result file is missing or not whole
  lost      a failed or killed save left an earlier result file changed
  false success  (serial stream) the download said "Data collected" but the
            survey data file is not what the tool sent ("collected"), or the
            processing of the damaged stream it kept ended with 0 and results
            other than the sound stream's ("processed")
  lost bytes (serial stream) a refused download kept nothing of what came
            (or kept something as the survey data file)
  replaced  (own files) a program's own file (settings, processing
            parameters, log) that is no regular file, or a link to one, was
            replaced or changed, or a link to a regular file is no longer one
  changed   (planted temporary names) a link or a named pipe planted under
            the name of a temporary file a write makes (the editor's save,
            the result files of a batch run) was written through: the file it
            leads to changed, or the file written is not a regular file of
            its own with the new content

  bin/damaged-inputs.py <folder with brantholm, dellmoor, corvell, toolsim, corvell_download_driver and
                         dellmoor_save_stopper> [work folder]

Prints one line per run that shows a fault and the counts; exit code 1 when
there was a fault. Not part of the test suite: it runs for minutes.
"""
import os
import random
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

BIN = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else 'build/bin'
WORK = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix='battery-')
LIMIT = 120
faults = []
counts = {}


def count(category, outcome):
    counts.setdefault(category, {}).setdefault(outcome, 0)
    counts[category][outcome] += 1


def outcome_of(code, failures):
    """A run's outcome: 'hang' when it did not end (`code` None), 'crash' when
    it ended by a signal or an internal exception, else the first of
    `failures` ((outcome, whether it came about), in order, each asked only
    when the ones before it did not come about) that came about, else 'ok'."""
    if code is None:
        return 'hang'
    if code < 0 or code == 255:
        return 'crash'
    return next((outcome for outcome, came in failures if came()), 'ok')


class Survey:
    """A generated survey in a root folder of its own."""

    def __init__(self, name, preset):
        self.root = os.path.join(WORK, name)
        shutil.rmtree(self.root, ignore_errors=True)
        self.folder = os.path.join(self.root, 'surveys')
        calib = os.path.join(self.root, 'appdata', 'Tarnwick', 'Vortrel')
        os.makedirs(self.folder)
        os.makedirs(calib)
        subprocess.run([os.path.join(BIN, 'toolsim'), 'gen', '--preset', preset, '--out', self.folder],
                       check=True, stdout=subprocess.DEVNULL)
        for f in os.listdir(self.folder):
            if f.endswith('.cal'):
                shutil.copy(os.path.join(self.folder, f), calib)
            if f.endswith('.dth'):
                self.dth = os.path.join(self.folder, f)
        self.sry = self.dth[:-4] + '.sry'

    def lines(self):
        with open(self.dth, 'rb') as f:
            return f.read().split(b'\n')

    def write(self, lines):
        with open(self.dth, 'wb') as f:
            f.write(b'\n'.join(lines))

    def results(self):
        return sorted(f for f in os.listdir(self.folder) if f.endswith('.txt') and '_' not in f)

    def clear_results(self):
        for f in os.listdir(self.folder):
            if f.endswith(('.txt', '.csv', '.pending')):
                os.remove(os.path.join(self.folder, f))

    def run(self, file_limit=None, kill_after=None):
        env = dict(os.environ, VORTREL_ROOT=self.root)
        for v in ('QT_QPA_PLATFORM', 'DISPLAY', 'WAYLAND_DISPLAY'):
            env.pop(v, None)

        def limits():
            if file_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        p = subprocess.Popen([os.path.join(BIN, 'brantholm'), '/QP', self.dth], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, preexec_fn=limits)
        try:
            if kill_after is not None:
                time.sleep(kill_after)
                p.kill()
            _, err = p.communicate(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
            return None, b''
        return p.returncode, err


def rows(path):
    with open(path, 'rb') as f:
        return f.read().count(b'\r\n') - 1


def largest(path):
    big = 0.0
    with open(path, 'rb') as f:
        for token in f.read().split():
            try:
                big = max(big, abs(float(token)))
            except ValueError:
                pass
    return big


def judge(category, what, survey, code, err, clean_rows, needs_word):
    """Judges one run of a damaged survey; `needs_word`: the damage must be
    named (with its file) even when the run ends with 0."""
    text = err.decode('utf-8', 'replace')
    names = (survey.dth in text) or (survey.sry in text)
    if code is None:
        outcome = 'hang'
    elif code < 0 or code == 255:
        outcome = 'crash'
    elif code == 0:
        results = survey.results()
        total = sum(rows(os.path.join(survey.folder, r)) for r in results)
        huge = any(largest(os.path.join(survey.folder, r)) > 1e6 for r in results)
        if not names and (needs_word or total < clean_rows):
            outcome = 'silent'
        elif huge:
            outcome = 'wrong'
        else:
            outcome = 'ok'
    elif not names:
        outcome = 'unnamed'
    else:
        outcome = 'ok'
    count(category, outcome)
    if outcome != 'ok':
        first = text.strip().split('\n')[0][:160] if text.strip() else ''
        faults.append(f'{category}: {what}: {outcome} (exit {code}) {first}')


# ---- damaged surveys ------------------------------------------------------------------

def edit_station(n, edit):
    """Damages the n-th station line (from 0) through `edit`."""
    def damage(s):
        lines = s.lines()
        i = [i for i, line in enumerate(lines) if line.startswith(b'DG ')][n]
        lines[i] = edit(lines[i])
        s.write(lines)
    return damage


def set_value(n, value):
    def edit(line):
        fields = line.split()
        fields[2] = value
        return b' '.join(fields)
    return edit_station(n, edit)


def nul_at(n, at):
    return edit_station(n, lambda line: line[:at] + b'\0' + line[at + 1:])


def drop(tags):
    def damage(s):
        s.write([line for line in s.lines() if line[:2] not in tags])
    return damage


def replace_dth(data):
    def damage(s):
        with open(s.dth, 'wb') as f:
            f.write(data)
    return damage


def cut_sry(fraction):
    def damage(s):
        with open(s.sry, 'rb') as f:
            data = f.read()
        with open(s.sry, 'wb') as f:
            f.write(data[:1000 + int((len(data) - 1000) * fraction)])
    return damage


def garble_sry(seed):
    def damage(s):
        with open(s.sry, 'rb') as f:
            data = bytearray(f.read())
        rnd = random.Random(seed)
        start = rnd.randrange(len(data) // 4, len(data) * 3 // 4)
        for i in range(start, min(len(data), start + 200)):
            data[i] = rnd.randrange(256)
        with open(s.sry, 'wb') as f:
            f.write(bytes(data))
    return damage


def header_sry(s):
    with open(s.sry, 'rb') as f:
        data = f.read()
    at = data.index(b'%')
    with open(s.sry, 'wb') as f:
        f.write(data[:at + 1] + b'ZZ' + data[at + 3:])


def hole_name(name):
    def damage(s):
        s.write([b'HN ' + name if line.startswith(b'HN ') else line for line in s.lines()])
    return damage


def fw(revision):
    def damage(s):
        s.write([b':FW r' + revision + line[6:] if line.startswith(b':FW r') else line for line in s.lines()])
    return damage


def turn_back(s):
    lines = s.lines()
    dg = [i for i, line in enumerate(lines) if line.startswith(b'DG ')]
    fields = lines[dg[3]].split()
    fields[2] = lines[dg[1]].split()[2]
    lines[dg[3]] = b' '.join(fields)
    s.write(lines)


def overlong(s):
    lines = s.lines()
    i = next(i for i, line in enumerate(lines) if line.startswith(b'DG '))
    lines.insert(i, b'#' + b'x' * 1100 + lines[i])
    s.write(lines)


def cut_dth_mid_line(s):
    with open(s.dth, 'rb') as f:
        data = f.read()
    with open(s.dth, 'wb') as f:
        f.write(data[:len(data) * 2 // 3])


DAMAGES = [
    ('nul at start of a station line', nul_at(3, 0)),
    ('nul inside a station line', nul_at(3, 20)),
    ('value 0x1e', set_value(2, b'0x1e')),
    ('value 90,5', set_value(2, b'90,5')),
    ('value nan', set_value(2, b'nan')),
    ('value 12m', set_value(2, b'12m')),
    ('depth 1e300', set_value(2, b'1e300')),
    ('depth 1e9', set_value(2, b'1e9')),
    ('depth -90', set_value(2, b'-90')),
    ('depth turns back', turn_back),
    ('empty dth', replace_dth(b'')),
    ('CR-only dth', replace_dth(b'\r' * 64)),
    ('binary dth', replace_dth(bytes((i * 7 + 1) % 256 for i in range(4096)))),
    ('no HN line', drop([b'HN'])),
    ('no station lines', drop([b'DG', b'PS', b'PE', b'AU', b'AG', b'AM', b'AS', b'TF', b'TS'])),
    ('hardware revision 5', fw(b'5')),
    ('hardware revision 9', fw(b'9')),
    ('sry cut at 20%', cut_sry(0.2)),
    ('sry cut at 50%', cut_sry(0.5)),
    ('sry cut at 90%', cut_sry(0.9)),
    ('sry garbled', garble_sry(1)),
    ('sry header damaged', header_sry),
    ('sry empty', lambda s: open(s.sry, 'wb').close()),
    ('hole name 300 x U+4E95', hole_name('井'.encode() * 300)),
    ('hole name 300 x euro in cp1252', hole_name(b'\x80' * 300)),
    ('overlong line', overlong),
    ('dth cut mid-line', cut_dth_mid_line),
]


def damaged_surveys():
    for preset in ('r4', 'r7', 'r8', 'r9'):
        clean = Survey('clean-' + preset, preset)
        code, err = clean.run()
        if code != 0:
            faults.append(f'surveys: clean {preset} ended with {code}')
            continue
        clean_rows = sum(rows(os.path.join(clean.folder, r)) for r in clean.results())
        for what, damage in DAMAGES:
            s = Survey('damaged', preset)
            damage(s)
            code, err = s.run()
            judge('damaged surveys', f'{preset} {what}', s, code, err, clean_rows, not what.startswith('hole name'))


# ---- full disk and kill -----------------------------------------------------------------

def disk_full_and_kill():
    s = Survey('save', 'r8')
    code, _ = s.run()
    assert code == 0
    before = {r: open(os.path.join(s.folder, r), 'rb').read() for r in os.listdir(s.folder)
              if r.endswith(('.txt', '.csv'))}
    # A full disk at several points of the save: a success must have whole
    # files, a failure must leave the earlier ones as they were.
    for limit in (0, 100, 1000, 4000, 10000, 20000, 40000, 60000, 100000, 200000):
        code, err = s.run(file_limit=limit)
        after = {r: open(os.path.join(s.folder, r), 'rb').read() for r in before}
        if code is None:
            outcome = 'hang'
        elif code < 0:
            outcome = 'crash'
        elif code == 0 and after != before:
            outcome = 'wrong'
        elif code != 0 and after != before:
            outcome = 'lost'
        elif code != 0 and not err.strip():
            outcome = 'unnamed'
        else:
            outcome = 'ok'
        count('disk full and kill', outcome)
        if outcome != 'ok':
            faults.append(f'disk full at {limit} bytes: {outcome} (exit {code})')
    # kill -9 at points through the run: every result file is the earlier
    # one or the new one, never a part.
    for k in range(10):
        code, _ = s.run(kill_after=0.05 + 0.1 * k)
        after = {r: open(os.path.join(s.folder, r), 'rb').read() if os.path.exists(os.path.join(s.folder, r))
                 else None for r in before}
        outcome = 'ok' if after == before else 'lost'
        count('disk full and kill', outcome)
        if outcome != 'ok':
            faults.append(f'kill after {0.05 + 0.1 * k:.2f} s: {outcome}')


# ---- serial stream -------------------------------------------------------------------------

class Line:
    """A process that prints a pseudo-terminal's path on its first line."""

    def __init__(self, *args):
        self.p = subprocess.Popen([os.path.join(BIN, 'toolsim')] + list(args), stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        self.path = self.p.stdout.readline().decode().strip()

    def close(self):
        self.p.kill()
        self.p.wait()


# How long the download waits for the tool: a stream that breaks off ends after it.
SILENCE_MS = 5000


def download(folder, faults):
    """Stops and downloads the survey NORTH-1 from the simulated tool (preset
    of the folder's survey) through a relay with `faults`; returns the log."""
    tool = Line('tool', '--preset', folder.preset, '--hole', 'NORTH-1')
    relay = Line('relay', '--to', tool.path, *sum((['--fault', f] for f in faults), []))
    try:
        subprocess.run([os.path.join(BIN, 'corvell_download_driver'), folder.root, relay.path, 'none',
                        str(SILENCE_MS)],
                       timeout=LIMIT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return None
    finally:
        relay.close()
        tool.close()
    with open(os.path.join(folder.root, 'CorvellLog.txt'), 'rb') as f:
        return f.read().decode('utf-8', 'replace')


def results_of(survey):
    """The result files' contents, by name."""
    return {r: open(os.path.join(survey.folder, r), 'rb').read() for r in survey.results()}


def serial_stream():
    for preset in ('r4', 'r8', 'r9'):
        clean = Survey('stream-' + preset, preset)
        clean.preset = preset
        clean.run()
        clean_results = results_of(clean)
        with open(clean.sry, 'rb') as f:
            expected = b'$' + f.read()
        n = len(expected) + 2  # the tool answers the stop and the request with '>' first
        rnd = random.Random(preset)
        cases = [['drop@1000'], ['drop:100@%d' % (n * 48 // 100)], ['drop@2'], ['double:50@%d' % (n * 72 // 100)],
                  ['change:16@%d' % (n * 72 // 100)], ['change@5000'],
                  ['drop:4096@%d' % (n // 3)], ['double:64@%d' % (n // 2)], ['drop@%d' % (n - 1)],
                  ['cut@%d' % (n // 2)], ['stall@%d:1500' % (n // 2)], ['drop@%d' % (n // 4), 'double@%d' % (n // 2)]]
        cases += [['change@%d' % rnd.randrange(3, n - 1)] for _ in range(6)]
        cases += [['drop:%d@%d' % (rnd.randrange(1, 400), rnd.randrange(3, n - 500))] for _ in range(4)]
        # A line end that lost its CR (in the middle, the last one), the header's CR LF lost.
        crs = [i for i, c in enumerate(expected) if c == ord('\r')]
        cases += [['drop@%d' % (crs[len(crs) // 2] + 2)], ['drop@%d' % (crs[-1] + 2)], ['drop:2@%d' % (crs[0] + 2)]]
        # The stream does not end whole: cut at a line's start, the closing '>'
        # changed, the request's '>' changed (no stream begins).
        cases += [['cut@%d' % (crs[len(crs) // 3] + 4)], ['change@%d' % (n - 1)], ['change@1']]
        for fault in cases:
            what = f'{preset} {" ".join(fault)}'
            folder = Survey('stream', preset)
            folder.preset = preset
            sry = os.path.join(folder.root, 'NORTH-1.sry')
            log = download(folder, fault)
            if log is None:
                count('serial stream', 'hang')
                faults.append(f'serial stream: {what}: hang')
                continue
            collected = 'Data collected.' in log
            got = open(sry, 'rb').read() if os.path.exists(sry) else None
            kept = sorted(f for f in os.listdir(folder.root) if f.startswith('NORTH-1-damaged-'))
            if collected and got != expected:
                outcome = 'false success: collected'
            elif not collected and (got is not None or (not kept and 'No survey data arrived' not in log)):
                outcome = 'lost bytes'
            else:
                outcome = 'ok'
            # What the processing makes of the stream that was kept (as the survey or beside it).
            stream = got if got is not None and not kept else (
                open(os.path.join(folder.root, kept[-1]), 'rb').read() if kept else None)
            # Only the records count: without the '$' or the closing '>' a stream still holds the whole survey.
            if outcome == 'ok' and stream is not None and stream.strip(b'$>') != expected.strip(b'$>'):
                with open(folder.sry, 'wb') as f:
                    f.write(stream)
                code, err = folder.run()
                # Success is right only when the damage touched nothing the results use.
                if code == 0:
                    if results_of(folder) != clean_results:
                        outcome = 'false success: processed'
                elif code is None:
                    outcome = 'hang'
                elif code < 0:
                    outcome = 'crash'
                elif folder.sry.encode() not in err and folder.sry not in err.decode('utf-8', 'replace'):
                    outcome = 'unnamed'
            count('serial stream', outcome)
            if outcome != 'ok':
                faults.append(f'serial stream: {what}: {outcome}')


# ---- own files ---------------------------------------------------------------------------

NULL_DEVICE = os.makedev(1, 3)


def own_forms():
    """What a program's own file is made into: (name, make, still_as_made, refused)."""
    def node(path):
        os.mknod(path, 0o600 | stat.S_IFCHR, NULL_DEVICE)

    def is_node(path):
        st = os.lstat(path)
        return stat.S_ISCHR(st.st_mode) and st.st_rdev == NULL_DEVICE

    def is_fifo(path):
        return stat.S_ISFIFO(os.lstat(path).st_mode)

    def link(make, check):
        def made(path):
            make(path + '.target')
            os.symlink(path + '.target', path)

        def still(path):
            return os.path.islink(path) and os.readlink(path) == path + '.target' and check(path + '.target')
        return made, still

    def sparse(size):
        def made(path):
            with open(path, 'wb') as f:
                f.truncate(size)
        return made, lambda path: stat.S_ISREG(os.lstat(path).st_mode) and os.path.getsize(path) == size

    def regular(path):
        with open(path, 'w') as f:
            f.write("a user's own text\n")
    forms = [('named pipe', os.mkfifo, is_fifo, True),
             ('link to a named pipe', *link(os.mkfifo, is_fifo), True),
             ('link to nothing', *link(lambda p: None, lambda p: not os.path.lexists(p)), True),
             ('sparse 2 GB', *sparse(2 << 30), None),
             ('sparse 100 GB', *sparse(100 << 30), None),
             ('link to a regular file', *link(regular, lambda p: stat.S_ISREG(os.lstat(p).st_mode)), False)]
    if os.geteuid() == 0:
        forms += [('device node', node, is_node, True), ('link to a device node', *link(node, is_node), True)]
    return forms


def start_window_program(name, root, started, text):
    """Starts a window program offscreen; its exit code when it ended, 0 once
    `started` holds `text`, None when neither came within the limit."""
    env = dict(os.environ, VORTREL_ROOT=root, QT_QPA_PLATFORM='offscreen')
    p = subprocess.Popen([os.path.join(BIN, name)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.time() + LIMIT
    code = None
    while time.time() < deadline:
        if p.poll() is not None:
            code = p.returncode
            break
        try:
            with open(started, 'rb') as f:
                if text in f.read():
                    code = 0
                    break
        except OSError:
            pass
        time.sleep(0.1)
    p.kill()
    _, err = p.communicate()
    return code, err


def own_files():
    appdata, config = 'appdata/Tarnwick/Vortrel/', 'config/Tarnwick/'
    # (program, own file, a settings file (bounded), file that shows the start, its text)
    cases = [('brantholm', config + 'Vortrel/CommonGyroProgram.ini', True, None, None),
             ('brantholm', appdata + 'ProcessParam.ini', False, None, None),
             ('brantholm', appdata + 'BrantholmLog.txt', False, None, None),
             ('dellmoor', appdata + 'DiraVivare.ini', True, appdata + 'DellmoorLog.txt', b'Data path: '),
             ('dellmoor', config + 'Vortrel.ini', True, appdata + 'DellmoorLog.txt', b'Data path: '),
             ('dellmoor', appdata + 'DellmoorLog.txt', False, appdata + 'DiraVivare.ini', b'INI_Edit='),
             ('corvell', config + 'Vortrel/CommonGyroProgram.ini', True, config + 'Vortrel/SurveyGyroProgram.ini',
              b'INI_Corvell='),
             ('corvell', config + 'Vortrel/SurveyGyroProgram.ini', True, config + 'Vortrel/CommonGyroProgram.ini',
              b'INI_Corvell='),
             ('corvell', appdata + 'CorvellLog.txt', False, config + 'Vortrel/SurveyGyroProgram.ini',
              b'INI_Corvell=')]
    s = Survey('own', 'r7')
    for program, own, bounded, started, text in cases:
        for what, make, still, refused in own_forms():
            if refused is None:
                refused = bounded  # too large for settings; a large log or working copy is only replaced
            for kept in ('appdata', 'config'):
                shutil.rmtree(os.path.join(s.root, kept), ignore_errors=True)
            os.makedirs(os.path.join(s.root, appdata), exist_ok=True)
            for f in os.listdir(s.folder):
                if f.endswith('.cal'):
                    shutil.copy(os.path.join(s.folder, f), os.path.join(s.root, appdata))
            path = os.path.join(s.root, own)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            make(path)
            if program == 'brantholm':
                code, err = s.run()
            else:
                code, err = start_window_program(program, s.root, os.path.join(s.root, started), text)
            outcome = outcome_of(code, [
                ('replaced', lambda: not still(path) and (refused or not what.startswith('sparse'))),
                ('unnamed', lambda: refused and path.encode() not in err),
                ('wrong', lambda: code != 0)])
            count('own files', outcome)
            if outcome != 'ok':
                first = err.decode('utf-8', 'replace').strip().split('\n')[0][:160]
                faults.append(f'own files: {program} {own} {what}: {outcome} (exit {code}) {first}')


# ---- planted temporary names ------------------------------------------------------------

def planted_forms():
    """What is planted under a temporary file's name: (name, make). The victim
    of a link is the name + '.victim'; a named pipe has no reader, so a write
    that opens it waits for ever."""
    def link(path):
        with open(path + '.victim', 'wb') as f:
            f.write(b"someone else's file\n")
        os.chmod(path + '.victim', 0o640)
        os.symlink(path + '.victim', path)
    return [('link to another file', link), ('named pipe', os.mkfifo)]


def victim_kept(path):
    victim = path + '.victim'
    if not os.path.exists(victim):
        return True
    with open(victim, 'rb') as f:
        return f.read() == b"someone else's file\n" and stat.S_IMODE(os.stat(victim).st_mode) == 0o640


def regular(path):
    return os.path.lexists(path) and stat.S_ISREG(os.lstat(path).st_mode)


def planted_judge(what, code, victim, written):
    outcome = outcome_of(code, [('changed', lambda: not victim or not written), ('wrong', lambda: code != 0)])
    count('planted temporary names', outcome)
    if outcome != 'ok':
        faults.append(f'planted temporary names: {what}: {outcome} (exit {code})')


def planted_temporary_names():
    # The result files of a batch run, written anew and over earlier ones.
    s = Survey('planted', 'r7')
    code, _ = s.run()
    assert code == 0
    hole = s.results()[0][:-4]
    for ending in ('.txt.pending', '.csv.pending'):
        for what, make in planted_forms():
            for earlier in (False, True):
                if not earlier:
                    s.clear_results()
                path = os.path.join(s.folder, hole + ending)
                make(path)
                code, _ = s.run()
                written = all(regular(os.path.join(s.folder, hole + e)) for e in ('.txt', '.csv'))
                planted_judge(f'brantholm {hole}{ending} {what}' + (' over earlier results' if earlier else ''),
                              code, victim_kept(path), written)
                for leftover in (path, path + '.victim'):
                    if os.path.lexists(leftover):
                        os.remove(leftover)
    # The editor's save: the new file and the copy that becomes backup 1.
    stem = os.path.basename(s.dth)[:-1]
    with open(s.dth, 'rb') as f:
        original = f.read()
    for name in (os.path.basename(s.dth) + '.saving', stem + '1.saving'):
        for what, make in planted_forms():
            for n in range(1, 10):
                if os.path.lexists(s.dth[:-1] + str(n)):
                    os.remove(s.dth[:-1] + str(n))
            os.remove(s.dth)
            with open(s.dth, 'wb') as f:
                f.write(original)
            path = os.path.join(s.folder, name)
            make(path)
            depth = random.Random(name + what).randrange(10, 90)
            try:
                p = subprocess.run([os.path.join(BIN, 'dellmoor_save_stopper'), s.dth, '0', str(depth)],
                                   timeout=LIMIT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                code = p.returncode
            except subprocess.TimeoutExpired:
                code = None
            with open(s.dth, 'rb') if regular(s.dth) else open(os.devnull, 'rb') as f:
                saved = b' %d.00000 ' % depth in f.read()
            written = regular(s.dth) and regular(s.dth[:-1] + '1') and saved
            planted_judge(f'dellmoor save {name} {what}', code, victim_kept(path), written)
            for leftover in (path, path + '.victim'):
                if os.path.lexists(leftover):
                    os.remove(leftover)


damaged_surveys()
disk_full_and_kill()
serial_stream()
own_files()
planted_temporary_names()
for line in faults:
    print(line)
for category, outcomes in counts.items():
    total = sum(outcomes.values())
    bad = total - outcomes.get('ok', 0)
    detail = ', '.join(f'{k} {v}' for k, v in sorted(outcomes.items()) if k != 'ok')
    print(f'{category}: {total} runs, {bad} with a fault' + (f' ({detail})' if detail else ''))
shutil.rmtree(WORK, ignore_errors=True)
sys.exit(1 if faults else 0)
