/*
 * Names recordings, lists them and turns a recorded file back into a playable source.
 * createRecordingPath and listRecordings first await recordingsDirectory, which makes the folder
 * and caches its path. Paths given out recently are remembered, because the file appears on disk
 * only later. sourceForRecording works from folderPath instead and creates nothing.
 */
#include "playback/engine/recording_storage_service.h"

#include "platform/async/async.h"
#include "platform/async/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace tesk {

namespace {

// The ASCII ranges are spelled out because QChar's own letter test accepts every script. One
// UTF-16 unit is tested at a time, so an accent stored as a separate combining mark is dropped
// while its base letter stays.
bool isKeptLetter(QChar ch)
{
    const char16_t c = ch.unicode();
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-')
        return true;
    static const QString spanish = QStringLiteral("áéíóúñüÁÉÍÓÚÑÜ");
    return spanish.contains(ch);
}

} // namespace

RecordingStorageService &RecordingStorageService::instance()
{
    static RecordingStorageService service;
    return service;
}

RecordingStorageService::RecordingStorageService(QString parentFolder)
    : m_parentFolder(std::move(parentFolder))
{
}

void RecordingStorageService::setParentFolder(const QString &parentFolder)
{
    m_parentFolder = parentFolder;
    // The cached path belongs to the old parent. Left in place, it would still be returned for as
    // long as that folder exists.
    m_cachedFolder.clear();
}

QString RecordingStorageService::folderPath() const
{
    QString parent = m_parentFolder;
    if (parent.isEmpty())
        parent = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(parent).filePath(QString::fromLatin1(kFolderName));
}

QCoro::Task<QString> RecordingStorageService::recordingsDirectory()
{
    // The disk is checked each time, so a folder deleted while the program runs is made again
    // below.
    if (!m_cachedFolder.isEmpty() && QFileInfo(m_cachedFolder).isDir())
        co_return QString(m_cachedFolder); // a copy: QCoro 0.8 moves from a co_returned lvalue
    const QString folder = folderPath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the recordings folder " + folder.toStdString());
    m_cachedFolder = folder;
    co_return folder;
}

QCoro::Task<QString> RecordingStorageService::createRecordingPath(bool isLive, QString title)
{
    const QString folder = co_await recordingsDirectory();
    const QString name = fileNameFor(isLive, title, Clock::instance().now().toLocalTime());
    // The counter goes between stem and extension, as in "live_Gol_2024-03-05T21-07-33_2.ts".
    const QString stem = name.chopped(3); // without ".ts"
    // A name holds the time to the second, so only a path handed out in the last
    // moments can come up again before its file exists; older ones are forgotten.
    const qint64 nowMs = Clock::instance().monotonicMs();
    // erase returns the next iterator, so the loop advances by itself only when it keeps an entry.
    for (auto it = m_handedOut.begin(); it != m_handedOut.end();)
        it = nowMs - it.value() > kHandedOutMemoryMs ? m_handedOut.erase(it) : std::next(it);
    QString path = QDir(folder).filePath(name);
    // Both tests are needed: the hash knows paths whose file is not there yet, the disk knows the
    // older recordings.
    for (int n = 2; m_handedOut.contains(path) || QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".ts"));
    // Nothing suspends between the check above and this insert, so calls interleaving on one
    // thread cannot take the same path.
    m_handedOut.insert(path, nowMs);
    co_return path;
}

QCoro::Task<QStringList> RecordingStorageService::listRecordings()
{
    const QString folder = co_await recordingsDirectory();
    // A named local before it is awaited: GCC 12 mis-copies the captures of a
    // lambda written inside a co_await expression.
    auto list = [folder]() -> QStringList {
        const QFileInfo info(folder);
        // entryList gives an empty list for a folder it cannot read, so this check keeps a failure
        // apart from a folder without recordings.
        if (!info.isDir() || !info.isReadable())
            throw std::runtime_error("cannot read the recordings folder " + folder.toStdString());
        QStringList paths;
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            paths.append(dir.filePath(name));
        // The time in a name has a fixed width, so descending text puts the newest first among
        // recordings with the same prefix and title. Across prefixes, "vod" comes before "live".
        std::sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) { return b < a; });
        return paths;
    };
    co_return co_await runInWorker(std::move(list));
}

std::optional<PlayableSource> RecordingStorageService::sourceForRecording(const QString &path,
                                                                          const QString &title) const
{
    const QFileInfo file(path);
    // Empty when the folder does not exist, in which case no path can be a recording.
    const QString folder = QFileInfo(folderPath()).canonicalFilePath();
    if (folder.isEmpty() || !file.isFile())
        return std::nullopt;
    const QFileInfo canonical(file.canonicalFilePath());
    // Both sides are resolved paths, so a link in the folder that points elsewhere is refused, and
    // so is a file in a subfolder.
    if (canonical.absolutePath() != folder)
        return std::nullopt;
    PlayableSource source;
    source.url = QUrl::fromLocalFile(canonical.filePath()).toString(QUrl::FullyEncoded);
    source.title = title;
    source.isLocalRecording = true;
    return source;
}

// Filters first and joins white space second, so that spaces around a dropped character form one
// run: "Gol & Más" is filtered to "Gol", two spaces and "Más", then becomes "Gol_Más".
QString RecordingStorageService::sanitizeTitleForFile(const QString &title)
{
    QString kept;
    for (const QChar ch : title.trimmed())
        if (ch.isSpace() || isKeptLetter(ch))
            kept.append(ch);
    QString out;
    out.reserve(kept.size());
    bool inSpace = false;
    for (const QChar ch : kept) {
        if (ch.isSpace()) {
            if (!inSpace)
                out.append(QLatin1Char('_'));
            inSpace = true;
            continue;
        }
        inSpace = false;
        out.append(ch);
    }
    if (out.isEmpty())
        return QStringLiteral("tesk");
    // Each kept character is a single UTF-16 unit, so the cut cannot split a surrogate pair.
    return out.left(kMaxTitleLength);
}

QString RecordingStorageService::fileNameFor(bool isLive, const QString &title, const QDateTime &localTime)
{
    // The time uses hyphens because some file systems do not allow colons in names.
    return (isLive ? QStringLiteral("live") : QStringLiteral("vod")) + QLatin1Char('_') + sanitizeTitleForFile(title)
           + QLatin1Char('_') + localTime.toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss")) + QStringLiteral(".ts");
}

} // namespace tesk
