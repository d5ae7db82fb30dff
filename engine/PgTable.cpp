#include "engine/PgTable.h"

#include <algorithm>
#include <chrono>

#include "engine/Errors.h"
#include "engine/PgErrors.h"
#include "engine/Record.h"
#include "engine/RowIdAccess.h"
#include "engine/Sql.h"

namespace engine {

namespace {

// A 64-bit number that tells records with different key values apart (FNV-1a over each
// value's length and bytes). Only the data layer's "same record?" uses it; the engine
// finds a record by its key values.
std::int64_t HashOf(const Values& values, const std::vector<std::size_t>& fields) {
  std::uint64_t h = 14695981039346656037ull;
  auto mix = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
  for (std::size_t f : fields) {
    const Value& v = values[f];
    // A blank counts as size 0 and an empty text as 1, so the two hash differently. Mixing the
    // size in first also keeps ("ab", "c") apart from ("a", "bc").
    const std::uint64_t size = v ? v->size() + 1 : 0;
    for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>(size >> (8 * i)));
    if (v)
      for (char c : *v) mix(static_cast<unsigned char>(c));
  }
  return static_cast<std::int64_t>(h);
}

// A ctid "(block,offset)" as one number and back: blocks are 32 bits, offsets 16.
std::int64_t PlaceNumber(const std::string& ctid) {
  const auto [block, offset] = PgPlace(ctid);
  // "(3,7)" becomes 3 * 65536 + 7 = 196615, which PlaceText splits into 3 and 7 again.
  return static_cast<std::int64_t>(block << 16 | offset);
}

std::string PlaceText(std::int64_t number) {
  const auto n = static_cast<std::uint64_t>(number);
  return "(" + std::to_string(n >> 16) + "," + std::to_string(n & 0xffff) + ")";
}

// " AND ..." for each of `fields`, their values bound from `firstParameter` on: the stored
// value reads back as text exactly as it was read. Text and byte for byte: a column whose
// collation ignores case would call a change of case no change at all.
std::string SameAs(const TableInfo& info, const std::vector<std::size_t>& fields, int firstParameter) {
  std::string where;
  for (std::size_t i = 0; i < fields.size(); ++i)
    where += " AND CAST(" + QuoteIdentifier(info.fields[fields[i]].name) + " AS text) COLLATE \"C\" IS NOT DISTINCT FROM $" +
             std::to_string(firstParameter + static_cast<int>(i));
  return where;
}

std::string SameAsBefore(const TableInfo& info, int firstParameter) {
  std::vector<std::size_t> all(info.fields.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return SameAs(info, all, firstParameter);
}

}  // namespace

PgTable::~PgTable() {
  for (auto* cache : {&inserts_, &updates_})
    for (const auto& [shape, statement] : *cache) connection_->Forget(statement);
  for (const auto& [master, cache] : guardedInserts_)
    for (const auto& [shape, statement] : cache) connection_->Forget(statement);
  connection_->Forget(reread_);
  connection_->Forget(delete_);
  connection_->Forget(written_);
  connection_->Forget(count_);
  if (listening_) connection_->Unlisten(kNotifyChannel, schema_.oid);
}

std::unique_ptr<PgTable> PgTable::Open(std::shared_ptr<PgConnection> connection, const std::string& where,
                                       const std::string& tableName, const OpenOptions& options) {
  std::unique_ptr<PgTable> table(new PgTable());
  table->connection_ = std::move(connection);
  table->where_ = where;
  table->name_ = tableName;
  table->lockTimeoutMs_ = std::max(1, options.busyTimeoutMs);  // 0 would mean waiting for ever
  try {
    table->connection_->SetLockTimeout(table->lockTimeoutMs_);
    table->schema_ = ReadPgSchema(*table->connection_, tableName);
    // From now on other sessions' writes are heard (ChangeCounter).
    if (table->schema_.notifies) {
      table->connection_->Listen(kNotifyChannel, table->schema_.oid);
      // Set only once Listen has succeeded, so the destructor never takes back a subscription that
      // was not made.
      table->listening_ = true;
    }
  } catch (const PgFailure& f) {
    throw PgOpenError(f, tableName, where);
  }
  PgTableSchema& s = table->schema_;
  table->info_ = s.info;
  table->readOnly_ = options.readOnly || !s.writable;
  table->readOnlyReason_ = s.readOnlyReason;
  // A key of this kind has no single number to read, so NULL fills column 0 and the fields still
  // start at column 1, where ReadRow expects them.
  const std::string rowid = s.identity == PgIdentity::Key ? "NULL" : s.identityColumn;
  table->returning_ = rowid;
  for (const FieldInfo& field : s.info.fields) table->returning_ += ", " + QuoteIdentifier(field.name);
  table->select_ = "SELECT " + table->returning_ + " FROM " + s.qualified;
  return table;
}

std::unique_ptr<Table> PgTable::OpenReader() const {
  OpenOptions options;
  options.readOnly = true;
  options.busyTimeoutMs = 200;  // in the background: a held lock makes it give up, not wait
  // Open runs in full on the new connection: the reader reads the catalogs for itself and, where
  // the trigger exists, listens for itself.
  std::unique_ptr<PgTable> reader = Open(connection_->Another(), where_, name_, options);
  reader->reader_ = true;
  return reader;
}

std::uint64_t PgTable::CountAll() {
  if (count_.sql.empty()) count_.sql = "SELECT count(*) FROM " + schema_.qualified;
  return static_cast<std::uint64_t>(Run(count_, {}).Int64(0, 0));
}

std::int64_t PgTable::ChangeCounter() {
  try {
    if (schema_.notifies) return static_cast<std::int64_t>(connection_->Notified(kNotifyChannel, schema_.oid));
  } catch (const PgFailure& f) {
    throw UseError(f);
  }
  if (!reader_) {  // the window polls: a number that moves each second, while the connection is up
    connection_->Poll();
    if (connection_->Down()) return polled_;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return polled_ = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  }
  // A reader resamples only after real writes, which the statistics show within seconds.
  if (written_.sql.empty())
    written_.sql = "SELECT pg_stat_get_tuples_inserted($1) + pg_stat_get_tuples_updated($1) + "
                   "pg_stat_get_tuples_deleted($1)";
  const Value oid = schema_.oid;
  return Run(written_, {&oid}).Int64(0, 0);
}

void PgTable::Interrupt() { connection_->Cancel(); }

Record PgTable::ReadRow(const PgResult& result, int row) const {
  Record record;
  const std::size_t n = schema_.info.fields.size();
  record.values.reserve(n);
  for (std::size_t i = 0; i < n; ++i) record.values.push_back(result.Text(row, static_cast<int>(i) + 1));
  switch (schema_.identity) {
    case PgIdentity::Column: record.id = RowIdAccess::Make(result.Int64(row, 0)); break;
    case PgIdentity::Key: record.id = RowIdAccess::Make(HashOf(record.values, schema_.keyFields)); break;
    case PgIdentity::Place: record.id = RowIdAccess::Make(PlaceNumber(result.TextOr(row, 0))); break;
  }
  return record;
}

Values PgTable::IdentityOf(const Record& record) const {
  switch (schema_.identity) {
    case PgIdentity::Column: return {std::to_string(RowIdAccess::Number(record.id))};
    case PgIdentity::Place: return {PlaceText(RowIdAccess::Number(record.id))};
    case PgIdentity::Key: break;
  }
  Values key;
  for (std::size_t f : schema_.keyFields) key.push_back(f < record.values.size() ? record.values[f] : Value());
  return key;
}

// "<identity> = $n ..." with the key's own collations, so a key found unique is found again.
std::string PgTable::IdentityCondition(int firstParameter) const {
  // With key fields A and B and a first parameter of 1, the Key case below yields "A" = $1 AND "B"
  // = $2.
  if (schema_.identity != PgIdentity::Key) return schema_.identityColumn + " = $" + std::to_string(firstParameter);
  std::string where;
  for (std::size_t i = 0; i < schema_.keyFields.size(); ++i) {
    const std::string column = QuoteIdentifier(schema_.info.fields[schema_.keyFields[i]].name);
    where += (i ? " AND " : "") + column + " = $" + std::to_string(firstParameter + static_cast<int>(i));
  }
  return where;
}

EngineError PgTable::UseError(const PgFailure& failure) const {
  return PgUseError(failure, name_, info_, where_);
}

PgResult PgTable::Run(PgConnection::Prepared& statement, const std::vector<const Value*>& values) {
  try {
    connection_->SetLockTimeout(waitForLocks_ ? lockTimeoutMs_ : 1);
    return connection_->RunPrepared(statement, values);
  } catch (const PgFailure& f) {
    // No stored text holds a NUL, so a read that looks for one finds nothing: a detail
    // following a new master name that holds one shows no lines, and the master's post
    // is what is refused, naming the master's table.
    if (f.what() == errors::NulCharacterOnServer() && statement.sql.starts_with("SELECT")) return PgResult();
    throw UseError(f);
  }
}

std::vector<PgResult> PgTable::RunTogether(const std::vector<PgConnection::Step>& steps) {
  try {
    connection_->SetLockTimeout(waitForLocks_ ? lockTimeoutMs_ : 1);
    return connection_->RunPipeline(steps);
  } catch (const PgFailure& f) {
    throw UseError(f);
  }
}

// `sql` is called only when the shape is new. The reference stays good until a later call empties
// the cache, so use it before asking for another shape.
PgConnection::Prepared& PgTable::Cached(std::map<std::vector<bool>, PgConnection::Prepared>& cache,
                                        const std::vector<bool>& shape, const std::function<std::string()>& sql) {
  auto it = cache.find(shape);
  if (it != cache.end()) return it->second;
  constexpr std::size_t kMaxShapes = 64;  // many fields may change in many ways: keep the few in use
  // The 65th shape drops all 64 earlier ones, on the connection as well as in the map; those still
  // in use are prepared again when next needed.
  if (cache.size() >= kMaxShapes) {
    for (const auto& [s, statement] : cache) connection_->Forget(statement);
    cache.clear();
  }
  return cache.emplace(shape, PgConnection::Prepared{"", sql(), {}, 0}).first->second;
}

std::optional<Record> PgTable::Reread(const Record& record) {
  // Only the identity is compared, so a record changed by another session is returned with its new
  // values; one whose key was changed counts as gone.
  if (reread_.sql.empty()) reread_.sql = select_ + " WHERE " + IdentityCondition(1);
  const Values identity = IdentityOf(record);
  PgResult result = Run(reread_, Pointers(identity));
  if (result.Rows() == 0) return std::nullopt;
  return ReadRow(result, 0);
}

void PgTable::CheckWritable(std::size_t given) const {
  if (readOnly_) {
    EngineError error = errors::ReadOnly(name_);
    // The reason is added to the error's context only when the schema gave one.
    if (readOnlyReason_.empty()) throw error;
    std::vector<std::string> context = error.context();
    context.push_back(readOnlyReason_);
    throw EngineError(error.status(), error.message(), context);
  }
  if (given != info_.fields.size()) throw errors::FieldCount(name_, info_.fields.size(), given);
}

Record PgTable::Insert(const Values& values, const MasterGuard* master) {
  CheckWritable(values.size());
  auto* masterTable = master ? dynamic_cast<PgTable*>(master->table) : nullptr;
  if (master && (!masterTable || masterTable->connection_ != connection_))
    throw errors::Internal(name_, 0, "The master table is not on this table's connection");
  std::vector<bool> given(values.size());
  std::vector<const Value*> bound;
  for (std::size_t i = 0; i < values.size(); ++i) {
    given[i] = values[i].has_value();
    if (values[i]) bound.push_back(&values[i]);  // blank: the table's default applies
  }
  if (masterTable) return InsertUnder(*master, *masterTable, given, bound);
  PgResult result = Run(Cached(inserts_, given, [&] {
    const std::string columns = ColumnList(given), parameters = ParameterList(given, 1);
    return "INSERT INTO " + schema_.qualified +
           (columns.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + parameters + ")") +
           " RETURNING " + returning_;
  }), bound);
  return ReadRow(result, 0);
}

// One statement, so one transaction: the master's record as read, locked against other
// writers (FOR SHARE) until the insert commits; no row then means nothing is inserted.
Record PgTable::InsertUnder(const MasterGuard& master, PgTable& masterTable, const std::vector<bool>& given,
                            std::vector<const Value*> bound) {
  const Values identity = masterTable.IdentityOf(*master.record);
  const int first = static_cast<int>(bound.size()) + 1;
  for (const Value& v : identity) bound.push_back(&v);
  const int firstField = first + static_cast<int>(identity.size());
  for (std::size_t f : master.fields) bound.push_back(&master.record->values.at(f));
  std::vector<bool> shape = given;  // the master's table and fields are part of the statement's shape
  shape.push_back(true);
  for (std::size_t f = 0; f < masterTable.info_.fields.size(); ++f)
    shape.push_back(std::find(master.fields.begin(), master.fields.end(), f) != master.fields.end());
  PgConnection::Prepared& insert = Cached(guardedInserts_[masterTable.schema_.qualified], shape, [&] {
    const std::string columns = ColumnList(given);
    return "WITH master AS (SELECT FROM " + masterTable.schema_.qualified + " WHERE " +
           masterTable.IdentityCondition(first) + SameAs(masterTable.info_, master.fields, firstField) +
           " FOR SHARE) INSERT INTO " + schema_.qualified + (columns.empty() ? "" : " (" + columns + ")") +
           " SELECT " + ParameterList(given, 1) + " FROM master RETURNING " + returning_;
  });
  PgResult result = Run(insert, bound);
  if (result.Rows() > 0) return ReadRow(result, 0);
  if (masterTable.Reread(*master.record)) throw errors::MasterChanged(name_, masterTable.name());
  throw errors::MasterDeleted(name_, masterTable.name());
}

std::string PgTable::ColumnList(const std::vector<bool>& given) const {
  std::string columns;
  for (std::size_t i = 0; i < given.size(); ++i)
    if (given[i]) columns += (columns.empty() ? "" : ", ") + QuoteIdentifier(info_.fields[i].name);
  return columns;
}

std::string PgTable::ParameterList(const std::vector<bool>& given, int first) {
  std::string parameters;
  for (bool g : given)
    if (g) parameters += (parameters.empty() ? "$" : ", $") + std::to_string(first++);
  return parameters;
}


Record PgTable::Update(const Record& before, const Values& after) {
  CheckWritable(after.size());
  const std::size_t n = info_.fields.size();
  // Each old value fills a parameter of the condition, so the count must be exact.
  if (before.values.size() != n) throw errors::FieldCount(name_, n, before.values.size());
  const Values identity = IdentityOf(before);
  std::vector<const Value*> bound = Pointers(identity);
  const int first = static_cast<int>(bound.size()) + 1;
  for (const Value& v : before.values) bound.push_back(&v);
  std::vector<bool> changes(n);
  for (std::size_t i = 0; i < n; ++i) {
    // A blank and an empty text count as different, so a field can be changed from one to the
    // other.
    changes[i] = after[i] != before.values[i];
    if (changes[i]) bound.push_back(&after[i]);
  }
  PgResult result = Run(Cached(updates_, changes, [&] {
    std::string set;
    // With one identity value and three fields, $1 is the identity and $2 to $4 the old values; p
    // starts at 4, so the first changed field gets $5.
    int p = first - 1 + static_cast<int>(n);  // the new values follow the identity's and the old ones
    for (std::size_t i = 0; i < n; ++i)
      if (changes[i]) set += (set.empty() ? "" : ", ") + QuoteIdentifier(info_.fields[i].name) + " = $" + std::to_string(++p);
    const std::string where = " WHERE " + IdentityCondition(1) + SameAsBefore(info_, first);
    // With nothing changed, a select under the same condition still checks that the record stands
    // as it was read, without writing. Both forms return the same columns.
    return set.empty() ? select_ + where : "UPDATE " + schema_.qualified + " SET " + set + where + " RETURNING " + returning_;
  }), bound);
  if (result.Rows() == 0) ThrowWhyUnchanged(before);
  return ReadRow(result, 0);
}

void PgTable::Delete(const Record& before) {
  CheckWritable(before.values.size());
  const Values identity = IdentityOf(before);
  std::vector<const Value*> bound = Pointers(identity);
  const int first = static_cast<int>(bound.size()) + 1;
  for (const Value& v : before.values) bound.push_back(&v);
  // One text serves every delete: the number of identity values, and so `first`, is fixed for the
  // table.
  if (delete_.sql.empty())
    delete_.sql = "DELETE FROM " + schema_.qualified + " WHERE " + IdentityCondition(1) + SameAsBefore(info_, first);
  if (Run(delete_, bound).Affected() == 0) ThrowWhyUnchanged(before);
}

void PgTable::ThrowWhyUnchanged(const Record& before) {
  // Found by its identity, the row must differ in some value; not found, it was deleted or its key
  // changed. A row deleted between the two statements is reported as deleted.
  if (Reread(before)) throw errors::RecordChanged(name_);
  throw errors::RecordDeleted(name_);
}

}  // namespace engine
