#pragma once
// The program's log file ("hourGlint.log" in its data folder), where the store notes what it
// changed on its own, in the program's line format.

#include <string>

namespace stowkeeper {

// Appends one line; throws std::wstring when the file cannot be opened.
void AppendToProgramLog(const std::wstring& line);

// Makes the database session report its notices to the program's log.
void InstallProgramLog();

}  // namespace stowkeeper
