#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace tesk {

// Asking for a folder the platform does not have.
class FolderUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's well-known folders for user files.
class WellKnownFolders {
public:
    // The external storage folder: on Linux the user's documents folder (none when the
    // platform gives none). On Windows there is none: asking throws FolderUnavailable.
    static std::optional<QString> externalStorage();
    // Replaces the answer of externalStorage() (tests): an empty text stands for "none";
    // nullopt restores the platform's.
    static void overrideExternalStorage(std::optional<QString> folder);
};

} // namespace tesk
