/*
 * Keeps the active profile in one shared object and times the welcome greeting shown for it. set()
 * announces real differences only, and the splash compares profile ids to tell a switch, which
 * shows the greeting, from a rename or recolour, which refreshes its texts. The delayed first
 * showing and later switches both go through show().
 */
#include "shell/profile_identity_widgets.h"

#include "shell/app/app_root.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/language_controller.h"
#include "platform/async/clock.h"

#include <QJSEngine>

namespace tesk {

ShellActiveProfile::ShellActiveProfile(QObject *parent) : QObject(parent) {}

ShellActiveProfile &ShellActiveProfile::instance()
{
    // Created on first use and not deleted, so it outlives objects destroyed at exit.
    static ShellActiveProfile *profile = new ShellActiveProfile(nullptr);
    return *profile;
}

ShellActiveProfile *ShellActiveProfile::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine could take ownership and delete an object that C++ code still
    // uses.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

// " ana" gives "A"; a name that is empty or only spaces gives "?".
QString ShellActiveProfile::initial() const
{
    const QString trimmed = m_name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

void ShellActiveProfile::set(const QString &id, const QString &name, quint32 argb)
{
    if (id == m_id && name == m_name && argb == m_argb)
        return;
    m_id = id;
    m_name = name;
    m_argb = argb;
    emit changed();
}

ProfileWelcomeSplash::ProfileWelcomeSplash(QObject *parent)
    : QObject(parent), m_lastProfileId(ShellActiveProfile::instance().id()),
      m_hideTimer(Clock::instance().createTimer(this))
{
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &ClockTimer::timeout, this, [this] { setShown(false); });
    if (AppRoot *root = AppRoot::instance()) {
        if (auto *language = root->services().find<LanguageController>())
            connect(language, &LanguageController::changed, this, &ProfileWelcomeSplash::textsChanged);
    }
    connect(&ShellActiveProfile::instance(), &ShellActiveProfile::changed, this, [this] {
        emit textsChanged();
        const QString id = ShellActiveProfile::instance().id();
        if (id == m_lastProfileId)
            return; // a rename or a new colour only redraws
        // Stored before showing, so a later change with the same id does not greet again.
        m_lastProfileId = id;
        show();
    });
    ClockTimer::singleShot(kFirstShowDelayMs, this, [this] { show(); });
}

QString ProfileWelcomeSplash::greeting() const
{
    return AppStrings::tr(QStringLiteral("Hola, {n}")).replace(QStringLiteral("{n}"), ShellActiveProfile::instance().name());
}

QString ProfileWelcomeSplash::subtitle() const
{
    return AppStrings::tr(QStringLiteral("Tu historial y favoritos"));
}

void ProfileWelcomeSplash::show()
{
    setShown(true);
    // Restarting the timer gives a profile switched to while the greeting is up its full time.
    m_hideTimer->stop();
    m_hideTimer->start(kHideAfterMs);
}

void ProfileWelcomeSplash::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

} // namespace tesk
