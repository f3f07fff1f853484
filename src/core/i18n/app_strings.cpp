#include "core/i18n/app_strings.h"

#include <QMutex>

namespace tesk {

namespace {
QMutex g_localeMutex;
QString g_locale = QStringLiteral("es");
} // namespace

QString AppStrings::currentLocale()
{
    QMutexLocker lock(&g_localeMutex);
    return g_locale;
}

void AppStrings::setCurrentLocale(const QString &language)
{
    QMutexLocker lock(&g_localeMutex);
    g_locale = language;
}

QString AppStrings::tr(const QString &text, const QString &language)
{
    const QString lang = language.isEmpty() ? currentLocale() : language;
    if (lang == QLatin1String("es"))
        return text;
    // The translation tables are not part of the build yet: every language shows Spanish.
    return text;
}

} // namespace tesk
