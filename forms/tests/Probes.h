// Test-only components that write their creation and destruction into one log, so the
// order in which a form builds and destroys its parts can be read back.
#pragma once
#include <QWidget>
#include <string>
#include <vector>

#include "data/DataSource.h"
#include "data/Table.h"

namespace forms::testing {

std::vector<std::string>& ProbeLog();

// A stand-in for a grid in a .ui: focusable, promoted like the real one.
class ProbeGrid : public QWidget {
  Q_OBJECT
 public:
  explicit ProbeGrid(QWidget* parent = nullptr);
};

class ProbeDataSource : public data::TDataSource {
 public:
  explicit ProbeDataSource(data::TComponent* owner);
  ~ProbeDataSource() override;
};

class ProbeTable : public data::TTable {
 public:
  explicit ProbeTable(data::TComponent* owner);
  ~ProbeTable() override;
};

// Registers "TProbeDataSource" and "TProbeTable" for window descriptions.
void RegisterProbes();

}  // namespace forms::testing
