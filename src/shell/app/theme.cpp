/*
 * Holds the application's single theme object and finds the font families the views use. Fonts are
 * registered when first needed, and the answers are kept in function-local statics, so fonts
 * installed later have no effect on them. QFontDatabase needs a QGuiApplication, so the first call
 * must come after that is created.
 */
#include "shell/app/theme.h"

#include "platform/debug/debug_log.h"

#include <QFont>
#include <QFontDatabase>
#include <QJSEngine>

namespace tesk {

Theme &Theme::theme()
{
    // Never deleted, so it outlives the QML engines that refer to it.
    static Theme *theme = new Theme;
    return *theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *instance = &theme();
    // Without this the engine could delete an object that C++ code still uses.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

QStringList Theme::bundledFontFiles()
{
    return {QStringLiteral(":/assets/fonts/NunitoSans-Regular.ttf"),
            QStringLiteral(":/assets/fonts/NunitoSans-Medium.ttf"),
            QStringLiteral(":/assets/fonts/NunitoSans-SemiBold.ttf"),
            QStringLiteral(":/assets/fonts/NunitoSans-Bold.ttf"),
            QStringLiteral(":/assets/fonts/TeskSymbols-Regular.ttf")};
}

QString Theme::symbolFontFamily()
{
    return QStringLiteral("Tesk Symbols");
}

bool Theme::loadBundledFonts()
{
    static const bool loaded = [] {
        bool all = true;
        for (const QString &file : bundledFontFiles()) {
            // A failed file gives -1; the loop goes on so that the other weights still load.
            if (QFontDatabase::addApplicationFont(file) < 0) {
                DebugLog::line(QStringLiteral("[Theme]"), QStringLiteral("cannot load the font ") + file);
                all = false;
            }
        }
        return all;
    }();
    return loaded;
}

QString Theme::pickFontFamily(const QStringList &installedFamilies)
{
    // The order here decides, not that of the installed list: with DejaVu Sans and Nunito Sans
    // both installed, Nunito Sans wins.
    for (const char *family : {"Nunito Sans", "NunitoSans", "DejaVu Sans"})
        if (installedFamilies.contains(QLatin1String(family), Qt::CaseInsensitive))
            return QString::fromLatin1(family);
    return QStringLiteral("Sans Serif");
}

QString Theme::fontFamily() const
{
    static const QString family = [] {
        // Must come before families() is read, or the packaged font would not be listed.
        loadBundledFonts();
        const QString picked = pickFontFamily(QFontDatabase::families());
        // A glyph the text font lacks is looked for in the packaged symbols before any
        // font of the system (which may have none of them).
        QFont::insertSubstitution(picked, symbolFontFamily());
        return picked;
    }();
    return family;
}

QString Theme::iconFontFamily() const
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            DebugLog::line(QStringLiteral("[Theme]"), QStringLiteral("cannot load the icon font"));
        // For an empty list value(0) gives an empty string, where first() would not be allowed.
        return families.value(0);
    }();
    return family;
}

} // namespace tesk
