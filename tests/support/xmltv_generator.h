#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace tesk::testing {

// A provider-style XMLTV guide for tests and benchmarks: channels with display names
// and logos, then every channel's programmes back to back (15 to 95 minutes each)
// from `startMs` for `days` days, with titles, descriptions and categories holding
// entities, character references, non-ASCII text and CDATA. The same options always
// give the same bytes.
struct XmltvGenOptions {
    int channels = 1500;
    int days = 7;
    quint64 seed = 20240601;
    qint64 startMs = 1767225600000; // 2026-01-01T00:00:00Z
    // Times written with varied offsets from UTC ("+0100", "-0500", "+0000"); off:
    // every time in UTC with "+0000".
    bool offsets = true;
    // Declares ISO-8859-1 although the bytes are UTF-8 (a common provider fault).
    bool latin1Declaration = false;
    // Puts malformed UTF-8 into some descriptions; the markup is untouched.
    bool badBytes = false;
};

// Streams the guide to `sink` in pieces of about a megabyte.
void generateXmltv(const XmltvGenOptions &options, const std::function<void(const QByteArray &)> &sink);
// The whole guide.
QByteArray generateXmltv(const XmltvGenOptions &options);

} // namespace tesk::testing
