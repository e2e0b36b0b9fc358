#pragma once
// The online data stream of one FreshBooks account.

#include <map>
#include <string>

#include "api_client.h"
#include "ledgerweave/data_stream.h"

namespace tallyport {

// A project's task id to rate, as the service holds them.
using TaskRates = std::map<std::wstring, std::wstring>;

// Loads, saves and deletes the clients, projects, tasks, time entries and the staff record of
// the program through the XML API. Its only changing state is its client's pool of kept-alive
// connections, which guards itself, so two threads may use it at once. Every failure is thrown as a std::wstring message; a failed load
// or save leaves the object's layers as they were.
class TallyStream final : public quillmere::ledgerWeave::DataStream {
public:
    explicit TallyStream(ApiClient client);

    int Save(quillmere::ledgerWeave::Object* object) override;
    int Delete(quillmere::ledgerWeave::Object* object) override;
    void Load(quillmere::ledgerWeave::Object* object, quillmere::ledgerWeave::RequestParams* params) override;
    quillmere::ledgerWeave::ObjectProviderData* CreateProviderData(int objectType) override;
    void Release() override;

    // A first request (staff.current): throws when the service refuses the account or token.
    void CheckAccess() const;

private:
    ~TallyStream() override = default;

    TaskRates ProjectTaskRates(const std::wstring& projectId) const;

    int SaveObject(quillmere::ledgerWeave::Object& object) const;
    void DeleteObject(quillmere::ledgerWeave::Object& object) const;
    void LoadObject(quillmere::ledgerWeave::Object& object, quillmere::ledgerWeave::RequestParams* params) const;
    template <class Step>
    auto Guarded(Step step) const;

    ApiClient client_;
};

}  // namespace tallyport
