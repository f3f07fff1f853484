#include "platform/i18n/language_controller.h"

#include "platform/i18n/app_strings.h"
#include "platform/i18n/metadata_language.h"
#include "platform/preferences/preferences.h"

#include <QPointer>

namespace tesk {

namespace {
std::function<void()> &localeChangedHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

QString LanguageController::preferenceKey()
{
    return QStringLiteral("app_language");
}

LanguageController::LanguageController(Preferences &preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences)
{
}

const QStringList &LanguageController::supportedLocales()
{
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("pt"),
                                   QStringLiteral("fr")};
    return codes;
}

bool LanguageController::isSupportedLocale(const QString &code)
{
    return supportedLocales().contains(code);
}

QString LanguageController::currentLocale()
{
    return AppStrings::currentLocale();
}

void LanguageController::setCurrentLocale(const QString &code)
{
    AppStrings::setCurrentLocale(code);
}

void LanguageController::setOnLocaleChanged(std::function<void()> callback)
{
    localeChangedHook() = std::move(callback);
}

const std::function<void()> &LanguageController::onLocaleChanged()
{
    return localeChangedHook();
}

void LanguageController::apply(const QString &code)
{
    m_locale = code;
    AppStrings::setCurrentLocale(code);
    MetadataLanguage::setRequestLanguage(MetadataLanguage::forInterfaceLanguage(code));
}

QCoro::Task<> LanguageController::init()
{
    const QString stored = m_preferences.getString(preferenceKey()).value_or(QString());
    apply(isSupportedLocale(stored) ? stored : QStringLiteral("en"));
    emit changed();
    co_return;
}

QCoro::Task<> LanguageController::setLocale(QString code)
{
    co_await change(std::move(code), true);
}

QCoro::Task<> LanguageController::applyRemoteLocale(QString code)
{
    co_await change(std::move(code), false);
}

QCoro::Task<> LanguageController::change(QString code, bool runHook)
{
    if (!isSupportedLocale(code) || code == m_locale)
        co_return;
    const Generation::Token change = m_changes.next();
    apply(code);
    // Listeners first: the new language is in force before the (slower) write.
    QPointer<LanguageController> alive(this);
    emit changed();
    if (!alive)
        co_return;
    // A failed write is logged by the store; the in-memory choice still counts. The
    // hook runs once the choice is on disk (the store writes it behind the UI).
    if (m_changes.isCurrent(change)) {
        m_preferences.setString(preferenceKey(), code);
        QCoro::Task<bool> landing = m_preferences.flush();
        co_await std::move(landing);
        if (!alive)
            co_return;
    }
    if (!runHook)
        co_return;
    // Copied, so a hook that replaces itself does not destroy the running callable.
    if (const std::function<void()> hook = onLocaleChanged())
        hook();
}

} // namespace tesk
