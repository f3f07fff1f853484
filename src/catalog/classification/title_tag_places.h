#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace tesk {

// Where a title's tag words (release, quality, service, language and subtitle words)
// stand as tags, so the cleaner removes them there and nowhere else. Providers append
// tags; they do not write them inside the name, whose words may look the same
// ("Tormenta de Hierro", "It Follows", "Mad Max: Fury Road", "Cast Away").
//
// A tag word stands as a tag:
//  - in the run of tags, years, brackets and separators at the end of the title, or
//    at the end of a part of it closed by a bar ("Movie LAT | HD");
//  - joined to another tag by "-" or "_" ("ES-LAT", "SUB-ESP", "WEB-DL"), anywhere;
//  - when a part of the title is nothing but tags ("Netflix Disney+ Original").
// In the run at the end, a tag word that is also a common word of names ("Max",
// "Net", "It", "de", "Original") counts only after a clear tag, a year, a bracket
// or a dash of the run ("The Net (1995) Full" loses "Full", not "Net"), or when
// written in capitals in a title that is not ("Zorro MAX"). The last word may
// carry a release group after a clear tag ("x264-GROUP", "hdr10+x"): the tag goes.
// Tags inside brackets go with their brackets, before any of this is asked.
class TitleTagPlaces {
public:
    // The places in `text`: a title after its provider prefix and episode cut, with
    // its brackets still in.
    explicit TitleTagPlaces(QStringView text);

    // Whether every letter and digit of `text` between `start` and `end` stands where
    // a tag stands. `text` is the title of the constructor with parts already
    // blanked out, code unit for code unit (positions unchanged).
    bool holdsTagsOnly(QStringView text, qsizetype start, qsizetype end) const;

    // Whether `part` of a title holds nothing but tags: no word of a name, only tag words
    // standing as tags, years, bracketed parts and separators ("FHD", "LAT 1080p",
    // "HD | LAT"), or nothing at all. What follows a provider bar is the list's tail of
    // tags when it holds only tags and what stands before the bar does not: the title
    // is then before the bar ("Mar adentro | FHD"), not after it ("ES | It").
    static bool holdsOnlyTags(QStringView part);

private:
    std::vector<bool> m_tag; // per code unit of the text
};

} // namespace tesk
