/*
 * Supplies the one theme object shared by C++ and QML, and settles the text and icon font
 * families. Each family is worked out at its first request and kept for the rest of the run: the
 * bundled files are registered with the font database first, then a name is taken from what it
 * holds.
 */
#include "app/theme.h"

#include "core/debug/debug_log.h"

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
    // The static pointer outlives any engine, so the engine must not own the object and delete it.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

QStringList TeskTheme::bundledFontFiles()
{
    return {QStringLiteral(":/assets/fonts/NunitoSans-Regular.ttf"),
            QStringLiteral(":/assets/fonts/NunitoSans-Medium.ttf"),
            QStringLiteral(":/assets/fonts/NunitoSans-SemiBold.ttf"),
            QStringLiteral(":/assets/fonts/NunitoSans-Bold.ttf")};
}

bool TeskTheme::loadBundledFonts()
{
    static const bool loaded = [] {
        bool all = true;
        for (const QString &file : bundledFontFiles()) {
            // A negative id means the file failed; the others are still tried, and the result is
            // kept without a second attempt.
            if (QFontDatabase::addApplicationFont(file) < 0) {
                DebugLog::line(QStringLiteral("[Theme]"), QStringLiteral("cannot load the font ") + file);
                all = false;
            }
        }
        return all;
    }();
    return loaded;
}

QString TeskTheme::pickFontFamily(const QStringList &installedFamilies)
{
    // The order is the preference, and the spelling returned is the one here: a list with only
    // "dejavu sans" gives "DejaVu Sans".
    for (const char *family : {"Nunito Sans", "NunitoSans", "DejaVu Sans"})
        if (installedFamilies.contains(QLatin1String(family), Qt::CaseInsensitive))
            return QString::fromLatin1(family);
    return QStringLiteral("Sans Serif");
}

QString TeskTheme::fontFamily() const
{
    static const QString family = [] {
        loadBundledFonts();
        return pickFontFamily(QFontDatabase::families());
    }();
    return family;
}

QString TeskTheme::iconFontFamily() const
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            DebugLog::line(QStringLiteral("[Theme]"), QStringLiteral("cannot load the icon font"));
        // An empty list gives an empty string, so a failed load stays an empty name.
        return families.value(0);
    }();
    return family;
}

} // namespace tesk
