/*
 * Implements invoice line editing on top of Object's pending layer. Each line field is a field
 * number with the line index as its item, every line edit also sets a lines-modified mark, and
 * inserts and removes shift lines one at a time through CopyLine and ClearLine. It also gives the
 * billing classes their type codes, adds id and name lookups over loaded collections, and offers
 * two saves that first set an action field.
 */
#include "ledgerweave/billing_objects.h"

#include "platform/numbers.h"

namespace quillmere::ledgerWeave {

namespace {
// Value written into kLinesModified whenever a line or the line count changes.
const wchar_t kLinesModifiedMark[] = L"lines_modified";
}

int FreshbooksInvoice::GetType() const { return kType; }
int FreshbooksInvoices::GetType() const { return kType; }
int FreshbooksItem::GetType() const { return kType; }
int FreshbooksItems::GetType() const { return kType; }
int FreshbooksTax::GetType() const { return kType; }
int FreshbooksTaxes::GetType() const { return kType; }
int FreshbooksPayment::GetType() const { return kType; }
int FreshbooksPayments::GetType() const { return kType; }
int FreshbooksStaff::GetType() const { return kType; }
int BlinksaleInvoice::GetType() const { return kType; }
int BlinksaleInvoices::GetType() const { return kType; }

// Every line edit also writes the mark, so the pending set shows that the line list changed even
// when only one cell was edited.
void FreshbooksInvoice::WriteLine(int field, int i, const std::wstring& v) {
    WriteText(field, i, v);
    WriteText(kLinesModified, 0, kLinesModifiedMark);
}

void FreshbooksInvoice::SetLineUnitCost(int i, double v) {
    WriteLine(kLineUnitCost, i, platform::FormatFixed2(v));
}

void FreshbooksInvoice::SetLineQuantity(int i, double v) {
    WriteLine(kLineQuantity, i, platform::FormatFixed2(v));
}

void FreshbooksInvoice::WriteLineCount(int count) {
    WriteLong(kLineCount, 0, count);
    WriteText(kLinesModified, 0, kLinesModifiedMark);
}

// Unit cost and quantity pass through ParseDouble and then FormatFixed2 again, so they are copied
// as re-formatted numbers rather than as the stored text.
void FreshbooksInvoice::CopyLine(int from, int to) {
    SetLineAmount(to, GetLineAmount(from));
    SetLineName(to, GetLineName(from));
    SetLineDescription(to, GetLineDescription(from));
    SetLineUnitCost(to, platform::ParseDouble(GetLineUnitCost(from)));
    SetLineQuantity(to, platform::ParseDouble(GetLineQuantity(from)));
    SetLineTax1Name(to, GetLineTax1Name(from));
    SetLineTax2Name(to, GetLineTax2Name(from));
    SetLineTax1Percent(to, GetLineTax1Percent(from));
    SetLineTax2Percent(to, GetLineTax2Percent(from));
}

// Unit cost and quantity are written as the formatted zero; the other fields become the empty
// text.
void FreshbooksInvoice::ClearLine(int i) {
    SetLineAmount(i, L"");
    SetLineName(i, L"");
    SetLineDescription(i, L"");
    SetLineUnitCost(i, 0.0);
    SetLineQuantity(i, 0.0);
    SetLineTax1Name(i, L"");
    SetLineTax2Name(i, L"");
    SetLineTax1Percent(i, L"");
    SetLineTax2Percent(i, L"");
}

int FreshbooksInvoice::InsertLine(int position) {
    const int n = GetLineCount();
    WriteLineCount(n + 1);
    // Returning here keeps the loop from running down to k = -1 and clearing a line at index -1.
    if (position == -1)
        return n;
    for (int k = n - 1; k >= position; --k)
        CopyLine(k, k + 1);
    ClearLine(position);
    return position;
}

void FreshbooksInvoice::RemoveLine(int position) {
    const int n = GetLineCount();
    for (int k = position + 1; k < n; ++k)
        CopyLine(k, k - 1);
    ClearLine(n - 1);
    WriteLineCount(n - 1);
}

void FreshbooksInvoice::SaveWithField100() {
    // Set straight in the pending set, bypassing WriteText; Save's commit then moves it into the
    // committed set along with the other changes.
    GetWriteData()->SetValue(kAction100, 0, L"1");
    Save();
}

void FreshbooksInvoice::SaveWithField101() {
    GetWriteData()->SetValue(kAction101, 0, L"1");
    Save();
}

int FreshbooksInvoices::FindById(const std::wstring& id) const {
    return FindItemNoCase(kInvoiceId, id);
}

int FreshbooksItems::FindById(const std::wstring& id) const {
    return FindItemNoCase(kItemId, id);
}

void FreshbooksItems::AddItem(const std::wstring& id, const std::wstring& name,
                              const std::wstring& description, const std::wstring& unitCost,
                              const std::wstring& quantity, const std::wstring& inventory) {
    // Appends item i = GetCount() straight into the loaded collection layer, which stores at once;
    // the write layer is not touched.
    ObjectProviderData* loaded = GetReadData();
    const int i = GetCount();
    loaded->SetValue(kItemId, i, id);
    loaded->SetValue(kName, i, name);
    loaded->SetValue(kDescription, i, description);
    loaded->SetValue(kUnitCost, i, unitCost);
    loaded->SetValue(kQuantity, i, quantity);
    loaded->SetValue(kInventory, i, inventory);
}

// Parses the loaded percent text with ParseDouble.
double FreshbooksTaxes::GetPercent(int i) const {
    return platform::ParseDouble(ItemValue(kPercent, i));
}

int FreshbooksTaxes::FindByName(const std::wstring& name) const {
    return FindItemNoCase(kName, name);
}

}  // namespace quillmere::ledgerWeave
