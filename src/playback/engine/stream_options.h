#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace tesk {

class MpvPlayer;

// Settings the players give a freshly made engine before anything is opened.
class StreamOptions {
public:
    // What libmpv's network layer needs to reconnect a broken HTTP stream by itself.
    static QString reconnectOptions();

    // Sets "hwdec" to `value` (see DecoderPreferenceMapping::hwdecValue). Nothing
    // without a native engine; a refused value leaves the engine's default and is
    // not reported.
    static QCoro::Task<> applyHwdec(MpvPlayer *player, QString value);
    // Sets "stream-lavf-o" to reconnectOptions(), with the same guard and silence.
    static QCoro::Task<> applyStreamResilience(MpvPlayer *player);
};

} // namespace tesk
