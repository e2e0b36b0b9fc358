// Makes the template of new database files: an empty database at the program's schema version,
// made by the store's own base script and upgrade chain, as the store makes one without it.
//   hg_store_template <file>
#include <stdlib.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/text.h"
#include "store/schema/store_sql.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    // The engine turns file names into the locale's characters: a UTF-8 locale, as the program
    // runs under, lets it reach folders named in any script.
    std::setlocale(LC_ALL, "C.UTF-8");
    const std::filesystem::path file = argv[1];
    std::error_code ec;
    // The engine's lock files in a folder of the tool's own.
    std::string lockFolder = (std::filesystem::temp_directory_path(ec) / "hg-store-template-XXXXXX").string();
    if (ec || ::mkdtemp(lockFolder.data()) == nullptr) {
        std::fprintf(stderr, "%s: cannot make a temporary folder\n", argv[0]);
        return 1;
    }
    ::setenv("FIREBIRD_LOCK", lockFolder.c_str(), 1);
    int result = 0;
    try {
        std::filesystem::remove(file);
        StoreSql& store = StoreSql::GetInstance();
        store.BuildNewDatabase(file);
        store.ReleaseDatabase();
        // Holds nothing private: readable by everybody who may start the program.
        if (::chmod(file.c_str(), 0644) != 0)
            throw std::wstring(L"Cannot change the modes of the file.");
    } catch (const std::wstring& message) {
        std::fprintf(stderr, "%s: %s\n", argv[0], platform::WideToUtf8(message).c_str());
        result = 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        result = 1;
    }
    if (result != 0)
        std::filesystem::remove(file, ec);
    std::filesystem::remove_all(lockFolder, ec);
    return result;
}
