#pragma once

#include "shell/ui/dialog_host.h"

#include <QColor>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// What a one-field text dialog shows. Texts are given as they are shown (translated by
// the caller where the product translates them).
struct TextEntryDialogOptions {
    QString icon;        // icon name above the heading; empty: none
    QString heading;
    QString hint;        // shown while the field is empty
    QString text;        // the field's first content
    int maxLength = 16;
    bool showCounter = false;    // "n/max" under the field
    bool capitalWords = false;   // ask the system's input for capitalised words
    bool upperCase = false;      // ask the system's input for capital letters
    QString cancelLabel;
    QString confirmLabel;
    // A circle with an initial in place of the icon (the profile being renamed).
    std::optional<QColor> avatarColor;
    QString avatarInitial;
};

// A modal dialog with one text field that takes the focus, and two buttons. The field's
// Done key or the confirming button closes it with the text, Back or the cancelling
// button with none; the text is cut to the field's limit. The view is
// TextEntryDialog.qml (kind "text_entry"), which owns the field and its keys.
class TextEntryDialogController : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with showTextEntryDialog")
    Q_PROPERTY(QString icon READ icon CONSTANT)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
    Q_PROPERTY(bool showCounter READ showCounter CONSTANT)
    Q_PROPERTY(int inputHints READ inputHints CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    Q_PROPERTY(bool hasAvatar READ hasAvatar CONSTANT)
    Q_PROPERTY(QColor avatarColor READ avatarColor CONSTANT)
    Q_PROPERTY(QString avatarInitial READ avatarInitial CONSTANT)
public:
    explicit TextEntryDialogController(TextEntryDialogOptions options, QObject *parent = nullptr);

    QString kind() const override { return QStringLiteral("text_entry"); }
    bool handleKey(const KeyInput &input) override;

    QString icon() const { return m_options.icon; }
    QString heading() const { return m_options.heading; }
    QString hint() const { return m_options.hint; }
    QString text() const { return m_options.text; }
    int maxLength() const { return m_options.maxLength; }
    bool showCounter() const { return m_options.showCounter; }
    int inputHints() const;
    QString cancelLabel() const { return m_options.cancelLabel; }
    QString confirmLabel() const { return m_options.confirmLabel; }
    bool hasAvatar() const { return m_options.avatarColor.has_value(); }
    QColor avatarColor() const { return m_options.avatarColor.value_or(QColor()); }
    QString avatarInitial() const { return m_options.avatarInitial; }

    Q_INVOKABLE void submit(const QString &text);
    Q_INVOKABLE void cancel();

signals:
    // Emitted once: the text, or nullopt when cancelled.
    void closed(const std::optional<QString> &text);

private:
    TextEntryDialogOptions m_options;
    bool m_closed = false;
};

// Opens the dialog on `host`; the entered text (cut to the limit), or nullopt.
QCoro::Task<std::optional<QString>> showTextEntryDialog(DialogHost *host, const TextEntryDialogOptions &options);

} // namespace tesk
