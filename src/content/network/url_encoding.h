#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tesk {

// The one place where text is encoded for addresses. Query values go out as HTML form
// values, so "+", "&", "#" and "=" inside a user name or password cannot split or end
// the query; path segments are encoded so that "/" and "?" stay inside their segment.
// Both keep letters, digits and - _ . ! ~ * ' ( ) and write every other UTF-8 byte as %XX.
class UrlEncoding {
public:
    // One form value: a space becomes "+", everything else as above.
    static QString formValue(const QString &value);
    // "name=value" pairs joined by "&", names and values form-encoded, in the given order.
    static QString formQuery(const QList<QPair<QString, QString>> &pairs);
    // One URI component (a path segment): a space becomes "%20".
    static QString component(const QString &value);

    // The name=value pairs of an encoded query, decoded as form values ("+" is a space),
    // in order. A part without "=" has an empty value.
    static QList<QPair<QString, QString>> parseFormQuery(const QString &encodedQuery);
    // The decoded value of `name` in an encoded query (the last one when it repeats).
    static std::optional<QString> formQueryValue(const QString &encodedQuery, const QString &name);
};

} // namespace tesk
