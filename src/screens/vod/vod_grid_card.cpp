/*
 * Presents one row of an item model as the content of a single card. setSource translates the
 * model's role names into numbers once, and reload reads the row through them. A new source, a new
 * position and changes to the source's rows all lead to reload, which notifies just when the
 * content really differs. Matching by name lets models with different sets of roles feed the same
 * card.
 */
#include "screens/vod/vod_grid_card.h"

namespace tesk {

VodGridCard::VodGridCard(QObject *parent) : QObject(parent) {}

void VodGridCard::setSource(QAbstractItemModel *source)
{
    if (source == m_source)
        return;
    // Otherwise the old model's signals would go on reloading this card.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    // Role numbers belong to one model, so none may carry over to the next.
    m_roles = {};
    if (m_source) {
        const QHash<int, QByteArray> names = m_source->roleNames();
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            const QByteArray &name = it.value();
            int *role = name == "title"       ? &m_roles.title
                        : name == "subtitle"  ? &m_roles.subtitle
                        : name == "year"      ? &m_roles.year
                        : name == "poster"    ? &m_roles.poster
                        : name == "spinning"  ? &m_roles.spinning
                        : name == "initial"   ? &m_roles.initial
                        : name == "accent"    ? &m_roles.accent
                        : name == "historyId" ? &m_roles.historyId
                                              : nullptr;
            // Roles the card has no use for are passed over.
            if (role)
                *role = it.key();
        }
        connect(m_source, &QAbstractItemModel::dataChanged, this, &VodGridCard::onSourceDataChanged);
        // Any other change of the source's rows may put another title at this position.
        const auto again = [this] { reload(); };
        connect(m_source, &QAbstractItemModel::modelReset, this, again);
        connect(m_source, &QAbstractItemModel::rowsInserted, this, again);
        connect(m_source, &QAbstractItemModel::rowsRemoved, this, again);
        connect(m_source, &QAbstractItemModel::rowsMoved, this, again);
        connect(m_source, &QAbstractItemModel::layoutChanged, this, again);
    }
    emit sourceChanged();
    reload();
}

void VodGridCard::setPosition(int position)
{
    if (position == m_position)
        return;
    m_position = position;
    emit positionChanged();
    reload();
}

void VodGridCard::reload()
{
    Content content;
    // A position outside the list leaves the content at its defaults, as for position 5 when the
    // list shrinks to five rows.
    if (m_source && m_position >= 0 && m_position < m_source->rowCount()) {
        const QModelIndex at = m_source->index(m_position, 0);
        // A negative number marks a role the model does not offer.
        const auto text = [&](int role) { return role < 0 ? QString() : m_source->data(at, role).toString(); };
        content.shown = true;
        content.title = text(m_roles.title);
        // The year stands in when the model has no subtitle role, not when the subtitle is empty.
        content.subtitle = m_roles.subtitle >= 0 ? text(m_roles.subtitle) : text(m_roles.year);
        content.poster = text(m_roles.poster);
        content.spinning = m_roles.spinning >= 0 && m_source->data(at, m_roles.spinning).toBool();
        content.initial = text(m_roles.initial);
        // Without a valid colour the default accent of Content stays.
        if (const QColor accent = m_roles.accent < 0 ? QColor() : m_source->data(at, m_roles.accent).value<QColor>();
            accent.isValid())
            content.accent = accent;
        content.historyId = text(m_roles.historyId);
    }
    // A poster refresh can announce the whole grid at once; this keeps cards whose values stayed
    // the same from notifying.
    if (content == m_content)
        return;
    m_content = std::move(content);
    emit contentChanged();
}

void VodGridCard::onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // A change of rows 10 to 20 reloads the card at 12 but not the one at 21. Which roles changed
    // is not considered.
    if (topLeft.isValid() && bottomRight.isValid() && topLeft.row() <= m_position && m_position <= bottomRight.row())
        reload();
}

} // namespace tesk
