/*
 * Keeps the acceptance of the terms as two preferences, a version number and a moment, where only
 * the number decides whether the terms count as accepted.
 */
#include "shell/app/terms_service.h"

#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"

namespace tesk {

QCoro::Task<bool> TermsService::isAccepted()
{
    co_return Preferences::instance().getInt(kAcceptedVersionKey, 0) > 0;
}

QCoro::Task<> TermsService::accept()
{
    Preferences &store = Preferences::instance();
    store.setInt(kAcceptedVersionKey, 1);
    store.setString(kAcceptedAtKey, Clock::instance().now().toUTC().toString(Qt::ISODateWithMs));
    co_return;
}

} // namespace tesk
