#pragma once

#include "content/epg/xmltv_programme_skimmer.h"

#include <QByteArray>

#include <string_view>

// Gives `xml` to the skimmer in two pieces cut at `cut` (none: whole), then ends the
// document; whether every step went well.
inline bool feedSkimmerInTwo(tesk::XmltvProgrammeSkimmer &skimmer, const QByteArray &xml, qsizetype cut)
{
    using Status = tesk::XmlEventReader::Status;
    const std::string_view bytes(xml.constData(), size_t(xml.size()));
    bool ok = true;
    if (cut < 0) {
        ok = skimmer.feed(bytes) == Status::Ok;
    } else {
        ok = skimmer.feed(bytes.substr(0, size_t(cut))) == Status::Ok
            && skimmer.feed(bytes.substr(size_t(cut))) == Status::Ok;
    }
    return ok && skimmer.finish() == Status::Ok;
}
