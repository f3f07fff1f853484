/*
 * Gives a fuzz target its Qt application, cuts its input into parts and ends the process when a
 * check does not hold.
 */
#include "support/fuzz_support.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace tesk::fuzz {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "tesk_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

std::vector<QByteArray> splitInput(const uint8_t *data, size_t size, size_t maxParts)
{
    std::vector<QByteArray> parts;
    const char *bytes = reinterpret_cast<const char *>(data);
    size_t start = 0;
    // Stops one part early to leave room for the tail: with maxParts 2, a\0b\0c gives a and b\0c.
    for (size_t i = 0; i < size && parts.size() + 1 < maxParts; ++i) {
        if (bytes[i] == '\0') {
            parts.emplace_back(bytes + start, qsizetype(i - start));
            start = i + 1;
        }
    }
    parts.emplace_back(bytes + start, qsizetype(size - start));
    // Pads with empty parts, so callers may index up to maxParts - 1 without a size check.
    parts.resize(maxParts);
    return parts;
}

void fail(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "fuzz invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

} // namespace tesk::fuzz
