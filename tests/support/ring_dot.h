#pragma once

#include <QByteArray>
#include <QRgb>

namespace tesk::testing {

// A busy ring to check: its QML (stopped, its dot named `dotName` or the only child of
// the dot's size), the property that starts it and the dot's expected place and look.
struct RingDot {
    const char *name;
    QByteArray qml;
    // Set to true on the ring (else on its dot) to start it.
    const char *start = "running";
    double orbit = 0; // from the ring's centre to the dot's
    double dotSize = 0;
    QRgb dotColour = 0; // 0: not checked
    const char *dotName = "dot";
    // The item whose centre the dot runs round, by name; none: the ring itself.
    const char *centreName = nullptr;
};

// Shows the ring in a window of its own and follows the dot frame by frame on screen:
// stopped it stands at the ring's top, started it runs clockwise round the ring's
// centre at `orbit` until a quarter of the way round, and neither it nor anything above
// it up to the QML's root is turned, scaled or transformed (so it is drawn together with the
// ring, not in a drawing state of its own). Reports failures through GoogleTest.
void expectDotRunsClockwiseUnturned(const RingDot &ring);

// Shows `qml` (its root sized) in a window of its own for `frames` frames and checks
// that no item of it is turned, scaled or transformed on any of them.
void expectNothingTurnedWhileShown(const QByteArray &qml, int frames);

} // namespace tesk::testing
