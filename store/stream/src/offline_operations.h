#pragma once
// The three data operations of the offline stream, by object type. They run inside the stream's
// lock and transaction, for the account's OBJECT_ID, and throw on failure.

#include <string>

#include "ledgerweave/object.h"
#include "ledgerweave/request_params.h"

namespace quillmere::ledgerWeave::Freshbooks::detail {

bool SavesType(int type);
bool DeletesType(int type);
bool LoadsType(int type);

// Writes the object's row (and its lines or task links); answers its service id (a tax: its name).
std::wstring SaveObject(const Object& object, int type, long account);
void DeleteObject(const Object& object, int type, long account);
// Fills the object's loaded layer; the layers have been emptied.
void LoadObject(Object& object, int type, long account, const FreshbooksParams& params);

// An entity whose row the stream fills column by column; touching the row marks it modified.
template <class E>
class Editable : public E {
public:
    using E::E;
    typename E::RowType& Row() {
        this->SetModified(true);
        return this->row_;
    }
};

}  // namespace quillmere::ledgerWeave::Freshbooks::detail
