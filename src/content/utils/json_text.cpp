/*
 * Gives every JSON value one text form and reads integers back out of that text, so the number 42
 * and the string "42" come out alike. integer() answers a signed integer at once and sends the
 * rest through textForm() and parseInteger(), while memberText() adds the lookup in an object.
 */
#include "content/utils/json_text.h"

#include <QLocale>

#include <cmath>

namespace tesk {

QString JsonText::textForm(const Json &value)
{
    if (value.is_string())
        return json::qstr(value.get<std::string>());
    if (value.is_number_integer())
        return value.is_number_unsigned() ? QString::number(value.get<quint64>()) : QString::number(value.get<qint64>());
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Infinities, NaN and whole numbers from 1e21 up take the shortest form below, so 1e21 is
        // not written out digit by digit.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 1e21)
            return QString::number(number, 'f', 0) + QStringLiteral(".0");
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.is_null())
        return QStringLiteral("null");
    return QString::fromUtf8(json::dump(value));
}

std::optional<QString> JsonText::memberText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return textForm(*found);
}

std::optional<qint64> JsonText::parseInteger(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('+')))
        trimmed.remove(0, 1);
    if (trimmed.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        // A point fails here, so the float 5.0, whose text is "5.0", gives no integer.
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && c == QLatin1Char('-')))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 number = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<qint64> JsonText::integer(const Json &value)
{
    // An unsigned value goes by its text: 9223372036854775808 then fails in toLongLong() instead
    // of wrapping to a negative number.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<qint64>();
    return parseInteger(textForm(value));
}

} // namespace tesk
