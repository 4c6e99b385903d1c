#!/usr/bin/python3
"""End-to-end tests: the real `velmora` executable, driven as a person would
through its accessibility tree (AT-SPI), with the store files checked after
each scenario.

Run through run.sh, which provides the virtual display and the private D-Bus
session with the accessibility bus:  velmora_e2e.py PATH_TO_VELMORA
"""

import faulthandler
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402
from Xlib import X, display as xdisplay  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x11_close import request_close  # noqa: E402

TOOL = None  # path of the executable, from the command line
GLibError = GLib.GError

TITLE = "Velmora для Win8.x"
DWM = r"HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\DWM"
DESKTOP = r"HKEY_CURRENT_USER\Control Panel\Desktop"
MACHINE_DWM = r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\DWM"
COMPOSITOR = r"HKEY_CURRENT_USER\Software\Velmora\Compositor"

# Messages to the compositor's socket.
THEME_CHANGED = 0x031A
COLORIZATION_CHANGED = 0x0320
PARAMETERS_WRITTEN = 0x8001

# The compositor's record while its state file holds nothing.
COMPOSITOR_DEFAULTS = {
    "color": 0xBF6BB7FA, "afterglowColor": 0xBF6BB7FA, "colorBalance": 71,
    "afterglowBalance": 0, "blurBalance": 29, "sixthParameter": 1, "seventhParameter": 0,
}

START_TIMEOUT = 60.0
STEP_TIMEOUT = 20.0
SCENARIO_TIMEOUT = 300


# --------------------------------------------------------------------------
# Store files


def parse_reg(text):
    """{section: {value name: int or str}}, names lowered (they compare without
    regard to case). DWORDs come back unsigned. Sections without values are
    dropped: they hold nothing."""
    sections = {}
    current = None
    lines = text.split("\n")
    if lines and lines[0] not in ("Windows Registry Editor Version 5.00", "REGEDIT4"):
        raise AssertionError("not a registry export: %r" % lines[0])
    for line in lines[1:]:
        if not line:
            continue
        if line.startswith("["):
            if not line.endswith("]"):
                raise AssertionError("bad section line %r" % line)
            current = sections.setdefault(line[1:-1].lower(), {})
            continue
        if current is None or not line.startswith('"') or '"=' not in line:
            raise AssertionError("unexpected line %r" % line)
        name, data = line[1:].split('"=', 1)
        if name.lower() in current:
            raise AssertionError("value %r written twice" % name)
        if data.startswith("dword:"):
            current[name.lower()] = int(data[6:], 16)
        elif data.startswith('"') and data.endswith('"'):
            current[name.lower()] = data[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        else:
            raise AssertionError("unexpected value %r" % line)
    return {key: values for key, values in sections.items() if values}


def normalise(expected):
    result = {}
    for section, values in expected.items():
        values = {name.lower(): (value & 0xFFFFFFFF if isinstance(value, int) else value)
                  for name, value in values.items()}
        if values:
            result[section.lower()] = values
    return result


def format_reg(sections):
    out = ["Windows Registry Editor Version 5.00", ""]
    for section, values in sections.items():
        out.append("[%s]" % section)
        for name, value in values.items():
            if isinstance(value, int):
                out.append('"%s"=dword:%08x' % (name, value & 0xFFFFFFFF))
            else:
                escaped = value.replace("\\", "\\\\").replace('"', '\\"')
                out.append('"%s"="%s"' % (name, escaped))
        out.append("")
    return "\n".join(out) + "\n"


def write_png(path, rgb, size=8):
    """A small opaque PNG of one colour."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    row = b"\x00" + bytes(rgb) * size
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(row * size)))
        f.write(chunk(b"IEND", b""))


# The client library keeps names, states and descriptions in a cache that the
# tool's change events update; the events are read whenever a call goes out to
# the tool. While waiting for a change, each round makes one such call on
# this node. (Switching the cache off is no way out: the library then makes
# calls from inside its own event dispatch and deadlocks.)
pump_target = None


def pump():
    if pump_target is not None:
        try:
            pump_target.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        except (GLibError, NotImplementedError):
            pass  # a window that is going away has nothing more to tell


def wait_for(condition, timeout=STEP_TIMEOUT, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        try:
            result = condition()
        except (GLibError, LookupError):
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)
        pump()


class Home:
    """A throw-away home: the XDG folders, the desktop background settings and,
    on request, a compositor listening on the message socket."""

    def __init__(self, background=("", "#3465a4")):
        self.root = tempfile.mkdtemp(prefix="velmora-e2e-home-")
        self.config = os.path.join(self.root, "config")
        self.xdg = os.path.join(self.root, "xdg")
        self.state = os.path.join(self.root, "state")
        self.runtime = os.path.join(self.root, "runtime")
        self.home = os.path.join(self.root, "home")
        for folder in (self.config, self.xdg, self.state, self.home):
            os.makedirs(folder)
        os.makedirs(self.runtime, mode=0o700)
        self.user_reg = os.path.join(self.config, "velmora", "user.reg")
        self.machine_reg = os.path.join(self.xdg, "velmora", "machine.reg")
        self.compositor_reg = os.path.join(self.state, "velmora", "compositor.reg")
        self.set_background(*background)
        self.listener = None

    def set_background(self, picture_uri, primary_colour):
        folder = os.path.join(self.config, "glib-2.0", "settings")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "keyfile"), "w") as f:
            f.write("[org/gnome/desktop/background]\n")
            f.write("picture-uri='%s'\n" % picture_uri)
            f.write("primary-color='%s'\n" % primary_colour)

    def env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("NO_AT_BRIDGE", "GSETTINGS_BACKEND") and not k.startswith("XDG_")}
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_CONFIG_DIRS": self.xdg,
            "XDG_STATE_HOME": self.state,
            "XDG_RUNTIME_DIR": self.runtime,
            "GSETTINGS_BACKEND": "keyfile",
            "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "LANGUAGE": "C",
        })
        return env

    @staticmethod
    def write(path, sections):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(format_reg(sections))

    @staticmethod
    def read(path):
        """Parsed content, or None when the file does not exist."""
        try:
            with open(path, encoding="utf-8") as f:
                return parse_reg(f.read())
        except FileNotFoundError:
            return None

    @staticmethod
    def raw(path):
        try:
            with open(path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def listen(self):
        self.listener = CompositorListener(os.path.join(self.runtime, "velmora", "compositor.sock"))
        return self.listener

    def cleanup(self):
        if self.listener:
            self.listener.stop()
        shutil.rmtree(self.root, ignore_errors=True)


class CompositorListener:
    """Stands in for a compositor on the message socket: records each message
    and answers 0."""

    def __init__(self, path):
        os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
        self.messages = []
        self.lock = threading.Lock()
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(path)
        self.server.listen(8)
        self.server.settimeout(0.2)
        self.running = True
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while self.running:
            try:
                conn, _ = self.server.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with conn:
                conn.settimeout(2)
                data = b""
                try:
                    while len(data) < 12:
                        part = conn.recv(12 - len(data))
                        if not part:
                            break
                        data += part
                    if len(data) == 12:
                        with self.lock:
                            self.messages.append(struct.unpack("<III", data)[0])
                        conn.sendall(struct.pack("<I", 0))
                except OSError:
                    pass

    def take(self):
        with self.lock:
            taken, self.messages = self.messages, []
        return taken

    def stop(self):
        self.running = False
        self.thread.join(2)
        self.server.close()


# --------------------------------------------------------------------------
# Driving the tool through its accessibility tree


def states(acc):
    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def descendants(acc):
    """Every node below `acc`, breadth first."""
    queue = [acc]
    while queue:
        node = queue.pop(0)
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                yield child
                queue.append(child)


class Tool:
    """One run of the executable and its accessible window."""

    def __init__(self, home):
        global pump_target
        pump_target = None
        self.home = home
        self.log = open(os.path.join(home.root, "tool.log"), "ab")
        # A display connection refused at the very start (seen rarely, on a
        # loaded machine, right after the display came up) is the display's
        # fault, not the tool's: such a start is tried once more.
        for attempt in (1, 2):
            self.process = subprocess.Popen([TOOL], env=home.env(), stdout=self.log, stderr=self.log,
                                            stdin=subprocess.DEVNULL)
            try:
                self.app = wait_for(self.find_app, START_TIMEOUT, "the tool's accessible application")
                break
            except AssertionError as error:
                if attempt == 2 or "Unable to initialize GTK" not in str(error):
                    raise
                print("the tool could not open the display; starting it again", file=sys.stderr)
                time.sleep(0.5)
        self.frame = wait_for(self.find_frame, START_TIMEOUT, "the main window")
        pump_target = self.frame

    def find_app(self):
        if self.process.poll() is not None:
            self.log.flush()
            with open(self.log.name, errors="replace") as f:
                output = f.read()[-2000:]
            raise AssertionError("the tool exited at start with %s:\n%s" % (self.process.returncode, output))
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def find_frame(self):
        for i in range(self.app.childCount):
            child = self.app.getChildAtIndex(i)
            if child is not None and child.getRole() == pyatspi.ROLE_FRAME and child.name == TITLE \
                    and "showing" in states(child):
                return child
        return None

    def memory_map(self):
        """The running tool's memory map, with the path of every file mapped."""
        with open("/proc/%d/maps" % self.process.pid) as maps:
            return maps.read()

    # Finding things

    def find(self, role, name, within=None):
        """The one node of `role` named `name` below `within` (the window)."""
        matches = [n for n in descendants(within or self.frame)
                   if n.getRole() == role and n.name == name]
        if len(matches) != 1:
            raise LookupError("%d nodes of role %s named %r" % (len(matches), role, name))
        return matches[0]

    def page(self, title):
        """Selects the notebook page `title` through its tab list and returns it."""
        tabs = self.find(pyatspi.ROLE_PAGE_TAB_LIST, "")
        index = [tabs.getChildAtIndex(i).name for i in range(tabs.childCount)].index(title)
        tab = tabs.getChildAtIndex(index)
        if "selected" not in states(tab):
            assert tabs.querySelection().selectChild(index), "tab %r not selectable" % title
        wait_for(lambda: "selected" in states(tab) and "showing" in states(tab.getChildAtIndex(0)),
                 what="page %r to show" % title)
        return tab

    def button(self, name):
        return self.find(pyatspi.ROLE_PUSH_BUTTON, name)

    # Acting

    def click(self, acc):
        action = acc.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for wanted in ("click", "press", "activate", "toggle"):
            if wanted in names:
                assert action.doAction(names.index(wanted)), "%r refused %s" % (acc.name, wanted)
                return
        raise AssertionError("%r has no click action (%s)" % (acc.name, names))

    def toggle(self, check, expect_checked):
        self.click(check)
        wait_for(lambda: checked(check) == expect_checked,
                 what="%r to be %s" % (check.name, "checked" if expect_checked else "cleared"))

    def set_value(self, acc, value):
        v = acc.queryValue()
        v.currentValue = value
        wait_for(lambda: v.currentValue == value, what="%r to reach %s" % (acc.name, value))

    def choose(self, combo, item):
        """Picks `item` in a combo box through its selection."""
        menu = [c for c in (combo.getChildAtIndex(i) for i in range(combo.childCount))
                if c.getRole() == pyatspi.ROLE_MENU][0]
        items = [menu.getChildAtIndex(i).name for i in range(menu.childCount)]
        assert combo.querySelection().selectChild(items.index(item)), "%r refused %r" % (combo.name, item)
        wait_for(lambda: chosen(combo) == item, what="%r to show %r" % (combo.name, item))

    def type_path(self, entry, text):
        assert entry.queryEditableText().setTextContents(text), "text refused"
        wait_for(lambda: text_of(entry) == text, what="the path to show")

    def pick_caption_colour(self, picker, hex_colour):
        """Chooses a colour in the system colour chooser that the caption colour
        button opens, typing it into the chooser's custom colour editor."""
        self.click(picker)
        dialog = wait_for(lambda: [c for c in (self.app.getChildAtIndex(i) for i in range(self.app.childCount))
                                   if c is not None and c.getRole() == pyatspi.ROLE_DIALOG
                                   and "showing" in states(c)][0], what="the colour chooser")
        custom = self.find(pyatspi.ROLE_PUSH_BUTTON, "Custom color", dialog)
        action = custom.queryAction()
        assert action.doAction([action.getName(i) for i in range(action.nActions)].index("activate"))
        entry = wait_for(lambda: [n for n in descendants(dialog) if n.getRole() == pyatspi.ROLE_TEXT
                                  and "showing" in states(n)][0], what="the colour editor")
        assert entry.queryEditableText().setTextContents(hex_colour)
        self.click(entry)  # activating the entry takes the typed colour
        self.click(self.find(pyatspi.ROLE_PUSH_BUTTON, "Select", dialog))
        wait_for(lambda: hidden(dialog), what="the colour chooser to close")

    def close(self):
        """Asks the window to close as a window manager does (WM_DELETE_WINDOW)
        and waits for the tool to end."""
        conn = xdisplay.Display()
        try:
            window = self.x_window(conn)
            request_close(conn, window)
        finally:
            conn.close()
        try:
            code = self.process.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the tool did not end after the close request" + self.stacks())
        self.log.close()
        assert code == 0, "the tool ended with %s" % code

    def stacks(self):
        """Where the running tool stands, when a debugger is at hand."""
        gdb = shutil.which("gdb")
        if not gdb:
            return ""
        try:
            out = subprocess.run([gdb, "-p", str(self.process.pid), "-batch", "-ex", "thread apply all bt 30"],
                                 capture_output=True, text=True, timeout=60).stdout
        except subprocess.TimeoutExpired:
            return ""
        return "\n" + "\n".join(line for line in out.splitlines() if line.startswith(("#", "Thread")))

    def x_window(self, conn):
        pid_atom = conn.intern_atom("_NET_WM_PID")
        name_atom = conn.intern_atom("_NET_WM_NAME")
        for window in conn.screen().root.query_tree().children:
            pid = window.get_full_property(pid_atom, X.AnyPropertyType)
            if not pid or pid.value[0] != self.process.pid:
                continue
            name = window.get_full_property(name_atom, X.AnyPropertyType)
            title = name.value if name else b""
            if isinstance(title, bytes):
                title = title.decode("utf-8", "replace")
            if title == TITLE \
                    and window.get_attributes().map_state == X.IsViewable:
                return window
        raise AssertionError("no X window for the tool")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if not self.log.closed:
            self.log.close()


def hidden(acc):
    """True once `acc` is no longer shown, or no longer exists."""
    try:
        return "showing" not in states(acc)
    except GLibError:
        return True


def checked(acc):
    return "checked" in states(acc)


def enabled(acc):
    s = states(acc)
    return "enabled" in s and "sensitive" in s


def value(acc):
    return acc.queryValue().currentValue


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def chosen(combo):
    selection = combo.querySelection()
    if selection.nSelectedChildren != 1:
        return None
    return selection.getSelectedChild(0).name


# --------------------------------------------------------------------------
# Scenarios


class VelmoraEndToEnd(unittest.TestCase):

    def setUp(self):
        self.homes = []
        self.tools = []
        # A hung accessibility call would otherwise hang the suite: dump where
        # it stands and end the run.
        faulthandler.dump_traceback_later(SCENARIO_TIMEOUT, exit=True)

    def tearDown(self):
        faulthandler.cancel_dump_traceback_later()
        for tool in self.tools:
            tool.kill()
        failed = any(error for _, error in self._outcome.errors) if hasattr(self._outcome, "errors") \
            else not self._outcome.success
        for home in self.homes:
            if failed:
                log = os.path.join(home.root, "tool.log")
                if os.path.exists(log):
                    sys.stderr.write(open(log, errors="replace").read()[-4000:])
            home.cleanup()

    def new_home(self, **kwargs):
        home = Home(**kwargs)
        self.homes.append(home)
        return home

    def start(self, home):
        tool = Tool(home)
        self.tools.append(tool)
        return tool

    def assertStore(self, path, expected, what):
        """Waits (bounded) for the file at `path` to hold `expected`: a dict of
        sections, or None for no file at all; then asserts it."""
        want = None if expected is None else normalise(expected)
        try:
            wait_for(lambda: Home.read(path) == want, what=what)
        except AssertionError:
            self.assertEqual(Home.read(path), want, what)

    def assertShows(self, read, expected, what=None):
        """Waits (bounded) for `read()` to give `expected`, then asserts it: what
        the window shows may follow an action by a moment."""
        try:
            wait_for(lambda: read() == expected, what=what or repr(expected))
        except AssertionError:
            pass
        self.assertEqual(read(), expected, what)

    def assertUser(self, home, expected, what="user.reg"):
        self.assertStore(home.user_reg, expected, what)

    def assertCompositor(self, home, words, what="compositor.reg", extra=None):
        section = dict(words)
        section.update(extra or {})
        self.assertStore(home.compositor_reg, {COMPOSITOR: section}, what)

    def assertMessages(self, listener, expected, what):
        got = []

        def arrived():
            got.extend(listener.take())
            return got == expected
        try:
            wait_for(arrived, timeout=5, what=what)
        except AssertionError:
            self.assertEqual([hex(m) for m in got], [hex(m) for m in expected], what)

    @staticmethod
    def auto_words(colour, seventh=0):
        """The record sent in automatic mode for a background colour (alpha 0xA8
        gives T = 84: colour balance 74, blur balance 16)."""
        return {"color": colour, "afterglowColor": colour, "colorBalance": 74,
                "afterglowBalance": 10, "blurBalance": 16, "sixthParameter": 1,
                "seventhParameter": seventh}

    # ---------------------------------------------------------------------

    def test_first_start_shows_defaults_and_writes_nothing_but_the_compositor_on_close(self):
        home = self.new_home()
        tool = self.start(home)

        system = tool.page("Системные")
        self.assertFalse(checked(tool.find(pyatspi.ROLE_CHECK_BOX, "Сохранять все события в файл debug.log", system)))
        self.assertTrue(checked(tool.find(pyatspi.ROLE_CHECK_BOX, "Отключить эффект прозрачности при работе от батареи", system)))

        theme = tool.page("Тема и оформление")
        intensity = tool.find(pyatspi.ROLE_SLIDER, "Интенсивность бликов", theme)
        blur = tool.find(pyatspi.ROLE_SLIDER, "Радиус эффекта размытия", theme)
        self.assertEqual((value(intensity), intensity.description), (0, "0%"))
        self.assertEqual((value(blur), blur.description), (9, "9"))
        self.assertEqual(chosen(tool.find(pyatspi.ROLE_COMBO_BOX, "Стиль углов окон", theme)), "Стиль Win8")
        radius = tool.find(pyatspi.ROLE_SPIN_BUTTON, "Радиус углов окон", theme)
        self.assertEqual((value(radius), enabled(radius)), (0, False))
        self.assertEqual(chosen(tool.find(pyatspi.ROLE_COMBO_BOX, "Режим свечения заголовка", theme)), "На основе карты")
        self.assertFalse(enabled(tool.find(pyatspi.ROLE_SPIN_BUTTON, "Размер", theme)))
        for check, picker in (("Изображение карты темы", "Файл изображения карты темы"),
                              ("Изображение бликов", "Файл изображения бликов")):
            self.assertFalse(checked(tool.find(pyatspi.ROLE_CHECK_BOX, check, theme)))
            entry = tool.find(pyatspi.ROLE_TEXT, picker, theme)
            self.assertEqual((text_of(entry), enabled(entry)), ("", False))
        self.assertTrue(enabled(tool.find(pyatspi.ROLE_PUSH_BUTTON, "Цвет заголовка", theme)))

        colours = tool.page("Цвета")
        self.assertTrue(checked(tool.find(pyatspi.ROLE_CHECK_BOX, "Автоматически вычислять на основе фона рабочего стола", colours)))
        main = tool.find(pyatspi.ROLE_PUSH_BUTTON, "Основной цвет", colours)
        balance = tool.find(pyatspi.ROLE_SLIDER, "Баланс цвета", colours)
        transparency = tool.find(pyatspi.ROLE_SLIDER, "Прозрачность", colours)
        # The compositor's record with nothing stored, shown but locked while
        # the colour follows the desktop background.
        self.assertEqual([enabled(main), enabled(balance), enabled(transparency)], [False] * 3)
        self.assertEqual((value(balance), balance.description), (71, "71%"))
        self.assertEqual((value(transparency), transparency.description), (191, "74.9%"))
        self.assertTrue(checked(tool.find(pyatspi.ROLE_CHECK_BOX, "Использовать основной цвет для неактивных окон", colours)))
        inactive = tool.find(pyatspi.ROLE_PUSH_BUTTON, "Неактивные окна", colours)
        inactive_transparency = tool.find(pyatspi.ROLE_SLIDER, "Прозрачность неактивных окон", colours)
        self.assertEqual([enabled(inactive), enabled(inactive_transparency)], [False, False])
        self.assertEqual(value(inactive_transparency), 191)
        theme_check = tool.find(pyatspi.ROLE_CHECK_BOX, "Подбирать прозрачность в зависимости от настроек темы", colours)
        self.assertTrue(checked(theme_check))
        self.assertEqual(theme_check.description, "Текущие настройки темы: 100%")
        self.assertFalse(checked(tool.find(pyatspi.ROLE_CHECK_BOX, "Баланс цвета", colours)))
        inactive_balance = tool.find(pyatspi.ROLE_SLIDER, "Баланс цвета неактивных окон", colours)
        self.assertEqual((value(inactive_balance), enabled(inactive_balance)), (71, False))

        # Every page has been drawn with its checked boxes, and their marks
        # came from the theme's raster copies: no vector image renderer.
        self.assertNotIn("librsvg", tool.memory_map())

        # Looking writes nothing.
        self.assertIsNone(Home.read(home.user_reg))
        self.assertIsNone(Home.read(home.compositor_reg))

        tool.close()
        # Every baseline is a default and nothing is stored, so the revert
        # has nothing to write or delete and no user file appears. The
        # compositor gets the restored colour, here the desktop background's.
        self.assertUser(home, None)
        self.assertCompositor(home, self.auto_words(0xA83465A4))

    def test_system_page_changes_are_written_at_once_and_kept_by_save(self):
        home = self.new_home()
        listener = home.listen()
        tool = self.start(home)
        page = tool.page("Системные")
        logging = tool.find(pyatspi.ROLE_CHECK_BOX, "Сохранять все события в файл debug.log", page)
        battery = tool.find(pyatspi.ROLE_CHECK_BOX, "Отключить эффект прозрачности при работе от батареи", page)

        steps = [
            (logging, True, {"EnableLogging": 1}),
            (battery, False, {"EnableLogging": 1, "DisableGlassOnBattery": 0}),
            (battery, True, {"EnableLogging": 1}),
            (battery, False, {"EnableLogging": 1, "DisableGlassOnBattery": 0}),
        ]
        for check, state, stored in steps:
            tool.toggle(check, state)
            self.assertUser(home, {DWM: stored}, "after setting %r to %s" % (check.name, state))
        self.assertEqual(listener.take(), [], "the system switches send nothing to the compositor")

        tool.click(tool.button("Сохранить"))
        self.assertUser(home, {DWM: {"EnableLogging": 1, "DisableGlassOnBattery": 0}}, "after Save")
        tool.close()
        self.assertUser(home, {DWM: {"EnableLogging": 1, "DisableGlassOnBattery": 0}}, "after close")
        self.assertMessages(listener, [THEME_CHANGED, PARAMETERS_WRITTEN], "close notifies the compositor")

        # The next start shows what was kept, and closing it keeps it again.
        tool = self.start(home)
        page = tool.page("Системные")
        self.assertTrue(checked(tool.find(pyatspi.ROLE_CHECK_BOX, "Сохранять все события в файл debug.log", page)))
        self.assertFalse(checked(tool.find(pyatspi.ROLE_CHECK_BOX, "Отключить эффект прозрачности при работе от батареи", page)))
        tool.close()
        self.assertUser(home, {DWM: {"EnableLogging": 1, "DisableGlassOnBattery": 0}}, "after the second close")

    def test_theme_page_changes_are_written_at_once_and_kept_by_save(self):
        home = self.new_home()
        atlas_path = os.path.join(home.home, "atlas.png")
        reflection_path = os.path.join(home.home, "reflection.png")
        write_png(atlas_path, (10, 20, 30))
        write_png(reflection_path, (30, 20, 10))
        listener = home.listen()
        tool = self.start(home)
        page = tool.page("Тема и оформление")
        stored = {}

        def expect(what, **values):
            stored.update(values)
            self.assertUser(home, {DWM: {k: v for k, v in stored.items() if v is not None}}, what)

        blur = tool.find(pyatspi.ROLE_SLIDER, "Радиус эффекта размытия", page)
        tool.set_value(blur, 10)
        expect("blur radius 10", BlurDeviation=33)
        self.assertShows(lambda: blur.description, "10")
        self.assertMessages(listener, [COLORIZATION_CHANGED], "the blur radius notification")

        intensity = tool.find(pyatspi.ROLE_SLIDER, "Интенсивность бликов", page)
        tool.set_value(intensity, 40)
        expect("reflection intensity 40", ColorizationGlassReflectionIntensity=40)
        self.assertShows(lambda: intensity.description, "40%")

        corners = tool.find(pyatspi.ROLE_COMBO_BOX, "Стиль углов окон", page)
        radius = tool.find(pyatspi.ROLE_SPIN_BUTTON, "Радиус углов окон", page)
        listener.take()
        tool.choose(corners, "Стиль Win7")
        expect("corner preset Win7", RoundRectRadius=12)
        self.assertShows(lambda: (value(radius), enabled(radius)), (12, False))
        self.assertMessages(listener, [COLORIZATION_CHANGED], "the corner preset notification")
        tool.choose(corners, "Произвольно")
        wait_for(lambda: enabled(radius), what="the radius to unlock")
        self.assertShows(lambda: value(radius), 12)
        tool.set_value(radius, 7)
        expect("corner radius 7", RoundRectRadius=7)
        self.assertMessages(listener, [COLORIZATION_CHANGED, THEME_CHANGED], "the corner radius notification")

        glow = tool.find(pyatspi.ROLE_COMBO_BOX, "Режим свечения заголовка", page)
        size = tool.find(pyatspi.ROLE_SPIN_BUTTON, "Размер", page)
        tool.choose(glow, "На основе карты и темы")
        expect("glow mode 2", TextGlowMode=2)
        self.assertShows(lambda: enabled(size), False)
        tool.choose(glow, "На основе темы")
        wait_for(lambda: enabled(size), what="the glow size to unlock")
        listener.take()
        tool.set_value(size, 12)
        expect("glow size 12", TextGlowMode=12 * 65536 + 3)
        # The glow size also pushes the colour twice, so that the compositor
        # sees a change.
        self.assertMessages(listener, [THEME_CHANGED, PARAMETERS_WRITTEN, PARAMETERS_WRITTEN],
                            "the glow size notifications")

        atlas_check = tool.find(pyatspi.ROLE_CHECK_BOX, "Изображение карты темы", page)
        atlas = tool.find(pyatspi.ROLE_TEXT, "Файл изображения карты темы", page)
        tool.toggle(atlas_check, True)
        wait_for(lambda: enabled(atlas), what="the atlas picker to unlock")
        tool.type_path(atlas, atlas_path)
        expect("atlas chosen", CustomThemeAtlas=atlas_path)

        reflection_check = tool.find(pyatspi.ROLE_CHECK_BOX, "Изображение бликов", page)
        reflection = tool.find(pyatspi.ROLE_TEXT, "Файл изображения бликов", page)
        tool.toggle(reflection_check, True)
        wait_for(lambda: enabled(reflection), what="the reflection picker to unlock")
        tool.type_path(reflection, reflection_path)
        expect("reflection chosen", CustomThemeReflection=reflection_path)
        tool.toggle(reflection_check, False)
        expect("reflection cleared", CustomThemeReflection=None)
        self.assertShows(lambda: (text_of(reflection), enabled(reflection)), ("", False))

        tool.pick_caption_colour(tool.find(pyatspi.ROLE_PUSH_BUTTON, "Цвет заголовка", page), "#102030")
        expect("caption colour", ColorizationColorCaption=0x302010)

        tool.click(tool.button("Сохранить"))
        # Save reads everything back: a radius of 7 stays a custom radius.
        wait_for(lambda: chosen(corners) == "Произвольно" and enabled(radius), what="the radius after Save")
        self.assertShows(lambda: (value(blur), blur.description), (10, "10"))
        self.assertShows(lambda: checked(atlas_check), True)
        self.assertShows(lambda: text_of(atlas), atlas_path)
        tool.close()
        expect("after close")

    def test_colours_page_changes_are_written_at_once_and_kept_by_save(self):
        home = self.new_home()
        tool = self.start(home)
        page = tool.page("Цвета")
        auto = tool.find(pyatspi.ROLE_CHECK_BOX, "Автоматически вычислять на основе фона рабочего стола", page)
        balance = tool.find(pyatspi.ROLE_SLIDER, "Баланс цвета", page)
        transparency = tool.find(pyatspi.ROLE_SLIDER, "Прозрачность", page)
        manual = dict(COMPOSITOR_DEFAULTS, afterglowBalance=10)

        tool.toggle(auto, False)
        self.assertUser(home, {DESKTOP: {"AutoColorization": 0}}, "automatic colour off")
        wait_for(lambda: enabled(balance) and enabled(transparency), what="the main colour to unlock")
        self.assertCompositor(home, manual, "manual colour sent")

        tool.set_value(transparency, 200)
        self.assertShows(lambda: transparency.description, "78.4%")
        tool.set_value(balance, 40)
        self.assertShows(lambda: balance.description, "40%")
        manual.update(color=0xC86BB7FA, afterglowColor=0xC86BB7FA, colorBalance=40)
        self.assertCompositor(home, manual, "main transparency and balance sent")

        use_main = tool.find(pyatspi.ROLE_CHECK_BOX, "Использовать основной цвет для неактивных окон", page)
        swatch = tool.find(pyatspi.ROLE_PUSH_BUTTON, "Неактивные окна", page)
        inactive_transparency = tool.find(pyatspi.ROLE_SLIDER, "Прозрачность неактивных окон", page)
        tool.toggle(use_main, False)
        wait_for(lambda: enabled(swatch) and enabled(inactive_transparency), what="the inactive colour to unlock")
        self.assertShows(lambda: value(inactive_transparency), 200)
        dwm = {"ColorizationColorInactive": 0xC86BB7FA}
        self.assertUser(home, {DWM: dwm, DESKTOP: {"AutoColorization": 0}}, "own inactive colour")

        tool.set_value(inactive_transparency, 128)
        self.assertShows(lambda: inactive_transparency.description, "50.2%")
        dwm["ColorizationColorInactive"] = 0x806BB7FA
        self.assertUser(home, {DWM: dwm, DESKTOP: {"AutoColorization": 0}}, "inactive transparency 128")

        tool.toggle(tool.find(pyatspi.ROLE_CHECK_BOX, "Подбирать прозрачность в зависимости от настроек темы", page), False)
        dwm["ColorizationBlurBalanceInactive"] = 50
        self.assertUser(home, {DWM: dwm, DESKTOP: {"AutoColorization": 0}}, "own inactive transparency")

        inactive_balance = tool.find(pyatspi.ROLE_SLIDER, "Баланс цвета неактивных окон", page)
        tool.toggle(tool.find(pyatspi.ROLE_CHECK_BOX, "Баланс цвета", page), True)
        wait_for(lambda: enabled(inactive_balance), what="the inactive balance to unlock")
        dwm["ColorizationColorBalanceInactive"] = 71
        self.assertUser(home, {DWM: dwm, DESKTOP: {"AutoColorization": 0}}, "own inactive balance")
        tool.set_value(inactive_balance, 60)
        self.assertShows(lambda: inactive_balance.description, "60%")
        dwm["ColorizationColorBalanceInactive"] = 60
        self.assertUser(home, {DWM: dwm, DESKTOP: {"AutoColorization": 0}}, "inactive balance 60")

        tool.click(tool.button("Сохранить"))
        tool.close()
        self.assertUser(home, {DWM: dwm, DESKTOP: {"AutoColorization": 0}}, "after close")
        self.assertCompositor(home, manual, "the saved colour after close")

        tool = self.start(home)
        page = tool.page("Цвета")
        self.assertFalse(checked(tool.find(pyatspi.ROLE_CHECK_BOX, "Автоматически вычислять на основе фона рабочего стола", page)))
        self.assertEqual(value(tool.find(pyatspi.ROLE_SLIDER, "Прозрачность", page)), 200)
        self.assertEqual(value(tool.find(pyatspi.ROLE_SLIDER, "Баланс цвета", page)), 40)
        self.assertFalse(checked(tool.find(pyatspi.ROLE_CHECK_BOX, "Использовать основной цвет для неактивных окон", page)))
        self.assertEqual(value(tool.find(pyatspi.ROLE_SLIDER, "Прозрачность неактивных окон", page)), 128)
        self.assertEqual(value(tool.find(pyatspi.ROLE_SLIDER, "Баланс цвета неактивных окон", page)), 60)
        tool.close()
        self.assertUser(home, {DWM: dwm, DESKTOP: {"AutoColorization": 0}}, "after the second close")
        self.assertCompositor(home, manual, "the colour after the second close")

    def test_cancel_and_closing_put_the_baseline_back(self):
        atlas = "/srv/themes/atlas.png"
        user = {
            DWM: {"EnableLogging": 1, "BlurDeviation": 33, "RoundRectRadius": 7, "CustomThemeAtlas": atlas,
                  "DisableGlassOnBattery": 1},
            DESKTOP: {"AutoColorization": 0},
        }
        compositor = {"color": 0xC0102030, "afterglowColor": 0xC0102030, "colorBalance": 50,
                      "afterglowBalance": 10, "blurBalance": 40, "sixthParameter": 1, "seventhParameter": 3}
        # The user's battery switch matches the default while the machine-wide
        # one differs: putting it back must write it, not delete it.
        machine = {MACHINE_DWM: {"DisableGlassOnBattery": 0}}

        for ending in ("Cancel", "close"):
            with self.subTest(ending=ending):
                home = self.new_home()
                Home.write(home.user_reg, user)
                Home.write(home.machine_reg, machine)
                Home.write(home.compositor_reg, {COMPOSITOR: compositor})
                tool = self.start(home)

                system = tool.page("Системные")
                tool.toggle(tool.find(pyatspi.ROLE_CHECK_BOX, "Сохранять все события в файл debug.log", system), False)
                tool.toggle(tool.find(pyatspi.ROLE_CHECK_BOX, "Отключить эффект прозрачности при работе от батареи", system), False)
                theme = tool.page("Тема и оформление")
                blur = tool.find(pyatspi.ROLE_SLIDER, "Радиус эффекта размытия", theme)
                tool.set_value(blur, 5)
                corners = tool.find(pyatspi.ROLE_COMBO_BOX, "Стиль углов окон", theme)
                tool.choose(corners, "Стиль Win7")
                atlas_check = tool.find(pyatspi.ROLE_CHECK_BOX, "Изображение карты темы", theme)
                tool.toggle(atlas_check, False)
                colours = tool.page("Цвета")
                transparency = tool.find(pyatspi.ROLE_SLIDER, "Прозрачность", colours)
                tool.set_value(transparency, 100)
                self.assertUser(home, {DWM: {"BlurDeviation": 16, "RoundRectRadius": 12},
                                       DESKTOP: {"AutoColorization": 0}}, "the changes")
                self.assertCompositor(home, dict(compositor, color=0x64102030, afterglowColor=0x64102030),
                                      "the changed colour")

                if ending == "Cancel":
                    tool.click(tool.button("Отмена"))
                else:
                    tool.close()
                self.assertUser(home, user, "after " + ending)
                self.assertCompositor(home, compositor, "the colour after " + ending)

                if ending == "Cancel":
                    # The controls show the baseline again, and the window stays.
                    wait_for(lambda: value(transparency) == 0xC0, what="the transparency to return")
                    self.assertShows(lambda: transparency.description, "75.3%")
                    theme = tool.page("Тема и оформление")
                    self.assertShows(lambda: (value(blur), blur.description), (10, "10"))
                    self.assertShows(lambda: chosen(corners), "Произвольно")
                    self.assertShows(lambda: value(tool.find(pyatspi.ROLE_SPIN_BUTTON, "Радиус углов окон", theme)), 7)
                    self.assertShows(lambda: checked(atlas_check), True)
                    self.assertShows(lambda: text_of(tool.find(pyatspi.ROLE_TEXT, "Файл изображения карты темы", theme)), atlas)
                    system = tool.page("Системные")
                    self.assertShows(lambda: checked(tool.find(pyatspi.ROLE_CHECK_BOX, "Сохранять все события в файл debug.log", system)), True)
                    self.assertShows(lambda: checked(tool.find(pyatspi.ROLE_CHECK_BOX, "Отключить эффект прозрачности при работе от батареи", system)), True)

                    # A second Cancel right after the first touches nothing.
                    before = (Home.raw(home.user_reg), Home.raw(home.compositor_reg),
                              os.stat(home.user_reg).st_ino, os.stat(home.compositor_reg).st_ino)
                    tool.click(tool.button("Отмена"))
                    tool.click(tool.button("Отмена"))  # the first has surely run once the second returns
                    after = (Home.raw(home.user_reg), Home.raw(home.compositor_reg),
                             os.stat(home.user_reg).st_ino, os.stat(home.compositor_reg).st_ino)
                    self.assertEqual(after, before, "a repeated Cancel rewrote a file")
                    tool.close()
                    self.assertUser(home, user, "after closing")

    def test_machine_wide_values_are_shown_and_never_copied_for_the_user(self):
        reflection = "/usr/share/velmora/reflection.png"
        machine = {MACHINE_DWM: {"BlurDeviation": 33, "EnableLogging": 1, "RoundRectRadius": 12,
                                 "DisableGlassOnBattery": 1, "CustomThemeReflection": reflection}}

        for save_first in (True, False):
            with self.subTest(save_first=save_first):
                home = self.new_home()
                Home.write(home.machine_reg, machine)
                tool = self.start(home)

                system = tool.page("Системные")
                logging = tool.find(pyatspi.ROLE_CHECK_BOX, "Сохранять все события в файл debug.log", system)
                self.assertTrue(checked(logging))
                self.assertTrue(checked(tool.find(pyatspi.ROLE_CHECK_BOX, "Отключить эффект прозрачности при работе от батареи", system)))
                theme = tool.page("Тема и оформление")
                blur = tool.find(pyatspi.ROLE_SLIDER, "Радиус эффекта размытия", theme)
                self.assertEqual((value(blur), blur.description), (10, "10"))
                self.assertEqual(chosen(tool.find(pyatspi.ROLE_COMBO_BOX, "Стиль углов окон", theme)), "Стиль Win7")
                radius = tool.find(pyatspi.ROLE_SPIN_BUTTON, "Радиус углов окон", theme)
                self.assertEqual((value(radius), enabled(radius)), (12, False))
                self.assertTrue(checked(tool.find(pyatspi.ROLE_CHECK_BOX, "Изображение бликов", theme)))
                picker = tool.find(pyatspi.ROLE_TEXT, "Файл изображения бликов", theme)
                self.assertEqual((text_of(picker), enabled(picker)), (reflection, True))
                self.assertIsNone(Home.read(home.user_reg))

                if save_first:
                    # Against a machine-wide value, the user's value is kept
                    # only where it differs from it.
                    tool.page("Системные")
                    tool.toggle(logging, False)
                    self.assertUser(home, {DWM: {"EnableLogging": 0}}, "logging off against the machine's on")
                    tool.toggle(logging, True)
                    self.assertUser(home, {}, "logging back to the machine's value")
                    tool.click(tool.button("Сохранить"))
                    self.assertUser(home, {}, "after Save")
                tool.close()
                # The revert measures against the machine-wide values as a
                # change does: nothing of them lands in the user's file, so
                # later machine-wide changes still reach this user.
                self.assertUser(home, {} if save_first else None, "after close")

    def test_a_store_that_cannot_be_written_says_so_in_the_status_bar(self):
        home = self.new_home()
        Home.write(home.user_reg, {DWM: {"RoundRectRadius": 7}})
        os.chmod(home.user_reg, 0o400)
        before = Home.raw(home.user_reg)
        tool = self.start(home)
        logging = tool.find(pyatspi.ROLE_CHECK_BOX, "Сохранять все события в файл debug.log",
                            tool.page("Системные"))
        tool.toggle(logging, True)
        problem = "Не удалось сохранить %s: нет прав на запись" % home.user_reg

        def status_bar():
            bars = [n for n in descendants(tool.frame) if n.getRole() == pyatspi.ROLE_STATUS_BAR]
            return bars[0] if len(bars) == 1 else None
        wait_for(lambda: status_bar() is not None and status_bar().name == problem,
                 what="a status bar that reads %r" % problem)
        bar = status_bar()
        self.assertEqual(Home.raw(home.user_reg), before, "a read-only file is not written")

        os.chmod(home.user_reg, 0o600)
        tool.toggle(logging, False)
        tool.toggle(logging, True)
        wait_for(lambda: bar.name == "", what="the status bar to clear")
        self.assertUser(home, {DWM: {"RoundRectRadius": 7, "EnableLogging": 1}})
        tool.close()

    def test_automatic_colour_comes_from_the_desktop_background(self):
        cases = [
            # (picture, primary colour, colour sent)
            ("", "#3465a4", 0xA83465A4),
            ("file:///nonexistent/velmora-background.png", "#204a87", 0xA8204A87),
            ("picture", "#000000", 0xA8C82828),  # a picture that loads: its colour wins
        ]
        for picture, primary, colour in cases:
            with self.subTest(picture=picture, primary=primary):
                home = self.new_home()
                if picture == "picture":
                    path = os.path.join(home.home, "background.png")
                    write_png(path, (200, 40, 40))
                    picture = "file://" + path
                home.set_background(picture, primary)
                tool = self.start(home)
                tool.close()
                self.assertUser(home, None)
                self.assertCompositor(home, self.auto_words(colour))

    def test_automatic_colour_switched_off_and_on(self):
        home = self.new_home(background=("", "#4e9a06"))
        stored = {"color": 0xC0102030, "afterglowColor": 0xC0102030, "colorBalance": 50, "afterglowBalance": 0,
                  "blurBalance": 40, "sixthParameter": 1, "seventhParameter": 3}
        # The visual style's opacity lives beside the record and must survive
        # every write of it.
        opacity = {"ColorizationOpacity": 50}
        Home.write(home.compositor_reg, {COMPOSITOR: dict(stored, **opacity)})
        tool = self.start(home)
        page = tool.page("Цвета")
        auto = tool.find(pyatspi.ROLE_CHECK_BOX, "Автоматически вычислять на основе фона рабочего стола", page)
        balance = tool.find(pyatspi.ROLE_SLIDER, "Баланс цвета", page)
        self.assertEqual(tool.find(pyatspi.ROLE_CHECK_BOX, "Подбирать прозрачность в зависимости от настроек темы",
                                   page).description, "Текущие настройки темы: 50%")
        # With no inactive balance stored it derives from the main one and the
        # theme's opacity: 50 × 0.5.
        self.assertEqual(value(tool.find(pyatspi.ROLE_SLIDER, "Баланс цвета неактивных окон", page)), 25)
        self.assertTrue(checked(auto))
        self.assertFalse(enabled(balance))

        tool.toggle(auto, False)
        wait_for(lambda: enabled(balance), what="the main colour to unlock")
        self.assertUser(home, {DESKTOP: {"AutoColorization": 0}}, "automatic colour off")
        self.assertCompositor(home, dict(stored, afterglowBalance=10), "the stored colour in manual mode", opacity)

        tool.toggle(auto, True)
        wait_for(lambda: not enabled(balance), what="the main colour to lock")
        self.assertUser(home, {DESKTOP: {"AutoColorization": 1}}, "automatic colour on")
        self.assertCompositor(home, self.auto_words(0xA84E9A06, seventh=3), "the background colour", opacity)

        tool.click(tool.button("Сохранить"))
        tool.close()
        self.assertUser(home, {DESKTOP: {"AutoColorization": 1}}, "after close")
        self.assertCompositor(home, self.auto_words(0xA84E9A06, seventh=3), "the colour after close", opacity)


# --------------------------------------------------------------------------


def main():
    global TOOL
    if len(sys.argv) != 2:
        sys.stderr.write("usage: velmora_e2e.py PATH_TO_VELMORA\n")
        return 2
    TOOL = os.path.abspath(sys.argv[1])
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(VelmoraEndToEnd)
    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=2)
    result = runner.run(suite)
    # Scenarios, not their sub-cases, are counted.
    failed_ids = {getattr(test, "test_case", test).id()
                  for test, _ in result.failures + result.errors}
    failed_ids |= {test.id() for test in result.unexpectedSuccesses}
    failed = len(failed_ids)
    passed = result.testsRun - failed - len(result.skipped)
    sys.stdout.flush()
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
