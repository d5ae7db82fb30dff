// demo: the two tables in the alias's folder, with a few sample names and lines.
// Both files are made complete first and then moved into place, so a failure leaves
// neither, and an existing table file is never replaced. On a server: ServerTables.
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/AliasConfig.h"
#include "engine/Names.h"
#include "tools/AdminError.h"
#include "tools/BulkInsert.h"
#include "tools/Commands.h"
#include "tools/DemoTables.h"
#include "tools/NewTableFile.h"
#include "tools/ServerTables.h"

namespace admin {

int Demo(const std::string& aliasName, bool empty) {
  const engine::AliasConfig config = engine::AliasConfig::LoadDefault();
  const engine::Alias& alias = config.Resolve(aliasName);
  if (engine::EqualNoCase(alias.driver, engine::kPostgresDriver)) return DemoOnServer(alias, empty);

  std::string existing;
  for (const std::string& file : {kMainFile, kChildFile})
    if (TableFileExists(alias.path / file)) existing += (existing.empty() ? "" : ", ") + (alias.path / file).string();
  if (!existing.empty()) throw AdminError("nothing was created: the table file exists already: " + existing);

  NewTableFile main(alias.path, kMainFile, MainSchema());
  NewTableFile child(alias.path, kChildFile, ChildSchema());
  std::size_t masters = 0, details = 0;
  if (!empty) {
    BulkInsert names(main.db(), kMainTable, {kMasterField});
    for (const std::string& name : DemoNames()) names.Add({name});
    names.Flush();
    BulkInsert lines(child.db(), kChildTable, {kNameField, kInfoField});
    for (const auto& [name, info] : DemoLines()) lines.Add({name, info});
    lines.Flush();
    masters = names.rows();
    details = lines.rows();
  }

  main.Publish();
  try {
    child.Publish();
  } catch (...) {
    main.Withdraw();
    throw;
  }
  std::cout << "Created " << main.target().string() << " (" << masters << " names) and "
            << child.target().string() << " (" << details << " lines)\n";
  return 0;
}

}  // namespace admin
