#pragma once

#include <QByteArray>
#include <QRgb>

namespace tesk::testing {

// A busy ring to check: its QML (stopped, its dot named "dot" or the only child of the
// dot's size), the property that starts it and the dot's expected place and look.
struct RingDot {
    const char *name;
    QByteArray qml;
    // Set to true on the ring (else on its dot) to start it.
    const char *start = "running";
    double orbit = 0; // from the ring's centre to the dot's
    double dotSize = 0;
    QRgb dotColour = 0; // 0: not checked
};

// Shows the ring in a window of its own and follows the dot frame by frame on screen:
// stopped it stands at the ring's top, started it runs clockwise round the ring's
// centre at `orbit` until a quarter of the way round, and neither it nor anything above
// it in the ring is turned, scaled or transformed (so it is drawn together with the
// ring, not in a drawing state of its own). Reports failures through GoogleTest.
void expectDotRunsClockwiseUnturned(const RingDot &ring);

} // namespace tesk::testing
