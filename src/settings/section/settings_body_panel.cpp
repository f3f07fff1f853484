/*
 * Drives the settings body: a rail of categories, the cards of the chosen one, and a summary
 * beside some of them. The catalog is rebuilt from the current services at each read, and
 * changed() tells the view to read it again. Keys and taps move two indices and a flag saying
 * whether the rail or the cards have the focus, and choosing a card runs its action through the
 * activate service. start() connects the data sources and reads the stored decoder, while setNav()
 * links the body to the menu navigation. Back is also caught at the window, so it works when no
 * item of the body has the focus.
 */
#include "settings/section/settings_body_panel.h"
#include "shell/root_playlist_index.h"
#include "shell/ui/icon_name.h"

#include "shell/ui/page_host.h"
#include "shell/app/app_root.h"
#include "content/account/playlist_account_store.h"
#include "content/epg/epg_status_service.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/language_controller.h"
#include "platform/async/async.h"
#include "shell/ui/dialog_host.h"
#include "playlist/loader/playlist_loader.h"
#include "playlist/index/lazy_playlist_index.h"
#include "settings/section/settings_pages.h"
#include "settings/section/settings_seams.h"
#include "settings/section/settings_summaries.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <exception>

namespace tesk {

namespace {

// Names the cards that catalog() removes while no cloud account is plugged in.
bool isCloudAction(SettingsAction action)
{
    return action == SettingsAction::cloudSignIn || action == SettingsAction::cloudSignOut ||
           action == SettingsAction::cloudSwitchAccount;
}

QString glyphOf(const SettingsCardData &card)
{
    // A disabled card gets no glyph whatever its kind, as it cannot be opened.
    if (card.disabled)
        return {};
    switch (card.kind) {
    case SettingsCardKind::navigation:
        return "chevron_right"_icon;
    case SettingsCardKind::action:
        return "play_arrow"_icon;
    case SettingsCardKind::valuePicker:
        return "tune"_icon;
    case SettingsCardKind::info:
        break;
    }
    return {};
}

// Fills only the members the caller left empty. Those taken from AppRoot stay null when there is
// no root, so their users test them first. The accounts, index, guide status and activate function
// end up set in either case, which is why later code uses them without a test.
SettingsBodyServices withDefaults(SettingsBodyServices services)
{
    if (AppRoot *root = AppRoot::instance()) {
        services.pages = services.pages ? services.pages : root->pages();
        services.dialogs = services.dialogs ? services.dialogs : root->dialogs();
        services.snackBars = services.snackBars ? services.snackBars : root->snackBars();
        services.loader = services.loader ? services.loader : root->services().find<PlaylistLoader>();
        services.language = services.language ? services.language : root->services().find<LanguageController>();
    }
    services.accounts = services.accounts ? services.accounts : &PlaylistAccountStore::instance();
    services.index = services.index ? services.index : &rootPlaylistIndex();
    services.guideStatus = services.guideStatus ? services.guideStatus : &EpgStatusService::instance();
    if (!services.activate)
        services.activate = &SettingsActivation::activate;
    return services;
}

} // namespace

SettingsBodyPanel::SettingsBodyPanel(QObject *parent) : SettingsBodyPanel(Services{}, parent) {}

// The filter goes on the application object, so eventFilter() sees the events of every object in
// the GUI thread and has to narrow them down itself.
SettingsBodyPanel::SettingsBodyPanel(Services services, QObject *parent)
    : KeyController(parent), m_services(withDefaults(std::move(services)))
{
    SettingsPages::keepViewsRegistered();
    // Back works whatever has the focus while the body lives.
    QCoreApplication::instance()->installEventFilter(this);
}

SettingsBodyPanel::~SettingsBodyPanel()
{
    // At shutdown the application object may be gone before this panel.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void SettingsBodyPanel::setNav(TvNavController *nav)
{
    if (m_nav == nav)
        return;
    // The old controller is disconnected before it is replaced, otherwise its layer changes would
    // keep asking for the focus. takeFocus() is called at the end as well, because the new
    // controller may already be past the menu and send no change.
    disconnect(m_navConnection);
    m_nav = nav;
    if (m_nav) {
        m_navConnection = connect(m_nav, &TvNavController::changed, this, [this] {
            takeFocus();
            emit changed();
        });
    }
    emit navChanged();
    takeFocus();
}

void SettingsBodyPanel::start()
{
    // A second call would connect each source twice and rebuild the view twice per change.
    if (m_started)
        return;
    m_started = true;
    // No data needs copying here: the list getters build their result when read, so announcing the
    // change is enough.
    const auto rebuild = [this] { emit changed(); };
    connect(m_services.accounts, &PlaylistAccountStore::changed, this, rebuild);
    connect(m_services.index, &PlaylistIndexReader::changed, this, rebuild);
    connect(m_services.guideStatus, &EpgStatusService::changed, this, rebuild);
    connect(&DeviceProfile::instance(), &DeviceProfile::changed, this, rebuild);
    if (m_services.loader)
        connect(m_services.loader, &PlaylistLoader::changed, this, rebuild);
    if (m_services.language)
        connect(m_services.language, &LanguageController::changed, this, rebuild);
    detach(readDecoder(), "settings: decoder preference");
    takeFocus();
}

QCoro::Task<> SettingsBodyPanel::readDecoder()
{
    // The panel can be destroyed while the preference is being read, so the result is stored
    // through a guarded pointer.
    QPointer<SettingsBodyPanel> self(this);
    const PlayerSettingsRepository repository;
    const DecoderPreference stored = co_await repository.getDecoderPreference();
    if (!self)
        co_return;
    self->m_decoder = stored;
    emit self->changed();
}

QString SettingsBodyPanel::language() const
{
    // The controller's locale wins when there is one; otherwise the program's current locale is
    // used.
    return m_services.language ? m_services.language->locale() : AppStrings::currentLocale();
}

std::optional<QString> SettingsBodyPanel::cloudEmail() const
{
    return SettingsCloudAccount::instance().email();
}

QList<SettingsCategory> SettingsBodyPanel::catalog() const
{
    QList<SettingsCategory> categories =
            buildSettingsCategories(m_decoder, language(), cloudEmail(), m_services.accounts->use24h());
    // Until the cloud account is plugged in there is nothing to sign in to.
    const SettingsCloudAccount &cloud = SettingsCloudAccount::instance();
    // Only the cards go, the category itself stays. It can therefore end up empty, which the key
    // handling and clamped() allow for.
    if (!cloud.available()) {
        for (SettingsCategory &category : categories)
            category.cards.removeIf([](const SettingsCardData &card) { return isCloudAction(card.action); });
        return categories;
    }
    // A build without a backend still offers the card, and says at once (in the
    // screen's language, as every card text) why signing in cannot work.
    if (const std::optional<QString> why = cloud.whyUnavailable()) {
        for (SettingsCategory &category : categories)
            for (SettingsCardData &card : category.cards)
                if (card.action == SettingsAction::cloudSignIn)
                    card.subtitle = AppStrings::tr(*why, language());
    }
    return categories;
}

// Brings both indices back into range after the catalog has shrunk and returns the list they fit.
// With m_optionIndex 5 and 3 cards left, the index becomes 2. The input handlers call this before
// using an index.
QList<SettingsCategory> SettingsBodyPanel::clamped()
{
    QList<SettingsCategory> categories = catalog();
    // std::clamp needs a lower bound no greater than the upper one. An empty list would give the
    // range 0 to -1, so it returns early, and a category without cards gets index 0 by hand below.
    if (categories.isEmpty())
        return categories;
    m_categoryIndex = std::clamp(m_categoryIndex, 0, int(categories.size()) - 1);
    const int cards = int(categories[m_categoryIndex].cards.size());
    m_optionIndex = cards == 0 ? 0 : std::clamp(m_optionIndex, 0, cards - 1);
    return categories;
}

PageHost *SettingsBodyPanel::pages() const
{
    return m_services.pages;
}

DialogHost *SettingsBodyPanel::dialogs() const
{
    return m_services.dialogs;
}

bool SettingsBodyPanel::overlayOpen() const
{
    // True while a page or a dialog lies over the body; a host that is null counts as having
    // nothing open.
    return (pages() && pages()->count() > 0) || (dialogs() && dialogs()->count() > 0);
}

SettingsContext SettingsBodyPanel::context()
{
    SettingsContext context;
    context.pages = m_services.pages;
    context.dialogs = m_services.dialogs;
    context.snackBars = m_services.snackBars;
    context.loader = m_services.loader;
    // Ties the context to this panel's life: once the panel is destroyed, mounted() turns false
    // and late messages are dropped.
    context.screen = this;
    return context;
}

bool SettingsBodyPanel::handleKey(const KeyInput &input)
{
    if (!input.isDownOrRepeat())
        return false;
    // While the menu has the focus, keys are left unhandled here so that they can go on to it.
    if (m_nav && m_nav->layer() == TvNavLayer::menu)
        return false;
    const QList<SettingsCategory> categories = clamped();
    if (categories.isEmpty())
        return false;
    const QList<SettingsCardData> &cards = categories[m_categoryIndex].cards;
    using A = KeyInput::Action;
    if (m_railHasFocus) {
        switch (input.action) {
        case A::Down:
        case A::Up: {
            const int next = m_categoryIndex + (input.action == A::Down ? 1 : -1);
            // At either end of the rail the index stays put, yet the key still counts as handled,
            // so the focus does not slip out of the body.
            if (next >= 0 && next < categories.size()) {
                m_categoryIndex = next;
                // The old option index belongs to the previous category's cards, so a new category
                // starts at its first card.
                m_optionIndex = 0;
                emit changed();
            }
            return true;
        }
        case A::Right:
        case A::Ok:
            // Entering an empty category would leave the focus on no card, so the rail keeps it
            // and the key is reported as unhandled.
            if (cards.isEmpty())
                return false;
            m_railHasFocus = false;
            emit changed();
            // Sent after changed(), so the view has the new state by the time it is told that the
            // chosen option moved.
            emit optionMoved();
            return true;
        case A::Left:
        case A::Back:
            back();
            return true;
        default:
            return false;
        }
    }
    switch (input.action) {
    case A::Down:
        // With no cards the limit is -1, so index 0 does not advance. The size is signed, which
        // this comparison relies on.
        if (m_optionIndex < cards.size() - 1) {
            ++m_optionIndex;
            emit changed();
            emit optionMoved();
        }
        return true;
    case A::Up:
        if (m_optionIndex > 0) {
            --m_optionIndex;
            emit changed();
            emit optionMoved();
        } else {
            // Up on the first card returns to the rail, the same step that Left and Back take from
            // any card.
            m_railHasFocus = true;
            emit changed();
        }
        return true;
    case A::Left:
    case A::Back:
        back();
        return true;
    case A::Ok:
        if (!cards.isEmpty() && !cards[m_optionIndex].disabled)
            activate(cards[m_optionIndex]);
        return true;
    default:
        return false;
    }
}

// Goes back one level per call: from the cards to the rail, and from the rail to the menu. Without
// a navigation controller the second step does nothing.
void SettingsBodyPanel::back()
{
    if (!m_railHasFocus) {
        m_railHasFocus = true;
        emit changed();
        return;
    }
    if (m_nav)
        m_nav->exitToMenu();
}

bool SettingsBodyPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Seen once, where the window receives it: before any item, whichever has the focus.
    if (event->type() != QEvent::KeyPress || !qobject_cast<QWindow *>(watched))
        return false;
    const KeyInput input = KeyInput::fromEvent(*static_cast<QKeyEvent *>(event));
    // Only the first press of Back is taken, so holding the key does not run from the cards
    // through the rail to the menu by way of this filter.
    if (input.action != KeyInput::Action::Back || !input.isDown())
        return false;
    // An open page or dialog must get Back itself, and on the menu layer the key belongs to the
    // menu. In both cases the event passes through untouched.
    if (!m_nav || m_nav->layer() == TvNavLayer::menu || overlayOpen())
        return false;
    if (clamped().isEmpty())
        return false;
    back();
    // Returning true stops the event here; otherwise handleKey() could receive the same press and
    // go back a second level.
    return true;
}

void SettingsBodyPanel::tapCategory(int index)
{
    const QList<SettingsCategory> categories = clamped();
    if (index < 0 || index >= categories.size())
        return;
    // A tap picks the category but leaves m_railHasFocus as it was.
    m_categoryIndex = index;
    m_optionIndex = 0;
    emit changed();
}

void SettingsBodyPanel::tapCard(int index)
{
    const QList<SettingsCategory> categories = clamped();
    if (categories.isEmpty())
        return;
    const QList<SettingsCardData> &cards = categories[m_categoryIndex].cards;
    // The view's index may come from a list that has since changed, so it is checked against the
    // catalog as it is now.
    if (index < 0 || index >= cards.size() || cards[index].disabled)
        return;
    activate(cards[index]);
}

void SettingsBodyPanel::activate(const SettingsCardData &card)
{
    // Only the action is handed on, by value: the card lives in a list local to the caller, which
    // is gone before a waiting activation resumes.
    detach(runActivation(card.action), "settings action");
}

QCoro::Task<> SettingsBodyPanel::runActivation(SettingsAction action)
{
    // A page or dialog can outlast the panel, so both the code after the wait and the callback
    // hold guarded pointers. The callback updates m_decoder as soon as a choice is stored, so the
    // card shows it through changed().
    QPointer<SettingsBodyPanel> self(this);
    SettingsActivation::DecoderChosen onChosen = [self](DecoderPreference chosen) {
        if (!self)
            return;
        self->m_decoder = chosen;
        emit self->changed();
    };
    const SettingsContext settingsContext = context();
    std::exception_ptr failure;
    try {
        co_await m_services.activate(settingsContext, action, m_decoder, std::move(onChosen));
    } catch (...) {
        // The exception is kept instead of leaving at once, so that a failed activation also
        // raises the counter, refreshes the view and takes the focus back from the page or dialog.
        failure = std::current_exception();
    }
    if (self) {
        ++self->m_activationsFinished;
        emit self->changed();
        self->takeFocus();
    }
    // An error of the page or dialog ends the activation; the error hook reports it.
    if (failure)
        std::rethrow_exception(failure);
}

void SettingsBodyPanel::takeFocus()
{
    // While the menu is in use the body must not pull the focus away from it; without a controller
    // nothing is requested.
    if (m_nav && m_nav->layer() != TvNavLayer::menu)
        emit focusRequested();
}

QVariantList SettingsBodyPanel::categoryList() const
{
    QVariantList list;
    for (const SettingsCategory &category : catalog())
        list.append(QVariantMap{{QStringLiteral("title"), category.title}, {QStringLiteral("icon"), category.icon}});
    return list;
}

QVariantMap SettingsBodyPanel::categoryHeader() const
{
    const QList<SettingsCategory> categories = catalog();
    // This getter is const and cannot correct the index as clamped() does, so an index the catalog
    // no longer covers yields an empty map.
    if (m_categoryIndex < 0 || m_categoryIndex >= categories.size())
        return {};
    const SettingsCategory &category = categories[m_categoryIndex];
    return QVariantMap{{QStringLiteral("title"), category.title},
                       {QStringLiteral("icon"), category.icon},
                       {QStringLiteral("subtitle"), category.subtitle}};
}

QVariantList SettingsBodyPanel::cardList() const
{
    const QList<SettingsCategory> categories = catalog();
    if (m_categoryIndex < 0 || m_categoryIndex >= categories.size())
        return {};
    QVariantList list;
    for (const SettingsCardData &card : categories[m_categoryIndex].cards) {
        // A card with only the value "24 h" shows it on the second line and nothing at the right.
        // With a subtitle too, the subtitle takes the second line and the value moves to the right
        // end, unless the card is disabled.
        const bool subtitle = !card.subtitle.isEmpty();
        list.append(QVariantMap{
                {QStringLiteral("title"), card.title},
                {QStringLiteral("icon"), card.icon},
                // Under the title: the subtitle, else the value.
                {QStringLiteral("secondLine"), subtitle ? card.subtitle : card.value},
                // At the right end: the value again when the card also has a subtitle.
                {QStringLiteral("valueRight"),
                 subtitle && !card.value.isEmpty() && !card.disabled ? card.value : QString()},
                {QStringLiteral("glyph"), glyphOf(card)},
                {QStringLiteral("disabled"), card.disabled},
                {QStringLiteral("accent"), card.accent.value_or(QColor::fromRgba(SettingsCardData::kDefaultAccent))},
        });
    }
    return list;
}

QString SettingsBodyPanel::summaryKind() const
{
    const QList<SettingsCategory> categories = catalog();
    if (m_categoryIndex < 0 || m_categoryIndex >= categories.size())
        return {};
    // Categories without a summary give an empty string, which makes summaryLoading() false and
    // summaryCard() empty.
    switch (categories[m_categoryIndex].id) {
    case SettingsCategoryId::playlistsAndData:
        return QStringLiteral("content");
    case SettingsCategoryId::about:
        return QStringLiteral("about");
    default:
        return {};
    }
}

bool SettingsBodyPanel::summaryLoading() const
{
    // Loading lasts as long as loadedContent() has no value, the same test that keeps
    // summaryCard() empty. The about summary has no such wait.
    return summaryKind() == QLatin1String("content") &&
           !SettingsSummaries::loadedContent(*m_services.index, m_services.loader, *m_services.guideStatus);
}

QVariantMap SettingsBodyPanel::summaryCard() const
{
    const QString kind = summaryKind();
    if (kind == QLatin1String("about"))
        return SettingsSummaries::about().toVariant();
    if (kind == QLatin1String("content")) {
        // The result is tested because the content may not be loaded yet; the empty map below then
        // stands until a changed() makes the view read again.
        if (auto summary = SettingsSummaries::loadedContent(*m_services.index, m_services.loader, *m_services.guideStatus))
            return summary->toVariant();
    }
    return {};
}

QVariantMap SettingsBodyPanel::texts() const
{
    return QVariantMap{
            {QStringLiteral("railTitle"), AppStrings::tr(QStringLiteral("AJUSTES"))},
            {QStringLiteral("railSubtitle"), AppStrings::tr(QStringLiteral("CATEGORÍAS"))},
            {QStringLiteral("railHint"), AppStrings::tr(QStringLiteral("↑↓ · → opciones"))},
            {QStringLiteral("noCards"), AppStrings::tr(QStringLiteral("Sin opciones en esta categoría"))},
            {QStringLiteral("detailHint"), AppStrings::tr(QStringLiteral("← categorías  ·  ↑↓ opciones  ·  OK abrir"))},
    };
}

} // namespace tesk
