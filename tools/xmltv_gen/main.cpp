// xmltv_gen OUT [--channels N] [--days D] [--seed S] [--start ISO] [--utc] [--latin1]
//               [--bad-bytes] [--gzip]
// Writes the synthetic provider guide (1,500 channels, 7 days unless told) to OUT,
// streaming, gzip-compressed with --gzip. --utc writes every time with "+0000".
#include "support/xmltv_generator.h"

#include <QDateTime>
#include <QFile>

#include <zlib.h>

#include <cstdio>
#include <string>

namespace {

void usage()
{
    std::fprintf(stderr, "usage: xmltv_gen OUT [--channels N] [--days D] [--seed S] [--start ISO] [--utc] "
                         "[--latin1] [--bad-bytes] [--gzip]\n");
}

} // namespace

int main(int argc, char **argv)
{
    tesk::testing::XmltvGenOptions options;
    const char *out = nullptr;
    bool gzip = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A value option given as the last argument fails this test, matches no later branch
        // because it starts with "--", and so ends in the usage message with exit code 2.
        const bool hasValue = i + 1 < argc;
        if (arg == "--channels" && hasValue)
            options.channels = std::stoi(argv[++i]);
        else if (arg == "--days" && hasValue)
            options.days = std::stoi(argv[++i]);
        else if (arg == "--seed" && hasValue)
            options.seed = std::stoull(argv[++i]);
        else if (arg == "--start" && hasValue) {
            // An ISO time with no offset or Z is read as local time, so the same --start can give
            // a different startMs on machines in different zones.
            const QDateTime start = QDateTime::fromString(QString::fromLocal8Bit(argv[++i]), Qt::ISODate);
            if (!start.isValid()) {
                usage();
                return 2;
            }
            options.startMs = start.toMSecsSinceEpoch();
        } else if (arg == "--utc")
            options.offsets = false;
        else if (arg == "--latin1")
            options.latin1Declaration = true;
        else if (arg == "--bad-bytes")
            options.badBytes = true;
        else if (arg == "--gzip")
            gzip = true;
        else if (!out && arg.rfind("--", 0) != 0)
            out = argv[i];
        else {
            // Reached by an unknown option, an option missing its value, or a second positional
            // argument once out is set.
            usage();
            return 2;
        }
    }
    if (!out) {
        usage();
        return 2;
    }
    qint64 written = 0;
    bool ok = true;
    if (gzip) {
        // The 1 in the mode picks zlib's fastest compression level, trading file size for speed.
        gzFile file = gzopen(out, "wb1");
        if (!file) {
            std::fprintf(stderr, "xmltv_gen: cannot write %s\n", out);
            return 1;
        }
        tesk::testing::generateXmltv(options, [&](const QByteArray &piece) {
            // After the first short write, ok stays false and the && skips further writes, though
            // the generator still runs to its end and written keeps counting.
            ok = ok && gzwrite(file, piece.constData(), unsigned(piece.size())) == int(piece.size());
            written += piece.size();
        });
        // gzclose flushes the remaining compressed data, so it can fail even when every gzwrite
        // succeeded. It stands left of && so that the file is closed after an earlier failure too.
        ok = gzclose(file) == Z_OK && ok;
    } else {
        QFile file(QString::fromLocal8Bit(out));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "xmltv_gen: cannot write %s\n", out);
            return 1;
        }
        tesk::testing::generateXmltv(options, [&](const QByteArray &piece) {
            ok = ok && file.write(piece) == piece.size();
            written += piece.size();
        });
    }
    if (!ok) {
        std::fprintf(stderr, "xmltv_gen: cannot write %s\n", out);
        return 1;
    }
    // With --gzip the byte count is the size before compression, not the size of OUT.
    std::fprintf(stderr, "xmltv_gen: %d channels, %d days, %lld bytes of XML\n", options.channels, options.days,
                 static_cast<long long>(written));
    return 0;
}
