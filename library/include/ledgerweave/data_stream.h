#pragma once
// A provider's channel for reading and writing accounting objects.

namespace quillmere::ledgerWeave {

class Object;
class ObjectProviderData;
class RequestParams;

// Implemented by the connector libraries and by the local store. Every operation reports a
// failure by throwing (as a rule a std::wstring message). A stream is never deleted by its
// user: it is given back with Release, after which it must not be used.
class DataStream {
public:
    virtual ~DataStream();
    // Writes the object's current values (read through its accessors) to the provider, creating
    // the entity there when it has no service id yet. A stream may write the service id into
    // field 1 of both layers; Object::Save commits it. The result carries nothing.
    virtual int Save(Object* object) = 0;
    // Removes the entity at the provider. The result carries nothing.
    virtual int Delete(Object* object) = 0;
    // Fills the object's loaded layer with what params selects.
    virtual void Load(Object* object, RequestParams* params) = 0;
    // A new, empty data layer for that object type; the object that receives it owns it.
    virtual ObjectProviderData* CreateProviderData(int objectType) = 0;
    // Gives the stream back to the library that made it.
    virtual void Release() = 0;

protected:
    DataStream() = default;
    DataStream(const DataStream&) = default;
    DataStream& operator=(const DataStream&) = default;
};

}  // namespace quillmere::ledgerWeave
