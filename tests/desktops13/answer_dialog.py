#!/usr/bin/env python3
"""Answers a desktop's dialog through accessibility (AT-SPI), as a person would: waits for a
text to be shown, ticks a check box, presses a button. Runs inside the session (its bus).

    answer_dialog.py STEP...
      within TEXT    the steps after it look only in the windows that show TEXT (two dialogs
                     may be up at once, each with its own Cancel)
      shown TEXT     waits until some window shows TEXT (a label, a title, a button's name)
      absent TEXT S  fails if TEXT is shown within S seconds
      tick NAME      ticks the check box NAME unless it is ticked already
      press NAME     presses the button NAME
      dump           prints every application's tree (for a failure's message)

Each step waits up to 20 s for what it needs; prints one line per step ("ok STEP" or
"failed STEP") and exits 1 at the first that fails.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

BUTTONS = {Atspi.Role.PUSH_BUTTON, Atspi.Role.BUTTON, Atspi.Role.TOGGLE_BUTTON}
CHECKS = {Atspi.Role.CHECK_BOX, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.SWITCH}
# gnome-shell exposes its whole stage; no dialog of these tests lives there.
SKIPPED_APPS = {"gnome-shell"}


# The text that the windows searched must show (the step "within"); empty: every window.
scope = ""


def subtree(top):
    stack = [(top, 0)]
    while stack:
        node, depth = stack.pop()
        yield node
        if depth > 40:
            continue
        try:
            count = node.get_child_count()
        except Exception:
            continue
        for i in range(count - 1, -1, -1):
            try:
                child = node.get_child_at_index(i)
            except Exception:
                child = None
            if child is not None:
                stack.append((child, depth + 1))


def windows():
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        if app is None:
            continue
        try:
            if app.get_name() in SKIPPED_APPS:
                continue
            count = app.get_child_count()
        except Exception:
            continue
        for w in range(count):
            try:
                window = app.get_child_at_index(w)
            except Exception:
                window = None
            if window is not None:
                yield window


def nodes():
    for window in windows():
        if scope and not any(scope in t for node in subtree(window) for t in texts(node) if t):
            continue
        yield from subtree(window)


def name_of(node):
    try:
        return node.get_name() or ""
    except Exception:
        return ""


def role_of(node):
    try:
        return node.get_role()
    except Exception:
        return None


def texts(node):
    yield name_of(node)
    try:
        text = node.get_text_iface()
        if text is not None:
            yield Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))
    except Exception:
        pass


def showing(needle):
    for node in nodes():
        if any(needle in t for t in texts(node) if t):
            return True
    return False


def actions(node):
    try:
        action = node.get_action_iface()
        return action.get_n_actions() if action is not None else 0
    except Exception:
        return 0


def find(name, roles):
    """The first control of one of `roles` called `name` that can be acted on (GTK 4 shows a
    check box's row under the same name and role, without an action)."""
    for node in nodes():
        if role_of(node) in roles and name_of(node).replace("&", "") == name and actions(node):
            return node
    return None


def usable(node):
    # GTK 4 says "sensitive" where Qt says "enabled".
    states = node.get_state_set()
    return states.contains(Atspi.StateType.ENABLED) or states.contains(Atspi.StateType.SENSITIVE)


def wait(condition, seconds=20.0):
    deadline = time.monotonic() + seconds
    while True:
        result = condition()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(0.1)


def act(node):
    action = node.get_action_iface()
    return action is not None and action.get_n_actions() > 0 and action.do_action(0)


def ticked(node):
    return node.get_state_set().contains(Atspi.StateType.CHECKED)


def tick(name):
    box = wait(lambda: find(name, CHECKS))
    if box is None:
        return False
    if not ticked(box) and not act(box):
        return False
    return wait(lambda: ticked(box), 5.0)


def press(name):
    def enabled_button():
        button = find(name, BUTTONS)
        if button is not None and usable(button):
            return button
        return None

    button = wait(enabled_button)
    return button is not None and act(button)


def dump():
    for node in nodes():
        role = role_of(node)
        where = ""
        if role in (Atspi.Role.FRAME, Atspi.Role.DIALOG, Atspi.Role.WINDOW):
            try:
                box = node.get_extents(Atspi.CoordType.SCREEN)
                where = f" at {box.x},{box.y} {box.width}x{box.height}"
            except Exception:
                pass
        print(f"{role.value_nick if role else '?'}: {name_of(node)!r}{where}")
    return True


def main(argv):
    global scope
    steps = argv[1:]
    while steps:
        step = steps.pop(0)
        if step == "within":
            what = steps.pop(0)
            scope = what
            ok = True
        elif step == "shown":
            what = steps.pop(0)
            ok = bool(wait(lambda: showing(what)))
        elif step == "absent":
            what, seconds = steps.pop(0), float(steps.pop(0))
            ok = not wait(lambda: showing(what), seconds)
        elif step == "tick":
            what = steps.pop(0)
            ok = tick(what)
        elif step == "press":
            what = steps.pop(0)
            ok = press(what)
        elif step == "dump":
            what = ""
            ok = dump()
        else:
            print(f"unknown step {step}")
            return 2
        print(f"{'ok' if ok else 'failed'} {step} {what}", flush=True)
        if not ok:
            # What was up instead, for the failure's message.
            for window in windows():
                names = [name_of(n) for n in subtree(window) if role_of(n) in BUTTONS | CHECKS]
                print(f"  window {name_of(window)!r}: {', '.join(n for n in names if n)}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
