// Request parameters and the XML fragments the connectors send.

#include <gtest/gtest.h>

#include <functional>

#include "ledgerweave/request_params.h"
#include "platform/text.h"

namespace lw = quillmere::ledgerWeave;

// The list request carries client, invoice, dates, paging and project. The get request carries
// every id and the dates but no paging. Empty members are left out, and kind and taxName appear in
// neither. Texts are XML-escaped: a value holding a closing tag stays inside its element, quotes
// become entities, and non-ASCII text passes unchanged.
TEST(FreshbooksParams, MembersToXmlFragments) {
    struct Case {
        const char* name;
        std::function<void(lw::FreshbooksParams&)> fill;
        std::wstring listXml;
        std::wstring getXml;
    };
    const std::wstring defaultPaging = L"<page>1</page><per_page>25</per_page>";
    const Case cases[] = {
        {"defaults", [](auto&) {}, defaultPaging, L""},
        {"project and client",
         [](auto& p) {
             p.SetProjectId(L"123");
             p.SetClientId(L"45");
         },
         L"<client_id>45</client_id><page>1</page><per_page>25</per_page><project_id>123</project_id>",
         L"<client_id>45</client_id><project_id>123</project_id>"},
        {"every member, in order",
         [](auto& p) {
             p.kind = 9;
             p.page = 3;
             p.perPage = 100;
             p.clientId = L"c";
             p.invoiceId = L"i";
             p.paymentId = L"p";
             p.itemId = L"it";
             p.dateFrom = L"2010-03-05";
             p.dateTo = L"2010-04-01";
             p.taxName = L"VAT";
             p.projectId = L"pr";
             p.taskId = L"t";
             p.timeEntryId = L"te";
         },
         L"<client_id>c</client_id><invoice_id>i</invoice_id><date_from>2010-03-05</date_from>"
         L"<date_to>2010-04-01</date_to><page>3</page><per_page>100</per_page><project_id>pr</project_id>",
         L"<client_id>c</client_id><invoice_id>i</invoice_id><payment_id>p</payment_id><item_id>it</item_id>"
         L"<date_from>2010-03-05</date_from><date_to>2010-04-01</date_to><project_id>pr</project_id>"
         L"<task_id>t</task_id><time_entry_id>te</time_entry_id>"},
        {"no paging",
         [](auto& p) {
             // A zero page and zero per-page drop both paging elements, whereas a negative page is
             // written as given.
             p.page = 0;
             p.perPage = 0;
         },
         L"", L""},
        {"negative page number",
         [](auto& p) { p.page = -2; },
         L"<page>-2</page><per_page>25</per_page>", L""},
        {"only the task and time entry ids: not in a collection request",
         [](auto& p) {
             p.SetTaskId(L"7");
             p.SetTimeEntryId(L"8");
         },
         defaultPaging, L"<task_id>7</task_id><time_entry_id>8</time_entry_id>"},
        {"markup in member texts is escaped",
         [](auto& p) {
             p.SetClientId(L"A&B <x>");
             p.SetProjectId(L"\"q\" 'a'");
         },
         L"<client_id>A&amp;B &lt;x&gt;</client_id><page>1</page><per_page>25</per_page>"
         L"<project_id>&quot;q&quot; &apos;a&apos;</project_id>",
         L"<client_id>A&amp;B &lt;x&gt;</client_id><project_id>&quot;q&quot; &apos;a&apos;</project_id>"},
        {"a closing tag cannot end the element",
         [](auto& p) { p.SetTaskId(L"1</task_id><task_id>2"); },
         defaultPaging, L"<task_id>1&lt;/task_id&gt;&lt;task_id&gt;2</task_id>"},
        {"text beyond ASCII is kept",
         [](auto& p) { p.SetClientId(L"Müller €"); },
         L"<client_id>Müller €</client_id>" + defaultPaging, L"<client_id>Müller €</client_id>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lw::FreshbooksParams params;
        c.fill(params);
        // Both builders must match twice: once compared as UTF-8, and once as wide text through a
        // RequestParams reference, which covers the virtual calls the connectors make.
        EXPECT_EQ(platform::WideToUtf8(params.ToListXml()), platform::WideToUtf8(c.listXml));
        EXPECT_EQ(platform::WideToUtf8(params.ToGetXml()), platform::WideToUtf8(c.getXml));
        // The connectors call the builders through the base.
        const lw::RequestParams& base = params;
        EXPECT_EQ(base.ToListXml(), c.listXml);
        EXPECT_EQ(base.ToGetXml(), c.getXml);
    }
}

// The defaults are kind 0, page 1 and 25 per page, and the int constructor sets only kind. The
// date setters take year, month, day and time, keep the date as zero-padded YYYY-MM-DD and drop
// the time, so the year 987 prints as 0987.
TEST(FreshbooksParams, DefaultsAndDates) {
    lw::FreshbooksParams params;
    EXPECT_EQ(params.kind, 0);
    EXPECT_EQ(params.page, 1);
    EXPECT_EQ(params.perPage, 25);
    EXPECT_EQ(lw::FreshbooksParams(4).kind, 4);
    EXPECT_EQ(lw::FreshbooksParams(4).perPage, 25);

    params.SetDateFrom({2010, 3, 5, 23, 59, 59});
    params.SetDateTo({987, 12, 31, 0, 0, 0});
    EXPECT_EQ(params.dateFrom, L"2010-03-05");
    EXPECT_EQ(params.GetDateFrom(), L"2010-03-05");
    EXPECT_EQ(params.GetDateTo(), L"0987-12-31");

    params.SetClientId(L"c");
    params.SetProjectId(L"p");
    params.SetTaskId(L"t");
    params.SetTimeEntryId(L"e");
    params.invoiceId = L"i";
    params.paymentId = L"pa";
    params.itemId = L"it";
    params.taxName = L"VAT";
    // Ids set through a setter and ids set on the member directly read back alike through their
    // getters.
    const std::wstring got[] = {params.GetClientId(), params.GetInvoiceId(), params.GetPaymentId(),
                                params.GetItemId(),   params.GetTaxName(),   params.GetProjectId(),
                                params.GetTaskId(),   params.GetTimeEntryId()};
    const std::wstring expected[] = {L"c", L"i", L"pa", L"it", L"VAT", L"p", L"t", L"e"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
}

// Blinksale parameters add nothing to either request.
TEST(BlinksaleParams, BuildersAnswerEmptyText) {
    lw::BlinksaleParams params;
    const lw::RequestParams& base = params;
    EXPECT_EQ(base.ToListXml(), L"");
    EXPECT_EQ(base.ToGetXml(), L"");
}
