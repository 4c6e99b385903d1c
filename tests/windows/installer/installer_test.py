"""The Windows installer under Wine, as a user of Windows 8.1 meets it.

    /usr/bin/python3 installer_test.py INSTALLER VERSION TEST_MODULE PLANTED_MODULE

In a fresh Wine prefix that reports Windows 8.1 (run on an X display):
 1. installs silently (/S) and checks the files, the Start-menu shortcut and
    the uninstall entry's values;
 2. starts the installed program with TEST_MODULE (the tests' compositor
    module) in the system's place and PLANTED_MODULE, another module of the
    same name, beside the program; checks that its window shows, that the
    module it loaded and called is the system's, closes it;
 3. installs again over it: still one entry;
 4. uninstalls silently and checks that nothing the installer made is left,
    and that the user's settings are as they were.
Every Wine call is bounded in time. Exits non-zero with the reason.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from x11_close import request_close

WINE_TIMEOUT = 180     # one Wine call (making the prefix is the longest, about 20 s)
WINDOW_TIMEOUT = 60    # the installed program's window to show
EXIT_TIMEOUT = 30      # the program to end once asked to close

PRODUCT = "Velmora для Win8.x"
PUBLISHER = "the Velmora developers"
INSTALL_DIR = r"C:\Program Files\Velmora"
UNINSTALL_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall"
SETTINGS_KEY = r"HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\DWM"
INSTALLED_FILES = {"velmora.exe", "uninstall.exe", "LICENSE.txt", "ru/LC_MESSAGES/wxstd-3.2.mo"}

# The test compositor module's state file (tests/windows/TestCompositorState.h):
# the answer the module gives, then one record per call.
STATE_VARIABLE = "VELMORA_TEST_COMPOSITOR_STATE"
ANSWER = struct.pack("<ii7I", 0, 0, 0xC40F1E2D, 0xC40F1E2D, 61, 9, 30, 1, 0)
CALL_RECORD_SIZE = 4 + 4 + 7 * 4
READ_CALL = 127


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Prefix:
    """A Wine prefix of the test's own, in a temporary folder."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="velmora-installer-wine.")
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": self.root,
            "WINEDEBUG": "-all",
            # No runtime installers; no menu entries or file types in the
            # desktop of the machine that runs the test.
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        })
        self.drive_c = os.path.join(self.root, "drive_c")

    def run(self, *command, extra_env=None, check_exit=True, cwd=None):
        env = dict(self.env, **(extra_env or {}))
        try:
            done = subprocess.run(command, env=env, cwd=cwd, timeout=WINE_TIMEOUT, capture_output=True)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not end within %d s" % (" ".join(command), WINE_TIMEOUT))
        if check_exit and done.returncode != 0:
            raise Failure("%s ended with %d: %s" % (" ".join(command), done.returncode,
                                                    done.stderr.decode(errors="replace")[-2000:]))
        return done

    def wine(self, *arguments, **options):
        return self.run("wine", *arguments, **options)

    def settle(self):
        """Waits until every process of the prefix has ended (the registry then is on disk)."""
        self.run("wineserver", "-w")

    def unix_path(self, windows_path):
        check(windows_path[1:3] == ":\\", "not a drive path: %s" % windows_path)
        return os.path.join(self.root, "drive_" + windows_path[0].lower(), *windows_path[3:].split("\\"))

    def export(self, key):
        """The key's values as {subkey path: {name: value}}, or {} when the key is absent."""
        out = os.path.join(self.root, "export.reg")
        if os.path.exists(out):
            os.remove(out)
        done = self.wine("reg", "export", key, "Z:" + out.replace("/", "\\"), "/y", check_exit=False)
        if done.returncode != 0 or not os.path.exists(out):
            return {}
        with open(out, "rb") as f:
            text = f.read().decode("utf-16")
        return parse_reg(text)

    def remove(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=WINE_TIMEOUT, capture_output=True)
        shutil.rmtree(self.root, ignore_errors=True)


def parse_reg(text):
    """Reads a .reg export: strings, dwords and the rest as their text."""
    keys = {}
    current = None
    pending = ""
    for line in text.splitlines():
        line = pending + line.strip()
        pending = ""
        if line.endswith("\\"):
            pending = line[:-1]
            continue
        if line.startswith("[") and line.endswith("]"):
            current = keys.setdefault(line[1:-1], {})
        elif current is not None and "=" in line:
            name, value = split_value(line)
            current[name] = value
    return keys


def split_value(line):
    if line.startswith("@="):
        name, rest = "", line[2:]
    else:
        end = 1
        while line[end] != '"':
            end += 2 if line[end] == "\\" else 1
        name, rest = unescape(line[1:end]), line[end + 2:]
    if rest.startswith('"'):
        return name, unescape(rest[1:-1])
    if rest.startswith("dword:"):
        return name, int(rest[6:], 16)
    return name, rest


def unescape(text):
    return text.replace('\\"', '"').replace("\\\\", "\\")


def tree(folder, skip=lambda path: False):
    """Every file and folder under `folder`, as paths relative to it, but for
    the folders that `skip` names (and what is in them)."""
    found = set()
    for root, folders, files in os.walk(folder):
        folders[:] = [f for f in folders if not skip(os.path.relpath(os.path.join(root, f), folder))]
        for name in folders + files:
            found.add(os.path.relpath(os.path.join(root, name), folder))
    return found


def temporary_folder(path):
    """The system's and the users' temporary folders, where the uninstaller's
    copy of itself waits for the next start of the system to be removed."""
    parts = path.lower().split(os.sep)
    return parts == ["windows", "temp"] or (len(parts) >= 3 and parts[0] == "users" and parts[-1] == "temp")


def installed_files(prefix):
    folder = prefix.unix_path(INSTALL_DIR)
    return {path for path in tree(folder) if os.path.isfile(os.path.join(folder, path))}


def shortcut_path(prefix):
    return prefix.unix_path(r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\%s.lnk" % PRODUCT)


def velmora_entries(prefix):
    return {key: values for key, values in prefix.export(UNINSTALL_KEY).items()
            if "velmora" in str(values.get("DisplayName", "")).lower()}


def check_installation(prefix, version):
    files = installed_files(prefix)
    check(files == INSTALLED_FILES, "installed files %s, expected %s" % (sorted(files), sorted(INSTALLED_FILES)))

    # The shortcut starts the installed program and shows its icon.
    lnk = shortcut_path(prefix)
    check(os.path.isfile(lnk), "no Start-menu shortcut %s" % lnk)
    with open(lnk, "rb") as f:
        data = f.read()
    target = INSTALL_DIR + "\\velmora.exe"
    check(target.encode("utf-16-le") in data or target.encode("ascii") in data,
          "the shortcut does not start %s" % target)
    flags = struct.unpack_from("<I", data, 0x14)[0]
    check(flags & 0x40, "the shortcut has no icon location")  # HasIconLocation

    entries = velmora_entries(prefix)
    check(len(entries) == 1, "%d uninstall entries: %s" % (len(entries), sorted(entries)))
    values = next(iter(entries.values()))
    expected = {
        "DisplayName": PRODUCT,
        "DisplayVersion": version,
        "Publisher": PUBLISHER,
        "DisplayIcon": INSTALL_DIR + "\\velmora.exe,0",
        "InstallLocation": INSTALL_DIR,
        "UninstallString": '"%s\\uninstall.exe"' % INSTALL_DIR,
        "QuietUninstallString": '"%s\\uninstall.exe" /S' % INSTALL_DIR,
        "NoModify": 1,
        "NoRepair": 1,
    }
    for name, value in expected.items():
        check(values.get(name) == value, "uninstall value %s is %r, not %r" % (name, values.get(name), value))
    folder = prefix.unix_path(INSTALL_DIR)
    size = sum(os.path.getsize(os.path.join(folder, path)) for path in files) // 1024
    estimated = values.get("EstimatedSize")
    check(isinstance(estimated, int) and abs(estimated - size) <= len(files),
          "EstimatedSize %r KiB, the files take %d KiB" % (estimated, size))


def window_titled(conn, title):
    name_atom = conn.intern_atom("_NET_WM_NAME")
    utf8 = conn.intern_atom("UTF8_STRING")
    for window in conn.screen().root.query_tree().children:
        name = window.get_full_property(name_atom, utf8)
        if name and name.value.decode("utf-8", "replace") == title and \
                window.get_attributes().map_state == X.IsViewable:
            return window
    return None


def wine_processes(prefix, program):
    """The process ids of the prefix's Windows processes running `program`
    (Wine's launcher may hand the program to a process of its own)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read().split(b"\0")[0].decode(errors="replace")
            with open("/proc/%s/environ" % entry, "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if program.lower() in command.lower() and ("WINEPREFIX=" + prefix.root).encode() in environment:
            found.append(int(entry))
    return found


def mapped_compositor_modules(pids):
    """The files named dwmapi.dll that the processes have mapped."""
    modules = set()
    for pid in pids:
        with open("/proc/%d/maps" % pid) as f:
            modules |= {line.split(None, 5)[5].strip() for line in f
                        if len(line.split(None, 5)) == 6 and line.lower().rstrip().endswith("/dwmapi.dll")}
    return modules


def run_installed_program(prefix, test_module, planted_module):
    system_module = prefix.unix_path(r"C:\windows\system32\dwmapi.dll")
    shutil.copyfile(test_module, system_module)
    planted = prefix.unix_path(INSTALL_DIR + "\\dwmapi.dll")
    shutil.copyfile(planted_module, planted)
    state = os.path.join(prefix.root, "compositor.state")
    with open(state, "wb") as f:
        f.write(ANSWER)
    env = dict(prefix.env)
    env["WINEDLLOVERRIDES"] += ";dwmapi=n,b"
    env[STATE_VARIABLE] = "Z:" + state.replace("/", "\\")
    work = os.path.join(prefix.root, "work")
    os.makedirs(work, exist_ok=True)

    program = subprocess.Popen(["wine", INSTALL_DIR + "\\velmora.exe"], env=env, cwd=work,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    conn = xdisplay.Display()
    try:
        deadline = time.monotonic() + WINDOW_TIMEOUT
        window = None
        while window is None:
            check(program.poll() is None, "the installed program ended with %s before its window showed"
                  % program.returncode)
            check(time.monotonic() < deadline, "no window of the installed program within %d s" % WINDOW_TIMEOUT)
            time.sleep(0.2)
            window = window_titled(conn, PRODUCT)
        processes = wine_processes(prefix, "velmora.exe")
        check(processes, "no process of the installed program found")
        modules = mapped_compositor_modules(processes)
        check(modules == {system_module},
              "the program mapped the compositor modules %s, not only %s" % (sorted(modules), system_module))

        request_close(conn, window)
        try:
            code = program.wait(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the installed program did not end within %d s of the close request" % EXIT_TIMEOUT)
        check(code == 0, "the installed program ended with %d" % code)
    finally:
        conn.close()
        if program.poll() is None:
            program.kill()
            program.wait(timeout=EXIT_TIMEOUT)
    prefix.settle()
    os.remove(planted)

    with open(state, "rb") as f:
        recorded = f.read()[len(ANSWER):]
    calls = [struct.unpack_from("<I", recorded, at)[0] for at in range(0, len(recorded), CALL_RECORD_SIZE)]
    check(READ_CALL in calls, "the compositor module in the system's place was never called (calls %s)" % calls)
    return modules


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    installer, version, test_module, planted_module = sys.argv[1:]
    installer_windows = "Z:" + os.path.abspath(installer).replace("/", "\\")
    started = time.monotonic()
    prefix = Prefix()
    try:
        prefix.run("wineboot", "-i")
        prefix.run("winecfg", "-v", "win81")
        prefix.settle()
        reported = prefix.export(r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion")
        reported = next(iter(reported.values()), {})
        check(reported.get("CurrentVersion") == "6.3", "the prefix reports Windows %r, not 8.1 (6.3)"
              % reported.get("CurrentVersion"))
        print("prefix reporting Windows 8.1: %.0f s" % (time.monotonic() - started))

        # Settings of the user's own, from before the program came.
        prefix.wine("reg", "add", SETTINGS_KEY, "/v", "ColorizationColor", "/t", "REG_DWORD", "/d", "0xc40f1e2d", "/f")
        prefix.wine("reg", "add", SETTINGS_KEY, "/v", "CustomThemeAtlas", "/t", "REG_SZ", "/d", r"C:\themes\a.png", "/f")
        settings = prefix.export(SETTINGS_KEY)
        check(settings, "the user's settings could not be read back")
        prefix.settle()
        before = tree(prefix.drive_c, temporary_folder)

        def install(what):
            step = time.monotonic()
            prefix.wine(installer_windows, "/S")
            prefix.settle()
            check_installation(prefix, version)
            print("%s: %.0f s" % (what, time.monotonic() - step))

        install("installed and checked")

        step = time.monotonic()
        modules = run_installed_program(prefix, test_module, planted_module)
        print("the installed program's window showed and closed, with %s: %.0f s"
              % (", ".join(sorted(modules)), time.monotonic() - step))

        install("installed again over it, one entry")

        step = time.monotonic()
        quiet = next(iter(velmora_entries(prefix).values()))["QuietUninstallString"]
        uninstaller = quiet.split('"')[1]
        # The uninstaller copies itself to the temporary folder and ends at once;
        # the copy does the work.
        prefix.wine(uninstaller, "/S")
        prefix.settle()
        check(not velmora_entries(prefix), "the uninstall entry is left")
        check(not os.path.exists(prefix.unix_path(INSTALL_DIR)), "%s is left" % INSTALL_DIR)
        check(not os.path.exists(shortcut_path(prefix)), "the Start-menu shortcut is left")
        after = tree(prefix.drive_c, temporary_folder)
        # The one file that the test itself put there.
        left = sorted(path for path in after - before if path != os.path.join("windows", "system32", "dwmapi.dll"))
        check(not left, "left behind: %s" % left)
        software = prefix.export(r"HKEY_LOCAL_MACHINE\Software")
        named = sorted(key for key, values in software.items()
                       if "velmora" in key.lower() or any("velmora" in str(v).lower() for v in values.values()))
        check(not named, "registry keys left naming the program: %s" % named)
        check(prefix.export(SETTINGS_KEY) == settings, "the user's settings changed")
        print("uninstalled, nothing left but the user's settings: %.0f s" % (time.monotonic() - step))
    except Failure as failure:
        print("installer test: %s" % failure, file=sys.stderr)
        return 1
    finally:
        prefix.remove()
    print("installer test passed in %.0f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
