/*
 * Builds one private set of player services in a temporary folder and lends it to controllers as
 * plain pointers, so the harness has to outlive whatever uses them. Video and audio outputs are
 * set to "null", and media comes from fixture bytes served over loopback.
 */
#include "player_test_harness.h"

namespace tesk::testing {

PlayerHarness::PlayerHarness()
    : preferences(dir.filePath(QStringLiteral("prefs.json")))
    , history(std::make_unique<WatchHistoryRepository>(
          std::make_unique<WatchHistoryStore>(dir.filePath(QStringLiteral("tesk_cache/tesk_watch_history.db"))),
          &preferences))
    , languages(&preferences)
    , recordings(dir.path())
{
}

PlayerHarness::~PlayerHarness()
{
    // The controller goes while the services it points to and the server it streams from are still
    // there.
    destroyController();
    server.stop();
}

VodPlayerController &PlayerHarness::make()
{
    m_controller = std::make_unique<VodPlayerController>(services());
    return *m_controller;
}

VideoPlayerServices PlayerHarness::services()
{
    VideoPlayerServices services;
    services.history = history.get();
    services.languages = &languages;
    services.recordings = &recordings;
    services.reachability = &network;
    services.preferences = &preferences;
    services.engine.videoOutput = QStringLiteral("null");
    services.engine.audioOutput = QStringLiteral("null");
    return services;
}

void PlayerHarness::destroyController()
{
    if (!m_controller)
        return;
    // dispose() comes before the object is deleted. The null check above makes a second call
    // harmless, as when a test destroys the controller and the destructor calls this again.
    m_controller->dispose();
    m_controller.reset();
}

PlayableSource PlayerHarness::sourceAt(const QString &path, const QString &title) const
{
    PlayableSource source;
    source.url = server.url(path).toString();
    source.title = title;
    source.headers = PlayableSource::headersFromAttributes(source.url);
    return source;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    // Returns true as soon as the condition holds and false when the time runs out.
    return QTest::qWaitFor(condition, timeoutMs);
}

Reply filmReply()
{
    return Reply::withBody(PlaybackFixtures::instance().film, "video/x-matroska");
}

Reply transportStreamReply()
{
    return Reply::withBody(PlaybackFixtures::instance().transportStream, "video/mp2t");
}

} // namespace tesk::testing
