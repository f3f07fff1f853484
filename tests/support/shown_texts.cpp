#include "support/shown_texts.h"

#include "core/i18n/app_strings.h"

#include <QQuickItem>

namespace tesk::testing {
namespace {

const QStringList kLanguages{QStringLiteral("es"), QStringLiteral("en"), QStringLiteral("pt"), QStringLiteral("fr")};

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

void collect(QQuickItem *item, QStringList &out)
{
    if (!item->isVisible() || item->opacity() <= 0.0)
        return;
    const QString text = item->property("text").toString();
    if (!text.isEmpty())
        out << text;
    for (QQuickItem *child : item->childItems())
        collect(child, out);
}

} // namespace

QStringList shownTexts(QQuickItem *root)
{
    QStringList out;
    if (root)
        collect(root, out);
    return out;
}

QStringList textsOfAnotherLanguage(const QStringList &shown, const QString &language, const QSet<QString> &asWritten)
{
    const QSet<QString> own = textsOf(language);
    QSet<QString> others;
    for (const QString &other : kLanguages)
        if (other != language)
            others.unite(textsOf(other));
    QStringList wrong;
    for (const QString &text : shown)
        if (others.contains(text) && !own.contains(text) && !asWritten.contains(text) && !wrong.contains(text))
            wrong << text;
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
