/*
 * Turns a media item and its kind into a classified item with an adult mark, category names, tags
 * and smart labels. classify() fills the record field by field and runs the label detection last,
 * because that step reads the kind, the adult mark and the provider category from the record.
 * Genre, language and quality labels come from substring rules over one lower-case text built from
 * the item's own texts. Only constants and compiled patterns outlive a call.
 */
#include "catalog/classification/media_classification.h"

#include "catalog/classification/adult_content_detector.h"
#include "platform/regex/ecma_regex.h"

#include <QVariant>

namespace tesk {

namespace {

// One shared text, so that both ways a category can turn out blank in normalize() give the same
// label and are counted as one filter.
const QString &noCategoryText()
{
    static const QString text = QStringLiteral("Sin Categoría");
    return text;
}

// A rule only points at its words and does not own them, so they have to be literals or other
// static data. They must be in lower case, because they are compared with lowered text.
struct LabelRule {
    const char16_t *label;
    std::initializer_list<const char16_t *> words;
};

// Tried in this order; each rule adds its label once. Keywords starting with a blank
// never match at the very start of the text.
const LabelRule kLabelRules[] = {
    {u"Action", {u"action", u"accion", u"acción"}},
    {u"Comedy", {u"comedy", u"comedia"}},
    {u"Drama", {u"drama"}},
    {u"Horror", {u"horror", u"terror"}},
    {u"Kids", {u"kids", u"children", u"infantil", u"niños", u"ninos"}},
    {u"Family", {u"family", u"familia", u"familiar"}},
    {u"Documentary", {u"documentary", u"documental"}},
    {u"Animation", {u"animation", u"animated", u"animacion", u"animación"}},
    {u"Romance", {u"romance", u"romantic"}},
    {u"Thriller", {u"thriller", u"suspense", u"suspenso"}},
    {u"Sci-Fi", {u"sci-fi", u"scifi", u"science fiction", u"ciencia ficcion", u"ciencia ficción"}},
    {u"Anime", {u"anime"}},
    {u"Crime", {u"crime", u"crimen", u"policial"}},
    {u"Reality", {u"reality"}},
    {u"News", {u"news", u"noticias"}},
    {u"Sports", {u"sports", u"deportes", u"sport", u"futbol", u"fútbol"}},
    {u"Music", {u"music", u"musica", u"música"}},
    {u"Latino", {u"latino", u"latin"}},
    {u"Spanish", {u"spanish", u"español", u"espana", u"españa"}},
    {u"English", {u"english", u"ingles", u"inglés", u" usa", u" us ", u" uk"}},
    {u"4K", {u"4k", u"uhd", u"ultra hd", u"2160"}},
    {u"HD", {u"1080", u"1080p", u" fhd", u" hd"}},
};

// Keeps the place of the first occurrence; a repeated label changes nothing.
void addOnce(QStringList &labels, const QString &label)
{
    if (!labels.contains(label))
        labels << label;
}

} // namespace

QString MediaItemClassificationExt::streamUrl(const MediaItem &item)
{
    // An item without attributes is read as one with an empty set, so the lookups need no null
    // test of their own.
    const ContentAttributes &attrs = item.attrs ? *item.attrs : *emptyContentAttributes();
    // The presence of the key decides, not its content: an empty "stream-url" is still returned
    // and "url" is not looked at.
    if (const QString *url = attrs.find(QStringLiteral("stream-url")))
        return *url;
    if (const QString *url = attrs.find(QStringLiteral("url")))
        return *url;
    return {};
}

std::optional<QString> MediaItemClassificationExt::tvgName(const MediaItem &item)
{
    const ContentAttributes &attrs = item.attrs ? *item.attrs : *emptyContentAttributes();
    if (const QString *name = attrs.find(QStringLiteral("tvg-name")))
        return *name;
    return std::nullopt;
}

// "ES|Cine__Accion" becomes "ES Cine Accion": each separator turns into a blank first, and the
// blank runs are collapsed afterwards.
QString CategoryNormalizer::normalize(const QString &text)
{
    static const QRegularExpression blanks = EcmaRegex::compile(QStringLiteral("\\s+"));
    if (text.trimmed().isEmpty())
        return noCategoryText();
    QString out = text.trimmed();
    out.replace(u'|', u' ').replace(u'_', u' ').replace(u'-', u' ');
    out = replaceAllLiteral(out, blanks, QStringLiteral(" ")).trimmed();
    // A text made only of separators, such as "|--|", passes the blank test above and becomes
    // empty only here, hence the second test.
    return out.isEmpty() ? noCategoryText() : out;
}

// "Cine & TV!" is lowered, becomes "cine_tv_" and ends as "cine_tv". Accented letters count as
// outside characters, so "Acción" gives "acci_n", and a text without any "a"-"z" or digit gives an
// empty id.
QString CategoryNormalizer::safeId(const QString &text)
{
    static const QRegularExpression others = EcmaRegex::compile(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression underscores = EcmaRegex::compile(QStringLiteral("_+"));
    static const QRegularExpression ends = EcmaRegex::compile(QStringLiteral("^_|_$"));
    QString out = replaceAllLiteral(text.toLower(), others, QStringLiteral("_"));
    out = replaceAllLiteral(out, underscores, QStringLiteral("_"));
    return replaceAllLiteral(out, ends, QString());
}

// Needs contentType, isAdult and providerCategory already set in `item`; its smartCategories are
// not read.
QStringList SmartCategoryClassifier::detectSmartCategories(const ClassifiedMediaItem &item)
{
    static const QRegularExpression yearWord =
        EcmaRegex::compile(QStringLiteral("\\b(19[5-9][0-9]|20[0-3][0-9])\\b"));
    QStringList parts;
    const auto addPart = [&parts](const QString &part) {
        if (!part.isEmpty())
            parts << part;
    };
    addPart(item.item.title);
    addPart(item.item.group);
    addPart(MediaItemClassificationExt::tvgName(item.item).value_or(QString()));
    addPart(MediaItemClassificationExt::streamUrl(item.item));
    addPart(item.providerCategory);
    // The title stands first, which matters for the year below. The joining blanks also let
    // keywords with a leading blank match at the start of a later part: title "Canal" and group
    // "HD Zone" give "canal hd zone", which holds " hd".
    const QString text = parts.join(u' ').toLower();

    QStringList labels;
    switch (item.contentType) {
    case GroupOrderKind::liveTv:
        addOnce(labels, QStringLiteral("All Channels"));
        break;
    case GroupOrderKind::movie:
        addOnce(labels, QStringLiteral("All Movies"));
        break;
    case GroupOrderKind::series:
        addOnce(labels, QStringLiteral("All Series"));
        break;
    case GroupOrderKind::radio:
        addOnce(labels, QStringLiteral("All Radio"));
        break;
    case GroupOrderKind::unknown:
        break;
    }
    // An adult item gets only its kind label and "Adult". Returning here keeps it out of the
    // genre, language, quality and year labels.
    if (item.isAdult) {
        addOnce(labels, QStringLiteral("Adult"));
        return labels;
    }
    for (const LabelRule &rule : kLabelRules) {
        for (const char16_t *word : rule.words) {
            if (text.contains(QStringView(word))) {
                addOnce(labels, QString::fromUtf16(rule.label));
                // One word is enough for a rule; the next rule is still tried, so an item can
                // carry several labels.
                break;
            }
        }
    }
    // Only whole words from 1950 to 2039 count, and only the first one in the text: a title with
    // 1999 in a group with 2005 gets the label "1999".
    const QRegularExpressionMatch year = yearWord.match(text);
    if (year.hasMatch())
        addOnce(labels, year.captured(1));
    if (item.contentType == GroupOrderKind::liveTv && text.contains(u"local"))
        addOnce(labels, QStringLiteral("Local")); // "locales" contains "local"
    return labels;
}

ClassifiedMediaItem MediaClassifier::classify(const MediaItem &media, GroupOrderKind type)
{
    const ContentAttributes &attrs = media.attrs ? *media.attrs : *emptyContentAttributes();
    QVariant adultFlag;
    // The flag is passed on as text, the one form in which the detector lets it decide at once.
    if (const QString *flag = attrs.find(QStringLiteral("adult")))
        adultFlag = *flag;
    ClassifiedMediaItem classified;
    classified.item = media;
    classified.contentType = type;
    classified.isAdult = AdultContentDetector::isAdult(media.group, media.title,
                                                       MediaItemClassificationExt::tvgName(media),
                                                       MediaItemClassificationExt::streamUrl(media), adultFlag);
    classified.normalizedCategory = CategoryNormalizer::normalize(media.group);
    // Only an empty group is replaced here. A group of blanks stays as it is, and the filter count
    // skips it later.
    classified.providerCategory = media.group.isEmpty() ? classified.normalizedCategory : media.group;
    classified.tags << groupOrderKindName(type);
    if (classified.isAdult)
        classified.tags << QStringLiteral("adult");
    if (!media.group.isEmpty())
        classified.tags << media.group;
    // This has to stay the last step, since the detection works on the fields filled above.
    return classified.copyWith(SmartCategoryClassifier::detectSmartCategories(classified));
}

} // namespace tesk
