#include "app/version.h"

std::wstring FormatProgramVersion(int major, int minor, int build, int revision) {
    return std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(build) + L"." +
           std::to_wstring(revision);
}

std::wstring GetProgramVersion() {
    static const std::wstring version = FormatProgramVersion(HG_PROGRAM_VERSION_MAJOR, HG_PROGRAM_VERSION_MINOR,
                                                             HG_PROGRAM_VERSION_BUILD, HG_PROGRAM_VERSION_REVISION);
    return version;
}
