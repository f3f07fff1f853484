#include "platform/json/large_json.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tesk::json {

namespace {

// Builds the document from the parser's events as nlohmann's own DOM builder does,
// except that an object of more than a few members finds its keys through a hash.
// With bounds it stops at the first value past them.
//
// The tree's estimate follows the allocator, since the costliest documents are those
// whose memory the plain sum of their values misses: a container's elements live in
// one block (array_t and object_t are both vectors) that doubles as it fills, the old
// block and the new one both held while the elements move; a large object's key
// index holds a node for each key and an array of buckets (also doubled) until the
// object is closed; and nlohmann's destructor moves a container's elements onto a
// stack of its own before it frees them, so letting the tree go costs a place on that
// stack for each element of its largest container. A closed object's block is cut to
// its members, so a real catalogue's objects keep no room they do not use.
class LinearDomBuilder {
public:
    LinearDomBuilder() = default;
    // `textSize`: the text the tree is read from, held beside it while it is built.
    LinearDomBuilder(const Bounds &bounds, qsizetype textSize)
        : m_bounds(bounds), m_treeBytes(sizeof(Json) + std::size_t(textSize))
    {
    }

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
        std::optional<std::size_t> at;
        if (!find(open, members, name, at))
            return false;
        if (at) {
            m_member = &(members.begin() + std::ptrdiff_t(*at))->second; // first place, last value
            return true;
        }
        if (!roomForOneMore(members, kMemberBytes) || !charge(textBytes(name.size())))
            return false;
        members.emplace_back(name, nullptr);
        if (open.index && !indexKey(open, name, members.size() - 1))
            return false;
        m_member = &members.back().second;
        return true;
    }
    bool end_object()
    {
        Open &open = m_open.back();
        Json::object_t &members = open.value->get_ref<Json::object_t &>();
        if (members.size() < members.capacity()) {
            // The cut block is taken before the old one goes.
            const std::size_t held = members.capacity() * kMemberBytes;
            if (!charge(members.size() * kMemberBytes))
                return false;
            members.shrink_to_fit();
            m_treeBytes -= held;
        }
        // The index goes with the object's closing.
        m_treeBytes -= open.indexBytes + open.bucketBytes;
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_array()
    {
        m_open.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error)
    {
        m_failed = true;
        m_numberTooLarge = error.id == kNumberOverflow;
        return false;
    }

    bool failed() const { return m_failed; }
    // Whether the text failed at a number no double holds.
    bool numberTooLarge() const { return m_numberTooLarge; }
    Refusal refusal() const { return m_refusal; }
    Json take() { return std::move(m_root); }

private:
    // The parser's error for a number past a double's range.
    static constexpr int kNumberOverflow = 406;
    // The allocator's own bytes beside each block it hands out.
    static constexpr std::size_t kBlockBytes = 16;
    // Text up to this length lives inside its string (no block of its own).
    static constexpr std::size_t kInlineText = 15;
    static constexpr std::size_t kElementBytes = sizeof(Json);
    static constexpr std::size_t kMemberBytes = sizeof(Json::object_t::value_type);
    // A node of a key index: the key, its place, the link to the next node and the key's hash.
    static constexpr std::size_t kIndexNodeBytes = sizeof(std::string) + 3 * sizeof(std::size_t) + kBlockBytes;
    // The destructor's stack may double while it fills: two places an element.
    static constexpr std::size_t kReleaseBytes = 2 * sizeof(Json);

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

    // Counts the block of a container about to take one more element: when it is full,
    // the doubled block (the full one still held while the elements move), and the
    // element's place on the destructor's stack once the container is the largest.
    template <typename Block>
    bool roomForOneMore(const Block &block, std::size_t slotBytes)
    {
        if (block.size() + 1 > m_largest) {
            if (!charge(kReleaseBytes))
                return false;
            m_largest = block.size() + 1;
        }
        if (block.size() < block.capacity())
            return true;
        const std::size_t held = block.capacity() * slotBytes;
        if (!charge(std::max<std::size_t>(1, 2 * block.capacity()) * slotBytes))
            return false;
        m_treeBytes -= held;
        return true;
    }

    bool open(Json::value_t type)
    {
        if (m_bounds && qsizetype(m_open.size()) >= m_bounds->maxDepth) {
            m_refusal = Refusal::TooDeep;
            return false;
        }
        // The container's vector lives in a block of its own.
        if (!charge(sizeof(Json::array_t) + kBlockBytes))
            return false;
        Json *container = place(Json(type));
        if (!container)
            return false;
        m_open.push_back(Open{container, nullptr, 0, 0});
        return true;
    }

    // Up to this many members an object's keys are compared one by one.
    static constexpr std::size_t kLinearMembers = 16;

    struct Open {
        Json *value; // the object or array being filled
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index; // key -> member, for large objects
        std::size_t indexBytes;  // what the index's nodes were counted at
        std::size_t bucketBytes; // and its bucket array
    };

    // Adds a key to the object's index, counting its node and, when the index is due to
    // grow, its new bucket array beside the old one.
    bool indexKey(Open &open, const std::string &name, std::size_t at)
    {
        auto &index = *open.index;
        const bool grows = float(index.size() + 1) > float(index.bucket_count()) * index.max_load_factor();
        // The next bucket count is a prime a little over twice the last.
        const std::size_t ahead = grows ? (2 * index.bucket_count() + index.bucket_count() / 8 + 16) * sizeof(void *) : 0;
        const std::size_t node = kIndexNodeBytes + textBytes(name.size());
        if (!charge(node + ahead))
            return false;
        index.emplace(name, at);
        // The array counted ahead gives way to the one the index now holds, the old one gone.
        const std::size_t buckets = index.bucket_count() * sizeof(void *);
        m_treeBytes = m_treeBytes - ahead - open.bucketBytes + buckets;
        open.bucketBytes = buckets;
        open.indexBytes += node;
        return true;
    }

    // Whether `name` is a member of the object being filled (its place in `at`); false
    // only when building its index passed the bound.
    bool find(Open &open, const Json::object_t &members, const std::string &name, std::optional<std::size_t> &at)
    {
        if (!open.index) {
            for (std::size_t i = 0; i < members.size(); ++i)
                if ((members.begin() + std::ptrdiff_t(i))->first == name) {
                    at = i;
                    return true;
                }
            if (members.size() < kLinearMembers)
                return true;
            open.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            for (std::size_t i = 0; i < members.size(); ++i)
                if (!indexKey(open, (members.begin() + std::ptrdiff_t(i))->first, i))
                    return false;
            return true;
        }
        const auto found = open.index->find(name);
        if (found != open.index->end())
            at = found->second;
        return true;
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
            if (!roomForOneMore(container->get_ref<Json::array_t &>(), kElementBytes))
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
    bool m_numberTooLarge = false;
    Refusal m_refusal = Refusal::None;
    std::size_t m_treeBytes = sizeof(Json); // the root
    std::size_t m_largest = 0;              // elements of the largest container
};

bool isBlank(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

bool continuesNumber(char byte)
{
    return (byte >= '0' && byte <= '9') || byte == '.' || byte == 'e' || byte == 'E' || byte == '+' || byte == '-';
}

// Whether a number's text has a value past a double's range, which the parser refuses
// (it reads a value too small for a double as zero).
bool tooLargeForDouble(std::string_view number)
{
    double value = 0;
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc::result_out_of_range)
        return false;
    // from_chars says the same of a value too small: told apart by where the first
    // significant digit stands against the point, moved by the exponent.
    const std::size_t exponentAt = std::min(number.find_first_of("eE"), number.size());
    const std::string_view digits = number.substr(0, exponentAt);
    const std::size_t point = std::min(digits.find('.'), digits.size());
    const std::size_t first = digits.find_first_of("123456789");
    if (first == std::string_view::npos)
        return false;
    const long long magnitude = first < point ? (long long)(point - first) - 1 : -(long long)(first - point);
    // An exponent of more digits than a double's range needs is held at a bound.
    constexpr long long kExponentBound = 1'000'000'000'000;
    long long exponent = 0;
    bool negative = false;
    for (std::size_t at = exponentAt + 1; at < number.size(); ++at) {
        const char byte = number[at];
        if (byte == '-')
            negative = true;
        else if (byte >= '0' && byte <= '9')
            exponent = std::min(kExponentBound, exponent * 10 + (byte - '0'));
    }
    return magnitude + (negative ? -exponent : exponent) >= 0;
}

// Drops each element of the text's outermost array that holds a number too large for
// a double, in place (the text only shrinks); false, with the text unchanged, when the
// outermost value is no array. Nothing else is checked: the parse that follows does.
bool dropElementsWithTooLargeNumbers(QByteArray &text)
{
    const qsizetype size = text.size();
    qsizetype read = 0;
    while (read < size && isBlank(text[read]))
        ++read;
    if (read == size || text[read] != '[')
        return false;
    char *const data = text.data();
    qsizetype write = ++read;
    const auto copy = [&](qsizetype end) {
        std::memmove(data + write, data + read, std::size_t(end - read));
        write += end - read;
        read = end;
    };
    qsizetype depth = 1;
    qsizetype elementAt = write; // where the element (or the comma before it) was written
    bool anyKept = false;
    bool tooLarge = false;
    while (read < size && depth > 0) {
        const char byte = data[read];
        if (byte == '"') {
            qsizetype end = read + 1;
            while (end < size && data[end] != '"')
                end += data[end] == '\\' ? 2 : 1;
            copy(std::min(end + 1, size));
        } else if (byte == '-' || (byte >= '0' && byte <= '9')) {
            qsizetype end = read + 1;
            while (end < size && continuesNumber(data[end]))
                ++end;
            tooLarge = tooLarge || tooLargeForDouble(std::string_view(data + read, std::size_t(end - read)));
            copy(end);
        } else if (depth == 1 && (byte == ',' || byte == ']')) {
            if (tooLarge)
                write = elementAt;
            else
                anyKept = true;
            tooLarge = false;
            elementAt = write;
            ++read;
            // The first element kept has no comma before it.
            if (byte == ']' || anyKept)
                data[write++] = byte;
            if (byte == ']')
                depth = 0;
        } else {
            if (byte == '[' || byte == '{')
                ++depth;
            else if (byte == ']' || byte == '}')
                --depth;
            copy(read + 1);
        }
    }
    copy(size);
    text.truncate(write);
    return true;
}

} // namespace

std::optional<Json> parseLarge(const QByteArray &bytes)
{
    LinearDomBuilder builder;
    const bool parsed = Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &builder);
    if (!parsed || builder.failed())
        return std::nullopt;
    return builder.take();
}

namespace {

BoundedParse parseWithin(const QByteArray &bytes, const Bounds &bounds, bool *numberTooLarge = nullptr)
{
    if (bytes.size() > bounds.maxBytes)
        return {std::nullopt, Refusal::TooLarge};
    LinearDomBuilder builder(bounds, bytes.size());
    const bool parsed = Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &builder);
    if (builder.refusal() != Refusal::None)
        return {std::nullopt, builder.refusal()};
    if (!parsed || builder.failed()) {
        if (numberTooLarge)
            *numberTooLarge = builder.numberTooLarge();
        return {std::nullopt, Refusal::Malformed};
    }
    return {builder.take(), Refusal::None};
}

} // namespace

BoundedParse parseBounded(const QByteArray &bytes, const Bounds &bounds)
{
    return parseWithin(bytes, bounds);
}

BoundedParse parseBoundedList(QByteArray bytes, const Bounds &bounds)
{
    bool numberTooLarge = false;
    BoundedParse parsed = parseWithin(bytes, bounds, &numberTooLarge);
    // Such a number is rare: the text is read a second time only when there is one.
    if (!numberTooLarge || !dropElementsWithTooLargeNumbers(bytes))
        return parsed;
    return parseWithin(bytes, bounds);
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
