/*
 * Keeps the service entries in order and makes their objects: attach() stores the root, and
 * lookups by type then go through materialize(), which reuses an object that is already there.
 */
#include "shell/app/service_list.h"

namespace tesk {

ServiceList &ServiceList::append(const ServiceList &other)
{
    m_entries.append(other.m_entries);
    return *this;
}

void ServiceList::attach(QObject *root)
{
    m_root = root;
    for (Entry &entry : m_entries)
        if (!entry.owned || entry.creation == Creation::WithRoot)
            materialize(entry);
}

QObject *ServiceList::materialize(Entry &entry)
{
    // A QPointer reads null once its object is destroyed, so a later lookup makes the service
    // again.
    if (entry.object)
        return entry.object;
    if (!entry.owned) {
        entry.object = entry.instance();
    } else if (m_root) {
        QObject *made = entry.make(m_root);
        // A parent the factory chose is kept.
        if (made && !made->parent())
            made->setParent(m_root);
        entry.object = made;
    }
    return entry.object;
}

QObject *ServiceList::findByMetaObject(const QMetaObject *type)
{
    if (!m_root)
        return nullptr;
    for (Entry &entry : m_entries)
        if (entry.type == type)
            return materialize(entry);
    return nullptr;
}

QStringList ServiceList::names() const
{
    QStringList names;
    for (const Entry &entry : m_entries)
        names << entry.name;
    return names;
}

} // namespace tesk
