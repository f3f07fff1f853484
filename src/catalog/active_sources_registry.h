#pragma once

#include <QHashFunctions>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tesk {

// The source whose lazy index is current. Two values are the same source when hash
// and id match; the label (the playlist's name) is only for display.
struct ActiveSource {
    QString hash;  // content hash of the source's current playlist body
    QString label; // display name
    QString id;    // playlist id

    bool operator==(const ActiveSource &other) const { return hash == other.hash && id == other.id; }
    // "ActiveSource(" + label + ", " + hash + ")".
    QString toString() const;
};

inline size_t qHash(const ActiveSource &source, size_t seed = 0)
{
    return qHashMulti(seed, source.hash, source.id);
}

// Names the sources whose rows of the catalogue store the movies screen reads. Lives
// on the UI thread; listeners of changed() are called synchronously by setSources().
class ActiveSourcesRegistry : public QObject {
    Q_OBJECT
public:
    explicit ActiveSourcesRegistry(QObject *parent = nullptr);
    static ActiveSourcesRegistry &instance();

    const QList<ActiveSource> &sources() const { return m_sources; }
    // The hash of each source, in list order.
    QStringList hashes() const;

    // Replaces the list and emits changed(), unless it equals the current one element
    // by element (then the current list, labels included, stays).
    void setSources(const QList<ActiveSource> &sources);
    void setSingle(const QString &hash, const QString &label, const QString &id);
    void clear();

signals:
    void changed();

private:
    QList<ActiveSource> m_sources;
};

} // namespace tesk
