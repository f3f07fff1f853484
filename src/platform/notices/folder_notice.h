#pragma once

#include <QString>

#include <functional>
#include <mutex>

namespace tesk {

// One trouble of a folder the program keeps the user's things in (it cannot be made or
// written), told to the user once per start: the first report posts the notice
// (UserNotices) with the folder, later reports tell nobody. Its text is set by the
// application, which knows the user's language; until then a report tells nobody.
// Thread-safe.
class FolderNotice {
public:
    // The notice's text for `folder`, in the interface language of the moment it is shown.
    using Text = std::function<QString(const QString &folder)>;

    void setText(Text text);
    // Tells the user, unless they heard of it already in this process, that `folder`
    // cannot keep what it holds.
    void report(const QString &folder);
    // Forgets the text and that the user was told (tests).
    void resetForTesting();

private:
    std::mutex m_mutex;
    Text m_text;
    bool m_told = false;
};

} // namespace tesk
