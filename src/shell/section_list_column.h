#pragma once

#include "shell/navigation/section_list_groups.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tesk {

// The rows of the open section's list column. Replaced only when the rows themselves
// change: moving the cursor never resets the model.
class SectionListColumnModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")
public:
    static constexpr int kRowHeight = 42;
    static constexpr int kWidth = 220;

    enum Role { GroupIdRole = Qt::UserRole + 1, DisplayNameRole, SpecialRole, IconRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const ListColumnRows &rows);
    const ListColumnRows &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row the column marks: `cursor` clamped to the rows, 0 without rows.
    static int effectiveCursor(int cursor, int rowCount);
    // The scroll offset that centres the marked row: 42 × row + 21 − viewport / 2,
    // clamped to 0..maxOffset.
    Q_INVOKABLE static double centredOffset(int cursor, int rowCount, double viewport, double maxOffset);
    // The icon of a special row: "grid" for an all-row, "new_releases" for a recent
    // row, "history" for exactly "Historial", "star" for exactly "Favoritos", else
    // "bookmark"; empty for an ordinary row.
    static QString iconFor(const QString &groupId);

private:
    ListColumnRows m_rows;
};

} // namespace tesk
