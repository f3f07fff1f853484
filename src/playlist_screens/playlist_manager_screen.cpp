/*
 * Runs the playlist manager's behaviour: keys and taps change a mode, focus indexes and form texts
 * held in the page, and each change emits one `changed` signal from which the view rereads its
 * properties. Keys are routed by mode, and Ok ends in the same functions as the matching tap.
 * Changes made from the action panel go to the store first; only if that succeeds is the loader
 * told to reconcile, switch or drop data. These run as detached coroutines holding shared pointers
 * to the provider and loader and only a weak pointer to the page. Form texts live in `m_inputs`,
 * and the on-screen keyboard's own copy must be kept in step with them.
 */
#include "playlist_screens/playlist_manager_screen.h"

#include "content/epg/epg_cache_repository.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "playlist_screens/playlist_action_panel.h"

namespace tesk {

namespace {

// Highest index in the action panel. It bounds the panel's focus and the index `executeAction`
// clamps before casting it to `PlaylistAction`, so it must change together with the actions
// handled there.
constexpr int kLastAction = 4;

// The page's banner when a change did not reach the store, if the page is still there.
void reportStoreFailure(const QPointer<PlaylistManagerScreen> &screen)
{
    if (screen)
        screen->showStoreFailure();
}

// Actions own the provider and the loader, so they run to their end after the page closed.
QCoro::Task<> runToggle(std::shared_ptr<ConfiguredPlaylists> provider, std::shared_ptr<PlaylistManagerLoader> loader,
                        PlaylistSource target, QPointer<PlaylistManagerScreen> screen)
{
    // Must be read before the store changes: reconciling needs the source that was active before
    // the toggle, and asking afterwards could already give another one.
    const std::optional<QString> previous = co_await loader->currentActiveSourceId();
    // Writes the opposite of the flag in `target`, the copy taken when the panel opened: a source
    // shown as enabled is stored as disabled, whatever the provider's list holds by now.
    const bool stored = co_await provider->setEnabled(target.id, !target.enabled);
    if (!stored) {
        reportStoreFailure(screen);
        co_return;
    }
    co_await loader->reconcileAfterEnabledChange(previous);
}

QCoro::Task<> runSetDefault(std::shared_ptr<ConfiguredPlaylists> provider, std::shared_ptr<PlaylistManagerLoader> loader,
                            PlaylistSource target, QPointer<PlaylistManagerScreen> screen)
{
    const bool stored = co_await provider->setDefault(target.id);
    if (!stored) {
        reportStoreFailure(screen);
        co_return;
    }
    // A new default switches without comparing active ids first, unlike the toggle, which hands
    // the earlier id to the loader.
    co_await loader->switchActivePlaylist();
}

QCoro::Task<> runDelete(std::shared_ptr<ConfiguredPlaylists> provider, std::shared_ptr<PlaylistManagerLoader> loader,
                        PlaylistSource target, QPointer<PlaylistManagerScreen> screen)
{
    const bool stored = co_await provider->deletePlaylist(target.id);
    if (!stored) {
        reportStoreFailure(screen);
        co_return;
    }
    // `target` is a copy from before the deletion, so its default flag can still be read here. The
    // switch is awaited before the data is deleted, so the loader has moved on from the removed
    // default by the time its data goes.
    if (target.isDefault)
        co_await loader->switchActivePlaylist();
    co_await loader->deletePlaylistData(target.id);
}

} // namespace

// `services.provider` and `services.loader` must not be null, since both are dereferenced here and
// by the getters; `services.textEntry` may be null. The signals are connected before loading
// starts, so a change reported during the load already reaches the view.
PlaylistManagerScreen::PlaylistManagerScreen(Services services, bool openAddOnStart, QObject *parent)
    : PageController(parent),
      m_provider(std::move(services.provider)),
      m_loader(std::move(services.loader)),
      m_pin(std::move(services.pin)),
      m_textEntry(std::move(services.textEntry)),
      m_openAddOnStart(openAddOnStart)
{
    connect(m_provider.get(), &ConfiguredPlaylists::changed, this, &PlaylistManagerScreen::changed);
    connect(m_loader.get(), &PlaylistManagerLoader::changed, this, &PlaylistManagerScreen::changed);
    detach(m_provider->loadPlaylists(), "playlist manager: load");
}

PlaylistManagerScreen *PlaylistManagerScreen::create(PlaylistLoader *loader, bool openAddOnStart,
                                                     QObject *parent)
{
    Services services;
    services.provider = std::make_shared<ConfiguredPlaylists>(PlaylistService(LocalPlaylistRepository()));
    // Deleting a source's data also has to drop its cached guide. The cache is passed in as a
    // callback, so the loader wrapper gets this step from here.
    services.loader = std::make_shared<RootPlaylistManagerLoader>(
            loader, RootPlaylistManagerLoader::GuideServices{[](QString playlistId) {
                return EpgCacheRepository::instance().remove(std::move(playlistId));
            }});
    services.pin = ProtectedSourcePinCheck::instance();
    services.textEntry = std::make_shared<PlaylistTextEntry>();
    return new PlaylistManagerScreen(std::move(services), openAddOnStart, parent);
}

QString PlaylistManagerScreen::storeFailureBanner()
{
    return AppStrings::tr("No se pudo guardar el cambio");
}

void PlaylistManagerScreen::showStoreFailure()
{
    // The form is skipped because `m_message` there carries the form's own save error, and a late
    // failure from the action panel would look like one.
    if (isOpen() && m_mode != Mode::form)
        setMessage(storeFailureBanner());
}

// --- Keys ---------------------------------------------------------------------

bool PlaylistManagerScreen::handleKey(const KeyInput &input)
{
    // Releases are dropped here, but other phases besides the first press go on. Up and Down
    // therefore act on each of them, while Back and Ok test `isDown()` in the handlers so that
    // holding the key does not repeat the action.
    if (input.phase == KeyInput::Phase::Up || input.phase == KeyInput::Phase::None)
        return false;
    switch (m_mode) {
    case Mode::list: return handleListKey(input);
    case Mode::action: return handleActionKey(input);
    case Mode::form: return handleFormKey(input);
    }
    return false;
}

// The focus counts the add button as 0, the sources as 1 to n and the refresh button as n + 1.
// With three sources, 0 adds, 1 to 3 open a source's panel and 4 refreshes.
bool PlaylistManagerScreen::handleListKey(const KeyInput &input)
{
    const int n = int(m_provider->playlists().size());
    if (input.action == KeyInput::Action::Back && input.isDown()) {
        emit closeRequested();
        return true;
    }
    switch (input.action) {
    case KeyInput::Action::Up:
        if (m_listFocus > 0)
            --m_listFocus;
        setMessage(std::nullopt);
        emit changed();
        return true;
    case KeyInput::Action::Down:
        if (m_listFocus < n + 1)
            ++m_listFocus;
        setMessage(std::nullopt);
        emit changed();
        return true;
    case KeyInput::Action::Ok:
        if (!input.isDown())
            return false;
        // The comparison is `>=` because the list can shrink after the focus was set. A focus of 5
        // with two sources left refreshes, and `at()` only ever gets 0 to n - 1.
        if (m_listFocus == 0)
            openAddForm();
        else if (m_listFocus >= n + 1)
            requestRefresh();
        else
            openActionPanel(m_provider->playlists().at(m_listFocus - 1));
        return true;
    default:
        return false;
    }
}

bool PlaylistManagerScreen::handleActionKey(const KeyInput &input)
{
    if (input.action == KeyInput::Action::Back && input.isDown()) {
        closeActionPanel();
        return true;
    }
    switch (input.action) {
    case KeyInput::Action::Up:
        if (m_actionFocus > 0)
            --m_actionFocus;
        emit changed();
        return true;
    case KeyInput::Action::Down:
        if (m_actionFocus < kLastAction)
            ++m_actionFocus;
        emit changed();
        return true;
    case KeyInput::Action::Ok:
        if (!input.isDown())
            return false;
        // The row's disabled flag is not consulted on this path, only in `tapAction`, so
        // `executeAction` has to make its own checks for the limit, the default and protected
        // sources.
        executeAction(m_actionFocus);
        return true;
    default:
        return false;
    }
}

bool PlaylistManagerScreen::handleTextEntryKey(const KeyInput &input)
{
    if (m_textEntry) {
        // The on-screen keyboard takes every key while an input is edited.
        const PlaylistTextEntry::Result result = m_textEntry->handleKey(input);
        // The keyboard holds the text being edited, so it is copied back after each key. This must
        // come before `stopEditingInput()`, which sets `m_editingInput` to -1, no valid index into
        // the array.
        m_inputs[size_t(m_editingInput)] = m_textEntry->text();
        if (result == PlaylistTextEntry::Result::finished)
            stopEditingInput();
        emit changed();
        return result != PlaylistTextEntry::Result::notHandled;
    }
    // Without an on-screen keyboard, Back and Ok only end the editing. The text stays, because
    // typed characters went straight into `m_inputs`.
    if ((input.action == KeyInput::Action::Back || input.action == KeyInput::Action::Ok) && input.isDown()) {
        stopEditingInput();
        return true;
    }
    return false; // reaches the input through textTyped() / backspace()
}

bool PlaylistManagerScreen::handleFormKey(const KeyInput &input)
{
    // The edited input gets its keys before the form does, so Back reaches `closeForm()` only when
    // no input is being edited.
    if (isEditingText())
        return handleTextEntryKey(input);
    if (input.action == KeyInput::Action::Back && input.isDown()) {
        closeForm();
        return true;
    }
    const PlaylistFormMode mode = formMode();
    switch (input.action) {
    case KeyInput::Action::Left:
        // Returning false at the column's edge leaves the key unhandled, so whoever called
        // `handleKey` can use it.
        if (m_sourcesColumn)
            return false;
        m_sourcesColumn = true;
        emit changed();
        return true;
    case KeyInput::Action::Right:
        if (!m_sourcesColumn)
            return false;
        m_sourcesColumn = false;
        m_fieldIndex = 0;
        emit changed();
        return true;
    case KeyInput::Action::Up:
        if (m_sourcesColumn) {
            if (m_typeIndex >= 1) {
                --m_typeIndex;
                // Kinds differ in their fields, so an index kept from the previous kind could
                // point at another field or past the end.
                m_fieldIndex = 0;
                m_message.reset();
            }
        } else if (m_fieldIndex >= 1) {
            --m_fieldIndex;
        }
        emit changed();
        return true;
    case KeyInput::Action::Down:
        if (m_sourcesColumn) {
            // The last index that can still move down is `kListedFormModes - 2`; with six kinds, 4
            // moves to 5 and 5 stays.
            if (m_typeIndex <= kListedFormModes - 2) {
                ++m_typeIndex;
                m_fieldIndex = 0;
                m_message.reset();
            }
        } else if (m_fieldIndex < fieldCountForMode(mode) - 1) {
            ++m_fieldIndex;
        }
        emit changed();
        return true;
    case KeyInput::Action::Ok:
        if (!input.isDown())
            return false;
        // Ok on a kind only moves into its fields; the kind itself was already chosen by moving
        // the focus.
        if (m_sourcesColumn) {
            m_sourcesColumn = false;
            m_fieldIndex = 0;
            emit changed();
        } else {
            activateFormField(m_fieldIndex);
        }
        return true;
    default:
        return false;
    }
}

bool PlaylistManagerScreen::allowPop()
{
    switch (m_mode) {
    case Mode::list:
        // Marked before the page is destroyed, so a PIN answer or a save that ends in between
        // finds the page closed and leaves it alone.
        m_closed = true;
        return true;
    case Mode::action:
        closeActionPanel();
        return false;
    case Mode::form:
        // Each request removes one layer. While an input is edited, the first ends the editing,
        // the second closes the form and the third lets the page go.
        if (isEditingText())
            stopEditingInput();
        else
            closeForm();
        return false;
    }
    return true;
}

// --- Modes --------------------------------------------------------------------

void PlaylistManagerScreen::firstFrameShown()
{
    if (m_openAddOnStart && isOpen()) {
        // Cleared first so that another call from the view does not open the form again over what
        // the user is doing.
        m_openAddOnStart = false;
        openAddForm();
    }
}

void PlaylistManagerScreen::openAddForm()
{
    // At the limit the form does not open. The mode is set to the list, where the message explains
    // why.
    if (!PlaylistService::canAddPlaylist(m_provider->playlists())) {
        m_mode = Mode::list;
        setMessage(PlaylistService::listLimitMessage());
        return;
    }
    m_inputs.fill(QString());
    m_editingInput = -1;
    // An empty `m_editing` is what makes `submitForm()` add a source instead of updating one.
    m_editing.reset();
    m_sourcesColumn = true;
    m_typeIndex = 0;
    m_fieldIndex = 0;
    m_message.reset();
    m_mode = Mode::form;
    emit changed();
}

void PlaylistManagerScreen::openEditForm(const PlaylistSource &source)
{
    const PlaylistFormMode mode = formModeForType(source.type);
    // The mode's number doubles as the row in the kinds column. `formMode()` turns it back through
    // `listedFormMode`, so both must keep the same order.
    m_typeIndex = int(mode);
    m_inputs.fill(QString());
    m_inputs[size_t(PlaylistInput::name)] = source.name;
    m_inputs[size_t(PlaylistInput::guide)] = source.epgUrl.value_or(QString());
    switch (source.type) {
    // These kinds share the xtream user and password fields of the source; `submitForm()` writes
    // them back the same way.
    case PlaylistType::xtream:
    case PlaylistType::jellyfin:
    case PlaylistType::emby:
        m_inputs[size_t(PlaylistInput::server)] = source.source;
        m_inputs[size_t(PlaylistInput::user)] = source.xtreamUsername.value_or(QString());
        m_inputs[size_t(PlaylistInput::password)] = source.xtreamPassword.value_or(QString());
        break;
    case PlaylistType::plex:
        m_inputs[size_t(PlaylistInput::server)] = source.source;
        // The access token is edited in the password input, and `submitForm()` stores it back as
        // the token.
        m_inputs[size_t(PlaylistInput::password)] = source.accessToken.value_or(QString());
        break;
    case PlaylistType::xmltv:
        // For this kind the source address is itself the guide, so it replaces the `epgUrl` text
        // put there above.
        m_inputs[size_t(PlaylistInput::guide)] = source.source;
        break;
    default:
        m_inputs[size_t(PlaylistInput::address)] = source.source;
        break;
    }
    m_editingInput = -1;
    // This copy is the baseline of the save: the changes are applied to it, and it is compared
    // with the result to see whether the guide's origin moved.
    m_editing = source;
    m_sourcesColumn = false;
    m_fieldIndex = 0;
    m_message.reset();
    m_mode = Mode::form;
    emit changed();
}

void PlaylistManagerScreen::closeForm()
{
    m_editingInput = -1;
    // Empties the typed texts, passwords included, so none of them shows up in the next form. The
    // message goes too, so one meant for the list has to be set after this call.
    m_inputs.fill(QString());
    m_editing.reset();
    m_message.reset();
    m_sourcesColumn = true;
    m_typeIndex = 0;
    m_fieldIndex = 0;
    m_mode = Mode::list;
    emit changed();
}

void PlaylistManagerScreen::openActionPanel(const PlaylistSource &source)
{
    // Holds a copy, so the panel and its action keep their source even when the provider rereads
    // its list meanwhile.
    m_actionTarget = source;
    m_actionFocus = 0;
    m_mode = Mode::action;
    emit changed();
}

void PlaylistManagerScreen::closeActionPanel()
{
    m_actionTarget.reset();
    m_actionFocus = 0;
    m_mode = Mode::list;
    emit changed();
}

void PlaylistManagerScreen::activateFormField(int index)
{
    const PlaylistFormMode mode = formMode();
    // Save and Cancel share one numbering with the fields, so they are tested first; the range
    // check below then ignores an index that matches no field.
    if (index == saveIndexForMode(mode)) {
        detach(submitForm(), "playlist manager: save");
        return;
    }
    if (index == cancelIndexForMode(mode)) {
        closeForm();
        return;
    }
    const QList<PlaylistFormField> fields = fieldsForMode(mode);
    if (index >= 0 && index < fields.size())
        startEditingInput(fields[index].input);
}

void PlaylistManagerScreen::startEditingInput(PlaylistInput input)
{
    m_editingInput = int(input);
    // The keyboard must begin with the input's present text, because the next key copies the
    // keyboard's text over the input.
    if (m_textEntry)
        m_textEntry->start(m_inputs[size_t(input)]);
    emit changed();
}

void PlaylistManagerScreen::stopEditingInput()
{
    m_editingInput = -1;
    emit changed();
}

void PlaylistManagerScreen::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    emit changed();
}

void PlaylistManagerScreen::requestRefresh()
{
    // Nothing waits for the result here; progress reaches the view through the loader's `changed`
    // signal connected in the constructor.
    detach(m_loader->refreshPlaylist(), "playlist manager: refresh");
}

void PlaylistManagerScreen::setInputText(PlaylistInput input, const QString &text)
{
    m_inputs[size_t(input)] = text;
    emit changed();
}

bool PlaylistManagerScreen::textTyped(const QString &text)
{
    if (!isEditingText() || text.isEmpty())
        return false;
    // Only printable characters: control keys arrive with text too (Tab, Return).
    QString printable;
    // Typing "a" with a tab appends just "a"; a tab alone leaves nothing, and the false returned
    // below marks it as unhandled.
    for (QChar c : text)
        if (c.isPrint())
            printable += c;
    if (printable.isEmpty())
        return false;
    m_inputs[size_t(m_editingInput)] += printable;
    // Without this the next key through the on-screen keyboard would copy its older text back and
    // lose the typed characters.
    if (m_textEntry)
        m_textEntry->setText(m_inputs[size_t(m_editingInput)]);
    emit changed();
    return true;
}

bool PlaylistManagerScreen::backspace()
{
    if (!isEditingText())
        return false;
    QString &text = m_inputs[size_t(m_editingInput)];
    // A character outside the basic plane takes two `QChar`s, the second a low surrogate. Both are
    // removed, since removing one would leave half a character.
    if (!text.isEmpty())
        text.chop(text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
    if (m_textEntry)
        m_textEntry->setText(text);
    emit changed();
    return true;
}

// --- Actions ------------------------------------------------------------------

void PlaylistManagerScreen::executeAction(int index)
{
    if (!m_actionTarget)
        return;
    // A copy is needed because `closeActionPanel()` resets `m_actionTarget` while the cases below
    // still use the target.
    const PlaylistSource target = *m_actionTarget;
    const QPointer<PlaylistManagerScreen> self(this);
    switch (PlaylistAction(std::clamp(index, 0, kLastAction))) {
    case PlaylistAction::edit:
        closeActionPanel();
        if (target.isProtected && m_pin.enabled())
            detach(editAfterPin(target), "playlist manager: PIN before edit");
        else
            openEditForm(target);
        return;
    case PlaylistAction::toggleEnabled:
        // Checked before anything is stored, so at the limit the source stays as it is and the
        // banner gives the reason.
        if (!PlaylistService::canEnable(m_provider->playlists(), target)) {
            closeActionPanel();
            setMessage(PlaylistService::activeLimitMessage());
            return;
        }
        detach(runToggle(m_provider, m_loader, target, self), "playlist manager: enable or disable");
        closeActionPanel();
        return;
    case PlaylistAction::setDefault:
        // Already the default: nothing is written and the panel stays open.
        if (target.isDefault)
            return;
        closeActionPanel();
        detach(runSetDefault(m_provider, m_loader, target, self), "playlist manager: set default");
        return;
    case PlaylistAction::delete_: {
        if (target.isProtected) {
            closeActionPanel();
            return;
        }
        // The count before the deletion is reread.
        const int count = int(m_provider->playlists().size());
        detach(runDelete(m_provider, m_loader, target, self), "playlist manager: delete");
        // The focus must not rest past the shortened list. With three sources, deleting the one at
        // focus 3 moves it to 2, the source before; deleting at focus 1 leaves it there for the
        // next source. With one source it falls to 0, the add button.
        if (m_listFocus >= count)
            m_listFocus = std::max(0, count - 1);
        closeActionPanel();
        return;
    }
    case PlaylistAction::cancel:
        closeActionPanel();
        return;
    }
}

QCoro::Task<> PlaylistManagerScreen::editAfterPin(PlaylistSource target)
{
    // The page can be destroyed while the PIN is being asked, so it is reached through this
    // pointer afterwards. `m_closed` covers the page that still exists but has left the screen.
    QPointer<PlaylistManagerScreen> self(this);
    const bool accepted = co_await m_pin.ask();
    if (self && accepted && !self->m_closed)
        self->openEditForm(target);
}

// --- Pointer ------------------------------------------------------------------

void PlaylistManagerScreen::tapAddButton()
{
    m_listFocus = 0;
    openAddForm();
}

void PlaylistManagerScreen::tapRow(int row)
{
    const PlaylistSourceList list = m_provider->playlists();
    if (row < 0 || row >= list.size())
        return;
    // Row 0 is focus 1, since the add button takes 0. Moving the focus lets the remote go on from
    // the tapped row.
    m_listFocus = row + 1;
    openActionPanel(list[row]);
}

void PlaylistManagerScreen::tapRefresh()
{
    requestRefresh();
}

void PlaylistManagerScreen::tapScrim()
{
    // Unlike `allowPop()`, a tap outside closes the whole form at once, even while an input is
    // edited.
    if (m_mode == Mode::action)
        closeActionPanel();
    else if (m_mode == Mode::form)
        closeForm();
}

void PlaylistManagerScreen::tapType(int typeIndex)
{
    if (m_mode != Mode::form || typeIndex < 0 || typeIndex >= kListedFormModes)
        return;
    // Editing ends because the new kind may lack that input. The texts stay in `m_inputs`, so a
    // name already typed carries over to the new kind.
    m_editingInput = -1;
    m_typeIndex = typeIndex;
    m_sourcesColumn = false;
    m_fieldIndex = 0;
    m_message.reset();
    emit changed();
}

void PlaylistManagerScreen::tapSave()
{
    if (m_mode == Mode::form)
        detach(submitForm(), "playlist manager: save");
}

void PlaylistManagerScreen::tapCancel()
{
    if (m_mode == Mode::form)
        closeForm();
}

void PlaylistManagerScreen::tapAction(int index)
{
    if (m_mode != Mode::action || !m_actionTarget)
        return;
    // The rows are rebuilt to learn which are disabled now. Their order has to match
    // `PlaylistAction`, because the row index is passed on as the action.
    const QList<PlaylistActionItem> items = buildPlaylistActions(*m_actionTarget);
    if (index < 0 || index >= items.size() || items[index].disabled)
        return;
    executeAction(index);
}

} // namespace tesk
