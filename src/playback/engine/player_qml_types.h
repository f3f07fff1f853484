#pragma once

namespace tesk {

// Selects the OpenGL scene graph, which the video item draws with, and keeps the QML
// module "Tesk.Player" (the player screens and "MpvVideoItem") in the program. Call
// it before the first window is created; later calls do nothing.
void registerPlayerQmlTypes();

} // namespace tesk
