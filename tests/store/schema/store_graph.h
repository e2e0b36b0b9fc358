#pragma once
// One account with one row in every table that hangs below it, saved in one transaction.

#include <string>

namespace schema_test {

struct Graph {
    long account = 0;
    long binSetting = 0;  // the record of the account's login
    long login = 0;
    long sync = 0;
    long client = 0;
    long invoice = 0;
    long line = 0;
    long item = 0;
    long tax = 0;
    long payment = 0;
    long gotoLink = 0;
    long project = 0;
    long task = 0;
    long link = 0;
    long timeEntry = 0;
    long counter = 0;

    // Service ids and names carry `tag`, so that several graphs fit in one database.
    static Graph Make(const std::wstring& tag);
};

}  // namespace schema_test
