/*
 * Answers which programmes a channel has, preferring the shared guide and falling back on slots
 * read from the guide address itself. loadForChannel() settles the address, waits for the shared
 * load and, if that brought nothing, runs one download that concurrent requests share;
 * downloadAndParse() fetches the bytes and parse() streams them into slots, which programsFor()
 * then looks up. Each change of address moves m_generation on, and the reading coroutines compare
 * their token after waiting, so a superseded read stores nothing.
 */
#include "content/epg/live_epg_service.h"

#include "content/account/playlist_account_store.h"
#include "content/models/content_visual_item.h"
#include "content/epg/epg_cache.h"
#include "content/epg/epg_load_coordinator.h"
#include "content/xml/xml_text_source.h"
#include "content/network/http_fetcher.h"
#include "platform/async/clock.h"
#include "content/epg/live_slot_reader.h"
#include "content/playlists/local_playlist_repository.h"
#include "content/playlists/playlist_blocks.h"
#include "content/models/epg_hours.h"

#include <QPointer>

namespace tesk {

namespace {

EpgSlotList slotsOf(const EpgProgramList &programs)
{
    EpgSlotList out;
    out.reserve(programs.size());
    for (const EpgProgram &program : programs)
        out.append(EpgSlot{program.title, program.desc, program.start, program.stop});
    return out;
}

} // namespace

LiveEpgService &LiveEpgService::instance()
{
    static LiveEpgService *provider = new LiveEpgService(nullptr); // lives for the whole process
    return *provider;
}

LiveEpgService::LiveEpgService(QObject *parent) : LiveEpgService(parent, Services{}) {}

LiveEpgService::LiveEpgService(QObject *parent, Services services)
    : QObject(parent), m_services(std::move(services))
{
    // Only the two coroutine defaults below are filled in here; an empty fetchBytes and a null
    // accounts are resolved where they are used.
    if (!m_services.activePlaylistId) {
        m_services.activePlaylistId = []() -> QCoro::Task<std::optional<QString>> {
            const PlaylistSourceList stored = co_await LocalPlaylistRepository().load();
            const std::optional<PlaylistSource> active = PlaylistBlocks::pickActive(stored);
            co_return active ? std::optional<QString>(active->id) : std::nullopt;
        };
    }
    if (!m_services.sharedGuideLoad)
        m_services.sharedGuideLoad = [](QString url) { return EpgLoadCoordinator::instance().untilLoadOfEnds(url); };
    connect(&EpgCache::instance(), &EpgCache::changed, this, &LiveEpgService::dropOwnDownloadForSharedGuide);
}

PlaylistAccountStore &LiveEpgService::accounts() const
{
    return m_services.accounts ? *m_services.accounts : PlaylistAccountStore::instance();
}

QCoro::Task<> LiveEpgService::initialize()
{
    const QPointer<LiveEpgService> self(this);
    const Generation::Token token = m_generation.current();
    const std::optional<QString> playlistId = co_await m_services.activePlaylistId();
    // An address prepared meanwhile is the newer word.
    if (!self || !m_generation.isCurrent(token))
        co_return;
    // Never the first registered guide of any list: another list's programmes would
    // be shown under this list's channels.
    const std::optional<EpgSource> source = playlistId ? accounts().epgFor(*playlistId) : std::nullopt;
    const QString address = source ? source->url.trimmed() : QString();
    // No registered guide: an address held so far is dropped, but with none held nothing has
    // changed and no signal is sent.
    if (address.isEmpty()) {
        if (m_epgUrl)
            startOver(std::nullopt);
        co_return;
    }
    if (m_epgUrl != address)
        startOver(address);
}

void LiveEpgService::prepareForUrl(const QString &url)
{
    const QString address = url.trimmed();
    if (address.isEmpty())
        return;
    // The same address not yet loaded does start over, which also abandons a read of it that is
    // still running.
    if (m_epgUrl == address && m_loaded)
        return;
    startOver(address);
}

void LiveEpgService::startOver(std::optional<QString> address)
{
    m_generation.next(); // a read of the previous address keeps nothing
    setOwnSlots({});
    // Requests still waiting lose their mark, so their channels can be asked for again under the
    // new address at once.
    m_pending.clear();
    m_loaded = false;
    m_inflight.reset();
    m_epgUrl = std::move(address);
    emit changed();
}

void LiveEpgService::dropOwnDownloadForSharedGuide()
{
    if (!EpgCache::instance().library().hasPrograms())
        return;
    const bool running = m_inflight && m_inflight->isRunning();
    if (!running && m_slots.isEmpty())
        return;
    // The shared guide answers first: the own read would only cost UI time and memory.
    // Should the shared guide be emptied later, the next request downloads again.
    m_generation.next();
    // Unlike startOver(), this keeps the address and the pending keys: the address serves a later
    // download, and waiting requests remove their own keys.
    setOwnSlots({});
    m_loaded = false;
    m_inflight.reset();
    emit changed();
}

QCoro::Task<> LiveEpgService::loadForChannel(QString tvgId, QString name)
{
    // The tvg-id identifies the request when present, else the name; two rows with the same id but
    // different names share one pending mark.
    const QString key = !tvgId.trimmed().isEmpty() ? tvgId.trimmed() : name.trimmed();
    if (key.isEmpty())
        co_return;
    if (EpgCache::instance().library().hasPrograms()) {
        m_loaded = true;
        co_return;
    }
    if (!m_epgUrl) {
        co_await initialize();
        if (!m_epgUrl)
            co_return;
    }
    // A loaded guide without this channel falls through: both blocks below are skipped, nothing is
    // downloaded, and changed() is still emitted.
    if (m_loaded && !programsFor(tvgId, name).isEmpty())
        co_return;
    // A repeated request returns at once instead of waiting; the changed() of the first one tells
    // when to ask again.
    if (m_pending.contains(key))
        co_return;
    m_pending.insert(key);
    const QPointer<LiveEpgService> self(this);
    // While an own download runs, the shared load has already been waited for, so the request goes
    // straight on to join the flight.
    if (!m_loaded && !(m_inflight && m_inflight->isRunning())) {
        // The shared guide's load of the same address comes first; only when it gave
        // no programmes is the address read here.
        co_await m_services.sharedGuideLoad(*m_epgUrl);
        if (!self)
            co_return;
        if (EpgCache::instance().library().hasPrograms()) {
            m_loaded = true;
            m_pending.remove(key);
            emit changed();
            co_return;
        }
    }
    if (!m_loaded) {
        // The local copy keeps the flight alive while this coroutine waits on it, since
        // startOver() may reset m_inflight in the meantime.
        std::shared_ptr<SingleFlight<>> flight = m_inflight;
        try {
            if (!flight) {
                flight = std::make_shared<SingleFlight<>>();
                m_inflight = flight;
                auto download = [this]() { return downloadAndParse(); };
                co_await flight->run(std::move(download));
            } else {
                co_await flight->wait();
            }
        } catch (...) {
            // A failed download leaves the provider not loaded.
        }
    }
    // Also reached after a failed download; a key left behind would stop later requests for this
    // channel at the m_pending check.
    m_pending.remove(key);
    emit changed();
}

QCoro::Task<> LiveEpgService::downloadAndParse()
{
    if (!m_epgUrl || m_loaded)
        co_return;
    // Copied because m_epgUrl can change during the fetch; the token taken with it shows
    // afterwards whether the body is still wanted.
    const QString url = *m_epgUrl;
    const Generation::Token token = m_generation.current();
    std::optional<QByteArray> body;
    if (m_services.fetchBytes)
        body = co_await m_services.fetchBytes(url);
    else
        body = co_await HttpFetcher::fetchBytes(url);
    if (!m_generation.isCurrent(token) || !body || body->isEmpty())
        co_return;
    co_await parse(std::move(*body), url, token);
}

QCoro::Task<> LiveEpgService::parse(QByteArray body, QString url, Generation::Token token)
{
    // The clock is read once, so a restarted read uses the same window. At 20:00 it runs from
    // 19:00 to 08:00 the next day.
    const qint64 now = Clock::instance().nowMs();
    XmlTextSource source(body, isGzipGuide(url, body), HttpFetcher::settings().maxBodyBytes);
    body = QByteArray();
    std::unique_ptr<LiveSlotReader> slotReader;
    std::unique_ptr<XmlEventReader> reader;
    auto startReading = [&] {
        // The old reader was built on the old slot reader, so it goes first; attach() comes last
        // because it needs the new reader.
        reader.reset();
        slotReader = std::make_unique<LiveSlotReader>(now - kHourMs, now + 12 * kHourMs);
        reader = std::make_unique<XmlEventReader>(*slotReader);
        reader->pauseEvery(kPauseEveryEvents);
        slotReader->attach(*reader);
    };
    startReading();
    bool ended = false;
    bool failed = false;
    while (!ended && !failed) {
        const XmlTextSource::State state = source.next();
        if (state == XmlTextSource::State::InflateFailed) {
            // Read the body again as it came; what the broken stream gave is dropped.
            source.restartRaw();
            startReading();
            continue;
        }
        // Leaves without finish(); as with a broken guide, the slots read so far are stored below
        // and count as loaded.
        if (state == XmlTextSource::State::TooLarge)
            break;
        ended = state == XmlTextSource::State::End;
        // The pieces to read, then (at the end) the end of the document: none.
        std::vector<std::optional<std::string_view>> steps;
        if (!ended)
            steps.assign(source.pieces().begin(), source.pieces().end());
        else
            steps.push_back(std::nullopt);
        for (const std::optional<std::string_view> &step : steps) {
            XmlEventReader::Status status = step ? reader->feed(*step) : reader->finish();
            while (status == XmlEventReader::Status::Paused) {
                co_await yieldToEventLoop();
                // During the pause other UI code may have started over; leaving here keeps the
                // slots and m_loaded as that code set them.
                if (!m_generation.isCurrent(token))
                    co_return;
                status = reader->resume();
            }
            failed = status == XmlEventReader::Status::Failed;
            if (failed)
                break; // a broken guide keeps what was read before the fault
        }
    }
    setOwnSlots(slotReader->takeSorted());
    // Set even when no slot was found, so an empty guide is not downloaded again for the next
    // channel.
    m_loaded = true;
    emit changed();
}

EpgSlotList LiveEpgService::programsFor(const QString &tvgId, const QString &name) const
{
    const EpgCache &guide = EpgCache::instance();
    if (guide.library().hasPrograms()) {
        auto attributes = std::make_shared<ContentAttributes>();
        attributes->insert(QStringLiteral("tvg-id"), tvgId);
        attributes->insert(QStringLiteral("tvg-name"), name);
        // The index looks channels up by item, so the id and name are wrapped in one under the
        // attribute names its lookup reads.
        const ContentVisualItem item(name, std::move(attributes));
        const EpgProgramList shared = epgProgramsForChannel(item, guide.library(), guide.index());
        if (!shared.isEmpty())
            return slotsOf(shared);
    }
    const QString id = tvgId.trimmed();
    const QString channelName = name.trimmed();
    for (const QString &key : {id, channelName}) {
        if (key.isEmpty())
            continue;
        if (const EpgSlotList *found = m_slots.find(key); found && !found->isEmpty())
            return *found;
    }
    // Blank normalised keys are left out: they would match unrelated channels. Of the
    // two keys, the one whose channel came first in the guide answers.
    const auto firstUnder = [this](const QString &key) -> const NormalizedSlots * {
        if (key.isEmpty())
            return nullptr;
        const auto found = m_byNormalizedKey.constFind(key);
        return found == m_byNormalizedKey.constEnd() ? nullptr : &*found;
    };
    const NormalizedSlots *byId = firstUnder(normEpgKey(id));
    const NormalizedSlots *byName = firstUnder(normEpgKey(channelName));
    // If the id's channel stands at position 7 and the name's at 3, the name's list is returned;
    // equal positions mean both keys found the same channel.
    if (byId && (!byName || byId->position <= byName->position))
        return byId->list;
    if (byName)
        return byName->list;
    return {};
}

// Replaces m_slots and rebuilds m_byNormalizedKey from it; assigning m_slots elsewhere would leave
// the normalised lookup answering with old lists.
void LiveEpgService::setOwnSlots(OrderedMap<QString, EpgSlotList> own)
{
    // The live screen asks for every visible row: each channel's normalised key is
    // worked out once here, not for every guide channel at every question.
    m_slots = std::move(own);
    m_byNormalizedKey.clear();
    qsizetype position = 0;
    for (const auto &[key, list] : m_slots) {
        if (!list.isEmpty()) {
            const QString normalized = normEpgKey(key);
            // The first channel keeps the key: if "La 1" at position 0 and "la1" at position 1
            // both give "la1", the entry stays with position 0.
            if (!normalized.isEmpty() && !m_byNormalizedKey.contains(normalized))
                m_byNormalizedKey.insert(normalized, NormalizedSlots{position, list});
        }
        ++position;
    }
}

} // namespace tesk
