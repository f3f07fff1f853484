#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tesk {

// The one theme of the application: dark, black background, the cyan accent used
// for focus and icons throughout. Views read it as the QML singleton `Theme`.
class Theme : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor onBackground MEMBER onBackground CONSTANT)
    Q_PROPERTY(QColor scaffoldBackground MEMBER scaffoldBackground CONSTANT)
    Q_PROPERTY(QColor text MEMBER text CONSTANT)
    Q_PROPERTY(QColor textMuted MEMBER textMuted CONSTANT)
    Q_PROPERTY(QColor textFaint MEMBER textFaint CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
    Q_PROPERTY(int themeAnimationMs MEMBER themeAnimationMs CONSTANT)
public:
    static Theme &theme();
    static Theme *create(QQmlEngine *, QJSEngine *);

    // Nunito Sans, packaged with the application (loaded at the first call); should
    // its files fail to load, the first installed fallback. Glyphs the font lacks
    // (arrows, play marks, stars, check marks) come from the packaged symbol font,
    // which the family falls back to before any font of the system.
    QString fontFamily() const;
    static QString pickFontFamily(const QStringList &installedFamilies);
    // The family of the packaged symbol font.
    static QString symbolFontFamily();
    // The packaged font files (the text font's weights 400, 500, 600 and 700, and the
    // symbols) and their loading into the application's font database, once; false
    // when a file did not load.
    static QStringList bundledFontFiles();
    static bool loadBundledFonts();
    // Material Icons, packaged with the application: a text of an icon's name in this
    // family draws the icon (the font's ligatures). Empty when the file did not load.
    QString iconFontFamily() const;

    const QColor primary{0xFF00C8FF};
    const QColor onPrimary{0xFF000000};
    const QColor secondary{0xFF03DAC6};
    const QColor onSecondary{0xFF000000};
    const QColor error{0xFFCF6679};
    const QColor onError{0xFF000000};
    const QColor surface{0xFF101524};
    const QColor onSurface{0xFFFFFFFF};
    const QColor background{0xFF121212};
    const QColor onBackground{0xFFFFFFFF};
    const QColor scaffoldBackground{0xFF000000};
    // Text styles: white, except the small body and medium label styles (muted) and
    // the small label style (faint).
    const QColor text{0xFFFFFFFF};
    const QColor textMuted{0xFFB0B8CC};
    const QColor textFaint{0xFF5A6480};
    const int themeAnimationMs = 200;

private:
    Theme() = default;
};

} // namespace tesk
