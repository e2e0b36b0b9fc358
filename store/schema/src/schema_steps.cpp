// The statements of each schema upgrade step, in the order they run.
//
// These texts record how each version came about and must not change once shipped: the
// tables they create are the tables as they were at that version.

#include "schema_steps.h"

namespace schema_steps {
namespace {

// Type texts pasted into the column definitions exactly as they stand.
const std::wstring kInt = L"INTEGER";
const std::wstring kSmall = L"SMALLINT";
const std::wstring kDouble = L"DOUBLE PRECISION";
const std::wstring kStamp = L"TIMESTAMP";

// For example, NotNull(kInt) gives "INTEGER NOT NULL".
std::wstring NotNull(const std::wstring& type) { return type + L" NOT NULL"; }

// VARCHAR in the database's default character set.
std::wstring Var(int n) { return L"VARCHAR (" + std::to_wstring(n) + L")"; }

// VARCHAR declared in UNICODE_FSS.
std::wstring Uni(int n) {
    // Uni(50) gives "VARCHAR (50) CHARACTER SET UNICODE_FSS COLLATE UNICODE_FSS". UNICODE_FSS
    // takes up to three bytes a character, so the database records 150 bytes. That byte count is
    // the limit CheckColumnText compares against, and divides by 3 when it reports characters.
    return Var(n) + L" CHARACTER SET UNICODE_FSS COLLATE UNICODE_FSS";
}
std::wstring UniNotNull(int n) {
    // NOT NULL sits between the character set and the collation.
    return Var(n) + L" CHARACTER SET UNICODE_FSS NOT NULL COLLATE UNICODE_FSS";
}

// One column of a CREATE TABLE: its name and its whole type text.
struct ColumnDef {
    const wchar_t* name;
    std::wstring type;
};

std::wstring PrimaryKey(const std::wstring& table) {
    // For example, PrimaryKey(L"FB_ITEMS") gives "ALTER TABLE FB_ITEMS ADD CONSTRAINT PR_FB_ITEMS
    // PRIMARY KEY (OBJECT_ID);". Every table here is keyed on OBJECT_ID.
    return L"ALTER TABLE " + table + L" ADD CONSTRAINT PR_" + table + L" PRIMARY KEY (OBJECT_ID);";
}

// columns is pasted in unchanged as a comma-separated list, such as "ACCOUNT_ID,NAME".
std::wstring Unique(const std::wstring& table, const std::wstring& name, const std::wstring& columns) {
    return L"ALTER TABLE " + table + L" ADD CONSTRAINT " + name + L" UNIQUE (" + columns + L");";
}

enum class Rule { Cascade, None };

std::wstring Foreign(const std::wstring& table, const std::wstring& name, const std::wstring& column,
                     const std::wstring& referenced, Rule rule = Rule::Cascade) {
    std::wstring text = L"ALTER TABLE " + table + L" ADD CONSTRAINT " + name + L" FOREIGN KEY (" +
                        column + L") REFERENCES " + referenced + L" (OBJECT_ID)";
    // Rule::None leaves out the ON DELETE clause, so the database's default rule applies. That
    // default refuses to delete a row that is still referenced.
    if (rule == Rule::Cascade) text += L" ON DELETE CASCADE";
    return text + L";";
}

// The key from a table's OBJECT_ID to its OBJECTS row.
std::wstring ObjectKey(const std::wstring& table) {
    // ObjectKey(L"GOTO_LINKS") names its key FR_GOTO_LINKS_OBJ and cascades, so deleting the
    // OBJECTS row removes the table row. DeleteRow relies on this key.
    return Foreign(table, L"FR_" + table + L"_OBJ", L"OBJECT_ID", L"OBJECTS");
}

std::wstring Drop(const std::wstring& table, const std::wstring& name) {
    // The name must match the constraint's name in the stored schema exactly.
    return L"ALTER TABLE " + table + L" DROP CONSTRAINT " + name + L";";
}

std::wstring AddColumn(const std::wstring& table, const std::wstring& column, const std::wstring& type) {
    // An added column with no NOT NULL in its type leaves every existing row holding NULL.
    return L"ALTER TABLE " + table + L" ADD " + column + L" " + type + L";";
}

void AddressColumns(std::vector<ColumnDef>& columns, const wchar_t* const names[6]) {
    // Always exactly six names, taken in array order, each becoming a Uni(50) column.
    for (int i = 0; i < 6; ++i) columns.push_back({names[i], Uni(50)});
}

std::wstring Create(const std::wstring& table, const std::vector<ColumnDef>& columns) {
    std::wstring text = L"CREATE TABLE " + table + L" (";
    // Columns are joined in vector order with bare commas. {{A, INTEGER}, {B, SMALLINT}} on table
    // T gives "CREATE TABLE T (A INTEGER,B SMALLINT);".
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) text += L",";
        text += columns[i].name;
        text += L" ";
        text += columns[i].type;
    }
    return text + L");";
}

// The P_ set goes to both clients and invoices; the S_ set goes only to clients.
const wchar_t* const kFirstAddress[6] = {L"P_STREET1", L"P_STREET2", L"P_CITY",
                                         L"P_STATE",   L"P_COUNTRY", L"P_CODE"};
const wchar_t* const kSecondAddress[6] = {L"S_STREET1", L"S_STREET2", L"S_CITY",
                                          L"S_STATE",   L"S_COUNTRY", L"S_CODE"};

std::wstring CreateClients101() {
    std::vector<ColumnDef> columns = {
        {L"OBJECT_ID", NotNull(kInt)},    {L"ACCOUNT_ID", NotNull(kInt)},
        {L"CLIENT_ID", NotNull(Var(50))}, {L"FIRST_NAME", Uni(50)},
        {L"LAST_NAME", Uni(50)},          {L"ORGANIZATION", Uni(100)},
        {L"EMAIL", Uni(50)},              {L"USERNAME", Uni(50)},
        {L"WORK_PHONE", Uni(50)},         {L"HOME_PHONE", Uni(50)},
        {L"MOBILE", Uni(50)},             {L"FAX", Uni(50)},
        {L"NOTES", Uni(2000)},
    };
    // The address columns follow NOTES, so they are the last twelve columns of FB_CLIENTS.
    AddressColumns(columns, kFirstAddress);
    AddressColumns(columns, kSecondAddress);
    return Create(L"FB_CLIENTS", columns);
}

std::wstring CreateInvoices101() {
    std::vector<ColumnDef> columns = {
        {L"OBJECT_ID", NotNull(kInt)},     {L"ACCOUNT_ID", NotNull(kInt)},
        {L"INVOICE_ID", NotNull(Var(50))}, {L"CLIENT_ID", NotNull(kInt)},
        {L"AMOUNT", kDouble},              {L"STATUS", Uni(50)},
        {L"DATE_INVOICE", kStamp},         {L"PO_NUMBER", Uni(50)},
        {L"DISCOUNT", kDouble},            {L"NOTES", Uni(2000)},
        {L"TERMS", Uni(500)},              {L"URL", Uni(500)},
        {L"ORGANIZATION", Uni(50)},        {L"FIRST_NAME", Uni(50)},
        {L"LAST_NAME", Uni(50)},
    };
    // FB_INVOICES gets only the P_ address columns, placed after LAST_NAME.
    AddressColumns(columns, kFirstAddress);
    return Create(L"FB_INVOICES", columns);
}

}  // namespace

// The order matters. Each table is created before the keys on it, and FB_CLIENTS and FB_INVOICES
// come before the tables whose keys reference them. ACCOUNTS and OBJECTS must already exist.
// FB_ITEMS gets no ObjectKey, so deleting an item's OBJECTS row does not remove its FB_ITEMS row.
std::vector<std::wstring> StatementsTo101() {
    return {
        CreateClients101(),
        PrimaryKey(L"FB_CLIENTS"),
        Unique(L"FB_CLIENTS", L"UQ_FB_CLIENTS_CLIENT_ID", L"CLIENT_ID"),
        ObjectKey(L"FB_CLIENTS"),
        Foreign(L"FB_CLIENTS", L"FR_FB_CLIENTS_ACCOUNTS", L"ACCOUNT_ID", L"ACCOUNTS"),
        CreateInvoices101(),
        PrimaryKey(L"FB_INVOICES"),
        Unique(L"FB_INVOICES", L"UQ_FB_INVOICES_INVOICE_ID", L"INVOICE_ID"),
        ObjectKey(L"FB_INVOICES"),
        Foreign(L"FB_INVOICES", L"FR_FB_INVOICES_ACCOUNTS", L"ACCOUNT_ID", L"ACCOUNTS"),
        Foreign(L"FB_INVOICES", L"FR_FB_INVOICES_CLIENTS", L"CLIENT_ID", L"FB_CLIENTS"),
        Create(L"FB_INVOICE_DET", {{L"OBJECT_ID", NotNull(kInt)},
                                   {L"INVOICE_ID", NotNull(kInt)},
                                   {L"LINE_AMOUNT", kDouble},
                                   {L"LINE_NAME", Uni(100)},
                                   {L"LINE_DESCRIPTION", Uni(500)},
                                   {L"LINE_UNIT_COST", kDouble},
                                   {L"LINE_QUANTITY", kDouble},
                                   {L"LINE_TAX1_NAME", Uni(50)},
                                   {L"LINE_TAX2_NAME", Uni(50)},
                                   {L"LINE_TAX1_PERCENT", kDouble},
                                   {L"LINE_TAX2_PERCENT", kDouble}}),
        PrimaryKey(L"FB_INVOICE_DET"),
        ObjectKey(L"FB_INVOICE_DET"),
        Foreign(L"FB_INVOICE_DET", L"FR_FB_INVOICE_DET_INVOICES", L"INVOICE_ID", L"FB_INVOICES"),
        Create(L"FB_ITEMS", {{L"OBJECT_ID", NotNull(kInt)},
                             {L"ACCOUNT_ID", NotNull(kInt)},
                             {L"ITEM_ID", NotNull(Var(50))},
                             {L"NAME", Uni(50)},
                             {L"DESCRIPTION", Uni(100)},
                             {L"UNIT_COST", kDouble},
                             {L"QUANTITY", kDouble},
                             {L"INVENTORY", kDouble}}),
        PrimaryKey(L"FB_ITEMS"),
        Foreign(L"FB_ITEMS", L"FR_FB_ITEMS_ACCOUNTS", L"ACCOUNT_ID", L"ACCOUNTS"),
        Unique(L"FB_ITEMS", L"UQ_FB_ITEMS_ITEM_ID", L"ITEM_ID"),
        Unique(L"FB_ITEMS", L"UQ_FB_ITEMS_NAME", L"NAME"),
    };
}

// Uniqueness moves from the remote id alone to the account and the remote id, so two accounts may
// each hold a client "7". Each constraint is dropped before it is re-added, because the new one
// reuses its name. FB_TAXES and FB_PAYMENTS get no ObjectKey.
std::vector<std::wstring> StatementsTo102() {
    return {
        Drop(L"FB_CLIENTS", L"UQ_FB_CLIENTS_CLIENT_ID"),
        Unique(L"FB_CLIENTS", L"UQ_FB_CLIENTS_CLIENT_ID", L"ACCOUNT_ID,CLIENT_ID"),
        Drop(L"FB_INVOICES", L"UQ_FB_INVOICES_INVOICE_ID"),
        Unique(L"FB_INVOICES", L"UQ_FB_INVOICES_INVOICE_ID", L"ACCOUNT_ID,INVOICE_ID"),
        Drop(L"FB_ITEMS", L"UQ_FB_ITEMS_ITEM_ID"),
        Unique(L"FB_ITEMS", L"UQ_FB_ITEMS_ITEM_ID", L"ACCOUNT_ID,ITEM_ID"),
        Drop(L"FB_ITEMS", L"UQ_FB_ITEMS_NAME"),
        Unique(L"FB_ITEMS", L"UQ_FB_ITEMS_NAME", L"ACCOUNT_ID,NAME"),
        Create(L"FB_TAXES", {{L"OBJECT_ID", NotNull(kInt)},
                             {L"ACCOUNT_ID", NotNull(kInt)},
                             {L"NAME", Uni(50)},
                             {L"TAX_PERCENT", kDouble}}),
        PrimaryKey(L"FB_TAXES"),
        Foreign(L"FB_TAXES", L"FR_FB_TAXES_ACCOUNTS", L"ACCOUNT_ID", L"ACCOUNTS"),
        Unique(L"FB_TAXES", L"UQ_FB_TAXES_NAME", L"ACCOUNT_ID,NAME"),
        Create(L"FB_PAYMENTS", {{L"OBJECT_ID", NotNull(kInt)},
                                {L"ACCOUNT_ID", NotNull(kInt)},
                                {L"PAYMENT_ID", NotNull(Var(50))},
                                {L"CLIENT_ID", NotNull(kInt)},
                                {L"INVOICE_ID", kInt},
                                {L"DATE_PAYMENT", kStamp},
                                {L"AMOUNT", kDouble},
                                {L"TYPE", NotNull(Var(50))},
                                {L"NOTES", Uni(500)}}),
        PrimaryKey(L"FB_PAYMENTS"),
        Foreign(L"FB_PAYMENTS", L"FR_FB_PAYMENTS_ACCOUNTS", L"ACCOUNT_ID", L"ACCOUNTS"),
        Unique(L"FB_PAYMENTS", L"UQ_FB_PAYMENTS_PAYMENT_ID", L"ACCOUNT_ID,PAYMENT_ID"),
        Foreign(L"FB_PAYMENTS", L"FR_FB_PAYMENTS_CLIENTS", L"CLIENT_ID", L"FB_CLIENTS"),
        Foreign(L"FB_PAYMENTS", L"FR_FB_PAYMENTS_INVOICES", L"INVOICE_ID", L"FB_INVOICES"),
    };
}

std::vector<std::wstring> StatementsTo103() {
    // Existing payments get NULL in the new column.
    return {AddColumn(L"FB_PAYMENTS", L"PAID_FROM_CREDIT", kSmall)};
}

std::vector<std::wstring> StatementsTo104() {
    return {
        AddColumn(L"FB_INVOICES", L"LOCAL_ONLY", kSmall),
        AddColumn(L"FB_CLIENTS", L"LOCAL_ONLY", kSmall),
        AddColumn(L"FB_PAYMENTS", L"LOCAL_ONLY", kSmall),
        AddColumn(L"FB_ITEMS", L"LOCAL_ONLY", kSmall),
    };
}

std::vector<std::wstring> StatementsTo105() {
    std::vector<std::wstring> statements = {
        Create(L"FB_SYNCS", {{L"OBJECT_ID", NotNull(kInt)},
                             {L"OPERATION", NotNull(kSmall)},
                             {L"STARTED_AT", kStamp}}),
        PrimaryKey(L"FB_SYNCS"),
    };
    // Each of the four tables gets a nullable SYNC_ID with a non-cascading key to FB_SYNCS. Until
    // step 106, a sync row still referenced by them cannot be deleted.
    for (const wchar_t* table : {L"FB_INVOICES", L"FB_CLIENTS", L"FB_PAYMENTS", L"FB_ITEMS"}) {
        statements.push_back(AddColumn(table, L"SYNC_ID", kInt));
        statements.push_back(Foreign(table, std::wstring(L"FR_") + table + L"_SYNCS", L"SYNC_ID",
                                     L"FB_SYNCS", Rule::None));
    }
    return statements;
}

// Each key is dropped and then re-added under the same name with ON DELETE CASCADE, in pairs, so a
// name never exists twice. Every name listed must already exist. The four FR_*_SYNCS keys from
// step 105 become cascading, so from here on deleting a sync row also deletes the clients,
// invoices, items and payments that carry its id.
std::vector<std::wstring> StatementsTo106() {
    struct Key {
        const wchar_t* table;
        const wchar_t* name;
        const wchar_t* column;
        const wchar_t* referenced;
    };
    const Key keys[] = {
        {L"ACCOUNTS", L"FK_ACCOUNTS_OBJ", L"OBJECT_ID", L"OBJECTS"},
        {L"ACCOUNT_LOGINS", L"FK_ACCOUNT_LOGINS_ACCOUNTS", L"ACCOUNT_ID", L"ACCOUNTS"},
        {L"ACCOUNT_LOGINS", L"FK_ACCOUNT_LOGINS_BIN_SETT", L"BIN_SETTINGS_ID", L"BIN_SETTINGS"},
        {L"BIN_SETTINGS", L"FK_BIN_SETTINGS_OBJ", L"OBJECT_ID", L"OBJECTS"},
        {L"FB_CLIENTS", L"FR_FB_CLIENTS_SYNCS", L"SYNC_ID", L"FB_SYNCS"},
        {L"FB_INVOICES", L"FR_FB_INVOICES_SYNCS", L"SYNC_ID", L"FB_SYNCS"},
        {L"FB_ITEMS", L"FR_FB_ITEMS_SYNCS", L"SYNC_ID", L"FB_SYNCS"},
        {L"FB_PAYMENTS", L"FR_FB_PAYMENTS_SYNCS", L"SYNC_ID", L"FB_SYNCS"},
        {L"SETTINGS", L"FK_SETTINGS_OBJ", L"OBJECT_ID", L"OBJECTS"},
    };
    std::vector<std::wstring> statements;
    for (const Key& key : keys) {
        statements.push_back(Drop(key.table, key.name));
        statements.push_back(Foreign(key.table, key.name, key.column, key.referenced));
    }
    return statements;
}

std::vector<std::wstring> StatementsTo107() {
    // GOTO_LINKS uses Var rather than Uni for its text columns, so they take the database's
    // default character set.
    return {
        Create(L"GOTO_LINKS", {{L"OBJECT_ID", NotNull(kInt)},
                               {L"ACCOUNT_ID", NotNull(kInt)},
                               {L"GOTO_NAME", NotNull(Var(50))},
                               {L"GOTO_LINK", NotNull(Var(500))}}),
        PrimaryKey(L"GOTO_LINKS"),
        ObjectKey(L"GOTO_LINKS"),
        Foreign(L"GOTO_LINKS", L"FR_GOTO_LINKS_ACCOUNTS", L"ACCOUNT_ID", L"ACCOUNTS"),
    };
}

// Unlike step 102, PROJECT_ID and TIME_ENTRY_ID are unique on their own, not per account.
// FB_PROJECTS and FB_TASKS are created before FB_PROJECT_TASKS and FB_TIME_ENTRIES, whose keys
// point at both. All four keys to FB_SYNCS cascade, and FB_DATE is kept as ten characters of text,
// not as a timestamp.
std::vector<std::wstring> StatementsTo108() {
    return {
        Create(L"FB_PROJECTS", {{L"OBJECT_ID", NotNull(kInt)},
                                {L"ACCOUNT_ID", NotNull(kInt)},
                                {L"PROJECT_ID", NotNull(Var(50))},
                                {L"CLIENT_ID", kInt},
                                {L"SYNC_ID", kInt},
                                {L"PROJECT_NAME", UniNotNull(255)},
                                {L"BILL_METHOD", UniNotNull(20)},
                                {L"RATE", kDouble},
                                {L"DESCRIPTION", Uni(2000)},
                                {L"LOCAL_ONLY", kSmall}}),
        PrimaryKey(L"FB_PROJECTS"),
        Unique(L"FB_PROJECTS", L"UQ_FB_PROJECTS_PROJECT_ID", L"PROJECT_ID"),
        ObjectKey(L"FB_PROJECTS"),
        Foreign(L"FB_PROJECTS", L"FR_FB_PROJECTS_ACCOUNTS", L"ACCOUNT_ID", L"ACCOUNTS"),
        Foreign(L"FB_PROJECTS", L"FR_FB_PROJECTS_CLIENTS", L"CLIENT_ID", L"FB_CLIENTS"),
        Foreign(L"FB_PROJECTS", L"FR_FB_PROJECTS_SYNCS", L"SYNC_ID", L"FB_SYNCS"),
        Create(L"FB_TASKS", {{L"OBJECT_ID", NotNull(kInt)},
                             {L"ACCOUNT_ID", NotNull(kInt)},
                             {L"TASK_ID", NotNull(Var(50))},
                             {L"SYNC_ID", kInt},
                             {L"TASK_NAME", UniNotNull(255)},
                             {L"BILLABLE", NotNull(kSmall)},
                             {L"RATE", kDouble},
                             {L"DESCRIPTION", Uni(2000)},
                             {L"LOCAL_ONLY", kSmall}}),
        PrimaryKey(L"FB_TASKS"),
        // The name says PROJECT_ID but the key covers TASK_ID; the name is part of the stored schema.
        Unique(L"FB_TASKS", L"UQ_FB_TASKS_PROJECT_ID", L"TASK_ID"),
        ObjectKey(L"FB_TASKS"),
        Foreign(L"FB_TASKS", L"FR_FB_TASKS_ACCOUNTS", L"ACCOUNT_ID", L"ACCOUNTS"),
        Foreign(L"FB_TASKS", L"FR_FB_TASKS_SYNCS", L"SYNC_ID", L"FB_SYNCS"),
        Create(L"FB_PROJECT_TASKS", {{L"OBJECT_ID", NotNull(kInt)},
                                     {L"PROJECT_ID", NotNull(kInt)},
                                     {L"TASK_ID", NotNull(kInt)},
                                     {L"SYNC_ID", kInt},
                                     {L"LOCAL_ONLY", kSmall}}),
        PrimaryKey(L"FB_PROJECT_TASKS"),
        ObjectKey(L"FB_PROJECT_TASKS"),
        Foreign(L"FB_PROJECT_TASKS", L"FR_FB_PROJECT_TASKS_PROJECTS", L"PROJECT_ID", L"FB_PROJECTS"),
        Foreign(L"FB_PROJECT_TASKS", L"FR_FB_PROJECT_TASKS_TASKS", L"TASK_ID", L"FB_TASKS"),
        Foreign(L"FB_PROJECT_TASKS", L"FR_FB_PROJECT_TASKS_SYNCS", L"SYNC_ID", L"FB_SYNCS"),
        Create(L"FB_TIME_ENTRIES", {{L"OBJECT_ID", NotNull(kInt)},
                                    {L"ACCOUNT_ID", NotNull(kInt)},
                                    {L"TIME_ENTRY_ID", NotNull(Var(50))},
                                    {L"PROJECT_ID", NotNull(kInt)},
                                    {L"TASK_ID", NotNull(kInt)},
                                    {L"SYNC_ID", kInt},
                                    {L"HOURS", kDouble},
                                    {L"NOTES", Uni(2000)},
                                    {L"FB_DATE", Var(10)},
                                    {L"LOCAL_ONLY", kSmall}}),
        PrimaryKey(L"FB_TIME_ENTRIES"),
        Unique(L"FB_TIME_ENTRIES", L"UQ_FB_TIME_ENTRIES_TIMEENTRY_ID", L"TIME_ENTRY_ID"),
        ObjectKey(L"FB_TIME_ENTRIES"),
        Foreign(L"FB_TIME_ENTRIES", L"FR_FB_TIME_ENTRIES_ACCOUNTS", L"ACCOUNT_ID", L"ACCOUNTS"),
        Foreign(L"FB_TIME_ENTRIES", L"FR_FB_TIME_ENTRIES_FB_PROJECTS", L"PROJECT_ID", L"FB_PROJECTS"),
        Foreign(L"FB_TIME_ENTRIES", L"FR_FB_TIME_ENTRIES_FB_TASKS", L"TASK_ID", L"FB_TASKS"),
        Foreign(L"FB_TIME_ENTRIES", L"FR_FB_TIME_ENTRIES_SYNCS", L"SYNC_ID", L"FB_SYNCS"),
    };
}

// Besides its keys to OBJECTS and ACCOUNTS, TIME_COUNTERS has no foreign keys. The database
// therefore does not check PROJECT_ID, TASK_ID or CLIENT_ID against any table, and deleting a
// project leaves its counters in place.
std::vector<std::wstring> StatementsTo109() {
    return {
        Create(L"TIME_COUNTERS", {{L"OBJECT_ID", NotNull(kInt)},
                                  {L"ACCOUNT_ID", NotNull(kInt)},
                                  {L"PROJECT_ID", kInt},
                                  {L"TASK_ID", kInt},
                                  {L"CLIENT_ID", kInt},
                                  {L"NOTES", Uni(2000)},
                                  {L"ORIGINAL_START_TIME", NotNull(kStamp)},
                                  {L"START_TIME", NotNull(kStamp)},
                                  {L"LAST_ACTIVE_TIME", NotNull(kStamp)},
                                  {L"TIME_COUNTER_STATUS", NotNull(kSmall)}}),
        PrimaryKey(L"TIME_COUNTERS"),
        ObjectKey(L"TIME_COUNTERS"),
        Foreign(L"TIME_COUNTERS", L"FR_TIME_COUNTERS_ACCOUNTS", L"ACCOUNT_ID", L"ACCOUNTS"),
    };
}

}  // namespace schema_steps
