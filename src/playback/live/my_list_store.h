#pragma once

#include "content/models/m3u_entry.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

namespace tesk {

// The user's own list as the live full-screen player uses it: channels are kept by
// their stream address. The application library plugs in the user-content store of
// the profiles library, which this library does not link; where nothing is plugged in
// (tests, tools) the process keeps the list in memory.
class MyListStore {
public:
    virtual ~MyListStore() = default;
    virtual bool isInMyList(const QString &id) const = 0;
    // Adds or removes the entry's stream address (the favourite toggle); completes with
    // whether it is in the list afterwards.
    virtual QCoro::Task<bool> toggleFavoriteEntry(M3UEntry entry) = 0;

    // The store in use: the one set last, else the in-memory one.
    static MyListStore &instance();
    static void setInstance(MyListStore *store);
};

class InMemoryMyList : public MyListStore {
public:
    bool isInMyList(const QString &id) const override { return m_ids.contains(id); }
    QCoro::Task<bool> toggleFavoriteEntry(M3UEntry entry) override;

private:
    QSet<QString> m_ids;
};

} // namespace tesk
