#!/usr/bin/env python3
"""Writes the manual page from the program's own --help and a template.

The synopsis, the description and every titled block of `quorvane --help`
("Options:", and any other "Title:" block) become sections of the page word for
word, so that the page and --help cannot drift apart; so does `quorvane COMMAND
--help` of every COMMAND given, in the section COMMANDS. The template adds what
only the page says (the window, files, environment, exit status). The page's date
is that of the newest changelog entry, so a build of the same sources makes the
same page.

  manpage.py PROGRAM TEMPLATE CHANGELOG VERSION OUTPUT [COMMAND...]

The template's lines @SYNOPSIS@, @DESCRIPTION@ and @SECTIONS@ are replaced; @DATE@
and @VERSION@ are replaced wherever they stand.
"""

import email.utils
import os
import re
import subprocess
import sys


def escape(text):
    """Text as troff prints it: backslashes kept, dashes of options as minus signs."""
    text = text.replace("\\", "\\e")
    text = re.sub(r"(?<![\w-])(-+)(?=[\w])", lambda m: "\\-" * len(m.group(1)), text)
    return text


def line(text):
    """A line of text that troff does not take for a request."""
    return "\\&" + text if text[:1] in (".", "'") else text


def option_term(term):
    """`-h, --help` or `--log <file>`: names bold, values italic."""
    parts = []
    for name in term.split(", "):
        m = re.match(r"^(-[^\s=<]+)(?:[ =](?:<([^>]+)>|(\S+)))?$", name)
        if not m:
            parts.append("\\fB" + escape(name) + "\\fR")
            continue
        s = "\\fB" + escape(m.group(1)) + "\\fR"
        value = m.group(2) or m.group(3)
        if value:
            s += " \\fI" + escape(value) + "\\fR"
        parts.append(s)
    return ", ".join(parts)


def parse_help(text, program):
    """(synopsis, description paragraphs, [(title, items)]) of a --help text.

    An item is ("entry", term, text) for an indented two-column line (a gap of two
    spaces or more) or an indented option alone, with its deeper indented
    continuation lines, or ("para", text) for a run of other lines. Text at the
    margin after a blank line that follows entries starts an untitled block."""
    lines = text.rstrip("\n").split("\n")
    if not lines or not lines[0].startswith("Usage: "):
        raise SystemExit("manpage.py: --help does not start with 'Usage: '")
    usage = lines[0][len("Usage: "):]
    first, _, rest = usage.partition(" ")
    synopsis = (os.path.basename(first), rest)

    blocks = [("", [])]  # the untitled first block is the description
    for raw in lines[1:]:
        items = blocks[-1][1]
        if not raw.strip():
            items.append(("break",))
            continue
        heading = re.match(r"^(\S.*):$", raw)
        entry = (re.match(r"^ {1,2}(\S.*?) {2,}(\S.*)$", raw) or
                 re.match(r"^ {1,2}(-\S.*)()$", raw))
        more = re.match(r"^ {3,}(\S.*)$", raw)
        after_entries = (len(items) >= 2 and items[-1][0] == "break" and
                         items[-2][0] == "entry")
        if heading:
            blocks.append((heading.group(1), []))
        elif not raw.startswith(" ") and after_entries:
            blocks.append(("", [("para", raw.strip())]))
        elif more and items and items[-1][0] == "entry":
            term, body = items[-1][1], items[-1][2]
            items[-1] = ("entry", term, (body + " " + more.group(1)).strip())
        elif entry:
            items.append(("entry", entry.group(1), entry.group(2)))
        elif items and items[-1][0] == "para":
            items[-1] = ("para", items[-1][1] + " " + raw.strip())
        else:
            items.append(("para", raw.strip()))
    for _, items in blocks:
        items[:] = [i for i in items if i[0] != "break"]
    description = [i[1] for i in blocks[0][1] if i[0] == "para"]
    return synopsis, description, blocks[1:]


def render_items(items, options):
    out = []
    for item in items:
        if item[0] == "entry":
            term = option_term(item[1]) if options else "\\fB" + escape(item[1]) + "\\fR"
            out += [".TP", term, line(escape(item[2])) if item[2] else "\\&"]
        else:
            out += [".PP", line(escape(item[1]))]
    return out


def changelog_date(path):
    with open(path, encoding="utf-8") as f:
        for row in f:
            if row.startswith(" -- "):
                stamp = row.split(">", 1)[1].strip()
                return email.utils.parsedate_to_datetime(stamp).strftime("%Y-%m-%d")
    raise SystemExit("manpage.py: no trailer line in " + path)


def run_help(args):
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    env.pop("DISPLAY", None)
    return subprocess.run(args + ["--help"], check=True, capture_output=True, text=True,
                          env=env).stdout


def synopsis_lines(synopsis):
    name, rest = synopsis
    return [".B " + name] + ([line(escape(rest))] if rest else [])


def paragraphs(texts):
    return sum(([".PP", line(escape(p))] for p in texts), [])


def main(argv):
    if len(argv) < 6:
        raise SystemExit(__doc__)
    program, template, changelog, version, output = argv[1:6]
    commands = argv[6:]
    synopsis, description, sections = parse_help(run_help([program]), program)

    generated = {
        "@SYNOPSIS@": synopsis_lines(synopsis),
        "@DESCRIPTION@": paragraphs(description)[1:],
        "@SECTIONS@": [],
    }
    out = generated["@SECTIONS@"]
    # The options first, as manual pages have them; the other blocks in their order.
    # The block "Commands" of --help opens the section COMMANDS.
    sections.sort(key=lambda block: block[0] != "Options")
    listed = [items for title, items in sections if title == "Commands" and commands]
    for title, items in sections:
        if title == "Commands" and commands:
            continue
        if title:
            out.append(".SH " + escape(title.upper()))
        out += render_items(items, title == "Options")

    # Each command: its usage in the synopsis, its help as a subsection of COMMANDS,
    # each block of its options under its title.
    if commands:
        out.append(".SH COMMANDS")
        for items in listed:
            out += render_items(items, False)
    for command in commands:
        sub_synopsis, sub_description, sub_sections = parse_help(run_help([program, command]),
                                                                 program)
        generated["@SYNOPSIS@"] += [".br"] + synopsis_lines(sub_synopsis)
        out += [".SS " + escape(" ".join(sub_synopsis))] + paragraphs(sub_description)[1:]
        for title, items in sub_sections:
            if title:
                out += [".PP", "\\fB" + escape(title) + ":\\fR"]
            out += render_items(items, True)

    date = changelog_date(changelog)
    page = []
    with open(template, encoding="utf-8") as f:
        for row in f.read().split("\n"):
            if row in generated:
                page += generated[row]
            else:
                page.append(row.replace("@DATE@", date).replace("@VERSION@", version))
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(page))


if __name__ == "__main__":
    main(sys.argv)
