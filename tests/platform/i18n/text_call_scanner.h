#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tesk::testing {

// One `AppStrings::tr(` or `AppStrings::pinnedLabel(` call found in C++ source.
struct TextCall {
    QString function; // "tr" or "pinnedLabel"
    int line = 0;     // 1-based line of the call
    // The text of the first argument when it is a literal in one of the accepted forms
    // (QStringLiteral("…"), u"…"_s, "…", adjacent literals joined), escapes decoded;
    // nullopt when the argument is computed.
    std::optional<QString> literal;
};

// The calls in `source`, skipping comments, string and character literals.
QList<TextCall> scanTextCalls(const QString &source);

} // namespace tesk::testing
