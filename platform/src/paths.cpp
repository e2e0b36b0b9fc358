/*
 * Converts between wide text and filesystem paths, taking the path's native bytes as UTF-8.
 */
#include "platform/paths.h"

#include "platform/text.h"

namespace platform {

std::filesystem::path PathFromText(std::wstring_view text) { return std::filesystem::path(WideToUtf8(text)); }

std::wstring PathText(const std::filesystem::path& path) { return Utf8ToWide(path.native()); }

}  // namespace platform
