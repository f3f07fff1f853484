// playlist_gen OUT [--entries N] [--crlf] [--seed S] [--shape provider|panel|live-heavy]
// Writes the synthetic provider playlist (300,000 entries unless told) to OUT. With
// --shape panel every entry has its own long title, its own picture address (a folder
// per title, with a query string) and its own tvg-id, as many panels export them;
// --shape live-heavy is a panel's export led by its channels (a third of the list, each
// with catch-up, country and language), its films in fifteen large groups, every title
// accented and every picture address with a token of its own.
#include "support/playlist_generator.h"

#include <QFile>

#include <cstdio>
#include <optional>
#include <string>

namespace {
const char *const kUsage = "usage: playlist_gen OUT [--entries N] [--crlf] [--seed S] [--shape provider|panel|live-heavy]\n";

std::optional<tesk::testing::PlaylistShape> shapeFromName(const std::string &name)
{
    if (name == "provider")
        return tesk::testing::PlaylistShape::provider;
    if (name == "panel")
        return tesk::testing::PlaylistShape::panel;
    if (name == "live-heavy")
        return tesk::testing::PlaylistShape::liveHeavy;
    return std::nullopt;
}

} // namespace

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
        else if (arg == "--shape" && i + 1 < argc && shapeFromName(argv[i + 1]))
            options.shape = *shapeFromName(argv[++i]);
        else if (!out && arg.rfind("--", 0) != 0)
            out = argv[i];
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!out) {
        std::fputs(kUsage, stderr);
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
