#pragma once

#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/key_controller.h"
#include "weather/section/weather_dashboard.h"
#include "weather/section/weather_fx.h"
#include "weather/section/weather_search_panel.h"

#include <QColor>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tesk {

class ClockTimer;
class SnackBarHost;
class WeatherHeroClock;
class WeatherState;

// What the weather screen works with; null members and empty functions take the
// process-wide provider, the root's snack bars and the weather service's city search.
struct WeatherBodyServices {
    WeatherState *provider = nullptr;
    SnackBarHost *snackBars = nullptr;
    WeatherSearchPanel::Search searchCities;
};

// The body of the weather section: the active place's conditions over an animated sky,
// beside a column with its alerts, the saved places, an add button and the unit and
// clock toggles. Keys act only while the shell's layer is the body. OK released within
// 750 ms acts on the selected row; held for 750 ms it deletes the selected place (so
// do F4 and Media Rewind). Up at the top row reveals the shell's chrome, Left returns
// to the menu, Back is the shell's. The add button opens the city search.
class WeatherBodyPanel : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tesk::TvNavController *nav READ nav WRITE setNav NOTIFY navChanged)
    Q_PROPERTY(bool bodyFocused READ bodyFocused NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(tesk::WeatherSearchPanel *search READ search NOTIFY changed)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY changed)
    Q_PROPERTY(int placeCount READ placeCount NOTIFY changed)
    Q_PROPERTY(bool usesTouch READ usesTouch NOTIFY changed)
    Q_PROPERTY(int fxKind READ fxKindNumber NOTIFY changed)
    Q_PROPERTY(bool isDay READ isDay NOTIFY changed)
    Q_PROPERTY(QColor gradientTopLeft READ gradientTopLeft NOTIFY changed)
    Q_PROPERTY(QColor gradientBottomRight READ gradientBottomRight NOTIFY changed)
    Q_PROPERTY(bool hasData READ hasData NOTIFY changed)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY changed)
    Q_PROPERTY(QVariantMap hero READ hero NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(QString hourlyTitle READ hourlyTitle NOTIFY changed)
    Q_PROPERTY(QVariantList hourly READ hourly NOTIFY changed)
    Q_PROPERTY(QString dailyTitle READ dailyTitle NOTIFY changed)
    Q_PROPERTY(QVariantList daily READ daily NOTIFY changed)
    Q_PROPERTY(QVariantList alerts READ alerts NOTIFY changed)
    Q_PROPERTY(QString placesHeader READ placesHeader NOTIFY changed)
    Q_PROPERTY(QVariantList places READ places NOTIFY changed)
    Q_PROPERTY(QString addText READ addText NOTIFY changed)
    Q_PROPERTY(bool addEnabled READ addEnabled NOTIFY changed)
    Q_PROPERTY(QString unitText READ unitText NOTIFY changed)
    Q_PROPERTY(QString formatText READ formatText NOTIFY changed)
    Q_PROPERTY(QString hintText READ hintText NOTIFY changed)
public:
    using Services = WeatherBodyServices;

    static constexpr qint64 kHoldMs = 750;
    static constexpr int kSnackMs = 2'000;
    static constexpr int kMaxRow = 999;

    explicit WeatherBodyPanel(QObject *parent = nullptr);
    explicit WeatherBodyPanel(Services services, QObject *parent = nullptr);
    ~WeatherBodyPanel() override;

    TvNavController *nav() const { return m_nav; }
    void setNav(TvNavController *nav);

    bool handleKey(const KeyInput &input) override;
    // A tap or click on a row of the place column: select it and act as OK does.
    Q_INVOKABLE void tapRow(int row);

    bool bodyFocused() const;
    bool searching() const { return m_search != nullptr; }
    WeatherSearchPanel *search() const { return m_search; }
    int selectedRow() const { return m_selectedRow; }
    int placeCount() const;
    bool usesTouch() const;
    WeatherFx fxKind() const { return m_fx; }
    int fxKindNumber() const { return int(m_fx); }
    bool isDay() const { return m_isDay; }
    QColor gradientTopLeft() const { return weatherGradient(m_fx, m_isDay).topLeft; }
    QColor gradientBottomRight() const { return weatherGradient(m_fx, m_isDay).bottomRight; }
    bool hasData() const { return m_hasData; }
    QString loadingText() const;
    QVariantMap hero() const;
    QVariantList chips() const { return m_dashboard.chips; }
    QString hourlyTitle() const { return m_dashboard.hourlyTitle; }
    QVariantList hourly() const { return m_dashboard.hourly; }
    QString dailyTitle() const { return m_dashboard.dailyTitle; }
    QVariantList daily() const { return m_dashboard.daily; }
    QVariantList alerts() const { return m_alerts; }
    QString placesHeader() const;
    QVariantList places() const { return m_places; }
    QString addText() const;
    bool addEnabled() const;
    QString unitText() const;
    QString formatText() const;
    QString hintText() const;
    // The interface language the screen words its texts in.
    QString language() const;

signals:
    void changed();
    void navChanged();
    // The view takes the keyboard focus (the body layer got it).
    void focusRequested();

private:
    WeatherState &provider() const;
    SnackBarHost *snackBars() const;
    void onNavChanged();
    void refresh();
    void onOk();
    void onHoldFired();
    void deleteSelected();
    void openSearch();
    void closeSearch();
    void showSnack(const QString &text) const;

    Services m_services;
    QPointer<TvNavController> m_nav;
    WeatherHeroClock *m_clock = nullptr;
    ClockTimer *m_holdTimer = nullptr;
    QPointer<WeatherSearchPanel> m_search;
    int m_selectedRow = 0;
    bool m_okDown = false;
    bool m_holdFired = false;
    WeatherFx m_fx = WeatherFx::clear;
    bool m_isDay = true;
    bool m_hasData = false;
    WeatherDashboard m_dashboard;
    QVariantList m_alerts;
    QVariantList m_places;
};

} // namespace tesk
