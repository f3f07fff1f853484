#pragma once

#include <QRegularExpression>
#include <QString>

namespace tesk {

// Recognises a web domain inside a title: providers stamp their site name on
// titles, and the section statistics count such titles apart.
class TitleSanitizer {
public:
    // A bare domain word such as "site.tv" or "www.site.com" (letter case ignored).
    static const QRegularExpression &_looseDomain();
    // A domain between brackets or parentheses, such as "(www.my site.com)".
    static const QRegularExpression &_bracketDomain();

    // The bracketed form is tried first, then the bare one.
    static bool hasWebDomain(const QString &title);
};

} // namespace tesk
