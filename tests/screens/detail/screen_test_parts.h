#pragma once

// Small parts the screen tests share: a playlist entry, a key as the view forwards it,
// and the fake player or page that closes as soon as it opens.

#include "shell/ui/key_input.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace tesk::testing {

// One entry of an M3U playlist: its #EXTINF line and its address.
inline QString m3uLine(const QString &group, const QString &name, const QString &url, const QString &logo = {})
{
    return QStringLiteral("#EXTINF:-1 tvg-logo=\"%1\" group-title=\"%2\",%3\n%4\n").arg(logo, group, name, url);
}

// A key event as the view forwards it (down by default).
inline KeyInput keyInput(int qtKey, KeyInput::Phase phase = KeyInput::Phase::Down)
{
    return KeyInput::classify(qtKey, phase != KeyInput::Phase::Up && phase != KeyInput::Phase::None,
                              phase == KeyInput::Phase::Repeat || phase == KeyInput::Phase::None);
}

inline QCoro::Task<> closedAtOnce()
{
    co_return;
}

} // namespace tesk::testing
