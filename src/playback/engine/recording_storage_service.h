#pragma once

#include "content/models/playable_source.h"

#include <QDateTime>
#include <QSet>
#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// Where recordings live and how they are named. Both players record the stream they
// receive into a transport-stream file at a path taken from here; the recordings
// screen lists the folder.
//
// Folder: "TESK_Recordings" in the user's documents folder, made when first needed.
// File: "live" or "vod", "_", the cleaned title, "_", the local time as
// 2024-03-05T21-07-33, ".ts". One process-wide instance.
class RecordingStorageService {
public:
    static constexpr const char *kFolderName = "TESK_Recordings";
    static constexpr int kMaxTitleLength = 40;

    static RecordingStorageService &instance();

    // `parentFolder` empty: the user's documents folder.
    explicit RecordingStorageService(QString parentFolder = QString());

    // Moves the folder elsewhere (tests); empty goes back to the documents folder.
    void setParentFolder(const QString &parentFolder);
    // The folder's path, whether or not it exists yet.
    QString folderPath() const;

    // The folder, created with its parents when missing. Throws std::runtime_error
    // when it cannot be created.
    QCoro::Task<QString> recordingsDirectory();

    // The full path of a new recording, named at the moment of the call. The engine
    // creates the file. Two recordings of the same title within one second would
    // share a name and the second would truncate the first, so a name that exists
    // on disk, or was already handed out, gets "_2", "_3"... before ".ts". Throws like
    // recordingsDirectory().
    QCoro::Task<QString> createRecordingPath(bool isLive, QString title);

    // Every entry directly inside the folder (files and folders), by path text in
    // descending order. Throws std::runtime_error when the folder cannot be read.
    QCoro::Task<QStringList> listRecordings();

    // The source that plays a recorded file: a "file" address, neither live nor radio,
    // no headers. None unless `path` is an existing file directly inside the folder
    // (after resolving links and ".."), since only recordings may open local files.
    std::optional<PlayableSource> sourceForRecording(const QString &path, const QString &title) const;

    // The title as it goes into a file name: trimmed; only ASCII letters, digits,
    // "_", "-", white space and the Spanish letters áéíóúñü (either case) kept; each
    // run of white space one "_"; "tesk" when nothing is left; at most 40 characters.
    static QString sanitizeTitleForFile(const QString &title);

    // The file name (without folder) for a recording started at `localTime`.
    static QString fileNameFor(bool isLive, const QString &title, const QDateTime &localTime);

private:
    QString m_parentFolder;
    QString m_cachedFolder;
    // Paths handed out, with when (monotonic ms), kept for kHandedOutMemoryMs.
    QHash<QString, qint64> m_handedOut;
    static constexpr qint64 kHandedOutMemoryMs = 5'000;
};

} // namespace tesk
