#pragma once

#include <string>

// The folder of the running program, ending in "/"; empty when the system does not tell it.
std::wstring GetModuleFolder();
