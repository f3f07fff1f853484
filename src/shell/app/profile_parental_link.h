#pragma once

#include "platform/async/async.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace tesk {

// Parental blocks follow the active local profile. `Profiles` notifies with a
// `changed()` signal and answers `activeId()`; `Parental` switches with
// `setActiveProfile(QString) -> QCoro::Task<>`.

// Applies the active profile once (awaited by the start sequence).
template <typename Profiles, typename Parental>
QCoro::Task<> applyActiveProfile(Profiles &profiles, Parental &parental)
{
    co_await parental.setActiveProfile(profiles.activeId());
}

// From now on, every notification of the profile service (a switch, a rename, ...)
// hands the then active profile to parental control, without waiting for it. The
// listener lives as long as both services, which live for the whole process.
template <typename Profiles, typename Parental>
void followActiveProfile(Profiles &profiles, Parental &parental)
{
    Profiles *source = &profiles;
    Parental *target = &parental;
    QObject::connect(source, &Profiles::changed, target, [source, target] {
        detach(target->setActiveProfile(source->activeId()), "parental control: active profile");
    });
}

} // namespace tesk
