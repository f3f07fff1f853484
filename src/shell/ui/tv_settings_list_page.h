#pragma once

#include "shell/ui/page_host.h"
#include "shell/ui/tv_settings_page.h"

#include <functional>

namespace tesk {

// A settings list page on the root's page stack: the generic settings list whose rows
// are rebuilt from `rowsOf` whenever a service it follows notifies. OK or a tap on a
// row emits `chosen(id)`; Left or Back closes the page. While `busy` the view shows a
// spinner instead of the rows (a page whose data is still being read). The view is
// TvSettingsListView.qml, which draws `list` with TvSettingsPage.qml.
class TvSettingsListPage : public PageController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page's owner")
    Q_PROPERTY(tesk::TvSettingsPageController *list READ list CONSTANT)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
public:
    using RowsOf = std::function<QList<TvSettingsRow>()>;

    TvSettingsListPage(QString title, QString icon, RowsOf rowsOf, QObject *parent = nullptr);

    QUrl view() const override;
    // While busy, Back and Left still close the page; the other keys do nothing.
    bool handleKey(const KeyInput &input) override;

    TvSettingsPageController *list() const { return m_list; }
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    // Reads the rows again (the services notified, or the page's own data arrived).
    void rebuild();
    // Rebuilds whenever `source` emits `signal`.
    template <typename Source, typename Signal>
    void rebuildOn(Source *source, Signal signal)
    {
        connect(source, signal, this, &TvSettingsListPage::rebuild);
    }

signals:
    void chosen(const QString &id);
    void busyChanged();

private:
    RowsOf m_rowsOf;
    TvSettingsPageController *m_list;
    bool m_busy = false;
};

} // namespace tesk
