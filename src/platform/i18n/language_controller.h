#pragma once

#include "platform/async/async.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

class Preferences;

// The chosen interface language: "en", "es", "pt" or "fr". Keeps it under the
// preference "app_language", mirrors it into AppStrings::currentLocale() (what tr()
// uses by default) and into the movie-database request language, and announces every
// change with changed(). Created once by the application root; lives on the UI thread.
class LanguageController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString locale READ locale NOTIFY changed)
    Q_PROPERTY(bool isSpanish READ isSpanish NOTIFY changed)
public:
    // The preference key of the chosen language: "app_language".
    static QString preferenceKey();

    // Starts in English; init() reads the stored choice.
    explicit LanguageController(Preferences &preferences, QObject *parent = nullptr);

    QString locale() const { return m_locale; }
    bool isSpanish() const { return m_locale == u"es"; }

    // Takes the stored language (anything other than a supported code means "en"),
    // applies it and notifies. The stored value itself is left as it is.
    QCoro::Task<> init();

    // Switches to `code`, in this order: state, currentLocale and request language;
    // notify (screens re-translate at once); store the code; then run the
    // onLocaleChanged hook, also when storing failed. An unsupported code or the
    // current one does nothing at all (nothing stored, no hook). When a listener makes
    // a newer change while being notified, this change leaves the store to that one
    // (the stored choice is always the latest) and still runs the hook.
    QCoro::Task<> setLocale(QString code);
    // The same for a choice that came from the cloud sync: everything but the
    // onLocaleChanged hook, so the applied choice is not reported back as a local change.
    QCoro::Task<> applyRemoteLocale(QString code);

    // The supported codes, in the order the language choice lists them.
    static const QStringList &supportedLocales();
    static bool isSupportedLocale(const QString &code);

    // The process-wide language of AppStrings::tr (shared with AppStrings). The cloud
    // sync sets it directly when it applies a newer remote choice.
    static QString currentLocale();
    static void setCurrentLocale(const QString &code);

    // Runs after every accepted setLocale(), once its preference write has finished;
    // the cloud sync uses it to mark its settings as changed. None by default.
    // UI thread only.
    static void setOnLocaleChanged(std::function<void()> callback);
    static const std::function<void()> &onLocaleChanged();

signals:
    void changed();

private:
    void apply(const QString &code);
    QCoro::Task<> change(QString code, bool runHook);

    Preferences &m_preferences;
    QString m_locale = QStringLiteral("en");
    // Counts accepted changes, so a change superseded while its listeners ran does not
    // store its code over the newer one.
    Generation m_changes;
};

} // namespace tesk
