#!/usr/bin/env python3
"""Runs the benchmarks side by side and prints one table of ratios.

Usage: bench/report.py BUILD_DIR   (run on a display, e.g. under xvfb-run)
"""
import ctypes
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 21


def start_once(program, home, warm_up=False):
    env = dict(os.environ, NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory",
               XDG_CONFIG_HOME=f"{home}/config", XDG_CONFIG_DIRS=f"{home}/xdg",
               XDG_STATE_HOME=f"{home}/state", XDG_RUNTIME_DIR=f"{home}/runtime", HOME=home)
    os.makedirs(f"{home}/runtime", mode=0o700, exist_ok=True)
    started = time.monotonic_ns()
    proc = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    shown = None
    gl = None
    for line in proc.stdout:
        if line.startswith(b"shown "):
            shown = int(line.split()[1])
        elif line.startswith(b"gl "):
            gl = line.split()[1] == b"1"
    _, status, usage = os.wait4(proc.pid, 0)
    if shown is None or status != 0:
        raise RuntimeError(f"{program} did not report its window (status {status})")
    if gl and not warm_up:
        raise RuntimeError(f"{program} set up OpenGL: the display is not in the state of a desktop")
    return (shown - started) / 1e6, usage.ru_maxrss / 1024.0


def large_store():
    """A per-user store of about 1 MiB, the largest the tool still writes: the
    tool's own values, then many keys of other programs (bench/LargeStore.h)."""
    lines = ["Windows Registry Editor Version 5.00", "",
             "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]",
             '"BlurDeviation"=dword:00000021', '"RoundRectRadius"=dword:0000000c', ""]
    size = sum(len(line) + 1 for line in lines)
    key = 0
    while size < 1000 * 1024 - 400:
        section = [f"[HKEY_CURRENT_USER\\SOFTWARE\\Vendor{key % 300:03d}\\Product\\Settings{key}]"]
        for value in range(12):
            if value % 4 == 0:
                section.append(f'"Path{value:02d}"="C:\\\\Program Files\\\\Vendor{key % 300:03d}\\\\data{value:02d}.bin"')
            elif value % 4 == 1:
                section.append(f'"Window{value:02d}"=hex:2c,00,00,00,02,00,00,00,{key & 0xFF:02x},00')
            else:
                section.append(f'"Option{value:02d}"=dword:{key * 31 + value:08x}')
        section.append("")
        lines += section
        size += sum(len(line) + 1 for line in section)
        key += 1
    return "\n".join(lines) + "\n"


def quartiles(values):
    q = statistics.quantiles(values, n=4)
    return q[0], statistics.median(values), q[2]


def startup(build):
    """Starts the tool and its floor in turns, RUNS times each, against a
    display that keeps a client of its own the whole time: a desktop's display
    never resets between starts, and one that does makes every start pay for
    setting up OpenGL and the screen's visuals again."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    keeper = x11.XOpenDisplay(None)
    if not keeper:
        raise RuntimeError("cannot connect to the display")
    tool = os.path.join(build, "bench", "velmora_bench_startup_tool")
    floor = os.path.join(build, "bench", "velmora_bench_startup_floor")
    times = {"tool": [], "floor": [], "large": []}
    rss = {"tool": [], "floor": [], "large": []}
    try:
        with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as large_home:
            # The tool again over a 1 MiB user.reg, in a home of its own.
            os.makedirs(f"{large_home}/config/velmora", mode=0o700)
            with open(f"{large_home}/config/velmora/user.reg", "w") as f:
                f.write(large_store())
            # Warm the caches once. The first program on a display also
            # sets up OpenGL to find its visuals, which GTK then keeps on
            # the display for every later start.
            for program in (tool, floor):
                start_once(program, home, warm_up=True)
            start_once(tool, large_home, warm_up=True)
            for _ in range(RUNS):
                for name, program, where in (("tool", tool, home), ("floor", floor, home),
                                             ("large", tool, large_home)):
                    ms, mib = start_once(program, where)
                    times[name].append(ms)
                    rss[name].append(mib)
    finally:
        x11.XCloseDisplay(keeper)
    paired_time = [t / f for t, f in zip(times["tool"], times["floor"])]
    paired_rss = [t / f for t, f in zip(rss["tool"], rss["floor"])]
    return ({k: statistics.median(v) for k, v in times.items()},
            {k: statistics.median(v) for k, v in rss.items()},
            quartiles(paired_time), quartiles(paired_rss))


def sliders(build, env=None):
    out = subprocess.run([os.path.join(build, "bench", "velmora_bench_sliders"),
                          "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True,
                         env=dict(os.environ, NO_AT_BRIDGE="1", **(env or {}))).stdout
    results = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            results[b["run_name"]] = b
    return results


def preview(build, stand_in):
    """The preview compositor: a redraw after a message beside an unblurred
    draw of the same scene, the blur alone, and the slider events again with
    the preview compositor answering instead of the tests' stand-in."""
    program = os.path.join(build, "compositor", "velmora-compositor")
    bench = os.path.join(build, "bench", "velmora_bench_compositor")
    if not (os.path.exists(program) and os.path.exists(bench)):
        return
    out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    runs = {b["run_name"]: b for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"}
    with_preview = sliders(build, {"VELMORA_BENCH_PREVIEW_COMPOSITOR": program})
    print()
    print(f"| {'preview compositor, 800 x 600':<52} | {'measured':>10} | {'floor':>10} | {'ratio':>6} | {'goal':>10} |")
    print(f"|{'-' * 54}|{'-' * 12}|{'-' * 12}|{'-' * 8}|{'-' * 12}|")
    for deviation in (50, 30):
        b = runs[f"RedrawAfterMessage/deviation:{deviation}/manual_time"]
        goal = "<= 16 ms" if deviation == 50 else ""
        print(f"| {f'redraw after a message, blur {deviation} (ms)':<52} | {b['redraw_ms']:>10.2f} | "
              f"{b['floor_ms']:>10.2f} | {b['redraw_ms'] / b['floor_ms']:>6.2f} | {goal:>10} |")
    for side, whole, what in ((5792, 0, "kept at the size drawn"), (5792, 1, "kept whole"),
                              (64, 0, "")):
        b = runs[f"RedrawWithPictures/side:{side}/whole:{whole}/manual_time"]
        name = f"redraw with {side}² theme pictures{', ' + what if what else ''} (ms)"
        goal = "<= 16 ms" if not whole else ""
        print(f"| {name:<52} | {b['redraw_ms']:>10.2f} | {b['floor_ms']:>10.2f} | "
              f"{b['redraw_ms'] / b['floor_ms']:>6.2f} | {goal:>10} |")
    large = runs["RedrawWithLargeStore/manual_time"]
    print(f"| {'redraw after a change of a 1 MiB user.reg (ms)':<52} | {large['redraw_ms']:>10.2f} | "
          f"{'':>10} | {'':>6} | {'<= 16 ms':>10} |")
    pixman = runs["Blur/pixman/iterations:3"]["real_time"]
    for name in ("boxes", "boxes_halved"):
        t = runs[f"Blur/{name}"]["real_time"]
        print(f"| {f'blur 50 alone: {name} beside pixman (ms)':<52} | {t:>10.2f} | {pixman:>10.2f} | "
              f"{t / pixman:>6.2f} | {'':>10} |")
    # Each slider twice: with the preview answering, and from the tool's own
    # table above (the tests' stand-in answering), each beside its own floor:
    # the disk's flush moves too much between runs for their times to compare.
    for ident in (100, 105, 112, 113, 116, 118):
        for who, runs_of in (("preview", with_preview), ("stand-in", stand_in)):
            b = runs_of[f"SliderEvent/slider:{ident}/manual_time"]
            goal = "<= 1.5" if who == "preview" else ""
            print(f"| {f'slider event {ident}, {who} answering (us)':<52} | {b['event_us']:>10.2f} | "
                  f"{b['bare_us']:>10.2f} | {b['event_us'] / b['bare_us']:>6.2f} | {goal:>10} |")
    for who, runs_of in (("preview", with_preview), ("stand-in", stand_in)):
        t = runs_of["SliderEventUnchanged/100"]["real_time"]
        print(f"| {f'unchanged slider 100, {who} answering (us)':<52} | {t:>10.2f} | {'':>10} | {'':>6} | {'':>10} |")
    # The parts of a slider event, each timed alone in the same iterations.
    print()
    print(f"| {'parts of a slider event (us, medians)':<52} | {'preview':>10} | {'stand-in':>10} |")
    print(f"|{'-' * 54}|{'-' * 12}|{'-' * 12}|")
    parts = (("tooltip", "tooltip_us"), ("machine-wide value read", "query_us"),
             ("store write of one value, all in", "write_us"), ("bare durable write under it", "bare_us"),
             ("message and its answer", "message_us"))
    for name, counter in parts:
        print(f"| {name:<52} | {with_preview['SliderEventParts'][counter]:>10.2f} | "
              f"{stand_in['SliderEventParts'][counter]:>10.2f} |")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    times, rss, paired_time, paired_rss = startup(build)
    bench = sliders(build)
    rows = [("start-up to window shown, settings loaded (ms)", times["tool"], times["floor"], 1.2, paired_time),
            ("peak memory RSS (MiB)", rss["tool"], rss["floor"], 1.1, paired_rss)]
    # The tool over a 1 MiB user.reg beside the tool over an empty home: what
    # the large store adds to the start-up and to the memory.
    large_rows = [("start-up, 1 MiB user.reg, beside none (ms)", times["large"], times["tool"]),
                  ("peak memory RSS, 1 MiB user.reg, beside none (MiB)", rss["large"], rss["tool"])]
    names = {100: "blur 100", 105: "reflection 105", 112: "transparency 112", 113: "balance 113",
             116: "inactive transparency 116", 118: "inactive balance 118"}
    # Each slider row is one run in which the event and the bare write took
    # turns: the medians of both, over the repetitions' medians.
    for ident, name in names.items():
        b = bench[f"SliderEvent/slider:{ident}/manual_time"]
        rows.append((f"slider event {name} (us)", b["event_us"], b["bare_us"], 1.5, None))
    rows.append(("unchanged slider 100, nothing written (us)",
                 bench["SliderEventUnchanged/100"]["real_time"],
                 bench["SliderEvent/slider:100/manual_time"]["bare_us"], None, None))
    print(f"| {'measure':<52} | {'tool':>10} | {'floor':>10} | {'ratio':>6} | {'paired ratio (q1-q3)':>20} | {'goal':>6} |")
    print(f"|{'-' * 54}|{'-' * 12}|{'-' * 12}|{'-' * 8}|{'-' * 22}|{'-' * 8}|")
    for name, value, floor, goal, paired in rows:
        ratio = value / floor
        goal_text = f"<= {goal}" if goal else ""
        paired_text = f"{paired[1]:.2f} ({paired[0]:.2f}-{paired[2]:.2f})" if paired else ""
        print(f"| {name:<52} | {value:>10.2f} | {floor:>10.2f} | {ratio:>6.2f} | {paired_text:>20} | {goal_text:>6} |")
    for name, value, floor in large_rows:
        print(f"| {name:<52} | {value:>10.2f} | {floor:>10.2f} | {value / floor:>6.2f} | "
              f"{f'+{value - floor:.1f}':>20} | {'':>6} |")
    preview(build, bench)


if __name__ == "__main__":
    main()
