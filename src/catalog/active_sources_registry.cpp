/*
 * Holds the list of current sources and tells listeners when it changes. Every change goes through
 * setSources(), so setting a single source or clearing emits nothing when the list is already
 * equal.
 */
#include "catalog/active_sources_registry.h"

namespace tesk {

QString ActiveSource::toString() const
{
    return QStringLiteral("ActiveSource(") + label + QStringLiteral(", ") + hash + QLatin1Char(')');
}

ActiveSourcesRegistry::ActiveSourcesRegistry(QObject *parent) : QObject(parent) {}

ActiveSourcesRegistry &ActiveSourcesRegistry::instance()
{
    static ActiveSourcesRegistry registry;
    return registry;
}

QStringList ActiveSourcesRegistry::hashes() const
{
    QStringList list;
    list.reserve(m_sources.size());
    for (const ActiveSource &source : m_sources)
        list.append(source.hash);
    return list;
}

void ActiveSourcesRegistry::setSources(const QList<ActiveSource> &sources)
{
    if (sources == m_sources)
        return;
    // Stored before the signal, so a listener that reads the list back already gets the new one.
    m_sources = sources;
    emit changed();
}

void ActiveSourcesRegistry::setSingle(const QString &hash, const QString &label, const QString &id)
{
    setSources({ActiveSource{hash, label, id}});
}

void ActiveSourcesRegistry::clear()
{
    setSources({});
}

} // namespace tesk
