#pragma once

#include "content/xml/xml_event_reader.h"
#include "content/xml/xml_field_text.h"
#include "platform/containers/ordered_map.h"
#include "content/epg/live_epg_service.h"

#include <optional>

namespace tesk {

// The live guide's own reading of XMLTV events: the programmes of each channel whose
// time overlaps the window, with the first title and description of each (a
// self-closing element does not count); time stamps take an offset only after a
// separator. Everything but programmes is ignored. Inside a title or description
// everything is its text (within XmlFieldText's bound), a programme too, and a
// programme counts once, at its own end. Channel ids are cut and channels and
// programmes per channel bounded as the shared guide's are (EpgGuideBounds), the
// first ones kept.
class LiveSlotReader final : public XmlEventHandler {
public:
    LiveSlotReader(qint64 fromMs, qint64 toMs) : m_fromMs(fromMs), m_toMs(toMs) {}

    // Text is asked of the reader only while a title or description is read.
    void attach(XmlEventReader &reader)
    {
        m_reader = &reader;
        m_reader->setTextWanted(false);
    }

    void startElement(std::string_view name, const char **attributes, bool selfClosing) override;
    void endElement(std::string_view name) override;
    void text(std::string_view piece) override;

    // The slots read so far, each list sorted by start.
    OrderedMap<QString, EpgSlotList> takeSorted();

private:
    enum class Capture { None, Title, Desc };
    void setCapture(Capture capture);
    void keep(const QString &channel, EpgSlot slot);

    XmlEventReader *m_reader = nullptr;
    qint64 m_fromMs;
    qint64 m_toMs;
    int m_depth = 0;
    bool m_inProgramme = false;
    Capture m_capture = Capture::None;
    int m_captureDepth = 0;
    // Set at a field's first text: an element that gave none leaves the next its chance.
    std::optional<XmlFieldText> m_title;
    std::optional<XmlFieldText> m_desc;
    std::optional<QString> m_channel;
    std::optional<qint64> m_start;
    std::optional<qint64> m_stop;
    OrderedMap<QString, EpgSlotList> m_slots;
};

} // namespace tesk
