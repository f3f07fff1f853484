#pragma once

// What the application library exports to the program (runner). The program loads
// the library from its "data" folder, resolves these by name and calls them on the UI
// thread: first the channel registrar (to register its native services), then the
// entry point. The library never frees what the program made, nor the other way round.

namespace tesk {
class ChannelRegistrar;
}

#define TESK_APP_EXPORT extern "C" __attribute__((visibility("default")))

// The application's entry point, called once the window exists. `window` is the
// program's QQuickWindow; `argc`/`argv` are the command-line arguments after the
// program name, as UTF-8 (the application has no options of its own and reads none).
// Returns 0 when the application started; the root appears once the start sequence ends.
#define TESK_APP_ENTRY_SYMBOL "tesk_app_main"
TESK_APP_EXPORT int tesk_app_main(void *window, int argc, const char *const *argv);

// Where the program registers the handlers of its native platform channels.
#define TESK_APP_CHANNELS_SYMBOL "tesk_app_channel_registrar"
TESK_APP_EXPORT tesk::ChannelRegistrar *tesk_app_channel_registrar();

// The program's event delivery reports here an exception that escaped an event handler.
#define TESK_APP_UNHANDLED_ERROR_SYMBOL "tesk_app_report_unhandled_error"
TESK_APP_EXPORT void tesk_app_report_unhandled_error(const char *what);
