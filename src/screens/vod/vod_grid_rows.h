#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tesk {

// A poster grid's model cut into rows of `columns` cards, for a list view that hands a
// row leaving the view to the row coming in (a grid view builds every card afresh). A
// row gives the position of its first card; its cards read their contents from the
// source themselves (VodGridCard). A change of the source's rows makes the rows again.
class VodGridRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
public:
    enum Role { FirstRole = Qt::UserRole + 1 };

    explicit VodGridRows(QObject *parent = nullptr);

    QAbstractItemModel *source() const { return m_source; }
    void setSource(QAbstractItemModel *source);
    int columns() const { return m_columns; }
    void setColumns(int columns);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();
    void columnsChanged();

private:
    int cardCount() const;

    QPointer<QAbstractItemModel> m_source;
    int m_columns = 1;
};

} // namespace tesk
