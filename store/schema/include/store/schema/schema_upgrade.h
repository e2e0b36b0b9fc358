#pragma once
// The schema version check and the upgrade chain of the local database.
//
// The stored schema version is the SETTINGS row "version". The chain turns version 1.0N-1 into
// 1.0N one step at a time; each step runs its statements and writes its new version in one
// transaction, so a failed step leaves the previous version and a rerun continues from there.

#include <string>

// The schema version this program works with.
inline constexpr double kProgramSchemaVersion = 1.09;
// The same as the chain writes it into the "version" setting.
inline constexpr const wchar_t* kProgramSchemaVersionText = L"1.09";

// Versions from here up to kProgramSchemaVersion are upgraded by the check without asking.
inline constexpr double kSilentUpgradeVersion = 1.05;

enum SchemaCheckResult : int {
    SchemaCurrent = 0,      // at 1.09, or it was at 1.05 or later and has just been upgraded
    SchemaNeedsConsent = 1, // older than 1.05: upgrade only after the user agreed
    SchemaTooNew = 2,       // newer than 1.09
    SchemaUnknown = 3,      // no usable version (missing or 0)
};

// Reads the stored version (a missing "version" row is created holding 0) and classifies it.
// Upgrades silently a database from 1.05 on, and a 1.00 database that holds nothing but its
// version setting (one the store has just created). Database errors and a failed step are thrown.
int CheckSchemaVersion();

// The same check for the database file before the store attaches it: the version is read from
// a private copy, so that a file the check refuses (no usable version, newer, older and waiting
// for consent, or unreadable) is left byte for byte as it was, and no "version" row is added.
// A file that can be used, or upgraded without asking, is then checked attached as above. When
// the store is attached already, this is CheckSchemaVersion.
int CheckSchemaVersionOfFile();

// Runs the steps from the stored version up to 1.09.
void UpgradeSchema();

// Runs the steps from `version` up to 1.09. A version that no step starts from throws
// FB::DbException("Unknown database version!") before anything is changed.
void RunSchemaUpgradeSteps(double version);

double UpgradeSchemaTo101();
double UpgradeSchemaTo102();
double UpgradeSchemaTo103();
double UpgradeSchemaTo104();
double UpgradeSchemaTo105();
double UpgradeSchemaTo106();
double UpgradeSchemaTo107();
double UpgradeSchemaTo108();
double UpgradeSchemaTo109();

// "Unknown database version!"
std::wstring GetUnknownDatabaseVersionText();
