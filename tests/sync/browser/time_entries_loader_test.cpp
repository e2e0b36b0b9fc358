// Loading the time entries of a date range from the real local store, with their names.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "browser/csv_writer.h"
#include "browser/list_rows.h"
#include "browser/time_entries_loader.h"
#include "browser_store_fixture.h"
#include "ledgerweave/connection.h"
#include "ledgerweave/request_params.h"

namespace {

using browsertest::kAccount;
using browsertest::kToken;
namespace lw = quillmere::ledgerWeave;
using Texts = std::vector<std::wstring>;

// Passes everything to the store's stream and notes each load: the object type and the id it
// asked for (project, client or task).
class CountingStream : public lw::DataStream {
public:
    explicit CountingStream(lw::DataStream& inner) : inner_(inner) {}
    int Save(lw::Object* object) override { return inner_.Save(object); }
    int Delete(lw::Object* object) override { return inner_.Delete(object); }
    // Every load the loader makes must carry FreshbooksParams for this cast to hold. The key joins
    // the project, client and task ids, so a load that sets one of them is keyed by that id. The
    // time-entries list sets none and is keyed by an empty text.
    void Load(lw::Object* object, lw::RequestParams* params) override {
        const auto* filter = static_cast<const lw::FreshbooksParams*>(params);
        loads.emplace_back(object->GetType(), filter->GetProjectId() + filter->GetClientId() + filter->GetTaskId());
        inner_.Load(object, params);
    }
    lw::ObjectProviderData* CreateProviderData(int type) override { return inner_.CreateProviderData(type); }
    void Release() override {}  // the store's stream stays with its own connection

    std::vector<std::pair<int, std::wstring>> loads;

private:
    lw::DataStream& inner_;
};

// Turns each cell into its display text, so the comparisons see the formatted values, such as
// "9.50" for the stored "9.5".
std::vector<Texts> RowTexts(const BaseListRows& rows) {
    std::vector<Texts> texts;
    for (int i = 0; i < rows.GetRowCount(); ++i) {
        Texts row;
        for (const CellValue& cell : rows.GetRow(i))
            row.push_back(cell.AsString());
        texts.push_back(row);
    }
    return texts;
}

// Every field is quoted and each line ends in CR LF. A range without entries gives exactly this
// line and nothing more.
constexpr char kHeader[] = "\"Project\",\"Task\",\"Client\",\"Notes\",\"Hours\",\"Date\"\r\n";

class TimeEntriesLoaderTest : public browsertest::BrowserStoreFixture {
protected:
    // Three entries fall in March and one on 2024-04-01. Project p2 has no client, to check the
    // empty Client cell. The notes "=1+1" check how the CSV writes a text that starts with '='.
    void SetUp() override {
        BrowserStoreFixture::SetUp();
        SaveClient(L"c1", L"Org One");
        SaveTask(L"t1", L"Design");
        SaveTask(L"t2", L"Build");
        SaveProject(L"p1", L"Site", L"c1");
        SaveProject(L"p2", L"Inside", L"");
        SaveEntry(L"p1", L"t1", L"9.5", L"first", L"2024-03-05");
        SaveEntry(L"p2", L"t1", L"10", L"no client", L"2024-03-06");
        SaveEntry(L"p1", L"t2", L"0.25", L"=1+1", L"2024-03-31");
        SaveEntry(L"p1", L"t1", L"3", L"next month", L"2024-04-01");
    }

    static platform::CalendarTime Day(int year, int month, int day) { return {year, month, day, 0, 0, 0}; }

    BaseListRows rows;
    CsvWriter csv;
};

// Six loads are expected: one list of the time entries, then p1, its client c1 and task t1 for the
// first entry, then p2 for the second, without a client load. Last comes t2 for the third, since
// p1 is not read again.
TEST_F(TimeEntriesLoaderTest, EachProjectTaskAndClientIsReadOnceAndAProjectWithoutClientHasAnEmptyCell) {
    CountingStream counting(*OpenStore()->GetConnection()->GetReadStream());
    lw::Connection connection(&counting, &counting, PROVIDER_LOCAL_STORE, kAccount, kToken);
    LoadTimeEntries(connection, Day(2024, 3, 1), Day(2024, 3, 31), rows, csv);

    const std::vector<std::pair<int, std::wstring>> loads{
        {lw::kFreshbooksTimeEntries, L""}, {lw::kFreshbooksProject, L"p1"}, {lw::kFreshbooksClient, L"c1"},
        {lw::kFreshbooksTask, L"t1"},      {lw::kFreshbooksProject, L"p2"}, {lw::kFreshbooksTask, L"t2"},
    };
    EXPECT_EQ(counting.loads, loads);
    EXPECT_EQ(RowTexts(rows), (std::vector<Texts>{
                                  {L"Site", L"Design", L"Org One", L"first", L"9.50", L"2024-03-05"},
                                  {L"Inside", L"Design", L"", L"no client", L"10.00", L"2024-03-06"},
                                  {L"Site", L"Build", L"Org One", L"=1+1", L"0.25", L"2024-03-31"},
                              }));
    // The list keeps the notes "=1+1" as they are, while the CSV writes them as "'=1+1". The hours
    // are written with two decimals in both.
    EXPECT_EQ(csv.Text(), std::string(kHeader) +
                              "\"Site\",\"Design\",\"Org One\",\"first\",\"9.50\",\"2024-03-05\"\r\n"
                              "\"Inside\",\"Design\",\"\",\"no client\",\"10.00\",\"2024-03-06\"\r\n"
                              "\"Site\",\"Build\",\"Org One\",\"'=1+1\",\"0.25\",\"2024-03-31\"\r\n");

    // The list sorts by text (10.00 before 9.50); the CSV text keeps the order of the load.
    const std::string loaded = csv.Text();
    // The sort compares texts: '0' < '1' < '9' gives 0.25, 10.00, 9.50. So row 1 holds 10.00 and
    // row 2 holds 9.50, and sorting the list leaves the CSV text as it was.
    rows.Sort(kHoursColumn);
    EXPECT_EQ(rows.GetRow(1)[kHoursColumn].AsString(), L"10.00");
    EXPECT_EQ(rows.GetRow(2)[kHoursColumn].AsString(), L"9.50");
    EXPECT_EQ(csv.Text(), loaded);
}

TEST_F(TimeEntriesLoaderTest, TheDataConnectionServesTheRangeAndARangeWithoutEntriesGivesTheHeaderAlone) {
    OpenStore();
    // The range includes both ends: a From and To of 2024-04-01 finds the entry dated that day.
    LoadTimeEntries(manager, Day(2024, 4, 1), Day(2024, 4, 1), rows, csv);
    ASSERT_EQ(rows.GetRowCount(), 1);
    EXPECT_EQ(rows.GetRow(0)[kNotesColumn].AsString(), L"next month");

    BaseListRows none;
    CsvWriter header;
    // No entry lies in 2025, so the CSV holds only the header and no message box is shown.
    LoadTimeEntries(manager, Day(2025, 1, 1), Day(2025, 12, 31), none, header);
    EXPECT_EQ(none.GetRowCount(), 0);
    EXPECT_EQ(header.Text(), kHeader);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(TimeEntriesLoaderTest, FromAfterToIsRefusedAndWithoutADataConnectionNothingIsLoaded) {
    OpenStore();
    try {
        // When From is later than To, the loader throws the message as a std::wstring before it
        // fills anything, so rows and CSV stay empty.
        LoadTimeEntries(manager, Day(2024, 3, 6), Day(2024, 3, 5), rows, csv);
        ADD_FAILURE() << "loaded";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"From Date should be equal or less than To Date");
    }
    EXPECT_EQ(rows.GetRowCount(), 0);
    EXPECT_EQ(csv.Text(), "");

    // Online with no FreshBooks connection: the user is asked to connect and declines.
    store.SetHourGlintOffline(false);
    // Without a FreshBooks connection while online, the loader runs the connect dialog once. The
    // scripted dialogs decline, so no row and no CSV text follow.
    LoadTimeEntries(manager, Day(2024, 3, 1), Day(2024, 3, 31), rows, csv);
    EXPECT_EQ(dialogs.connectRuns, 1);
    EXPECT_EQ(rows.GetRowCount(), 0);
    EXPECT_EQ(csv.Text(), "");
}

}  // namespace
