// A second process for the hand-over tests: it uses the database file named on its command line
// and obeys one command per line on its standard input, answering one line each.
//   usage: store_db_handover_child <database file> <hand-over folder> <session name or -> <time-out ms>
//          store_db_handover_child --create <database file>
//   exec      run a statement in a transaction of its own          -> "ok" or "error <message>"
//   begin     open a transaction and keep it (does not give up)    -> "ok" or "error <message>"
//   commit    commit the kept transaction                          -> "ok" or "error <message>"
//   attached  whether the database is attached                     -> "yes" or "no"
//   saveloop  answers "looping", then adds rows, one transaction each, without a pause, until
//             it is killed (a failed save ends the loop with "error <message>")
//   quit      give the database up and end                         -> "bye"

#include "store/db/object.h"
#include "store/db/session.h"

#include "platform/text.h"

#include <clocale>
#include <iostream>
#include <memory>
#include <string>

namespace {

void Answer(const std::string& line) { std::cout << line << std::endl; }

template <typename F>
void Run(F&& f) {
    try {
        f();
        Answer("ok");
    } catch (const std::wstring& message) {
        std::string text = platform::WideToUtf8(message);
        for (char& c : text)
            if (c == '\n')
                c = ' ';
        Answer("error " + text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Like the program, which always runs under a UTF-8 locale: the database engine turns file
    // names into the locale's characters, and "C" has none for a non-ASCII folder.
    std::setlocale(LC_ALL, "C.UTF-8");
    if (argc == 3 && std::string(argv[1]) == "--create") {
        // A file made in another process: the maker's engine keeps a new file open for a while.
        try {
            DatabaseSession::CreateDatabaseFile(argv[2], MemoryDatabaseSettings::DefaultPassword());
            return 0;
        } catch (const std::wstring& message) {
            std::cerr << platform::WideToUtf8(message) << "\n";
            return 1;
        }
    }
    if (argc != 5) {
        std::cerr << "usage: store_db_handover_child <database file> <hand-over folder> <session name or -> <time-out ms>\n";
        return 64;
    }
    auto settings = std::make_shared<MemoryDatabaseSettings>();
    settings->SetDatabaseFile(platform::Utf8ToWide(argv[1]));
    DatabaseSession session;
    session.SetSettings(settings);
    session.SetHandOverFolder(argv[2]);
    if (std::string(argv[3]) != "-")
        session.SetName(platform::Utf8ToWide(argv[3]));
    session.SetHandOverTimeout(std::stoi(argv[4]));
    DatabaseSession::SetCurrent(&session);

    std::unique_ptr<TransactionScope> kept;
    Answer("ready");
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "exec") {
            Run([&] {
                TransactionScope scope;
                session.ExecuteSql(L"UPDATE SETTINGS SET SETT_VALUE = SETT_VALUE WHERE SETT_FIELD = ?",
                                   ibase::ibParams().Text(L"version"));
                scope.Commit();
            });
        } else if (command == "begin") {
            Run([&] { kept = std::make_unique<TransactionScope>(); });
        } else if (command == "commit") {
            Run([&] {
                kept->Commit();
                kept.reset();
            });
        } else if (command == "saveloop") {
            Answer("looping");
            for (;;) {
                try {
                    TransactionScope scope;
                    session.ExecuteSql(L"INSERT INTO OBJECTS (CREATED_ON, MODIFIED_ON) VALUES (?, ?)",
                                       ibase::ibParams().Timestamp(LocalTimeNow()).Timestamp(LocalTimeNow()));
                    scope.Commit();
                } catch (const std::wstring& message) {
                    Answer("error " + platform::WideToUtf8(message));
                    break;
                }
            }
        } else if (command == "attached") {
            Answer(session.IsAttached() ? "yes" : "no");
        } else if (command == "quit") {
            kept.reset();
            session.ReleaseDatabase();
            Answer("bye");
            return 0;
        } else {
            Answer("error unknown command");
        }
    }
    return 0;
}
