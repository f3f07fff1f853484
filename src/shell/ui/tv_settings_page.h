#pragma once

#include "shell/ui/key_controller.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace tesk {

// One row of a settings list page. Immutable value.
struct TvSettingsRow {
    QString id;       // handed to the owner when chosen; the first row with an id wins
    QString title;
    QString subtitle; // empty: none
    QString icon;     // icon name; empty: none
    std::optional<QColor> accent; // focus frame, tint, focused icon and chevron
    QString trailing; // what the view shows at the right end instead of the chevron
                      // ("check", "blank" (an empty space as wide as the check),
                      // "toggle_on", "toggle_off", "chevron" or a short text)
    QString chip;     // not empty: a small status chip at the right end, its text in the
                      // accent on a tint of it (replaces `trailing`)
    bool isHeader = false; // a section label: shown, never focused or chosen
    bool disabled = false; // shown dimmed, never focused or chosen
    bool dimmed = false;   // shown faint, but focused and chosen like any row

    static constexpr QRgb kDefaultAccent = 0xFF1E88E5;
};

// The generic settings list page: a title bar and rows that Up and Down move through
// (key-down and key-repeat alike, no wrap), OK chooses (`selected(id)`), Back or Left
// closes (`closeRequested()`). The owner decides what a choice does and replaces the
// rows when its data changes; the focus survives a replacement of the same length.
// The view is TvSettingsPage.qml.
class TvSettingsPageController : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page's owner")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString icon READ icon CONSTANT)
    Q_PROPERTY(QVariantList rows READ rowsForView NOTIFY rowsChanged)
    Q_PROPERTY(int focusedRow READ focusedRow NOTIFY focusChanged)
    Q_PROPERTY(QString backHint READ backHint CONSTANT)
public:
    TvSettingsPageController(QString title, QString icon, QList<TvSettingsRow> rows, QObject *parent = nullptr);

    QString title() const { return m_title; }
    QString icon() const { return m_icon; }
    // The corner hint that Back leaves the page, in the interface language.
    static QString backHint();
    const QList<TvSettingsRow> &rows() const { return m_rows; }
    void setRows(QList<TvSettingsRow> rows);

    // Position of the focus among the focusable rows.
    int focusIndex() const { return m_focusIndex; }
    // Position in `rows` of the row shown focused; -1 when none.
    int focusedRow() const;

    bool handleKey(const KeyInput &input) override;
    // A tap on the row at `position` in `rows`.
    Q_INVOKABLE void tap(int position);

signals:
    void selected(const QString &id);
    void closeRequested();
    void rowsChanged();
    void focusChanged();
    // The focus moved by a key (the view scrolls then; not after a tap or a rebuild).
    void moved();

private:
    QList<int> focusablePositions() const;
    QVariantList rowsForView() const;

    QString m_title;
    QString m_icon;
    QList<TvSettingsRow> m_rows;
    int m_focusIndex = 0;
};

} // namespace tesk
