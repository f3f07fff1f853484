// The libmpv functions the player calls, each handed on to libmpv, which is opened the
// first time a core is made rather than when the program starts. libmpv brings about
// two hundred libraries of its own (codecs, audio and video outputs, their helpers):
// loading and binding them cost every start of the program, and of every other program
// that links the playback library, about half a second of processor time and their
// memory, though most starts never play anything. Without libmpv, mpv_create() answers
// no core, which the player already reports as an engine that could not be made.

#include "platform/debug/debug_log.h"

#include <QString>

#include <mpv/client.h>
#include <mpv/render.h>

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace {

void *mpvLibraryHandle()
{
    static void *handle = nullptr;
    static std::once_flag opened;
    std::call_once(opened, [] {
        handle = dlopen(TESK_MPV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            tesk::DebugLog::line(QStringLiteral("[Player]"),
                                 QStringLiteral("cannot open " TESK_MPV_LIBRARY ": ") + QString::fromUtf8(dlerror()));
    });
    return handle;
}

// Every function but mpv_create() is called only with what an earlier call made, so
// the library is open by then and has each function this file names.
template<typename Function>
Function mpvFunction(const char *name)
{
    void *symbol = mpvLibraryHandle() ? dlsym(mpvLibraryHandle(), name) : nullptr;
    if (!symbol) {
        tesk::DebugLog::line(QStringLiteral("[Player]"), QStringLiteral("libmpv has no ") + QString::fromLatin1(name));
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

} // namespace

// The function of libmpv named as the one being defined, looked up once.
#define TESK_MPV_REAL(name) static const auto real = mpvFunction<decltype(&::name)>(#name)

extern "C" {

mpv_handle *mpv_create(void)
{
    if (!mpvLibraryHandle())
        return nullptr;
    TESK_MPV_REAL(mpv_create);
    return real();
}

const char *mpv_error_string(int error)
{
    TESK_MPV_REAL(mpv_error_string);
    return real(error);
}

void mpv_free(void *data)
{
    TESK_MPV_REAL(mpv_free);
    real(data);
}

int mpv_initialize(mpv_handle *ctx)
{
    TESK_MPV_REAL(mpv_initialize);
    return real(ctx);
}

void mpv_terminate_destroy(mpv_handle *ctx)
{
    TESK_MPV_REAL(mpv_terminate_destroy);
    real(ctx);
}

void mpv_free_node_contents(mpv_node *node)
{
    TESK_MPV_REAL(mpv_free_node_contents);
    real(node);
}

int mpv_set_option_string(mpv_handle *ctx, const char *name, const char *data)
{
    TESK_MPV_REAL(mpv_set_option_string);
    return real(ctx, name, data);
}

int mpv_command_async(mpv_handle *ctx, uint64_t reply_userdata, const char **args)
{
    TESK_MPV_REAL(mpv_command_async);
    return real(ctx, reply_userdata, args);
}

int mpv_command_node_async(mpv_handle *ctx, uint64_t reply_userdata, mpv_node *args)
{
    TESK_MPV_REAL(mpv_command_node_async);
    return real(ctx, reply_userdata, args);
}

int mpv_set_property(mpv_handle *ctx, const char *name, mpv_format format, void *data)
{
    TESK_MPV_REAL(mpv_set_property);
    return real(ctx, name, format, data);
}

int mpv_set_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format, void *data)
{
    TESK_MPV_REAL(mpv_set_property_async);
    return real(ctx, reply_userdata, name, format, data);
}

int mpv_get_property(mpv_handle *ctx, const char *name, mpv_format format, void *data)
{
    TESK_MPV_REAL(mpv_get_property);
    return real(ctx, name, format, data);
}

char *mpv_get_property_string(mpv_handle *ctx, const char *name)
{
    TESK_MPV_REAL(mpv_get_property_string);
    return real(ctx, name);
}

int mpv_get_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format)
{
    TESK_MPV_REAL(mpv_get_property_async);
    return real(ctx, reply_userdata, name, format);
}

int mpv_observe_property(mpv_handle *mpv, uint64_t reply_userdata, const char *name, mpv_format format)
{
    TESK_MPV_REAL(mpv_observe_property);
    return real(mpv, reply_userdata, name, format);
}

int mpv_unobserve_property(mpv_handle *mpv, uint64_t registered_reply_userdata)
{
    TESK_MPV_REAL(mpv_unobserve_property);
    return real(mpv, registered_reply_userdata);
}

int mpv_request_log_messages(mpv_handle *ctx, const char *min_level)
{
    TESK_MPV_REAL(mpv_request_log_messages);
    return real(ctx, min_level);
}

mpv_event *mpv_wait_event(mpv_handle *ctx, double timeout)
{
    TESK_MPV_REAL(mpv_wait_event);
    return real(ctx, timeout);
}

void mpv_set_wakeup_callback(mpv_handle *ctx, void (*cb)(void *d), void *d)
{
    TESK_MPV_REAL(mpv_set_wakeup_callback);
    real(ctx, cb, d);
}

int mpv_render_context_create(mpv_render_context **res, mpv_handle *mpv, mpv_render_param *params)
{
    TESK_MPV_REAL(mpv_render_context_create);
    return real(res, mpv, params);
}

void mpv_render_context_set_update_callback(mpv_render_context *ctx, mpv_render_update_fn callback,
                                            void *callback_ctx)
{
    TESK_MPV_REAL(mpv_render_context_set_update_callback);
    real(ctx, callback, callback_ctx);
}

uint64_t mpv_render_context_update(mpv_render_context *ctx)
{
    TESK_MPV_REAL(mpv_render_context_update);
    return real(ctx);
}

int mpv_render_context_render(mpv_render_context *ctx, mpv_render_param *params)
{
    TESK_MPV_REAL(mpv_render_context_render);
    return real(ctx, params);
}

void mpv_render_context_free(mpv_render_context *ctx)
{
    TESK_MPV_REAL(mpv_render_context_free);
    real(ctx);
}

} // extern "C"

#undef TESK_MPV_REAL
