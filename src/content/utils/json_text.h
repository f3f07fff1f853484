#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace tesk {

// Panel answers put numbers in text and text in numbers; these read a JSON value the
// way its text form reads, whatever its JSON type.
class JsonText {
public:
    // The text form of a value: a string as it is; an integer in decimal; a number with
    // a fraction part in its shortest form ("1.5"), a whole one with ".0" ("1700000000.0");
    // "true"/"false"; "null"; an array or object as compact JSON.
    static QString textForm(const Json &value);
    // The text form of an object's member; none when the member is absent or null (a
    // server writes null for a value it does not have).
    static std::optional<QString> memberText(const Json &object, const char *key);
    // The text form read as a decimal integer (blanks around it and a sign allowed);
    // nullopt when it is not one.
    static std::optional<qint64> integer(const Json &value);
    // A decimal integer text (blanks around it and a sign allowed), or nullopt.
    static std::optional<qint64> parseInteger(const QString &text);
};

} // namespace tesk
