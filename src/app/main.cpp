#include "app/main.h"

#include "shell/app/app_startup.h"
#include "shell/app/error_hooks.h"
#include "app/application_hooks.h"
#include "platform/channels/platform_channels.h"

#include <QQuickWindow>
#include <QString>

int tesk_app_main(void *window, int, const char *const *)
{
    auto *quickWindow = static_cast<QQuickWindow *>(window);
    if (!quickWindow)
        return 1;
    // A second start on a profile in use ends itself after its notice: the program
    // shows the window and runs its event loop all the same.
    tesk::startApplication(quickWindow, [quickWindow] { return tesk::applicationStartupHooks(quickWindow); });
    return 0;
}

tesk::ChannelRegistrar *tesk_app_channel_registrar()
{
    return &tesk::PlatformChannels::instance();
}

void tesk_app_report_unhandled_error(const char *what)
{
    tesk::ErrorHooks::reportUnhandled(QString::fromUtf8(what ? what : "unknown error"));
}
