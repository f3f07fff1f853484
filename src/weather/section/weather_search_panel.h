#pragma once

#include "shell/ui/key_input.h"
#include "platform/async/async.h"
#include "shell/ui/on_screen_keyboard_controller.h"
#include "weather/weather_location.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

class ClockTimer;
class SnackBarHost;
class WeatherState;

// The city search of the weather section: the on-screen keyboard over a card of
// results. Typing searches 450 ms after the last key once two characters are there;
// the keyboard's ✓ searches at once and hands the keys to the results; OK adds the
// highlighted city. It never takes the focus: the weather body hands it its keys.
class WeatherSearchPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the weather body")
    Q_PROPERTY(tesk::OnScreenKeyboardController *keyboard READ keyboard CONSTANT)
    Q_PROPERTY(bool keyboardOpen READ keyboardOpen NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantList results READ resultRows NOTIFY changed)
    Q_PROPERTY(int selectedResult READ selectedResult NOTIFY changed)
    Q_PROPERTY(QString messageText READ messageText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString titleText READ titleText NOTIFY changed)
    Q_PROPERTY(QString hintText READ hintText NOTIFY changed)
    Q_PROPERTY(QString keyboardTitle READ keyboardTitle NOTIFY changed)
    Q_PROPERTY(QString keyboardPlaceholder READ keyboardPlaceholder NOTIFY changed)
    Q_PROPERTY(QString keyboardHint READ keyboardHint NOTIFY changed)
public:
    static constexpr qint64 kDebounceMs = 450;
    static constexpr int kSnackMs = 2'000;

    using Search = std::function<QCoro::Task<QList<WeatherLocation>>(QString)>;

    WeatherSearchPanel(WeatherState *provider, SnackBarHost *snackBars, Search search,
                       std::function<void()> onClose, QObject *parent = nullptr);

    bool handleKey(const KeyInput &input);
    // A tap on a result row.
    Q_INVOKABLE void tapResult(int index);

    OnScreenKeyboardController *keyboard() { return &m_keyboard; }
    bool keyboardOpen() const { return m_keyboardOpen; }
    bool loading() const { return m_loading; }
    QList<WeatherLocation> results() const { return m_results; }
    QVariantList resultRows() const;
    int selectedResult() const { return m_selected; }
    bool searched() const { return m_searched; }
    QString lastQuery() const { return m_lastQuery; }
    QString messageText() const;
    QString statusText() const;
    QString titleText() const;
    QString hintText() const;
    QString keyboardTitle() const;
    QString keyboardPlaceholder() const;
    QString keyboardHint() const;

signals:
    void changed();

private:
    void onTextChanged();
    void searchByText(const QString &query);
    QCoro::Task<> runSearch(QString query);
    void confirmKeyboard();
    void openKeyboard();
    void closeKeyboard();
    QCoro::Task<> addLocation(WeatherLocation place);

    QPointer<WeatherState> m_provider;
    QPointer<SnackBarHost> m_snackBars;
    Search m_search;
    std::function<void()> m_onClose;
    OnScreenKeyboardController m_keyboard;
    ClockTimer *m_debounce = nullptr;
    Generation m_searches;
    QList<WeatherLocation> m_results;
    int m_selected = 0;
    bool m_loading = false;
    bool m_keyboardOpen = true;
    bool m_searched = false;
    QString m_lastQuery;
    QString m_lastText;
};

} // namespace tesk
