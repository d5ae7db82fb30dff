// duogrid-admin on a server alias (the test server; skipped without one): alias set
// writes libpq's settings and never a password, demo makes both tables with the
// collation, the index and the notify triggers, check reads them as the program does and
// says what is missing with a psql fix, and fill adds with COPY and goes on after a stop.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/AliasConfig.h"
#include "engine/Sql.h"
#include "engine/tests/support/ScratchFolder.h"
#include "engine/tests/support/TestDatabase.h"
#include "tools/tests/AdminRun.h"

namespace admin_test {
namespace {

class ServerTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    db_ = engine::testing::TestDatabase::Make(engine::testing::Driver::Postgres, scratch_);
    if (!db_) GTEST_SKIP() << "no test server: run the tests through ./scripts/test";
    setenv("DUOGRID_ENGINE_CONFIG", config_.c_str(), 1);  // the scratch folder pointed it at its own
    host_ = std::getenv("DUOGRID_TEST_PGHOST");
  }
  RunResult SetAlias() {
    return Run({"alias", "set", "DB", "--driver", "postgres", "--host", host_, "--database", "duogrid", "--user", "duogrid"});
  }
  std::string One(const std::string& sql) { return db_->Rows("", sql).at(0).at(0).value_or("NULL"); }

  engine::testing::ScratchFolder scratch_;
  std::unique_ptr<engine::testing::TestDatabase> db_;
  std::string host_;
};

TEST_F(ServerTest, AliasSetWritesTheServersSettingsAndRefusesAPassword) {
  RunResult r = SetAlias();
  ASSERT_EQ(r.code, 0) << r.err;
  const engine::AliasConfig config = engine::AliasConfig::Load(config_);
  const engine::Alias& alias = config.Resolve("DB");
  EXPECT_EQ(alias.driver, "POSTGRES");
  EXPECT_EQ(alias.params, (std::map<std::string, std::string>{
                              {"DRIVER", "POSTGRES"}, {"HOST", host_}, {"DATABASE", "duogrid"}, {"USER", "duogrid"}}));
  // Switching to a service leaves none of the host's settings behind.
  ASSERT_EQ(Run({"alias", "set", "DB", "--driver", "postgres", "--service", "team"}).code, 0);
  EXPECT_EQ(engine::AliasConfig::Load(config_).Resolve("DB").params,
            (std::map<std::string, std::string>{{"DRIVER", "POSTGRES"}, {"SERVICE", "team"}}));

  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--driver", "postgres", "--password", "hunter2"}, "an alias never holds a password"},
      {{"--driver", "postgres", "--path", "/tmp"}, "a postgres alias has none"},
      {{"--host", "h"}, "need --driver postgres"},
      {{"--driver", "postgres", "--port", "54x"}, "the port must be a number from 1 to 65535"},
      {{"--driver", "postgres", "--port", "99999"}, "the port must be a number from 1 to 65535"},
      {{"--driver", "postgres", "--port", "5432,"}, "not '5432,'"},
      {{"--driver", "postgres", "--sslmode", "bogus"}, "the SSL mode must be one of disable, allow, prefer"},
      {{"--driver", "postgres", "--sslmode", "disable host=x"}, "not 'disable host=x'"},
      {{"--driver", "oracle", "--path", "/tmp"}, "the driver must be sqlite or postgres"},
  };
  const std::string before = ReadFile(config_);
  for (const Case& c : cases) {
    std::vector<std::string> args{"alias", "set", "DB"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult refused = Run(args);
    EXPECT_EQ(refused.code, 2) << c.says;
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("hunter2"), std::string::npos);
  }
  EXPECT_EQ(ReadFile(config_), before) << "a refused command writes nothing";
  // A port for each host of a list, and every mode libpq knows, are taken.
  ASSERT_EQ(Run({"alias", "set", "DB", "--driver", "postgres", "--host", "a,b", "--port", "5432,65535", "--sslmode",
                 "verify-full"}).code, 0);
}

TEST_F(ServerTest, DemoMakesWhatCheckFindsAndNeverReplacesATable) {
  ASSERT_EQ(SetAlias().code, 0);
  db_->Exec("", "CREATE VIEW main AS SELECT 1 AS one");  // no table: the program would not open it
  RunResult demo = Run({"demo", "DB"});
  ASSERT_EQ(demo.code, 0) << demo.err;
  EXPECT_EQ(One("SELECT count(*) FROM \"Main\""), "5");
  EXPECT_EQ(One("SELECT count(*) FROM \"Child\" WHERE \"C_Name\" = 'anna'"), "3") << "ANNA is Anna's, under nocase";
  EXPECT_EQ(One("SELECT count(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                "WHERE t.tgname = 'duogrid_notify' AND c.relnamespace = current_schema()::regnamespace"),
            "2");
  RunResult check = Run({"check", "DB"});
  EXPECT_EQ(check.code, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("ok       the order C_Name in Child.db (the server orders by the field): indC_Name"),
            std::string::npos) << check.out;

  RunResult again = Run({"demo", "DB"});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("the table exists already: Main, Child"), std::string::npos) << again.err;
  EXPECT_EQ(One("SELECT count(*) FROM \"Main\""), "5");
}

TEST_F(ServerTest, CheckNamesWhatIsMissingWithAPsqlFix) {
  ASSERT_EQ(SetAlias().code, 0);
  ASSERT_EQ(Run({"demo", "DB"}).code, 0);
  db_->Exec("", "DROP TRIGGER duogrid_notify ON \"Main\"; DROP INDEX \"indC_Name\";"
                "CREATE TABLE loose AS SELECT \"C_Name\", \"C_Info\" FROM \"Child\"; DROP TABLE \"Child\";"
                "ALTER TABLE loose RENAME TO \"Child\"");
  RunResult r = Run({"check", "DB"});
  EXPECT_EQ(r.code, 1);
  for (const char* line :
       {"warning  table Main.db has no notify trigger: other users' changes show within a second (the window polls)\n"
        "         fix: psql -h ",
        "FAILED   table Child.db opens read-only: The table has no primary key",
        "GENERATED ALWAYS AS IDENTITY PRIMARY KEY", "MISSING  index indC_Name in Child.db",
        "no index leads with C_Name under its collation nocase"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
}

// A user that may only read: check's fix grants the writes to the user the alias logs in
// as, its whole name quoted (even one that holds " as user ", as the location line does).
TEST_F(ServerTest, CheckGrantsTheWritesToTheUserTheAliasLogsInAs) {
  ASSERT_EQ(SetAlias().code, 0);
  ASSERT_EQ(Run({"demo", "DB"}).code, 0);
  const std::string role = db_->schema() + " as user reader";
  const std::string quoted = engine::QuoteIdentifier(role);
  db_->Exec("", "CREATE ROLE " + quoted + " LOGIN; GRANT USAGE ON SCHEMA " + engine::QuoteIdentifier(db_->schema()) +
                    " TO " + quoted + "; GRANT SELECT ON \"Main\", \"Child\" TO " + quoted);
  struct DropRole {  // roles belong to the whole cluster, not to the test's schema
    engine::testing::TestDatabase& db;
    std::string quoted;
    ~DropRole() { db.Exec("", "DROP OWNED BY " + quoted + "; DROP ROLE " + quoted); }
  } dropRole{*db_, quoted};
  ASSERT_EQ(Run({"alias", "set", "DB", "--driver", "postgres", "--host", host_, "--database", "duogrid", "--user", role}).code, 0);
  RunResult r = Run({"check", "DB"});
  EXPECT_EQ(r.code, 1);
  for (const std::string& line :
       {"FAILED   table Main.db opens read-only: The user " + role + " may not write the table",
        "GRANT SELECT, INSERT, UPDATE, DELETE ON " + engine::QuoteQualified(db_->schema(), "Main") + " TO " + quoted,
        "GRANT SELECT, INSERT, UPDATE, DELETE ON " + engine::QuoteQualified(db_->schema(), "Child") + " TO " + quoted})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
  // Run as the table's owner, who may grant, not as the user who may not.
  for (const char* table : {"Main", "Child"}) {
    const std::size_t grant = r.out.find("GRANT SELECT, INSERT, UPDATE, DELETE ON " + engine::QuoteQualified(db_->schema(), table));
    ASSERT_NE(grant, std::string::npos);
    const std::string fix = r.out.substr(r.out.rfind("fix: ", grant), r.out.find('\n', grant) - r.out.rfind("fix: ", grant));
    EXPECT_NE(fix.find(" -U duogrid -c "), std::string::npos) << fix;
    EXPECT_NE(fix.find("(as the table's owner)"), std::string::npos) << fix;
  }
}

// Missing tables: the fix makes them in the schema the program looks in first (the first
// of the search path that exists), or says that the path names none.
TEST_F(ServerTest, CheckProposesTablesInTheSchemaThePathNamesOrSaysItNamesNone) {
  ASSERT_EQ(SetAlias().code, 0);
  RunResult r = Run({"check", "DB"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("CREATE TABLE " + engine::QuoteQualified(db_->schema(), "Main")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(in the schema " + db_->schema() + ")"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("public"), std::string::npos) << r.out;

  ::setenv("PGOPTIONS", "-c search_path=no_such_schema", 1);  // the test database sets it back for the next test
  r = Run({"check", "DB"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("the user's search path names no schema that exists"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("CREATE TABLE"), std::string::npos) << r.out;
}

// Without a terminal nothing is asked, and a connection the server refuses says why:
// a password none could supply, or a database that does not exist.
TEST_F(ServerTest, WithoutATerminalCheckAndDemoPrintTheServersReason) {
  std::string password;
  std::ifstream(host_ + "/login-password") >> password;
  std::ofstream(scratch_ / "pgpass") << "*:*:*:duogrid_login:" << password << "\n";
  std::filesystem::permissions(scratch_ / "pgpass", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  struct Case {
    const char* database;
    const char* passwordFile;
    const char* reason;
  } cases[] = {{"duogrid", "none", "no password supplied"},
               {"nosuchdb", "pgpass", "database \"nosuchdb\" does not exist"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database);
    ::setenv("PGPASSFILE", (scratch_ / c.passwordFile).c_str(), 1);
    ASSERT_EQ(Run({"alias", "set", "DB", "--driver", "postgres", "--host", host_, "--database", c.database, "--user",
                   "duogrid_login"}).code, 0);
    RunResult check = Run({"check", "DB"}), demo = Run({"demo", "DB"});
    EXPECT_EQ(check.code, 1);
    EXPECT_NE(check.out.find(std::string("FAILED   alias DB: Cannot connect to database 'DB'; ")), std::string::npos) << check.out;
    EXPECT_NE(check.out.find(c.reason), std::string::npos) << check.out;
    EXPECT_EQ(demo.code, 1);
    EXPECT_NE(demo.err.find(c.reason), std::string::npos) << demo.err;
  }
  ::unsetenv("PGPASSFILE");
}

TEST_F(ServerTest, FillCopiesAndGoesOnWhereItStopped) {
  ASSERT_EQ(SetAlias().code, 0);
  // A first fill of part of the plan, then the whole: the second adds only what is missing.
  RunResult part = Run({"fill", "DB", "--masters", "300", "--details-per-master", "4", "--batch-records", "200"});
  ASSERT_EQ(part.code, 0) << part.err;
  // What a stop leaves: the plan's first names, and lines up to one of them.
  db_->Exec("", "DELETE FROM \"Main\" WHERE \"M_Name\" COLLATE \"C\" > (SELECT \"M_Name\" FROM \"Main\" ORDER BY "
                "\"M_Name\" COLLATE \"C\" OFFSET 250 LIMIT 1);"
                "DELETE FROM \"Child\" c WHERE NOT EXISTS (SELECT 1 FROM \"Main\" m WHERE m.\"M_Name\" = c.\"C_Name\");"
                "DELETE FROM \"Child\" WHERE \"C_Id\" > (SELECT max(\"C_Id\") - 6 FROM \"Child\")");
  RunResult rest = Run({"fill", "DB", "--masters", "300", "--details-per-master", "4", "--batch-records", "200"});
  ASSERT_EQ(rest.code, 0) << rest.err;
  EXPECT_NE(rest.out.find("Going on with the fill that stopped after 251 of its names"), std::string::npos) << rest.out;
  EXPECT_EQ(One("SELECT count(*) FROM \"Main\""), "300");
  EXPECT_EQ(One("SELECT count(*) FROM \"Child\""), "1200");
  EXPECT_EQ(One("SELECT count(*) FROM (SELECT \"C_Name\", \"C_Info\" FROM \"Child\" GROUP BY 1, 2 HAVING count(*) > 1) d"), "0");
  // Once more: all is there, which is said, and is no failure.
  RunResult again = Run({"fill", "DB", "--masters", "300", "--details-per-master", "4", "--batch-records", "200"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("All 300 names of this fill and their lines are in "), std::string::npos) << again.out;
  EXPECT_EQ(One("SELECT count(*) FROM \"Child\""), "1200");
}

}  // namespace
}  // namespace admin_test
