#include "playback/engine/mpv_player.h"

#include "platform/debug/debug_log.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "playback/engine/mpv_node.h"

#include <QFileInfo>
#include <QPointer>

#include <mpv/client.h>

#include <clocale>
#include <utility>
#include <mutex>

namespace tesk {

namespace {

const QString kTag = QStringLiteral("[Player]");

// Events handled per turn of the event loop; the rest wait for the next turn so that
// a burst of engine events never holds up input and painting.
constexpr int kMaxEventsPerDrain = 64;

QString errorString(int error)
{
    return QString::fromUtf8(mpv_error_string(error));
}

MpvEndReason endReasonOf(mpv_end_file_reason reason)
{
    switch (reason) {
    case MPV_END_FILE_REASON_EOF:
        return MpvEndReason::Eof;
    case MPV_END_FILE_REASON_STOP:
        return MpvEndReason::Stop;
    case MPV_END_FILE_REASON_QUIT:
        return MpvEndReason::Quit;
    case MPV_END_FILE_REASON_ERROR:
        return MpvEndReason::Error;
    case MPV_END_FILE_REASON_REDIRECT:
        return MpvEndReason::Redirect;
    }
    return MpvEndReason::Unknown;
}

// A header line from a playlist is outside input: a line break inside it would let
// it add header lines of its own to the request.
QString withoutLineBreaks(QString header)
{
    header.replace(QLatin1Char('\r'), QLatin1Char(' '));
    header.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return header;
}

} // namespace

QString MpvPlayerConfig::systemCaFile()
{
#ifdef Q_OS_WIN
    // A path such as "/etc/ssl/cert.pem" names a folder any user of the machine may make.
    return {};
#else
    static const QString found = [] {
        // Debian and Ubuntu; Fedora and RHEL; openSUSE; Alpine and the BSDs.
        for (const char *path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                                 "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"}) {
            if (QFileInfo(QString::fromLatin1(path)).isFile())
                return QString::fromLatin1(path);
        }
        return QString();
    }();
    return found;
#endif
}

QString MpvReply::errorText() const
{
    return error < 0 ? errorString(error) : QString();
}

QString MpvOpenResult::errorText() const
{
    return error < 0 ? errorString(error) : QString();
}

MpvPlayer::MpvPlayer(MpvPlayerConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
    useNumericCLocale();
    attach(startEngine(m_config));
}

MpvPlayer::MpvPlayer(MpvPlayerConfig config, StartedEngine started, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
    attach(std::move(started));
}

QCoro::Task<std::unique_ptr<MpvPlayer>> MpvPlayer::create(MpvPlayerConfig config)
{
    useNumericCLocale();
    auto start = [config] { return startEngine(config); };
    StartedEngine started = co_await runInWorker(std::move(start));
    co_return std::unique_ptr<MpvPlayer>(new MpvPlayer(std::move(config), std::move(started), nullptr));
}

void MpvPlayer::useNumericCLocale()
{
    // libmpv refuses to start unless numbers are formatted with a '.', and a Qt
    // application takes the user's locale (LC_NUMERIC included) at start. The process
    // locale is set once, by the thread that makes the first player (the UI thread),
    // never from a worker: setlocale is not safe beside threads that format numbers.
    static std::once_flag once;
    std::call_once(once, [] { std::setlocale(LC_NUMERIC, "C"); });
}

MpvPlayer::StartedEngine MpvPlayer::startEngine(const MpvPlayerConfig &config)
{
    mpv_handle *handle = mpv_create();
    if (!handle) {
        DebugLog::line(kTag, QStringLiteral("libmpv could not create a core"));
        return {};
    }
    // Wrapped at once so that a failure below still releases the core.
    auto engine = std::make_shared<MpvEngine>(handle);

    using Option = std::pair<const char *, QByteArray>;
    QList<Option> options = {
        {"vo", config.videoOutput.toUtf8()},
        // The player is a plain engine: no user configuration, scripts, key bindings,
        // on-screen controller, terminal output or web-page resolvers.
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"terminal", "no"},
        {"idle", "yes"},
        {"keep-open", config.keepOpen ? "yes" : "no"},
    };
    // The engine's default trusts any certificate. Without these no core starts.
    QList<Option> certificateChecks = {{"tls-verify", "yes"}};
    if (!config.tlsCaFile.isEmpty())
        certificateChecks.append(Option{"tls-ca-file", config.tlsCaFile.toUtf8()});
    for (const auto &[name, value] : certificateChecks) {
        const int rc = mpv_set_option_string(handle, name, value.constData());
        if (rc < 0) {
            DebugLog::line(kTag, QStringLiteral("libmpv refused to check certificates (%1): %2")
                                     .arg(QString::fromUtf8(name), errorString(rc)));
            return {};
        }
    }
    if (!config.audioOutput.isEmpty())
        options.append(Option{"ao", config.audioOutput.toUtf8()});
    if (!config.hwdec.isEmpty())
        options.append(Option{"hwdec", config.hwdec.toUtf8()});
    if (config.videoOutput == QLatin1String("libmpv")) {
        // The scene graph's render thread draws the whole window; it must not sit
        // inside mpv waiting for a frame's display time.
        options.append(Option{"video-timing-offset", "0"});
    }
    for (const auto &[name, value] : options) {
        const int rc = mpv_set_option_string(handle, name, value.constData());
        if (rc < 0) {
            DebugLog::line(kTag, QStringLiteral("option %1=%2 refused: %3")
                                     .arg(QString::fromUtf8(name), QString::fromUtf8(value), errorString(rc)));
        }
    }
    const int rc = mpv_initialize(handle);
    if (rc < 0) {
        DebugLog::line(kTag, QStringLiteral("libmpv could not start: ") + errorString(rc));
        return {};
    }
    // The engine's own user agent, sent when an open names none.
    QString userAgent;
    if (char *text = mpv_get_property_string(handle, "user-agent")) {
        userAgent = QString::fromUtf8(text);
        mpv_free(text);
    }
    return {std::move(engine), userAgent};
}

void MpvPlayer::attach(StartedEngine started)
{
    if (!started.engine)
        return;
    m_engine = std::move(started.engine);
    m_defaultUserAgent = std::move(started.defaultUserAgent);
    mpv_handle *handle = m_engine->handle();
    setLogLevel(m_config.logLevel);
    m_idleObservation = nextRequestId();
    mpv_observe_property(handle, m_idleObservation, "idle-active", MPV_FORMAT_FLAG);
    observe(QStringLiteral("pause"));
    mpv_set_wakeup_callback(handle, &MpvPlayer::onWakeup, this);
}

MpvPlayer::~MpvPlayer()
{
    if (m_engine) {
        // No wakeup may reach this object once it is gone; mpv guarantees none runs
        // after this returns.
        mpv_set_wakeup_callback(m_engine->handle(), nullptr, nullptr);
        // Silence the core now: a video output may hold it a little longer, until its
        // render thread lets go.
        const char *stopCommand[] = {"stop", nullptr};
        mpv_command_async(m_engine->handle(), 0, stopCommand);
    }
    finishOpen(MpvOpenStatus::Closed);
    // The core is on its way down: no file of it is read any more.
    for (auto &check : m_closeChecks)
        check.complete(true);
    m_closeChecks.clear();
    completeCloseWaits();
    for (auto &pending : m_replies)
        pending.complete(MpvReply{MPV_ERROR_UNINITIALIZED, {}});
    m_replies.clear();
    m_engine.reset();
}

void MpvPlayer::onWakeup(void *context)
{
    // Called on one of mpv's threads, with mpv's locks held: no mpv call here, just
    // one queued drain on the owner's thread however many wakeups come in.
    auto *self = static_cast<MpvPlayer *>(context);
    if (!self->m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(self, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvPlayer::drainEvents()
{
    // Cleared before reading, so that a wakeup during the drain queues another one.
    m_drainQueued = false;
    if (!m_engine)
        return;
    for (int i = 0; i < kMaxEventsPerDrain; ++i) {
        const mpv_event *event = mpv_wait_event(m_engine->handle(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        if (!handleEvent(*event))
            return;
    }
    if (!m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(this, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

bool MpvPlayer::handleEvent(const mpv_event &event)
{
    // The event's data belongs to mpv until the next mpv_wait_event; a slot may run a
    // nested event loop (and so a nested drain), so everything is copied out before
    // any signal goes out.
    QPointer<MpvPlayer> alive(this);
    switch (event.event_id) {
    case MPV_EVENT_SHUTDOWN:
        finishOpen(MpvOpenStatus::Closed);
        break;
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *log = static_cast<const mpv_event_log_message *>(event.data);
        MpvLogMessage message{QString::fromUtf8(log->level), QString::fromUtf8(log->prefix),
                              QString::fromUtf8(log->text)};
        if (message.text.endsWith(QLatin1Char('\n')))
            message.text.chop(1);
        emit logMessage(message);
        break;
    }
    case MPV_EVENT_COMMAND_REPLY: {
        const auto *reply = static_cast<const mpv_event_command *>(event.data);
        handleCommandReply(event.reply_userdata, event.error, mpvNodeToVariant(reply->result));
        break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
        handleCommandReply(event.reply_userdata, event.error, {});
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        const auto check = m_closeChecks.find(event.reply_userdata);
        if (check == m_closeChecks.end())
            break;
        MpvPending<bool> closed = check.value();
        m_closeChecks.erase(check);
        const auto *idleActive = static_cast<const mpv_event_property *>(event.data);
        // An engine that cannot tell has nothing to wait for.
        if (event.error < 0 || idleActive->format != MPV_FORMAT_FLAG || *static_cast<const int *>(idleActive->data) != 0)
            closed.complete(true);
        else
            m_closeWaits.append(closed);
        break;
    }
    case MPV_EVENT_START_FILE: {
        const auto *start = static_cast<const mpv_event_start_file *>(event.data);
        // A file starts only after the one before it has been closed.
        completeCloseWaits();
        m_startedEntryId = start->playlist_entry_id;
        emit startFile(m_startedEntryId);
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        MpvEndFile info;
        info.reason = endReasonOf(end->reason);
        info.error = end->reason == MPV_END_FILE_REASON_ERROR ? end->error : 0;
        info.errorText = info.error < 0 ? errorString(info.error) : QString();
        info.entryId = end->playlist_entry_id;
        handleEndFile(info, end->playlist_insert_num_entries > 0 ? end->playlist_insert_id : 0);
        emit endFile(info);
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        m_loadedEntryId = m_startedEntryId;
        if (m_open && m_open->entryId != 0 && m_open->entryId == m_loadedEntryId)
            finishOpen(MpvOpenStatus::Loaded);
        emit fileLoaded();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        emit playbackRestart();
        break;
    case MPV_EVENT_SEEK:
        m_pendingSeek.engineSeeking();
        emit seekStarted();
        break;
    case MPV_EVENT_VIDEO_RECONFIG:
        emit videoReconfigured();
        break;
    case MPV_EVENT_AUDIO_RECONFIG:
        emit audioReconfigured();
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *change = static_cast<const mpv_event_property *>(event.data);
        if (event.reply_userdata == m_idleObservation) {
            if (change->format == MPV_FORMAT_FLAG && *static_cast<const int *>(change->data) != 0) {
                completeCloseWaits();
                emit idle();
            }
            break;
        }
        QVariant value;
        if (change->format == MPV_FORMAT_NODE)
            value = mpvNodeToVariant(*static_cast<const mpv_node *>(change->data));
        const QString name = QString::fromUtf8(change->name);
        m_reportedValues.insert(name, value);
        if (name == QLatin1String("time-pos"))
            m_pendingSeek.positionReported();
        // A report from before the player's own change of it is out of date.
        if (m_latestOwnChange.contains(name))
            break;
        if (m_observed.contains(name))
            m_observedValues.insert(name, value);
        emit propertyChanged(name, value);
        break;
    }
    default:
        break;
    }
    return !alive.isNull();
}

void MpvPlayer::handleCommandReply(quint64 id, int error, const QVariant &result)
{
    if (id == 0)
        return; // a request sent without waiting (a held open has request id 0 too)
    m_pendingSeek.answered(id, error >= 0);
    if (const auto own = m_ownChanges.find(id); own != m_ownChanges.end()) {
        const QString name = own.value();
        m_ownChanges.erase(own);
        if (m_latestOwnChange.value(name) == id) {
            m_latestOwnChange.remove(name);
            // A refused change did not happen: the engine's own last report stands.
            if (error < 0 && m_observed.contains(name)) {
                const QVariant reported = m_reportedValues.value(name);
                m_observedValues.insert(name, reported);
                const QPointer<MpvPlayer> alive(this);
                emit propertyChanged(name, reported);
                if (!alive)
                    return; // a listener let the player go
            }
        }
    }
    if (m_open && m_open->requestId == id) {
        if (error < 0) {
            finishOpen(MpvOpenStatus::Failed, error);
            return;
        }
        // The engine has queued the file as a playlist entry; the open is done when
        // that entry loads or ends.
        const qint64 entryId = result.toMap().value(QStringLiteral("playlist_entry_id")).toLongLong();
        m_open->entryId = entryId;
        if (entryId != 0 && entryId == m_loadedEntryId) {
            finishOpen(MpvOpenStatus::Loaded);
        } else if (m_lastFailedEntry && m_lastFailedEntry->first == entryId) {
            const MpvOpenResult ended = m_lastFailedEntry->second;
            finishOpen(ended.status, ended.error);
        } else if (entryId == 0) {
            // libmpv names the entry it queued; an answer without one leaves nothing to
            // follow the open by.
            finishOpen(MpvOpenStatus::Failed, MPV_ERROR_GENERIC);
        }
        return;
    }
    const auto it = m_replies.find(id);
    if (it == m_replies.end())
        return; // the reply to an open that was superseded meanwhile
    MpvPending<MpvReply> pending = it.value();
    m_replies.erase(it);
    pending.complete(MpvReply{error, result});
}

void MpvPlayer::handleEndFile(const MpvEndFile &info, qint64 insertedEntryId)
{
    if (!m_open)
        return;
    if (info.reason == MpvEndReason::Redirect && insertedEntryId != 0 && m_open->entryId == info.entryId) {
        // A playlist address: the engine replaced it by the entries it lists, and the
        // open now waits for the first of them.
        m_open->entryId = insertedEntryId;
        return;
    }
    MpvOpenResult ended;
    switch (info.reason) {
    case MpvEndReason::Error:
        ended = {MpvOpenStatus::Failed, info.error};
        break;
    case MpvEndReason::Stop:
        ended = {MpvOpenStatus::Superseded, 0};
        break;
    case MpvEndReason::Quit:
        ended = {MpvOpenStatus::Closed, 0};
        break;
    default:
        // Ended without ever loading: nothing in it could be played.
        ended = {MpvOpenStatus::Failed, MPV_ERROR_NOTHING_TO_PLAY};
        break;
    }
    if (m_open->entryId == 0) {
        m_lastFailedEntry = std::make_pair(info.entryId, ended);
        return;
    }
    if (m_open->entryId == info.entryId)
        finishOpen(ended.status, ended.error);
}

QCoro::Task<MpvOpenResult> MpvPlayer::open(QString url, MpvOpenOptions options)
{
    if (!m_engine)
        co_return MpvOpenResult{MpvOpenStatus::Failed, MPV_ERROR_UNINITIALIZED};
    finishOpen(MpvOpenStatus::Superseded);
    m_pendingSeek.clear();
    m_lastFailedEntry.reset();
    m_open.emplace(PendingOpen{{}, std::move(url), std::move(options)});
    // A copy of the shared outcome: the player may be gone when this resumes.
    const MpvPending<MpvOpenResult> outcome = m_open->outcome;
    if (m_videoOutputState == MpvVideoOutputState::Pending) {
        if (!m_videoOutputWait) {
            m_videoOutputWait = Clock::instance().createTimer(this);
            m_videoOutputWait->setSingleShot(true);
            connect(m_videoOutputWait, &ClockTimer::timeout, this, [this] {
                if (!m_open || m_open->requestId != 0)
                    return;
                DebugLog::line(kTag, QStringLiteral("video output not ready, opening without it"));
                sendOpen();
            });
        }
        if (!m_videoOutputWait->isActive())
            m_videoOutputWait->start(kVideoOutputWaitMs);
    } else {
        sendOpen();
    }
    co_return co_await outcome;
}

void MpvPlayer::sendOpen()
{
    PendingOpen &open = *m_open;
    if (m_videoOutputWait)
        m_videoOutputWait->stop();

    QString userAgent = m_defaultUserAgent;
    QStringList fields;
    for (const QString &raw : open.options.httpHeaders) {
        const QString header = withoutLineBreaks(raw);
        const qsizetype colon = header.indexOf(QLatin1Char(':'));
        if (colon > 0 && header.left(colon).trimmed().compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0) {
            userAgent = header.mid(colon + 1).trimmed();
            continue;
        }
        fields.append(header);
    }
    // Per-open settings go in as properties before the load; every open sets all of
    // them so nothing of an earlier open carries over. The header fields go in as a
    // list: in the option's text form a comma separates fields, which would cut a
    // value that contains one. They are sent like the load itself, without waiting:
    // the core may be busy with the file it is replacing, and it takes requests in
    // the order they were made, so all of them are in force when the load runs.
    setPropertyWithoutWaiting(QStringLiteral("user-agent"), userAgent);
    setPropertyWithoutWaiting(QStringLiteral("http-header-fields"), fields);
    setPropertyWithoutWaiting(QStringLiteral("start"), open.options.startSeconds
                                                          ? QString::number(*open.options.startSeconds, 'f', 3)
                                                          : QStringLiteral("none"));
    setOwnProperty(QStringLiteral("pause"), open.options.startPaused);

    open.requestId = nextRequestId();
    MpvNodeBuilder args(QVariantList{QStringLiteral("loadfile"), open.url, QStringLiteral("replace")});
    const int rc = mpv_command_node_async(m_engine->handle(), open.requestId, args.node());
    if (rc < 0)
        finishOpen(MpvOpenStatus::Failed, rc);
}

void MpvPlayer::finishOpen(MpvOpenStatus status, int error)
{
    if (!m_open)
        return;
    MpvPending<MpvOpenResult> outcome = m_open->outcome;
    m_open.reset();
    if (m_videoOutputWait)
        m_videoOutputWait->stop();
    outcome.complete(MpvOpenResult{status, error});
}

void MpvPlayer::setVideoOutputState(MpvVideoOutputState state)
{
    m_videoOutputState = state;
    if (state == MpvVideoOutputState::Pending)
        return;
    if (m_open && m_open->requestId == 0)
        sendOpen();
}

void MpvPlayer::play()
{
    setOwnProperty(QStringLiteral("pause"), false);
}

void MpvPlayer::pause()
{
    setOwnProperty(QStringLiteral("pause"), true);
}

MpvPending<MpvReply> MpvPlayer::setOwnProperty(const QString &name, const QVariant &value)
{
    MpvPending<MpvReply> pending = startSetProperty(name, value);
    if (pending.isDone())
        return pending; // refused at once: nothing changes
    const quint64 id = m_lastRequestId;
    m_ownChanges.insert(id, name);
    m_latestOwnChange.insert(name, id);
    if (m_observed.contains(name))
        m_observedValues.insert(name, value);
    return pending;
}

void MpvPlayer::setPropertyWithoutWaiting(const QString &name, const QVariant &value)
{
    if (!m_engine)
        return;
    // Reply id 0 belongs to no request: the answer is dropped.
    MpvNodeBuilder node(value);
    mpv_set_property_async(m_engine->handle(), 0, name.toUtf8().constData(), MPV_FORMAT_NODE, node.node());
}

bool MpvPlayer::isPaused() const
{
    return observedValue(QStringLiteral("pause")).toBool();
}

QCoro::Task<MpvReply> MpvPlayer::seek(double seconds, MpvSeekMode mode)
{
    const auto pending = startCommand({QStringLiteral("seek"), seconds,
                                       mode == MpvSeekMode::Absolute ? QStringLiteral("absolute")
                                                                     : QStringLiteral("relative")});
    if (mode == MpvSeekMode::Absolute && !pending.isDone())
        m_pendingSeek.sent(m_lastRequestId, seconds);
    else
        m_pendingSeek.clear(); // where a relative seek lands is the engine's to tell
    co_return co_await pending;
}

QCoro::Task<> MpvPlayer::filesClosed()
{
    if (!m_engine)
        co_return;
    MpvPending<bool> closed;
    // Asked after every request sent before: the engine answers in order.
    const quint64 id = nextRequestId();
    if (mpv_get_property_async(m_engine->handle(), id, "idle-active", MPV_FORMAT_FLAG) < 0)
        co_return;
    m_closeChecks.insert(id, closed);
    co_await closed;
}

void MpvPlayer::completeCloseWaits()
{
    const QList<MpvPending<bool>> waits = std::exchange(m_closeWaits, {});
    for (MpvPending<bool> closed : waits)
        closed.complete(true);
}

QCoro::Task<MpvReply> MpvPlayer::stop()
{
    finishOpen(MpvOpenStatus::Superseded);
    m_pendingSeek.clear();
    const auto pending = startCommand({QStringLiteral("stop")});
    co_return co_await pending;
}

int MpvPlayer::setVolume(double percent)
{
    return setMpvPropertyWaiting(QStringLiteral("volume"), percent);
}

double MpvPlayer::volumeWaiting() const
{
    return mpvPropertyWaiting(QStringLiteral("volume")).toDouble();
}

QCoro::Task<MpvReply> MpvPlayer::selectAudioTrack(QString id)
{
    const auto pending = setOwnProperty(QStringLiteral("aid"), id);
    co_return co_await pending;
}

QCoro::Task<MpvReply> MpvPlayer::selectSubtitleTrack(QString id)
{
    const auto pending = setOwnProperty(QStringLiteral("sid"), id);
    co_return co_await pending;
}

QCoro::Task<MpvReply> MpvPlayer::addSubtitle(QString url, QString title, QString lang, bool select)
{
    const auto pending = startCommand({QStringLiteral("sub-add"), url,
                                       select ? QStringLiteral("select") : QStringLiteral("auto"), title, lang});
    co_return co_await pending;
}

QList<MpvTrack> MpvPlayer::tracksWaiting() const
{
    return MpvTrack::listFromNode(mpvPropertyWaiting(QStringLiteral("track-list")));
}

int MpvPlayer::setMpvPropertyWaiting(const QString &name, const QVariant &value)
{
    if (!m_engine)
        return MPV_ERROR_UNINITIALIZED;
    MpvNodeBuilder node(value);
    return mpv_set_property(m_engine->handle(), name.toUtf8().constData(), MPV_FORMAT_NODE, node.node());
}

QCoro::Task<MpvReply> MpvPlayer::setMpvPropertyAsync(QString name, QVariant value)
{
    const auto pending = startSetProperty(name, value);
    co_return co_await pending;
}

QVariant MpvPlayer::mpvPropertyWaiting(const QString &name) const
{
    if (!m_engine)
        return {};
    mpv_node node{};
    if (mpv_get_property(m_engine->handle(), name.toUtf8().constData(), MPV_FORMAT_NODE, &node) < 0)
        return {};
    QVariant value = mpvNodeToVariant(node);
    mpv_free_node_contents(&node);
    return value;
}

QString MpvPlayer::mpvPropertyTextWaiting(const QString &name) const
{
    if (!m_engine)
        return {};
    char *text = mpv_get_property_string(m_engine->handle(), name.toUtf8().constData());
    if (!text)
        return {};
    QString value = QString::fromUtf8(text);
    mpv_free(text);
    return value;
}

QCoro::Task<MpvReply> MpvPlayer::command(QVariantList args)
{
    const auto pending = startCommand(args);
    co_return co_await pending;
}

MpvPending<MpvReply> MpvPlayer::startCommand(const QVariantList &args)
{
    MpvPending<MpvReply> pending;
    if (!m_engine) {
        pending.complete(MpvReply{MPV_ERROR_UNINITIALIZED, {}});
        return pending;
    }
    const quint64 id = nextRequestId();
    MpvNodeBuilder node(args);
    trackReply(id, mpv_command_node_async(m_engine->handle(), id, node.node()), pending);
    return pending;
}

MpvPending<MpvReply> MpvPlayer::startSetProperty(const QString &name, const QVariant &value)
{
    MpvPending<MpvReply> pending;
    if (!m_engine) {
        pending.complete(MpvReply{MPV_ERROR_UNINITIALIZED, {}});
        return pending;
    }
    const quint64 id = nextRequestId();
    MpvNodeBuilder node(value);
    trackReply(id,
               mpv_set_property_async(m_engine->handle(), id, name.toUtf8().constData(), MPV_FORMAT_NODE,
                                      node.node()),
               pending);
    return pending;
}

void MpvPlayer::trackReply(quint64 id, int sendResult, MpvPending<MpvReply> &pending)
{
    if (sendResult < 0)
        pending.complete(MpvReply{sendResult, {}});
    else
        m_replies.insert(id, pending);
}

void MpvPlayer::observe(const QString &name)
{
    if (!m_engine || m_observed.contains(name))
        return;
    const quint64 id = nextRequestId();
    if (mpv_observe_property(m_engine->handle(), id, name.toUtf8().constData(), MPV_FORMAT_NODE) >= 0)
        m_observed.insert(name, id);
}

void MpvPlayer::unobserve(const QString &name)
{
    const auto it = m_observed.find(name);
    if (it == m_observed.end())
        return;
    if (m_engine)
        mpv_unobserve_property(m_engine->handle(), it.value());
    m_observed.erase(it);
    m_observedValues.remove(name);
    m_reportedValues.remove(name);
}

void MpvPlayer::setLogLevel(const QString &level)
{
    if (m_engine)
        mpv_request_log_messages(m_engine->handle(), level.toUtf8().constData());
}

} // namespace tesk
