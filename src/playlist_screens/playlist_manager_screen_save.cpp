// Saving the playlist manager's add and edit form.
#include "playlist_screens/playlist_manager_screen.h"

#include "platform/async/async.h"

namespace tesk {

namespace {

// Trims the text and turns blank into no value: " abc " gives "abc", and "   " gives none, so a
// blank guide address is not stored as an empty one.
std::optional<QString> noneIfBlank(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Whether an edit changes where the source's guide comes from: its typed guide
// address, or what a guide address is found from.
bool guideOriginChanged(const PlaylistSource &before, const PlaylistSource &after)
{
    // A missing value and a blank one count as equal, so opening and saving a source without a
    // guide address is no change.
    const auto text = [](const std::optional<QString> &value) { return value.value_or(QString()).trimmed(); };
    return before.type != after.type || before.source.trimmed() != after.source.trimmed()
           || text(before.epgUrl) != text(after.epgUrl)
           || text(before.xtreamUsername) != text(after.xtreamUsername)
           || text(before.xtreamPassword) != text(after.xtreamPassword)
           || text(before.accessToken) != text(after.accessToken);
}

// Takes its arguments by value, because it runs on after `submitForm()` and its locals have ended.
QCoro::Task<> reloadAfterSave(std::shared_ptr<PlaylistManagerLoader> loader, std::optional<QString> activeBefore,
                              std::optional<QString> forgetGuideOf)
{
    // The found guide is forgotten before the reload, which could otherwise still pick up the one
    // belonging to the old address or credentials.
    if (forgetGuideOf)
        co_await loader->forgetFoundGuide(*forgetGuideOf);
    const std::optional<QString> activeAfter = co_await loader->currentActiveSourceId();
    // If the active source went from A to B the loader switches; if it is still A, its content is
    // only refreshed.
    if (activeAfter != activeBefore)
        co_await loader->switchActivePlaylist();
    else
        co_await loader->refreshPlaylist();
}

} // namespace

// --- Save ---------------------------------------------------------------------

QCoro::Task<> PlaylistManagerScreen::submitForm()
{
    if (m_saving)
        co_return;
    m_saving = true;
    // The page may be destroyed at each wait below, so this pointer is tested before members are
    // used again, and the provider and loader are held by their own shared pointers.
    QPointer<PlaylistManagerScreen> self(this);
    std::shared_ptr<ConfiguredPlaylists> provider = m_provider;
    std::shared_ptr<PlaylistManagerLoader> loader = m_loader;
    // A save can change which list is active (a new default, an edit of the default's
    // kind): that is a switch, with the new list's scope, index and guide.
    std::optional<QString> activeBefore;
    if (!m_closed) {
        // Asked before the save, since afterwards the loader could already name the new active
        // source and no switch would be noticed.
        activeBefore = co_await loader->currentActiveSourceId();
        if (!self)
            co_return;
    }
    const PlaylistFormMode mode = formMode();
    // Captures `this`, so it may only be called until the store is awaited; each use below comes
    // before that point.
    const auto text = [this](PlaylistInput input) { return m_inputs[size_t(input)]; };
    const std::optional<QString> guide = noneIfBlank(text(PlaylistInput::guide));
    const QString name = text(PlaylistInput::name);
    const QString address = text(PlaylistInput::address);
    const QString server = text(PlaylistInput::server);
    const QString user = text(PlaylistInput::user);
    const QString password = text(PlaylistInput::password);

    std::optional<QString> error;
    bool storedDisabled = false;
    std::optional<QString> forgetGuideOf;
    // `m_editing` decides between the two branches: empty adds a source, set updates the one the
    // form was opened with.
    if (!m_editing) {
        NewPlaylistRequest request{.name = name, .type = playlistTypeOf(mode)};
        switch (mode) {
        case PlaylistFormMode::m3u:
            request.source = address;
            request.epgUrl = guide;
            break;
        case PlaylistFormMode::xtream:
            request.source = server;
            request.xtreamUsername = user;
            request.xtreamPassword = password;
            request.epgUrl = guide;
            break;
        // The guide input is this kind's source address, so `epgUrl` is left unset.
        case PlaylistFormMode::xmltv: request.source = text(PlaylistInput::guide).trimmed(); break;
        case PlaylistFormMode::hdhomerun: request.source = address; break;
        case PlaylistFormMode::jellyfin:
        case PlaylistFormMode::emby:
            request.source = server;
            request.xtreamUsername = user;
            request.xtreamPassword = password;
            break;
        case PlaylistFormMode::plex:
            request.source = server;
            request.accessToken = password;
            break;
        case PlaylistFormMode::providerCode: break;
        }
        const AddPlaylistOutcome outcome = co_await provider->addPlaylist(std::move(request));
        error = outcome.error;
        storedDisabled = outcome.storedDisabled;
    } else {
        // Credentials the new kind does not use are cleared explicitly; every text is trimmed.
        const Replacement<QString> cleared = std::optional<QString>();
        // A replacement wraps an optional, so it can carry a text or, as `cleared` does, no value
        // at all. A blank user goes in as an empty text, not as none.
        const auto given = [](const QString &value) { return Replacement<QString>(std::optional<QString>(value.trimmed())); };
        PlaylistSourceChanges changes{.name = name.trimmed(), .type = playlistTypeOf(mode)};
        switch (mode) {
        case PlaylistFormMode::m3u:
            changes.source = address.trimmed();
            changes.xtreamUsername = cleared;
            changes.xtreamPassword = cleared;
            // `guide` is empty when the input is blank, so emptying it in the form removes the
            // stored guide address.
            changes.epgUrl = Replacement<QString>(guide);
            break;
        case PlaylistFormMode::xtream:
            changes.source = server.trimmed();
            changes.xtreamUsername = given(user);
            changes.xtreamPassword = given(password);
            changes.epgUrl = Replacement<QString>(guide);
            break;
        case PlaylistFormMode::xmltv:
            changes.source = text(PlaylistInput::guide).trimmed();
            changes.xtreamUsername = cleared;
            changes.xtreamPassword = cleared;
            break;
        case PlaylistFormMode::hdhomerun:
            changes.source = address.trimmed();
            changes.xtreamUsername = cleared;
            changes.xtreamPassword = cleared;
            break;
        case PlaylistFormMode::jellyfin:
        case PlaylistFormMode::emby:
            changes.source = server.trimmed();
            changes.xtreamUsername = given(user);
            changes.xtreamPassword = given(password);
            break;
        case PlaylistFormMode::plex:
            changes.source = server.trimmed();
            changes.accessToken = given(password);
            changes.xtreamUsername = cleared;
            changes.xtreamPassword = cleared;
            break;
        case PlaylistFormMode::providerCode: break;
        }
        const PlaylistSource edited = m_editing->copyWith(changes);
        // Renaming a source keeps its found guide; a new address, kind or password makes the
        // loader look again.
        if (guideOriginChanged(*m_editing, edited))
            forgetGuideOf = edited.id;
        error = co_await provider->updatePlaylist(edited);
    }
    if (!self)
        co_return;
    // Released before the returns below, so a save that failed with an error can be tried again.
    self->m_saving = false;
    if (self->m_closed)
        co_return;
    if (error) {
        // The form stays open with its texts, so the user can correct them.
        self->setMessage(error);
        co_return;
    }
    // Detached so that the form closes at once instead of waiting for the reload.
    detach(reloadAfterSave(loader, activeBefore, forgetGuideOf), "playlist manager: reload after save");
    self->closeForm();
    // Must follow `closeForm()`, which clears the message. It tells the user that the new source
    // was stored but left disabled.
    if (storedDisabled)
        self->setMessage(PlaylistService::activeLimitMessage());
}

} // namespace tesk
