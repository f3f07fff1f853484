/*
 * Decides whether a group or an item is adult, by an explicit flag first and by keywords second.
 * The texts that are present are joined into one lower-case line, in which the keywords are sought
 * one after another until the first hit. Except for "sexo", a keyword is a plain substring test,
 * so it also hits inside a longer word. The keyword list and the one pattern are built at first
 * use and shared by later calls.
 */
#include "catalog/classification/adult_content_detector.h"

#include "platform/regex/ecma_regex.h"

#include <QStringList>

namespace tesk {

namespace {

// Tested in this order; "sexo" alone is a whole-word test ('Sexologia' is not adult).
const QStringList &keywords()
{
    // Entries have to be in lower case and free of "_" and "-": the text they are sought in has
    // been lowered and has both signs replaced by blanks, so any other spelling could not match.
    static const QStringList list{
        QStringLiteral("adult"), QStringLiteral("adults"), QStringLiteral("adulto"), QStringLiteral("adultos"),
        QStringLiteral("xxx"), QStringLiteral("18+"), QStringLiteral("+18"), QStringLiteral("x18"),
        QStringLiteral("porn"), QStringLiteral("porno"), QStringLiteral("pornography"), QStringLiteral("pornhub"),
        QStringLiteral("sex channel"), QStringLiteral("sexy channel"), QStringLiteral("erotic"),
        QStringLiteral("erotico"), QStringLiteral("erótico"), QStringLiteral("erotica"), QStringLiteral("erótica"),
        QStringLiteral("hot channel"), QStringLiteral("playboy"), QStringLiteral("penthouse"), QStringLiteral("venus"),
        QStringLiteral("private channel"), QStringLiteral("hustler"), QStringLiteral("brazzers"),
        QStringLiteral("redlight"), QStringLiteral("red light"), QStringLiteral("onlyfans"), QStringLiteral("mature"),
        QStringLiteral("xxx movies"), QStringLiteral("adult movies"), QStringLiteral("for adults"),
        QStringLiteral("para adultos"), QStringLiteral("contenido adulto"), QStringLiteral("peliculas adult"),
        QStringLiteral("películas adult"), QStringLiteral("vod adult"), QStringLiteral("hentai"),
        QStringLiteral("sexo"), QStringLiteral("solo adultos")};
    return list;
}

const QRegularExpression &sexoWord()
{
    static const QRegularExpression re = EcmaRegex::compile(QStringLiteral("\\bsexo\\b"));
    return re;
}

} // namespace

bool AdultContentDetector::isAdult(const std::optional<QString> &group, const std::optional<QString> &title,
                                   const std::optional<QString> &tvgName, const std::optional<QString> &url,
                                   const QVariant &adultFlag)
{
    // A default QVariant holds no QString, so a caller without a flag goes straight on to the
    // keywords.
    if (adultFlag.typeId() == QMetaType::QString) {
        const QString flag = adultFlag.toString();
        if (flag == u"1" || flag == u"true")
            return true;
    }
    QStringList parts;
    for (const std::optional<QString> *text : {&title, &group, &tvgName, &url}) {
        if (text->has_value())
            parts << **text;
    }
    // The blank between two texts keeps their border words apart, which the whole-word test for
    // "sexo" relies on.
    QString joined = parts.join(u' ').toLower();
    // This lets one entry cover several spellings: "Red-Light" and "red_light" both become "red
    // light".
    joined.replace(u'_', u' ').replace(u'-', u' ');
    if (joined.trimmed().isEmpty())
        return false;
    for (const QString &keyword : keywords()) {
        if (keyword == u"sexo") {
            if (containsMatch(joined, sexoWord()))
                return true;
        } else if (joined.contains(keyword)) {
            return true;
        }
    }
    return false;
}

} // namespace tesk
