/*
 * Answers from a process-wide override when one is set and asks the platform otherwise. The
 * override is looked at before the platform branch, so it also gives an answer on Windows, where
 * the lookup itself throws.
 */
#include "platform/storage/well_known_folders.h"

#include <QStandardPaths>

namespace tesk {

namespace {

std::optional<QString> &externalOverride()
{
    // Built on the first call, so it exists even when another file's static initialisation asks
    // for it.
    static std::optional<QString> folder;
    return folder;
}

} // namespace

std::optional<QString> WellKnownFolders::externalStorage()
{
    if (externalOverride())
        return externalOverride()->isEmpty() ? std::nullopt : externalOverride();
#ifdef Q_OS_WIN
    throw FolderUnavailable("External storage path is not implemented on this platform");
#else
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return std::nullopt;
    return documents;
#endif
}

void WellKnownFolders::overrideExternalStorage(std::optional<QString> folder)
{
    externalOverride() = std::move(folder);
}

} // namespace tesk
