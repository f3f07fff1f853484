#include "platform/storage/safe_file.h"

#include "platform/async/clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace tesk {

bool SafeFile::ensurePrivateDir(const QString &dir)
{
    QDir d(dir);
    if (!d.exists() && !d.mkpath(QStringLiteral(".")))
        return false;
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool SafeFile::writeAtomically(const QString &path, const QByteArray &bytes, Permissions permissions)
{
    try {
        const QString dir = QFileInfo(path).absolutePath();
        if (permissions == OwnerOnly ? !ensurePrivateDir(dir) : !QDir().mkpath(dir))
            return false;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        if (permissions == OwnerOnly)
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (file.write(bytes) != bytes.size()) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    } catch (...) {
        return false;
    }
}

bool SafeFile::writeReplaceable(const QString &path, const QByteArray &bytes, Permissions permissions)
{
    try {
        const QString dir = QFileInfo(path).absolutePath();
        if (permissions == OwnerOnly ? !ensurePrivateDir(dir) : !QDir().mkpath(dir))
            return false;
        // Created readable by the owner only; a Default file gets the usual rights below.
        QTemporaryFile file(path + QStringLiteral(".XXXXXX.part"));
        if (!file.open())
            return false;
        if (permissions == Default)
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                QFileDevice::ReadOther);
        if (file.write(bytes) != bytes.size() || !file.flush())
            return false;
        file.close();
        std::error_code error;
        std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()),
                                std::filesystem::path(path.toStdU16String()), error);
        if (error)
            return false;
        file.setAutoRemove(false);
        return true;
    } catch (...) {
        return false;
    }
}

QString SafeFile::finalNameOfTemporary(const QString &fileName)
{
    QStringView name(fileName);
    if (name.endsWith(u".part"))
        name.chop(5);
    // The six characters mkstemp and Qt's temporary files put in place of "XXXXXX".
    constexpr qsizetype kRandomPart = 6;
    if (name.size() <= kRandomPart + 1 || name[name.size() - kRandomPart - 1] != u'.')
        return QString();
    for (const QChar c : name.last(kRandomPart))
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return QString();
    return name.first(name.size() - kRandomPart - 1).toString();
}

int SafeFile::removeStaleTemporaries(const QString &folder, const std::function<bool(const QString &)> &isOwnFile)
{
    try {
        const QDateTime cutoff = Clock::instance().now().addMSecs(-kStaleTemporaryMs);
        int removed = 0;
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &file : files) {
            const QString finalName = finalNameOfTemporary(file.fileName());
            if (finalName.isEmpty() || !isOwnFile(finalName))
                continue;
            if (file.fileTime(QFileDevice::FileModificationTime) < cutoff && QFile::remove(file.filePath()))
                ++removed;
        }
        return removed;
    } catch (...) {
        return 0;
    }
}

QByteArray SafeFile::readAll(const QString &path, bool *ok)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    QByteArray bytes = file.readAll();
    if (ok)
        *ok = file.error() == QFileDevice::NoError;
    return bytes;
}

} // namespace tesk
