#!/usr/bin/python3
# The Insight window as a screen reader reads it: through the accessibility bus
# (AT-SPI), the program started as a user starts it (`quorvane --insight`), Test
# pressed, the first checkpoint answered Cancel. Every value of "This run" must be
# read as its text, labelled by its caption, with the caption in its description.
# Run it on an X server inside a D-Bus session:
#   xvfb-run -a dbus-run-session -- /usr/bin/python3 insight_screen_reader.py PROGRAM
import os
import subprocess
import sys
import time

import pyatspi

CAPTIONS = ["Steps:", "Result:", "Estimate:", "Accuracy:", "Converges:", "Rate:", "Bracket:",
            "Recognised:", "Method:", "Run:", "Logging:"]


def nodes(node):
    out = [node]
    for child in node:
        if child is not None:
            out.extend(nodes(child))
    return out


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "Quorvane":
            return app
    return None


def wait_for(what, look, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = look()
        if found is not None:
            return found
        time.sleep(0.1)
    sys.exit("not found within %d s: %s" % (seconds, what))


def button(app, name):
    for n in nodes(app):
        if n.getRoleName() == "push button" and n.name == name:
            return n
    return None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    action.doAction(0)


def insight_values(app):
    """Caption -> the value's accessible object, for the Insight window's fields."""
    window = next((n for n in app if n is not None and n.name == "Insight"), None)
    if window is None:
        return None
    values = {}
    for n in nodes(window):
        if n.getRoleName() != "label" or n.name not in CAPTIONS:
            continue
        for relation in n.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR:
                values[n.name] = relation.getTarget(0)
    return values


def main():
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    child = subprocess.Popen([sys.argv[1], "--insight"], env=env)
    try:
        app = wait_for("the program on the accessibility bus", program)
        press(wait_for("the Test button", lambda: button(app, "Test")))
        press(wait_for("the checkpoint's Cancel", lambda: button(app, "Cancel"), 300))

        def settled():
            values = insight_values(app)
            if values and values.get("Run:") is not None and \
                    values["Run:"].name.startswith("checkpoint answered Cancel"):
                return values
            return None
        values = wait_for("the Insight window after the checkpoint", settled)
        failures = []
        for caption in CAPTIONS:
            value = values.get(caption)
            if value is None:
                failures.append("%s labels no value" % caption)
                continue
            name = value.name
            print("%-12s %s" % (caption, name))
            if not name or name == caption[:-1]:
                failures.append("%s reads %r, not its value" % (caption, name))
            if not value.description.startswith(caption):
                failures.append("%s: description %r lacks the caption" % (caption, value.description))
            labelled_by = [r.getTarget(0).name for r in value.getRelationSet()
                           if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
            if caption not in labelled_by:
                failures.append("%s: the value is labelled by %r" % (caption, labelled_by))
        if not values.get("Estimate:") or not values["Estimate:"].name.startswith("1.644934"):
            failures.append("the estimate is not read")
        if not values.get("Accuracy:") or "correct digits" not in values["Accuracy:"].name:
            failures.append("the accuracy is not read")
        for f in failures:
            print("FAIL:", f)
        return 1 if failures else 0
    finally:
        child.terminate()
        child.wait(10)


if __name__ == "__main__":
    sys.exit(main())
