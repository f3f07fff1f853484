// The preference file as found on disk: any bytes give a store (empty, with the file
// kept aside, when it is unreadable), every value reads without harm, and after a
// change the file written reads back to the very same values.

#include "platform/preferences/preferences.h"
#include "support/fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tesk;

namespace {

struct Snapshot {
    QStringList keys;
    QList<std::optional<QString>> texts;
    QList<std::optional<qint64>> integers;
    QList<std::optional<bool>> flags;
    QList<std::optional<QStringList>> lists;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(const Preferences &preferences)
{
    Snapshot out;
    out.keys = preferences.keys();
    for (const QString &key : out.keys) {
        FUZZ_CHECK(preferences.contains(key));
        out.texts.append(preferences.getString(key));
        out.integers.append(preferences.getInt(key));
        out.flags.append(preferences.getBool(key));
        out.lists.append(preferences.getStringList(key));
    }
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    static QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("preferences.json"));
    const QString corrupt = path + QStringLiteral(".corrupt");
    QFile::remove(corrupt);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    FUZZ_CHECK(writeFile(path, bytes));

    Snapshot before;
    {
        Preferences preferences(path);
        before = snapshot(preferences);
        // An unreadable file starts empty and is kept aside whole.
        if (QFile::exists(corrupt)) {
            FUZZ_CHECK(before.keys.isEmpty());
            QFile kept(corrupt);
            FUZZ_CHECK(kept.open(QIODevice::ReadOnly) && kept.readAll() == bytes);
        }
        FUZZ_CHECK(preferences.setString(QStringLiteral("fuzz.changed"), QStringLiteral("yes")));
        FUZZ_CHECK(fuzz::finish(preferences.flush()));
    }
    Preferences reread(path);
    Snapshot after = snapshot(reread);
    const qsizetype changed = after.keys.indexOf(QStringLiteral("fuzz.changed"));
    FUZZ_CHECK(changed >= 0 && after.texts[changed] == QStringLiteral("yes"));
    if (!before.keys.contains(QStringLiteral("fuzz.changed"))) {
        // The new key comes last; everything else is as it was.
        FUZZ_CHECK(changed == after.keys.size() - 1);
        after.keys.removeAt(changed);
        after.texts.removeAt(changed);
        after.integers.removeAt(changed);
        after.flags.removeAt(changed);
        after.lists.removeAt(changed);
        FUZZ_CHECK(after == before);
    }
    return 0;
}
