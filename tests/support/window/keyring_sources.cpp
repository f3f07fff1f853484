/*
 * Reads the stored sources on construction and writes them back, or removes the entry, on
 * destruction. Each keyring task is waited for, so the change is finished before the test goes on.
 */
#include "support/window/keyring_sources.h"

#include "support/wait.h"

namespace tesk::testing {

namespace {

const QString kSourcesKey = QStringLiteral("tesk_playlists_v2");

} // namespace

KeyringSourcesKept::KeyringSourcesKept(During during) : m_before(tesk::testing::waitFor(m_keyring.read(kSourcesKey)))
{
    if (during == During::setAside)
        tesk::testing::waitFor(m_keyring.remove(kSourcesKey));
}

KeyringSourcesKept::~KeyringSourcesKept()
{
    if (m_before.ok())
        tesk::testing::waitFor(m_keyring.write(kSourcesKey, m_before.value));
    else
        tesk::testing::waitFor(m_keyring.remove(kSourcesKey));
}

} // namespace tesk::testing
