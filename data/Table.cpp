#include "data/Table.h"

#include <unordered_set>
#include <utility>

#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/Field.h"
#include "data/Login.h"
#include "data/MasterDataLink.h"
#include "data/Messages.h"
#include "data/RecordWindow.h"
#include "data/TablePlaces.h"
#include "data/Teardown.h"
#include "engine/Cursor.h"
#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/Errors.h"
#include "engine/Names.h"
#include "engine/ReadBatch.h"
#include "engine/Table.h"

namespace data {

using engine::Record;

namespace {

// Whether `source` shows `table` itself or a table whose masters lead to it: following it
// would range the chain again at each move, without end.
bool LeadsBackTo(const TDataSource* source, const TDataSet* table) {
  std::unordered_set<const TDataSet*> seen;
  while (source && source->DataSet()) {
    const TDataSet* set = source->DataSet();
    if (set == table) return true;
    if (!seen.insert(set).second) return false;  // a loop that does not pass through `table`
    const auto* detail = dynamic_cast<const TTable*>(set);
    source = detail ? detail->MasterSource() : nullptr;
  }
  return false;
}

}  // namespace

struct TTable::Impl {
  explicit Impl(TTable& owner) : link(owner) {}
  std::string databaseName, tableName, indexName, indexFieldNames, masterFields;
  std::unique_ptr<engine::Table> table;
  std::unique_ptr<engine::Cursor> cursor;
  std::int64_t changeCounter = 0;  // the engine table's, as last seen
  bool damaged = false;            // the engine found the table's file damaged: no writes until it closes
  TMasterDataLink link;
  TablePlaces places;
  // The table's ends that the window wants read along with its read anew now (DoWithEnds),
  // and what came of them.
  struct EndsAlong {
    bool first = false, last = false;
    std::size_t n = 0;
    Ends got;
  };
  std::optional<EndsAlong> ends;

  void SamplePlaces() {
    places.Start(*table, *cursor);
  }
};

TTable::TTable(TComponent* owner) : TDataSet(owner), impl_(std::make_unique<Impl>(*this)) {}

template <class Call>
decltype(auto) TTable::Engine(Call&& call) const {
  try {
    return call();
  } catch (const engine::EngineError& error) {
    if (engine::errors::FileDamaged(error, impl_->tableName)) impl_->damaged = true;
    throw EDBEngineError(error);
  }
}

// Writing into a damaged file could spread the damage: browsing goes on where it can.
void TTable::CheckUndamaged() const {
  if (impl_->damaged) throw EDatabaseError(this, msg::DamagedTable(impl_->tableName));
}

TTable::~TTable() {
  Quietly([this] { Close(); });
  Quietly([this] { impl_->link.SetDataSource(nullptr); });
}

const std::string& TTable::DatabaseName() const { return impl_->databaseName; }
void TTable::SetDatabaseName(const std::string& name) {
  CheckInactive();
  impl_->databaseName = name;
}

const std::string& TTable::TableName() const { return impl_->tableName; }
void TTable::SetTableName(const std::string& name) {
  CheckInactive();
  impl_->tableName = name;
}

// ---- order ----

const std::string& TTable::IndexName() const { return impl_->indexName; }
const std::string& TTable::IndexFieldNames() const { return impl_->indexFieldNames; }

void TTable::SetIndexName(const std::string& name) {
  if (Active()) {
    std::unique_ptr<engine::Cursor> cursor = Engine([&] { return impl_->table->OpenCursor(name); });  // before settling
    CheckBrowseMode();
    SwitchOrder(std::move(cursor));
  }
  impl_->indexName = name;
  impl_->indexFieldNames.clear();
}

void TTable::SetIndexFieldNames(const std::string& fieldNames) {
  if (Active()) {
    std::unique_ptr<engine::Cursor> cursor = CursorOnFields(fieldNames);  // "No index" before settling
    CheckBrowseMode();
    SwitchOrder(std::move(cursor));
  }
  impl_->indexFieldNames = fieldNames;
  impl_->indexName.clear();
}

// A list that names no field (blank, or only ';') asks for the default order. The engine
// says how a list orders the table (SQLite: the index it picks; a server: the fields).
std::unique_ptr<engine::Cursor> TTable::CursorOnFields(const std::string& fieldNames) const {
  engine::Table& table = *impl_->table;
  if (engine::SplitFieldList(fieldNames).empty()) return Engine([&] { return table.OpenCursor(""); });
  std::unique_ptr<engine::Cursor> cursor = Engine([&] { return table.OpenCursorOnFields(fieldNames); });
  if (!cursor) throw EDatabaseError(this, msg::NoIndexForFields(fieldNames));
  return cursor;
}

// A failure, of the window's read too, leaves the old order, range and position as
// they were.
void TTable::SwitchOrder(std::unique_ptr<engine::Cursor> cursor) {
  // A range belongs to the old index's fields; the master's applies to the new one.
  if (impl_->link.Resolved()) {
    engine::Values values = impl_->link.MasterValues();
    Engine([&] { cursor->SetRange(engine::Range{values, values}); });
  }
  std::unique_ptr<engine::Cursor> old = std::exchange(impl_->cursor, std::move(cursor));
  impl_->SamplePlaces();
  Refresh([&] {
    impl_->cursor = std::move(old);
    impl_->SamplePlaces();
  });
}

// ---- range ----

void TTable::SetRange(const engine::Values& start, const engine::Values& end) {
  CheckActive();
  CheckBrowseMode();
  ApplyRange(engine::Range{start, end});
}

void TTable::CancelRange() {
  CheckActive();
  CheckBrowseMode();
  ApplyRange(std::nullopt);
}

// One SetRange and one window read: nothing here depends on the table's size. When the
// read fails the old range is put back, so that the window shows the range in force and
// the same range applied again reads again.
void TTable::ApplyRange(const std::optional<engine::Range>& range) {
  engine::Cursor& cursor = *impl_->cursor;
  if (cursor.range() == range && !Unread()) return;  // the current record stays
  const std::optional<engine::Range> old = cursor.range();
  Engine([&] { cursor.SetRange(range); });
  impl_->places.Forget();
  Reload([&] {
    cursor.SetRange(old);
    impl_->places.Forget();
  });
}

// ---- master link ----

TDataSource* TTable::MasterSource() const { return impl_->link.DataSource(); }

void TTable::SetMasterSource(TDataSource* source) {
  if (source == impl_->link.DataSource()) return;
  if (LeadsBackTo(source, this)) throw EDatabaseError(this, msg::CircularLink());
  const bool wasFollowing = impl_->link.Resolved();
  impl_->link.Forget();
  try {
    impl_->link.SetDataSource(source);  // an open master is followed at once
  } catch (...) {
    // The old master's range no longer applies; the error to report is the one that
    // stopped the change, not a failing cancel.
    if (wasFollowing && Active()) {
      try {
        CancelRange();
      } catch (...) {
      }
    }
    throw;
  }
  if (wasFollowing && !impl_->link.Resolved() && Active()) CancelRange();
}

const std::string& TTable::MasterFields() const { return impl_->masterFields; }

void TTable::SetMasterFields(const std::string& fields) {
  const bool wasFollowing = impl_->link.Resolved();
  impl_->masterFields = fields;
  try {
    if (impl_->link.Active()) impl_->link.ActiveChanged();
  } catch (...) {
    // The old fields' range no longer applies; the error to report is the one that
    // stopped the change, not a failing cancel.
    if (wasFollowing && Active()) {
      try {
        CancelRange();
      } catch (...) {
      }
    }
    throw;
  }
  if (!impl_->link.Resolved() && wasFollowing && Active()) CancelRange();
}

void TTable::SettleForMaster() {
  if (Active() && impl_->link.Resolved()) CheckBrowseMode();  // a modified record is posted, an unmodified one dropped
}

void TTable::FollowKeepingPending(const engine::Values& values) {
  if (State() != TDataSetState::dsInsert) return FollowMaster(values);
  std::vector<std::size_t> linked;
  for (const auto& [master, field] : LinkFields()) linked.push_back(field);
  StartAgain(linked, [&] { FollowMaster(values); });
}

// Unlike SetRange, a failed read does not put the old range back: the old range's
// records are another master's.
void TTable::FollowMaster(const engine::Values& values) {
  if (!Active() || !impl_->link.Resolved()) return;
  engine::Cursor& cursor = *impl_->cursor;
  const engine::Range range{values, values};
  if (cursor.range() == range && !Unread()) return;  // the current record stays
  Engine([&] { cursor.SetRange(range); });
  impl_->places.Forget();
  ReloadOrShowNothing();
}

std::vector<std::pair<TField*, std::size_t>> TTable::LinkFields() const {
  std::vector<std::pair<TField*, std::size_t>> fields;
  const engine::IndexInfo* index = impl_->cursor ? impl_->cursor->index() : nullptr;
  if (!impl_->link.Resolved() || !index) return fields;
  const std::vector<TField*>& master = impl_->link.Fields();
  for (std::size_t i = 0; i < master.size() && i < index->fields.size(); ++i)
    if (std::optional<std::size_t> field = impl_->table->info().FieldIndex(index->fields[i]))
      fields.emplace_back(master[i], *field);
  return fields;
}

engine::Table* TTable::EngineTable() const { return impl_->table.get(); }

void TTable::DoNewRecord(engine::Values& values) {
  for (const auto& [master, field] : LinkFields()) values[field] = master->AsValue();
}

void TTable::DoMasterRefused() {
  std::vector<std::size_t> linked;
  for (const auto& [master, field] : LinkFields()) linked.push_back(field);
  StartAgain(linked, [this] { impl_->link.ReadMasterAgain(); });
}

// ---- storage ----

void TTable::DoOpen() {
  Impl& d = *impl_;
  if (d.tableName.empty()) throw EDatabaseError(this, msg::MissingTableName());
  Engine([&] {
    const engine::Database database = d.databaseName.find('/') != std::string::npos
                                          ? engine::Database::OpenFolder(d.databaseName)
                                          : engine::Database::OpenAlias(d.databaseName, CurrentLoginHook());
    d.table = database.OpenTable(d.tableName);
  });
  d.cursor = d.indexFieldNames.empty() ? Engine([&] { return d.table->OpenCursor(d.indexName); })
                                       : CursorOnFields(d.indexFieldNames);
  d.changeCounter = Engine([&] { return d.table->ChangeCounter(); });
  const auto& infos = d.table->info().fields;
  for (std::size_t i = 0; i < infos.size(); ++i) {
    const engine::FieldInfo& info = infos[i];
    const int position = static_cast<int>(i);
    if (info.text)
      AddField(std::make_unique<TStringField>(this, position, info.name, info.size, info.required));
    else
      AddField(std::make_unique<TField>(this, position, info.name, info.size, info.required));
  }
  // An open master ranges the first window already.
  if (d.link.Active()) {
    d.link.Resolve();
    if (d.link.Resolved()) {
      engine::Values values = d.link.MasterValues();
      Engine([&] { d.cursor->SetRange(engine::Range{values, values}); });
    }
  }
  d.SamplePlaces();
}

void TTable::DoClose() {
  impl_->places.Stop();
  impl_->changeCounter = 0;
  impl_->damaged = false;
  impl_->cursor.reset();
  impl_->table.reset();
}

bool TTable::DoCanModify() const { return impl_->table && !impl_->table->readOnly(); }

// Reads, and with them what is read more cheaply together than alone (on a server in the
// same round trip; elsewhere each is left for when it is wanted): the count that this
// table's places will want for its range; the table's first and last records when the
// window wants them (DoWithEnds) and the range holds at least as many as the reads ask
// for, as far as the key sample or an earlier read of the range tells (without either:
// a table without a range); and, when this
// is a detail following its master's move, the records that the master's window wants
// read ahead, and a far block it lacks.
std::vector<std::vector<Record>> TTable::ReadTogether(
    std::size_t reading, const std::function<void(engine::ReadBatch&, std::vector<std::size_t>&)>& ask) {
  return Engine([&] {
    engine::ReadBatch batch;
    std::vector<engine::ReadBatch::Ticket> asked;
    ask(batch, asked);
    std::optional<engine::ReadBatch::Ticket> count, ahead, first, last, far;
    constexpr auto together = engine::ReadBatch::When::OnlyTogether;
    engine::Cursor& cursor = *impl_->cursor;
    if (const std::optional<std::uint64_t> limit = impl_->places.CountToRead(cursor))
      count = batch.CountAfter(cursor, nullptr, *limit, together);
    std::optional<Impl::EndsAlong>& ends = impl_->ends;
    if (ends && ends->n > 0) {
      const std::optional<std::int64_t> atLeast = impl_->places.AtLeast(cursor);
      if (atLeast ? *atLeast >= static_cast<std::int64_t>(reading) : !cursor.range()) {
        if (ends->first) first = batch.First(cursor, ends->n, together);
        if (ends->last) last = batch.Last(cursor, ends->n, together);
      }
      ends->n = 0;  // with the first read of the window's only
    }
    TTable* master = impl_->link.Resolved() ? dynamic_cast<TTable*>(impl_->link.DataSet()) : nullptr;
    const std::optional<RecordWindow::Ahead> wanted = master ? master->Window().WantsAhead() : std::nullopt;
    if (wanted) {
      engine::Cursor& masters = *master->impl_->cursor;
      ahead = wanted->side == RecordWindow::Side::End ? batch.After(masters, wanted->from, wanted->n, together)
                                                      : batch.Before(masters, wanted->from, wanted->n, together);
    }
    const std::optional<RecordWindow::FarWanted> farWanted = master ? master->Window().WantsFar() : std::nullopt;
    if (farWanted) {
      engine::Cursor& masters = *master->impl_->cursor;
      far = farWanted->side == RecordWindow::Side::End ? batch.Last(masters, farWanted->n, together)
                                                       : batch.First(masters, farWanted->n, together);
    }
    batch.Run();
    std::vector<std::vector<Record>> records;
    std::size_t brought = 0;
    for (engine::ReadBatch::Ticket ticket : asked) records.push_back(batch.Records(ticket)), brought += records.back().size();
    impl_->places.Seen(brought);
    // What went along is taken when it came: a failure there leaves it for when it is wanted.
    try {
      if (count && batch.Ran(*count)) impl_->places.Counted(batch.Count(*count));
      if (ahead && batch.Ran(*ahead)) master->Window().TakeAhead(*wanted, batch.Records(*ahead));
    } catch (const engine::EngineError&) {
    }
    try {
      if (far && batch.Ran(*far)) master->Window().TakeFar(*farWanted, batch.Records(*far));
    } catch (const engine::EngineError&) {
    }
    for (auto [ticket, got] : {std::pair{first, &Ends::first}, std::pair{last, &Ends::last}}) {
      try {
        if (ticket && batch.Ran(*ticket)) ends->got.*got = batch.Records(*ticket);
      } catch (const engine::EngineError&) {
      }
    }
    return records;
  });
}

TDataSet::Ends TTable::DoWithEnds(bool first, bool last, std::size_t n, const std::function<void()>& read) {
  impl_->ends = Impl::EndsAlong{first, last, n, {}};
  struct Done {
    std::optional<Impl::EndsAlong>& ends;
    ~Done() { ends.reset(); }
  } done{impl_->ends};
  read();
  return std::move(impl_->ends->got);
}

std::vector<Record> TTable::DoFirst(std::size_t n) {
  return std::move(ReadTogether(n, [&](engine::ReadBatch& batch, std::vector<std::size_t>& asked) {
    asked.push_back(batch.First(*impl_->cursor, n));
  }).front());
}

TDataSet::Both TTable::DoAround(const Record& from, std::size_t before, std::size_t after) {
  std::vector<std::vector<Record>> both = ReadTogether(before + after, [&](engine::ReadBatch& batch, std::vector<std::size_t>& asked) {
    asked.push_back(batch.Before(*impl_->cursor, from, before));
    asked.push_back(batch.After(*impl_->cursor, from, after));
  });
  return {std::move(both[0]), std::move(both[1])};
}

std::vector<Record> TTable::DoLast(std::size_t n) {
  return std::move(ReadTogether(n, [&](engine::ReadBatch& batch, std::vector<std::size_t>& asked) {
    asked.push_back(batch.Last(*impl_->cursor, n));
  }).front());
}
std::vector<Record> TTable::DoAfter(const Record& from, std::size_t n) {
  return Engine([&] { return impl_->cursor->After(from, n); });
}
std::vector<Record> TTable::DoBefore(const Record& from, std::size_t n) {
  return Engine([&] { return impl_->cursor->Before(from, n); });
}
std::optional<Record> TTable::DoRefind(const Record& record) {
  return Engine([&] { return impl_->cursor->Refind(record); });
}
bool TTable::DoInRange(const Record& record) const {
  return Engine([&] { return impl_->cursor->InRange(record); });
}
Record TTable::DoInsert(const engine::Values& values) {
  CheckUndamaged();
  const std::optional<engine::MasterGuard> master = impl_->link.GuardFor(values, LinkFields());
  Record stored = Engine([&] { return impl_->table->Insert(values, master ? &*master : nullptr); });
  impl_->places.Posted(*impl_->cursor, nullptr, &stored);
  return stored;
}
Record TTable::DoUpdate(const Record& before, const engine::Values& after) {
  CheckUndamaged();
  Record stored = Engine([&] { return impl_->table->Update(before, after); });
  impl_->places.Posted(*impl_->cursor, &before, &stored);
  return stored;
}
void TTable::DoDelete(const Record& record) {
  CheckUndamaged();
  Engine([&] { impl_->table->Delete(record); });
  impl_->places.Posted(*impl_->cursor, &record, nullptr);
}

std::optional<std::int64_t> TTable::DoCount() {
  return Engine([&] { return impl_->places.Count(*impl_->cursor); });
}
std::optional<Record> TTable::DoAtRank(std::int64_t rank) {
  return Engine([&] { return impl_->places.AtRank(*impl_->cursor, rank); });
}
std::optional<std::int64_t> TTable::DoRankOf(const Record& record) {
  return Engine([&] { return impl_->places.RankOf(*impl_->cursor, record); });
}
bool TTable::DoPlacesExact() {
  return Engine([&] { return impl_->places.Exact(*impl_->cursor); });
}
std::uint64_t TTable::PlacesVersion() const { return impl_->places.Version(); }

// ---- find ----

std::vector<std::string> TTable::KeyFieldNames() const {
  const engine::IndexInfo* index = impl_->cursor ? impl_->cursor->index() : nullptr;
  return index ? index->fields : std::vector<std::string>{};
}

bool TTable::FindNearest(const std::string& text) {
  CheckActive();
  CheckBrowseMode();
  if (!impl_->cursor->index()) return false;
  std::vector<Record> found = Engine([&] { return impl_->cursor->Seek({text}, 1); });
  if (found.empty()) {
    Last();
    return false;
  }
  GoToRecord(found.front());
  return true;
}

void TTable::DoWaitForLocks(bool wait) {
  if (impl_->table) impl_->table->WaitForLocks(wait);
}

void TTable::DoPlacesWanted() { impl_->places.Prepare(); }

std::optional<int> TTable::DoOrder(const Record& a, const Record& b) {
  engine::Cursor& cursor = *impl_->cursor;
  if (!cursor.ComparesWithoutReads()) return std::nullopt;
  return cursor.Compare(a, b);
}

bool TTable::DoTrustsKnownEnds() const {
  return impl_->table && impl_->table->ReadsCostRoundTrips() && impl_->table->NotifiesChanges();
}

bool TTable::DoStorageChanged() {
  const std::int64_t counter = Engine([&] { return impl_->table->ChangeCounter(); });
  const bool changed = counter != impl_->changeCounter;
  impl_->changeCounter = counter;
  return changed;
}

}  // namespace data
