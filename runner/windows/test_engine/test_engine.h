// A stand-in UI engine for building and checking the Windows program where the engine
// that hosts the application is not available (this Linux build cannot obtain Windows
// builds of Qt, libmpv and QtKeychain). Its view is a plain child window; it "draws" a
// frame when a redraw is forced and runs the next-frame callback from a posted message.
//
// Settings, from the environment:
//   TESK_TEST_ENGINE_LOG    file of the ordered call log (call_log.h)
//   TESK_TEST_ENGINE_DPI    the DPI it reports for every monitor (else the monitor's own)
//   TESK_TEST_ENGINE_FAIL   "engine" or "view": that part cannot be made
//   TESK_TEST_ENGINE_CLAIM  messages it handles itself, e.g. "WM_SIZE,WM_FONTCHANGE"
//   TESK_TEST_ENGINE_SCRIPT steps run one message apart after the first frame, e.g.
//                           "shrink-view,post-size,report,close" (see test_script.cpp)
#pragma once

#include "../engine_embedding.h"

namespace tesk::win::testengine {

// Called by a plug-in's registration function with the registrar it was handed.
void acceptPlugin(PluginRegistrar *registrar, const char *plugin);

} // namespace tesk::win::testengine
