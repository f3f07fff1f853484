#pragma once

namespace tesk {

// Makes the video item available to QML as "MpvVideoItem" (and the player as the
// uncreatable "MpvPlayer" type of its `player` property) in the module
// "Tesk.Player" 1.0, and selects the OpenGL scene graph, which the video item draws
// with. Call it before the first window is created; later calls do nothing.
void registerPlayerQmlTypes();

} // namespace tesk
