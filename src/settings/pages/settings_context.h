#pragma once

#include <QObject>
#include <QPointer>

namespace tesk {

class DialogHost;
class PageHost;
class PlaylistLoader;
class SnackBarHost;

// What a settings action works with: the root's page stack, dialogs and snack bars,
// the playlist loader, and the settings screen that started it, so that a flow that
// waited can tell whether that screen is still shown.
struct SettingsContext {
    PageHost *pages = nullptr;
    DialogHost *dialogs = nullptr;
    SnackBarHost *snackBars = nullptr;
    PlaylistLoader *loader = nullptr;
    QPointer<QObject> screen;

    bool mounted() const { return !screen.isNull(); }
    // Shows a floating message while the screen is still shown.
    void snack(const QString &text, int durationMs) const;
};

} // namespace tesk
