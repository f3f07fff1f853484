/*
 * Sets up a backend client and gives access to it through static functions that share one state.
 * That state is private to this source, so starting or resetting `SupabaseClientHolder` changes
 * nothing here, and a client made there is not returned here.
 */
#include "profiles/cloud/supabase_client_provider.h"

#include "build_settings.h"
#include "profiles/cloud/supabase_client.h"
#include "content/network/web_address.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

namespace tesk {

namespace {

struct ProviderState {
    bool attempted = false;
    bool ready = false;
    QPointer<SupabaseClient> client;
};

ProviderState &state()
{
    static ProviderState value;
    return value;
}

} // namespace

BackendConfig SupabaseClientProvider::buildConfig()
{
    return {QStringLiteral(TESK_BACKEND_URL), QStringLiteral(TESK_BACKEND_ANON_KEY)};
}

QCoro::Task<> SupabaseClientProvider::init()
{
    return init(buildConfig());
}

// The configuration is taken by value, so the coroutine holds its own copy and the caller's
// temporary may go.
QCoro::Task<> SupabaseClientProvider::init(BackendConfig config)
{
    ProviderState &provider = state();
    if (provider.attempted)
        co_return;
    provider.attempted = true;
    const QUrl base(config.baseUrl.trimmed(), QUrl::StrictMode);
    // Trimmed before the test, so a setting of only spaces counts as empty.
    if (config.baseUrl.trimmed().isEmpty() || config.anonKey.trimmed().isEmpty()) {
        qInfo().noquote() << "[Tesk][Cloud] no backend in this build: the cloud account is off";
        co_return;
    }
    if (!WebAddress::isSecureOrLoopback(base)) {
        qWarning().noquote() << "[Tesk][Cloud] the backend address is neither https nor loopback: the cloud account is off";
        co_return;
    }
    // Made without a parent, so no QObject tree deletes it; here only `resetForTests` does.
    auto *client = new SupabaseClient(std::move(config), nullptr);
    provider.client = client;
    // Ready before the restore ends, so whoever hears its initial-session event finds the client.
    provider.ready = true;
    co_await client->start();
}

bool SupabaseClientProvider::initAttempted()
{
    return state().attempted;
}

bool SupabaseClientProvider::ready()
{
    return state().ready && state().client;
}

SupabaseClient *SupabaseClientProvider::clientOrNull()
{
    return ready() ? state().client.data() : nullptr;
}

void SupabaseClientProvider::resetForTests()
{
    ProviderState &provider = state();
    // Deleting null does nothing, so a reset also works after a refused configuration.
    delete provider.client.data();
    provider = ProviderState();
}

} // namespace tesk
