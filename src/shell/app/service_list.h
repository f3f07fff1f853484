#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace tesk {

// The app-wide change-notifying services the root makes reachable to every screen,
// in a fixed order, each found by its type.
//
// Two placements:
//  - process-wide: the service's own static instance(), only made visible here; the
//    root neither creates nor deletes it;
//  - owned by the root: made by the list, a child of the root, gone with it. Either
//    made together with the root, or at its first lookup.
//
// QML reaches the same objects through the services' QML singletons, whose create()
// returns instance() or the root's lookup (see docs/ARCHITECTURE.md, UI).
class ServiceList {
public:
    enum class Creation { WithRoot, AtFirstLookup };

    template <typename T>
    ServiceList &processWide(QString name, std::function<T *()> instance)
    {
        m_entries.append(Entry{std::move(name), &T::staticMetaObject, false, Creation::WithRoot,
                               [instance] { return static_cast<QObject *>(instance()); }, {}});
        return *this;
    }

    template <typename T>
    ServiceList &ownedByRoot(QString name, Creation creation, std::function<T *(QObject *root)> make)
    {
        m_entries.append(Entry{std::move(name), &T::staticMetaObject, true, creation, {},
                               [make](QObject *root) { return static_cast<QObject *>(make(root)); }});
        return *this;
    }

    // The same for a type this library cannot name (a service of a library above the
    // shell, handed in as a factory): `type` is the service's own meta-object.
    ServiceList &ownedByRoot(QString name, const QMetaObject *type, Creation creation,
                             std::function<QObject *(QObject *root)> make)
    {
        m_entries.append(Entry{std::move(name), type, true, creation, {}, std::move(make)});
        return *this;
    }

    // Appends the entries of `other` after these.
    ServiceList &append(const ServiceList &other);

    // Called once by the root: brings up the process-wide instances and the owned
    // services made with the root. `root` becomes the parent of owned services.
    void attach(QObject *root);

    // The service of type T (the first entry of that exact type); an owned service made
    // at first lookup is made now. nullptr when there is none or before attach().
    template <typename T>
    T *find()
    {
        return qobject_cast<T *>(findByMetaObject(&T::staticMetaObject));
    }

    QStringList names() const;
    int size() const { return int(m_entries.size()); }

private:
    struct Entry {
        QString name;
        const QMetaObject *type;
        bool owned;
        Creation creation;
        std::function<QObject *()> instance;
        std::function<QObject *(QObject *root)> make;
        QPointer<QObject> object = {};
    };
    QObject *findByMetaObject(const QMetaObject *type);
    QObject *materialize(Entry &entry);

    QList<Entry> m_entries;
    QPointer<QObject> m_root;
};

} // namespace tesk
