#include "platform/json/large_json.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tesk::json {

namespace {

// Builds the document from the parser's events as nlohmann's own DOM builder does,
// except that an object of more than a few members finds its keys through a hash.
// With bounds it stops at the first value past them.
class LinearDomBuilder {
public:
    LinearDomBuilder() = default;
    explicit LinearDomBuilder(const Bounds &bounds) : m_bounds(bounds) {}

    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t &) { return put(Json(value)); }
    bool string(string_t &value)
    {
        return charge(sizeof(string_t) + kBlockBytes + textBytes(value.size())) && put(Json(value));
    }
    bool binary(binary_t &value) { return put(Json::binary(value)); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool key(string_t &name)
    {
        Open &open = m_open.back();
        Json::object_t &members = open.value->get_ref<Json::object_t &>();
        if (const std::optional<std::size_t> at = find(open, members, name)) {
            m_member = &(members.begin() + std::ptrdiff_t(*at))->second; // first place, last value
            return true;
        }
        if (!charge(sizeof(Json::object_t::value_type) + textBytes(name.size())))
            return false;
        members.emplace_back(name, nullptr);
        if (open.index)
            open.index->emplace(name, members.size() - 1);
        m_member = &members.back().second;
        return true;
    }
    bool end_object()
    {
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_array()
    {
        m_open.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        m_failed = true;
        return false;
    }

    bool failed() const { return m_failed; }
    Refusal refusal() const { return m_refusal; }
    Json take() { return std::move(m_root); }

private:
    // The allocator's own bytes beside each block it hands out.
    static constexpr std::size_t kBlockBytes = 16;
    // Text up to this length lives inside its string (no block of its own).
    static constexpr std::size_t kInlineText = 15;

    static std::size_t textBytes(std::size_t length) { return length > kInlineText ? length + 1 + kBlockBytes : 0; }

    // Counts what the next value costs; false, and the refusal, past the bound.
    bool charge(std::size_t bytes)
    {
        m_treeBytes += bytes;
        if (!m_bounds || qint64(m_treeBytes) <= m_bounds->maxTreeBytes)
            return true;
        m_refusal = Refusal::TreeTooLarge;
        return false;
    }

    bool open(Json::value_t type)
    {
        if (m_bounds && qsizetype(m_open.size()) >= m_bounds->maxDepth) {
            m_refusal = Refusal::TooDeep;
            return false;
        }
        // The container's members live in a block of their own (array_t and object_t are both vectors).
        if (!charge(sizeof(Json::array_t) + kBlockBytes))
            return false;
        Json *container = place(Json(type));
        if (!container)
            return false;
        m_open.push_back(Open{container, nullptr});
        return true;
    }

    // Up to this many members an object's keys are compared one by one.
    static constexpr std::size_t kLinearMembers = 16;

    struct Open {
        Json *value; // the object or array being filled
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index; // key -> member, for large objects
    };

    static std::optional<std::size_t> find(Open &open, const Json::object_t &members, const std::string &name)
    {
        if (!open.index) {
            for (std::size_t i = 0; i < members.size(); ++i)
                if ((members.begin() + std::ptrdiff_t(i))->first == name)
                    return i;
            if (members.size() < kLinearMembers)
                return std::nullopt;
            open.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            open.index->reserve(members.size() * 2);
            for (std::size_t i = 0; i < members.size(); ++i)
                open.index->emplace((members.begin() + std::ptrdiff_t(i))->first, i);
            return std::nullopt;
        }
        const auto found = open.index->find(name);
        return found == open.index->end() ? std::nullopt : std::optional<std::size_t>(found->second);
    }

    // Puts a value where the document expects the next one; returns where it went. A
    // container's elements never move while one of its members is being filled: only
    // the innermost open container grows.
    Json *place(Json value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json *container = m_open.back().value;
        if (container->is_array()) {
            // An element's place (a member's was counted with its key).
            if (!charge(sizeof(Json)))
                return nullptr;
            container->get_ref<Json::array_t &>().push_back(std::move(value));
            return &container->get_ref<Json::array_t &>().back();
        }
        *m_member = std::move(value);
        return m_member;
    }
    bool put(Json value) { return place(std::move(value)) != nullptr; }

    std::optional<Bounds> m_bounds;
    Json m_root;
    std::vector<Open> m_open;
    Json *m_member = nullptr;
    bool m_failed = false;
    Refusal m_refusal = Refusal::None;
    std::size_t m_treeBytes = sizeof(Json); // the root
};

} // namespace

std::optional<Json> parseLarge(const QByteArray &bytes)
{
    LinearDomBuilder builder;
    const bool parsed = Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &builder);
    if (!parsed || builder.failed())
        return std::nullopt;
    return builder.take();
}

BoundedParse parseBounded(const QByteArray &bytes, const Bounds &bounds)
{
    if (bytes.size() > bounds.maxBytes)
        return {std::nullopt, Refusal::TooLarge};
    LinearDomBuilder builder(bounds);
    const bool parsed = Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &builder);
    if (builder.refusal() != Refusal::None)
        return {std::nullopt, builder.refusal()};
    if (!parsed || builder.failed())
        return {std::nullopt, Refusal::Malformed};
    return {builder.take(), Refusal::None};
}

QString refusalText(Refusal refusal, const Bounds &bounds)
{
    constexpr qint64 kMiB = 1024 * 1024;
    switch (refusal) {
    case Refusal::None: return QString();
    case Refusal::Malformed: return QStringLiteral("not JSON");
    case Refusal::TooLarge: return QStringLiteral("larger than %1 MiB").arg(bounds.maxBytes / kMiB);
    case Refusal::TreeTooLarge: return QStringLiteral("over %1 MiB once read").arg(bounds.maxTreeBytes / kMiB);
    case Refusal::TooDeep: return QStringLiteral("nested deeper than %1 levels").arg(bounds.maxDepth);
    }
    return QString();
}

} // namespace tesk::json
