/*
 * Makes the backend client from the build's configuration and hands it out. `init` checks the
 * configuration, creates the client and waits for its session restore, while `ready` and
 * `clientOrNull` read the outcome from one function-local state. Callers must expect null before
 * `init` and after a refused configuration.
 */
#include "profiles/cloud/supabase_client_holder.h"

#include "build_settings.h"
#include "profiles/cloud/supabase_client.h"
#include "content/network/web_address.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

namespace tesk {

namespace {

struct ClientState {
    bool attempted = false;
    bool ready = false;
    // Observes the client without owning it: it turns null when the client is destroyed, and
    // `ready` then reports false although the flag is still set.
    QPointer<SupabaseClient> client;
};

ClientState &state()
{
    static ClientState value;
    return value;
}

} // namespace

BackendConfig SupabaseClientHolder::buildConfig()
{
    return {QStringLiteral(TESK_BACKEND_URL), QStringLiteral(TESK_BACKEND_ANON_KEY)};
}

QCoro::Task<> SupabaseClientHolder::init()
{
    return init(buildConfig());
}

QCoro::Task<> SupabaseClientHolder::init(BackendConfig config)
{
    ClientState &provider = state();
    if (provider.attempted)
        co_return;
    // Set before the checks and the first wait, so a second call made while the restore is still
    // running returns at once instead of making another client.
    provider.attempted = true;
    const QUrl base(config.baseUrl.trimmed(), QUrl::StrictMode);
    if (config.baseUrl.trimmed().isEmpty() || config.anonKey.trimmed().isEmpty()) {
        qInfo().noquote() << "[Tesk][Cloud] no backend in this build: the cloud account is off";
        co_return;
    }
    if (!WebAddress::isSecureOrLoopback(base)) {
        qWarning().noquote() << "[Tesk][Cloud] the backend address is neither https nor loopback: the cloud account is off";
        co_return;
    }
    auto *client = new SupabaseClient(std::move(config), nullptr);
    provider.client = client;
    // Ready before the restore ends, so whoever hears its initial-session event finds the client.
    provider.ready = true;
    co_await client->start();
}

bool SupabaseClientHolder::initAttempted()
{
    return state().attempted;
}

bool SupabaseClientHolder::ready()
{
    return state().ready && state().client;
}

SupabaseClient *SupabaseClientHolder::clientOrNull()
{
    return ready() ? state().client.data() : nullptr;
}

void SupabaseClientHolder::resetForTests()
{
    ClientState &provider = state();
    delete provider.client.data();
    provider = ClientState();
}

} // namespace tesk
