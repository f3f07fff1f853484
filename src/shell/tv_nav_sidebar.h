#pragma once

#include "content/models/app_section.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tesk {

// Sizes of the sidebar menu.
class TvNavSidebarMetrics {
public:
    static constexpr int kCollapsedWidth = 52;
    static constexpr int kRowHeight = 46;

    // The label of a section in the menu: the section-title table's entry of its kind in
    // `language` (else English), else the section's own title.
    static QString labelFor(const AppSection &section, const QString &language);
    // ceil(widest main label laid out at 15 px bold, no font family set, + 59).
    static double expandedWidthFor(const AppSectionList &sections, const QString &language);
    // The scroll offset that keeps main row `menuIndex` of `count` inside the viewport
    // with a 4 px margin, clamped to 0..maxOffset.
    static double scrollOffsetFor(int menuIndex, int count, double offset, double viewport, double maxOffset);
};

// The rows of one part of the sidebar (its main sections, or one special row): the
// section index in the shell's list, label and icon. Rebuilt only when the section list
// or the language changes; moving the cursor never resets it.
class TvNavSidebarModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")
public:
    enum Role { SectionIndexRole = Qt::UserRole + 1, LabelRole, IconRole, KindRole };
    struct Row {
        int sectionIndex = 0;
        AppSection section;
    };

    using QAbstractListModel::QAbstractListModel;

    // Returns whether the rows changed (only then is the model reset).
    bool setRows(const QList<Row> &rows, const QString &language);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
    QString m_language;
};

} // namespace tesk
