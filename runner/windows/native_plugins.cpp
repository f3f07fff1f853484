/*
 * Walks a table of plug-in names and registration functions, fetching a registrar from the engine
 * by name and handing it to the function beside that name.
 */
#include "native_plugins.h"

namespace tesk::win {

namespace {

struct NativePlugin {
    const char *name;
    void (*registerWith)(PluginRegistrar *registrar);
};

// The order of the rows is the order of registration, so moving a row changes it.
constexpr NativePlugin kNativePlugins[] = {
        {"TeskAppLinksPlugin", TeskAppLinksPluginRegister},
        {"TeskSecureStoragePlugin", TeskSecureStoragePluginRegister},
        {"TeskMpvLibrariesPlugin", TeskMpvLibrariesPluginRegister},
        {"TeskMpvVideoOutputPlugin", TeskMpvVideoOutputPluginRegister},
        {"TeskPasskeysPlugin", TeskPasskeysPluginRegister},
        {"TeskUrlOpenerPlugin", TeskUrlOpenerPluginRegister},
};

} // namespace

void registerNativePlugins(Engine &engine)
{
    for (const NativePlugin &plugin : kNativePlugins)
        plugin.registerWith(engine.registrarForPlugin(plugin.name));
}

} // namespace tesk::win
