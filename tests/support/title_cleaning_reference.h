#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tesk::testing {

// The title cleaner in its plain form: every rule one regular-expression
// replacement over the whole title, run one after the other exactly as the rules
// are written (140 separate release-token passes included), with every pattern
// written out here rather than taken from the product code. Where tag words stand as
// tags is the product's own `TitleTagPlaces` (a rule of places, not a pattern, with
// tests of its own); the replacements blank each match in place, one blank per code
// unit, so those places stay put. It is the yardstick
// the fast cleaner must equal to the last code unit, and the "before" figure of the
// cleaning benchmark.
// With `changedBy` (one counter per rule), each rule that changed the title counts
// one: how well a set of titles exercises the rules.
QString referenceClean(const std::optional<QString> &title, std::vector<int> *changedBy = nullptr);
// The year of a title, found the plain way: each year pattern searched in turn.
std::optional<int> referenceExtractYear(const std::optional<QString> &title);
// The rules in the order they run: the encoding repair, the provider prefix and one
// per replacement pattern (each release token is its own rule, named by the token).
QStringList referenceRuleNames();

// Titles to clean: `count` entry names and group titles of the generated provider
// playlist, in playlist order (names first where a line gives both).
QStringList generatorTitles(qsizetype count);

} // namespace tesk::testing
