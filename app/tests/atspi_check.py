#!/usr/bin/python3
"""atspi_check.py PID CHECK - reads the running duogrid through AT-SPI (pyatspi) and checks it.
  window    the main window: a frame named "Form1"; Names (dbGrdMain) a table with its column
            header, its cells' texts, the current cell focused and moved by a Down key
  startbox  the start-up error box: an alert whose label reads TEXT (argv[3]), OK focused
  sweep     the upper grid, holding more names than it shows: every method of the table
            (and cell) interface on every row and column it counts, at the top and after
            Ctrl+End, the program still answering; the column header after scrolling
  boxes     the cell editor (F2) and the find box (Ctrl+F) children of their grid, told as
            focused with their role and name; the record a find lands on told
  focus     the current cell, not the table, focused after F6, Shift+F6, Ctrl+Tab and
            after Esc closes the editor or the find box
  password  the "Database Login" dialog: typing into the password field sends no event,
            text or caret that carries a character of it (TEXT, argv[3], is typed)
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
    grid = poll(lambda: find(window, pyatspi.ROLE_TABLE, "Names"))
    if not check(grid is not None, "no table Names"):
        return
    table = grid.queryTable()
    check(table.nColumns == 1, "Names has %d columns" % table.nColumns)
    check(table.nRows == 3, "Names has %d rows" % table.nRows)
    check(table.getColumnDescription(0) == "M_Name", "column 0 is %r" % table.getColumnDescription(0))
    header = table.getColumnHeader(0)
    check(header is not None and header.name == "M_Name" and header.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER,
          "the column header is %r, a %s" % (header and header.name, header and header.getRoleName()))
    names = [table.getAccessibleAt(row, 0).name for row in range(table.nRows)]
    check(names == ["Anna", "Bert", "Clara"], "the cells read %r" % names)
    child_grid = find(window, pyatspi.ROLE_TABLE, "Lines")
    check(child_grid is not None and child_grid.queryTable().getColumnDescription(1) == "C_Info",
          "Lines has no column C_Info")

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


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "60"] + list(keys), check=True)


def table_named(window, name):
    return poll(lambda: find(window, pyatspi.ROLE_TABLE, name))


class Events:
    """Every event of the given kinds, as (kind, source role, source name, detail1, any_data)."""

    def __init__(self, *kinds):
        self.kinds, self.seen = kinds, []
        for kind in kinds:
            pyatspi.Registry.registerEventListener(self.on_event, kind)

    def on_event(self, event):
        source = event.source
        try:
            self.seen.append((event.type, source.getRole() if source else None, source.name if source else None,
                              event.detail1, event.any_data))
        except (GLib.Error, RuntimeError):
            self.seen.append((event.type, None, None, event.detail1, event.any_data))

    def close(self):
        for kind in self.kinds:
            pyatspi.Registry.deregisterEventListener(self.on_event, kind)

    def last_focus(self, settle=0.8):
        pump(settle)
        focused = [e for e in self.seen if e[0].startswith("object:state-changed:focused") and e[3] == 1]
        return focused[-1] if focused else None


def sweep_table(grid, what, names):
    """Every question of the table interface (and of its cells) for every counted row and column."""
    table = grid.queryTable()
    rows, columns = table.nRows, table.nColumns
    check(rows == len(names), "%s: %d rows counted, %d names" % (what, rows, len(names)))
    for attribute in ("caption", "summary", "nSelectedRows", "nSelectedColumns"):
        getattr(table, attribute)
    table.getSelectedRows()
    table.getSelectedColumns()
    answered = 0
    for row in range(rows):
        for column in range(columns):
            where = "%s: (%d, %d)" % (what, row, column)
            try:
                cell = table.getAccessibleAt(row, column)
                if not check(cell is not None, where + ": no cell"):
                    continue
                check(cell.getRole() == pyatspi.ROLE_TABLE_CELL, where + ": a %s" % cell.getRoleName())
                check(cell.name in ("", names[row]), where + ": reads %r" % cell.name)
                cell.getState()
                cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                index = table.getIndexAt(row, column)
                check(index == cell.getIndexInParent(), where + ": index %d, in its parent %d" % (index, cell.getIndexInParent()))
                if index >= 0:
                    check((table.getRowAtIndex(index), table.getColumnAtIndex(index)) == (row, column),
                          where + ": index %d is at %r" % (index, (table.getRowAtIndex(index), table.getColumnAtIndex(index))))
                    table.getRowColumnExtentsAtIndex(index)
                check(table.getRowExtentAt(row, column) == 1, where + ": row extent")
                check(table.getColumnExtentAt(row, column) == 1, where + ": column extent")
                table.isSelected(row, column)
                table.isRowSelected(row)
                table.isColumnSelected(column)
                table.getRowDescription(row)
                check(table.getColumnDescription(column) == "M_Name", where + ": column %r" % table.getColumnDescription(column))
                table.getRowHeader(row)
                header = table.getColumnHeader(column)
                check(header is not None and header.name == "M_Name", where + ": header %r" % (header and header.name))
                try:
                    place = cell.queryTableCell()
                except NotImplementedError:
                    place = None  # the bridge of this Qt has no table cell interface
                if place is not None:
                    check(place.get_position()[1:] == (row, column), where + ": cell at %r" % (place.get_position(),))
                    place.get_row_span(), place.get_column_span(), place.get_row_column_span(), place.get_table()
                    place.get_column_header_cells(), place.get_row_header_cells()
                answered += 1
            except GLib.Error as error:
                check(False, where + ": no answer (%s)" % error)
    check(answered == rows * columns, "%s: %d of %d cells answered" % (what, answered, rows * columns))
    # Choosing through the table, last: it moves the grid.
    for row in range(rows):
        table.addRowSelection(row)
        table.removeRowSelection(row)
    for column in range(columns):
        table.addColumnSelection(column)
        table.removeColumnSelection(column)
    check(table.nRows == rows, what + ": the program still answers")


def check_sweep(app, names):
    window = poll(lambda: next((w for w in app if w is not None and w.name == "Form1"), None))
    grid = table_named(window, "Names")
    if not check(grid is not None, "no table Names"):
        return
    poll(lambda: grid.queryTable().nRows == len(names), 10)  # counted once the key sample is read
    sweep_table(grid, "at the top", names)
    key("ctrl+Home")
    key("ctrl+End")
    current = poll(lambda: (lambda c: c if c is not None and c.name == names[-1] else None)(focused_cell(grid)))
    check(current is not None, "after Ctrl+End the focused cell is not %r" % names[-1])
    check(poll(lambda: grid.queryTable().getColumnHeader(0) is not None), "no column header after Ctrl+End")
    header = grid.queryTable().getColumnHeader(0)
    check(header is not None and header.name == "M_Name", "the header after Ctrl+End is %r" % (header and header.name))
    key("ctrl+End")
    sweep_table(grid, "after Ctrl+End", names)


def child_of(parent, child):
    index = child.getIndexInParent()
    return index >= 0 and parent.getChildAtIndex(index) == child and child.parent == parent


def check_boxes(app, names):
    window = poll(lambda: next((w for w in app if w is not None and w.name == "Form1"), None))
    grid = table_named(window, "Names")
    if not check(grid is not None, "no table Names"):
        return
    events = Events("object:state-changed:focused", "object:property-change:accessible-description",
                    "object:property-change:accessible-name", "object:text-caret-moved", "object:text-changed",
                    "object:text-selection-changed")

    def told_focus_first(box_name):  # a screen reader hearing of the caret first takes the box as focused silently
        box_events = [e for e in events.seen if e[2] == box_name and e[1] == pyatspi.ROLE_TEXT]
        first_focus = next((i for i, e in enumerate(box_events) if e[0].startswith("object:state-changed:focused")), None)
        check(first_focus is not None and not any(e[0].startswith("object:text") for e in box_events[:first_focus]),
              "%s: its text or caret was told before its focus: %r" % (box_name, box_events[:4]))

    key("ctrl+Home")
    events.last_focus()
    events.seen.clear()
    key("F2")
    focus = events.last_focus()
    told_focus_first("M_Name")
    check(focus is not None and focus[1] == pyatspi.ROLE_TEXT and focus[2] == "M_Name",
          "after F2 the focus is %r" % (focus,))
    editor = poll(lambda: next((c for c in grid if c is not None and c.getRole() == pyatspi.ROLE_TEXT), None))
    check(editor is not None and editor.name == "M_Name" and child_of(grid, editor),
          "the cell editor is not a child of the grid named M_Name")
    key("Escape")
    focus = events.last_focus()
    check(focus is not None and focus[1] == pyatspi.ROLE_TABLE_CELL and focus[2] == names[0],
          "after Esc closed the editor the focus is %r" % (focus,))
    events.seen.clear()
    key("ctrl+f")
    focus = events.last_focus()
    check(focus is not None and focus[1] == pyatspi.ROLE_TEXT and focus[2] == "Find", "after Ctrl+F the focus is %r" % (focus,))
    told_focus_first("Find")
    box = poll(lambda: next((c for c in grid if c is not None and c.name == "Find"), None))
    check(box is not None and child_of(grid, box), "the find box is not a child of the grid")
    events.seen.clear()
    key(names[1][0].lower())
    pump(0.8)
    told = [e for e in events.seen if e[0].startswith("object:state-changed:focused") and e[3] == 1 and
            e[1] == pyatspi.ROLE_TABLE_CELL and e[2] == names[1]]
    check(told, "the record found (%s) was not told: %r" % (names[1], events.seen))
    key("Escape")
    focus = events.last_focus()
    check(focus is not None and focus[1] == pyatspi.ROLE_TABLE_CELL and focus[2] == names[0],
          "after Esc closed the find box the focus is %r" % (focus,))
    events.close()


def check_focus(app, names):
    window = poll(lambda: next((w for w in app if w is not None and w.name == "Form1"), None))
    if not check(table_named(window, "Names") is not None, "no table Names"):
        return
    events = Events("object:state-changed:focused")
    steps = [("F6", "Lines"), ("shift+F6", "Names"), ("ctrl+Tab", "Lines"), ("ctrl+shift+Tab", "Names")]
    for keys, grid in steps:
        key(keys)
        focus = events.last_focus()
        if check(focus is not None and focus[1] == pyatspi.ROLE_TABLE_CELL, "after %s the focus is %r" % (keys, focus)):
            source = table_named(window, grid)
            check(source is not None and focused_cell(source) is not None, "after %s no focused cell in %s" % (keys, grid))
    events.close()


def check_password(app, typed):
    dialog = poll(lambda: next((w for w in app if w is not None and w.name == "Database Login"), None))
    if not check(dialog is not None, "no Database Login dialog"):
        return
    field = poll(lambda: find(dialog, pyatspi.ROLE_PASSWORD_TEXT))
    if not check(field is not None, "no password text in the dialog"):
        return
    check(field.name == "Password", "the password field is named %r" % field.name)
    events = Events("object:text-changed", "object:text-caret-moved", "object:text-selection-changed",
                    "object:property-change", "object:state-changed", "object:children-changed", "focus:")
    field.queryComponent().grabFocus()
    pump(0.3)
    subprocess.run(["xdotool", "type", "--delay", "40", "--", typed], check=True)
    pump(1.0)
    leaked = [e for e in events.seen
              if e[1] == pyatspi.ROLE_PASSWORD_TEXT and (e[0].startswith("object:text") or any(c in str(e[4]) for c in typed))]
    check(not leaked, "the password field told %r" % leaked)
    check(not any(typed in str(e[4]) or typed[:3] in str(e[4]) for e in events.seen), "an event carried the password")
    try:
        text = field.queryText()
        content = text.getText(0, -1)
        check(all(c not in content for c in typed), "its text reads %r" % content)
    except NotImplementedError:
        pass  # no text interface: nothing to read
    events.close()
    key("Escape")


def main(argv):
    pid, what = int(argv[0]), argv[1]
    app = poll(lambda: app_of(pid), 20)
    if not check(app is not None, "pid %d is not on the accessibility bus" % pid):
        return 1
    if what == "window":
        check_window(app)
    elif what == "startbox":
        check_startbox(app, argv[2])
    elif what in ("sweep", "boxes", "focus"):
        {"sweep": check_sweep, "boxes": check_boxes, "focus": check_focus}[what](app, argv[2].split(","))
    elif what == "password":
        check_password(app, argv[2])
    else:
        sys.exit(__doc__)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
