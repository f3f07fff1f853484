// Small pieces shared by the files of the playlist index provider.
#pragma once

#include "content/models/m3u_entry.h"

#include <QString>
#include <QStringList>

#include <exception>

namespace tesk::index_helpers {

QString errorText(const std::exception &error);

// Distinct non-empty group titles of the entries, in order of first appearance.
QStringList distinctGroupTitles(const M3UEntryList &entries);

QStringList sortedByCharacterCode(QStringList titles);

// Whether any entry's address is blank or an "m3u_" placeholder (any letter case,
// after leading white space): such an index is rebuilt from its source.
bool hasInvalidStreamUrl(const M3UEntryList &entries);

} // namespace tesk::index_helpers
