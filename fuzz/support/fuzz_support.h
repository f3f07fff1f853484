#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstddef>
#include <cstdint>
#include <vector>

// Shared pieces of the fuzz targets: the Qt application every target needs, a way to
// run the asynchronous readers to their end, input splitting and the invariant check.

namespace tesk::fuzz {

// Creates the process's QCoreApplication once (the asynchronous readers need an
// event loop to give turns to, and Qt's text functions need the application).
void ensureApplication();

// Runs a task to its end in a local event loop. The readers fuzzed here never
// wait for a peer or a timer, only for turns of the loop.
template<typename T>
T finish(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The input cut at each zero byte into at most `maxParts` parts (the last part keeps
// any further zero bytes); missing parts are empty.
std::vector<QByteArray> splitInput(const uint8_t *data, size_t size, size_t maxParts);

// Reports a broken invariant with its input-independent description and aborts, so
// libFuzzer records the input as a crash.
[[noreturn]] void fail(const char *what, const char *file, int line);

} // namespace tesk::fuzz

#define FUZZ_CHECK(condition)                                                                                  \
    do {                                                                                                       \
        if (!(condition))                                                                                      \
            ::tesk::fuzz::fail(#condition, __FILE__, __LINE__);                                                \
    } while (false)
