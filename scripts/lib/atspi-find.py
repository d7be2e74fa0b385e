#!/usr/bin/python3
"""Finds a control of the client's window in its accessibility tree (AT-SPI, as a screen reader
sees it) and prints where it lies in the window, so that the window scripts click controls by
their names instead of by positions that move whenever a page's layout changes.

Usage: atspi-find.py NAME [--prefix] [--role ROLE] [--nth N] [--box] [--focused]
       atspi-find.py --dump
       atspi-find.py --focus
Prints "X Y", the middle of the part not scrolled out of view (window coordinates), of the Nth
(default first) showing control whose name is NAME or one of its alternatives separated by "|"
(or begins with one, with --prefix), and whose role name is ROLE when given ("push button",
"check box", "list item", "text", ...); exits with 1 when there is none. --box prints
"X Y WIDTH HEIGHT" of that part instead; --focused matches only the control with the keyboard focus.
Popups report their extents wrongly in Qt 6.4 (larger than drawn): answer a dialog with its keys.
--dump lists every showing control with its role and middle point; --focus prints "ROLE<tab>NAME"
of the control with the keyboard focus (exits with 1 when none has it).
Needs the session bus of the client (DBUS_SESSION_BUS_ADDRESS) and python3-dbus.
"""
import argparse
import sys

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"
COMPONENT = "org.a11y.atspi.Component"
STATE_FOCUSED = 12
STATE_SHOWING = 25
COORD_WINDOW = 1


def a11y_bus():
    session = dbus.SessionBus()
    launcher = session.get_object("org.a11y.Bus", "/org/a11y/bus")
    address = launcher.GetAddress(dbus_interface="org.a11y.Bus")
    return dbus.bus.BusConnection(str(address))


def state_has(states, bit):
    return bool(states[bit // 32] & (1 << (bit % 32))) if bit // 32 < len(states) else False


class Node:
    def __init__(self, bus, name, path):
        self.bus = bus
        self.obj = bus.get_object(name, path, introspect=False)

    def children(self):
        return [Node(self.bus, str(n), str(p)) for n, p in self.obj.GetChildren(dbus_interface=ACCESSIBLE)]

    def name(self):
        return str(self.obj.Get(ACCESSIBLE, "Name", dbus_interface="org.freedesktop.DBus.Properties"))

    def role(self):
        return str(self.obj.GetRoleName(dbus_interface=ACCESSIBLE))

    def showing(self):
        return state_has(self.obj.GetState(dbus_interface=ACCESSIBLE), STATE_SHOWING)

    def focused(self):
        return state_has(self.obj.GetState(dbus_interface=ACCESSIBLE), STATE_FOCUSED)



def client_windows(bus):
    root = Node(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    for app in root.children():
        try:
            if "Tarnik" in app.name() or "LMS" in app.name():
                yield from app.children()
        except dbus.DBusException:
            continue


def intersect(a, b):
    left, top = max(a[0], b[0]), max(a[1], b[1])
    right, bottom = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    return (left, top, max(0, right - left), max(0, bottom - top))


def walk(node, clip=None, depth=0):
    """The showing nodes under `node` with the part of each that its ancestors let show (lists
    and panes clip what is scrolled out of them)."""
    if depth > 120:
        return
    try:
        if not node.showing():
            return
        rect = tuple(int(v) for v in node.obj.GetExtents(dbus.UInt32(COORD_WINDOW), dbus_interface=COMPONENT))
    except dbus.DBusException:
        return
    shown = rect if clip is None else intersect(rect, clip)
    yield node, shown
    try:
        kids = node.children()
    except dbus.DBusException:
        return
    # A zero-sized node (a plain container) clips nothing.
    inner = shown if rect[2] > 0 and rect[3] > 0 else clip
    for kid in kids:
        yield from walk(kid, inner, depth + 1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("name", nargs="?")
    parser.add_argument("--prefix", action="store_true")
    parser.add_argument("--role")
    parser.add_argument("--nth", type=int, default=1)
    parser.add_argument("--box", action="store_true")
    parser.add_argument("--focused", action="store_true")
    parser.add_argument("--dump", action="store_true")
    parser.add_argument("--focus", action="store_true")
    args = parser.parse_args()
    wanted_names = (args.name or "").split("|")
    bus = a11y_bus()
    found = 0
    focused = None
    for window in client_windows(bus):
        for node, (x, y, w, h) in walk(window):
            try:
                name, role = node.name(), node.role()
            except dbus.DBusException:
                continue
            middle = f"{x + w // 2} {y + h // 2}"
            if args.dump:
                print(f"{role}\t{name}\t{middle} ({w}x{h} shown)")
                continue
            if args.focus:
                # The window and its panes say they are focused too: the innermost one is the control.
                if node.focused():
                    focused = f"{role}\t{name}"
                continue
            if args.role and role != args.role:
                continue
            if args.focused and not node.focused():
                continue
            # A control scrolled out of its list counts as not there: a click would miss it.
            if w > 0 and h > 0 and any(name == wanted or (args.prefix and name.startswith(wanted)) for wanted in wanted_names):
                found += 1
                if found == args.nth:
                    print(f"{x} {y} {w} {h}" if args.box else middle)
                    return 0
    if args.focus and focused is not None:
        print(focused)
        return 0
    return 0 if args.dump else 1


if __name__ == "__main__":
    sys.exit(main())
