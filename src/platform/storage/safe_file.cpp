#include "platform/storage/safe_file.h"

#include "platform/async/clock.h"
#include "platform/storage/disk_space.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tesk {

namespace {

// Tells a failed write's caller why. A full disk is what the system said, or what a
// disk without room for the bytes means when the failing step does not say (an
// opening, a folder, a rename).
bool failed(SafeFile::Failure *failure, const QString &path, qint64 bytes, bool saidFull)
{
    if (failure)
        *failure = saidFull || DiskSpace::lacksRoomFor(path, bytes) ? SafeFile::Failure::DiskFull
                                                                    : SafeFile::Failure::Other;
    return false;
}

// Hands what the file holds to the device; false, with errno set, when that fails: a
// file system that allocates late only finds out here that it has no room.
bool syncToDevice(int fd)
{
#ifdef Q_OS_WIN
    Q_UNUSED(fd);
    return true; // QSaveFile::commit flushes the file's buffers to the device itself
#else
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
#endif
}

// The nearest folder on `dir`'s path that exists (`dir` itself when it does).
QString nearestExistingFolder(const QString &dir)
{
    QFileInfo folder(QDir::cleanPath(dir));
    while (!folder.exists() && !folder.isRoot())
        folder = QFileInfo(folder.absolutePath());
    return QDir::cleanPath(folder.absoluteFilePath());
}

// Syncs `dir` and, up to `existedBefore`, the parents of the folders made for the write
// since: a new folder's own name lives in its parent.
void syncFoldersOfWrite(const QString &dir, const QString &existedBefore)
{
    SafeFile::syncFolder(dir);
    QFileInfo made(QDir::cleanPath(dir));
    while (QDir::cleanPath(made.absoluteFilePath()) != existedBefore && !made.isRoot()) {
        SafeFile::syncFolder(made.absolutePath());
        made = QFileInfo(made.absolutePath());
    }
}

} // namespace

bool SafeFile::syncFolder(const QString &dir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(dir);
    return true; // not done on Windows, where a folder is not opened like a file
#else
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    const bool synced = syncToDevice(fd);
    ::close(fd);
    return synced;
#endif
}

bool SafeFile::ensurePrivateDir(const QString &dir)
{
    QDir d(dir);
    if (!d.exists() && !d.mkpath(QStringLiteral(".")))
        return false;
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool SafeFile::writeAtomically(const QString &path, const QByteArray &bytes, Permissions permissions,
                               Failure *failure)
{
    return writeAtomically(path, bytes.size(), [&bytes](const PieceWriter &write) { return write(bytes); },
                           permissions, failure);
}

bool SafeFile::writeAtomically(const QString &path, const std::function<bool(const PieceWriter &)> &produce,
                               Permissions permissions, Failure *failure)
{
    return writeAtomically(path, 0, produce, permissions, failure);
}

bool SafeFile::writeAtomically(const QString &path, qint64 knownBytes,
                               const std::function<bool(const PieceWriter &)> &produce, Permissions permissions,
                               Failure *failure)
{
    // A failure is judged against the bytes the file was to hold, as far as known.
    qint64 fileBytes = knownBytes;
    if (failure)
        *failure = Failure::None;
    try {
        const QString dir = QFileInfo(path).absolutePath();
        const QString existedBefore = nearestExistingFolder(dir);
        if (permissions == OwnerOnly ? !ensurePrivateDir(dir) : !QDir().mkpath(dir))
            return failed(failure, dir, fileBytes, false);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return failed(failure, dir, fileBytes, false);
        if (permissions == OwnerOnly)
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A small write only fills the file's buffer; the disk's answer comes when the
        // buffer goes out. QSaveFile::commit() flushes it but renames the temporary over
        // the file whatever that flush met, and ignores a failed sync: a full disk left
        // an empty file in place of the old one. So the bytes go out, and to the device,
        // here, and only a file that got every one of them is committed.
        const PieceWriter write = [&file, &fileBytes](QByteArrayView piece) {
            if (file.write(piece.data(), piece.size()) != piece.size())
                return false;
            fileBytes = std::max(fileBytes, file.pos());
            return true;
        };
        if (!produce(write) || !file.flush() || file.error() != QFileDevice::NoError) {
            const bool full = file.error() == QFileDevice::ResourceError;
            file.cancelWriting(); // the temporary is removed with the object
            return failed(failure, dir, fileBytes, full);
        }
        if (!syncToDevice(file.handle())) {
            const bool full = DiskSpace::isFullError(errno);
            file.cancelWriting();
            return failed(failure, dir, fileBytes, full);
        }
        if (!file.commit())
            return failed(failure, dir, fileBytes, file.error() == QFileDevice::ResourceError);
        // The rename lives in the folder, which a power cut can bring back as it was
        // before it: the old file again, or no file at all for a new one.
        syncFoldersOfWrite(dir, existedBefore);
        return true;
    } catch (...) {
        return failed(failure, QFileInfo(path).absolutePath(), fileBytes, false);
    }
}

bool SafeFile::writeReplaceable(const QString &path, const QByteArray &bytes, Permissions permissions,
                                Failure *failure)
{
    if (failure)
        *failure = Failure::None;
    try {
        const QString dir = QFileInfo(path).absolutePath();
        if (permissions == OwnerOnly ? !ensurePrivateDir(dir) : !QDir().mkpath(dir))
            return failed(failure, dir, bytes.size(), false);
        // Created readable by the owner only; a Default file gets the usual rights below.
        QTemporaryFile file(path + QStringLiteral(".XXXXXX.part"));
        if (!file.open())
            return failed(failure, dir, bytes.size(), false);
        if (permissions == Default)
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                QFileDevice::ReadOther);
        // The temporary is removed with the object unless it was renamed.
        if (file.write(bytes) != bytes.size() || !file.flush())
            return failed(failure, dir, bytes.size(), file.error() == QFileDevice::ResourceError);
        file.close();
        if (file.error() != QFileDevice::NoError)
            return failed(failure, dir, bytes.size(), file.error() == QFileDevice::ResourceError);
        std::error_code error;
        std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()),
                                std::filesystem::path(path.toStdU16String()), error);
        if (error)
            return failed(failure, dir, bytes.size(), DiskSpace::isFullError(error.value()));
        file.setAutoRemove(false);
        return true;
    } catch (...) {
        return failed(failure, QFileInfo(path).absolutePath(), bytes.size(), false);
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

int SafeFile::removeAllTemporaries(const QString &folder)
{
    try {
        int removed = 0;
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!finalNameOfTemporary(files.fileName()).isEmpty() && QFile::remove(path))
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
