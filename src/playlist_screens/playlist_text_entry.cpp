#include "playlist_screens/playlist_text_entry.h"

#include <cctype>

namespace tesk {

QStringList playlistKeyboardSymbols()
{
    QStringList symbols;
    for (char c = '!'; c <= '~'; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            symbols << QString(QLatin1Char(c));
    }
    return symbols;
}

PlaylistTextEntry::PlaylistTextEntry()
    : m_keyboard(std::make_unique<OnScreenKeyboardController>(playlistKeyboardSymbols()))
{
}

PlaylistTextEntry::~PlaylistTextEntry() = default;

void PlaylistTextEntry::start(const QString &text)
{
    m_keyboard->setText(text);
    m_keyboard->resetNavigation();
}

PlaylistTextEntry::Result PlaylistTextEntry::handleKey(const KeyInput &input)
{
    if (!input.isDownOrRepeat())
        return Result::notHandled;
    // Keys without a remote meaning are a real keyboard's: the view types their text.
    if (input.action == KeyInput::Action::Other)
        return Result::notHandled;
    bool finished = false;
    const OnScreenKeyboardController::Callbacks callbacks{
            .onSubmit = [&finished] { finished = true; },
            .onBack = [&finished] { finished = true; },
    };
    // Every remote key is the keyboard's while it is open, also those it does not use
    // (Down in the function row), so none reaches the page behind it.
    m_keyboard->handleKey(input, callbacks);
    return finished ? Result::finished : Result::handled;
}

} // namespace tesk
