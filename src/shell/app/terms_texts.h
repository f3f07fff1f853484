#pragma once

#include <QString>
#include <QStringList>

namespace tesk {

// The texts of the terms screen. They are shown as they are, in both languages, in
// every interface language. The maker's name and the address of the published terms
// are build settings (TESK_MAKER_NAME, TESK_TERMS_URL).
class TermsTexts {
public:
    static QString title();
    static QString versionLine();
    static QStringList spanishClauses();
    static QStringList englishClauses();
    // The clauses joined by an empty line.
    static QString spanishText();
    static QString englishText();
    static QString exitLabel();
    static QString acceptLabel();
    static QString hint();
};

} // namespace tesk
