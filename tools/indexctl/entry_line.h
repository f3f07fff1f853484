#pragma once

#include "content/models/m3u_entry.h"

#include <string>

namespace indexctl {

// Appends one entry as a line of compact JSON (members in the record's order, texts
// as UTF-8, control characters escaped), the form indexctl prints for each entry of a
// section; with `withTitles`, films and episodes also carry "displayTitle" and
// "queryTitle". Written straight into `out`: building a JSON object for each of a
// list's hundreds of thousands of entries took longer than parsing them.
void appendEntryLine(std::string &out, const tesk::M3UEntry &entry, bool withTitles);

} // namespace indexctl
