// New database files copied from the template made at build time: the same schema as a file made
// by the script and the chain, the same guarantees, and the script whenever the template cannot
// be used.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "store/db/ibase.h"
#include "store/db/session.h"
#include "store/schema/schema_upgrade.h"
#include "store/schema/store_sql.h"
#include "child_process.h"
#include "store_fixture.h"
#include "testsupport/temp_dir.h"

namespace schema_test {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::wstring>>;

// What the system tables say of a database's own objects, each list in a fixed order.
struct SchemaOf {
    // Each list holds the text rows of one catalog query, or of the SETTINGS table for version, in
    // the order that query's ORDER BY gives.
    Rows relations, fields, indices, segments, constraints, references, procedures, triggers, generators, version;

    // The defaulted equality compares all ten lists row by row and column by column, so two
    // schemas are equal only when every query returns the same rows in the same order.
    bool operator==(const SchemaOf&) const = default;
};

// A null system flag counts the same as zero, so objects whose flag was never set are still read
// as the database's own.
const wchar_t* const kOwn = L"COALESCE(RDB$SYSTEM_FLAG, 0) = 0";

// Points the shared store session at the file, reads every list through QueryTexts, then releases
// that database and clears the override. Reading a second file only works because of that release
// and clear: without them the next read would keep using the first file's open database.
SchemaOf ReadSchema(const fs::path& file) {
    // The override has to be set before the first query opens the database, because the session
    // takes its path from it at that point.
    DatabaseSession::GetDatabasePathOverride() = file.string();
    SchemaOf schema;
    schema.relations = QueryTexts(std::wstring(L"SELECT TRIM(RDB$RELATION_NAME), RDB$RELATION_TYPE FROM RDB$RELATIONS "
                                               L"WHERE ") + kOwn + L" ORDER BY 1", 2);
    // Ordered by table name and then field position, so a column that moved within its table shows
    // up as a difference. The system flag is checked on the relation-field row itself.
    schema.fields = QueryTexts(
        L"SELECT TRIM(r.RDB$RELATION_NAME), TRIM(r.RDB$FIELD_NAME), r.RDB$FIELD_POSITION, f.RDB$FIELD_TYPE, "
        L"f.RDB$FIELD_SUB_TYPE, f.RDB$FIELD_LENGTH, f.RDB$CHARACTER_LENGTH, f.RDB$CHARACTER_SET_ID, "
        L"r.RDB$COLLATION_ID, f.RDB$FIELD_SCALE, f.RDB$SEGMENT_LENGTH, r.RDB$NULL_FLAG, r.RDB$IDENTITY_TYPE, "
        L"TRIM(r.RDB$GENERATOR_NAME) FROM RDB$RELATION_FIELDS r JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = "
        L"r.RDB$FIELD_SOURCE WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 3", 14);
    schema.indices = QueryTexts(std::wstring(L"SELECT TRIM(RDB$INDEX_NAME), TRIM(RDB$RELATION_NAME), RDB$UNIQUE_FLAG, "
                                             L"RDB$INDEX_TYPE, RDB$SEGMENT_COUNT, TRIM(RDB$FOREIGN_KEY), "
                                             L"RDB$INDEX_INACTIVE FROM RDB$INDICES WHERE ") + kOwn + L" ORDER BY 1", 7);
    // The segment rows are filtered through the flag of the joined index, and ordered by index and
    // then position, so two indices over the same columns in a different order do not compare
    // equal.
    schema.segments = QueryTexts(L"SELECT TRIM(s.RDB$INDEX_NAME), TRIM(s.RDB$FIELD_NAME), s.RDB$FIELD_POSITION "
                                 L"FROM RDB$INDEX_SEGMENTS s JOIN RDB$INDICES i ON i.RDB$INDEX_NAME = s.RDB$INDEX_NAME "
                                 L"WHERE COALESCE(i.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 3", 3);
    schema.constraints = QueryTexts(L"SELECT TRIM(c.RDB$CONSTRAINT_NAME), TRIM(c.RDB$CONSTRAINT_TYPE), "
                                    L"TRIM(c.RDB$RELATION_NAME), TRIM(c.RDB$INDEX_NAME) FROM RDB$RELATION_CONSTRAINTS c "
                                    L"JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = c.RDB$RELATION_NAME "
                                    L"WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1", 4);
    // Every reference row is read with no filter, ordered by constraint name.
    schema.references = QueryTexts(L"SELECT TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$CONST_NAME_UQ), TRIM(RDB$UPDATE_RULE), "
                                   L"TRIM(RDB$DELETE_RULE) FROM RDB$REF_CONSTRAINTS ORDER BY 1", 4);
    schema.procedures = QueryTexts(std::wstring(L"SELECT TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_TYPE FROM "
                                                L"RDB$PROCEDURES WHERE ") + kOwn + L" ORDER BY 1", 2);
    schema.triggers = QueryTexts(std::wstring(L"SELECT TRIM(RDB$TRIGGER_NAME), TRIM(RDB$RELATION_NAME), "
                                              L"RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, RDB$TRIGGER_INACTIVE FROM "
                                              L"RDB$TRIGGERS WHERE ") + kOwn + L" ORDER BY 1", 5);
    schema.generators = QueryTexts(std::wstring(L"SELECT TRIM(RDB$GENERATOR_NAME), RDB$INITIAL_VALUE, "
                                                L"RDB$GENERATOR_INCREMENT FROM RDB$GENERATORS WHERE ") + kOwn +
                                       L" ORDER BY 1", 3);
    // The whole SETTINGS table is read, not only the version row, so an extra setting in either
    // file also counts as a difference.
    schema.version = QueryTexts(L"SELECT SETT_FIELD, SETT_VALUE FROM SETTINGS ORDER BY 1", 2);
    // The release has to come before the override is cleared, so that the next query opens
    // whatever file the session is pointed at next.
    StoreSql::GetInstance().ReleaseDatabase();
    DatabaseSession::GetDatabasePathOverride().clear();
    return schema;
}

// The file's settings and whether it writes its pages through, read on a database of its own.
struct FileFacts {
    Rows settings;
    bool forcedWrites = false;
};

// Reads the file through its own attachment with fixed credentials instead of the shared store
// session, so the result does not depend on the path override or on a database the store still
// holds open.
FileFacts ReadFacts(const fs::path& file) {
    ibase::ibDatabase database;
    database.Attach(file.string(), "SYSDBA", "quarzbeet");
    FileFacts facts;
    facts.forcedWrites = database.HasForcedWrites();
    {
        // The reader lives in its own block so that it is closed and destroyed before the database
        // detaches.
        ibase::ibReader reader(&database);
        reader.Execute(L"SELECT SETT_FIELD, SETT_VALUE FROM SETTINGS ORDER BY 1");
        while (reader.Fetch()) {
            const ibase::ibData data(&reader);
            facts.settings.push_back({data.GetString(0), data.GetString(1)});
        }
        reader.Close();
    }
    database.Detach();
    return facts;
}

// The paths are sorted so the listing can be compared with an expected vector in a fixed order.
// The tests use it to check that no other file was left in a folder.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class NewDatabase : public ::testing::Test {
protected:
    // The store instance is created first, and the test then stops at once if there is no template
    // file, because every test in this fixture copies or compares against it.
    void SetUp() override {
        StoreSql::GetInstance();
        ASSERT_TRUE(fs::is_regular_file(DatabaseSession::TemplateFile()))
            << "no template at " << DatabaseSession::TemplateFile();
    }
    // The store's database is released after each test, so it does not keep a file in the
    // temporary folder open.
    void TearDown() override { StoreSql::GetInstance().ReleaseDatabase(); }

    testsupport::TempDir dir_{"hg-newdb"};
};

TEST_F(NewDatabase, ACopyOfTheTemplateHasTheSchemaOfOneMadeByTheScriptAndTheChain) {
    const fs::path copied = dir_ / "copied.fdb", made = dir_ / "made.fdb";
    // The first file comes from the template copy and the second from the script and the chain, so
    // the two can be compared list by list below.
    StoreSql::GetInstance().MakeNewDatabase(copied);
    StoreSql::GetInstance().BuildNewDatabase(made);

    const SchemaOf fromTemplate = ReadSchema(copied), fromScript = ReadSchema(made);
    // Only the script-made file's version is pinned here. The template copy has to match it
    // through the comparison further down.
    EXPECT_EQ(fromScript.version, (Rows{{L"version", L"1.09"}}));
    // 18 is the five base tables plus the thirteen tables that schema_upgrade_test lists in
    // kExpectedColumns.
    EXPECT_EQ(fromScript.relations.size(), 18u);
    // Each list is compared on its own, so a failure names the kind of object that differs.
    EXPECT_EQ(fromTemplate.relations, fromScript.relations);
    EXPECT_EQ(fromTemplate.fields, fromScript.fields);
    EXPECT_EQ(fromTemplate.indices, fromScript.indices);
    EXPECT_EQ(fromTemplate.segments, fromScript.segments);
    EXPECT_EQ(fromTemplate.constraints, fromScript.constraints);
    EXPECT_EQ(fromTemplate.references, fromScript.references);
    EXPECT_EQ(fromTemplate.procedures, fromScript.procedures);
    EXPECT_EQ(fromTemplate.triggers, fromScript.triggers);
    EXPECT_EQ(fromTemplate.generators, fromScript.generators);
    EXPECT_EQ(fromTemplate.version, fromScript.version);
}

// Each template is offered to the making of a file that is completed by a marker step: a usable
// one is copied and not completed, any other is passed over and the file made by the script.
TEST_F(NewDatabase, AnUnusableTemplateIsPassedOverAndTheFileMadeByTheScript) {
    const fs::path templates = dir_ / "templates";
    fs::create_directory(templates);
    // Each copy gets its own name in the templates folder, so every case can be changed without
    // touching the real template.
    auto copyOfTemplate = [&](const std::string& name) {
        const fs::path file = templates / name;
        fs::copy_file(DatabaseSession::TemplateFile(), file);
        return file;
    };
    // A 1.00 database, and a template that holds a setting besides its version.
    const fs::path older = templates / "older.fdb";
    // This file is made without a template, so it holds the base schema and version 1.00.
    DatabaseSession::CreateDatabaseFile(older, MemoryDatabaseSettings::DefaultPassword());
    const fs::path withMore = copyOfTemplate("more.fdb");
    {
        ibase::ibDatabase database;
        database.Attach(withMore.string(), "SYSDBA", "quarzbeet");
        ibase::ibTransaction transaction;
        database.SetCurrentTransaction(&transaction);
        // The guard is made without committing, and only the Commit call below keeps the two
        // inserts.
        TransactionGuard guard(&transaction, false);
        // The settings row needs an existing object row because of FK_SETTINGS_OBJ. The next
        // statement uses the highest OBJECT_ID, which is the row just inserted.
        database.Execute(L"INSERT INTO OBJECTS (CREATED_ON) VALUES (CURRENT_TIMESTAMP)");
        database.Execute(L"INSERT INTO SETTINGS (OBJECT_ID, SETT_FIELD, SETT_VALUE) "
                         L"SELECT MAX(OBJECT_ID), 'DATABASE_IDENTITY', 'shared' FROM OBJECTS");
        guard.Commit();
        // The transaction is detached from the database before Detach, because the transaction
        // object belongs to this block.
        database.SetCurrentTransaction(nullptr);
        database.Detach();
    }
    const fs::path damaged = copyOfTemplate("damaged.fdb");
    // Cutting the copy to 3000 bytes leaves a file that exists but cannot be opened as a database.
    fs::resize_file(damaged, 3000);
    const fs::path unreadable = copyOfTemplate("unreadable.fdb");
    fs::permissions(unreadable, fs::perms::none);
    // When the process runs as root the cleared permissions do not stop reading, so in that case
    // the unreadable template is expected to be copied.
    const bool rootReadsAll = ::geteuid() == 0;

    struct Case {
        const char* what;
        fs::path file;
        std::wstring version;
        // True when the template is expected to be used; false when the file is expected to be
        // made by the script.
        bool copied;
    };
    const std::vector<Case> cases = {
        {"usable", DatabaseSession::TemplateFile(), kProgramSchemaVersionText, true},
        {"missing", templates / "missing.fdb", kProgramSchemaVersionText, false},
        {"not a database", damaged, kProgramSchemaVersionText, false},
        {"unreadable", unreadable, kProgramSchemaVersionText, rootReadsAll},
        {"at another version", older, kProgramSchemaVersionText, false},
        {"asked for another version", DatabaseSession::TemplateFile(), L"1.08", false},
        {"holds more than its version", withMore, kProgramSchemaVersionText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder named after it, so FilesIn can check that a failed copy left
        // nothing beside the store file.
        const fs::path folder = dir_ / c.what;
        const fs::path file = folder / "store.fdb";
        bool completed = false;
        const DatabaseTemplate from{c.file, c.version};
        // The completion callback only records that it ran. It runs only when the file was made by
        // the script, and it does not run the upgrade chain.
        DatabaseSession::CreateDatabaseFile(
            file, MemoryDatabaseSettings::DefaultPassword(), [&](ibase::ibDatabase&) { completed = true; }, &from);

        // A copied file skips completion, and a scripted one always gets it.
        EXPECT_EQ(completed, !c.copied);
        EXPECT_EQ(FilesIn(folder), std::vector<fs::path>{file}) << "only the file is left in its folder";
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        // Only the owner's read and write bits may be set, whichever way the file was made.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        const FileFacts facts = ReadFacts(file);
        EXPECT_TRUE(facts.forcedWrites);
        // A copied file keeps the template's 1.09, while a scripted one stays at the base 1.00
        // because this callback does not upgrade it.
        EXPECT_EQ(facts.settings, (Rows{{L"version", c.copied ? L"1.09" : L"1.00"}}));
    }
}

// The build makes the template with its own tool; a checkout or temporary folder named in any
// script must not stop it.
TEST_F(NewDatabase, TheBuildToolMakesTheTemplateInAFolderNamedInAnyScript) {
    // The folder name holds a space and non-ASCII letters from several scripts, so the tool has to
    // pass the path through without mangling it.
    const fs::path folder = dir_ / "Документы tëst 資料";
    fs::create_directory(folder);
    const fs::path file = folder / "stowkeeper-new.fdb";
    // TMPDIR points into the same folder, so any temporary file the tool leaves behind would show
    // up in the check below.
    dbtest::ChildProcess tool(HG_STORE_TEMPLATE_TOOL, {file.string()}, {"TMPDIR=" + folder.string()});
    const int status = tool.Wait();
    // The tool has to exit normally with status zero. A crash or a signal fails the test and
    // prints the raw wait status.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    // Only the template file may remain, which means the tool's temporary files were all removed.
    EXPECT_EQ(FilesIn(folder), std::vector<fs::path>{file}) << "only the template is left";
    const FileFacts facts = ReadFacts(file);
    EXPECT_TRUE(facts.forcedWrites);
    EXPECT_EQ(facts.settings, (Rows{{L"version", kProgramSchemaVersionText}}));
}

}  // namespace
}  // namespace schema_test
