// TDBGridOptions: what a grid lets the user see and do. The defaults are the ones every
// grid starts with; dgAlwaysShowEditor joins them only where the system language at
// start-up is Korean, whose input methods compose text in place and need the editor open.
#pragma once
#include <QFlags>
#include <QLocale>

namespace forms {

enum TDBGridOption : unsigned {
  dgEditing = 1u << 0,              // the cell editor, inserting, appending and deleting
  dgAlwaysShowEditor = 1u << 1,     // the editor stays open on the current cell
  dgTitles = 1u << 2,               // the title row
  dgIndicator = 1u << 3,            // the indicator column at the left
  dgColumnResize = 1u << 4,         // titles can be dragged to resize and move columns
  dgColLines = 1u << 5,
  dgRowLines = 1u << 6,
  dgTabs = 1u << 7,                 // Tab and Shift+Tab move between cells
  dgRowSelect = 1u << 8,            // the whole current row is highlighted
  dgAlwaysShowSelection = 1u << 9,  // the current cell stays highlighted without focus
  dgConfirmDelete = 1u << 10,       // Ctrl+Delete asks first
  dgCancelOnExit = 1u << 11,        // leaving the grid drops an untouched new record
  dgMultiSelect = 1u << 12,         // kept for completeness; the grid selects one record
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)

// The defaults for a system whose language is `language`.
TDBGridOptions DefaultGridOptionsFor(QLocale::Language language);
// The defaults of this process: decided once, from QLocale::system() at the first call.
TDBGridOptions DefaultGridOptions();

}  // namespace forms

Q_DECLARE_OPERATORS_FOR_FLAGS(forms::TDBGridOptions)
