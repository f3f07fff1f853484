#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tesk {

// The accent colour of a provider group, read from genre and service words in its
// name, and the short form of the name shown on pills. Plain substring tests: a short
// keyword also matches inside a longer word.
class GroupAccentColor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr int kShortGroupMax = 20;

    explicit GroupAccentColor(QObject *parent);
    static GroupAccentColor &instance();
    static GroupAccentColor *create(QQmlEngine *, QJSEngine *);

    // The colour of the first keyword row the upper-cased name contains, else the
    // neutral slate.
    Q_INVOKABLE static QColor fromGroup(const QString &name);
    // Without "CINE ", "CINEMA ", "MOVIE " and the marks "(CAST)" and "(ENG)", trimmed;
    // beyond 20 characters cut to 20 and "…".
    Q_INVOKABLE static QString shortGroup(const QString &name);
};

} // namespace tesk
