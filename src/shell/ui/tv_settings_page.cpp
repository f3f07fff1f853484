/*
 * Keeps the rows of a settings list and a focus that Up, Down and taps move. The focus is stored
 * as an index among the focusable rows only, while the view and tap() use positions in the full
 * list, so focusablePositions() translates between the two. A choice leaves as selected() with the
 * row's id; the focus signals tell the view to read focusedRow again.
 */
#include "shell/ui/tv_settings_page.h"

#include "platform/i18n/app_strings.h"

#include <QVariantMap>

#include <algorithm>

namespace tesk {

QString TvSettingsPageController::backHint()
{
    return AppStrings::tr(QStringLiteral("← volver"));
}

TvSettingsPageController::TvSettingsPageController(QString title, QString icon, QList<TvSettingsRow> rows,
                                                   QObject *parent)
    : KeyController(parent), m_title(std::move(title)), m_icon(std::move(icon)), m_rows(std::move(rows))
{
}

// For a header, A, a disabled B and C this gives {1, 3}, so focus index 1 means row 3.
QList<int> TvSettingsPageController::focusablePositions() const
{
    QList<int> positions;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_rows[i].isHeader && !m_rows[i].disabled)
            positions.append(i);
    }
    return positions;
}

int TvSettingsPageController::focusedRow() const
{
    const QList<int> focusable = focusablePositions();
    if (m_focusIndex < 0 || m_focusIndex >= focusable.size())
        return -1;
    // Rows are found by id: of two rows sharing one, the first is the one shown focused.
    const QString &id = m_rows[focusable[m_focusIndex]].id;
    for (int position : focusable) {
        if (m_rows[position].id == id)
            return position;
    }
    return -1;
}

void TvSettingsPageController::setRows(QList<TvSettingsRow> rows)
{
    const bool lengthChanged = rows.size() != m_rows.size();
    m_rows = std::move(rows);
    // A list of the same length leaves the index alone. After a change of length it is pulled back
    // to the last focusable row: index 4 with 3 focusable rows left becomes 2, and with none left
    // it becomes 0.
    if (lengthChanged) {
        const int focusable = int(focusablePositions().size());
        if (m_focusIndex >= focusable)
            m_focusIndex = std::clamp(focusable - 1, 0, 999);
    }
    // The focus is announced even when the index stays, because the row it stands for can shift,
    // as when a header is inserted above it.
    emit rowsChanged();
    emit focusChanged();
}

bool TvSettingsPageController::handleKey(const KeyInput &input)
{
    if (!input.isDownOrRepeat())
        return false;
    const QList<int> focusable = focusablePositions();
    switch (input.action) {
    case KeyInput::Action::Back:
    case KeyInput::Action::Left:
        emit closeRequested();
        return true;
    case KeyInput::Action::Down:
        // The size is signed, so an empty list compares with -1 and the focus stays put. At either
        // end the key is still consumed.
        if (m_focusIndex < focusable.size() - 1) {
            ++m_focusIndex;
            emit focusChanged();
            emit moved();
        }
        return true;
    case KeyInput::Action::Up:
        if (m_focusIndex > 0) {
            --m_focusIndex;
            emit focusChanged();
            emit moved();
        }
        return true;
    case KeyInput::Action::Ok:
        if (focusable.isEmpty())
            return false;
        // A rebuild may have left the index past the focusable rows: nothing is chosen then.
        if (m_focusIndex < focusable.size()) {
            const QString id = m_rows[focusable[m_focusIndex]].id; // the owner may replace the rows meanwhile
            emit selected(id);
        }
        return true;
    default:
        return false;
    }
}

void TvSettingsPageController::tap(int position)
{
    if (position < 0 || position >= m_rows.size() || m_rows[position].isHeader || m_rows[position].disabled)
        return;
    const QString id = m_rows[position].id;
    // The tapped row's id is turned into a focus index, so of two rows sharing an id the first
    // gets the focus. The id was copied beforehand because a handler of the signals below may
    // replace the rows.
    const QList<int> focusable = focusablePositions();
    for (int i = 0; i < focusable.size(); ++i) {
        if (m_rows[focusable[i]].id == id) {
            m_focusIndex = i;
            break;
        }
    }
    emit focusChanged();
    emit selected(id);
}

QVariantList TvSettingsPageController::rowsForView() const
{
    QVariantList list;
    for (const TvSettingsRow &row : m_rows) {
        list.append(QVariantMap{
            {QStringLiteral("id"), row.id},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("subtitle"), row.subtitle},
            {QStringLiteral("icon"), row.icon},
            {QStringLiteral("accent"), row.accent.value_or(QColor::fromRgba(TvSettingsRow::kDefaultAccent))},
            {QStringLiteral("trailing"), row.trailing},
            {QStringLiteral("chip"), row.chip},
            {QStringLiteral("dimmed"), row.dimmed},
            {QStringLiteral("isHeader"), row.isHeader},
            {QStringLiteral("disabled"), row.disabled},
        });
    }
    return list;
}

} // namespace tesk
