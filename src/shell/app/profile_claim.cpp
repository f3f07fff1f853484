#include "shell/app/profile_claim.h"

#include "platform/async/clock.h"
#include "platform/debug/debug_log.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/language_controller.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/process_lock.h"
#include "shell/ui/application_exit.h"
#include "shell/view_url.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>
#include <utility>

// Generated with the QML module; referencing it keeps the module's resources in programs
// that link the shell's static library without whole-archive (the tests).
void qml_register_types_Tesk_Shell();

namespace tesk {

namespace {

std::unique_ptr<ProcessLock> &held()
{
    static std::unique_ptr<ProcessLock> lock;
    return lock;
}

} // namespace

QString ProfileClaim::lockFileName()
{
    return QStringLiteral("tesk_player.lock");
}

bool ProfileClaim::claim(const QString &folder)
{
    const std::filesystem::path path(QDir(folder).filePath(lockFileName()).toStdU16String());
    if (held() && held()->holds(path))
        return true;
    QDir().mkpath(folder);
    // The kernel's lock, not the file's content: a lock file left by a crash, a power cut
    // or a player of another host or process namespace holds nobody out, and two starts
    // at once still give one owner.
    ProcessLock::Outcome outcome = ProcessLock::Outcome::Unavailable;
    std::unique_ptr<ProcessLock> lock = ProcessLock::take(path, &outcome);
    if (outcome == ProcessLock::Outcome::Taken) {
        held() = std::move(lock);
        return true;
    }
    if (outcome == ProcessLock::Outcome::HeldElsewhere)
        return false;
    DebugLog::line(QStringLiteral("[Profile]"), QStringLiteral("no lock can be made in the configuration folder"));
    return true;
}

void ProfileClaim::release()
{
    held().reset();
}

bool ProfileClaim::isHeld()
{
    return held() != nullptr;
}

QString ProfileClaim::alreadyRunningText(const QString &folder)
{
    const QString preferences = QDir(folder).filePath(QFileInfo(Preferences::defaultFilePath()).fileName());
    const QString stored =
            Preferences::storedString(preferences, LanguageController::preferenceKey()).value_or(QString());
    const QString language = LanguageController::isSupportedLocale(stored) ? stored : QStringLiteral("en");
    return AppStrings::tr(QStringLiteral("Tesk Player ya se está ejecutando."), language);
}

void ProfileClaim::showAlreadyRunning(QQuickWindow *window, const QString &text)
{
    std::fprintf(stderr, "tesk_player: %s\n", qUtf8Printable(text));
    QObject *owner = window ? static_cast<QObject *>(window) : QCoreApplication::instance();
    ClockTimer *timer = Clock::instance().createTimer(owner);
    timer->setSingleShot(true);
    // Ends once, by the time or by a key, whichever comes first.
    QObject::connect(timer, &ClockTimer::timeout, [ended = std::make_shared<bool>(false)] {
        if (std::exchange(*ended, true))
            return;
        ApplicationExit::request();
    });
    timer->start(kNoticeMs);
    if (!window)
        return;
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Shell;
    auto *engine = new QQmlEngine(window);
    QQmlComponent component(engine, viewUrl(u"Tesk.Shell", u"AlreadyRunning"));
    auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties({{QStringLiteral("message"), text}}));
    if (!item) {
        DebugLog::line(QStringLiteral("[Profile]"), component.errorString());
        return;
    }
    item->setParent(engine);
    item->setParentItem(window->contentItem());
    item->setSize(window->contentItem()->size());
    QObject::connect(window->contentItem(), &QQuickItem::widthChanged, item,
                     [item, window] { item->setWidth(window->contentItem()->width()); });
    QObject::connect(window->contentItem(), &QQuickItem::heightChanged, item,
                     [item, window] { item->setHeight(window->contentItem()->height()); });
    QObject::connect(item, SIGNAL(dismissed()), timer, SIGNAL(timeout()));
    item->forceActiveFocus();
}

} // namespace tesk
