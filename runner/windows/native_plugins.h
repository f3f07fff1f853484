// The six native plug-ins the application reaches through named platform channels. Each
// is a library of its own beside the program, linked when the program loads; it
// registers itself with the engine's registrar for its name.
#pragma once

#include "engine_embedding.h"

extern "C" {
void TeskAppLinksPluginRegister(tesk::win::PluginRegistrar *registrar);
void TeskSecureStoragePluginRegister(tesk::win::PluginRegistrar *registrar);
void TeskMpvLibrariesPluginRegister(tesk::win::PluginRegistrar *registrar);
void TeskMpvVideoOutputPluginRegister(tesk::win::PluginRegistrar *registrar);
void TeskPasskeysPluginRegister(tesk::win::PluginRegistrar *registrar);
void TeskUrlOpenerPluginRegister(tesk::win::PluginRegistrar *registrar);
}

namespace tesk::win {

// Registers the plug-ins in a fixed order: app links (used by the cloud sign-in), secure
// storage, the libmpv libraries, the libmpv video output, passkey sign-in, URL opener.
void registerNativePlugins(Engine &engine);

} // namespace tesk::win
