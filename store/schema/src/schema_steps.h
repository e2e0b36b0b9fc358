#pragma once
// The statement texts of the schema upgrade steps (internal to the schema library).

#include <string>
#include <vector>

namespace schema_steps {

std::vector<std::wstring> StatementsTo101();
std::vector<std::wstring> StatementsTo102();
std::vector<std::wstring> StatementsTo103();
std::vector<std::wstring> StatementsTo104();
std::vector<std::wstring> StatementsTo105();
std::vector<std::wstring> StatementsTo106();
std::vector<std::wstring> StatementsTo107();
std::vector<std::wstring> StatementsTo108();
std::vector<std::wstring> StatementsTo109();

}  // namespace schema_steps
