// The default options of a grid.
#include "forms/DBGridOptions.h"

namespace forms {

TDBGridOptions DefaultGridOptionsFor(QLocale::Language language) {
  // Without dgRowSelect and dgAlwaysShowSelection, only the current cell is highlighted, and only
  // while the grid or its editor has the focus.
  TDBGridOptions options = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                           dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit;
  if (language == QLocale::Korean) options |= dgAlwaysShowEditor;
  return options;
}

TDBGridOptions DefaultGridOptions() {
  static const TDBGridOptions startUp = DefaultGridOptionsFor(QLocale::system().language());
  return startUp;
}

}  // namespace forms
