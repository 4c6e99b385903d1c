"""Starts the installed tool as the desktop's menu entry would, waits until its
window shows, checks that the window is the one the menu entry names (its title
and its window class), asks it to close as a window manager does and checks
that it ends cleanly.

    /usr/bin/python3 installed_window.py DESKTOP_FILE
"""

import configparser
import os
import shlex
import subprocess
import sys
import time

from Xlib import X, display as xdisplay

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x11_close import request_close

TIMEOUT = 30


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keys are case-sensitive
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return parser["Desktop Entry"]


def window_of(conn, pid):
    pid_atom = conn.intern_atom("_NET_WM_PID")
    for window in conn.screen().root.query_tree().children:
        prop = window.get_full_property(pid_atom, X.AnyPropertyType)
        if prop and prop.value[0] == pid and window.get_attributes().map_state == X.IsViewable:
            return window
    return None


def main(desktop_file):
    entry = desktop_entry(desktop_file)
    command = shlex.split(entry["Exec"])
    assert command == ["velmora"], "the menu entry runs %r, not the bare program" % command
    tool = subprocess.Popen(command)
    conn = xdisplay.Display()
    try:
        deadline = time.monotonic() + TIMEOUT
        window = None
        while window is None:
            assert tool.poll() is None, "the installed tool ended with %s before its window showed" % tool.returncode
            assert time.monotonic() < deadline, "no window of the installed tool within %d s" % TIMEOUT
            time.sleep(0.1)
            window = window_of(conn, tool.pid)

        name = window.get_full_property(conn.intern_atom("_NET_WM_NAME"), conn.intern_atom("UTF8_STRING"))
        title = name.value.decode("utf-8") if name else ""
        assert title == entry["Name"], "window title %r, menu entry name %r" % (title, entry["Name"])
        wm_class = window.get_wm_class()
        assert wm_class and wm_class[1] == entry["StartupWMClass"], \
            "window class %r, menu entry StartupWMClass %r" % (wm_class, entry["StartupWMClass"])
        print("window %r, class %r" % (title, wm_class))

        request_close(conn, window)
    finally:
        conn.close()
    try:
        code = tool.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        tool.kill()
        raise AssertionError("the installed tool did not end after the close request")
    assert code == 0, "the installed tool ended with %s" % code


if __name__ == "__main__":
    main(sys.argv[1])
