#pragma once
// Loading the time entries of a date range for the browser, with the names of their projects,
// tasks and clients. Each distinct project, task and client is read once per load. The rows go
// to the list and, in the order the data source returned the entries, to the CSV text.

#include <string>
#include <vector>

#include "platform/oledate.h"

class BaseListRows;
class ConnectionManager;
class CsvWriter;

namespace quillmere::ledgerWeave {
class Connection;
}

// The columns of the time-entry list, by index.
enum TimeEntryColumn : int {
    kProjectColumn = 0, kTaskColumn, kClientColumn, kNotesColumn, kHoursColumn, kDateColumn, kTimeEntryColumns,
};

// "Project", "Task", "Client", "Notes", "Hours", "Date".
const std::vector<std::wstring>& TimeEntryHeadings();

// "From Date should be equal or less than To Date"
const std::wstring& GetDateOrderText();

// One load. Throws the date-order text when `from` is a later day than `to`. Without a data
// connection (asked for with permission to ask the user to connect) nothing is loaded. Otherwise
// loads the entries and their names and only then writes the heading record and one record per
// entry to the CSV text and one row per entry to the rows. Failures of the data source are thrown
// as they come, before any row or record was written.
void LoadTimeEntries(ConnectionManager& manager, const platform::CalendarTime& from, const platform::CalendarTime& to,
                     BaseListRows& rows, CsvWriter& csv);

// The same load through one connection (no date-order check).
void LoadTimeEntries(quillmere::ledgerWeave::Connection& connection, const platform::CalendarTime& from,
                     const platform::CalendarTime& to, BaseListRows& rows, CsvWriter& csv);
