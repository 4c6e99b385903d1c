#!/usr/bin/python3
"""End-to-end tests of the preview compositor beside the tool: both real
executables on one display, the tool driven through its accessibility tree,
the preview read back from the display's pixels.

Run through run.sh, as the tool's own suite is:
    run.sh BUILD_DIR compositor_e2e.py
The compositor is looked for at BUILD_DIR/compositor/velmora-compositor.
"""

import os
import re
import subprocess
import sys
import time
import unittest

import velmora_e2e as e2e
from velmora_e2e import (COLORIZATION_CHANGED, DWM, PARAMETERS_WRITTEN, THEME_CHANGED, Home,
                         VelmoraEndToEnd, checked, pyatspi, wait_for)
from Xlib import X, display as xdisplay

COMPOSITOR = None  # path of the compositor, from the tool's
PREVIEW_TITLE = "Velmora — предпросмотр"
# Small enough to sit beside the tool on the suite's 1024 × 768 display.
WIDTH, HEIGHT = 400, 300
POSITION = (600, 0)

# Where things are on a 400 × 300 preview (the renderer's layout: windows at
# fixed fractions of the size, frame 8 pixels wide with a 30 pixel caption,
# status strip 26 pixels high).
ACTIVE = (152, 99, 220, 156)          # x, y, width, height
ACTIVE_LEFT_BORDER = (153, 140, 6, 90)  # x, y, width, height of a strip inside it
ACTIVE_CAPTION = (162, 101, 130, 26)
DESKTOP_CORNER = (385, 5, 10, 10)      # right of both windows, above the strip
STATUS = (0, HEIGHT - 26, WIDTH, 26)


class Preview:
    """One run of the compositor and its window's pixels."""

    def __init__(self, home):
        self.log = open(os.path.join(home.root, "compositor.log"), "ab")
        self.process = subprocess.Popen(
            [COMPOSITOR, "--position", "%d,%d" % POSITION, "--size", "%dx%d" % (WIDTH, HEIGHT)],
            env=home.env(), stdout=self.log, stderr=self.log, stdin=subprocess.DEVNULL)
        self.socket = os.path.join(home.runtime, "velmora", "compositor.sock")
        self.conn = xdisplay.Display()
        self.window = wait_for(self.find_window, e2e.START_TIMEOUT, "the preview window")
        wait_for(lambda: os.path.exists(self.socket), e2e.START_TIMEOUT, "the compositor's socket")

    def find_window(self):
        if self.process.poll() is not None:
            raise AssertionError("the compositor ended at start with %s" % self.process.returncode)
        pid_atom = self.conn.intern_atom("_NET_WM_PID")
        name_atom = self.conn.intern_atom("_NET_WM_NAME")
        for window in self.conn.screen().root.query_tree().children:
            pid = window.get_full_property(pid_atom, X.AnyPropertyType)
            if not pid or pid.value[0] != self.process.pid:
                continue
            name = window.get_full_property(name_atom, X.AnyPropertyType)
            title = name.value.decode("utf-8", "replace") if name and isinstance(name.value, bytes) else ""
            if title == PREVIEW_TITLE and window.get_attributes().map_state == X.IsViewable:
                return window
        return None

    def pixels(self, box):
        """The window's pixels in `box` (x, y, width, height) as bytes, four a pixel."""
        x, y, w, h = box
        return self.window.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data

    def changed(self, box, before):
        return self.pixels(box) != before

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.conn.close()
        self.log.close()


def messages(log_path):
    """The messages in the compositor's debug.log, in order."""
    try:
        with open(log_path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return []
    found = []
    for line in lines:
        match = re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z message 0x([0-9A-F]{4}) ", line)
        if match:
            found.append(int(match.group(1), 16))
    return found


class CompositorEndToEnd(VelmoraEndToEnd):
    """Only the scenarios below; the tool's own suite runs on its own."""

    def setUp(self):
        super().setUp()
        self.previews = []

    def tearDown(self):
        for preview in self.previews:
            preview.stop()
        for home in self.homes:
            log = os.path.join(home.root, "compositor.log")
            if os.path.exists(log) and os.path.getsize(log):
                sys.stderr.write("compositor output:\n" + open(log, errors="replace").read()[-2000:])
        super().tearDown()

    def start_preview(self, home):
        preview = Preview(home)
        self.previews.append(preview)
        return preview

    def assertChanges(self, preview, box, before, what):
        wait_for(lambda: preview.changed(box, before), timeout=5, what=what)

    def test_every_change_in_the_tool_shows_in_the_preview_and_the_log(self):
        home = self.new_home()
        debug_log = os.path.join(home.state, "velmora", "debug.log")
        preview = self.start_preview(home)
        tool = self.start(home)
        time.sleep(0.3)  # a last redraw for files the tool read at start
        desktop = preview.pixels(DESKTOP_CORNER)

        # Logging switched on in the tool: the tool tells nobody, the
        # compositor sees the store change and says so in its status strip.
        system = tool.page("Системные")
        status = preview.pixels(STATUS)
        tool.toggle(tool.find(pyatspi.ROLE_CHECK_BOX, "Сохранять все события в файл debug.log", system), True)
        self.assertChanges(preview, STATUS, status, "the status strip to show the log")
        self.assertEqual(messages(debug_log), [], "nothing was sent yet")

        # The blur slider at both ends: the frame changes each time.
        theme = tool.page("Тема и оформление")
        blur = tool.find(pyatspi.ROLE_SLIDER, "Радиус эффекта размытия", theme)
        for position in (0, 15):
            border = preview.pixels(ACTIVE_LEFT_BORDER)
            tool.set_value(blur, position)
            self.assertChanges(preview, ACTIVE_LEFT_BORDER, border, "the frame to follow blur %d" % position)

        # No glow: the caption's halo goes.
        caption = preview.pixels(ACTIVE_CAPTION)
        tool.choose(tool.find(pyatspi.ROLE_COMBO_BOX, "Режим свечения заголовка", theme), "Без свечения")
        self.assertChanges(preview, ACTIVE_CAPTION, caption, "the caption to lose its glow")

        # The battery switch: no message either; the strip says what it will do.
        system = tool.page("Системные")
        status = preview.pixels(STATUS)
        tool.toggle(tool.find(pyatspi.ROLE_CHECK_BOX, "Отключить эффект прозрачности при работе от батареи", system),
                    False)
        self.assertChanges(preview, STATUS, status, "the status strip to show the battery switch")

        # The desktop beside the windows never changed.
        self.assertEqual(preview.pixels(DESKTOP_CORNER), desktop)

        expected = [COLORIZATION_CHANGED, COLORIZATION_CHANGED, THEME_CHANGED, PARAMETERS_WRITTEN,
                    PARAMETERS_WRITTEN]
        try:
            wait_for(lambda: messages(debug_log) == expected, timeout=5, what="the log to hold the messages")
        except AssertionError:
            self.assertEqual([hex(m) for m in messages(debug_log)], [hex(m) for m in expected])
        with open(debug_log, encoding="utf-8") as f:
            lines = f.read().splitlines()
        last_message = max(i for i, line in enumerate(lines) if " message " in line)
        self.assertTrue(any(" redraw " in line for line in lines[last_message:]),
                        "a redraw follows the last message:\n" + "\n".join(lines))
        tool.close()

    def test_the_colours_page_shows_in_the_frames(self):
        home = self.new_home()
        # Manual colour, so the main sliders are open.
        Home.write(home.user_reg, {r"HKEY_CURRENT_USER\Control Panel\Desktop": {"AutoColorization": 0}})
        preview = self.start_preview(home)
        tool = self.start(home)
        time.sleep(0.3)
        page = tool.page("Цвета")
        balance = tool.find(pyatspi.ROLE_SLIDER, "Баланс цвета", page)
        for position in (0, 100):
            border = preview.pixels(ACTIVE_LEFT_BORDER)
            tool.set_value(balance, position)
            self.assertChanges(preview, ACTIVE_LEFT_BORDER, border, "the frame to follow colour balance %d" % position)
        # The inactive frame's own transparency follows the theme or the slider.
        theme_box = tool.find(pyatspi.ROLE_CHECK_BOX, "Подбирать прозрачность в зависимости от настроек темы", page)
        inactive_border = (29, 60, 6, 60)
        border = preview.pixels(inactive_border)
        tool.toggle(theme_box, not checked(theme_box))
        self.assertChanges(preview, inactive_border, border, "the inactive frame to follow its transparency")
        tool.close()


class CompositorAlone(CompositorEndToEnd):
    """The compositor with no tool running."""

    def test_the_desktop_background_fills_the_desktop_and_follows_its_settings(self):
        home = self.new_home(background=("", "#204060"))
        preview = self.start_preview(home)
        time.sleep(0.3)
        corner = preview.pixels(DESKTOP_CORNER)
        # A picture of one colour, named by the background settings: the
        # desktop shows it, scaled to fill, without a restart.
        picture = os.path.join(home.root, "background.png")
        e2e.write_png(picture, (200, 30, 40))
        home.set_background("file://" + picture, "#204060")
        self.assertChanges(preview, DESKTOP_CORNER, corner, "the desktop to show the picture")
        x, y, w, h = DESKTOP_CORNER
        blue, green, red = preview.pixels((x, y, 1, 1))[:3]
        self.assertEqual((red, green, blue), (200, 30, 40))
        # The tool never ran, and the compositor writes no store file.
        self.assertFalse(os.path.exists(home.user_reg))
        self.assertFalse(os.path.exists(home.compositor_reg))


def main():
    global COMPOSITOR
    if len(sys.argv) != 2:
        sys.stderr.write("usage: compositor_e2e.py PATH_TO_VELMORA\n")
        return 2
    e2e.TOOL = os.path.abspath(sys.argv[1])
    COMPOSITOR = os.path.join(os.path.dirname(e2e.TOOL), "compositor", "velmora-compositor")
    if not os.access(COMPOSITOR, os.X_OK):
        sys.stderr.write("no compositor at %s: build the velmora-compositor target first\n" % COMPOSITOR)
        return 1
    suite = unittest.TestSuite()
    for case in (CompositorEndToEnd, CompositorAlone):
        suite.addTests(case(n) for n in unittest.defaultTestLoader.getTestCaseNames(case) if n in case.__dict__)
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
