/*
 * Loads a shared library by absolute path with all symbols bound at once and kept local, and
 * requires it to export a function that returns an ordinal table. Entries are then found by index
 * in that table or by name.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>
#include <string>

#include "platform/paths.h"
#include "platform/text.h"

namespace platform {
namespace {

std::wstring LastLoaderError() {
    const char* error = dlerror();
    return error ? Utf8ToWide(error) : std::wstring(L"unknown error");
}

}  // namespace

SharedLibrary::SharedLibrary(const std::filesystem::path& absolutePath) : path_(absolutePath) {
    const std::wstring shown = PathText(path_);
    if (!path_.is_absolute())
        throw L"Library path is not absolute: " + shown;

    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw L"Cannot load library " + shown + L": " + LastLoaderError();

    // Clears any earlier loader error before dlsym.
    dlerror();
    const auto tableFunction = reinterpret_cast<HgOrdinalTableFunction>(dlsym(handle_, kOrdinalTableSymbol));
    table_ = tableFunction ? tableFunction() : nullptr;
    if (!table_) {
        // The handle is closed so that a failed constructor leaves nothing loaded.
        dlclose(handle_);
        handle_ = nullptr;
        throw L"Library " + shown + L" has no ordinal table";
    }
}

SharedLibrary::~SharedLibrary() {
    if (handle_)
        dlclose(handle_);
}

void* SharedLibrary::Ordinal(unsigned n) const {
    // Index 0 and any index at or past count give null.
    if (n == 0 || n >= table_->count || !table_->entries)
        return nullptr;
    return table_->entries[n];
}

void* SharedLibrary::Symbol(const char* name) const {
    return name ? dlsym(handle_, name) : nullptr;
}

}  // namespace platform
