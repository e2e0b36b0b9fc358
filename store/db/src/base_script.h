#pragma once
// The script that makes a database at schema version 1.00.
const char* BaseDatabaseScript();
