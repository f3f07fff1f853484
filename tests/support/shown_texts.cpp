#include "support/shown_texts.h"

#include "platform/i18n/app_strings.h"

#include <QFont>
#include <QHash>
#include <QQuickItem>
#include <QRegularExpression>

#include <algorithm>

namespace tesk::testing {
namespace {

const QStringList kShownLanguages{QStringLiteral("es"), QStringLiteral("en"), QStringLiteral("pt"), QStringLiteral("fr")};

QString column(const AppStrings::Row &row, const QString &language)
{
    if (language == QLatin1String("es"))
        return row.es;
    if (language == QLatin1String("pt"))
        return row.pt;
    if (language == QLatin1String("fr"))
        return row.fr;
    return row.en;
}

// Every interface text the tables hold for `language`.
QSet<QString> textsOf(const QString &language)
{
    QSet<QString> texts;
    for (const QList<AppStrings::Row> *table : {&AppStrings::mainTable(), &AppStrings::secondTable()})
        for (const AppStrings::Row &row : *table)
            texts.insert(column(row, language));
    for (int kind = 0; kind < 12; ++kind)
        texts.insert(AppStrings::sectionTitle(kind, language).value_or(QString()));
    texts.remove(QString());
    return texts;
}

// The pieces of interface text `language` shows: each text of its tables and its
// weekdays, split at the placeholders ("{n}"), longest first, so that a long text goes
// before a shorter one it holds.
const QStringList &piecesOf(const QString &language)
{
    static QHash<QString, QStringList> cache;
    auto found = cache.constFind(language);
    if (found != cache.constEnd())
        return *found;
    static const QRegularExpression placeholder(QStringLiteral("\\{[a-z]+\\}"));
    QSet<QString> pieces;
    QSet<QString> texts = textsOf(language);
    for (int day = 1; day <= 7; ++day)
        texts.insert(AppStrings::weekdayShort(day, language));
    for (const QString &text : texts)
        for (const QString &piece : text.split(placeholder))
            if (!piece.trimmed().isEmpty())
                pieces.insert(piece.trimmed());
    QStringList ordered(pieces.begin(), pieces.end());
    std::sort(ordered.begin(), ordered.end(),
              [](const QString &a, const QString &b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
    return *cache.insert(language, ordered);
}

// `text` with every whole-word occurrence of each of `pieces` blanked.
QString without(QString text, const QStringList &pieces)
{
    for (const QString &piece : pieces) {
        if (!text.contains(piece))
            continue;
        const QRegularExpression whole(QStringLiteral("(?<![\\p{L}\\p{N}])") + QRegularExpression::escape(piece)
                                       + QStringLiteral("(?![\\p{L}\\p{N}])"));
        text.replace(whole, QStringLiteral(" "));
    }
    return text;
}

// An item that draws its text in the Material icon font: a glyph, not words.
bool isIcon(const QQuickItem *item)
{
    return item->property("font").value<QFont>().family().contains(QLatin1String("Material"));
}

void collect(QQuickItem *item, QStringList &out, bool withIcons)
{
    if (!item->isVisible() || item->opacity() <= 0.0)
        return;
    const QString text = item->property("text").toString();
    if (!text.isEmpty() && (withIcons || !isIcon(item)))
        out << text;
    for (QQuickItem *child : item->childItems())
        collect(child, out, withIcons);
}

} // namespace

QStringList shownTexts(QQuickItem *root)
{
    QStringList out;
    if (root)
        collect(root, out, true);
    return out;
}

QStringList shownWords(QQuickItem *root)
{
    QStringList out;
    if (root)
        collect(root, out, false);
    return out;
}

QStringList textsOfAnotherLanguage(const QStringList &shown, const QString &language, const QSet<QString> &asWritten)
{
    const QSet<QString> own = textsOf(language);
    QSet<QString> others;
    for (const QString &other : kShownLanguages)
        if (other != language)
            others.unite(textsOf(other));
    QStringList wrong;
    for (const QString &text : shown)
        if (others.contains(text) && !own.contains(text) && !asWritten.contains(text) && !wrong.contains(text))
            wrong << text;
    return wrong;
}

QStringList textsOutsideLanguage(const QStringList &shown, const QString &language, const QStringList &outside)
{
    // One list, longest first: a title or an interface text is taken out whole before a
    // shorter piece inside it ("OK", a word of a title) can break it up.
    QStringList pieces = piecesOf(language) + outside;
    pieces.removeAll(QString());
    std::stable_sort(pieces.begin(), pieces.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
    static const QRegularExpression digit(QStringLiteral("\\p{N}"));
    QStringList wrong;
    for (const QString &text : shown) {
        const QString rest = without(text, pieces);
        for (auto it = word.globalMatch(rest); it.hasNext();) {
            // A single letter is a key of the on-screen keyboard or an initial.
            const QString found = it.next().captured();
            if (found.size() > 1 && !found.contains(digit)) {
                if (!wrong.contains(text))
                    wrong << text;
                break;
            }
        }
    }
    return wrong;
}

QList<QQuickItem *> visibleTextItems(QQuickItem *root)
{
    QList<QQuickItem *> texts;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (!child->isVisible())
            continue;
        if (child->inherits("QQuickText"))
            texts << child;
        texts << visibleTextItems(child);
    }
    return texts;
}

} // namespace tesk::testing
