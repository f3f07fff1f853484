#pragma once

class QQmlEngine;
class QQuickWindow;

namespace tesk {

// What the script engine and the window keep of the screens the user has left, given
// back once a change of section has settled (plugged in before the heap trim, see
// setReleaseBeforeTrim): the objects only scripts still held (collected now rather than
// at the engine's next allocation burst), the compiled views no screen uses any more
// (built again from the program's compiled cache at the next visit), and the decoded
// pictures no view shows (Qt Quick's own pixmap cache). UI thread only; either may be
// null. Logs how long the UI thread spent on it.
void releaseLeftScreens(QQmlEngine *engine, QQuickWindow *window);

} // namespace tesk
