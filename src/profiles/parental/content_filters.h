#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tesk {

// One built-in parental filter. Name and description are Spanish source texts that
// the settings pages translate when they show them.
struct ContentFilter {
    QString id;
    QString name;
    QString description;
    QStringList keywords;

    // The four filters, in matching order.
    static const QList<ContentFilter> &all();
};

// Upper case (full: "ß" gives "SS"), then accented capitals to their base letter.
QString normaliseForFiltering(const QString &text);

} // namespace tesk
