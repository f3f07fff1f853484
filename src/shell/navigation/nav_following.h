#pragma once

#include "shell/navigation/tv_nav_controller.h"

#include <QPointer>

#include <utility>

namespace tesk {

// A section body follows the shell's navigation controller it is given: points
// `current` at `next` and moves `receiver`'s connection from the old controller's
// changed() to the new one's. False when `current` already is `next` (nothing changed).
template <typename Receiver, typename Slot>
bool followNav(QPointer<TvNavController> &current, TvNavController *next, Receiver *receiver, Slot onChanged)
{
    if (current == next)
        return false;
    if (current)
        QObject::disconnect(current, nullptr, receiver, nullptr);
    current = next;
    if (current)
        QObject::connect(current, &TvNavController::changed, receiver, std::move(onChanged));
    return true;
}

} // namespace tesk
