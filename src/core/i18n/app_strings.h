#pragma once

#include <QString>

namespace tesk {

// Interface texts are written in Spanish and translated when shown.
class AppStrings {
public:
    // The Spanish `text` in `language` ("es", "en", "pt", "fr"); without a language, the
    // current interface language. Unknown texts come back unchanged; never fails.
    static QString tr(const QString &text, const QString &language = QString());

    // The current interface language code (LanguageController keeps it in step).
    static QString currentLocale();
    static void setCurrentLocale(const QString &language);
};

} // namespace tesk
