#pragma once

#include "shell/ui/dialog_host.h"

#include <QStringList>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tesk {

// One choice of the option dialog: the value returned when it is chosen and its
// (already translated) label.
template <typename T>
struct DPadOption {
    T value;
    QString label;
};

// State and keys of the single-choice dialog: a title and a column of labels, one of
// them highlighted. Up/Down move the highlight without wrapping; OK chooses it; Back
// closes without a choice. The view (OptionDialog.qml) also reports taps.
class DPadOptionDialogController : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with showDPadOptionDialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList labels READ labels CONSTANT)
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
public:
    // `initialIndex` out of range starts on the first option.
    DPadOptionDialogController(QString title, QStringList labels, int initialIndex, QObject *parent = nullptr);

    QString kind() const override { return QStringLiteral("option"); }
    QString title() const { return m_title; }
    QStringList labels() const { return m_labels; }
    int index() const { return m_index; }
    bool isClosed() const { return m_closed; }

    bool handleKey(const KeyInput &input) override;

    // A tap on an option chooses it, whatever is highlighted.
    Q_INVOKABLE void choose(int index);
    // A tap outside the dialog closes it without a choice.
    Q_INVOKABLE void dismiss();

signals:
    void indexChanged();
    // The chosen position, or -1 when closed without a choice. Emitted once.
    void closed(int index);

private:
    void finish(int index);

    QString m_title;
    QStringList m_labels;
    int m_index = 0;
    bool m_closed = false;
};

// Opens the option dialog over the current screen and completes with the chosen
// option's value, or nullopt when it is closed without a choice. `options` must not
// be empty; `current` may match no option (the first is highlighted then).
template <typename T>
QCoro::Task<std::optional<T>> showDPadOptionDialog(DialogHost *host, QString title, QList<DPadOption<T>> options,
                                                   std::optional<T> current)
{
    if (!host || options.isEmpty())
        co_return std::nullopt;
    QStringList labels;
    int initial = -1;
    for (int i = 0; i < options.size(); ++i) {
        labels << options[i].label;
        if (initial < 0 && current && options[i].value == *current)
            initial = i;
    }
    auto dialog = std::make_unique<DPadOptionDialogController>(std::move(title), labels, initial);
    host->open(dialog.get());
    const int chosen = co_await qCoro(dialog.get(), &DPadOptionDialogController::closed);
    host->close(dialog.get());
    if (chosen < 0 || chosen >= options.size())
        co_return std::nullopt;
    co_return options[chosen].value;
}

} // namespace tesk
