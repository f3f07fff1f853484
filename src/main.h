#pragma once

// The application's entry point, called by the runner once the window exists.
// `window` is the runner's QQuickWindow; `argc`/`argv` are the command-line
// arguments after the program name, as UTF-8. Returns 0 when the application started.
#define TESK_APP_ENTRY_SYMBOL "tesk_app_main"
extern "C" __attribute__((visibility("default"))) int tesk_app_main(void *window, int argc, const char *const *argv);
