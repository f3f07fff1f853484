/*
 * Supplies the built-in keyword lists and the text folding that makes them comparable with group
 * titles. The parental control service passes both the enabled filters' keywords and each title
 * through `normaliseForFiltering`, then looks for a keyword anywhere inside the title; folding
 * only one side would miss accented words.
 */
#include "profiles/parental/content_filters.h"

#include <QHash>

namespace tesk {

const QList<ContentFilter> &ContentFilter::all()
{
    // `matchingKeywords` picks filters by id, so a changed id no longer matches a choice made
    // under the old one. GORE stands in two filters and stays blocked while either is enabled.
    static const QList<ContentFilter> filters{
        {QStringLiteral("adult"), QStringLiteral("Contenido adulto"),
         QStringLiteral("Oculta canales y grupos con contenido +18"),
         {QStringLiteral("XXX"), QStringLiteral("ADULT"), QStringLiteral("+18"), QStringLiteral("EROTICO"),
          QStringLiteral("EROTIC"), QStringLiteral("PORNO"), QStringLiteral("PORN")}},
        {QStringLiteral("horror"), QStringLiteral("Terror y Gore"), QStringLiteral("Oculta películas y series de terror"),
         {QStringLiteral("TERROR"), QStringLiteral("HORROR"), QStringLiteral("GORE"), QStringLiteral("SLASHER")}},
        {QStringLiteral("religious"), QStringLiteral("Contenido religioso"),
         QStringLiteral("Oculta canales y series religiosas"),
         {QStringLiteral("RELIGIOSO"), QStringLiteral("CRISTIANO"), QStringLiteral("GOSPEL"), QStringLiteral("MISA"),
          QStringLiteral("IGLESIA"), QStringLiteral("EVANGELIO")}},
        {QStringLiteral("extreme_violence"), QStringLiteral("Violencia extrema"),
         QStringLiteral("Oculta contenido con violencia explícita"),
         {QStringLiteral("SNUFF"), QStringLiteral("GORE"), QStringLiteral("VIOLENCIA EXTREMA")}},
    };
    return filters;
}

QString normaliseForFiltering(const QString &text)
{
    static const QHash<QChar, QChar> accents = [] {
        QHash<QChar, QChar> map;
        const auto add = [&map](const QString &from, QChar to) {
            for (QChar c : from)
                map.insert(c, to);
        };
        add(QStringLiteral("ÁÀÄÂÃÅ"), QLatin1Char('A'));
        add(QStringLiteral("ÉÈËÊ"), QLatin1Char('E'));
        add(QStringLiteral("ÍÌÏÎ"), QLatin1Char('I'));
        add(QStringLiteral("ÓÒÖÔÕ"), QLatin1Char('O'));
        add(QStringLiteral("ÚÙÜÛ"), QLatin1Char('U'));
        add(QStringLiteral("Ñ"), QLatin1Char('N'));
        add(QStringLiteral("Ç"), QLatin1Char('C'));
        return map;
    }();
    // Upper case comes first because the accent table holds capitals only: "película" becomes
    // "PELÍCULA", then "PELICULA".
    QString result = text.toUpper();
    for (QChar &c : result) {
        // The table has no letter below U+00C0, so ASCII skips the lookup; a character without an
        // entry stays as it is.
        if (c.unicode() >= 0xC0)
            c = accents.value(c, c);
    }
    return result;
}

} // namespace tesk
