#pragma once

#include <QString>

#include <optional>

namespace tesk {

class StringUtils {
public:
    // Providers fill missing fields with "null" or "undefined"; those, and blank
    // texts, give none. Anything else comes back trimmed.
    static std::optional<QString> safeString(const QString &text);
};

} // namespace tesk
