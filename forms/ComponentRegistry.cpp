/*
 * One process-wide map serves registration and both lookups, by name and by pointer type.
 */
#include "forms/ComponentRegistry.h"

#include <map>

#include "data/DataSource.h"
#include "data/Table.h"

namespace forms {

namespace {

// Built on the first call, so registering during static initialization works too.
std::map<std::string, ComponentClass>& Registry() {
  static std::map<std::string, ComponentClass> registry{
      {"TDataSource", ComponentClassOf<data::TDataSource>()},
      {"TTable", ComponentClassOf<data::TTable>()},
  };
  return registry;
}

}  // namespace

// A known name is overwritten in place; pointers returned earlier then see the new entry.
void RegisterComponentClass(const std::string& className, const ComponentClass& entry) {
  Registry()[className] = entry;
}

const ComponentClass* FindComponentClass(const std::string& className) {
  auto found = Registry().find(className);
  return found == Registry().end() ? nullptr : &found->second;
}

const ComponentClass* FindComponentClass(QMetaType pointerType) {
  // Scans in name order: of two names sharing a pointer type, the first wins.
  for (const auto& [name, entry] : Registry())
    if (entry.pointerType == pointerType) return &entry;
  return nullptr;
}

}  // namespace forms
