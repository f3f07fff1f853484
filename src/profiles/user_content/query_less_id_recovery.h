#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tesk {

class PlaylistIndexReader;
class UserContentStateRepository;

// Earlier versions kept the user's lists under addresses with their whole query emptied
// ("…/play.php?"), so every channel of a "play.php?ch=N" list shared one id. Such an id
// cannot say which channel it was; it is given back its full id only where the current
// list tells: exactly one of the list's addresses, with its query emptied, gives it.
// Ids that no address or several addresses give stay as they are (they match nothing
// until a later list settles them).
class QueryLessIdRecovery {
public:
    explicit QueryLessIdRecovery(const QStringList &storedIds);

    // Nothing stored could be such an id: the list need not be read.
    bool isEmpty() const { return m_candidates.isEmpty(); }
    // One address of the current list.
    void see(const QString &address);
    // Stored id -> the id it becomes, for the ids exactly one address recovered.
    QHash<QString, QString> recovered() const;

private:
    QSet<QString> m_candidates;
    QSet<QString> m_lastSegments;        // of the candidates, to skip most addresses cheaply
    QHash<QString, QSet<QString>> m_met; // candidate -> the list ids of the addresses giving it
    QSet<QString> m_current;             // candidates that are already a current address's id
};

// From now on, whenever the index's loaded sections change, the user's lists get back
// the ids the sections recover. Both live as long as the process.
void followIndexForQueryLessIds(PlaylistIndexReader &index, UserContentStateRepository &userContent);

} // namespace tesk
