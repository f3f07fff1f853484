#pragma once

#include "platform/storage/keychain_secure_store.h"

namespace tesk::testing {

// The playlist sources in the keyring, which every program the window tests start
// shares, kept as they were before a test: put back when it ends, or removed when there
// were none, so a list the test seeds is not found by the tests after it. Setting them
// aside also removes them for the test, whose program then starts with none.
class KeyringSourcesKept {
public:
    enum class During { kept, setAside };
    explicit KeyringSourcesKept(During during = During::kept);
    ~KeyringSourcesKept();
    KeyringSourcesKept(const KeyringSourcesKept &) = delete;
    KeyringSourcesKept &operator=(const KeyringSourcesKept &) = delete;

private:
    KeychainSecureStore m_keyring;
    SecureStoreResult m_before;
};

} // namespace tesk::testing
