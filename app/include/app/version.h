#pragma once

#include <string>

// The program's version as "major.minor.build.revision", for example "2.1.0.15".
std::wstring GetProgramVersion();

// The dotted text of four version numbers (decimal, no leading zeros).
std::wstring FormatProgramVersion(int major, int minor, int build, int revision);
