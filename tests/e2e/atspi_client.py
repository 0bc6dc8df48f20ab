#!/usr/bin/env python3
"""A client of the AT-SPI bus, as a screen reader or a voice-control tool is one: it finds the
program's controls in the accessibility tree by role and name and works them through their
actions and values. One command per run, so that no cache of an earlier run is read.

  atspi_client.py APP tree                 the tree, one line per object, indented
  atspi_client.py APP state NAME           the states of the object named NAME
  atspi_client.py APP focused              the role and name of the focused object
  atspi_client.py APP do NAME ACTION       runs the named action (press, toggle, ...)
  atspi_client.py APP value NAME           the current value
  atspi_client.py APP set NAME VALUE       sets the value
  atspi_client.py APP text NAME            the editable text
  atspi_client.py APP settext NAME TEXT    replaces the editable text

Exit status 2: the program is not (yet) on the bus; 3: no object of that name.
"""
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# libatspi 2.46 calls its interface getters deprecated, yet Debian 12's bindings lack the newer
# ones.
warnings.simplefilter("ignore", DeprecationWarning)


def application(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            return app
    return None


def walk(node, depth=0):
    yield node, depth
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def states(node):
    found = node.get_state_set().get_states()
    return sorted(Atspi.StateType(s).value_nick for s in found)


def actions(node):
    action = node.get_action_iface()
    if action is None:
        return []
    return [action.get_action_name(i) for i in range(action.get_n_actions())]


def describe(node, depth):
    line = "  " * depth + node.get_role_name() + ' "' + (node.get_name() or "") + '"'
    if node.get_description():
        line += ' (' + node.get_description() + ')'
    value = node.get_value_iface()
    if value is not None:
        line += " value=%g [%g..%g]" % (value.get_current_value(), value.get_minimum_value(),
                                        value.get_maximum_value())
    text = node.get_text_iface()
    if text is not None and node.get_role_name() == "text":
        line += ' text="' + text.get_text(0, text.get_character_count()) + '"'
    s = [x for x in states(node) if x in ("focused", "focusable", "selected", "checked",
                                           "checkable", "selectable", "editable")]
    if s:
        line += " {" + ",".join(s) + "}"
    a = actions(node)
    if a:
        line += " <" + ",".join(a) + ">"
    return line


def named(app, name):
    for node, _ in walk(app):
        if node.get_name() == name:
            return node
    return None


def main(argv):
    app = application(argv[1])
    if app is None:
        return 2
    command = argv[2]
    if command == "tree":
        for node, depth in walk(app):
            print(describe(node, depth))
        return 0
    if command == "focused":
        for node, _ in walk(app):
            if "focused" in states(node):
                print(node.get_role_name() + ' "' + (node.get_name() or "") + '"')
        return 0
    node = named(app, argv[3])
    if node is None:
        return 3
    if command == "state":
        print(node.get_role_name(), " ".join(states(node)))
    elif command == "do":
        action = node.get_action_iface()
        names = [n.lower() for n in actions(node)]
        if argv[4].lower() not in names:
            print("no action", argv[4], "in", names, file=sys.stderr)
            return 4
        action.do_action(names.index(argv[4].lower()))
    elif command == "value":
        print("%g" % node.get_value_iface().get_current_value())
    elif command == "set":
        node.get_value_iface().set_current_value(float(argv[4]))
    elif command == "text":
        text = node.get_text_iface()
        print(text.get_text(0, text.get_character_count()))
    elif command == "settext":
        node.get_editable_text_iface().set_text_contents(argv[4])
    else:
        return 64
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
