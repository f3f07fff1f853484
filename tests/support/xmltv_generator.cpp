/*
 * Builds a made-up XMLTV guide whose varying parts are drawn from one seeded random sequence. The
 * channel elements come first, then each channel's programmes in time order, all through a
 * GuideWriter that gathers text and passes it to the caller's sink in blocks. Because the draws
 * share one sequence, adding, dropping or reordering a draw changes what follows it for the same
 * seed. The overload that returns a QByteArray joins the blocks of the streaming one.
 */
#include "support/xmltv_generator.h"

#include "support/split_mix_random.h"

#include <QDateTime>

#include <array>
#include <string_view>

namespace tesk::testing {

namespace {

constexpr auto kProgrammeWords = std::to_array<std::string_view>({
    "Noticias", "Fútbol", "Cine", "Noche", "Mañana", "Tarde", "Directo", "Resumen", "Magazine", "Documental",
    "Señal", "Corazón", "Aventura", "Cocina", "Viajes", "Historia", "Ciencia", "Música", "Deportes", "Debate",
    "News", "Live", "Weekly", "Show", "Kids", "Drama", "Crime", "Nature", "World", "Café", "Été", "Müller",
});
constexpr auto kCategories = std::to_array<std::string_view>({
    "Deportes", "Noticias", "Películas", "Series", "Infantil", "Documentales", "Entretenimiento", "Música",
});
constexpr auto kCountries = std::to_array<std::string_view>({"es", "mx", "uk", "us", "ar", "co"});
constexpr auto kChannelQualities = std::to_array<std::string_view>({"", " HD", " FHD", " (Backup)", " [VIP]", " 4K"});
constexpr int kOffsetsMinutes[] = {0, 60, 120, -300, -180, 330};

class GuideWriter {
public:
    // Only a reference to `sink` is kept, so the function must outlive the writer. The reserve
    // leaves 4096 bytes above the limit for the piece that crosses it.
    explicit GuideWriter(const std::function<void(const QByteArray &)> &sink) : m_sink(sink) { m_buffer.reserve(kFlush + 4096); }
    GuideWriter &operator<<(std::string_view text)
    {
        // The size is checked after each piece, so a block can run slightly over kFlush and can
        // end in the middle of an element.
        m_buffer.append(text.data(), qsizetype(text.size()));
        if (m_buffer.size() >= kFlush)
            flush();
        return *this;
    }
    // Without this overload a string literal would fit both string_view and QByteArray, and the
    // call would be ambiguous.
    GuideWriter &operator<<(const char *text) { return *this << std::string_view(text); }
    GuideWriter &operator<<(const QByteArray &text) { return *this << std::string_view(text.constData(), size_t(text.size())); }
    GuideWriter &operator<<(long long number) { return *this << QByteArray::number(number); }
    // Has to be called once after the last text, as the writer does not flush when it is
    // destroyed. An empty buffer sends nothing to the sink.
    void flush()
    {
        if (!m_buffer.isEmpty())
            m_sink(m_buffer);
        m_buffer.clear();
    }

private:
    static constexpr qsizetype kFlush = 1 << 20;
    const std::function<void(const QByteArray &)> &m_sink;
    QByteArray m_buffer;
};

// "YYYYMMDDhhmmss +hhmm" of the instant written in the given offset.
QByteArray xmltvTime(qint64 utcMs, int offsetMinutes)
{
    // The instant is moved by the offset and then formatted as UTC, which yields the local digits
    // without a time zone. Midnight UTC on 2026-01-01 with -300 becomes "20251231190000 -0500".
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMs + qint64(offsetMinutes) * 60'000, Qt::UTC);
    // The sign is written apart, since / and % of a negative number would give negative parts: 330
    // gives 05 and 30.
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return local.toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1() + (offsetMinutes < 0 ? " -" : " +")
        + QByteArray::number(magnitude / 60).rightJustified(2, '0') + QByteArray::number(magnitude % 60).rightJustified(2, '0');
}

QByteArray channelId(int index)
{
    // Index 7 gives "ch0007.tv"; an index above 9999 just gets longer. Channels and programmes
    // both take their id from here, which is what links them.
    return "ch" + QByteArray::number(index).rightJustified(4, '0') + ".tv";
}

void words(GuideWriter &out, SplitMixRandom &random, int count)
{
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out << " ";
        out << random.pick(kProgrammeWords);
    }
}

void writeChannel(GuideWriter &out, SplitMixRandom &random, int index)
{
    out << "  <channel id=\"" << channelId(index) << "\">\n";
    // The operands of << are evaluated left to right since C++17, so the country is drawn before
    // the quality and the bytes stay the same across compilers.
    out << "    <display-name lang=\"es\">Canal " << (long long)(index) << " " << random.pick(kCountries)
        << random.pick(kChannelQualities) << "</display-name>\n";
    out << "    <icon src=\"http://logos.example.invalid/" << (long long)(index) << ".png\"/>\n";
    out << "  </channel>\n";
}

void writeProgramme(GuideWriter &out, SplitMixRandom &random, const QByteArray &channel, qint64 start, qint64 stop,
                    const XmltvGenOptions &options)
{
    // Drawn only when offsets are on, so turning the option off also changes the later draws, not
    // just the written times.
    const int offset = options.offsets ? kOffsetsMinutes[random.below(int(std::size(kOffsetsMinutes)))] : 0;
    out << "  <programme start=\"" << xmltvTime(start, offset) << "\" stop=\"" << xmltvTime(stop, offset)
        << "\" channel=\"" << channel << "\">\n";
    out << "    <title lang=\"es\">";
    words(out, random, 2 + random.below(3));
    if (random.chance(10))
        out << " &amp; " << random.pick(kProgrammeWords);
    if (random.chance(5))
        out << " &#233;xito";
    out << "</title>\n";
    if (random.chance(85)) {
        const bool cdata = random.chance(10);
        out << "    <desc lang=\"es\">" << (cdata ? "<![CDATA[" : "");
        words(out, random, 8 + random.below(10));
        // Raw markup is allowed only inside CDATA; the plain form has to write it as entities for
        // the guide to stay well formed.
        out << (cdata ? " <b>&</b>]]>" : " &lt;estreno&gt;");
        // Drawn whether or not it is used, so the guide with bad bytes has the same
        // programmes as the one without.
        const bool spoiled = random.chance(20);
        // 0xC3 opens a two-byte character that 0x28 cannot continue, and 0xFF never occurs in
        // UTF-8. The space after \xFF matters: without it the f of "fin" would be read as part of
        // the hex escape.
        if (options.badBytes && spoiled)
            out << " \xC3\x28 \xFF fin";
        out << "</desc>\n";
    }
    if (random.chance(70))
        out << "    <category lang=\"es\">" << random.pick(kCategories) << "</category>\n";
    if (random.chance(20))
        out << "    <episode-num system=\"onscreen\">S" << (long long)(1 + random.below(9)) << " E"
            << (long long)(1 + random.below(30)) << "</episode-num>\n";
    out << "  </programme>\n";
}

} // namespace

void generateXmltv(const XmltvGenOptions &options, const std::function<void(const QByteArray &)> &sink)
{
    SplitMixRandom random(options.seed);
    GuideWriter out(sink);
    out << (options.latin1Declaration ? "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                      : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    out << "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n";
    out << "<tv generator-info-name=\"xmltv_gen\">\n";
    for (int c = 1; c <= options.channels; ++c)
        writeChannel(out, random, c);
    // Widened before the product, which would overflow an int from 25 days on.
    const qint64 end = options.startMs + qint64(options.days) * 86'400'000;
    for (int c = 1; c <= options.channels; ++c) {
        const QByteArray channel = channelId(c);
        // Channels start at staggered times so programme edges do not all coincide.
        qint64 start = options.startMs - qint64(random.below(12)) * 300'000;
        // The last programme starts before `end` but may run past it: one of 95 minutes starting 5
        // minutes before stops 90 minutes after.
        while (start < end) {
            // Lengths go in steps of 5 minutes, from 15 up to 15 + 5 * 16 = 95.
            const qint64 stop = start + qint64(15 + 5 * random.below(17)) * 60'000;
            writeProgramme(out, random, channel, start, stop, options);
            start = stop;
        }
    }
    out << "</tv>\n";
    out.flush();
}

QByteArray generateXmltv(const XmltvGenOptions &options)
{
    QByteArray all;
    generateXmltv(options, [&all](const QByteArray &piece) { all.append(piece); });
    return all;
}

} // namespace tesk::testing
