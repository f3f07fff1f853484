#pragma once

#include "content/models/app_section.h"

#include <array>

namespace tesk {

// The section bodies the program plugs into the shell at start (each section screen's
// view by the kind of section it shows). Every one of them takes the keys only through
// BodyFocus, so a page or dialog above the shell keeps them.
struct SectionBody {
    ContentType kind;
    const char *view;
};

inline constexpr std::array<SectionBody, 8> kProgramSectionBodies{{
        {ContentType::settings, "qrc:/qt/qml/Tesk/Settings/SettingsBody.qml"},
        {ContentType::radio, "qrc:/qt/qml/Tesk/Screens/RadioBody.qml"},
        {ContentType::liveTv, "qrc:/qt/qml/Tesk/Screens/LiveTvBody.qml"},
        {ContentType::home, "qrc:/qt/qml/Tesk/Screens/HomeBillboard.qml"},
        {ContentType::movies, "qrc:/qt/qml/Tesk/Screens/MoviesBody.qml"},
        {ContentType::series, "qrc:/qt/qml/Tesk/Screens/SeriesBody.qml"},
        // No menu row leads to a games section (the section catalogue builds none); a
        // section of that kind added to the shell shows the games screen.
        {ContentType::games, "qrc:/qt/qml/Tesk/Screens/GamesBody.qml"},
        {ContentType::search, "qrc:/qt/qml/Tesk/Screens/SearchBody.qml"},
}};

} // namespace tesk
