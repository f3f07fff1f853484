#pragma once

#include <QString>

#include <functional>

namespace tesk {

// Messages for the user from parts of the program that have no screen of their own,
// such as a store of the user's data that had to start afresh. A notice is posted
// once, from any thread, as a function giving its text in the interface language of
// the moment it is shown (so that its `AppStrings::tr` call, with the Spanish literal,
// stays where the notice is made). The shell shows each notice once, on the UI thread,
// as soon as it has a display: notices posted before that wait for it.
class UserNotices {
public:
    using Text = std::function<QString()>;
    // Shows one text; false when it could not (the notice then waits for the next display).
    using Display = std::function<bool(const QString &text)>;

    static void post(Text text);
    // Where notices are shown from now on (UI thread); the waiting ones are shown at
    // once. An empty display keeps later notices waiting.
    static void setDisplay(Display display);
    // Notices posted and not shown yet.
    static int waitingCount();
    // Forgets waiting notices and the display (tests).
    static void resetForTesting();
};

} // namespace tesk
