#pragma once

#include "content/models/app_section.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tesk {

// The shell's section list in sidebar order and the selected (open) section.
class AppShellController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
public:
    explicit AppShellController(QObject *parent = nullptr);

    // What leaving the home section for another one runs first: drops queued metadata
    // work and the images held in memory (by default the memory guard's cold-entry
    // trim). The shell's leftHome seam runs after it.
    void setColdEntryTrim(std::function<void()> trim) { m_coldEntryTrim = std::move(trim); }
    // What every change of section runs before the new section shows: by default it
    // drops the kept images (the old screen's; the new screen's loads are still kept)
    // and trims the heap once the old screen's lists have been freed
    // (returnFreedMemoryAfter(kFreedMemoryDelayMs)).
    void setSectionChangeTrim(std::function<void()> trim) { m_sectionChangeTrim = std::move(trim); }

    // The old screen and its lists go over the next frames and worker jobs; a second
    // and a half covers both, and a quick run through the menu trims only once.
    static constexpr qint64 kFreedMemoryDelayMs = 1500;

    AppSectionList sections() const { return m_sections; }
    std::optional<AppSection> selected() const { return m_selected; }
    int count() const { return int(m_sections.size()); }
    QString selectedId() const { return m_selected ? m_selected->id : QString(); }

    // Replaces the sections and keeps the selection by id, else selects the first home
    // section, else the first; a focus index inside the list wins over both.
    void applyDynamicSections(const AppSectionList &list, std::optional<int> focusIndex = std::nullopt);
    void selectSection(const AppSection &section);
    void selectByIndex(int index);

signals:
    void changed();

private:
    AppSectionList m_sections;
    std::optional<AppSection> m_selected;
    std::function<void()> m_coldEntryTrim;
    std::function<void()> m_sectionChangeTrim;
};

} // namespace tesk
