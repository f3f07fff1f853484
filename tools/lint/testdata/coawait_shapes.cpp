// Shapes for tools/lint/check-coawait-lambdas --self-test: every line marked
// "refuse" must be reported, and nothing else. Never compiled.
#include <QCoro/QCoroTask>

namespace fixture {

struct Record {
    QString name;
    QByteArray payload;
};

template <typename T>
struct Boxed {
    T value;
};

struct Built {
    Built(QString n) : name(std::move(n)) {}
    QString name;
};

class Open {
public:
    QString name;
};

class Closed {
    QString name;
};

QCoro::Task<> shapes(Store &store, QString text, Record kept)
{
    // Refused: a capturing lambda or an aggregate temporary anywhere in a statement
    // that awaits.
    co_await runInWorker([text] { return text.size(); }); // refuse
    co_await runInWorker([&] { return text.size(); }); // refuse
    co_await runInWorker([text = std::move(text)]() mutable { return text.size(); }); // refuse
    co_await store.save(Record{text, {}}); // refuse
    co_await store.save(fixture::Record{text, {}}); // refuse
    co_await store.save(Boxed<QString>{text}); // refuse
    co_await store.save(Open{text}); // refuse
    co_await store.save(std::array<QString, 2>{text, text}); // refuse
    const int size = co_await runInWorker(
            [text]() -> int { // refuse
                return text.size();
            });
    const auto saved = co_await store.saveAll(
            kept,
            text,
            Record{ // refuse
                    .name = text,
                    .payload = {},
            });
    co_await store.saveWith(kept, // the lambda three lines down
                            text,
                            size,
                            [text](const Record &r) { return r.name == text; }); // refuse
    const bool both = store.use(Record{text, {}}, co_await store.ready()); // refuse
    const int later = store.count(co_await store.ready(), [kept] { return kept; }); // refuse
    co_return co_await store.find(Record{text, {}}); // refuse
    if (co_await store.ready()) { // refuse
    }
    while (!co_await store.ready()) { // refuse
    }
    detach([&store, text]() -> QCoro::Task<> {
        co_await store.save(Record{text, {}}); // refuse
    }(), "save");
}

QCoro::Task<> accepted(Store &store, QString text, Record kept)
{
    // Accepted: values named first, classes with a constructor, lambdas that capture
    // nothing, lambdas and aggregates in statements that do not await.
    auto job = [text] { return text.size(); };
    co_await runInWorker(std::move(job));
    Record record{text, {}};
    co_await store.save(std::move(record));
    auto boxed = Boxed<QString>{text};
    co_await store.save(std::move(boxed));
    co_await store.save(Built{text});
    co_await store.save(Closed{});
    co_await store.save(QStringList{text, text});
    co_await store.save(QString{});
    co_await runInWorker([] { return 1; });
    const Record found{co_await store.find(kept)};
    co_await store.save(values[index](text));
    auto [name, payload] = co_await store.load(kept);
    store.onSaved([text] { return text; });
    // A detached coroutine lambda: the statement that holds it does not await.
    detach([&store, text]() -> QCoro::Task<> {
        auto again = [text] { return text; };
        co_await runInWorker(std::move(again));
    }(), "save");
    const QString quoted = "co_await runInWorker([text] { })";
    const QString raw = R"(co_await store.save(Record{text, {}}))";
    // co_await runInWorker([text] { return text; });
    co_return;
}

} // namespace fixture
