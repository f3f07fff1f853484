#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace tesk {

// Where the profile service hands the active profile's scope prefix ("" or
// "pf<id>|"): the user-content store, which lives above this library.
class ProfileScopeSink {
public:
    virtual ~ProfileScopeSink() = default;
    virtual QCoro::Task<> setProfilePrefix(QString prefix) = 0;
};

} // namespace tesk
