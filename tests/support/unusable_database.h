#pragma once

#include <QList>
#include <QString>

namespace tesk::testing {

// The files a store may find where its database should be, and cannot use as it is.
enum class UnusableDatabase {
    RandomBytes, // 4 KiB of noise
    Truncated,   // a real database cut to half its length
    NewerSchema, // a sound database of a later build: schema version 99, a table of its own
};

inline const QList<UnusableDatabase> kUnusableDatabases{UnusableDatabase::RandomBytes, UnusableDatabase::Truncated,
                                                        UnusableDatabase::NewerSchema};

const char *nameOf(UnusableDatabase kind);

// Writes such a file at `path` (its folder made owner-only); false when it could not.
bool writeUnusableDatabase(UnusableDatabase kind, const QString &path);

// The files of `folder` whose names begin with `fileName` and a dot: the ones a store
// moved aside.
QStringList keptAside(const QString &folder, const QString &fileName);

// True when `path` is the later build's database, untouched: version 99, its table and row.
bool isTheNewerDatabase(const QString &path);

} // namespace tesk::testing
