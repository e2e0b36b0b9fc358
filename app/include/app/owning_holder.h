#pragma once
// An owning pointer to one object, deleted through its virtual destructor when the holder goes
// (or when it is reset).

#include <memory>

template <class T>
class OwningHolder {
public:
    OwningHolder() = default;
    OwningHolder(const OwningHolder&) = delete;
    OwningHolder& operator=(const OwningHolder&) = delete;

    // Takes ownership; a previously held object is deleted.
    void Set(T* object) { held_.reset(object); }
    T* Get() const { return held_.get(); }
    // Hands the object back and forgets it.
    T* Release() { return held_.release(); }
    // Deletes the held object now.
    void Reset() { held_.reset(); }

private:
    std::unique_ptr<T> held_;
};
