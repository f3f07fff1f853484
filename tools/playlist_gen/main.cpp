// playlist_gen OUT [--entries N] [--crlf] [--seed S]
// Writes the synthetic provider playlist (300,000 entries unless told) to OUT.
#include "support/playlist_generator.h"

#include <QFile>

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    tesk::testing::PlaylistGenOptions options;
    const char *out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--entries" && i + 1 < argc)
            options.entries = std::stoll(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            options.seed = std::stoull(argv[++i]);
        else if (arg == "--crlf")
            options.crlf = true;
        else if (!out && arg.rfind("--", 0) != 0)
            out = argv[i];
        else {
            std::fprintf(stderr, "usage: playlist_gen OUT [--entries N] [--crlf] [--seed S]\n");
            return 2;
        }
    }
    if (!out) {
        std::fprintf(stderr, "usage: playlist_gen OUT [--entries N] [--crlf] [--seed S]\n");
        return 2;
    }
    const QByteArray bytes = tesk::testing::generatePlaylist(options);
    QFile file(QString::fromLocal8Bit(out));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "playlist_gen: cannot write %s\n", out);
        return 1;
    }
    std::fprintf(stderr, "playlist_gen: %lld entries, %lld bytes\n", static_cast<long long>(options.entries),
                 static_cast<long long>(bytes.size()));
    return 0;
}
