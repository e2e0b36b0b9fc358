/*
 * Declares typed views of invoice, item, tax, payment, staff and Blinksale invoice data on top of
 * the two-layer Object store. Each class names its field numbers in an enum and maps its getters
 * to reads by the object read rule and its setters to writes into the changes layer. Indexed lists
 * are fields keyed by (field, index), and a separate count field gives their length. The
 * collection classes read items from the loaded layer only. Instances come from
 * Connection::Create<T>(), which passes each class's kType to the factory, and must be destroyed
 * before that connection.
 */
#pragma once
// Invoices with their lines, items, taxes, payments, the staff record, and the Blinksale invoices.
// Same layer rules and field kinds as the work objects (work_objects.h).

#include <string>

#include "ledgerweave/object.h"

namespace quillmere::ledgerWeave {

class FreshbooksInvoice : public Object {
public:
    // Connection::Create<FreshbooksInvoice>() passes this id (6) to CreateObject, which builds
    // both data layers for it.
    static constexpr int kType = kFreshbooksInvoice;
    enum Field : int {
        // kLocalId, kUrl and kLocalOnly are only read through this class; none of them has a
        // setter here.
        kLocalId = 0, kInvoiceId, kClientId, kAmount, kStatus, kDate, kPoNumber, kDiscount, kNotes,
        kTerms, kUrl, kOrganization, kFirstName, kLastName, kPStreet1, kPStreet2, kPCity, kPState,
        kPCountry, kPCode,
        // The lines, indexed 0 .. LineCount-1.
        kLineAmount, kLineName, kLineDescription, kLineUnitCost, kLineQuantity, kLineTax1Name,
        // The nine line fields run from 20 to 28.
        kLineTax2Name, kLineTax1Percent, kLineTax2Percent,
        // These come out as 29, 30, 31 and 32, so all per-line fields stay below the count field.
        kLineCount, kLinesModified, kLocalOnly, kSyncId,
        // "1" asks the saving stream for the first / second invoice action.
        kAction100 = 100, kAction101 = 101,
    };
    // The object keeps this pointer and gets its layers from the connection's streams, so the
    // connection must outlive it.
    explicit FreshbooksInvoice(Connection* connection) : Object(connection) {}
    int GetType() const override;

    // ReadLong turns an empty field into 0, so an invoice whose field 0 was never filled reports
    // local id 0.
    long GetLocalId() const { return ReadLong(kLocalId); }
    // Every getter returns the changes layer's value once that key has been written, else the
    // loaded value, so an unsaved SetClientId shows here at once.
    std::wstring GetInvoiceId() const { return ReadValue(kInvoiceId); }
    std::wstring GetClientId() const { return ReadValue(kClientId); }
    std::wstring GetAmount() const { return ReadValue(kAmount); }
    std::wstring GetStatus() const { return ReadValue(kStatus); }
    std::wstring GetDate() const { return ReadValue(kDate); }
    std::wstring GetPoNumber() const { return ReadValue(kPoNumber); }
    std::wstring GetDiscount() const { return ReadValue(kDiscount); }
    std::wstring GetNotes() const { return ReadValue(kNotes); }
    std::wstring GetTerms() const { return ReadValue(kTerms); }
    std::wstring GetUrl() const { return ReadValue(kUrl); }
    std::wstring GetOrganization() const { return ReadValue(kOrganization); }
    std::wstring GetFirstName() const { return ReadValue(kFirstName); }
    std::wstring GetLastName() const { return ReadValue(kLastName); }
    std::wstring GetPStreet1() const { return ReadValue(kPStreet1); }
    std::wstring GetPStreet2() const { return ReadValue(kPStreet2); }
    std::wstring GetPCity() const { return ReadValue(kPCity); }
    std::wstring GetPState() const { return ReadValue(kPState); }
    std::wstring GetPCountry() const { return ReadValue(kPCountry); }
    std::wstring GetPCode() const { return ReadValue(kPCode); }
    // True only for the exact text "1"; "true", "yes" or an empty field all read as false.
    bool IsLocalOnly() const { return ReadFlag(kLocalOnly); }
    long GetSyncId() const { return ReadLong(kSyncId); }

    // WriteServiceId writes field 1 without marking the object modified, so after only this call
    // IsModified() is still false.
    void SetInvoiceId(const std::wstring& v) { WriteServiceId(v); }
    // The other text setters store the text exactly as given, with no number or date formatting,
    // and mark the object modified.
    void SetClientId(const std::wstring& v) { WriteText(kClientId, 0, v); }
    void SetAmount(const std::wstring& v) { WriteText(kAmount, 0, v); }
    void SetStatus(const std::wstring& v) { WriteText(kStatus, 0, v); }
    void SetDate(const std::wstring& v) { WriteText(kDate, 0, v); }
    void SetPoNumber(const std::wstring& v) { WriteText(kPoNumber, 0, v); }
    void SetDiscount(const std::wstring& v) { WriteText(kDiscount, 0, v); }
    void SetNotes(const std::wstring& v) { WriteText(kNotes, 0, v); }
    void SetTerms(const std::wstring& v) { WriteText(kTerms, 0, v); }
    void SetOrganization(const std::wstring& v) { WriteText(kOrganization, 0, v); }
    void SetFirstName(const std::wstring& v) { WriteText(kFirstName, 0, v); }
    void SetLastName(const std::wstring& v) { WriteText(kLastName, 0, v); }
    void SetPStreet1(const std::wstring& v) { WriteText(kPStreet1, 0, v); }
    void SetPStreet2(const std::wstring& v) { WriteText(kPStreet2, 0, v); }
    void SetPCity(const std::wstring& v) { WriteText(kPCity, 0, v); }
    void SetPState(const std::wstring& v) { WriteText(kPState, 0, v); }
    void SetPCountry(const std::wstring& v) { WriteText(kPCountry, 0, v); }
    void SetPCode(const std::wstring& v) { WriteText(kPCode, 0, v); }
    // Stored as "%ld" text, so 42 becomes "42". GetSyncId parses it back, and an empty field gives
    // 0.
    void SetSyncId(long v) { WriteLong(kSyncId, 0, v); }

    int GetLineCount() const { return ReadCount(kLineCount); }
    // Line getters follow the same read rule per (field, i) key, so an edited line shows its
    // unsaved values.
    std::wstring GetLineAmount(int i) const { return ReadValue(kLineAmount, i); }
    std::wstring GetLineName(int i) const { return ReadValue(kLineName, i); }
    std::wstring GetLineDescription(int i) const { return ReadValue(kLineDescription, i); }
    std::wstring GetLineUnitCost(int i) const { return ReadValue(kLineUnitCost, i); }
    std::wstring GetLineQuantity(int i) const { return ReadValue(kLineQuantity, i); }
    std::wstring GetLineTax1Name(int i) const { return ReadValue(kLineTax1Name, i); }
    std::wstring GetLineTax2Name(int i) const { return ReadValue(kLineTax2Name, i); }
    std::wstring GetLineTax1Percent(int i) const { return ReadValue(kLineTax1Percent, i); }
    std::wstring GetLineTax2Percent(int i) const { return ReadValue(kLineTax2Percent, i); }

    // Each line setter also marks the lines changed.
    void SetLineAmount(int i, const std::wstring& v) { WriteLine(kLineAmount, i, v); }
    void SetLineName(int i, const std::wstring& v) { WriteLine(kLineName, i, v); }
    void SetLineDescription(int i, const std::wstring& v) { WriteLine(kLineDescription, i, v); }
    // Unlike the text line setters, the value is formatted here, so 12.5 is stored as "12.50" and
    // 3 as "3.00".
    void SetLineUnitCost(int i, double v);   // "%.2f"
    void SetLineQuantity(int i, double v);   // "%.2f"
    void SetLineTax1Name(int i, const std::wstring& v) { WriteLine(kLineTax1Name, i, v); }
    void SetLineTax2Name(int i, const std::wstring& v) { WriteLine(kLineTax2Name, i, v); }
    void SetLineTax1Percent(int i, const std::wstring& v) { WriteLine(kLineTax1Percent, i, v); }
    void SetLineTax2Percent(int i, const std::wstring& v) { WriteLine(kLineTax2Percent, i, v); }

    // Makes a free line at the position (-1: at the end), moving the later lines up; returns its
    // index. Moved lines keep unit cost and quantity with two decimals.
    int InsertLine(int position);
    // Removes the line at 0 <= position < GetLineCount(), moving the later lines down.
    void RemoveLine(int position);

    // Writes "1" into field 100 (101) and saves the invoice; throws what Save throws.
    void SaveWithField100();
    // If Save throws, nothing is committed: the "1" stays in the changes layer and IsModified()
    // stays true.
    void SaveWithField101();

private:
    void WriteLine(int field, int i, const std::wstring& v);
    void WriteLineCount(int count);
    void CopyLine(int from, int to);
    void ClearLine(int i);
};

// Item fields start at 1, so amount is field 5 here but field 3 on FreshbooksInvoice; keys cannot
// be copied across by number. Only the loaded layer is read, so the list shows what the last Load
// put there.
class FreshbooksInvoices : public Object {
public:
    static constexpr int kType = kFreshbooksInvoices;
    enum Field : int { kInvoiceId = 1, kClientId, kOrganization, kStatus, kAmount, kDate };
    explicit FreshbooksInvoices(Connection* connection) : Object(connection) {}
    int GetType() const override;

    // GetCount counts items by field 1 (the id), while GetCount100 counts by field 100 of the same
    // loaded layer.
    int GetCount() const { return ItemCount(1); }
    int GetCount100() const { return ItemCount(100); }
    // i is the item's position in the loaded list, from 0 to GetCount()-1.
    std::wstring GetInvoiceId(int i) const { return ItemValue(kInvoiceId, i); }
    std::wstring GetClientId(int i) const { return ItemValue(kClientId, i); }
    std::wstring GetOrganization(int i) const { return ItemValue(kOrganization, i); }
    std::wstring GetStatus(int i) const { return ItemValue(kStatus, i); }
    std::wstring GetAmount(int i) const { return ItemValue(kAmount, i); }
    std::wstring GetDate(int i) const { return ItemValue(kDate, i); }
    // Index of the first item whose id equals the text, ignoring case; -1 when none.
    int FindById(const std::wstring& id) const;
};

// Fields 1 to 6 match FreshbooksItems' numbering (for example, kName is 2 in both), and fields 7
// and 8 are added for local state.
class FreshbooksItem : public Object {
public:
    static constexpr int kType = kFreshbooksItem;
    enum Field : int {
        kLocalId = 0, kItemId, kName, kDescription, kUnitCost, kQuantity, kInventory, kLocalOnly, kSyncId,
    };
    explicit FreshbooksItem(Connection* connection) : Object(connection) {}
    int GetType() const override;

    long GetLocalId() const { return ReadLong(kLocalId); }
    std::wstring GetItemId() const { return ReadValue(kItemId); }
    std::wstring GetName() const { return ReadValue(kName); }
    std::wstring GetDescription() const { return ReadValue(kDescription); }
    // Unit cost and quantity are plain text here, stored as given, unlike the invoice line setters
    // that format a double.
    std::wstring GetUnitCost() const { return ReadValue(kUnitCost); }
    std::wstring GetQuantity() const { return ReadValue(kQuantity); }
    std::wstring GetInventory() const { return ReadValue(kInventory); }
    bool IsLocalOnly() const { return ReadFlag(kLocalOnly); }
    long GetSyncId() const { return ReadLong(kSyncId); }

    // Like the other service id setters, this writes field 1 without marking the object modified.
    void SetItemId(const std::wstring& v) { WriteServiceId(v); }
    void SetName(const std::wstring& v) { WriteText(kName, 0, v); }
    void SetDescription(const std::wstring& v) { WriteText(kDescription, 0, v); }
    void SetUnitCost(const std::wstring& v) { WriteText(kUnitCost, 0, v); }
    void SetQuantity(const std::wstring& v) { WriteText(kQuantity, 0, v); }
    void SetInventory(const std::wstring& v) { WriteText(kInventory, 0, v); }
    void SetSyncId(long v) { WriteLong(kSyncId, 0, v); }
};

// AddItem writes into the loaded layer rather than the changes layer, so the getters and FindById
// see the new item at once without Save. Reset, which clears the loaded layer, removes it again.
class FreshbooksItems : public Object {
public:
    static constexpr int kType = kFreshbooksItems;
    enum Field : int { kItemId = 1, kName, kDescription, kUnitCost, kQuantity, kInventory };
    explicit FreshbooksItems(Connection* connection) : Object(connection) {}
    int GetType() const override;

    int GetCount() const { return ItemCount(1); }
    int GetCount100() const { return ItemCount(100); }
    std::wstring GetItemId(int i) const { return ItemValue(kItemId, i); }
    std::wstring GetName(int i) const { return ItemValue(kName, i); }
    std::wstring GetDescription(int i) const { return ItemValue(kDescription, i); }
    std::wstring GetUnitCost(int i) const { return ItemValue(kUnitCost, i); }
    std::wstring GetQuantity(int i) const { return ItemValue(kQuantity, i); }
    std::wstring GetInventory(int i) const { return ItemValue(kInventory, i); }
    // Index of the first item whose id equals the text, ignoring case; -1 when none.
    int FindById(const std::wstring& id) const;
    // Appends an item directly to the loaded layer.
    void AddItem(const std::wstring& id, const std::wstring& name, const std::wstring& description,
                 const std::wstring& unitCost, const std::wstring& quantity,
                 const std::wstring& inventory);
};

// A tax has no id: its name is its key.
class FreshbooksTax : public Object {
public:
    static constexpr int kType = kFreshbooksTax;
    // Name is field 1, the slot other classes use for their service id, but it is set through
    // WriteText like any other value.
    enum Field : int { kName = 1, kPercent = 2 };
    explicit FreshbooksTax(Connection* connection) : Object(connection) {}
    int GetType() const override;

    std::wstring GetName() const { return ReadValue(kName); }
    // An empty percent field reads as 0.0.
    double GetPercent() const { return ReadDouble(kPercent); }
    // Renaming goes through WriteText, so unlike the service id setters it marks the tax modified.
    void SetName(const std::wstring& v) { WriteText(kName, 0, v); }
    // Rounded to two decimals on the way in, so 8.5 is stored as "8.50" and GetPercent reads it
    // back as 8.5.
    void SetPercent(double v) { WriteMoney(kPercent, 0, v); }
};

class FreshbooksTaxes : public Object {
public:
    static constexpr int kType = kFreshbooksTaxes;
    // Same numbering as FreshbooksTax, so each item's name is field 1 and its percent field 2.
    enum Field : int { kName = 1, kPercent = 2 };
    explicit FreshbooksTaxes(Connection* connection) : Object(connection) {}
    int GetType() const override;

    // Counts items by field 1, the name.
    int GetCount() const { return ItemCount(1); }
    std::wstring GetName(int i) const { return ItemValue(kName, i); }
    double GetPercent(int i) const;
    // Index of the first item whose name equals the text, ignoring case; -1 when none.
    int FindByName(const std::wstring& name) const;
};

class FreshbooksPayment : public Object {
public:
    static constexpr int kType = kFreshbooksPayment;
    enum Field : int {
        // These come out as kClientId 2, kInvoiceId 3, kDate 4, kAmount 5, kPaymentType 6, kNotes
        // 7, kLocalOnly 8 and kSyncId 9.
        kLocalId = 0, kPaymentId, kClientId, kInvoiceId, kDate, kAmount, kPaymentType, kNotes,
        kLocalOnly, kSyncId,
    };
    explicit FreshbooksPayment(Connection* connection) : Object(connection) {}
    int GetType() const override;

    long GetLocalId() const { return ReadLong(kLocalId); }
    std::wstring GetPaymentId() const { return ReadValue(kPaymentId); }
    std::wstring GetClientId() const { return ReadValue(kClientId); }
    std::wstring GetInvoiceId() const { return ReadValue(kInvoiceId); }
    std::wstring GetDate() const { return ReadValue(kDate); }
    std::wstring GetAmount() const { return ReadValue(kAmount); }
    std::wstring GetPaymentType() const { return ReadValue(kPaymentType); }
    std::wstring GetNotes() const { return ReadValue(kNotes); }
    bool IsLocalOnly() const { return ReadFlag(kLocalOnly); }
    long GetSyncId() const { return ReadLong(kSyncId); }

    // Writes field 1 without marking the payment modified.
    void SetPaymentId(const std::wstring& v) { WriteServiceId(v); }
    void SetClientId(const std::wstring& v) { WriteText(kClientId, 0, v); }
    void SetInvoiceId(const std::wstring& v) { WriteText(kInvoiceId, 0, v); }
    void SetDate(const std::wstring& v) { WriteText(kDate, 0, v); }
    void SetAmount(const std::wstring& v) { WriteText(kAmount, 0, v); }
    void SetPaymentType(const std::wstring& v) { WriteText(kPaymentType, 0, v); }
    void SetNotes(const std::wstring& v) { WriteText(kNotes, 0, v); }
    void SetSyncId(long v) { WriteLong(kSyncId, 0, v); }
};

// Item fields numbered differently from the single payment's.
class FreshbooksPayments : public Object {
public:
    static constexpr int kType = kFreshbooksPayments;
    // For example, amount is field 7 here against 5 on FreshbooksPayment, and invoice id is 2 here
    // against 3.
    enum Field : int { kPaymentId = 1, kInvoiceId, kDate, kPaymentType, kNotes, kClientId, kAmount };
    explicit FreshbooksPayments(Connection* connection) : Object(connection) {}
    int GetType() const override;

    int GetCount() const { return ItemCount(1); }
    // Counts loaded items by field 100 instead of field 1.
    int GetCount100() const { return ItemCount(100); }
    std::wstring GetPaymentId(int i) const { return ItemValue(kPaymentId, i); }
    std::wstring GetInvoiceId(int i) const { return ItemValue(kInvoiceId, i); }
    std::wstring GetDate(int i) const { return ItemValue(kDate, i); }
    std::wstring GetPaymentType(int i) const { return ItemValue(kPaymentType, i); }
    std::wstring GetNotes(int i) const { return ItemValue(kNotes, i); }
    std::wstring GetClientId(int i) const { return ItemValue(kClientId, i); }
    std::wstring GetAmount(int i) const { return ItemValue(kAmount, i); }
};

// The staff record of the connected user; fields 1 and 2 are carried without further meaning.
class FreshbooksStaff : public Object {
public:
    static constexpr int kType = kFreshbooksStaff;
    explicit FreshbooksStaff(Connection* connection) : Object(connection) {}
    int GetType() const override;

    // Read by the object read rule: the changes layer wins if field 1 was ever written, else the
    // loaded value is used.
    std::wstring GetField1() const { return ReadValue(1); }
    std::wstring GetField2() const { return ReadValue(2); }
};

// One Blinksale invoice; the library carries its fields by number only. Three indexed lists:
// fields 25-29 counted by field 30, field 32 counted by field 35, fields 37-42 counted by field 43.
class BlinksaleInvoice : public Object {
public:
    static constexpr int kType = kBlinksaleInvoice;
    explicit BlinksaleInvoice(Connection* connection) : Object(connection) {}
    int GetType() const override;

    // Scalar getters cover fields 1 to 12, 14 to 24, 36 and 44.
    std::wstring GetField1() const { return ReadValue(1); }
    std::wstring GetField2() const { return ReadValue(2); }
    std::wstring GetField3() const { return ReadValue(3); }
    std::wstring GetField4() const { return ReadValue(4); }
    std::wstring GetField5() const { return ReadValue(5); }
    std::wstring GetField6() const { return ReadValue(6); }
    std::wstring GetField7() const { return ReadValue(7); }
    std::wstring GetField8() const { return ReadValue(8); }
    std::wstring GetField9() const { return ReadValue(9); }
    std::wstring GetField10() const { return ReadValue(10); }
    std::wstring GetField11() const { return ReadValue(11); }
    std::wstring GetField12() const { return ReadValue(12); }
    std::wstring GetField14() const { return ReadValue(14); }
    std::wstring GetField15() const { return ReadValue(15); }
    std::wstring GetField16() const { return ReadValue(16); }
    std::wstring GetField17() const { return ReadValue(17); }
    std::wstring GetField18() const { return ReadValue(18); }
    std::wstring GetField19() const { return ReadValue(19); }
    std::wstring GetField20() const { return ReadValue(20); }
    std::wstring GetField21() const { return ReadValue(21); }
    std::wstring GetField22() const { return ReadValue(22); }
    std::wstring GetField23() const { return ReadValue(23); }
    std::wstring GetField24() const { return ReadValue(24); }
    std::wstring GetField36() const { return ReadValue(36); }
    std::wstring GetField44() const { return ReadValue(44); }
    // Only fields 5, 12 and 14 to 23 have setters; each one marks the invoice modified and stores
    // the text unformatted.
    void SetField5(const std::wstring& v) { WriteText(5, 0, v); }
    void SetField12(const std::wstring& v) { WriteText(12, 0, v); }
    void SetField14(const std::wstring& v) { WriteText(14, 0, v); }
    void SetField15(const std::wstring& v) { WriteText(15, 0, v); }
    void SetField16(const std::wstring& v) { WriteText(16, 0, v); }
    void SetField17(const std::wstring& v) { WriteText(17, 0, v); }
    void SetField18(const std::wstring& v) { WriteText(18, 0, v); }
    void SetField19(const std::wstring& v) { WriteText(19, 0, v); }
    void SetField20(const std::wstring& v) { WriteText(20, 0, v); }
    void SetField21(const std::wstring& v) { WriteText(21, 0, v); }
    void SetField22(const std::wstring& v) { WriteText(22, 0, v); }
    void SetField23(const std::wstring& v) { WriteText(23, 0, v); }

    // The count is read from field 30: the changes layer's once (30, 0) has been written, else the
    // loaded layer's.
    int GetCount30() const { return ReadCount(30); }
    // The item setters below write only their own field, so after filling items 0 to 2 the caller
    // sets this to 3 itself.
    void SetField30(long count) { WriteLong(30, 0, count); }
    std::wstring GetField25(int i) const { return ReadValue(25, i); }
    std::wstring GetField26(int i) const { return ReadValue(26, i); }
    std::wstring GetField27(int i) const { return ReadValue(27, i); }
    std::wstring GetField28(int i) const { return ReadValue(28, i); }
    std::wstring GetField29(int i) const { return ReadValue(29, i); }
    void SetField25(int i, const std::wstring& v) { WriteText(25, i, v); }
    // Formatted "%.2f", so 19.9 is stored as "19.90"; field 28 is formatted the same way.
    void SetField26(int i, double v) { WriteMoney(26, i, v); }
    void SetField27(int i, const std::wstring& v) { WriteText(27, i, v); }
    void SetField28(int i, double v) { WriteMoney(28, i, v); }
    // Stores the words "true" or "false", not "1". Read it back as text through GetField29,
    // because the "1"-only flag rule would not apply.
    void SetField29(int i, bool v) { WriteText(29, i, v ? L"true" : L"false"); }

    // Field 32 is a read-only list; valid indexes run from 0 to GetCount35()-1.
    int GetCount35() const { return ReadCount(35); }
    std::wstring GetField32(int i) const { return ReadValue(32, i); }

    // Fields 37 to 42 form a read-only list sized by field 43.
    int GetCount43() const { return ReadCount(43); }
    std::wstring GetField37(int i) const { return ReadValue(37, i); }
    std::wstring GetField38(int i) const { return ReadValue(38, i); }
    std::wstring GetField39(int i) const { return ReadValue(39, i); }
    std::wstring GetField40(int i) const { return ReadValue(40, i); }
    std::wstring GetField41(int i) const { return ReadValue(41, i); }
    std::wstring GetField42(int i) const { return ReadValue(42, i); }
};

// Collection of Blinksale invoices: items counted by field 2 (not 1); twelve text fields per item.
class BlinksaleInvoices : public Object {
public:
    static constexpr int kType = kBlinksaleInvoices;
    explicit BlinksaleInvoices(Connection* connection) : Object(connection) {}
    int GetType() const override;

    // Items are read from the loaded layer only, and the count is taken from field 2.
    int GetCount() const { return ItemCount(2); }
    // Each getter returns field 1 to 12 of item i from the last Load; unsaved writes never show
    // here.
    std::wstring GetField1(int i) const { return ItemValue(1, i); }
    std::wstring GetField2(int i) const { return ItemValue(2, i); }
    std::wstring GetField3(int i) const { return ItemValue(3, i); }
    std::wstring GetField4(int i) const { return ItemValue(4, i); }
    std::wstring GetField5(int i) const { return ItemValue(5, i); }
    std::wstring GetField6(int i) const { return ItemValue(6, i); }
    std::wstring GetField7(int i) const { return ItemValue(7, i); }
    std::wstring GetField8(int i) const { return ItemValue(8, i); }
    std::wstring GetField9(int i) const { return ItemValue(9, i); }
    std::wstring GetField10(int i) const { return ItemValue(10, i); }
    std::wstring GetField11(int i) const { return ItemValue(11, i); }
    std::wstring GetField12(int i) const { return ItemValue(12, i); }
};

}  // namespace quillmere::ledgerWeave
