/*
 * Keeps at most one view per status slot for the whole process and lists them by slot number.
 */
#include "shell/shell_status_row.h"

#include <map>

namespace tesk {

namespace {

std::map<int, QUrl> &registry()
{
    static std::map<int, QUrl> views;
    return views;
}

} // namespace

void ShellStatusRow::registerView(Slot slot, const QUrl &view)
{
    if (view.isEmpty())
        registry().erase(int(slot));
    else
        registry()[int(slot)] = view;
}

QList<QUrl> ShellStatusRow::views()
{
    QList<QUrl> views;
    // The map iterates in key order, so registration order does not matter.
    for (const auto &[slot, view] : registry())
        views.append(view);
    return views;
}

} // namespace tesk
