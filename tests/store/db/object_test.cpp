// Persistent objects: the OBJECTS row, shared ids through commits and rollbacks, loading.

#include "db_fixture.h"

#include "store/db/object.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using dbtest::DbTest;

namespace {

// The smallest persistent class: its id is that of its OBJECTS row.
class Thing : public FB::Object {
public:
    Thing() = default;
    // A nonzero id loads that OBJECTS row and throws DbException when it is missing; id 0 runs no
    // query, as the loading test shows.
    Thing(long id, bool modified) : FB::Object(id, modified) {}
    std::wstring GetTag() const override { return L"[000]"; }
    std::wstring GetTypeName() const override { return L"Thing"; }
    Object* Clone() const override { return new Thing(*this); }
    // The id is read from the object row, so it follows the row through saves and rollbacks.
    long GetId() const override { return GetObjectRow().OBJECT_ID.GetId(); }
};

class ObjectTest : public DbTest {
protected:
    long ObjectRows() { return QueryLong(L"SELECT COUNT(*) FROM OBJECTS"); }
    // Id 0 counts as not stored without any query; any other id must be carried by exactly one
    // OBJECTS row.
    bool Stored(long id) {
        return id != 0 && QueryLong(L"SELECT COUNT(*) FROM OBJECTS WHERE OBJECT_ID = ?", ibase::ibParams().Long(id)) == 1;
    }
};

// The base database holds OBJECT_ID 1 (its "version" setting); the database hands out 2, 3, ...
// and never hands an id out twice, also not after a rollback.
TEST_F(ObjectTest, IdLifeCycle) {
    std::map<char, std::unique_ptr<Thing>> things;
    for (char name : std::string("abcdef"))
        things[name] = std::make_unique<Thing>();
    // The copy is taken while a is still new with id 0, yet it is expected to read a's id once a
    // is saved.
    Thing copyOfA(*things['a']);
    auto save = [&](char name) { things[name]->Save(); };

    // After run, each object named in ids must have that id, be persistent exactly when the id is
    // nonzero, and have a row for it; objects not named are not checked in that step.
    struct Step {
        const char* what;
        std::function<void()> run;
        std::map<char, long> ids;  // expected ids afterwards
    };
    const std::vector<Step> steps = {
        {"new objects have id 0", [] {}, {{'a', 0}, {'b', 0}}},
        {"saved and committed",
         [&] {
             TransactionScope scope;
             save('a');
             scope.Commit();
         },
         {{'a', 2}}},
        {"saved, scope ended without commit",
         [&] {
             TransactionScope scope;
             save('b');
             // The scope ends without Commit, so b goes back to 0 and its row is gone.
             EXPECT_EQ(3, things['b']->GetId()) << "the id is there while the transaction is open";
         },
         {{'a', 2}, {'b', 0}}},
        {"saved again: a new row",
         [&] {
             TransactionScope scope;
             // The second save gets 4, not 3: an id handed out once is never handed out again.
             save('b');
             scope.Commit();
         },
         {{'b', 4}}},
        {"inner commit, outer rollback: only the outer ids go back",
         [&] {
             // c gets 5 and d gets 6; the outer scope is not committed, so c returns to 0, while d
             // keeps 6 and its row.
             TransactionScope outer;
             save('c');
             TransactionScope inner;
             save('d');
             inner.Commit();
         },
         {{'c', 0}, {'d', 6}}},
        {"inner rollback, outer commit: only the inner ids go back",
         [&] {
             TransactionScope outer;
             save('e');
             {
                 // f gets 8; its scope ends without Commit, so f returns to 0 while e keeps 7
                 // through the outer commit.
                 TransactionScope inner;
                 save('f');
             }
             outer.Commit();
         },
         {{'e', 7}, {'f', 0}, {'a', 2}, {'b', 4}, {'d', 6}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        for (const auto& [name, id] : step.ids) {
            EXPECT_EQ(id, things[name]->GetId()) << name;
            EXPECT_EQ(id != 0, things[name]->IsPersistent()) << name;
            EXPECT_EQ(id != 0, Stored(id)) << name;
        }
    }
    EXPECT_EQ(2, copyOfA.GetId()) << "a copy shares the id of the object it was copied from";
    // The rows left are 1, 2, 4, 6 and 7; ids 3, 5 and 8 were handed out but undone.
    EXPECT_EQ(5, ObjectRows()) << "ids 1, 2, 4, 6, 7 and nothing of the undone saves";
}

TEST_F(ObjectTest, LoadingReadsTheRowAndLeavesNoRegistryEntriesBehind) {
    EXPECT_EQ(L"", dbtest::ThrownMessage([] {
        try {
            // Row 999 does not exist; the DbException carries an empty message, and ThrownMessage
            // returns empty because nothing escapes the lambda.
            Thing missing(999, false);
        } catch (const FB::DbException& e) {
            EXPECT_EQ(L"", e.GetMessage());
            return;
        }
        ADD_FAILURE() << "no exception for a missing row";
    }));

    // Row 1 is given known values to read back: 2020 becomes tm_year 120.
    Exec(L"UPDATE OBJECTS SET CREATED_ON = ?, CREATED_BY = 3 WHERE OBJECT_ID = 1",
         ibase::ibParams().Timestamp(dbtest::Tm(2020, 1, 2, 3, 4, 5)));
    // Fifty objects are loaded and destroyed; the registry's entry count must end where it began.
    const std::size_t entries = ObjectIdRegistry::EntryCount();
    for (int i = 0; i < 50; ++i) {
        Thing loaded(1, false);
        ASSERT_EQ(1, loaded.GetId());
        ASSERT_EQ(120, loaded.GetObjectRow().CREATED_ON.tm_year);
        ASSERT_EQ(3, loaded.GetObjectRow().CREATED_BY);
    }
    EXPECT_EQ(entries, ObjectIdRegistry::EntryCount());

    // Without a current session, an object made with id 0 is still built, because it runs no
    // query.
    DatabaseSession::SetCurrent(nullptr);
    Thing none(0, false);  // no query at all: works without a session
    EXPECT_FALSE(none.IsPersistent());
}

TEST_F(ObjectTest, SavingAgainUpdatesModifiedOnAndDeleteRemovesTheRow) {
    Thing thing;
    {
        TransactionScope scope;
        thing.Save();
        scope.Commit();
    }
    const long id = thing.GetId();
    // MODIFIED_ON is pushed back to 2001, so the count below is 0 only if the second save rewrote
    // it.
    Exec(L"UPDATE OBJECTS SET MODIFIED_ON = ? WHERE OBJECT_ID = ?",
         ibase::ibParams().Timestamp(dbtest::Tm(2001, 1, 1, 0, 0, 0)).Long(id));
    {
        TransactionScope scope;
        thing.Save();
        scope.Commit();
    }
    EXPECT_EQ(0, QueryLong(L"SELECT COUNT(*) FROM OBJECTS WHERE OBJECT_ID = ? AND MODIFIED_ON < ?",
                           ibase::ibParams().Long(id).Timestamp(dbtest::Tm(2002, 1, 1, 0, 0, 0))));
    EXPECT_EQ(id, thing.GetId()) << "an update keeps the id";
    {
        TransactionScope scope;
        thing.Delete();
        scope.Commit();
    }
    EXPECT_FALSE(Stored(id));
}

TEST_F(ObjectTest, ANewObjectIsNotSavedOutsideATransaction) {
    Thing thing;
    // Save without an open transaction throws; the id stays 0, and only the base row 1 exists.
    EXPECT_NE(L"", dbtest::ThrownMessage([&] { thing.Save(); }));
    EXPECT_EQ(0, thing.GetId());
    EXPECT_EQ(1, ObjectRows());
}

}  // namespace
