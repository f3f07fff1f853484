/*
 * Keeps the section list and the open section, and frees memory when the user moves between
 * sections. A new list goes through applyDynamicSections, which runs no trims; a choice of section
 * goes through selectSection, which does. Both tell the views through the same changed signal.
 */
#include "shell/controllers/app_shell_controller.h"

#include "catalog/repositories/startup_memory_guard.h"
#include "shell/navigation/shell_seams.h"
#include "platform/memory/image_memory_cache.h"
#include "platform/memory/return_freed_memory.h"

namespace tesk {

AppShellController::AppShellController(QObject *parent)
    : QObject(parent),
      m_coldEntryTrim(&StartupMemoryGuard::trimOnColdEntry),
      m_sectionChangeTrim([] {
          // Up to the cache's byte limit of another screen's pictures would otherwise
          // stay after every walk through the sections.
          ImageMemoryCache::instance().clear();
          returnFreedMemoryAfter(kFreedMemoryDelayMs);
      })
{
}

void AppShellController::applyDynamicSections(const AppSectionList &list, std::optional<int> focusIndex)
{
    // Read before the reset below, since the id comes from m_selected.
    const QString previousId = selectedId();
    m_sections = list;
    m_selected.reset();
    if (!m_sections.isEmpty()) {
        for (const AppSection &section : m_sections)
            if (section.id == previousId && !previousId.isEmpty()) {
                m_selected = section;
                break;
            }
        if (!m_selected)
            for (const AppSection &section : m_sections)
                if (section.type == ContentType::home) {
                    m_selected = section;
                    break;
                }
        if (!m_selected)
            m_selected = m_sections.first();
        // An index outside the list is ignored: 5 with three sections leaves the choice made
        // above.
        if (focusIndex && *focusIndex >= 0 && *focusIndex < m_sections.size())
            m_selected = m_sections[*focusIndex];
    }
    emit changed();
}

void AppShellController::selectSection(const AppSection &section)
{
    if (m_selected && m_selected->id == section.id)
        return;
    // False when nothing was selected yet, and also between two home sections.
    const bool leavesHome = m_selected && m_selected->type == ContentType::home && section.type != ContentType::home;
    if (leavesHome && m_coldEntryTrim)
        m_coldEntryTrim();
    if (leavesHome)
        ShellSeams::leftHome();
    // Runs while m_selected is still the old section and before changed is emitted, so the
    // clearing does not hit images the new screen loads in answer to that signal.
    if (m_sectionChangeTrim)
        m_sectionChangeTrim();
    m_selected = section;
    emit changed();
}

void AppShellController::selectByIndex(int index)
{
    if (index < 0 || index >= m_sections.size())
        return;
    selectSection(m_sections[index]);
}

} // namespace tesk
