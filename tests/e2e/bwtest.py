# Over 400 lines: the one module every end-to-end script imports; its parts call each other.
"""Drives the real blankwatch executable on an X server with xdotool."""

import contextlib
import fcntl
import json
import os
import queue
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import types

CONTROL_TITLE = "试卷空白监控系统"
REGION_TITLE = "框选试卷区域"
ERROR_TITLE = "试卷空白监控系统 - 无法启动"
INVALID_REGION_LINE = "未选择有效区域，请重新框选..."

failures = []


def check(condition, message):
    """Records a failed expectation and goes on, so one run shows every fault."""
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return condition


def finish():
    if failures:
        print(f"{len(failures)} expectation(s) failed", flush=True)
        sys.exit(1)
    print("all expectations met", flush=True)
    sys.exit(0)


def run(*args, check_rc=True):
    result = subprocess.run(list(args), capture_output=True, text=True)
    if check_rc and result.returncode != 0:
        raise RuntimeError(f"{args} failed: {result.stderr}")
    return result.stdout


def xdotool(*args, check_rc=True):
    return run("xdotool", *[str(a) for a in args], check_rc=check_rc)


def wait_until(predicate, timeout=10.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return value
        time.sleep(interval)


def windows_named(title):
    out = xdotool("search", "--onlyvisible", "--name", f"^{title}$", check_rc=False)
    return [int(w) for w in out.split()]


def wait_for_window(title, timeout=10.0):
    found = wait_until(lambda: windows_named(title), timeout)
    if not found:
        names = []
        for w in xdotool("search", "--onlyvisible", "--name", ".", check_rc=False).split():
            names.append(xdotool("getwindowname", w, check_rc=False).strip())
        raise RuntimeError(f"no visible window named {title!r} appeared; visible: {names}")
    return found[-1]


def wait_window_gone(window, timeout=10.0):
    def gone():
        out = xdotool("search", "--onlyvisible", "--name", ".*", check_rc=False)
        return window not in [int(w) for w in out.split()]
    return wait_until(gone, timeout)


def window_geometry(window):
    out = xdotool("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def move(x, y):
    xdotool("mousemove", "--sync", x, y)


def drag(x1, y1, x2, y2, steps=4):
    """Press, moves and release reach the program in this order: each waits for the pointer to
    arrive, and the server keeps the order of the events."""
    move(x1, y1)
    xdotool("mousedown", 1)
    for i in range(1, steps + 1):
        move(x1 + (x2 - x1) * i // steps, y1 + (y2 - y1) * i // steps)
    xdotool("mouseup", 1)


def click(x, y):
    move(x, y)
    time.sleep(0.1)
    xdotool("click", 1)


def close_window(window):
    """Asks the window manager to close the window, as the title bar's button does."""
    # Alt+F4 goes to whichever window has the focus: only once it is this one.
    def active():
        xdotool("windowactivate", "--sync", window, check_rc=False)
        return xdotool("getactivewindow", check_rc=False).strip() == str(window)
    if not wait_until(active, 10):
        raise AssertionError(f"window {window} never became the active window, so it cannot be closed with Alt+F4")
    xdotool("key", "--clearmodifiers", "alt+F4")


def screenshot():
    """The whole root window as (width, height, rgb bytes)."""
    return _ppm(subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                               check=True).stdout)


def image_file(path):
    """An image file's pixels as (width, height, rgb bytes), like a screenshot."""
    return _ppm(subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout)


def crop(shot, x, y, width, height):
    """A rectangle of a screenshot, in the same form."""
    full_width, _, rgb = shot
    rows = [rgb[((y + row) * full_width + x) * 3:((y + row) * full_width + x + width) * 3] for row in range(height)]
    return width, height, b"".join(rows)


def _ppm(data):
    # Binary PPM: "P6\n<w> <h>\n<max>\n" then the pixels.
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]


def pixel(shot, x, y):
    width, _, rgb = shot
    i = (y * width + x) * 3
    return rgb[i], rgb[i + 1], rgb[i + 2]


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


class Program:
    """One run of blankwatch in a folder of its own, its output collected line by line."""

    def __init__(self, exe, settings=None, settings_bytes=None, env=None, folder=None, home=None, asoundrc=None):
        self.folder = folder or tempfile.mkdtemp(prefix="blankwatch-e2e-")
        if settings is not None:
            with open(os.path.join(self.folder, "config.json"), "w", encoding="utf-8") as f:
                json.dump(settings, f, ensure_ascii=False, indent=4)
        if settings_bytes is not None:
            with open(os.path.join(self.folder, "config.json"), "wb") as f:
                f.write(settings_bytes)
        full_env = dict(os.environ)
        # Sound goes nowhere unless a test points it somewhere (asoundrc: the text of
        # the user's ALSA configuration, False for none); Qt gets a runtime folder so
        # it has nothing to warn about on stderr.
        self.home = home or self.folder
        if asoundrc is not False:
            with open(os.path.join(self.home, ".asoundrc"), "w") as f:
                f.write("pcm.!default { type null }\n" if asoundrc is None else asoundrc)
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        full_env.update({"HOME": self.home, "XDG_RUNTIME_DIR": runtime})
        # A value of None takes the variable out of the environment.
        for name, value in (env or {}).items():
            if value is None:
                full_env.pop(name, None)
            else:
                full_env[name] = value
        self.process = subprocess.Popen([exe], cwd=self.folder, env=full_env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.stdout = queue.Queue()
        self.stderr = queue.Queue()
        self.stdout_lines = []
        self.stderr_lines = []
        for stream, q in ((self.process.stdout, self.stdout), (self.process.stderr, self.stderr)):
            threading.Thread(target=self._pump, args=(stream, q), daemon=True).start()

    @staticmethod
    def _pump(stream, q):
        # A Windows program ends its lines in CR LF.
        for raw in iter(stream.readline, b""):
            q.put(raw.decode("utf-8", errors="replace").rstrip("\r\n"))

    def _collect(self):
        while True:
            try:
                self.stdout_lines.append(self.stdout.get_nowait())
            except queue.Empty:
                break
        while True:
            try:
                self.stderr_lines.append(self.stderr.get_nowait())
            except queue.Empty:
                break

    def wait_for_line(self, predicate, timeout=10.0, stream="stdout", start=0):
        """The first line from index `start` on that satisfies the predicate (or equals it)."""
        test = predicate if callable(predicate) else (lambda line: line == predicate)

        def found():
            self._collect()
            lines = self.stdout_lines if stream == "stdout" else self.stderr_lines
            for line in lines[start:]:
                if test(line):
                    return line
            return None
        return wait_until(found, timeout)

    def lines(self, stream="stdout"):
        self._collect()
        return list(self.stdout_lines if stream == "stdout" else self.stderr_lines)

    def wait_exit(self, timeout=10.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
            # Killed between the press and the release of a zero click, it would leave
            # the primary button held down for the next test.
            if primary_button_down():
                xdotool("mouseup", 1, check_rc=False)

    def settings_bytes(self):
        with open(os.path.join(self.folder, "config.json"), "rb") as f:
            return f.read()

    def cleanup(self):
        self.kill()
        shutil.rmtree(self.folder, ignore_errors=True)
        if self.home != self.folder:
            shutil.rmtree(self.home, ignore_errors=True)


def exe_from_args():
    if len(sys.argv) < 2:
        raise SystemExit("usage: test.py <blankwatch executable> [fixture executables...]")
    sys.argv[1:] = [os.path.abspath(a) for a in sys.argv[1:]]
    return sys.argv[1]


class _Xlib:
    """The few Xlib calls the helpers below make on a connection of their own."""

    def __init__(self):
        import ctypes
        self.c = ctypes
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int,
                                   ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        x.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_ulong]
        x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFree.argtypes = [ctypes.c_void_p]
        self.x = x

    def __enter__(self):
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("can't open " + os.environ.get("DISPLAY", "(no DISPLAY)"))
        return self

    def __exit__(self, *_):
        self.x.XCloseDisplay(self.display)


def primary_button_down():
    """Whether the server has the primary pointer button down."""
    with _Xlib() as xlib:
        c = xlib.c
        x = xlib.x
        x.XQueryPointer.argtypes = [c.c_void_p, c.c_ulong] + [c.POINTER(c.c_ulong)] * 2 + \
            [c.POINTER(c.c_int)] * 4 + [c.POINTER(c.c_uint)]
        windows = [c.c_ulong(), c.c_ulong()]
        positions = [c.c_int() for _ in range(4)]
        mask = c.c_uint()
        x.XQueryPointer(xlib.display, x.XDefaultRootWindow(xlib.display), *[c.byref(w) for w in windows],
                        *[c.byref(p) for p in positions], c.byref(mask))
    return bool(mask.value & (1 << 8))  # Button1Mask


def input_held_by_another_client():
    """Whether some client holds both the pointer and the keyboard grab. A grab of our own that
    succeeds is let go at once; the overlay tries its grab again when it finds one held."""
    already_grabbed = 1
    with _Xlib() as xlib:
        root = xlib.x.XDefaultRootWindow(xlib.display)
        pointer = xlib.x.XGrabPointer(xlib.display, root, 0, 0, 1, 1, 0, 0, 0)
        if pointer == 0:
            xlib.x.XUngrabPointer(xlib.display, 0)
        keyboard = xlib.x.XGrabKeyboard(xlib.display, root, 0, 1, 1, 0)
        if keyboard == 0:
            xlib.x.XUngrabKeyboard(xlib.display, 0)
        xlib.x.XSync(xlib.display, 0)
    return pointer == already_grabbed and keyboard == already_grabbed


def wait_for_overlay(title=REGION_TITLE, timeout=10.0):
    """The overlay's window once it is on screen and holds keyboard and pointer (the picker has no
    title: pass None and get no window)."""
    window = wait_for_window(title, timeout) if title is not None else None
    if not wait_until(input_held_by_another_client, timeout):
        raise RuntimeError("the overlay never took keyboard and pointer")
    return window


def ask_window_manager_to_close(window):
    """What a close button or a taskbar does: asks the window manager (_NET_CLOSE_WINDOW), which
    then asks the program to close the window (WM_DELETE_WINDOW)."""
    with _Xlib() as xlib:
        c = xlib.c
        event = (c.c_long * 24)()  # sizeof(XEvent)
        c.memset(event, 0, c.sizeof(event))
        fields = c.cast(event, c.POINTER(c.c_long))
        root = xlib.x.XDefaultRootWindow(xlib.display)
        # XClientMessageEvent: type, serial, send_event, display, window, message_type, format, data.l[5]
        c.cast(event, c.POINTER(c.c_int))[0] = 33  # ClientMessage
        fields[4] = window
        fields[5] = xlib.x.XInternAtom(xlib.display, b"_NET_CLOSE_WINDOW", 0)
        c.cast(c.byref(event, 48), c.POINTER(c.c_int))[0] = 32
        fields[7] = 0  # timestamp
        fields[8] = 2  # from a pager or taskbar
        substructure_redirect_and_notify = (1 << 20) | (1 << 19)
        xlib.x.XSendEvent(xlib.display, root, 0, substructure_redirect_and_notify, event)
        xlib.x.XSync(xlib.display, 0)


def wait_until_windows_are_managed(timeout=30.0):
    """Maps a window of its own and waits until the window manager has framed it. A window manager
    announces itself before it is done starting, and a window mapped before then may stay unmapped:
    while no frame comes, the probe is unmapped and mapped again, which asks the window manager anew."""
    with _Xlib() as xlib:
        c = xlib.c
        xlib.x.XUnmapWindow.argtypes = [c.c_void_p, c.c_ulong]
        root = xlib.x.XDefaultRootWindow(xlib.display)
        probe = xlib.x.XCreateSimpleWindow(xlib.display, root, 0, 0, 10, 10, 0, 0, 0)

        def framed():
            root_out, parent = c.c_ulong(), c.c_ulong()
            children, count = c.c_void_p(), c.c_uint()
            xlib.x.XQueryTree(xlib.display, probe, c.byref(root_out), c.byref(parent), c.byref(children),
                              c.byref(count))
            if children:
                xlib.x.XFree(children)
            return parent.value not in (0, root)
        deadline = time.monotonic() + timeout
        managed = False
        while not managed:
            xlib.x.XMapWindow(xlib.display, probe)
            xlib.x.XSync(xlib.display, 0)
            left = deadline - time.monotonic()
            managed = wait_until(framed, min(2.0, max(left, 0.0)))
            if managed or left <= 2.0:
                break
            xlib.x.XUnmapWindow(xlib.display, probe)
            xlib.x.XSync(xlib.display, 0)
        xlib.x.XDestroyWindow(xlib.display, probe)
        xlib.x.XSync(xlib.display, 0)
    return managed


def frame_region(program, x1, y1, x2, y2):
    """Frames a region on the overlay that start-up or re-selection opened."""
    wait_for_overlay()
    drag(x1, y1, x2, y2)


def start_framed(exe, settings, region=(100, 100, 300, 200), **kwargs):
    """Starts blankwatch, frames a region and returns once the control window shows."""
    program = Program(exe, settings=settings, **kwargs)
    frame_region(program, *region)
    window = wait_for_window(CONTROL_TITLE)
    time.sleep(0.3)
    return program, window


def locate_buttons(window):
    """Finds the big green buttons in a screenshot: their vertical centres, top to bottom. The small outlined
    buttons below them cross the column only with their one-pixel border, and are left out."""
    x, y, width, height = window_geometry(window)
    shot = screenshot()
    # Left of any button text, right of the margins, at any scale.
    column = x + int(width * 0.15)
    rows = []
    inside = False
    # xdotool's corner lies below the real one under a window manager's frame: the screen ends the scan.
    for yy in range(y, min(y + height, shot[1])):
        colour = pixel(shot, column, yy)
        green = colour in ((0x4C, 0xAF, 0x50), (0x45, 0xA0, 0x49), (0x3E, 0x8E, 0x41))
        grey = colour == (0xC8, 0xC8, 0xC8)
        if (green or grey) and not inside:
            inside, top = True, yy
        elif not (green or grey) and inside:
            inside = False
            if yy - top > 4:
                rows.append((top + yy) // 2 - y)
    return rows


def root_property(name):
    """The root window's property as xprop prints it, or None when it is not set."""
    result = subprocess.run(["xprop", "-root", name], capture_output=True, text=True)
    return result.stdout if result.returncode == 0 and "not found" not in result.stdout else None


def compositor_running():
    """Whether a compositing manager holds the screen's selection."""
    probe = ("import ctypes, sys\n"
             "x = ctypes.CDLL('libX11.so.6')\n"
             "x.XOpenDisplay.restype = ctypes.c_void_p\n"
             "d = x.XOpenDisplay(None)\n"
             "x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]\n"
             "x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]\n"
             "sys.exit(0 if x.XGetSelectionOwner(d, x.XInternAtom(d, b'_NET_WM_CM_S0', 0)) else 1)\n")
    return subprocess.run([sys.executable, "-c", probe]).returncode == 0


def end_process(process, timeout):
    """Asks the process to end and waits; kills it when it is still there after `timeout` seconds."""
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class PrivateDisplay:
    """An X server of a test's own (another size, several screens, a compositor)."""

    def __init__(self, screens=("1280x1024x24",), xinerama=False, window_manager=True, compositor=False):
        # Xvfb picks a free display number itself and writes it to the pipe once it
        # accepts connections, so parallel test runs never share a server.
        read_end, write_end = os.pipe()
        args = ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp"]
        for i, screen in enumerate(screens):
            args += ["-screen", str(i), screen]
        if xinerama:
            args.append("+xinerama")
        self.processes = [subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                           pass_fds=(write_end,))]
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        self.previous = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = self.name
        if not wait_until(lambda: subprocess.run(["xdpyinfo"], capture_output=True).returncode == 0, 10):
            raise RuntimeError(f"Xvfb {self.name} did not start")
        if window_manager:
            self.processes.append(subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            # Bounds for a start-up on a busy machine, where openbox takes seconds.
            if not wait_until(lambda: root_property("_NET_SUPPORTING_WM_CHECK"), 30):
                raise RuntimeError(f"openbox did not take {self.name}")
            if not wait_until_windows_are_managed():
                raise RuntimeError(f"openbox on {self.name} frames no window")
        if compositor:
            self.processes.append(subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            # A compositing manager owns the screen's _NET_WM_CM_S0 selection.
            if not wait_until(compositor_running, 10):
                raise RuntimeError(f"xcompmgr did not start on {self.name}")

    def close(self):
        # Terminated rather than killed, Xvfb removes its lock file and socket, so
        # the display number is free again for the next test.
        for process in reversed(self.processes):
            end_process(process, 5)
        if self.previous is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = self.previous


BUTTON_GREEN = ((0x4C, 0xAF, 0x50), (0x45, 0xA0, 0x49), (0x3E, 0x8E, 0x41))
BUTTON_GREY = (0xC8, 0xC8, 0xC8)
STOPPED_TITLE = "试卷空白监控系统 - 监控已停止"
NOT_STARTED_TITLE = "试卷空白监控系统 - 无法开始监控"


def client_geometry(window):
    """Where the window's own pixels are on the root window: (x, y, width, height). Under a reparenting window
    manager xdotool adds the frame's offset twice; xwininfo reports the absolute corner."""
    out = run("xwininfo", "-id", str(window))
    values = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
            int(values["Height"]))


def button_states(window, shot=None):
    """The four main buttons of the control window top to bottom, as True (enabled: green) or False (disabled:
    grey). The smaller outlined buttons and the labels below them are no part of it."""
    x, y, width, height = client_geometry(window)
    shot = shot or screenshot()
    column = x + int(width * 0.15)
    states = []
    inside = None
    run = 0
    for yy in range(y, y + height + 1):
        colour = pixel(shot, column, yy) if yy < y + height else None
        kind = True if colour in BUTTON_GREEN else False if colour == BUTTON_GREY else None
        if kind != inside:
            # The thin green borders of the smaller white buttons are no buttons.
            if inside is not None and run > 6:
                states.append(inside)
            run = 0
        inside = kind
        run += 1
    return states


def place_control_window(window, x=850, y=40):
    """Moves the control window out of the page's way; returns the centres of its four buttons once painted."""
    xdotool("windowmove", "--sync", window, x, y, check_rc=False)
    # The four main buttons come first; the smaller ones below them have green borders too.
    rows = wait_until(lambda: (lambda r: r[:4] if len(r) >= 4 else None)(locate_buttons(window)), 10)
    if not rows:
        raise RuntimeError(f"the control window shows no four buttons: {locate_buttons(window)}")
    wx, wy, width, _ = window_geometry(window)
    return [(wx + width // 2, wy + row) for row in rows]


def window_image(window, shot=None):
    """The control window's pixels as rows of (r, g, b), from a screenshot."""
    x, y, width, height = client_geometry(window)
    shot = shot or screenshot()
    return [[pixel(shot, xx, yy) for xx in range(x, x + width)] for yy in range(y, y + height)]


def _contrasting(a, b):
    return sum(abs(p - q) for p, q in zip(a, b)) > 150


def status_text_pixels(window, before, shot=None):
    """How many pixels below the control window's last label now stand out from what `before` (a window_image
    taken while all was well) showed there: the text of a status line that appeared."""
    now = window_image(window, shot)
    # The lowest row of `before` with anything on it ends the point label.
    background = before[-3][len(before[-3]) // 2]
    last = max((i for i, row in enumerate(before[:-3]) if any(_contrasting(c, background) for c in row[2:-2])),
               default=0)
    changed = 0
    for row_before, row_now in zip(before[last + 1:], now[last + 1:]):
        changed += sum(1 for a, b in zip(row_before[2:-2], row_now[2:-2]) if _contrasting(a, b))
    return changed


def pointer_position():
    """Where the pointer is, in root-window pixels."""
    # The window under the pointer may vanish while xdotool looks at it; only X and Y matter.
    out = xdotool("getmouselocation", "--shell", check_rc=False)
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values.get("X", -1)), int(values.get("Y", -1))


def user_pause(seconds):
    """The time a user takes over a step (reading, aiming). Not a wait for the program: nothing is expected
    to happen meanwhile, and whatever does happen is checked afterwards."""
    time.sleep(seconds)


class RealRateSound:
    """An ALSA sink that takes sound at a sound card's pace: a FIFO drained at 48 kHz mono S16 (96 000 bytes/s),
    so that a 500 ms tone keeps its player busy for about 500 ms, as it does with a real card. Records each
    tone as (start, end, bytes) on the monotonic clock."""

    BYTES_PER_SECOND = 96000

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="blankwatch-sound-")
        self.path = os.path.join(self.folder, "tone.fifo")
        os.mkfifo(self.path, 0o600)
        # Held open at both ends, the pipe outlives each tone and keeps its small buffer,
        # and ALSA never waits to open it.
        self.fd = os.open(self.path, os.O_RDWR | os.O_NONBLOCK)
        fcntl.fcntl(self.fd, getattr(fcntl, "F_SETPIPE_SZ", 1031), 4096)
        self.tones = []
        self._closing = False
        self._thread = threading.Thread(target=self._drain, daemon=True)
        self._thread.start()

    def asoundrc(self):
        return 'pcm.!default { type file slave.pcm "null" file "%s" format "raw" }\n' % self.path

    def _drain(self):
        tone = None
        while not self._closing:
            ready, _, _ = select.select([self.fd], [], [], 0.02)
            now = time.monotonic()
            if not ready:
                # A gap longer than ALSA's own buffering ends a tone.
                if tone and now - tone[1] > 0.05:
                    self.tones.append(tuple(tone))
                    tone = None
                continue
            try:
                chunk = os.read(self.fd, 480)
            except BlockingIOError:
                continue
            if tone is None:
                tone = [now, now, 0]
            tone[2] += len(chunk)
            # Never ahead of the real rate: the sink holds what a card would still be playing.
            due = tone[0] + tone[2] / self.BYTES_PER_SECOND
            if due > now:
                time.sleep(due - now)
            tone[1] = max(due, now)
        if tone:
            self.tones.append(tuple(tone))

    def close(self):
        self._closing = True
        self._thread.join(2)
        os.close(self.fd)
        shutil.rmtree(self.folder, ignore_errors=True)


STRIP_TITLE = "试卷空白监控系统 - 状态"


@contextlib.contextmanager
def watching_page(exe, settings, fixture, page, shows=(), statuses=()):
    """blankwatch framed on the stand-in's `page` (x, y, width, height) 10 pixels inside its edges, its control
    window set aside, its tone taking its real 500 ms as on a sound card (a file would take none); the stand-in
    shows each of `shows` first. Yields the program, sound, window and buttons. On the way out, checks that
    nothing but the status lines in `statuses` reached the program's stderr (unless the body failed) and ends it,
    the sound and the stand-in."""
    program = None
    sound = None
    try:
        for name in shows:
            fixture.show(name)
        sound = RealRateSound()
        program = Program(exe, settings=settings, asoundrc=sound.asoundrc())
        x, y, width, height = page
        frame_region(program, x + 10, y + 10, x + width - 10, y + height - 10)
        window = wait_for_window(CONTROL_TITLE)
        yield types.SimpleNamespace(program=program, sound=sound, window=window,
                                    buttons=place_control_window(window))
        unexpected = [line for line in program.lines("stderr") if line not in statuses]
        check(not unexpected, f"nothing on stderr: {unexpected}")
    finally:
        if program:
            program.cleanup()
        if sound:
            sound.close()
        fixture.stop()


def windows_titled_like(prefix):
    """Visible windows whose title begins with `prefix`."""
    out = xdotool("search", "--onlyvisible", "--name", "^" + prefix, check_rc=False)
    return [int(w) for w in out.split()]


def window_title(window):
    return xdotool("getwindowname", window, check_rc=False).strip()


def frame_geometry(window):
    """The window with the window manager's frame around it: (x, y, width, height) on the root window."""
    x, y, width, height = client_geometry(window)
    extents = run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check_rc=False)
    if "=" not in extents:
        return x, y, width, height
    left, right, top, bottom = (int(v) for v in extents.split("=", 1)[1].split(","))
    return x - left, y - top, width + left + right, height + top + bottom


def rectangles_meet(a, b):
    """Whether two (x, y, width, height) rectangles share a pixel."""
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


class MaximizedWindow:
    """A plain window of another client, maximized by the window manager and raised over every normal window, as
    a marking application in a maximized browser is. Lives as long as its connection."""

    def __init__(self, title="marking application"):
        self._xlib = _Xlib().__enter__()
        c, x, display = self._xlib.c, self._xlib.x, self._xlib.display
        root = x.XDefaultRootWindow(display)
        self.window = x.XCreateSimpleWindow(display, root, 50, 50, 300, 200, 0, 0, 0x808080)
        x.XStoreName.argtypes = [c.c_void_p, c.c_ulong, c.c_char_p]
        x.XStoreName(display, self.window, title.encode())
        # Maximized from the start: the window manager reads the state when it maps the window.
        x.XChangeProperty.argtypes = [c.c_void_p, c.c_ulong, c.c_ulong, c.c_ulong, c.c_int, c.c_int, c.c_void_p,
                                      c.c_int]
        atoms = (c.c_ulong * 2)(x.XInternAtom(display, b"_NET_WM_STATE_MAXIMIZED_VERT", 0),
                                x.XInternAtom(display, b"_NET_WM_STATE_MAXIMIZED_HORZ", 0))
        x.XChangeProperty(display, self.window, x.XInternAtom(display, b"_NET_WM_STATE", 0), 4, 32, 0, atoms, 2)
        x.XMapWindow(display, self.window)
        x.XSync(display, 0)
        if not wait_until(lambda: self.window in windows_named(title) and client_geometry(self.window)[2] > 1000):
            raise RuntimeError("the maximized window never showed")
        self.raise_and_focus()

    def raise_and_focus(self):
        xdotool("windowactivate", "--sync", self.window, check_rc=False)
        xdotool("windowraise", self.window, check_rc=False)

    def focused(self):
        return xdotool("getactivewindow", check_rc=False).strip() == str(self.window)

    def close(self):
        self._xlib.x.XDestroyWindow(self._xlib.display, self.window)
        self._xlib.x.XSync(self._xlib.display, 0)
        self._xlib.__exit__(None, None, None)


class KeyHeldElsewhere:
    """Another program's grab of a key on the root window (with and without NumLock and CapsLock), held as long as
    this object."""

    def __init__(self, keysym_name):
        self._xlib = _Xlib().__enter__()
        c, x, display = self._xlib.c, self._xlib.x, self._xlib.display
        x.XStringToKeysym.restype = c.c_ulong
        x.XStringToKeysym.argtypes = [c.c_char_p]
        x.XKeysymToKeycode.restype = c.c_ubyte
        x.XKeysymToKeycode.argtypes = [c.c_void_p, c.c_ulong]
        x.XGrabKey.argtypes = [c.c_void_p, c.c_int, c.c_uint, c.c_ulong, c.c_int, c.c_int, c.c_int]
        code = x.XKeysymToKeycode(display, x.XStringToKeysym(keysym_name.encode()))
        root = x.XDefaultRootWindow(display)
        for mask in (0, 2, 16, 18):  # none, LockMask, Mod2 (NumLock), both
            x.XGrabKey(display, code, mask, root, 0, 1, 1)
        x.XSync(display, 0)

    def close(self):
        self._xlib.__exit__(None, None, None)


def secondary_button_centres(window):
    """The smaller white buttons below the main ones, as rows of (left centre, right centre) on the root window."""
    x, y, width, height = client_geometry(window)
    shot = screenshot()
    column = x + int(width * 0.15)
    rows = []
    inside = False
    for yy in range(y, y + height):
        white = pixel(shot, column, yy) == (255, 255, 255)
        if white and not inside:
            inside, top = True, yy
        elif not white and inside:
            inside = False
            if yy - top > 8:
                centre = (top + yy) // 2
                rows.append(((x + int(width * 0.25), centre), (x + int(width * 0.75), centre)))
    return rows


def locate_secondary_buttons(window):
    """The smaller white buttons below the four main ones: (left centre, right centre) of each pair, top to
    bottom, and whether each of the two is enabled (white inside, not the disabled grey)."""
    x, y, width, height = window_geometry(window)
    shot = screenshot()
    left, right = x + int(width * 0.15), x + int(width * 0.85)
    inside = ((0xFF, 0xFF, 0xFF), (0xE8, 0xF5, 0xE9), (0xC8, 0xE6, 0xC9), (0xF0, 0xF0, 0xF0))
    pairs = []
    top = None
    for yy in range(y, min(y + height, shot[1])):
        colour = pixel(shot, left, yy)
        if colour in inside and top is None:
            top = yy
        elif colour not in inside and top is not None:
            middle = (top + yy) // 2
            if yy - top >= 8:
                pairs.append(((left, middle), (right, middle), pixel(shot, left, middle) != (0xF0, 0xF0, 0xF0),
                              pixel(shot, right, middle) != (0xF0, 0xF0, 0xF0)))
            top = None
    return pairs


def set_root_colour(rgb):
    """Paints the root window in one colour, to tell it from any window over it."""
    subprocess.run(["xsetroot", "-solid", "#%02x%02x%02x" % rgb], check=True)


def set_monitors(monitors):
    """Lays the one Xvfb screen out as several monitors, the first one primary (as xrandr --setmonitor does
    for a real card's outputs)."""
    for i, (x, y, w, h) in enumerate(monitors):
        name = ("*" if i == 0 else "") + f"m{i}"
        # The primary takes over the screen's own output, so that no monitor spans the whole root.
        outputs = "screen" if i == 0 else "none"
        subprocess.run(["xrandr", "--setmonitor", name, f"{w}/{w // 4}x{h}/{h // 4}+{x}+{y}", outputs],
                       check=True, capture_output=True)
    listed = subprocess.run(["xrandr", "--listmonitors"], capture_output=True, text=True).stdout
    if listed.count("\n") != len(monitors) + 1:
        raise RuntimeError("monitor layout not taken:\n" + listed)


CLOSE_QUESTION_TITLE = "试卷空白监控系统 - 记录还没有保存"


def answer_close_question(key="alt+n", timeout=10.0):
    """Answers the question that closing asks while zeros are unsaved: alt+n closes without saving, alt+s saves,
    Escape cancels. The question's window, or None when it never came."""
    question = wait_until(lambda: windows_named(CLOSE_QUESTION_TITLE), timeout)
    if question:
        xdotool("windowactivate", "--sync", question[0], check_rc=False)
        xdotool("key", key)
        wait_until(lambda: not windows_named(CLOSE_QUESTION_TITLE), 5)
    else:
        shown = [xdotool("getwindowname", w, check_rc=False).strip()
                 for w in xdotool("search", "--onlyvisible", "--name", ".", check_rc=False).split()]
        print(f"no question about the unsaved record; visible: {shown}", flush=True)
    return question[0] if question else None
