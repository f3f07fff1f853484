#pragma once

namespace tesk {

// The memory-pressure hook of the image downloads: drops the tasks still waiting in the
// metadata scheduler (running downloads finish). Called before the active library is
// replaced.
class AssetManager {
public:
    static AssetManager &instance();
    void onMemoryPressure();
};

// The warm-up hook the shell calls when it leaves the home section. Nothing is warmed
// up there today: the views warm their own stores.
class ImageWarmupService {
public:
    static ImageWarmupService &instance();
    void onLeaveHome() {}
};

} // namespace tesk
