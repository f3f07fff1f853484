/*
 * Wraps a settings list whose rows come from a callback, passes the list's signals on as its own,
 * and asks the callback again on rebuild().
 */
#include "features/account/presentation/parental_settings_page.h"

namespace tesk {

// The callback already runs while m_list is initialised, so m_rowsOf has to be declared before it.
ParentalSettingsPage::ParentalSettingsPage(QString title, QString icon, RowsOf rowsOf, QObject *parent)
    : PageController(parent), m_rowsOf(std::move(rowsOf)),
      m_list(new TvSettingsPageController(std::move(title), std::move(icon), m_rowsOf(), this))
{
    connect(m_list, &TvSettingsPageController::selected, this, &ParentalSettingsPage::chosen);
    connect(m_list, &TvSettingsPageController::closeRequested, this, &PageController::closeRequested);
}

QUrl ParentalSettingsPage::view() const
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tesk/Profiles/ParentalSettingsView.qml"));
}

void ParentalSettingsPage::rebuild()
{
    m_list->setRows(m_rowsOf());
}

} // namespace tesk
