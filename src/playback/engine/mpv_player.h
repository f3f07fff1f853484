#pragma once

#include "playback/engine/mpv_engine.h"
#include "playback/engine/mpv_pending.h"
#include "playback/engine/mpv_track.h"
#include "playback/engine/pending_seek.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

struct mpv_event;

namespace tesk {

class ClockTimer;

// How a player's core is set up; fixed for the player's life.
struct MpvPlayerConfig {
    // "libmpv" draws through a render context (MpvVideoItem, MpvSoftwareRenderer);
    // "null" decodes without drawing (headless use).
    QString videoOutput = QStringLiteral("libmpv");
    // Empty: the engine's own choice. "null" plays silently at real speed.
    QString audioOutput;
    // Stay on the last frame at the end of a file instead of unloading it, so a
    // film can be sought back after it ended ("eof-reached" turns true).
    bool keepOpen = false;
    // Decoder choice at start; empty leaves the engine's default. Can be changed
    // later with setMpvPropertyWaiting("hwdec", ...).
    QString hwdec;
    // Lowest level of the engine's log lines delivered by logMessage(): "no", "fatal",
    // "error", "warn", "info", "v", "debug", "trace".
    QString logLevel = QStringLiteral("warn");
    // The certificate authorities (a PEM file) that the servers of https streams and
    // external subtitles must be vouched for by. Empty leaves them to the engine's TLS
    // library, which then reads the system's own store. Certificates are checked
    // whatever this names: a panel's stream address carries the user's name and
    // password, and must reach no server but the one it names.
    QString tlsCaFile = systemCaFile();

    // The system's bundle of certificate authorities; empty where there is none to
    // name (on Windows the TLS library reads the system's store itself).
    static QString systemCaFile();
};

// The engine's answer to a command or property call.
struct MpvReply {
    int error = 0;  // mpv error code; negative on failure
    QVariant result;
    bool ok() const { return error >= 0; }
    QString errorText() const;
};

struct MpvOpenOptions {
    // Request header fields, each "Name: value". A "User-Agent" field becomes the
    // engine's user agent; the others are sent as they are.
    QStringList httpHeaders;
    // Load without starting playback (play() starts it).
    bool startPaused = false;
    // Position to start at, in seconds; none starts at the beginning.
    std::optional<double> startSeconds;
};

enum class MpvOpenStatus {
    Loaded,     // the engine has opened the file and knows its tracks
    Failed,     // the engine could not open it (error says why)
    Superseded, // a newer open or a stop replaced it before it finished
    Closed,     // the player went away first
};

struct MpvOpenResult {
    MpvOpenStatus status = MpvOpenStatus::Failed;
    int error = 0; // mpv error code when Failed
    bool ok() const { return status == MpvOpenStatus::Loaded; }
    QString errorText() const;
};

enum class MpvEndReason { Eof, Stop, Quit, Error, Redirect, Unknown };

struct MpvEndFile {
    MpvEndReason reason = MpvEndReason::Unknown;
    int error = 0; // mpv error code when reason is Error
    QString errorText;
    qint64 entryId = 0;
};

struct MpvLogMessage {
    QString level;  // "error", "warn", ...
    QString prefix; // the engine module, e.g. "ffmpeg", "cplayer"
    QString text;   // without the trailing newline
};

enum class MpvSeekMode { Absolute, Relative };

// Whether opens may reach the engine yet. A core whose video output is "libmpv"
// initialises video when a file loads; a file that loads before the render context
// exists gets no picture at all. The video output (MpvVideoItem) therefore declares
// itself Pending when it takes the player, and Ready once its render context exists;
// opens made in between are held and sent on Ready.
enum class MpvVideoOutputState { None, Pending, Ready };

// One libmpv core behind a Qt object that lives on the UI thread.
//
// Calls never wait on the network: opens, seeks, stops and sub-adds are sent as
// asynchronous commands whose replies arrive as awaitable tasks, and the engine's
// events are drained on the owner's thread from mpv's wakeup callback. Destroying the
// player returns at once; the core is torn down in the background (MpvEngine).
class MpvPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Players are made by the player controllers")
public:
    // Creates and starts the core on the calling thread (a few to tens of
    // milliseconds; create() keeps that off the UI thread).
    explicit MpvPlayer(MpvPlayerConfig config = {}, QObject *parent = nullptr);
    ~MpvPlayer() override;

    // The same player, its core created and started on a worker thread.
    static QCoro::Task<std::unique_ptr<MpvPlayer>> create(MpvPlayerConfig config);

    // False when the core could not be created or initialised; every call then
    // fails with MPV_ERROR_UNINITIALIZED and opens end Failed.
    bool isValid() const { return m_engine != nullptr; }
    MpvEngineRef engine() const { return m_engine; }
    const MpvPlayerConfig &config() const { return m_config; }

    // Opens `url`, replacing what plays. Completes once the engine has loaded the
    // file (tracks and duration known) or failed to; an open still running when the
    // next open or stop comes completes as Superseded.
    QCoro::Task<MpvOpenResult> open(QString url, MpvOpenOptions options = {});
    bool hasPendingOpen() const { return m_open.has_value(); }

    // The engine's core is busy for tens of milliseconds at a time while it opens,
    // seeks or reconnects, and a call that waits for it keeps the UI thread waiting
    // as long. So changes the player makes itself (play, pause, track choice, the
    // settings of an open) are sent without waiting, in order, and what they set is
    // known at once: "pause", "aid" and "sid" read through observedValue() give the
    // value set, and the engine's reports of them from before the change are dropped
    // until it has taken the change.
    void play();
    void pause();
    // From the engine's reports ("pause" is always observed), never waits.
    bool isPaused() const;
    QCoro::Task<MpvReply> seek(double seconds, MpvSeekMode mode = MpvSeekMode::Absolute);
    // The target of the last absolute seek sent, until the engine reports a position
    // from after it (see PendingSeek): until then "time-pos" still tells the old one.
    std::optional<double> pendingSeekTarget() const { return m_pendingSeek.target(); }
    // Unloads the current file; a pending open completes as Superseded.
    QCoro::Task<MpvReply> stop();

    int setVolume(double percent);

    // Track ids as the engine takes them: a track number, "auto" or "no". Completes
    // once the engine has taken the choice.
    QCoro::Task<MpvReply> selectAudioTrack(QString id);
    QCoro::Task<MpvReply> selectSubtitleTrack(QString id);
    // Adds an external subtitle file (any address the engine can open) and selects it
    // unless `select` is false.
    QCoro::Task<MpvReply> addSubtitle(QString url, QString title = {}, QString lang = {}, bool select = true);

    // Completes once every file the engine has open, or is opening, when it takes this
    // request has been closed: at once when it is idle then, else at the next file
    // start or idle it reports. A file's demuxers pick up option changes on their own
    // threads, when they next look, so a change's reply does not mean that a demuxer
    // made before it has stopped acting on the old value; once closed, none can.
    QCoro::Task<> filesClosed();

    // Engine properties in their node form (see MpvNodeBuilder for the mapping): a
    // QString, bool, integer, double, or a list (node array, e.g. header fields).
    QCoro::Task<MpvReply> setMpvPropertyAsync(QString name, QVariant value);

    // Calls that wait for the core to answer. The core is busy for tens of
    // milliseconds at a time (opens, seeks, reconnects), so these are for workers,
    // tools and tests, never for the UI thread: controllers read observedValue().
    int setMpvPropertyWaiting(const QString &name, const QVariant &value);
    // Invalid QVariant when the property is unavailable.
    QVariant mpvPropertyWaiting(const QString &name) const;
    // The engine's text form ("no"/"yes" for flags); empty when unavailable.
    QString mpvPropertyTextWaiting(const QString &name) const;
    QList<MpvTrack> tracksWaiting() const;
    double volumeWaiting() const;

    // Any engine command, e.g. {"frame-step"}, as an asynchronous call.
    QCoro::Task<MpvReply> command(QVariantList args);

    // propertyChanged(name, value) fires for an observed property on every change
    // (and once right after observing). Observing a name twice has no extra effect.
    void observe(const QString &name);
    void unobserve(const QString &name);
    // The last value the engine reported for an observed property, or the player's
    // own change of it (invalid before either). Unlike mpvPropertyWaiting() it never waits
    // for the engine, so the UI thread reads it freely.
    QVariant observedValue(const QString &name) const { return m_observedValues.value(name); }

    void setLogLevel(const QString &level);

    // See MpvVideoOutputState. Held opens go to the engine when the state becomes
    // Ready or None, or, should the output never get its render context (a view that
    // is never shown), after kVideoOutputWaitMs.
    void setVideoOutputState(MpvVideoOutputState state);
    MpvVideoOutputState videoOutputState() const { return m_videoOutputState; }
    static constexpr qint64 kVideoOutputWaitMs = 5000;

signals:
    void startFile(qint64 entryId);
    void fileLoaded();
    void playbackRestart();
    void endFile(const tesk::MpvEndFile &info);
    void seekStarted();
    void videoReconfigured();
    void audioReconfigured();
    // The engine has nothing loaded and waits for a file.
    void idle();
    void logMessage(const tesk::MpvLogMessage &message);
    void propertyChanged(const QString &name, const QVariant &value);

private:
    // A core started for a player, with what the player asks it once.
    struct StartedEngine {
        MpvEngineRef engine; // null when libmpv refused
        QString defaultUserAgent;
    };
    MpvPlayer(MpvPlayerConfig config, StartedEngine started, QObject *parent);
    // Creates and initialises a core for `config`. Any thread, after useNumericCLocale().
    static StartedEngine startEngine(const MpvPlayerConfig &config);
    static void useNumericCLocale();
    void attach(StartedEngine started);

    struct PendingOpen {
        MpvPending<MpvOpenResult> outcome;
        QString url;
        MpvOpenOptions options;
        quint64 requestId = 0; // command reply id once sent
        qint64 entryId = 0;    // playlist entry once the engine took it
    };

    static void onWakeup(void *context);
    void drainEvents();
    // False when a slot deleted the player while the event was delivered.
    bool handleEvent(const mpv_event &event);
    void handleCommandReply(quint64 id, int error, const QVariant &result);
    void handleEndFile(const MpvEndFile &info, qint64 insertedEntryId);
    void sendOpen();
    // Sends a property change to the engine; its answer is not waited for.
    void setPropertyWithoutWaiting(const QString &name, const QVariant &value);
    // A change of an observed property made by the player itself (see play()).
    MpvPending<MpvReply> setOwnProperty(const QString &name, const QVariant &value);
    void finishOpen(MpvOpenStatus status, int error = 0);
    MpvPending<MpvReply> startCommand(const QVariantList &args);
    MpvPending<MpvReply> startSetProperty(const QString &name, const QVariant &value);
    void trackReply(quint64 id, int sendResult, MpvPending<MpvReply> &pending);
    quint64 nextRequestId() { return ++m_lastRequestId; }

    MpvPlayerConfig m_config;
    MpvEngineRef m_engine;
    std::atomic<bool> m_drainQueued{false};
    quint64 m_lastRequestId = 0;
    QHash<quint64, MpvPending<MpvReply>> m_replies;
    std::optional<PendingOpen> m_open;
    qint64 m_startedEntryId = 0; // playlist entry of the last start-file
    qint64 m_loadedEntryId = 0;  // playlist entry of the last file-loaded
    // The last entry that ended before it loaded, with how it ended, for an open
    // whose command reply (and so its entry id) comes after the entry's events.
    std::optional<std::pair<qint64, MpvOpenResult>> m_lastFailedEntry;
    QHash<QString, quint64> m_observed;
    QHash<QString, QVariant> m_observedValues;
    // What the engine last reported of each observed property, also while a change
    // of the player's own makes its reports wait: a refused change falls back to it.
    QHash<QString, QVariant> m_reportedValues;
    // The player's own property changes the engine has not answered yet: request id
    // to name, and the latest request per name.
    QHash<quint64, QString> m_ownChanges;
    QHash<QString, quint64> m_latestOwnChange;
    PendingSeek m_pendingSeek;
    quint64 m_idleObservation = 0;
    // filesClosed(): its idle check (request id) until the engine answers, then, when
    // a file was open, the wait for the next file start or idle.
    QHash<quint64, MpvPending<bool>> m_closeChecks;
    QList<MpvPending<bool>> m_closeWaits;
    void completeCloseWaits();
    QString m_defaultUserAgent;
    MpvVideoOutputState m_videoOutputState = MpvVideoOutputState::None;
    ClockTimer *m_videoOutputWait = nullptr;
};

} // namespace tesk
