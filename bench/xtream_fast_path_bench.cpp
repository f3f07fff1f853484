// The Xtream Codes fast way against a loopback panel with 50,000 live streams in 200
// categories and 50,000 films in 300 (the M3U export answers 404): the load until its
// result, and for comparison the catalogue mapping alone run on the UI thread.
//
// The parse of a panel's answers, the way answers are read now (bounded, linear:
// BM_ParseAnswer/.../1) and the way they were read before (json::parse: .../0): 15,000
// channels, one stream holding an object of 150,000 members, one stream with a member
// nested 200,000 levels deep. BM_LargestAnswer: the peak memory of the largest stream
// lists the bounds let through, of real shape and of the costliest shapes.
//
// Counters: ui_stall_ms is the longest time the event loop of the calling (UI) thread
// was kept from running, measured by a 1 ms heartbeat (mean over the iterations;
// ui_stall_max_ms the longest); peak_rss_MB the peak resident memory of the process
// during the benchmark.
#include "content/account/playlist_account_store.h"
#include "content/sources/m3u_content_source_adapter.h"
#include "content/sources/xtream_api_client.h"
#include "content/sources/xtream_catalog_mapper.h"
#include "content/sources/xtream_content_source_adapter.h"
#include "content/network/http_fetcher.h"
#include "content/network/json_answer.h"
#include "platform/storage/secure_store.h"
#include "support/bench_support.h"
#include "support/loopback_server.h"
#include "support/stall_meter.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tesk;
using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::Reply;
using testing::peakMemoryMb;
using testing::resetPeakMemory;
using testing::runToEnd;

constexpr int kLiveStreams = 50'000;
constexpr int kLiveCategories = 200;
constexpr int kFilms = 50'000;
constexpr int kFilmCategories = 300;

Json categories(int count, int firstId)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"category_id", std::to_string(firstId + i)}, {"category_name", "Category " + std::to_string(i)}});
    return list;
}

Json liveStreams()
{
    Json list = Json::array();
    for (int i = 1; i <= kLiveStreams; ++i)
        list.push_back({{"num", i}, {"name", "Channel " + std::to_string(i) + " HD"}, {"stream_type", "live"},
                        {"stream_id", i}, {"stream_icon", "http://img.example.com/logo/" + std::to_string(i) + ".png"},
                        {"epg_channel_id", "ch" + std::to_string(i) + ".tv"}, {"added", "1700000000"},
                        {"category_id", std::to_string(1 + i % kLiveCategories)}, {"tv_archive", 0}});
    return list;
}

Json films()
{
    Json list = Json::array();
    for (int i = 1; i <= kFilms; ++i)
        list.push_back({{"num", i}, {"name", "Film number " + std::to_string(i) + " (2019)"}, {"stream_type", "movie"},
                        {"stream_id", 100000 + i}, {"stream_icon", "http://img.example.com/p/" + std::to_string(i) + ".jpg"},
                        {"rating", "7.1"}, {"rating_5based", 3.6}, {"added", "1700000000"},
                        {"category_id", std::to_string(1000 + i % kFilmCategories)}, {"container_extension", "mkv"},
                        {"plot", "A story about film " + std::to_string(i) + "."}, {"year", "2019"}});
    return list;
}

struct PanelData {
    QByteArray liveCategories = json::dump(categories(kLiveCategories, 1));
    QByteArray live = json::dump(liveStreams());
    QByteArray filmCategories = json::dump(categories(kFilmCategories, 1000));
    QByteArray film = json::dump(films());
};

const PanelData &panelData()
{
    static const PanelData data;
    return data;
}

class NoFreeCatalog final : public FreeCatalogAppender {
public:
    bool isFreeCatalogUrl(const QString &) const override { return false; }
    QCoro::Task<std::optional<QString>> bundledM3u() const override { co_return std::nullopt; }
    QCoro::Task<QString> appendFreeCatalog(QString body, QString) const override { co_return body; }
    QCoro::Task<QByteArray> appendFreeCatalogUtf8(QByteArray body, QString) const override
    {
        co_return body;
    }
};

struct Panel {
    LoopbackServer server;
    Panel()
    {
        server.on("GET", QStringLiteral("/player_api.php"), [](const RecordedRequest &request) {
            const PanelData &data = panelData();
            const QString action = request.queryValue(u"action");
            if (action == QLatin1String("get_live_categories"))
                return Reply::json(data.liveCategories);
            if (action == QLatin1String("get_live_streams"))
                return Reply::json(data.live);
            if (action == QLatin1String("get_vod_categories"))
                return Reply::json(data.filmCategories);
            if (action == QLatin1String("get_vod_streams"))
                return Reply::json(data.film);
            return Reply::json(R"({"user_info":{"auth":1}})");
        });
        server.on("GET", QStringLiteral("/get.php"), Reply::statusOnly(404));
    }
};

void BM_FastLoad(benchmark::State &state)
{
    Panel panel;
    InMemorySecureStore secrets;
    SecureStore::setInstance(&secrets);
    PlaylistAccountStore accounts;
    auto m3u = std::make_shared<M3uContentSourceAdapter>(M3uContentSourceAdapter::Services{
        {}, std::make_shared<NoFreeCatalog>(), &accounts, nullptr});
    XtreamContentSourceAdapter adapter(m3u);
    ContentSourceProfile profile;
    profile.id = QStringLiteral("bench");
    profile.type = ContentSourceType::xtream;
    profile.serverUrl = panel.server.baseUrl();
    profile.username = QStringLiteral("user");
    profile.password = QStringLiteral("pass");

    resetPeakMemory();
    qint64 stallSum = 0, stallMax = 0;
    for (auto _ : state) {
        testing::StallMeter stall;
        stall.start();
        const ContentSourceLoadResult result = runToEnd(adapter.load(profile));
        stall.stop();
        if (!result.library || result.library->ch.size() != kLiveCategories || result.library->mo.size() != kFilmCategories)
            state.SkipWithError("the fast way did not map the panel");
        stallSum += stall.longestGapMs();
        stallMax = qMax(stallMax, stall.longestGapMs());
    }
    state.counters["ui_stall_ms"] = benchmark::Counter(double(stallSum), benchmark::Counter::kAvgIterations);
    state.counters["ui_stall_max_ms"] = double(stallMax);
    state.counters["peak_rss_MB"] = peakMemoryMb();
    // Let the background export (404) and account detection end before the panel goes.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    SecureStore::setInstance(nullptr);
}
BENCHMARK(BM_FastLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FetchOneList(benchmark::State &state)
{
    Panel panel;
    const QString url = panel.server.baseUrl() + QStringLiteral("/player_api.php?username=u&password=p&action=get_vod_streams");
    qint64 stallMax = 0;
    for (auto _ : state) {
        testing::StallMeter stall;
        stall.start();
        HttpFetcher::JsonReply list = runToEnd(HttpFetcher::readJson(url, {}, JsonAnswer::kCatalog));
        stall.stop();
        stallMax = qMax(stallMax, stall.longestGapMs());
        state.PauseTiming();
        list.value.reset();
        state.ResumeTiming();
    }
    state.counters["ui_stall_max_ms"] = double(stallMax);
}
BENCHMARK(BM_FetchOneList)->Unit(benchmark::kMillisecond)->Iterations(3);

// A panel's live stream list of `count` channels.
QByteArray channelList(int count)
{
    QByteArray list = "[";
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        list += QByteArray(i > 1 ? "," : "") + R"j({"num":)j" + n + R"j(,"name":"Channel )j" + n
                + R"j( HD","stream_type":"live","stream_id":)j" + n + R"j(,"stream_icon":"http://img.example.com/logo/)j" + n
                + R"j(.png","epg_channel_id":"ch)j" + n + R"j(.tv","added":"1700000000","category_id":")j"
                + QByteArray::number(1 + i % kLiveCategories) + R"j(","tv_archive":0})j";
    }
    return list + "]";
}

// A panel's film list of `count` films as real panels write them.
QByteArray filmList(int count)
{
    QByteArray list;
    list.reserve(qsizetype(count) * 420);
    list += '[';
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray category = QByteArray::number(1000 + i % kFilmCategories);
        list += QByteArray(i > 1 ? "," : "") + R"j({"num":)j" + n + R"j(,"name":"Film number )j" + n
                + R"j( - A Longer Title Here (2019)","stream_type":"movie","stream_id":)j" + QByteArray::number(100000 + i)
                + R"j(,"stream_icon":"https://image.tmdb.org/t/p/w600_and_h900_bestv2/)j" + n.rightJustified(22, '0')
                + R"j(.jpg","rating":"7.1","rating_5based":3.6,"tmdb":")j" + QByteArray::number(50000 + i)
                + R"j(","trailer":"","added":"1700000000","is_adult":0,"category_id":")j" + category
                + R"j(","category_ids":[)j" + category + R"j(],"container_extension":"mkv","custom_sid":null,"direct_source":""})j";
    }
    return list + ']';
}

// One stream whose "extra" member is an object of 150,000 members.
QByteArray wideStream()
{
    QByteArray members;
    for (int i = 0; i < 150'000; ++i)
        members += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":0";
    return R"([{"stream_id":1,"name":"One","category_id":"1","extra":{)" + members + "}}]";
}

// One stream whose "category_id" is 200,000 lists inside each other.
QByteArray deepStream()
{
    return R"([{"stream_id":1,"name":"One","category_id":)" + QByteArray(200'000, '[') + QByteArray(200'000, ']') + "}]";
}

const QByteArray &answerOfCase(int index)
{
    static const QByteArray answers[] = {channelList(15'000), wideStream(), deepStream()};
    return answers[index];
}

// The fetcher's read of a JSON answer before (UTF-8 checked, json::parse) and now.
std::optional<Json> parsedAnswer(const QByteArray &bytes, bool bounded)
{
    if (bounded)
        return JsonAnswer::parse(bytes, JsonAnswer::kCatalog, JsonAnswer::Utf8::Repair).value;
    return json::parse(bytes);
}

// Arguments: the answer (0: 15,000 channels, 1: one object of 150,000 members, 2: a
// member 200,000 levels deep), the read (0: before, 1: now).
void BM_ParseAnswer(benchmark::State &state)
{
    const QByteArray &answer = answerOfCase(int(state.range(0)));
    const bool bounded = state.range(1) == 1;
    bool parsed = false;
    for (auto _ : state) {
        std::optional<Json> value = parsedAnswer(answer, bounded);
        parsed = value.has_value();
        state.PauseTiming();
        value.reset();
        state.ResumeTiming();
    }
    state.counters["answer_MB"] = double(answer.size()) / 1e6;
    state.counters["parsed"] = parsed ? 1 : 0;
}
BENCHMARK(BM_ParseAnswer)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The largest stream lists the catalogue bounds let through, parsed now and (for the
// same text) before: 0, 300,000 films of real shape; 1, empty lists as many as the
// tree's bound took before its estimate followed the allocator (refused partway now);
// 2, one stream whose member is an object of as many members as the text's bound
// holds (read now only: the plain parse looks every key up among those before it).
// The value is let go inside the measure, as its reader lets it go.
void BM_LargestAnswer(benchmark::State &state)
{
    const int shape = int(state.range(0));
    const bool bounded = state.range(1) == 1;
    QByteArray answer;
    if (shape == 0) {
        answer = filmList(300'000);
    } else if (shape == 1) {
        answer = '[' + QByteArray("[],").repeated(JsonAnswer::kCatalog.maxTreeBytes / 56 - 100'000) + "0]";
    } else {
        answer = R"([{"stream_id":1,"extra":{)";
        for (qint64 i = 0; answer.size() < JsonAnswer::kCatalog.maxBytes - 32; ++i)
            answer += (i ? ",\"" : "\"") + QByteArray::number(i, 16) + "\":0";
        answer += "}}]";
    }
    resetPeakMemory();
    const double before = peakMemoryMb();
    bool parsed = false;
    for (auto _ : state) {
        std::optional<Json> value = parsedAnswer(answer, bounded);
        parsed = value.has_value();
    }
    state.counters["answer_MB"] = double(answer.size()) / 1e6;
    state.counters["parsed"] = parsed ? 1 : 0;
    state.counters["peak_rss_MB"] = peakMemoryMb();
    state.counters["peak_growth_MB"] = peakMemoryMb() - before;
}
BENCHMARK(BM_LargestAnswer)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The mapping alone, on the UI thread: what the fast way would stall without its worker.
void BM_MappingOnUiThread(benchmark::State &state)
{
    const PanelData &data = panelData();
    const auto parse = [](const QByteArray &text) {
        std::vector<Json> out;
        std::optional<Json> parsed = json::parse(text);
        for (Json &element : *parsed)
            out.push_back(std::move(element));
        return out;
    };
    const std::vector<Json> liveCategories = parse(data.liveCategories);
    const std::vector<Json> live = parse(data.live);
    const std::vector<Json> filmCategories = parse(data.filmCategories);
    const std::vector<Json> film = parse(data.film);
    const XtreamApiClient client(QStringLiteral("http://panel.example.com"), QStringLiteral("user"), QStringLiteral("pass"));
    resetPeakMemory();
    for (auto _ : state) {
        state.PauseTiming();
        auto a = liveCategories, b = live, c = filmCategories, d = film;
        state.ResumeTiming();
        const ContentLibrary library = XtreamCatalogMapper::buildLiveAndMovies(client, std::move(a), std::move(b),
                                                                               std::move(c), std::move(d));
        benchmark::DoNotOptimize(library.ch.size());
    }
    state.counters["peak_rss_MB"] = peakMemoryMb();
}
BENCHMARK(BM_MappingOnUiThread)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.perf=false\ntesk.debug=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    panelData(); // built once, outside every measurement
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
