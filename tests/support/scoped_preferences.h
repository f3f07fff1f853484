#pragma once

#include "core/platform/preferences.h"

#include <QTemporaryDir>

#include <memory>

namespace tesk::testing {

// A preference store in a fresh folder, installed as the process-wide store for the
// lifetime of the guard. reopen() starts a new store over the same file, as a restart would.
class ScopedPreferences {
public:
    ScopedPreferences() : m_store(std::make_unique<Preferences>(filePath())) { Preferences::setInstance(m_store.get()); }
    ~ScopedPreferences() { Preferences::setInstance(nullptr); }

    Preferences &store() { return *m_store; }
    Preferences *operator->() { return m_store.get(); }
    QString filePath() const { return m_dir.filePath(QStringLiteral("preferences.json")); }

    void reopen()
    {
        auto next = std::make_unique<Preferences>(filePath());
        Preferences::setInstance(next.get());
        m_store = std::move(next);
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_store;
};

} // namespace tesk::testing
