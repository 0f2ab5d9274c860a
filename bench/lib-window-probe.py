#!/usr/bin/env python3
"""Runs a file manager on a folder under a private X server and measures it (sourced by the
benchmark scripts, not run by run-all).

Usage: lib-window-probe.py [--file REL=TEXT]... [--quiet S] [--click-column K] [--shot FILE]
                           NAME -- CMD ARGS...

Prints one line: NAME wall=SECONDS cpu=SECONDS [resort=SECONDS]
  wall    seconds from the start until the CPU time last moved, once a window is visible and
          the CPU has then stayed still for --quiet seconds
  cpu     user + system CPU seconds of the process at that point
  resort  with --click-column K: CPU seconds the process spends after a click on the K-th
          column header (from the left, 0 first) of its list until it is quiet again. Every
          window is then a native one, so that the header and its buttons are X windows.
HOME and the XDG folders are a fresh temporary folder; --file writes TEXT to HOME/REL first.
"""
import argparse, os, re, shutil, signal, subprocess, sys, tempfile, time

ap = argparse.ArgumentParser()
ap.add_argument('--file', action='append', default=[])
ap.add_argument('--quiet', type=float, default=1.5)
ap.add_argument('--timeout', type=float, default=300.0)
ap.add_argument('--click-column', type=int)
ap.add_argument('--shot')
ap.add_argument('name')
ap.add_argument('cmd', nargs=argparse.REMAINDER)
a = ap.parse_args()
cmd = a.cmd[1:] if a.cmd and a.cmd[0] == '--' else a.cmd
if not cmd:
    sys.exit('lib-window-probe: no command given')

TCK = os.sysconf('SC_CLK_TCK')


def cpu_of(pid):
    try:
        with open(f'/proc/{pid}/stat') as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TCK
    except (OSError, IndexError, ValueError):
        return None


def wait_quiet(p, start, need_window, env):
    """Waits until the CPU time of p stood still for --quiet seconds (and a window is shown
    when need_window); the time of the last change and the CPU time then."""
    last_cpu, last_change, window = cpu_of(p.pid) or 0.0, start, not need_window
    while time.time() - start < a.timeout:
        time.sleep(0.02)
        c = cpu_of(p.pid)
        if c is None or p.poll() is not None:
            sys.exit(f'lib-window-probe: {a.name} ended early')
        if c != last_cpu:
            last_cpu, last_change = c, time.time()
        if not window:
            r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(p.pid)],
                               env=env, capture_output=True, text=True)
            window = r.stdout.split()[0] if r.stdout.split() else False
        if window and time.time() - last_change > a.quiet:
            return last_change, last_cpu, window
    sys.exit(f'lib-window-probe: {a.name} never went quiet')


GEOMETRY = re.compile(r'^\s*(0x[0-9a-f]+) .*\)\s+(\d+)x(\d+)[+-]+\d+[+-]+\d+\s+\+?(-?\d+)\+?(-?\d+)')


def header_buttons(window, env):
    """The column buttons of the list's header, left to right, as (x, y, width, height)."""
    out = subprocess.run(['xwininfo', '-tree', '-id', window], env=env, capture_output=True,
                         text=True).stdout
    wins = []
    for line in out.splitlines():
        m = GEOMETRY.match(line)
        if m:
            indent = len(line) - len(line.lstrip())
            wins.append((indent, m.group(1), int(m.group(2)), int(m.group(3)), int(m.group(4)),
                         int(m.group(5))))
    for i, (indent, wid, w, h, x, y) in enumerate(wins):
        if not 15 <= h <= 45 or w < 200:
            continue
        if not any(o[2] == w and o[4] == x and o[5] == y + h and o[3] > h for o in wins):
            continue
        # its children: the lines after it indented deeper; buttons are the wide ones
        kids = []
        for o in wins[i + 1:]:
            if o[0] <= indent:
                break
            if o[3] == h and o[2] > 12:
                kids.append((o[4], o[5], o[2], o[3]))
        if kids:
            return sorted(set(kids))
    return []


rfd, wfd = os.pipe()
xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(wfd), '-screen', '0', '1600x1200x24',
                         '-nolisten', 'tcp'], pass_fds=(wfd,), stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
os.close(wfd)
with os.fdopen(rfd) as r:
    display = ':' + r.readline().strip()
home = tempfile.mkdtemp(prefix='probe-home-')
for spec in a.file:
    rel, text = spec.split('=', 1)
    os.makedirs(os.path.dirname(os.path.join(home, rel)), exist_ok=True)
    with open(os.path.join(home, rel), 'w') as f:
        f.write(text.replace('\\n', '\n'))
env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=home + '/.config',
           XDG_CACHE_HOME=home + '/.cache', XDG_DATA_HOME=home + '/.local/share', NO_AT_BRIDGE='1')
env.pop('DBUS_SESSION_BUS_ADDRESS', None)
if a.click_column is not None:
    env['GDK_NATIVE_WINDOWS'] = '1'

t0 = time.time()
p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
result = ''
try:
    last_change, cpu, window = wait_quiet(p, t0, True, env)
    result = f'{a.name} wall={last_change - t0:.3f} cpu={cpu:.2f}'
    if a.click_column is not None:
        buttons = header_buttons(window, env)
        if len(buttons) <= a.click_column:
            sys.exit(f'lib-window-probe: {a.name}: no header column {a.click_column} in {buttons}')
        x, y, w, h = buttons[a.click_column]
        subprocess.run(['xdotool', 'mousemove', '--sync', str(x + w // 2), str(y + h // 2)], env=env)
        time.sleep(a.quiet)
        before = cpu_of(p.pid)
        subprocess.run(['xdotool', 'click', '1'], env=env)
        _, after, _ = wait_quiet(p, time.time(), False, env)
        result += f' resort={after - before:.3f}'
    if a.shot:
        subprocess.run(['import', '-window', 'root', a.shot], env=env)
finally:
    if p.poll() is None:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(3)
        except subprocess.TimeoutExpired:
            p.kill()
    xvfb.terminate()
    xvfb.wait()
    shutil.rmtree(home, ignore_errors=True)
print(result)
