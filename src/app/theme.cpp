#include "app/theme.h"

#include <QFontDatabase>
#include <QJSEngine>

namespace tesk {

TeskTheme &TeskTheme::theme()
{
    static TeskTheme *theme = new TeskTheme;
    return *theme;
}

TeskTheme *TeskTheme::create(QQmlEngine *, QJSEngine *)
{
    TeskTheme *instance = &theme();
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

QString TeskTheme::pickFontFamily(const QStringList &installedFamilies)
{
    for (const char *family : {"Nunito Sans", "NunitoSans", "DejaVu Sans"})
        if (installedFamilies.contains(QLatin1String(family), Qt::CaseInsensitive))
            return QString::fromLatin1(family);
    return QStringLiteral("Sans Serif");
}

QString TeskTheme::fontFamily() const
{
    static const QString family = pickFontFamily(QFontDatabase::families());
    return family;
}

} // namespace tesk
