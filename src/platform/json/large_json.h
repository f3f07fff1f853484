#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tesk::json {

// Parses `bytes` exactly as json::parse does (a repeated member keeps its first place
// and takes its last value; nullopt for malformed text), in time linear in the size
// of the text. json::parse looks every member it adds up among the members read
// before it, so an object of 20,000 members costs some 200 million key comparisons;
// use this one for documents that may hold such objects (a synced watch history).
std::optional<Json> parseLarge(const QByteArray &bytes);

// What a document from another machine may cost. Its value tree takes several times
// the memory of its text (`[[],[],...]` some twenty times), and copying, comparing or
// writing out a value goes down its levels by recursion, so a deep one overflows the
// stack of whoever touches it.
struct Bounds {
    qint64 maxBytes = 0;     // the text
    // The value tree as estimated while it is built, with the text it is read from
    // (held beside it meanwhile): the most the parse holds.
    qint64 maxTreeBytes = 0;
    int maxDepth = 64;       // arrays and objects inside each other, the outermost counting one
};

enum class Refusal {
    None,
    Malformed,
    TooLarge,     // the text
    TreeTooLarge, // the value tree
    TooDeep,
};

struct BoundedParse {
    std::optional<Json> value;
    Refusal refusal = Refusal::None; // why there is no value
};

// parseLarge within `bounds`: a text over them is refused as soon as that shows (its
// size before anything is read; its tree or its depth while it is built, so the whole
// tree of a refused text never exists).
BoundedParse parseBounded(const QByteArray &bytes, const Bounds &bounds);

// parseBounded of a list whose elements are read each for itself: an element of the
// outermost array that holds a number no double holds (1e400, or a number of 400
// digits: valid JSON, past a double's range) is dropped and the others read, where
// parseBounded refuses the whole text. Any other fault, and such a number in a text
// whose outermost value is no array, refuses the text as parseBounded does.
BoundedParse parseBoundedList(QByteArray bytes, const Bounds &bounds);

// The refusal in words, for a log line: "nested deeper than 64 levels".
QString refusalText(Refusal refusal, const Bounds &bounds);

} // namespace tesk::json
