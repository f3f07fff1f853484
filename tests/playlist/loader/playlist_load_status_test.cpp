// The loader's status on its own: the label the shell shows for each state, the state
// an adapter's result stands for, the queued refresh and the change flag.
#include "playlist/loader/playlist_load_status.h"
#include "support/scoped_language.h"

#include <gtest/gtest.h>

using namespace tesk;

// Sets the state, message, refresh flag and group count of each row on a status of its own and
// compares the label that results.
TEST(PlaylistLoadStatus, LabelsEachStateAsTheShellShowsIt)
{
    // The expected labels are the Spanish texts, so the language is pinned while the test runs;
    // under another language the translated labels would not match.
    tesk::testing::ScopedLanguage spanish(QStringLiteral("es"));
    struct Case {
        PlaylistLoadState state;
        bool refreshing;
        qint64 groups;
        std::optional<QString> message;
        const char *label;
    };
    // A success names its groups only when there are some: 0 gives "Cargado", 1 adds the singular
    // "1 grupo", 12 the plural "12 grupos". The refresh flag changes the wording of loading,
    // success and error. A message replaces the state's own text, even during a refresh.
    const Case cases[] = {
        {PlaylistLoadState::idle, false, 0, std::nullopt, "Contenido demo"},
        {PlaylistLoadState::loading, false, 0, std::nullopt, "Cargando…"},
        {PlaylistLoadState::loading, true, 0, std::nullopt, "Actualizando…"},
        {PlaylistLoadState::success, false, 0, std::nullopt, "Cargado"},
        {PlaylistLoadState::success, false, 1, std::nullopt, "Cargado · 1 grupo"},
        {PlaylistLoadState::success, true, 12, std::nullopt, "Actualizado · 12 grupos"},
        {PlaylistLoadState::empty, false, 0, std::nullopt, "Sin canales"},
        {PlaylistLoadState::empty, false, 0, QStringLiteral("Lista vacía"), "Lista vacía"},
        {PlaylistLoadState::error, false, 0, std::nullopt, "Error de lista"},
        {PlaylistLoadState::error, true, 0, std::nullopt, "Error al actualizar"},
        {PlaylistLoadState::error, true, 0, QStringLiteral("Load failed: FormatError"), "Load failed: FormatError"},
    };
    for (const Case &c : cases) {
        PlaylistLoadStatus status;
        status.set(c.state, c.message);
        status.setRefreshing(c.refreshing);
        status.setGroupCount(c.groups);
        // The literals hold non-ASCII characters such as "…" and "·", so they are decoded as UTF-8
        // before the comparison.
        EXPECT_EQ(status.label(), QString::fromUtf8(c.label)) << c.label;
    }
}

// Eight adapter results fold into five loader states: an unsupported source counts as empty, not
// as a failure, while network and authorization failures both become the plain error.
TEST(PlaylistLoadStatus, AnAdaptersResultMapsOntoTheLoaderStates)
{
    struct Case {
        ContentSourceLoadState adapter;
        PlaylistLoadState loader;
    };
    const Case cases[] = {
        {ContentSourceLoadState::idle, PlaylistLoadState::idle},
        {ContentSourceLoadState::loading, PlaylistLoadState::loading},
        {ContentSourceLoadState::success, PlaylistLoadState::success},
        {ContentSourceLoadState::empty, PlaylistLoadState::empty},
        {ContentSourceLoadState::unsupported, PlaylistLoadState::empty},
        {ContentSourceLoadState::error, PlaylistLoadState::error},
        {ContentSourceLoadState::networkError, PlaylistLoadState::error},
        {ContentSourceLoadState::unauthorized, PlaylistLoadState::error},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlaylistLoadStatus::stateOf(c.adapter), c.loader) << int(c.adapter);
}

// Taking the refresh also clears it, so a second take finds nothing; dropping clears it without
// reporting it.
TEST(PlaylistLoadStatus, AQueuedRefreshIsTakenOnceAndCanBeDropped)
{
    PlaylistLoadStatus status;
    EXPECT_FALSE(status.takeQueuedRefresh());
    status.queueRefresh();
    EXPECT_TRUE(status.takeQueuedRefresh());
    EXPECT_FALSE(status.takeQueuedRefresh());
    status.queueRefresh();
    status.dropQueuedRefresh();
    EXPECT_FALSE(status.takeQueuedRefresh());
}

// The setter returns whether the value differs from the one held, not the value itself: setting
// true twice gives true, then false. A new status starts as unchanged.
TEST(PlaylistLoadStatus, TheChangeFlagSaysWhenItChanged)
{
    PlaylistLoadStatus status;
    EXPECT_FALSE(status.setPlaylistChanged(false));
    EXPECT_TRUE(status.setPlaylistChanged(true));
    EXPECT_TRUE(status.playlistChanged());
    EXPECT_FALSE(status.setPlaylistChanged(true));
    EXPECT_TRUE(status.setPlaylistChanged(false));
    EXPECT_FALSE(status.playlistChanged());
}
