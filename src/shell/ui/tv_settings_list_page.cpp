/*
 * Puts the generic settings list on a page: the inner controller handles the keys, and its choice
 * and close signals leave again as the page's own. While the page is busy the list gets no keys.
 */
#include "shell/view_url.h"

#include "shell/ui/tv_settings_list_page.h"

namespace tesk {

// m_rowsOf must be declared before m_list: members are initialised in declaration order, and
// building the list already calls it.
TvSettingsListPage::TvSettingsListPage(QString title, QString icon, RowsOf rowsOf, QObject *parent)
    : PageController(parent), m_rowsOf(std::move(rowsOf)),
      m_list(new TvSettingsPageController(std::move(title), std::move(icon), m_rowsOf(), this))
{
    connect(m_list, &TvSettingsPageController::selected, this, &TvSettingsListPage::chosen);
    connect(m_list, &TvSettingsPageController::closeRequested, this, &PageController::closeRequested);
}

QUrl TvSettingsListPage::view() const
{
    return viewUrl(u"Tesk.Shell", u"TvSettingsListView");
}

bool TvSettingsListPage::handleKey(const KeyInput &input)
{
    if (!m_busy)
        return m_list->handleKey(input);
    if (!input.isDownOrRepeat())
        return false;
    if (input.action == KeyInput::Action::Back || input.action == KeyInput::Action::Left) {
        emit closeRequested();
        return true;
    }
    // Up and Down count as handled though nothing moves; OK is reported unhandled.
    return input.action == KeyInput::Action::Up || input.action == KeyInput::Action::Down;
}

void TvSettingsListPage::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void TvSettingsListPage::rebuild()
{
    m_list->setRows(m_rowsOf());
}

} // namespace tesk
