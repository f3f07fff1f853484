#pragma once

#include "content/models/playable_source.h"
#include "platform/json/json.h"
#include "platform/containers/ordered_map.h"
#include "platform/preferences/preferences.h"
#include "playback/tracks/language_pref.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

// The remembered audio and subtitle choices: one per title (all episodes of a series
// share one) and a global one that every title without its own choice falls back to.
// Kept in the preference store under two keys, written through on every change, and
// shared by all local profiles. Live channels and radio stations have no title key.
// UI thread only; not change-notifying (the cloud sync hears of local saves through
// onPersisted).
class PlaybackLanguageRepository {
public:
    static constexpr const char *kGlobalKey = "tesk.lang.global.v1";
    static constexpr const char *kPerKeyKey = "tesk.lang.perkey.v1";

    static PlaybackLanguageRepository &instance();

    // `preferences` null: the process-wide store (looked up at initialisation).
    explicit PlaybackLanguageRepository(Preferences *preferences = nullptr);

    // The title key of a source: "series:" + normalised series title when it has one,
    // otherwise "movie:" + normalised title; empty for live and radio sources.
    static QString keyFor(const PlayableSource &source);

    // Reads both stored keys once. An unreadable part stops the reading; what was
    // read before it stays.
    QCoro::Task<> initialize();
    bool isInitialized() const { return m_initialized; }

    // The choice stored for `key`, else the global one. Memory only.
    LanguagePref resolve(const QString &key) const;

    // Stores `pref` for `key` (when not empty) and makes it the global default, then
    // writes both keys and runs onPersisted. A failed write is dropped quietly
    // (memory keeps the change, the hook does not run).
    QCoro::Task<> saveForContent(QString key, LanguagePref pref);

    // {"global": choice, "perKey": {key: choice, ...}}.
    Json exportPayload() const;

    // Merges a remote payload: per-key choices missing here are added (local ones
    // win); the remote global replaces the local one when `remoteIsNewer`, or when the
    // local one is empty. Writes when anything changed, without running onPersisted.
    // Throws std::runtime_error when "perKey" or "global" is present but not an
    // object, or a per-key choice has a member of the wrong kind; choices merged
    // before that stay in memory.
    QCoro::Task<> applyRemote(Json payload, bool remoteIsNewer);
    // Forgets every choice and writes that, without running onPersisted (another cloud
    // account's choices are about to come in).
    QCoro::Task<> clear();

    // Run after every successful local persist (set by the cloud sync).
    static std::function<void()> onPersisted;

    const LanguagePref &global() const { return m_global; }
    const OrderedMap<QString, LanguagePref> &perKey() const { return m_perKey; }

private:
    Preferences &store() const;
    void readStored();
    bool writeBoth();

    Preferences *m_preferences;
    bool m_initialized = false;
    LanguagePref m_global;
    OrderedMap<QString, LanguagePref> m_perKey;
};

} // namespace tesk
