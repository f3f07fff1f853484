#pragma once

#include <QString>

#include <optional>

namespace tesk {

class StringUtils {
public:
    // Providers fill missing fields with "null" or "undefined"; those, and blank
    // texts, give none. Anything else comes back trimmed.
    static std::optional<QString> safeString(const QString &text);
    // The text trimmed; none gives the empty text.
    static QString trimmedOrEmpty(const std::optional<QString> &text);
    // A file name part from an id: every character outside A-Z, a-z, 0-9, "_" and "-"
    // becomes "_".
    static QString safeFileKey(const QString &id);
};

} // namespace tesk
