#pragma once

#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tesk {

// One programme of a guide. Times are instants in milliseconds since the epoch;
// they are shown in local time. Immutable value.
struct EpgProgram {
    QString ch;    // the guide channel id, as written in the guide
    QString title; // never empty when read from XMLTV
    std::optional<QString> desc;
    qint64 start = 0;
    qint64 stop = 0;
    std::optional<QString> cat;
    std::optional<QString> icon; // only a stored guide can carry one

    // "ch", "title", "desc"?, "start", "stop", "cat"?, "icon"? (absent optionals left out).
    Json toJson() const;
    // None when "ch" or "title" is not text, "start" or "stop" not an integer, or an
    // optional key holds something other than text or null.
    static std::optional<EpgProgram> fromJson(const Json &object);

    bool operator==(const EpgProgram &) const = default;
};

using EpgProgramList = QList<EpgProgram>;

// One channel of a guide. Immutable value.
struct EpgChannel {
    QString id; // as written in the guide, surrounding blanks included
    std::optional<QString> name;
    std::optional<QString> icon;

    // "id", then "name" and "icon" when present.
    Json toJson() const;
    static std::optional<EpgChannel> fromJson(const Json &object);

    bool operator==(const EpgChannel &) const = default;
};

} // namespace tesk
