#pragma once

#include "platform/i18n/app_strings.h"

namespace tesk::testing {

// The interface language AppStrings::tr uses, set for a scope and back to English (the
// process's starting language) after it.
class ScopedLanguage {
public:
    explicit ScopedLanguage(const QString &code) { AppStrings::setCurrentLocale(code); }
    ~ScopedLanguage() { AppStrings::setCurrentLocale(QStringLiteral("en")); }
    ScopedLanguage(const ScopedLanguage &) = delete;
    ScopedLanguage &operator=(const ScopedLanguage &) = delete;
};

} // namespace tesk::testing
