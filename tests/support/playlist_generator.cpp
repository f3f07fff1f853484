/*
 * Writes an M3U playlist into one byte buffer from fixed word tables and a seeded generator. `run`
 * writes the header, then draws a kind and a group for each run of entries and hands them one by
 * one to `entry`, which fills a `Fields`, lets the panel shapes replace parts of it, and writes
 * the lines. These steps share the generator, so adding, removing or moving a draw changes what is
 * drawn after it for the same seed. The entry number goes into the stream addresses, which keeps
 * them apart.
 */
#include "support/playlist_generator.h"

#include "support/split_mix_random.h"

#include <array>
#include <string_view>

namespace tesk::testing {

namespace {

using Random = SplitMixRandom;

using namespace std::string_view_literals;

// The texts go into quoted attributes without escaping, so a double quote in one of these tables
// would end its attribute early. Changing the number of words also changes which ones a given seed
// picks.
constexpr auto kWords = std::to_array<std::string_view>({
    "La", "El", "Los", "Noche", "Ciudad", "Perdida", "Sombra", "Último", "Camino", "Corazón",
    "Fuego", "Hielo", "Silencio", "Venganza", "Destino", "Amor", "Guerra", "Sueños", "Mar",
    "Montaña", "Niño", "Lobo", "Reina", "Rey", "Secreto", "Misión", "Imposible", "Dark", "Night",
    "City", "Lost", "Shadow", "Last", "Road", "Heart", "Fire", "Ice", "Silence", "Revenge",
    "Destiny", "Love", "War", "Dreams", "Sea", "Mountain", "Wolf", "Queen", "King", "Secret",
    "Hunter", "Storm", "Empire", "Legacy", "Frontera", "Orígenes", "Año", "Después", "Señal",
});
constexpr auto kMovieGroups = std::to_array<std::string_view>({
    "ACCION (CAST)", "COMEDIA (CAST)", "TERROR (CAST)", "DRAMA (CAST)", "ANIMACIÓN (CAST)",
    "CIENCIA FICCIÓN (CAST)", "SUSPENSO (CAST)", "ESTRENOS 2024", "ESTRENOS 2023", "CINE LATINO",
    "CINE CLASICO", "DOCUMENTALES | DOCUMENTARY", "SAGAS", "OSCAR 2024", "CLARO VIDEO",
    "ACTION MOVIE", "COMEDY MOVIE", "HORROR MOVIE", "FAMILY MOVIE", "WAR MOVIE",
});
// Groups that name no section: their entries go by title (year, episode marker).
constexpr auto kMixedVodGroups = std::to_array<std::string_view>({
    "VOD | 4K", "VOD | MULTI AUDIO", "PELIS | LATINO", "MOVIES | EN",
});
constexpr auto kSeriesGroups = std::to_array<std::string_view>({
    "SERIES NETFLIX", "SERIES HBO", "SERIES AMAZON", "SERIES DISNEY+", "SERIES APPLE",
    "SERIES ANIME", "DORAMAS", "NOVELAS", "SERIES VARIADAS", "SERIES MEXICANAS", "KIDS SERIES",
    "SERIES | PARAMOUNT+", "SERIES | STAR+",
});
// `entry` takes the first two bytes of a group as the channel's prefix, "ES| DEPORTES" giving "ES:
// ", so a name here must begin with two ASCII characters.
constexpr auto kLiveGroups = std::to_array<std::string_view>({
    "ES| DEPORTES", "ES| NOTICIAS", "ES| ENTRETENIMIENTO", "ES| INFANTILES", "MX| GENERAL",
    "AR| DEPORTES", "CO| CANALES", "US| NEWS", "US| SPORTS", "UK| ENTERTAINMENT", "FR| GÉNÉRAL",
    "DE| SPORT", "LATINO | PPV EVENTOS", "LIGA MX", "NBA LEAGUE PASS",
});
// Channel ids take the first six bytes of a name ("Movistar LaLiga" gives "Movist.es"), so an
// accented letter there could be cut in half.
constexpr auto kLiveNames = std::to_array<std::string_view>({
    "Movistar LaLiga", "DAZN F1", "Canal Sur", "Telemundo", "Univision", "CNN", "Fox News",
    "ESPN", "Sky Sports Main Event", "BBC One", "TF1", "Das Erste", "TUDN", "Azteca 7",
    "Antena 3", "La 1", "Cuatro", "Telecinco", "laSexta", "Discovery", "History", "Nat Geo",
    "Cartoon Network", "Disney Junior", "Nickelodeon", "Clan", "Boing", "Eurosport",
});
// Appended straight to the channel name, hence the space at the front of each mark.
constexpr auto kQualities = std::to_array<std::string_view>({"", " HD", " FHD", " 4K", " SD", " 1080p", " HEVC"});
// Each must begin with the five bytes "24/7 ", which `entry` drops to name the channel.
constexpr auto kTwentyFourSeven = std::to_array<std::string_view>({
    "24/7 LOS SIMPSONS", "24/7 FRIENDS", "24/7 CHESPIRITO", "24/7 DRAGON BALL", "24/7 SEINFELD",
});
constexpr auto kRadioGroups = std::to_array<std::string_view>({
    "RADIO ESPAÑA", "RADIO MEXICO", "RADIO", "MUSICA", "RADIO LATINA",
});
constexpr auto kRadioNames = std::to_array<std::string_view>({
    "Cadena SER", "COPE", "Los 40", "Kiss FM", "Rock FM", "Europa FM", "Onda Cero", "RNE",
    "Exa FM", "W Radio", "La Mega", "Radio Disney",
});
// Added directly after the episode marker, so each title brings its own separator.
constexpr auto kEpisodeTitles = std::to_array<std::string_view>({
    "", "", "", " - El comienzo", " - Piloto", " - Capítulo final [1080p]", " (HD)",
    " - La verdad WEB-DL", " - Regreso a casa", " [ESP]",
});
constexpr auto kLanguages = std::to_array<std::string_view>({"Spanish", "English", "Español", "French"});
// What a panel's export adds to its titles.
constexpr auto kPanelTags = std::to_array<std::string_view>({
    "[4K HDR]", "(1080p)", "[FHD] ◉", "| MULTI AUDIO", "[LAT-ESP]", "| SUB ESP", "(Versión Extendida)",
    "[Dolby Vision]", "| VOSE", "[HEVC 10bit]", "★ Estreno", "| Dual",
});
constexpr auto kPanelCountries = std::to_array<std::string_view>({"es", "mx", "ar", "co", "us", "uk", "fr", "de"});
// A word with an accent, so every title of a channel-led panel holds one.
constexpr auto kAccented = std::to_array<std::string_view>({
    "Acción", "Película", "Señal", "Canción", "Música", "Pasión", "Más", "Fútbol", "Ópera", "Niños",
    "Clásico", "Estación", "Región", "Élite", "Información", "Economía", "Mañana", "Crónica",
});
// Its fifteen film groups (none named for a year, which the catalogue would merge); the
// second is drawn twice as often as each other one.
constexpr auto kLiveHeavyFilmGroups = std::to_array<std::string_view>({
    "ACCION (CAST)", "COMEDIA (CAST)", "TERROR (CAST)", "DRAMA (CAST)", "ANIMACIÓN (CAST)",
    "CIENCIA FICCIÓN (CAST)", "SUSPENSO (CAST)", "ROMANCE (CAST)", "AVENTURA (CAST)", "FAMILIA (CAST)",
    "CINE LATINO", "CINE CLASICO", "DOCUMENTALES | DOCUMENTARY", "SAGAS", "CLARO VIDEO",
});
// An index into the table above, here "COMEDIA (CAST)"; it must stay below the table's size,
// because `groupOf` uses it unchecked.
constexpr int kLiveHeavyDoubledFilmGroup = 1;

// Holds the state of one playlist being written. A writer serves for one `run`: that call moves
// the buffer out and uses up the count of films for the single group.
class Writer {
public:
    Writer(const PlaylistGenOptions &options)
        : m_random(options.seed), m_eol(options.crlf ? "\r\n"sv : "\n"sv), m_oneGroupLeft(options.filmsInOneGroup),
          m_shape(options.shape)
    {
        m_out.reserve(options.entries * (m_shape == PlaylistShape::provider ? 240 : 420));
    }

    // Writes the header and then `entries` entries; zero gives the header alone. The limit is
    // checked inside the loops too, so the last run, show or season may be cut short.
    QByteArray run(qint64 entries)
    {
        put("#EXTM3U x-tvg-url=\"http://epg.megaplus-tv.example:8080/xmltv.php?username=carlos2291&password=Xk29fLm3\"");
        eol();
        // Providers list a group's entries together, a series' episodes in order.
        qint64 id = 0;
        while (id < entries) {
            const Kind kind = pickKind();
            const std::string group(groupOf(kind));
            // A channel-led panel lists shorter runs of a group (its groups' sizes stay
            // near their shares).
            const int longest = m_shape == PlaylistShape::liveHeavy ? 100 : 300;
            // For series this counts shows, 1 to 12, and each show writes many entries; for the
            // other kinds it counts entries, 10 to 309, or 10 to 109 in a channel-led panel.
            const int run = kind == Kind::series ? 1 + m_random.below(12) : 10 + m_random.below(longest);
            for (int i = 0; i < run && id < entries; ++i) {
                if (kind == Kind::series) {
                    const std::string show = words(1 + m_random.below(3));
                    const int seasons = 1 + m_random.below(4);
                    // With 1 to 4 seasons of 4 to 19 episodes a show averages 2.5 times 11.5,
                    // about 29 entries, and a run of 6.5 shows about 187.
                    const int episodes = 4 + m_random.below(16);
                    // A channel-led panel writes half its shows' episodes as chapters
                    // ("Cap 102"), which no title rule reads as an episode.
                    const bool chapters = m_shape == PlaylistShape::liveHeavy && m_random.chance(50);
                    // Season 1, episode 2 becomes "Cap 102" or "S01E02". Episodes stay below 100,
                    // so no two chapters of a show share a number. Once `id` reaches the limit the
                    // remaining seasons write nothing.
                    for (int s = 1; s <= seasons; ++s)
                        for (int e = 1; e <= episodes && id < entries; ++e)
                            entry(id++, kind, group,
                                  chapters ? show + " Cap " + std::to_string(s * 100 + e)
                                           : show + " S" + twoDigits(s) + "E" + twoDigits(e));
                } else if (kind == Kind::film && m_oneGroupLeft > 0) {
                    // The run's own group has been drawn already, and a film takes nothing from
                    // its group but the attribute text, so swapping the name here leaves the
                    // random sequence, and the rest of the playlist, as it was.
                    --m_oneGroupLeft;
                    entry(id++, kind, PlaylistGenOptions::kOneFilmGroup, std::string());
                } else {
                    entry(id++, kind, group, std::string());
                }
            }
        }
        return std::move(m_out);
    }

private:
    enum class Kind { live, roundTheClock, film, series, radio };
    // `country` also serves as a switch: only channels of the channel-led shape fill it, and
    // `entry` then writes their longer attribute line.
    struct Fields {
        std::string tvgId, name, logo, group, title, url, country, language;
    };

    void put(std::string_view text) { m_out.append(text.data(), qsizetype(text.size())); }
    void eol() { put(m_eol); }

    std::string words(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i) {
            if (i)
                text += ' ';
            text += m_random.pick(kWords);
        }
        return text;
    }

    std::string hex(int length)
    {
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        for (int i = 0; i < length; ++i)
            text += digits[m_random.below(16)];
        return text;
    }

    std::string alnum(int length)
    {
        // The bound of the draw below must match this string's 62 characters; a larger one would
        // reach its closing null.
        static constexpr char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string text;
        for (int i = 0; i < length; ++i)
            text += chars[m_random.below(62)];
        return text;
    }

    static std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

    std::string vodLogo() { return "https://image.tmdb.org/t/p/w600_and_h900_bestv2/" + alnum(27) + ".jpg"; }
    std::string channelLogo() { return "http://logos.megaplus-tv.example/picons/" + hex(16) + ".png"; }
    // An empty `kind` leaves the folder out, as for channels. Entry 7, a film in Matroska, ends in
    // "/100007.mkv".
    std::string streamUrl(std::string_view kind, qint64 id, std::string_view extension)
    {
        std::string url = "http://line.megaplus-tv.example:8080/";
        if (!kind.empty())
            url.append(kind).append("/");
        url += "carlos2291/Xk29fLm3/" + std::to_string(100000 + id);
        url.append(extension);
        return url;
    }

    // Draws the kind of a whole run, so these are shares of runs and not of entries. A channel-led
    // panel gives only 11 of 100 runs to series, yet they come to about 28 % of its entries,
    // because a series run averages 187 entries against 59.5 for the others. That shape draws no
    // round-the-clock channels.
    Kind pickKind()
    {
        const int roll = m_random.below(100);
        if (m_shape == PlaylistShape::liveHeavy)
            return roll < 42 ? Kind::live : roll < 85 ? Kind::film : roll < 96 ? Kind::series : Kind::radio;
        return roll < 14 ? Kind::live
               : roll < 16 ? Kind::roundTheClock
               : roll < 60 ? Kind::film
               : roll < 97 ? Kind::series
                           : Kind::radio;
    }

    std::string_view groupOf(Kind kind)
    {
        switch (kind) {
        case Kind::live:
            return m_random.pick(kLiveGroups);
        case Kind::roundTheClock:
            return m_random.pick(kTwentyFourSeven);
        case Kind::film:
            if (m_shape == PlaylistShape::liveHeavy) {
                const int count = int(kLiveHeavyFilmGroups.size());
                // With 15 groups the draw runs from 0 to 15, and 15 stands for the doubled group
                // as well, which so gets 2 chances in 16 while each other one has 1.
                const int pick = m_random.below(count + 1);
                return kLiveHeavyFilmGroups[size_t(pick == count ? kLiveHeavyDoubledFilmGroup : pick)];
            }
            return m_random.chance(90) ? m_random.pick(kMovieGroups) : m_random.pick(kMixedVodGroups);
        case Kind::series:
            return m_random.pick(kSeriesGroups);
        case Kind::radio:
            return m_random.pick(kRadioGroups);
        }
        // Not reached while every kind has its case above.
        return {};
    }

    // Writes one entry: an #EXTINF line, any option lines, then the address. `episodeName` is used
    // only for series; the other kinds build their names here. The kind's branch runs in full even
    // when a panel shape later replaces the id and picture, so those draws are spent all the same.
    void entry(qint64 id, Kind kind, const std::string &group, const std::string &episodeName)
    {
        Fields f;
        f.group = group;
        bool subtitle = false;
        if (kind == Kind::live) {
            f.name = std::string(f.group.substr(0, 2)) + ": " + std::string(m_random.pick(kLiveNames))
                     + std::string(m_random.pick(kQualities));
            // Event channels carry dates that are no film years (a channel-led panel
            // names its events apart).
            if (m_random.chance(15) && m_shape != PlaylistShape::liveHeavy)
                f.name += " | Jornada " + std::to_string(1 + m_random.below(38)) + " 2024";
            // A second draw from the names, unrelated to the channel's own, so many channels share
            // an id.
            f.tvgId = m_random.chance(70) ? std::string(m_random.pick(kLiveNames)).substr(0, 6) + ".es" : "";
            f.logo = channelLogo();
            f.url = streamUrl("", id, m_random.chance(50) ? ".ts" : "");
        } else if (kind == Kind::roundTheClock) {
            f.name = std::string(f.group.substr(5)) + " 24/7";
            f.logo = channelLogo();
            f.url = streamUrl("", id, ".ts");
        } else if (kind == Kind::film) {
            // Years run from 1950 to 2024, and about one film in five carries its year without
            // brackets.
            const std::string year = std::to_string(1950 + m_random.below(75));
            f.name = words(1 + m_random.below(4));
            f.name += m_random.chance(80) ? " (" + year + ")" : " " + year;
            if (m_random.chance(10))
                f.name += " [4K]";
            f.logo = vodLogo();
            f.url = streamUrl("movie", id, m_random.chance(70) ? ".mkv" : ".mp4");
            subtitle = m_random.chance(3);
        } else if (kind == Kind::series) {
            f.name = episodeName + std::string(m_random.pick(kEpisodeTitles));
            f.logo = vodLogo();
            f.url = streamUrl("series", id, m_random.chance(60) ? ".mkv" : ".mp4");
            subtitle = m_random.chance(2);
        } else {
            f.name = std::string(m_random.pick(kRadioNames)) + (m_random.chance(50) ? " Radio" : "");
            f.logo = channelLogo();
            f.url = "http://radio.megaplus-tv.example/stream/" + std::to_string(id) + ".mp3";
        }

        // Done before `tvgName` copies the name, so that the title and "tvg-name" show the same
        // extended text.
        if (m_shape == PlaylistShape::panel)
            makePanelOwn(id, kind, f);
        else if (m_shape == PlaylistShape::liveHeavy)
            makeLiveHeavyOwn(id, kind, f);

        const std::string duration = m_random.chance(90) ? "-1" : "0";
        const std::string tvgName = m_random.chance(5) ? "" : f.name;
        // Drawn for every entry, also when the shape settles the layout by itself. Otherwise about
        // 75 in 100 entries take the export order, 15 the community one and 10 the one with a
        // channel number.
        const int layout = m_random.below(100);
        put("#EXTINF:" + duration);
        if (!f.country.empty()) { // a channel of a channel-led panel: catch-up, country, language
            put(" tvg-id=\"" + f.tvgId + "\" tvg-name=\"" + tvgName + "\" tvg-logo=\"" + f.logo
                + "\" tvg-country=\"" + f.country + "\" tvg-language=\"" + f.language
                + "\" catchup=\"append\" catchup-days=\"" + std::to_string(1 + m_random.below(7)) + "\" group-title=\""
                + f.group + "\"");
        } else if (m_shape == PlaylistShape::liveHeavy || layout < 75) { // the panel export order
            put(" tvg-id=\"" + f.tvgId + "\" tvg-name=\"" + tvgName + "\" tvg-logo=\"" + f.logo + "\" group-title=\""
                + f.group + "\"");
        } else if (layout < 90) { // community lists: name first, extra attributes between
            put(" tvg-name=\"" + tvgName + "\" tvg-logo=\"" + f.logo + "\" tvg-id=\"" + f.tvgId
                + "\" tvg-country=\"ES\" tvg-language=\"" + std::string(m_random.pick(kLanguages)) + "\" group-title=\""
                + f.group + "\"");
        } else { // catch-up attributes and a channel number, group first
            put(" group-title=\"" + f.group + "\" tvg-chno=\"" + std::to_string(id % 1000) + "\" tvg-id=\"" + f.tvgId
                + "\" tvg-name=\"" + tvgName + "\" tvg-logo=\"" + f.logo
                + "\" catchup=\"default\" catchup-days=\"7\"");
        }
        // The comma ends the attributes; what follows up to the line end is the shown title, taken
        // from `f.name` whatever "tvg-name" holds.
        put(",");
        put(f.name);
        eol();
        // Option lines stand between the #EXTINF line and the address they apply to.
        if (m_random.chance(2)) {
            put("#EXTVLCOPT:http-user-agent=Mozilla/5.0 (SMART-TV; Linux; Tizen 6.0)");
            eol();
        }
        if (subtitle) {
            put("#EXTVLCOPT:sub-file=http://subs.megaplus-tv.example/" + std::to_string(id) + ".es.srt");
            eol();
        }
        put(f.url);
        eol();
    }

    // A panel's export: a longer title of the entry's own (its section's markers, year
    // or episode, kept where the title rules read them), a picture in a folder of its
    // own with a query string, and an id of its own.
    void makePanelOwn(qint64 id, Kind kind, Fields &f)
    {
        const std::string tag(m_random.pick(kPanelTags));
        // The additions go after the year or episode marker: "Noche (1987)" may become "Noche
        // (1987) | VOSE | Mar Lobo".
        if (kind == Kind::film || kind == Kind::series)
            f.name += " " + tag + " | " + words(2 + m_random.below(3));
        else
            f.name += " " + tag + " " + words(1 + m_random.below(2));
        const std::string country(m_random.pick(kPanelCountries));
        // The entry number in the middle makes the id differ even if the random letters repeat.
        f.tvgId = alnum(6) + "." + std::to_string(id) + "." + country;
        f.logo = "http://img.panel-tv.example:8080/images/" + alnum(10) + "/" + hex(32) + ".jpg?w=600&h=900&v="
                 + std::to_string(1600000000 + m_random.below(100000000));
    }

    // A channel-led panel's export: an accented title, an id and a picture address of the
    // entry's own (one folder, a query string with a token), and a channel's country
    // and language.
    void makeLiveHeavyOwn(qint64 id, Kind kind, Fields &f)
    {
        const std::string accented(m_random.pick(kAccented));
        if (kind == Kind::film || kind == Kind::series)
            f.name += " " + std::string(m_random.pick(kPanelTags)) + " | " + accented + " " + words(1 + m_random.below(2));
        else
            f.name += " " + accented;
        const std::string country(m_random.pick(kPanelCountries));
        f.tvgId = alnum(6) + "." + std::to_string(id) + "." + country;
        f.logo = "http://cdn.panel-tv.example:8080/images/" + hex(32) + ".png?token=" + alnum(24)
                 + "&expires=" + std::to_string(1700000000 + m_random.below(100000000));
        // Radio entries pass through here too but leave `country` empty, so they get the plain
        // attribute line.
        if (kind == Kind::live) {
            f.country = country;
            f.language = m_random.pick(kLanguages);
        }
    }

    Random m_random;
    std::string_view m_eol;
    qint64 m_oneGroupLeft = 0;
    PlaylistShape m_shape = PlaylistShape::provider;
    QByteArray m_out;
};

} // namespace

QByteArray generatePlaylist(const PlaylistGenOptions &options)
{
    return Writer(options).run(options.entries);
}

} // namespace tesk::testing
