// The six native plug-ins of the test build. Each records which registrar it was handed,
// so the log shows that every plug-in got the registrar of its own name, in order.
#include "../native_plugins.h"
#include "test_engine.h"

extern "C" {
void TeskAppLinksPluginRegister(tesk::win::PluginRegistrar *registrar)
{
    tesk::win::testengine::acceptPlugin(registrar, "app-links");
}
void TeskSecureStoragePluginRegister(tesk::win::PluginRegistrar *registrar)
{
    tesk::win::testengine::acceptPlugin(registrar, "secure-storage");
}
void TeskMpvLibrariesPluginRegister(tesk::win::PluginRegistrar *registrar)
{
    tesk::win::testengine::acceptPlugin(registrar, "mpv-libraries");
}
void TeskMpvVideoOutputPluginRegister(tesk::win::PluginRegistrar *registrar)
{
    tesk::win::testengine::acceptPlugin(registrar, "mpv-video-output");
}
void TeskPasskeysPluginRegister(tesk::win::PluginRegistrar *registrar)
{
    tesk::win::testengine::acceptPlugin(registrar, "passkeys");
}
void TeskUrlOpenerPluginRegister(tesk::win::PluginRegistrar *registrar)
{
    tesk::win::testengine::acceptPlugin(registrar, "url-opener");
}
}
