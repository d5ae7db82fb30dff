/*
 * Each probe adds a line to one shared log: a fixed word when it is built, and its component name
 * when a data probe is destroyed.
 */
#include "Probes.h"

#include "forms/ComponentRegistry.h"

namespace forms::testing {

// Made on first use and kept for the whole process, so entries from earlier tests remain until a
// caller clears them.
std::vector<std::string>& ProbeLog() {
  static std::vector<std::string> log;
  return log;
}

ProbeGrid::ProbeGrid(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  ProbeLog().push_back("+grid");
}

ProbeDataSource::ProbeDataSource(data::TComponent* owner) : data::TDataSource(owner) {
  ProbeLog().push_back("+datasource");
}
ProbeDataSource::~ProbeDataSource() { ProbeLog().push_back("-" + Name()); }

ProbeTable::ProbeTable(data::TComponent* owner) : data::TTable(owner) {
  ProbeLog().push_back("+table");
}
ProbeTable::~ProbeTable() { ProbeLog().push_back("-" + Name()); }

void RegisterProbes() {
  RegisterComponentClass<ProbeDataSource>("TProbeDataSource");
  RegisterComponentClass<ProbeTable>("TProbeTable");
}

}  // namespace forms::testing
