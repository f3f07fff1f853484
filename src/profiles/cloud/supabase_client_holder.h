#pragma once

#include "profiles/cloud/backend_client.h"

#include <QCoro/QCoroTask>

namespace tesk {

class SupabaseClient;

// Sets up the backend client once at start (the start-up step `backendClient`). The
// backend is a build setting (TESK_BACKEND_URL, TESK_BACKEND_ANON_KEY), empty by
// default: then, or when the address is neither https nor http to the loopback
// address, the client is not made, `ready` stays false and nothing is ever sent. A
// failed start is not retried.
class SupabaseClientHolder {
public:
    // The build's configuration; later calls do nothing.
    static QCoro::Task<> init();
    // The same with a given configuration (tests and tools).
    static QCoro::Task<> init(BackendConfig config);

    static BackendConfig buildConfig();
    static bool initAttempted();
    static bool ready();
    // The client when ready, else null.
    static SupabaseClient *clientOrNull();

    // Forgets the client so a test can start again.
    static void resetForTests();
};

} // namespace tesk
