#pragma once

#include "app/page_host.h"
#include "core/ui/tv_settings_page.h"

#include <functional>

namespace tesk {

// One page of the parental settings on the root's page stack: a settings list whose
// rows are rebuilt from `rowsOf` whenever the parental or profile service notifies.
// OK on a row emits `chosen(id)`; Left or Back closes the page. The view is
// ParentalSettingsView.qml, which draws `list` with TvSettingsPage.qml.
class ParentalSettingsPage : public PageController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ParentalSettingsScreen")
    Q_PROPERTY(tesk::TvSettingsPageController *list READ list CONSTANT)
public:
    using RowsOf = std::function<QList<TvSettingsRow>()>;

    ParentalSettingsPage(QString title, QString icon, RowsOf rowsOf, QObject *parent = nullptr);

    QUrl view() const override;
    bool handleKey(const KeyInput &input) override { return m_list->handleKey(input); }

    TvSettingsPageController *list() const { return m_list; }
    // Reads the rows again (the services notified, or the page's own data arrived).
    void rebuild();
    // Rebuilds whenever `source` emits `signal`.
    template <typename Source, typename Signal>
    void rebuildOn(Source *source, Signal signal)
    {
        connect(source, signal, this, &ParentalSettingsPage::rebuild);
    }

signals:
    void chosen(const QString &id);

private:
    RowsOf m_rowsOf;
    TvSettingsPageController *m_list;
};

} // namespace tesk
