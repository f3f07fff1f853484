#pragma once

#include "content/models/app_section.h"
#include "shell/view_url.h"

#include <array>

namespace tesk {

// The section bodies the program plugs into the shell at start (each section screen's
// view by the kind of section it shows). Every one of them takes the keys only through
// BodyFocus, so a page or dialog above the shell keeps them.
struct SectionBody {
    ContentType kind;
    const char16_t *module;
    const char16_t *view;

    QUrl url() const { return viewUrl(module, view); }
};

inline constexpr std::array<SectionBody, 8> kProgramSectionBodies{{
        {ContentType::settings, u"Tesk.Settings", u"SettingsBody"},
        {ContentType::radio, u"Tesk.Screens", u"RadioBody"},
        {ContentType::liveTv, u"Tesk.Screens", u"LiveTvBody"},
        {ContentType::home, u"Tesk.Screens", u"HomeBillboard"},
        {ContentType::movies, u"Tesk.Screens", u"MoviesBody"},
        {ContentType::series, u"Tesk.Screens", u"SeriesBody"},
        // No menu row leads to a games section (the section catalogue builds none); a
        // section of that kind added to the shell shows the games screen.
        {ContentType::games, u"Tesk.Screens", u"GamesBody"},
        {ContentType::search, u"Tesk.Screens", u"SearchBody"},
}};

} // namespace tesk
