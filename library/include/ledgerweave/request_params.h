#pragma once
// Request parameters: what a load selects. The connector libraries turn them into XML fragments
// of the service request; the local store reads the text members of FreshbooksParams directly.

#include <string>

#include "platform/oledate.h"

namespace quillmere::ledgerWeave {

// Base of all request parameters; both builders answer the empty text. There is deliberately no
// virtual destructor (the builders are the first two slots of the table that the connectors
// call): parameters are always kept as objects of the class they were made as, never deleted
// through a base pointer.
class RequestParams {
public:
    // The XML fragment of a collection request.
    virtual std::wstring ToListXml() const;
    // The XML fragment of a single-entity request.
    virtual std::wstring ToGetXml() const;

protected:
    RequestParams() = default;
    RequestParams(const RequestParams&) = default;
    RequestParams& operator=(const RequestParams&) = default;
    ~RequestParams() = default;
};

// The parameters of a Blinksale load: nothing beyond the base.
class BlinksaleParams : public RequestParams {
public:
    BlinksaleParams() = default;
};

// Filters of a FreshBooks load. The member order and types are shared with the local store,
// which reads the texts in place: keep them as they are.
class FreshbooksParams : public RequestParams {
public:
    FreshbooksParams() = default;
    explicit FreshbooksParams(int kind) : kind(kind) {}

    void SetClientId(const std::wstring& id) { clientId = id; }
    void SetProjectId(const std::wstring& id) { projectId = id; }
    void SetTaskId(const std::wstring& id) { taskId = id; }
    void SetTimeEntryId(const std::wstring& id) { timeEntryId = id; }
    // The date's year, month and day as "YYYY-MM-DD"; the time of day is ignored.
    void SetDateFrom(const platform::CalendarTime& date);
    void SetDateTo(const platform::CalendarTime& date);

    std::wstring GetClientId() const { return clientId; }
    std::wstring GetInvoiceId() const { return invoiceId; }
    std::wstring GetPaymentId() const { return paymentId; }
    std::wstring GetItemId() const { return itemId; }
    std::wstring GetDateFrom() const { return dateFrom; }
    std::wstring GetDateTo() const { return dateTo; }
    std::wstring GetTaxName() const { return taxName; }
    std::wstring GetProjectId() const { return projectId; }
    std::wstring GetTaskId() const { return taskId; }
    std::wstring GetTimeEntryId() const { return timeEntryId; }

    // In this order, each present element: client_id, invoice_id, date_from, date_to,
    // page (when not 0), per_page (when not 0), project_id. Member texts are XML-escaped.
    std::wstring ToListXml() const override;
    // In this order, each non-empty text: client_id, invoice_id, payment_id, item_id, date_from,
    // date_to, project_id, task_id, time_entry_id. Member texts are XML-escaped.
    std::wstring ToGetXml() const override;

    int kind = 0;      // reserved: nothing reads it
    int page = 1;      // page of a collection request
    int perPage = 25;  // items per page of a collection request
    std::wstring clientId;
    std::wstring invoiceId;
    std::wstring paymentId;
    std::wstring itemId;
    std::wstring dateFrom;  // "YYYY-MM-DD"
    std::wstring dateTo;    // "YYYY-MM-DD"
    std::wstring taxName;   // taxes have no id: their name is the key
    std::wstring projectId;
    std::wstring taskId;
    std::wstring timeEntryId;
};

}  // namespace quillmere::ledgerWeave
