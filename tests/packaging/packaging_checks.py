#!/usr/bin/env python3
"""Checks of the package's own files that need no package build.

  packaging_checks.py help-in-manpage PROGRAM MANPAGE [COMMAND...]
      Every line of `PROGRAM --help` and of `PROGRAM COMMAND --help` (a usage with
      the program's bare name) is in the manual page as groff prints it, word for
      word.
  packaging_checks.py manpage-options PROGRAM MANPAGE [COMMAND...]
      Every option the manual page names is one that `PROGRAM --help-all` or
      `PROGRAM COMMAND --help` lists, and the page's one section on the Insight
      window names the features of the help's "Insight window:" block, in order.
  packaging_checks.py readme-insight PROGRAM README
      The README's section on the Insight window names every feature of the help's
      "Insight window:" block.
  packaging_checks.py readme-tests README CTEST BUILD
      The README's test table names every test executable of the build folder BUILD
      and only those, every CTest test that is not a GoogleTest case is named (or
      matched by a pattern) in it, and every name and pattern it gives matches a
      test; its example commands (ctest -R, an executable with --gtest_filter) find
      tests in BUILD.
  packaging_checks.py versions VERSION CHANGELOG METAINFO
      The newest entry of the changelog and the newest release of the AppStream
      metadata are VERSION.

Exits 0 when the check holds, 1 when it fails, 77 when a tool it needs is missing.
"""

import fnmatch
import json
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


def quiet_env():
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    env.pop("DISPLAY", None)
    return env


def help_of(program, args):
    return subprocess.run([program] + args, check=True, capture_output=True, text=True,
                          env=quiet_env()).stdout


def block_terms(help_text, title):
    """The entry names of the help's block TITLE ("Insight window")."""
    terms, inside = [], False
    for line in help_text.splitlines():
        if re.match(r"^\S.*:$", line):
            inside = line == title + ":"
            continue
        # An entry: a name, a gap of two spaces or more and its text, or an option alone.
        entry = re.match(r"^ {1,2}(\S.*?) {2,}\S", line) or re.match(r"^ {1,2}(-\S.*)$", line)
        if inside and entry:
            terms.append(entry.group(1))
    return terms


def option_names(text):
    """The names of the options (-x, --name) that a text names, without dashes."""
    return set(re.findall(r"(?:^|(?<=[\s(\[,`|]))--?([A-Za-z][\w-]*)", text))


def manpage_options(program, manpage, commands):
    groff = shutil.which("groff")
    if not groff:
        print("groff not installed")
        return 77
    known = option_names(help_of(program, ["--help-all"]))
    for command in commands:
        known |= option_names(help_of(program, [command, "--help"]))
    page = subprocess.run([groff, "-man", "-Tutf8", "-rHY=0", "-rLL=4000n", "-P-cbou", manpage],
                          check=True, capture_output=True, text=True,
                          env=dict(os.environ, LC_ALL="C.UTF-8")).stdout
    page = page.replace("\u2212", "-").replace("\u2010", "-")
    ok = True
    for name in sorted(option_names(page) - known):
        print(f"the manual page names -{name} or --{name}, which no --help lists")
        ok = False

    with open(manpage, encoding="utf-8") as f:
        source = f.read().split("\n")
    sections = [i for i, row in enumerate(source) if row.startswith(".SH ")]
    insight = [i for i in sections if "INSIGHT" in source[i].upper()]
    wanted = block_terms(help_of(program, ["--help"]), "Insight window")
    if not wanted:
        print("--help has no \"Insight window:\" block")
        return 1
    if len(insight) != 1:
        print(f"the manual page has {len(insight)} sections on the Insight window, not one")
        return 1
    end = next((i for i in sections if i > insight[0]), len(source))
    body = source[insight[0]:end]
    terms = [re.sub(r"\\f[BIRP]", "", body[i + 1]) for i, row in enumerate(body[:-1])
             if row == ".TP"]
    if terms != wanted:
        print(f"the manual page's Insight section names {terms}, --help {wanted}")
        ok = False
    return 0 if ok else 1


def markdown_section(text, title):
    """The lines of the README's section TITLE (## or ###) up to the next one."""
    lines = text.split("\n")
    for i, row in enumerate(lines):
        m = re.match(r"^(#+) (.*)$", row)
        if m and m.group(2) == title:
            level = len(m.group(1))
            for j in range(i + 1, len(lines)):
                n = re.match(r"^(#+) ", lines[j])
                if n and len(n.group(1)) <= level:
                    return lines[i:j]
            return lines[i:]
    return []


def readme_insight(program, readme):
    with open(readme, encoding="utf-8") as f:
        section = " ".join(markdown_section(f.read(), "The Insight window"))
    if not section:
        print("the README has no section \"The Insight window\"")
        return 1
    wanted = block_terms(help_of(program, ["--help"]), "Insight window")
    missing = [t for t in wanted
               if not re.search(r"(?<!\w)" + re.escape(t) + r"(?!\w)", section, re.IGNORECASE)]
    for term in missing:
        print(f"the README's Insight section does not name {term!r}, a feature --help names")
    return 1 if missing or not wanted else 0


def ctest_tests(ctest, build):
    shown = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], check=True,
                           capture_output=True, text=True).stdout
    tests = []
    for test in json.loads(shown)["tests"]:
        command = test.get("command", [])
        gtest = any(arg.startswith("--gtest_filter=") for arg in command)
        # The executable: the first argument that is a file of the build folder, or
        # the command itself (a script or a validator).
        inside = [a for a in command if os.path.isabs(a) and os.path.isfile(a) and
                  os.access(a, os.X_OK) and
                  os.path.realpath(a).startswith(os.path.realpath(build) + os.sep)]
        tests.append((test["name"], os.path.basename(inside[0]) if inside else None, gtest,
                      [os.path.basename(a) for a in command]))
    return tests


def readme_tests(readme, ctest, build):
    with open(readme, encoding="utf-8") as f:
        section = markdown_section(f.read(), "Tests")
    rows = [r for r in section if r.startswith("| ")]
    if len(rows) < 3 or "executable" not in rows[0]:
        print("the README's Tests section has no table of executables")
        return 1
    named_executables, patterns = set(), []
    for row in rows[1:]:
        cells = [c.strip() for c in row.strip("|").split(" | ")]
        named_executables |= set(re.findall(r"`([^`]+)`", cells[0]))
        patterns += re.findall(r"`([^`]+)`", cells[1])

    tests = ctest_tests(ctest, build)
    problems = []
    executables = {exe for _, exe, _, _ in tests if exe}
    commands = {arg for _, _, _, args in tests for arg in args}
    for exe in sorted(executables - named_executables):
        problems.append(f"the test executable {exe} is not in the README's table")
    built = {name for _, _, names in os.walk(build) for name in names}
    for exe in sorted(named_executables - executables - commands - built):
        problems.append(f"the README's table names {exe}, which runs no test")
    for pattern in patterns:
        if not any(fnmatch.fnmatchcase(name, pattern) for name, _, _, _ in tests):
            problems.append(f"the README's table names the test {pattern}, which CTest has not")
    for name, _, gtest, _ in tests:
        if not gtest and not any(fnmatch.fnmatchcase(name, p) for p in patterns):
            problems.append(f"the CTest test {name} is not in the README's table")

    # The examples: ctest -R finds tests, an executable exists and its filter finds cases.
    for line in section:
        command = line.split("#")[0].split()
        if command[:3] == ["ctest", "--test-dir", "build/test"] and "-R" in command:
            regex = command[command.index("-R") + 1]
            if not any(re.search(regex, name) for name, _, _, _ in tests):
                problems.append(f"the example `{line.strip()}` runs no test")
        elif command and command[0].startswith("build/test/"):
            exe = os.path.join(build, command[0][len("build/test/"):])
            if not os.path.isfile(exe):
                problems.append(f"the example `{line.strip()}` names no executable of the build")
                continue
            for arg in command[1:]:
                if arg.startswith("--gtest_filter="):
                    listed = subprocess.run(
                        [exe, "--gtest_list_tests", arg.strip("'").replace("'", "")],
                        capture_output=True, text=True, env=quiet_env()).stdout
                    if not re.search(r"^  \S", listed, re.MULTILINE):
                        problems.append(f"the example `{line.strip()}` runs no case")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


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
    if len(argv) >= 4 and argv[1] == "manpage-options":
        return manpage_options(argv[2], argv[3], argv[4:])
    if len(argv) == 4 and argv[1] == "readme-insight":
        return readme_insight(argv[2], argv[3])
    if len(argv) == 5 and argv[1] == "readme-tests":
        return readme_tests(argv[2], argv[3], argv[4])
    if len(argv) == 5 and argv[1] == "versions":
        return versions(argv[2], argv[3], argv[4])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
