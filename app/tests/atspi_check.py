#!/usr/bin/python3
"""atspi_check.py PID CHECK - reads the running duogrid through AT-SPI (pyatspi) and checks it.
  window    the main window: a frame named "Form1"; dbGrdMain a table with its column
            header, its cells' texts, the current cell focused and moved by a Down key
  startbox  the start-up error box: an alert whose label reads TEXT (argv[3]), OK focused
Exit 0 when every check holds; else the failures on stderr and 1."""
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

Atspi.set_timeout(5000, 15000)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)
    return ok


def poll(fn, secs=10):
    end = time.monotonic() + secs
    while True:
        try:
            value = fn()
            if value:
                return value
        except (GLib.Error, RuntimeError, LookupError, AttributeError):
            pass  # the tree changed while it was read
        if time.monotonic() > end:
            return None
        pump(0.05)


def pump(secs):  # lets AT-SPI events arrive while we wait
    end = time.monotonic() + secs
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def app_of(pid):
    return next((a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.get_process_id() == pid), None)


def find(node, role, name=None):
    for child in node:
        if child is None:
            continue
        if child.getRole() == role and (name is None or child.name == name):
            return child
        if child.getRole() != pyatspi.ROLE_TABLE:  # cells are not searched
            found = find(child, role, name)
            if found is not None:
                return found
    return None


def focused_cell(grid):
    for child in grid:
        if child is not None and child.getRole() == pyatspi.ROLE_TABLE_CELL and \
                child.getState().contains(pyatspi.STATE_FOCUSED):
            return child
    return None


def check_window(app):
    window = poll(lambda: next((w for w in app if w is not None and w.name == "Form1"), None))
    if not check(window is not None, "no window named Form1"):
        return
    check(window.getRole() == pyatspi.ROLE_FRAME, "the window is a %s, not a frame" % window.getRoleName())
    grid = poll(lambda: find(window, pyatspi.ROLE_TABLE, "dbGrdMain"))
    if not check(grid is not None, "no table dbGrdMain"):
        return
    table = grid.queryTable()
    check(table.nColumns == 1, "dbGrdMain has %d columns" % table.nColumns)
    check(table.nRows == 3, "dbGrdMain has %d rows" % table.nRows)
    check(table.getColumnDescription(0) == "M_Name", "column 0 is %r" % table.getColumnDescription(0))
    header = table.getColumnHeader(0)
    check(header is not None and header.name == "M_Name" and header.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER,
          "the column header is %r, a %s" % (header and header.name, header and header.getRoleName()))
    names = [table.getAccessibleAt(row, 0).name for row in range(table.nRows)]
    check(names == ["Anna", "Bert", "Clara"], "the cells read %r" % names)
    child_grid = find(window, pyatspi.ROLE_TABLE, "dbGrdChild")
    check(child_grid is not None and child_grid.queryTable().getColumnDescription(1) == "C_Info",
          "dbGrdChild has no column C_Info")

    current = poll(lambda: focused_cell(grid))
    check(current is not None and current.name == "Anna", "the focused cell at start is %r" % (current and current.name))
    seen = []

    def on_focus(event):
        if event.detail1 == 1 and event.source is not None and event.source.getRole() == pyatspi.ROLE_TABLE_CELL:
            seen.append(event.source.name)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    subprocess.run(["xdotool", "key", "Down"], check=True)
    current = poll(lambda: (lambda c: c if c is not None and c.name == "Bert" else None)(focused_cell(grid)))
    check(current is not None, "after Down the focused cell is %r" % (focused_cell(grid) and focused_cell(grid).name))
    if current is not None:
        index = current.getIndexInParent()
        check((table.getRowAtIndex(index), table.getColumnAtIndex(index)) == (1, 0),
              "the focused cell is at %r" % ((table.getRowAtIndex(index), table.getColumnAtIndex(index)),))
    check(poll(lambda: "Bert" in seen, 5), "no focus event for the cell Bert (saw %r)" % seen)
    check("row 2 of 3" in grid.description, "the grid's description is %r" % grid.description)
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")


def check_startbox(app, text):
    box = poll(lambda: next((w for w in app if w is not None and w.getRole() == pyatspi.ROLE_ALERT), None))
    if not check(box is not None, "no alert box"):
        return
    labels = []

    def collect(node):
        for child in node:
            if child is not None:
                if child.getRole() == pyatspi.ROLE_LABEL and child.name:
                    labels.append(child.name)
                collect(child)
    collect(box)
    check(text in labels, "the box reads %r, not %r" % (labels, text))
    ok = find(box, pyatspi.ROLE_PUSH_BUTTON, "OK")
    check(ok is not None and ok.getState().contains(pyatspi.STATE_FOCUSED), "OK is not focused")


def main(argv):
    pid, what = int(argv[0]), argv[1]
    app = poll(lambda: app_of(pid), 20)
    if not check(app is not None, "pid %d is not on the accessibility bus" % pid):
        return 1
    if what == "window":
        check_window(app)
    elif what == "startbox":
        check_startbox(app, argv[2])
    else:
        sys.exit(__doc__)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
