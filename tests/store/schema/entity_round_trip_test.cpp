// Every entity table: each column kind written through the entity's setters, saved, loaded back
// through a new entity and compared; what the database stores for empty values; the delete.

#include <gtest/gtest.h>

#include <cmath>

#include "store/db/object.h"
#include "store/db/settings.h"
#include "store/schema/entities.h"
#include "store_fixture.h"
#include "store_graph.h"

using namespace schema_test;
using STK::ColumnKind;

namespace {

// Texts with an apostrophe, letters outside ASCII and one outside the Basic Multilingual Plane.
const std::wstring kText = L"O'Neil \u00dcml\u00e4ut \u20ac \U0001F600";

// Round-trips one row of every entity table through its entity class. FullRow fills every column,
// with references pointing at rows that Graph::Make creates. ClearedRow empties every column that
// may be empty. RoundTrip saves the first row as a new entity, rewrites it with the second row
// through the setters, checks both after reloading, then deletes it. ExpectStored compares the
// loaded row, every getter, and which columns hold NULL against StoredAsNull. The typed tests run
// both orders for all fifteen entity types.
struct tm Time(int year, int month, int day, int hour, int minute, int second) {
    struct tm time {};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// A row of each table with every column set, its references pointing at rows of `graph`.
template <class Row> Row FullRow(const Graph& graph);

template <> STK::AccountRow FullRow(const Graph&) {
    STK::AccountRow row;
    row.PROVIDER = L"Freshbooks";
    row.NAME = kText;
    return row;
}
template <> STK::AccountLoginRow FullRow(const Graph& g) {
    STK::AccountLoginRow row;
    row.NAME = kText;
    row.USER_TOKEN = L"token'1";
    row.ACCOUNT_ID = g.account;
    row.BIN_SETTINGS_ID = g.binSetting;
    row.AUTO_LOGIN = true;
    return row;
}
template <> STK::FreshbooksClientRow FullRow(const Graph& g) {
    STK::FreshbooksClientRow row;
    row.ACCOUNT_ID = g.account;
    row.CLIENT_ID = L"client'99";
    // Every plain Text column except the key CLIENT_ID gets kText plus its own column name, so a
    // value written to the wrong column would show up.
    for (const auto& column : STK::FreshbooksClientRow::Columns()) {
        if (column.kind == ColumnKind::Text && std::wstring(column.name) != L"CLIENT_ID")
            row.*std::get<std::wstring STK::FreshbooksClientRow::*>(column.field) = kText + column.name;
    }
    row.LOCAL_ONLY = true;
    row.SYNC_ID = g.sync;
    return row;
}
template <> STK::FreshbooksInvoiceRow FullRow(const Graph& g) {
    STK::FreshbooksInvoiceRow row;
    row.ACCOUNT_ID = g.account;
    row.INVOICE_ID = L"inv'99";
    row.CLIENT_ID = g.client;
    row.AMOUNT = 12345.67;
    row.DATE_INVOICE = Time(2009, 3, 5, 14, 7, 9);
    // 0.1 + 0.2 is not exactly 0.3, and ExpectRowsEqual compares doubles exactly, so the value
    // must come back bit for bit.
    row.DISCOUNT = 0.1 + 0.2;
    for (const auto& column : STK::FreshbooksInvoiceRow::Columns()) {
        // get_if matches every wstring member of any column kind; every one except the key
        // INVOICE_ID gets kText.
        auto* member = std::get_if<std::wstring STK::FreshbooksInvoiceRow::*>(&column.field);
        if (member && std::wstring(column.name) != L"INVOICE_ID") row.**member = kText;
    }
    row.LOCAL_ONLY = true;
    row.SYNC_ID = g.sync;
    return row;
}
template <> STK::FreshbooksInvoiceDetRow FullRow(const Graph& g) {
    STK::FreshbooksInvoiceDetRow row;
    row.INVOICE_ID = g.invoice;
    row.LINE_AMOUNT = 12345.67;
    row.LINE_NAME = kText;
    row.LINE_DESCRIPTION = kText + L" description";
    // A very small cost checks that small magnitudes survive storage without being rounded to
    // zero.
    row.LINE_UNIT_COST = 1e-7;
    row.LINE_QUANTITY = 2.5;
    row.LINE_TAX1_NAME = L"VAT";
    row.LINE_TAX2_NAME = L"GST";
    row.LINE_TAX1_PERCENT = 7.125;
    row.LINE_TAX2_PERCENT = 19.0;
    return row;
}
template <> STK::FreshbooksItemRow FullRow(const Graph& g) {
    STK::FreshbooksItemRow row;
    row.ACCOUNT_ID = g.account;
    row.ITEM_ID = L"item'99";
    row.NAME = kText;
    row.DESCRIPTION = kText;
    row.UNIT_COST = 12345.67;
    row.QUANTITY = 2.5;
    row.INVENTORY = -3.0;
    row.LOCAL_ONLY = true;
    row.SYNC_ID = g.sync;
    return row;
}
template <> STK::FreshbooksTaxRow FullRow(const Graph& g) {
    STK::FreshbooksTaxRow row;
    row.ACCOUNT_ID = g.account;
    row.NAME = kText;
    row.TAX_PERCENT = 7.125;
    return row;
}
template <> STK::FreshbooksPaymentRow FullRow(const Graph& g) {
    STK::FreshbooksPaymentRow row;
    row.ACCOUNT_ID = g.account;
    row.PAYMENT_ID = L"pay'99";
    row.CLIENT_ID = g.client;
    row.INVOICE_ID = g.invoice;
    // A leap day at its last second.
    row.DATE_PAYMENT = Time(2024, 2, 29, 23, 59, 59);
    row.AMOUNT = 12345.67;
    row.TYPE = L"Check";
    row.NOTES = kText;
    row.PAID_FROM_CREDIT = true;
    row.LOCAL_ONLY = true;
    row.SYNC_ID = g.sync;
    return row;
}
template <> STK::FreshbooksSyncRow FullRow(const Graph&) {
    STK::FreshbooksSyncRow row;
    row.OPERATION = STK::SyncUpload;
    row.STARTED_AT = Time(2024, 3, 1, 8, 0, 1);
    return row;
}
template <> STK::GotoLinkRow FullRow(const Graph& g) {
    STK::GotoLinkRow row;
    row.ACCOUNT_ID = g.account;
    row.GOTO_NAME = kText;
    row.GOTO_LINK = L"https://example.com/?q=it's";
    return row;
}
template <> STK::FreshbooksProjectRow FullRow(const Graph& g) {
    STK::FreshbooksProjectRow row;
    row.ACCOUNT_ID = g.account;
    row.PROJECT_ID = L"proj'99";
    row.CLIENT_ID = g.client;
    row.SYNC_ID = g.sync;
    row.PROJECT_NAME = kText;
    row.BILL_METHOD = L"task-rate";
    row.RATE = 12345.67;
    row.DESCRIPTION = kText;
    row.LOCAL_ONLY = 1;
    return row;
}
template <> STK::FreshbooksTaskRow FullRow(const Graph& g) {
    STK::FreshbooksTaskRow row;
    row.ACCOUNT_ID = g.account;
    row.TASK_ID = L"task'99";
    row.SYNC_ID = g.sync;
    row.TASK_NAME = kText;
    row.BILLABLE = 1;
    row.RATE = 0.1 + 0.2;
    row.DESCRIPTION = kText;
    row.LOCAL_ONLY = 1;
    return row;
}
template <> STK::FreshbooksProjectTaskRow FullRow(const Graph& g) {
    STK::FreshbooksProjectTaskRow row;
    row.PROJECT_ID = g.project;
    row.TASK_ID = g.task;
    row.SYNC_ID = g.sync;
    row.LOCAL_ONLY = 1;
    return row;
}
template <> STK::FreshbooksTimeEntryRow FullRow(const Graph& g) {
    STK::FreshbooksTimeEntryRow row;
    row.ACCOUNT_ID = g.account;
    row.TIME_ENTRY_ID = L"te'99";
    row.PROJECT_ID = g.project;
    row.TASK_ID = g.task;
    row.SYNC_ID = g.sync;
    row.HOURS = 1.5;
    row.NOTES = kText;
    row.FB_DATE = L"2024-03-05";
    row.LOCAL_ONLY = 1;
    return row;
}
template <> STK::TimeCounterRow FullRow(const Graph& g) {
    STK::TimeCounterRow row;
    row.ACCOUNT_ID = g.account;
    row.PROJECT_ID = 123;
    row.TASK_ID = 456;
    row.CLIENT_ID = 789;
    row.NOTES = kText;
    row.ORIGINAL_START_TIME = Time(2024, 3, 5, 9, 0, 7);
    row.START_TIME = Time(2024, 3, 5, 10, 30, 59);
    row.LAST_ACTIVE_TIME = Time(2024, 3, 5, 11, 45, 1);
    row.TIME_COUNTER_STATUS = 4;
    return row;
}

bool ColumnIsNullable(const wchar_t* table, const wchar_t* column) {
    // In the Firebird catalogue, RDB$NULL_FLAG is NULL for a column that allows NULL, so the count
    // is 1 for a nullable column and 0 otherwise.
    return QueryLong(L"SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                     L"AND RDB$FIELD_NAME = ? AND RDB$NULL_FLAG IS NULL",
                     ibase::ibParams().Text(table).Text(column)) == 1;
}

// The full row with every column that may hold nothing emptied: 0, 0.0, empty text, clear flag,
// no date, code 0. Columns that must hold a value keep it.
template <class Row>
Row ClearedRow(const Graph& graph) {
    Row row = FullRow<Row>(graph);
    for (const auto& column : Row::Columns()) {
        if (column.kind == ColumnKind::Time) continue;  // always written
        // Codes and BILL_METHOD are written as 0 and '' even where the column takes no NULL.
        const bool writtenWhenEmpty = column.kind == ColumnKind::Code || column.kind == ColumnKind::TextNotNull;
        // A column declared NOT NULL that is not a code or TextNotNull keeps its full value.
        if (!writtenWhenEmpty && !ColumnIsNullable(Row::kTable, column.name)) continue;
        // Value-initialising the member gives 0, 0.0, empty text, a cleared flag or an all-zero
        // tm, whatever the member's type.
        std::visit([&](auto member) { row.*member = {}; }, column.field);
    }
    return row;
}

// Whether a column value is the one that the database stores as NULL.
template <class Row>
bool StoredAsNull(const STK::Column<Row>& column, const Row& row) {
    // Predicts what the store writes as NULL: a TimeOrNull date whose year field is 0, empty text
    // of kind Text, and any long or double equal to 0. Time columns, TextNotNull text, flags and
    // codes are always written.
    return std::visit(
        [&](auto member) {
            const auto& value = row.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, std::tm>) {
                return column.kind == ColumnKind::TimeOrNull && value.tm_year == 0;
            } else if constexpr (std::is_same_v<Value, std::wstring>) {
                return column.kind == ColumnKind::Text && value.empty();
            } else if constexpr (std::is_same_v<Value, long> || std::is_same_v<Value, double>) {
                return value == 0;
            } else {
                return false;  // flags and codes are always written
            }
        },
        column.field);
}

template <class Row>
void ExpectRowsEqual(const Row& actual, const Row& expected) {
    // Dates are compared by their six calendar fields only, and any other tm fields are ignored.
    for (const auto& column : Row::Columns()) {
        std::visit(
            [&](auto member) {
                const auto& a = actual.*member;
                const auto& e = expected.*member;
                if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::tm>) {
                    EXPECT_EQ(std::vector<int>({a.tm_year, a.tm_mon, a.tm_mday, a.tm_hour, a.tm_min, a.tm_sec}),
                              std::vector<int>({e.tm_year, e.tm_mon, e.tm_mday, e.tm_hour, e.tm_min, e.tm_sec}))
                        << Narrow(column.name);
                } else {
                    EXPECT_EQ(a, e) << Narrow(column.name);
                }
            },
            column.field);
    }
}

// Every setter with the row's values (a time that was never set is left alone) and every getter.
template <ColumnKind K, class Field>
bool IsUnsetTime(const Field& field) {
    // A date with year field 0 and day 0 counts as never set. Day 0 lies outside 1..31, so no real
    // date matches.
    if constexpr (K == ColumnKind::Time || K == ColumnKind::TimeOrNull) return field.tm_year == 0 && field.tm_mday == 0;
    else return false;
}
// Calls each setter with the row's value converted by Fetch for the column's kind, and skips dates
// that were never set.
#define SET_FROM_ROW(column, Accessor, kind) \
    if (!IsUnsetTime<ColumnKind::kind>(row.column)) e.Set##Accessor(STK::detail::Fetch<ColumnKind::kind>(row.column));
// Compares each getter with the same converted row value and names the column when they differ.
#define EXPECT_GETTER(column, Accessor, kind) \
    EXPECT_EQ(e.Get##Accessor(), STK::detail::Fetch<ColumnKind::kind>(row.column)) << #column;
// Each entity's column-list macro expands twice, giving an overload of SetAll and of ExpectGetters
// per entity for the typed test to call.
#define ENTITY_TEST_ACCESS(Class, COLUMNS)                                                    \
    void SetAll(STK::Class& e, const STK::Class##Row& row) { COLUMNS(SET_FROM_ROW) }          \
    void ExpectGetters(const STK::Class& e, const STK::Class##Row& row) { COLUMNS(EXPECT_GETTER) }

ENTITY_TEST_ACCESS(Account, STK_ACCOUNT_COLUMNS)
ENTITY_TEST_ACCESS(AccountLogin, STK_ACCOUNT_LOGIN_COLUMNS)
ENTITY_TEST_ACCESS(FreshbooksClient, STK_FRESHBOOKS_CLIENT_COLUMNS)
ENTITY_TEST_ACCESS(FreshbooksInvoice, STK_FRESHBOOKS_INVOICE_COLUMNS)
ENTITY_TEST_ACCESS(FreshbooksInvoiceDet, STK_FRESHBOOKS_INVOICE_DET_COLUMNS)
ENTITY_TEST_ACCESS(FreshbooksItem, STK_FRESHBOOKS_ITEM_COLUMNS)
ENTITY_TEST_ACCESS(FreshbooksTax, STK_FRESHBOOKS_TAX_COLUMNS)
ENTITY_TEST_ACCESS(FreshbooksPayment, STK_FRESHBOOKS_PAYMENT_COLUMNS)
ENTITY_TEST_ACCESS(FreshbooksSync, STK_FRESHBOOKS_SYNC_COLUMNS)
ENTITY_TEST_ACCESS(GotoLink, STK_GOTO_LINK_COLUMNS)
ENTITY_TEST_ACCESS(FreshbooksProject, STK_FRESHBOOKS_PROJECT_COLUMNS)
ENTITY_TEST_ACCESS(FreshbooksTask, STK_FRESHBOOKS_TASK_COLUMNS)
ENTITY_TEST_ACCESS(FreshbooksProjectTask, STK_FRESHBOOKS_PROJECT_TASK_COLUMNS)
ENTITY_TEST_ACCESS(FreshbooksTimeEntry, STK_FRESHBOOKS_TIME_ENTRY_COLUMNS)
ENTITY_TEST_ACCESS(TimeCounter, STK_TIME_COUNTER_COLUMNS)

template <class E>
class EntityRoundTrip : public ::testing::Test {
protected:
    using Row = typename E::RowType;

    // Loads the entity, compares row and getters with `expected`, and checks NULL storage.
    void ExpectStored(long id, const Row& expected) {
        E loaded(id);
        EXPECT_TRUE(loaded.IsPersistent());
        EXPECT_EQ(loaded.GetId(), id);
        ExpectRowsEqual(loaded.GetRow(), expected);
        ExpectGetters(loaded, expected);
        // Counts NULLs column by column in SQL, so an empty value stored as something other than
        // NULL, or the reverse, is caught.
        for (const auto& column : Row::Columns()) {
            const long nulls =
                QueryLong(std::wstring(L"SELECT COUNT(*) FROM ") + Row::kTable + L" WHERE OBJECT_ID = ? AND " +
                              column.name + L" IS NULL",
                          ibase::ibParams().Long(id));
            EXPECT_EQ(nulls, StoredAsNull(column, expected) ? 1 : 0) << Narrow(column.name);
        }
    }

    // Saves `first` as a new entity, then changes it to `second` and saves again. A date that
    // `second` leaves unset cannot be cleared through a setter: the entity keeps the first one.
    void RoundTrip(const Row& first, const Row& second) {
        // A wstring thrown by the store is reported as a test failure carrying its text.
        try {
            RoundTripOrThrow(first, second);
        } catch (const std::wstring& message) {
            ADD_FAILURE() << Narrow(message);
        }
    }

    void RoundTripOrThrow(const Row& first, Row second) {
        for (const auto& column : Row::Columns()) {
            // The setters are skipped for unset dates, so the entity keeps the date it already
            // has; the expected second row takes that date from first.
            if (auto* member = std::get_if<std::tm Row::*>(&column.field)) {
                if (IsUnsetTime<ColumnKind::TimeOrNull>(second.**member)) second.**member = first.**member;
            }
        }
        long id = 0;
        {
            TransactionScope scope;
            E entity;
            SetAll(entity, first);
            // Saving a new entity inserts it and gives it a positive id, with an OBJECTS row that
            // has the same id.
            EXPECT_TRUE(entity.Save());
            id = entity.GetId();
            scope.Commit();
        }
        ASSERT_GT(id, 0);
        EXPECT_EQ(QueryLong(L"SELECT COUNT(*) FROM OBJECTS WHERE OBJECT_ID = ?", ibase::ibParams().Long(id)), 1);
        ExpectStored(id, first);
        {
            TransactionScope scope;
            // Loading by id and setting every column from second exercises the update path, not
            // the insert.
            E entity(id);
            SetAll(entity, second);
            EXPECT_TRUE(entity.Save());
            scope.Commit();
        }
        ExpectStored(id, second);

        TransactionScope scope;
        E entity(id);
        // Delete must remove both the table row and its OBJECTS row.
        entity.Delete();
        scope.Commit();
        EXPECT_EQ(QueryLong(std::wstring(L"SELECT COUNT(*) FROM ") + Row::kTable + L" WHERE OBJECT_ID = ?",
                            ibase::ibParams().Long(id)),
                  0);
        EXPECT_EQ(QueryLong(L"SELECT COUNT(*) FROM OBJECTS WHERE OBJECT_ID = ?", ibase::ibParams().Long(id)), 0);
    }

    StoreDatabase database_;
};

using Entities = ::testing::Types<STK::Account, STK::AccountLogin, STK::FreshbooksClient, STK::FreshbooksInvoice,
                                  STK::FreshbooksInvoiceDet, STK::FreshbooksItem, STK::FreshbooksTax,
                                  STK::FreshbooksPayment, STK::FreshbooksSync, STK::GotoLink,
                                  STK::FreshbooksProject, STK::FreshbooksTask, STK::FreshbooksProjectTask,
                                  STK::FreshbooksTimeEntry, STK::TimeCounter>;

class EntityNames {
public:
    template <class E>
    static std::string GetName(int) {
        // Names each typed instance after the entity's kTypeName rather than its index.
        return Narrow(E::kTypeName);
    }
};

TYPED_TEST_SUITE(EntityRoundTrip, Entities, EntityNames);

TYPED_TEST(EntityRoundTrip, FullThenEmptiedThenDeleted) {
    using Row = typename TypeParam::RowType;
    const Graph graph = Graph::Make(L"A");
    // Full first, then cleared: the update must empty columns, while a date cleared to unset keeps
    // its first value.
    this->RoundTrip(FullRow<Row>(graph), ClearedRow<Row>(graph));
}

TYPED_TEST(EntityRoundTrip, EmptiedThenFullThenDeleted) {
    using Row = typename TypeParam::RowType;
    const Graph graph = Graph::Make(L"A");
    // Cleared first, then full: the update must fill columns that started empty or NULL.
    this->RoundTrip(ClearedRow<Row>(graph), FullRow<Row>(graph));
}

}  // namespace
