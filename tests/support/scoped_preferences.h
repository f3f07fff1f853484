#pragma once

#include "platform/preferences/preferences.h"

#include <QTemporaryDir>

#include <memory>

namespace tesk::testing {

// A preference store in a fresh folder, installed as the process-wide store for the
// lifetime of the guard. reopen() starts a new store over the same file, as a restart would.
class ScopedPreferences {
public:
    ScopedPreferences() : m_store(std::make_unique<Preferences>(path())) { Preferences::setInstance(m_store.get()); }
    ~ScopedPreferences() { Preferences::setInstance(nullptr); }

    Preferences &store() { return *m_store; }
    Preferences *operator->() { return m_store.get(); }
    // The file, once the store's pending writes have landed (a test reads it next).
    QString filePath() const { return m_store->filePath(); }

    void reopen()
    {
        auto next = std::make_unique<Preferences>(path());
        Preferences::setInstance(next.get());
        m_store = std::move(next);
    }

private:
    QString path() const { return m_dir.filePath(QStringLiteral("preferences.json")); }

    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_store;
};

} // namespace tesk::testing
