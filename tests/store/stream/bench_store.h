#pragma once
// A store file of its own for a benchmark: made from the base script in a fresh temporary folder,
// upgraded to the current schema, with a local-store connection over the offline stream; the
// folder goes when the object does.

#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "ledgerweave/connection.h"
#include "store/db/object.h"
#include "store/db/session.h"
#include "store/schema/schema_upgrade.h"
#include "store/schema/store_sql.h"
#include "store/stream/freshbooks_stream.h"

namespace benchstore {

class StreamStore {
public:
    // prefix names the temporary folder ("hg-stream-bench-"); the process id is added.
    explicit StreamStore(const std::string& prefix)
        : folder_(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
        namespace lw = quillmere::ledgerWeave;
        std::filesystem::create_directories(folder_);
        const std::filesystem::path file = folder_ / "store.fdb";
        StoreSql::GetInstance();
        DatabaseSession::CreateDatabaseFile(file, MemoryDatabaseSettings::DefaultPassword());
        DatabaseSession::GetDatabasePathOverride() = file.string();
        if (CheckSchemaVersion() != SchemaCurrent)
            throw std::runtime_error("schema not current");
        lw::DataStream* stream = lw::Freshbooks::GetFreshbooksStream(L"Bench", L"me");
        connection_ = std::make_unique<lw::Connection>(stream, stream, 5, L"Bench", L"me");
    }

    ~StreamStore() {
        connection_.reset();
        StoreSql::GetInstance().ReleaseDatabase();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    StreamStore(const StreamStore&) = delete;
    StreamStore& operator=(const StreamStore&) = delete;

    quillmere::ledgerWeave::Connection& Connection() { return *connection_; }

    // Saves a new object of the type with the given fields (index 0) through the stream.
    void Save(int type, std::initializer_list<std::pair<int, std::wstring>> fields) {
        auto object = connection_->CreateObject(type);
        for (const auto& [field, text] : fields)
            object->GetWriteData()->SetValue(field, 0, text);
        object->Save();
    }

private:
    std::filesystem::path folder_;
    std::unique_ptr<quillmere::ledgerWeave::Connection> connection_;
};

}  // namespace benchstore
