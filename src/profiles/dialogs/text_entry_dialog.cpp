#include "profiles/dialogs/text_entry_dialog.h"

#include <QCoro/QCoroSignal>

#include <memory>

// Generated with the QML module; referencing it keeps the views' types registered in
// programs that link the static library without whole-archive (the tests).
void qml_register_types_Tesk_Profiles();

namespace tesk {

TextEntryDialogController::TextEntryDialogController(TextEntryDialogOptions options, QObject *parent)
    : DialogController(parent), m_options(std::move(options))
{
    m_options.text = m_options.text.left(m_options.maxLength);
}

int TextEntryDialogController::inputHints() const
{
    if (m_options.upperCase)
        return int(Qt::ImhUppercaseOnly);
    return m_options.capitalWords ? int(Qt::ImhNone) : int(Qt::ImhNoAutoUppercase);
}

bool TextEntryDialogController::handleKey(const KeyInput &input)
{
    // The field takes every other key; only Back reaches the dialog.
    if (input.action != KeyInput::Action::Back)
        return false;
    if (input.isDown())
        cancel();
    return true;
}

void TextEntryDialogController::submit(const QString &text)
{
    if (m_closed)
        return;
    m_closed = true;
    emit closed(text.left(m_options.maxLength));
}

void TextEntryDialogController::cancel()
{
    if (m_closed)
        return;
    m_closed = true;
    emit closed(std::nullopt);
}

QCoro::Task<std::optional<QString>> showTextEntryDialog(DialogHost *host, const TextEntryDialogOptions &options)
{
    // Read before the first wait: `options` belongs to the caller.
    auto dialog = std::make_unique<TextEntryDialogController>(options);
    if (!host)
        co_return std::nullopt;
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Profiles;
    host->open(dialog.get());
    const std::optional<QString> text = co_await qCoro(dialog.get(), &TextEntryDialogController::closed);
    host->close(dialog.get());
    co_return text;
}

} // namespace tesk
