#pragma once
// Texts that must never reach a log file or a message box: authentication tokens and
// passwords. The connection manager registers each one it is given; every log writer and every
// error box of the program masks registered texts before the text leaves the program.

#include <string>

// Remembers a secret for the rest of the run. Texts shorter than four characters are not
// remembered: masking them would garble ordinary words without protecting anything.
void RegisterSecret(const std::wstring& secret);

// The text with every registered secret replaced by "********".
std::wstring MaskSecrets(std::wstring text);
// The same for UTF-8 text.
std::string MaskSecretsA(std::string text);
