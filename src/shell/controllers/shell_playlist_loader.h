#pragma once

#include "playlist/index/playlist_index_feed.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace tesk {

// The answer of a check of the active playlist against its server: whether it changed,
// when it was last updated, the previous and remote sizes and, when the new body could be
// compared, the entries added and removed per section (already summed up as texts).
struct ShellUpdateCheck {
    enum class Status { upToDate, updateAvailable, unknown, notApplicable };
    Status status = Status::unknown;
    std::optional<QDateTime> lastUpdated;
    std::optional<qint64> previousBytes;
    std::optional<qint64> remoteBytes;
    struct Deltas {
        QString addedSummary;   // "3 canales · 1 película"; empty when nothing was added
        QString removedSummary; // the same for removed entries
        bool isEmpty() const { return addedSummary.isEmpty() && removedSummary.isEmpty(); }
    };
    std::optional<Deltas> deltas;
};

// What the shell reads of the playlist loader: its load state, the message of a failed
// or empty load, whether no playlist is configured, and whether the remote list changed.
// The playlist loader provider answers it; until it is plugged in the shell uses
// BundledCatalogLoader. Emits changed() after each change.
class ShellPlaylistLoader : public QObject {
    Q_OBJECT
public:
    enum class State { idle, loading, success, empty, error };
    using QObject::QObject;

    virtual State state() const = 0;
    // The message of the last load (error and empty states).
    virtual std::optional<QString> message() const = 0;
    virtual bool noPlaylistConfigured() const = 0;
    virtual bool changeDetected() const = 0;

    // The text of the load state ("Cargando…", "Actualizando…", …), translated.
    virtual QString statusLabel() const { return {}; }

    // Whether the active playlist changed on its server; never fails (unknown instead).
    virtual QCoro::Task<ShellUpdateCheck> checkActivePlaylistForUpdates();
    virtual void clearPlaylistChangeFlag() {}
    // The user's reload; ends in success, empty or error with message().
    virtual QCoro::Task<> refreshPlaylist();
    // Stores the active list's current probe as the refresh baseline; never fails.
    virtual QCoro::Task<> syncProbeBaselineFromHead();

    bool isLoading() const { return state() == State::loading; }
    // The loader's message while it is in its error state.
    std::optional<QString> errorMessage() const
    {
        return state() == State::error ? message() : std::nullopt;
    }

signals:
    void changed();
};

// The stand-in loader: indexes the free catalogue packaged with the program, so that the
// shell has content before the real loader is plugged in.
class BundledCatalogLoader : public ShellPlaylistLoader {
    Q_OBJECT
public:
    // Indexes into the root's index (rootIndexIntake), or into `index`.
    explicit BundledCatalogLoader(QObject *parent);
    BundledCatalogLoader(QObject *parent, IndexIntake index);

    State state() const override { return m_state; }
    std::optional<QString> message() const override { return m_message; }
    bool noPlaylistConfigured() const override { return false; }
    bool changeDetected() const override { return false; }
    QCoro::Task<> refreshPlaylist() override;

private:
    void start();

    void setState(State state, std::optional<QString> message = std::nullopt);

    IndexIntake m_index;
    State m_state = State::idle;
    std::optional<QString> m_message;
};

} // namespace tesk
