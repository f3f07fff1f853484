/*
 * Stores, loads and deletes one JSON file per account, named by a hash of the account id. Each
 * operation packs its arguments into a lambda that owns them and awaits it on a worker, so file
 * access does not block the caller. Nothing is cached between calls, and the three share only the
 * path rule.
 */
#include "profiles/cloud/kept_account_data.h"

#include "platform/async/async.h"
#include "platform/json/large_json.h"
#include "platform/storage/safe_file.h"

#include <QCryptographicHash>
#include <QFile>

namespace tesk::KeptAccountData {

namespace {

// The account id is the backend's: hashed, so no text of it can reach outside the folder.
QString fileFor(const QString &folder, const QString &userId)
{
    const QByteArray name = QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".json");
}

} // namespace

QCoro::Task<bool> keep(QString folder, QString userId, Json data)
{
    auto write = [folder = std::move(folder), userId = std::move(userId), data = std::move(data)] {
        // The write is not attempted when the private folder cannot be set up.
        return SafeFile::ensurePrivateDir(folder) &&
               SafeFile::writeAtomically(fileFor(folder, userId), json::dump(data), SafeFile::OwnerOnly);
    };
    const bool written = co_await runInWorker(std::move(write));
    co_return written;
}

QCoro::Task<std::optional<Json>> read(QString folder, QString userId)
{
    auto load = [path = fileFor(folder, userId)]() -> std::optional<Json> {
        if (!QFile::exists(path))
            return std::nullopt;
        bool ok = false;
        const QByteArray bytes = SafeFile::readAll(path, &ok);
        if (!ok)
            return std::nullopt;
        std::optional<Json> data = json::parseLarge(bytes);
        // Valid JSON of another shape counts as no kept data, so callers can rely on an object.
        if (!data || !data->is_object())
            return std::nullopt;
        return data;
    };
    std::optional<Json> data = co_await runInWorker(std::move(load));
    co_return data;
}

QCoro::Task<> forget(QString folder, QString userId)
{
    // The result is ignored: a file that is already gone is as good as removed.
    auto remove = [path = fileFor(folder, userId)] { QFile::remove(path); };
    co_await runInWorker(std::move(remove));
}

} // namespace tesk::KeptAccountData
