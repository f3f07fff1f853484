/*
 * Turns the XML reader's events into programme slots grouped by channel, keeping only those that
 * touch the given time window. startElement() collects a programme's attributes and opens a
 * capture for its title or description, text() fills it, and endElement() checks the finished
 * programme and files it. takeSorted() comes once, after the last event, because it moves the
 * slots out.
 */
#include "content/epg/live_slot_reader.h"

#include "content/epg/xmltv_date_parser.h"
#include "content/models/epg_guide_bounds.h"

#include <algorithm>
#include <cstring>

namespace tesk {

void LiveSlotReader::startElement(std::string_view name, const char **attributes, bool selfClosing)
{
    // Counted before the early returns, since endElement() lowers the depth for each element it is
    // told of.
    ++m_depth;
    if (m_capture != Capture::None)
        return; // text of the field being read
    if (name == "programme") {
        m_channel.reset();
        m_start.reset();
        m_stop.reset();
        for (const char **at = attributes; at && *at; at += 2) {
            if (std::strcmp(at[0], "channel") == 0) {
                const std::string_view kept = EpgGuideBounds::keptId(at[1]);
                m_channel = QString::fromUtf8(kept.data(), qsizetype(kept.size()));
            }
            else if (std::strcmp(at[0], "start") == 0)
                m_start = XmltvDateParser::tryParseAfterSeparator(at[1]);
            else if (std::strcmp(at[0], "stop") == 0)
                m_stop = XmltvDateParser::tryParseAfterSeparator(at[1]);
        }
        m_title.reset();
        m_desc.reset();
        m_inProgramme = true;
        setCapture(Capture::None);
        return;
    }
    if (!m_inProgramme || selfClosing)
        return;
    // The first title with text wins: one without text leaves m_title unset, so a later one can
    // still fill it. The description follows the same rule.
    if (name == "title" && !m_title)
        setCapture(Capture::Title);
    else if (name == "desc" && !m_desc)
        setCapture(Capture::Desc);
    if (m_capture != Capture::None)
        m_captureDepth = m_depth;
}

void LiveSlotReader::setCapture(Capture capture)
{
    if (m_reader && (capture == Capture::None) != (m_capture == Capture::None))
        m_reader->setTextWanted(capture != Capture::None);
    m_capture = capture;
}

void LiveSlotReader::text(std::string_view piece)
{
    if (m_capture == Capture::Title)
        (m_title ? *m_title : m_title.emplace()).append(piece);
    else if (m_capture == Capture::Desc)
        (m_desc ? *m_desc : m_desc.emplace()).append(piece);
}

void LiveSlotReader::endElement(std::string_view name)
{
    const int depth = m_depth--;
    if (m_capture != Capture::None) {
        // With the title at depth 3, a nested element closing at depth 4 leaves the capture open,
        // so text after it still joins the title.
        if (depth == m_captureDepth)
            setCapture(Capture::None);
        return;
    }
    if (name != "programme" || !m_inProgramme)
        return;
    m_inProgramme = false;
    const QString title = m_title ? m_title->trimmed() : QString();
    // Both limits are inclusive: with a window from 19:00, a programme from 18:00 to 19:00 is
    // still kept.
    if (m_channel && !m_channel->isEmpty() && m_start && m_stop && !title.isEmpty() && *m_stop >= m_fromMs
        && *m_start <= m_toMs) {
        std::optional<QString> desc;
        if (m_desc) {
            const QString trimmed = m_desc->trimmed();
            if (!trimmed.isEmpty())
                desc = trimmed;
        }
        keep(*m_channel, EpgSlot{title, desc, *m_start, *m_stop});
    }
}

void LiveSlotReader::keep(const QString &channel, EpgSlot slot)
{
    // Once the channel limit is reached, new channels are dropped while known ones can still take
    // programmes.
    if (m_slots.size() >= EpgGuideBounds::kChannels && !m_slots.contains(channel))
        return;
    EpgSlotList &list = m_slots[channel];
    if (list.size() < EpgGuideBounds::kProgrammesPerChannel)
        list.append(std::move(slot));
}

OrderedMap<QString, EpgSlotList> LiveSlotReader::takeSorted()
{
    for (auto &entry : m_slots) {
        std::stable_sort(entry.second.begin(), entry.second.end(),
                         [](const EpgSlot &a, const EpgSlot &b) { return a.start < b.start; });
    }
    return std::move(m_slots);
}

} // namespace tesk
