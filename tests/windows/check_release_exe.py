#!/usr/bin/env python3
"""Checks velmora.exe as Windows users get it, from the Linux side.

    check_release_exe.py VELMORA_EXE VERSION

- its first icon group (the one Explorer, the Start menu and the installer
  show) is the program's icon, in 16, 20, 24, 32, 40, 48, 64 and 256 pixels;
- its version resource names the product, the version and the makers;
- its manifest declares it aware of the display's scale, made for Windows 8.1
  and 10, and running without elevation;
- it carries no symbols;
- it does not import the compositor's module, which the program loads from the
  system's folder itself.

Reads the resources with wrestool (icoutils) and the import table with
objdump. Exits 1 with one line per finding.
"""
import struct
import subprocess
import sys

ICON_SIZES = [16, 20, 24, 32, 40, 48, 64, 256]
# Windows 8.1's GUID in a manifest's supportedOS list, and Windows 10's.
WINDOWS_81 = "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
# The compositor's module: loaded by the program itself from the system's
# folder only, never through its import table, where Windows would look beside
# the program first.
COMPOSITOR_MODULE = "dwmapi.dll"


def wrestool(exe, *arguments):
    return subprocess.run(["wrestool", *arguments, exe], check=True, capture_output=True).stdout


def align4(offset):
    return (offset + 3) & ~3


def version_nodes(data, offset=0):
    """Walks a VS_VERSIONINFO tree: yields (key, value bytes, value type, children)."""
    end_all = len(data)
    while offset + 6 <= end_all:
        length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
        if length == 0:
            break
        end = offset + length
        key_end = offset + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[offset + 6:key_end].decode("utf-16-le")
        value_at = align4(key_end + 2)
        value_size = value_length * 2 if value_type == 1 else value_length
        value = data[value_at:value_at + value_size]
        children_at = align4(value_at + value_size)
        yield key, value, value_type, data[children_at:end]
        offset = align4(end)


def version_strings(data):
    strings = {}
    for key, _, _, children in version_nodes(data):
        for block, _, _, tables in version_nodes(children):
            if block != "StringFileInfo":
                continue
            for _, _, _, entries in version_nodes(tables):
                for name, value, _, _ in version_nodes(entries):
                    strings[name] = value.decode("utf-16-le").rstrip("\0")
    return strings


def fixed_version(data):
    for _, value, _, _ in version_nodes(data):
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", value)
        if signature != 0xFEEF04BD:
            return None, None
        words = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        return words(file_ms, file_ls), words(product_ms, product_ls)
    return None, None


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    exe, version = sys.argv[1], sys.argv[2]
    findings = []

    # Icon groups in the order of the resource directory: the first is the program's.
    groups = [line for line in wrestool(exe, "-l").decode().splitlines() if "type=group_icon" in line]
    if not groups:
        findings.append("no icon group")
    else:
        first = groups[0].split("--name=")[1].split()[0].strip("'")
        if first != "APPICON":
            findings.append(f"the first icon group is {first}, not the program's icon")
        directory = wrestool(exe, "-x", "--raw", "--type=14", "--name=APPICON")
        count = struct.unpack_from("<H", directory, 4)[0] if len(directory) >= 6 else 0
        sizes = sorted(directory[6 + 14 * i] or 256 for i in range(count))
        if sizes != ICON_SIZES:
            findings.append(f"the program's icon has the sizes {sizes}, not {ICON_SIZES}")

    # The version resource.
    data = wrestool(exe, "-x", "--raw", "--type=16")
    numbers = tuple(int(part) for part in version.split(".")) + (0,) * (4 - len(version.split(".")))
    file_version, product_version = fixed_version(data)
    if file_version != numbers or product_version != numbers:
        findings.append(f"the fixed version is {file_version}/{product_version}, not {numbers}")
    expected = {
        "ProductName": "Velmora",
        "FileDescription": "Velmora для Win8.x",
        "FileVersion": version,
        "ProductVersion": version,
        "CompanyName": "the Velmora developers",
        "LegalCopyright": "the Velmora developers",
        "OriginalFilename": "velmora.exe",
    }
    strings = version_strings(data)
    for name, value in expected.items():
        if strings.get(name) != value:
            findings.append(f"version {name} is {strings.get(name)!r}, not {value!r}")

    # The manifest.
    manifest = wrestool(exe, "-x", "--raw", "--type=24").decode("utf-8", "replace")
    for needle, meaning in [
        ("<dpiAware", "awareness of the display's scale"),
        (">PerMonitorV2", "per-monitor scale awareness"),
        (WINDOWS_81, "Windows 8.1 among the supported systems"),
        (WINDOWS_10, "Windows 10 among the supported systems"),
        ('level="asInvoker"', "running without elevation"),
        ("Microsoft.Windows.Common-Controls", "version 6 of the common controls"),
    ]:
        if needle not in manifest:
            findings.append(f"the manifest lacks {meaning} ({needle})")

    # Symbols and imports.
    headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-f", "-p", exe], check=True,
                             capture_output=True, text=True).stdout
    # objdump -f names the file's flags on the line after "architecture:".
    if "HAS_SYMS" in headers.split("start address")[0]:
        findings.append("the program carries its symbols (not stripped)")
    sections = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", exe], check=True,
                              capture_output=True, text=True).stdout
    if ".debug_" in sections:
        findings.append("the program carries debugging sections")
    imports = {line.split("DLL Name:")[1].strip().lower() for line in headers.splitlines() if "DLL Name:" in line}
    if not imports:
        findings.append("no import table found")
    if COMPOSITOR_MODULE in imports:
        findings.append(f"the program imports {COMPOSITOR_MODULE}, which Windows would look for beside it first")
    for finding in findings:
        print(f"{exe}: {finding}")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
