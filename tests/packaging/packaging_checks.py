#!/usr/bin/env python3
"""Checks of the package's own files that need no package build.

  packaging_checks.py help-in-manpage PROGRAM MANPAGE [COMMAND...]
      Every line of `PROGRAM --help` and of `PROGRAM COMMAND --help` (a usage with
      the program's bare name) is in the manual page as groff prints it, word for
      word.
  packaging_checks.py versions VERSION CHANGELOG METAINFO
      The newest entry of the changelog and the newest release of the AppStream
      metadata are VERSION.

Exits 0 when the check holds, 1 when it fails, 77 when a tool it needs is missing.
"""

import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET


def words(text):
    # groff prints \- as a minus sign and may break lines anywhere between words.
    text = text.replace("\u2212", "-").replace("\u2010", "-")
    return " ".join(text.split())


def help_in_manpage(program, manpage, commands):
    groff = shutil.which("groff")
    if not groff:
        print("groff not installed")
        return 77
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    env.pop("DISPLAY", None)
    # No hyphenation and long lines, so that only whitespace separates the words.
    page = subprocess.run([groff, "-man", "-Tutf8", "-rHY=0", "-rLL=4000n", "-P-cbou", manpage],
                          check=True, capture_output=True, text=True,
                          env=dict(os.environ, LC_ALL="C.UTF-8")).stdout
    page = words(page)
    missing = []
    for command in [[]] + [[c] for c in commands]:
        help_text = subprocess.run([program] + command + ["--help"], check=True,
                                   capture_output=True, text=True, env=env).stdout
        for line in help_text.splitlines():
            line = re.sub(r"^Usage: (\S+)", lambda m: os.path.basename(m.group(1)), line)
            heading = re.match(r"^(\S.*):$", line)
            if heading:  # a block's title, a heading of the page in its own case
                if words(heading.group(1)).lower() not in page.lower():
                    missing.append(line)
                continue
            # An option and its description stand in separate paragraphs of the page.
            for part in re.split(r" {2,}", line.strip()):
                if part.startswith("-"):  # an option's value: <file> in --help, italics there
                    part = re.sub(r"<([^<>]+)>", r"\1", part)
                if part and words(part) not in page:
                    missing.append(part)
    for part in missing:
        print("not in the manual page:", part)
    return 1 if missing else 0


def versions(version, changelog, metainfo):
    with open(changelog, encoding="utf-8") as f:
        first = f.readline()
    m = re.match(r"^\S+ \(([^)]+)\) ", first)
    ok = True
    if not m or m.group(1) != version:
        print(f"changelog's newest entry: {first.strip()!r}, the project is {version}")
        ok = False
    releases = ET.parse(metainfo).getroot().findall("./releases/release")
    newest = releases[0].get("version") if releases else None
    if newest != version:
        print(f"metainfo's newest release: {newest}, the project is {version}")
        ok = False
    return 0 if ok else 1


def main(argv):
    if len(argv) >= 4 and argv[1] == "help-in-manpage":
        return help_in_manpage(argv[2], argv[3], argv[4:])
    if len(argv) == 5 and argv[1] == "versions":
        return versions(argv[2], argv[3], argv[4])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
