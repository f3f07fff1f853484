// Programme guides as downloaded: the XMLTV reader over the plain body and over the
// same body gzip-compressed (both must give the same guide), the same body with an
// internal subset declared, which leaves every programme to the event reader (the
// skimmer's reading must give what the reader gives), and the raw bytes taken as gzip
// data (the one-piece and the chunked inflation must agree). The guide's texts, all
// together, are never longer than the document: no text is gathered twice.

#include "content/epg/xmltv_document_parser.h"
#include "content/network/gzip.h"
#include "support/fuzz_support.h"

#include <zlib.h>

using namespace tesk;

namespace {

constexpr qint64 kMaxInflated = 1 << 20;
// Programmes of 1970 to 2100 stay; the reader must judge the window itself.
const EpgWindow kWindow{0, 4'102'444'800'000};

QByteArray gzipOf(const QByteArray &plain)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(&stream, uLong(plain.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

// Each byte of a document gives at most one UTF-16 unit of text; only entities the
// document declares can give more.
void checkGuide(const XmltvParseResult &result, const QByteArray &document)
{
    if (result.outcome != XmltvParseResult::Outcome::Ok)
        return;
    qsizetype textUnits = 0;
    for (auto it = result.library.channels().begin(); it != result.library.channels().end(); ++it)
        textUnits += it->second.name ? it->second.name->size() : 0;
    for (auto it = result.library.programs().begin(); it != result.library.programs().end(); ++it) {
        const EpgProgramList &programs = it->second;
        FUZZ_CHECK(!programs.isEmpty());
        for (qsizetype i = 0; i < programs.size(); ++i) {
            textUnits += programs[i].title.size() + (programs[i].desc ? programs[i].desc->size() : 0)
                + (programs[i].cat ? programs[i].cat->size() : 0);
            FUZZ_CHECK(!programs[i].title.isEmpty());
            FUZZ_CHECK(programs[i].ch == it->first);
            FUZZ_CHECK(kWindow.keeps(programs[i].start, programs[i].stop));
            if (i > 0)
                FUZZ_CHECK(programs[i - 1].start <= programs[i].start);
        }
    }
    if (!document.contains("<!ENTITY"))
        FUZZ_CHECK(textUnits <= document.size());
}

// The body with an internal subset declared after its XML declaration (or at its
// start): the skimmer then leaves everything to the reader.
QByteArray readerOnly(const QByteArray &body)
{
    static const QByteArray kSubset = "<!DOCTYPE tv [<!ENTITY fuzzunused \"u\">]>";
    if (body.contains("<!DOCTYPE") || body.contains("fuzzunused") || body.startsWith("\xEF\xBB\xBF"))
        return {};
    qsizetype at = 0;
    if (body.startsWith("<?xml")) {
        at = body.indexOf("?>");
        if (at < 0)
            return {};
        at += 2;
    }
    return body.left(at) + kSubset + body.mid(at);
}

void checkInflation(const QByteArray &bytes)
{
    const Gzip::Result whole = Gzip::decompress(bytes, kMaxInflated);
    GzipInflateStream stream(bytes, kMaxInflated, 4096);
    QByteArray chunked;
    QByteArray chunk;
    GzipInflateStream::State state;
    while ((state = stream.next(chunk)) == GzipInflateStream::State::Data)
        chunked += chunk;
    if (whole.outcome == Gzip::Outcome::Ok) {
        FUZZ_CHECK(state == GzipInflateStream::State::End);
        FUZZ_CHECK(chunked == whole.bytes);
    } else {
        FUZZ_CHECK(state != GzipInflateStream::State::End);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const XmltvParseResult plain = parseXmltvDocument({body, false, kWindow, kMaxInflated});
    checkGuide(plain, body);

    const QByteArray unskimmed = readerOnly(body);
    if (!unskimmed.isEmpty()) {
        const XmltvParseResult reader = parseXmltvDocument({unskimmed, false, kWindow, kMaxInflated});
        FUZZ_CHECK(reader.outcome == plain.outcome);
        FUZZ_CHECK(reader.library == plain.library);
    }

    const QByteArray compressed = gzipOf(body);
    FUZZ_CHECK(!compressed.isEmpty());
    const XmltvParseResult inflated = parseXmltvDocument({compressed, true, kWindow, kMaxInflated});
    FUZZ_CHECK(inflated.outcome == plain.outcome);
    FUZZ_CHECK(inflated.library == plain.library);

    checkInflation(body);
    return 0;
}
