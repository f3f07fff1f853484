#pragma once

#include <QString>

namespace tesk {

// What a provider group title stands for when films and series are merged into
// platform entries: one of the streaming services, a container of one recent
// release year, a genre, or something unclassified (adult tokens).
enum class CanonicalGroupKind { service, yearContainer, genre, unclassified };

// `other` is never given by classifyTier; it only names the catch-all genre key.
enum class LanguageTier { neutral, spanish, english, other };

struct CanonicalGroupResult {
    CanonicalGroupKind kind = CanonicalGroupKind::genre;
    QString label; // the canonical name, or the raw title
    LanguageTier tier = LanguageTier::neutral;
};

// The key groups are matched by: lower-cased, only "a"-"z" and "0"-"9" kept, so an
// accented letter is dropped, not folded ('Acción' gives 'accin').
QString asciiGroupKey(const QString &title);

// Reads the local clock for the year of a year container.
CanonicalGroupResult classifyGroupCanonical(const QString &title, bool isSeries);
// Position (0-11) of the first streaming-service word in the lower-cased key; 999 for none.
int servicePriorityOf(const QString &key);
// "xxx", "adult" or "18+" anywhere in the text.
bool isAdultToken(const QString &text);
LanguageTier classifyTier(const QString &title);

} // namespace tesk
