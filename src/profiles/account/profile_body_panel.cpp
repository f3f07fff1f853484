/*
 * Turns remote keys into switching, creating and removing profiles, and supplies the cards and
 * texts the view draws. handleKey() moves the stored focus index or passes OK to the hold timer,
 * which leads to activateFocused() on a tap and to longPress() on a hold. Those two start detached
 * coroutines that may ask for the parental PIN, show dialogs and then call the profile service.
 * The panel can be destroyed while a coroutine waits, so each one that uses it afterwards checks a
 * QPointer first. Changes of profiles, language and navigation all come out as the single changed
 * signal.
 */
#include "profiles/account/profile_body_panel.h"

#include "shell/app/app_root.h"
#include "content/account/local_profile_service.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/language_controller.h"
#include "shell/navigation/nav_following.h"
#include "shell/navigation/ok_hold.h"
#include "shell/navigation/tv_nav_controller.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "profiles/parental/parental_control_service.h"
#include "profiles/parental/pin_entry_overlay.h"
#include "profiles/account/profile_dialogs.h"

#include <QVariantMap>

#include <algorithm>

namespace tesk {

namespace {

constexpr int kSnackMs = 2000;
const QString kDefaultProfileId = QStringLiteral("default");

// Without an application root the dialogs, snacks and language pointers stay null. The panel then
// skips its messages and applies no profile language.
ProfileBodyPanel::Services servicesOfTheRoot()
{
    ProfileBodyPanel::Services services;
    services.profiles = &LocalProfileService::instance();
    services.parental = &ParentalControlService::instance();
    if (AppRoot *root = AppRoot::instance()) {
        services.dialogs = root->dialogs();
        services.snacks = root->snackBars();
        services.language = root->services().find<LanguageController>();
    }
    return services;
}

// One entry in any of the three lists is enough: a single custom keyword counts as a block even
// with no playlist or filter blocked. mayLeaveActiveProfile() asks for no PIN when all three are
// empty.
bool hasAnyBlock(const ParentalControlState &state)
{
    return !state.blockedPlaylistIds.isEmpty() || !state.enabledFilterIds.isEmpty() || !state.customKeywords.isEmpty();
}

} // namespace

ProfileBodyPanel::ProfileBodyPanel(QObject *parent) : ProfileBodyPanel(servicesOfTheRoot(), parent) {}

// The hold timer's callback captures this. Making the panel its QObject parent ties the timer's
// lifetime to the panel and also deletes it.
ProfileBodyPanel::ProfileBodyPanel(Services services, QObject *parent)
    : KeyController(parent), m_services(services), m_okHold(new OkHold(kLongPressMs, [this] { longPress(); }, this))
{
    if (m_services.profiles) {
        connect(m_services.profiles, &LocalProfileService::changed, this, &ProfileBodyPanel::changed);
        // init() runs detached, so the constructor does not wait for it. Until it has finished,
        // cards() shows whatever the service already holds.
        detach(m_services.profiles->init(), "profile panel: profiles");
    }
    if (m_services.language)
        connect(m_services.language, &LanguageController::changed, this, &ProfileBodyPanel::changed);
}

ProfileBodyPanel::~ProfileBodyPanel() = default;

void ProfileBodyPanel::setNav(TvNavController *nav)
{
    if (!followNav(m_nav, nav, this, &ProfileBodyPanel::changed))
        return;
    emit changed();
}

bool ProfileBodyPanel::hasFocus() const
{
    // m_nav is a QPointer, so a navigation controller that has been destroyed reads as null and
    // the panel simply has no focus.
    return m_nav && m_nav->layer() == TvNavLayer::body;
}

int ProfileBodyPanel::focusedIndex() const
{
    // The upper bound is the number of profiles itself, not one less, because that index is the
    // add card. The clamp is applied on reading since the list can shrink without the panel moving
    // the focus: with 3 profiles, a stored 5 reads as 3.
    const int count = m_services.profiles ? int(m_services.profiles->profiles().size()) : 0;
    return std::clamp(m_focusedIndex, 0, count);
}

QVariantList ProfileBodyPanel::cards() const
{
    QVariantList list;
    if (!m_services.profiles)
        return list;
    const QString activeId = m_services.profiles->activeId();
    for (const LocalProfile &profile : m_services.profiles->profiles()) {
        list.append(QVariantMap{{QStringLiteral("name"), profile.name},
                                {QStringLiteral("initial"), profile.initial()},
                                {QStringLiteral("color"), profile.qcolor()},
                                {QStringLiteral("active"), profile.id == activeId}});
    }
    return list;
}

QString ProfileBodyPanel::title() const
{
    return AppStrings::tr("¿Quién está viendo?");
}

QString ProfileBodyPanel::subtitle() const
{
    return AppStrings::tr("Cada perfil tiene su propio historial, favoritos e idioma");
}

QString ProfileBodyPanel::hint() const
{
    return hasFocus() ? AppStrings::tr("←→ elegir · OK activar · mantén OK eliminar") : AppStrings::tr("→ para entrar");
}

QString ProfileBodyPanel::addLabel() const
{
    return AppStrings::tr("Agregar perfil");
}

bool ProfileBodyPanel::handleKey(const KeyInput &input)
{
    if (!hasFocus() || !m_services.profiles)
        return false;
    const int count = int(m_services.profiles->profiles().size());
    switch (input.action) {
    case KeyInput::Action::Ok:
        // OK events are passed on unfiltered, releases included, because a tap is only known once
        // the key comes up. Testing for key-down first would keep the release from the hold timer.
        if (m_okHold->tapped(input))
            activateFocused();
        return true; // a repeat, too, is taken without effect
    case KeyInput::Action::Right:
        if (!input.isDownOrRepeat())
            return false;
        // On the add card, Right is taken without moving, so the key does not travel on to the
        // shell. Left at the first card does the opposite and is handed back.
        if (focusedIndex() < count) {
            m_focusedIndex = focusedIndex() + 1;
            emit changed();
        }
        return true;
    case KeyInput::Action::Left:
        if (!input.isDownOrRepeat() || focusedIndex() < 1)
            return false; // at the first card the shell takes Left
        // Steps from the clamped index, not the stored one. With 2 profiles and a stored 4, Left
        // goes from 2 to 1; subtracting from the stored value would give 3 and seem to do nothing.
        m_focusedIndex = focusedIndex() - 1;
        emit changed();
        return true;
    default:
        return false;
    }
}

void ProfileBodyPanel::activateFocused()
{
    // Works on one copy of the list, so the bounds test and the lookups agree. An index equal to
    // its size is the add card. The service pointer needs no test here because handleKey() has
    // already refused keys without it.
    const QList<LocalProfile> profiles = m_services.profiles->profiles();
    const int index = focusedIndex();
    if (index < profiles.size()) {
        if (profiles[index].id == m_services.profiles->activeId())
            snack(AppStrings::tr("Este es tu perfil actual · renómbralo en Ajustes → Cuenta y perfiles"));
        else
            detach(switchTo(profiles[index].id), "profile panel: switch");
        return;
    }
    // The limit is tested before the dialog opens, so nobody types a name that cannot be used.
    if (m_services.profiles->canAddProfile())
        detach(createProfile(), "profile panel: create");
    else
        snack(AppStrings::tr("Máximo 5 perfiles por cuenta"));
}

void ProfileBodyPanel::longPress()
{
    const QList<LocalProfile> profiles = m_services.profiles->profiles();
    const int index = focusedIndex();
    if (index >= profiles.size())
        return;
    const LocalProfile &profile = profiles[index];
    // Holding OK on the default or the active profile does nothing and shows no message, as on the
    // add card.
    if (profile.id == kDefaultProfileId || profile.id == m_services.profiles->activeId())
        return;
    // The id and name go into the coroutine by value. The local list they come from is gone once
    // this method returns, while the coroutine may still be waiting for a PIN or an answer.
    detach(removeProfile(profile.id, profile.name), "profile panel: remove");
}

QCoro::Task<bool> ProfileBodyPanel::mayLeaveActiveProfile()
{
    ParentalControlService *parental = m_services.parental;
    // Leaving is free if any one of these holds: no parental service, no PIN set, the session
    // already unlocked, or nothing blocked. The null test must stay first because the others
    // dereference the pointer.
    if (!parental || !parental->state().pinEnabled || parental->isSessionUnlocked() || !hasAnyBlock(parental->state()))
        co_return true;
    // The callback captures the service and not the panel, so it stays usable if the panel is
    // destroyed while the overlay is open. Nothing after the wait touches the panel either, which
    // is why this coroutine keeps no QPointer; its callers check theirs.
    PinEntryOverlayController::Verify verify = [parental](QString pin) { return parental->checkPin(std::move(pin)); };
    const bool accepted = co_await showPinEntryOverlay(m_services.dialogs, AppStrings::tr("Control de acceso (PIN)"),
                                                       std::move(verify), &parental->lockout());
    co_return accepted;
}

QCoro::Task<> ProfileBodyPanel::switchTo(QString id)
{
    QPointer<ProfileBodyPanel> self(this);
    // Copied into the coroutine before the first wait, so the calls to the service do not read a
    // member of the panel.
    LocalProfileService *profiles = m_services.profiles;
    const bool allowed = co_await mayLeaveActiveProfile();
    if (!allowed || !self)
        co_return;
    co_await profiles->switchTo(id);
    if (!self)
        co_return;
    const LocalProfile active = profiles->active();
    if (active.id != id)
        co_return; // the profile went away meanwhile
    // A profile without a stored locale leaves the current language as it is. The language is set
    // before the message below is put together, so its texts are looked up after the change.
    if (active.locale && m_services.language) {
        co_await m_services.language->setLocale(*active.locale);
        if (!self)
            co_return;
    }
    snack(AppStrings::tr("Perfil activo") + QStringLiteral(": ") + active.name + QStringLiteral(" — ")
          + AppStrings::tr("historial y favoritos propios"));
}

QCoro::Task<> ProfileBodyPanel::createProfile()
{
    QPointer<ProfileBodyPanel> self(this);
    LocalProfileService *profiles = m_services.profiles;
    const std::optional<QString> name = co_await showProfileCreateDialog(m_services.dialogs);
    if (!name || !self)
        co_return;
    // The PIN is asked here as well because creating a profile also switches to it, which would
    // otherwise be a way out of a blocked one. An empty name gets this far; only cancelling the
    // dialog ends earlier.
    const bool allowed = co_await mayLeaveActiveProfile();
    if (!allowed || !self)
        co_return;
    const std::optional<LocalProfile> created = co_await profiles->addProfile(*name);
    if (!created || !self)
        co_return;
    co_await profiles->switchTo(created->id);
    if (!self)
        co_return;
    // The new card took the add card's place, where the focus is.
    snack(AppStrings::tr("Perfil creado") + QStringLiteral(": ") + created->name);
}

QCoro::Task<> ProfileBodyPanel::removeProfile(QString id, QString name)
{
    QPointer<ProfileBodyPanel> self(this);
    LocalProfileService *profiles = m_services.profiles;
    // A restricted viewer erases nobody's lists: the parental PIN first, as for a switch.
    const bool allowed = co_await mayLeaveActiveProfile();
    if (!allowed || !self)
        co_return;
    const bool confirmed = co_await showProfileDeleteDialog(m_services.dialogs, name);
    if (!confirmed || !self)
        co_return;
    co_await profiles->removeProfile(id);
    if (!self)
        co_return;
    // The focus keeps its position, not its profile. After removing the last of 3 cards the index
    // 2 stays valid and now means the add card; after removing one in the middle it means the card
    // that followed.
    m_focusedIndex = std::clamp(m_focusedIndex, 0, int(profiles->profiles().size()));
    emit changed();
    snack(AppStrings::tr("Perfil eliminado") + QStringLiteral(": ") + name);
}

void ProfileBodyPanel::snack(const QString &text)
{
    if (m_services.snacks)
        m_services.snacks->show(text, kSnackMs);
}

} // namespace tesk
