#include "playlist/index/lazy_section_cache.h"

#include "content/models/content_hash.h"
#include "content/models/entry_text_bounds.h"
#include "platform/async/async.h"
#include "platform/storage/safe_file.h"
#include "platform/json/simdjson_values.h"
#include "platform/text/text_bound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QVarLengthArray>

#include <simdjson.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <limits>

namespace tesk {

namespace {

// Bodies are encoded and written in pieces of this many UTF-16 units, so a large
// body never exists twice in memory as a whole.
constexpr qsizetype kBodyWriteChunkChars = 1 << 20;

QMutex g_directoryMutex;
QString g_directoryOverride;

const QString kManifestPrefix = QStringLiteral("tesk_manifest_");
const QString kSectionPrefix = QStringLiteral("tesk_section_");
const QString kRawBodyPrefix = QStringLiteral("tesk_rawm3u_");
const QString kBodyCharsPrefix = QStringLiteral("tesk_bodychars_");

bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    return SafeFile::writeAtomically(path, bytes, SafeFile::OwnerOnly);
}

// A file written piece by piece under a temporary name beside its path (owner-only
// from its creation) and renamed over the path once complete, so no reader ever
// sees it half-written. A plain descriptor, no Qt object: the pieces are written
// by workers, one at a time, while the UI thread prepares the next.
class PrivateFileStream {
public:
    explicit PrivateFileStream(QString path) : m_path(std::move(path)) {}
    ~PrivateFileStream() { discard(); }
    PrivateFileStream(const PrivateFileStream &) = delete;
    PrivateFileStream &operator=(const PrivateFileStream &) = delete;

    bool open()
    {
        if (!SafeFile::ensurePrivateDir(QFileInfo(m_path).absolutePath()))
            return false;
        QByteArray name = QFile::encodeName(m_path) + ".XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC); // created with mode 0600
        if (m_fd < 0)
            return false;
        m_tempName = name;
        return true;
    }

    bool append(QByteArrayView bytes)
    {
        const char *data = bytes.data();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(m_fd, data, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            left -= written;
        }
        return true;
    }

    // Syncs the file to the device and puts it in place, the folder synced after the
    // rename so a power cut keeps the new file; false (and no file at the path
    // changed) on failure.
    bool commit()
    {
        if (m_fd < 0)
            return false;
        const bool synced = ::fsync(m_fd) == 0;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        if (!synced || !closed || std::rename(m_tempName.constData(), QFile::encodeName(m_path).constData()) != 0)
            return false;
        m_tempName.clear();
        SafeFile::syncFolder(QFileInfo(m_path).absolutePath());
        return true;
    }

    void discard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        if (!m_tempName.isEmpty())
            ::unlink(m_tempName.constData());
        m_tempName.clear();
    }

private:
    QString m_path;
    QByteArray m_tempName;
    int m_fd = -1;
};

// The entry object, byte for byte what json::dump(entryToJson(entry, true)) writes
// (same keys, order and escapes), written straight into the output. Section files
// of a hundred thousand films are written in slices on the UI thread; building a
// JSON tree per entry made a slice take several frames.
void appendJsonText(QByteArray &out, QStringView text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.constData() + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\b': out.append("\\b", 2); break;
        case '\f': out.append("\\f", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escaped, 6);
        }
        }
    }
    out.append(utf8.constData() + plainFrom, utf8.size() - plainFrom);
    out.append('"');
}

void appendJsonAddress(QByteArray &out, const EntryAddress &address)
{
    address.withView([&out](QStringView text) { appendJsonText(out, text); });
}

// Every key but the first ("n") follows a member.
void appendKey(QByteArray &out, const char *key)
{
    out.append(",\"", 2);
    out.append(key);
    out.append("\":", 2);
}

void appendEntryJson(QByteArray &out, const M3UEntry &entry)
{
    out.append("{\"n\":", 5);
    appendJsonText(out, entry.name);
    appendKey(out, "u");
    appendJsonAddress(out, entry.url);
    appendKey(out, "g");
    appendJsonText(out, entry.group);
    appendKey(out, "s");
    out.append(QByteArray::number(int(entry.section)));
    if (!entry.id.isEmpty()) {
        appendKey(out, "i");
        appendJsonText(out, entry.id);
    }
    if (!entry.logo.isEmpty()) {
        appendKey(out, "l");
        appendJsonAddress(out, entry.logo);
    }
    if (entry.seriesTitle) {
        appendKey(out, "st");
        appendJsonText(out, *entry.seriesTitle);
    }
    if (entry.season) {
        appendKey(out, "se");
        out.append(QByteArray::number(*entry.season));
    }
    if (entry.episode) {
        appendKey(out, "ep");
        out.append(QByteArray::number(*entry.episode));
    }
    if (entry.episodeTitle) {
        appendKey(out, "et");
        appendJsonText(out, *entry.episodeTitle);
    }
    if (entry.year) {
        appendKey(out, "y");
        out.append(QByteArray::number(*entry.year));
    }
    if (entry.index >= 0) {
        appendKey(out, "x");
        out.append(QByteArray::number(entry.index));
    }
    if (!entry.subtitle.isEmpty()) {
        appendKey(out, "sub");
        appendJsonAddress(out, entry.subtitle);
    }
    out.append('}');
}


QByteArrayView trimmedAscii(QByteArrayView bytes)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && blank(bytes[begin]))
        ++begin;
    while (end > begin && blank(bytes[end - 1]))
        --end;
    return bytes.sliced(begin, end - begin);
}

// The file name of a directory entry, also when a path with backslashes slipped in.
QString bareFileName(const QString &path)
{
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    return name.mid(name.lastIndexOf(u'\\') + 1);
}

// A manifest, section, body or body-length file, or a temporary of one.
bool isCacheFileName(const QString &name)
{
    return name.startsWith(kManifestPrefix) || name.startsWith(kSectionPrefix) || name.startsWith(kRawBodyPrefix)
           || name.startsWith(kBodyCharsPrefix);
}

// Plain files directly in `dir` (no subfolders, no links followed into folders).
QStringList plainFiles(const QString &dir)
{
    QStringList out;
    const QFileInfoList infos = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : infos)
        if (info.isFile())
            out << info.absoluteFilePath();
    return out;
}

// ---------------------------------------------------------------------------
// Reading a section file. The rules of the entry form: "n", "u", "g" strings and
// "s" an integer 0..4 are required; "i", "l", "sub" strings default to empty;
// "st", "et" strings and "se", "ep", "y" integers default to none; "x" integer
// defaults to -1; other keys are ignored. A null value counts as absent. Any
// broken rule fails the whole file. Texts and addresses are cut to the bounds the
// list's readers hold them to, so a file written before those bounds (or by hand)
// gives the screens no longer texts than a fresh parse would.

using simdjson_values::isNull;
using simdjson_values::readInt;
using simdjson_values::readOptionalText;
using simdjson_values::readText;

bool readOptionalInt(simdjson::ondemand::value value, CompactOptionalInt &out)
{
    if (isNull(value)) {
        out.reset();
        return true;
    }
    qint64 number = 0;
    if (!readInt(value, number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return false;
    out = int(number);
    return true;
}

bool readDefaultText(simdjson::ondemand::value value, QString &out)
{
    if (isNull(value)) {
        out.clear();
        return true;
    }
    return readText(value, out);
}

// An address read without a QString of its own when it is ASCII (nearly all are):
// the entry keeps only its address's own part.
bool readAddress(simdjson::ondemand::value value, EntryAddress &out, qsizetype maxUnits)
{
    std::string_view whole;
    if (value.get_string().get(whole))
        return false;
    const QByteArrayView cut = text_bound::firstUnitsOfUtf8(QByteArrayView(whole.data(), qsizetype(whole.size())), maxUnits);
    const std::string_view bytes(cut.data(), size_t(cut.size()));
    if (std::all_of(bytes.begin(), bytes.end(), [](char byte) { return uchar(byte) < 0x80; })) {
        QVarLengthArray<char16_t, 256> units(qsizetype(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), units.begin());
        out = EntryAddress(QStringView(units.data(), units.size()));
    } else {
        out = simdjson_values::fromView(bytes);
    }
    return true;
}

bool readOptionalTitle(simdjson::ondemand::value value, OptionalText &out)
{
    std::optional<QString> text;
    if (!readOptionalText(value, text))
        return false;
    if (text)
        *text = EntryTextBounds::cutText(*text);
    out = std::move(text);
    return true;
}

bool readDefaultAddress(simdjson::ondemand::value value, EntryAddress &out, qsizetype maxUnits)
{
    if (isNull(value)) {
        out = EntryAddress();
        return true;
    }
    return readAddress(value, out, maxUnits);
}

// Entries of one group stand together and share their group title: the text is
// decoded once and shared while it repeats.
struct GroupMemo {
    std::string_view raw;
    QString text;
    bool read(simdjson::ondemand::value value, QString &out)
    {
        std::string_view bytes;
        if (value.get_string().get(bytes))
            return false;
        if (text.isNull() || bytes != raw) {
            raw = bytes; // stays valid: the parser keeps every decoded string of the document
            text = QString::fromUtf8(text_bound::firstUnitsOfUtf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                                                  EntryTextBounds::kText));
        }
        out = text;
        return true;
    }
};

bool readEntry(simdjson::ondemand::object object, M3UEntry &entry, GroupMemo &groups)
{
    bool hasName = false;
    bool hasUrl = false;
    bool hasGroup = false;
    bool hasSection = false;
    for (auto field : object) {
        std::string_view key;
        if (field.unescaped_key().get(key))
            return false;
        simdjson::ondemand::value value;
        if (field.value().get(value))
            return false;
        bool ok = true;
        if (key == "n") {
            ok = hasName = readText(value, entry.name);
            entry.name = EntryTextBounds::cutText(entry.name);
        } else if (key == "u") {
            ok = hasUrl = readAddress(value, entry.url, EntryTextBounds::kStreamAddress);
        } else if (key == "g") {
            ok = hasGroup = groups.read(value, entry.group);
        } else if (key == "s") {
            qint64 number = -1;
            std::optional<ContentSection> section;
            ok = readInt(value, number) && number >= 0 && number <= 4
                && (section = contentSectionFromIndex(int(number))).has_value();
            if (ok)
                entry.section = *section;
            hasSection = ok;
        } else if (key == "i") {
            ok = readDefaultText(value, entry.id);
            entry.id = EntryTextBounds::cutText(entry.id);
        } else if (key == "l") {
            ok = readDefaultAddress(value, entry.logo, EntryTextBounds::kPictureAddress);
        } else if (key == "st") {
            ok = readOptionalTitle(value, entry.seriesTitle);
        } else if (key == "se") {
            ok = readOptionalInt(value, entry.season);
        } else if (key == "ep") {
            ok = readOptionalInt(value, entry.episode);
        } else if (key == "et") {
            ok = readOptionalTitle(value, entry.episodeTitle);
        } else if (key == "y") {
            ok = readOptionalInt(value, entry.year);
        } else if (key == "x") {
            if (isNull(value))
                entry.index = -1;
            else
                ok = readInt(value, entry.index);
        } else if (key == "sub") {
            ok = readDefaultAddress(value, entry.subtitle, EntryTextBounds::kStreamAddress);
        }
        if (!ok)
            return false;
    }
    return hasName && hasUrl && hasGroup && hasSection;
}

std::optional<M3UEntryList> decodeSection(const simdjson::padded_string &text)
{
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    if (parser.iterate(text).get(document))
        return std::nullopt;
    simdjson::ondemand::array array;
    if (document.get_array().get(array))
        return std::nullopt;
    // Counted first: growing a list of a hundred thousand entries step by step
    // moves them again and again.
    size_t count = 0;
    if (array.count_elements().get(count))
        return std::nullopt;
    M3UEntryList entries;
    entries.reserve(qsizetype(count));
    GroupMemo groups;
    for (auto element : array) {
        simdjson::ondemand::object object;
        if (element.get_object().get(object))
            return std::nullopt;
        M3UEntry entry;
        if (!readEntry(object, entry, groups))
            return std::nullopt;
        entries.push_back(std::move(entry));
    }
    // Anything after the closing bracket breaks the file.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        return std::nullopt;
    return entries;
}

} // namespace

// ---------------------------------------------------------------------------

QString LazySectionCache::directory()
{
    {
        QMutexLocker lock(&g_directoryMutex);
        if (!g_directoryOverride.isEmpty())
            return g_directoryOverride;
    }
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

void LazySectionCache::setDirectory(const QString &path)
{
    QMutexLocker lock(&g_directoryMutex);
    g_directoryOverride = path.isEmpty() ? QString() : QDir::cleanPath(QDir(path).absolutePath());
}

QString LazySectionCache::manifestPath(const QString &hash)
{
    return directory() + u'/' + QStringLiteral("tesk_manifest_v2_") + hash + QStringLiteral(".json");
}

QString LazySectionCache::sectionPath(const QString &hash, ContentSection section)
{
    return directory() + u'/' + QStringLiteral("tesk_section_v3_") + hash + u'_' + contentSectionName(section)
        + QStringLiteral(".json");
}

QString LazySectionCache::rawBodyPath(const QString &hash)
{
    return directory() + u'/' + QStringLiteral("tesk_rawm3u_") + hash + QStringLiteral(".m3u");
}

QString LazySectionCache::bodyCharsPath(const QString &hash)
{
    return directory() + u'/' + QStringLiteral("tesk_bodychars_") + hash + QStringLiteral(".txt");
}

QCoro::Task<> LazySectionCache::saveSection(QString hash, ContentSection section, M3UEntryList entries)
{
    if (!isContentHash(hash))
        co_return;
    try {
        // The whole write, the entries' text included, runs in one worker: turning a
        // hundred thousand live channels into text took the UI thread most of a
        // tenth of a second even in slices. The list is shared with the caller, not
        // copied; the text goes to the file every kEntriesPerSlice entries, so no
        // more than one slice of it is held at a time.
        auto writing = runInWorker([path = sectionPath(hash, section), entries = std::move(entries)] {
            PrivateFileStream file(path);
            if (!file.open())
                return false;
            QByteArray slice("[");
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (i > 0)
                    slice.append(',');
                appendEntryJson(slice, entries.at(i));
                if ((i + 1) % kEntriesPerSlice == 0) {
                    if (!file.append(slice))
                        return false; // a failed write leaves no file behind
                    slice.resize(0); // keeps the buffer for the next slice
                }
            }
            slice.append(']');
            return file.append(slice) && file.commit();
        });
        co_await std::move(writing);
    } catch (...) {
    }
}

QCoro::Task<std::optional<M3UEntryList>> LazySectionCache::loadSection(QString hash, ContentSection section)
{
    if (!isContentHash(hash))
        co_return std::nullopt;
    try {
        const QString path = sectionPath(hash, section);
        if (!QFileInfo::exists(path))
            co_return std::nullopt;
        auto work = runInWorker([path]() -> std::optional<M3UEntryList> {
            simdjson::padded_string text;
            if (simdjson::padded_string::load(QFile::encodeName(path).toStdString()).get(text))
                return std::nullopt;
            return decodeSection(text);
        });
        co_return co_await std::move(work);
    } catch (...) {
        co_return std::nullopt;
    }
}

std::optional<M3UEntryList> LazySectionCache::deserializeEntries(QByteArrayView json)
{
    try {
        return decodeSection(simdjson::padded_string(json.data(), size_t(json.size())));
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<bool> LazySectionCache::appendToSectionFile(QString oldHash, QString newHash, ContentSection section,
                                                            M3UEntryList entries)
{
    if (!isContentHash(oldHash) || !isContentHash(newHash))
        co_return false;
    try {
        const QString oldPath = sectionPath(oldHash, section);
        const QString newPath = sectionPath(newHash, section);
        auto work = runInWorker([oldPath, newPath, entries = std::move(entries)]() -> bool {
            bool ok = false;
            const QByteArray old = SafeFile::readAll(oldPath, &ok);
            if (!ok)
                return false;
            const QByteArrayView array = trimmedAscii(old);
            if (array.size() < 2 || !array.startsWith('[') || !array.endsWith(']'))
                return false;
            // "[ ]" is as empty as "[]": a comma after it would break the array.
            const bool oldEmpty = trimmedAscii(array.sliced(1, array.size() - 2)).isEmpty();
            QByteArray text;
            text.reserve(array.size() + entries.size() * 256);
            text.append(array.chopped(1));
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (!(oldEmpty && i == 0))
                    text.append(',');
                appendEntryJson(text, entries.at(i));
            }
            text.append(']');
            return writePrivateFile(newPath, text);
        });
        co_return co_await std::move(work);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> LazySectionCache::saveRawBody(QString hash, QString body)
{
    if (!isContentHash(hash))
        co_return;
    try {
        const QString path = rawBodyPath(hash);
        auto work = runInWorker([path, body = std::move(body)] {
            PrivateFileStream file(path); // a failed write leaves no file behind
            if (!file.open())
                return;
            for (qsizetype at = 0; at < body.size();) {
                qsizetype length = qMin(kBodyWriteChunkChars, body.size() - at);
                // Never cut a surrogate pair: both halves are encoded together.
                if (at + length < body.size() && body.at(at + length - 1).isHighSurrogate())
                    ++length;
                if (!file.append(QStringView(body).sliced(at, length).toUtf8()))
                    return;
                at += length;
            }
            file.commit(); // synced to the device before it is put in place
        });
        co_await std::move(work);
    } catch (...) {
    }
}

QCoro::Task<> LazySectionCache::saveRawBody(QString hash, QByteArray body)
{
    if (!isContentHash(hash))
        co_return;
    try {
        auto work = runInWorker([path = rawBodyPath(hash), body = std::move(body)] {
            PrivateFileStream file(path); // a failed write leaves no file behind
            if (file.open() && file.append(body))
                file.commit(); // synced to the device before it is put in place
        });
        co_await std::move(work);
    } catch (...) {
    }
}

QCoro::Task<std::optional<QString>> LazySectionCache::rawBodyFile(QString hash)
{
    if (!isContentHash(hash))
        co_return std::nullopt;
    try {
        const QString path = rawBodyPath(hash);
        if (!QFileInfo(path).isFile())
            co_return std::nullopt;
        co_return path;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> LazySectionCache::saveBodyChars(QString hash, qint64 length)
{
    if (!isContentHash(hash))
        co_return;
    try {
        const QString path = bodyCharsPath(hash);
        const QByteArray text = QByteArray::number(length);
        auto work = runInWorker([path, text] { return writePrivateFile(path, text); });
        co_await std::move(work);
    } catch (...) {
    }
}

QCoro::Task<std::optional<qint64>> LazySectionCache::loadBodyChars(QString hash)
{
    if (!isContentHash(hash))
        co_return std::nullopt;
    try {
        const QString path = bodyCharsPath(hash);
        auto work = runInWorker([path]() -> std::optional<qint64> {
            bool ok = false;
            const QByteArray bytes = SafeFile::readAll(path, &ok);
            if (!ok)
                return std::nullopt;
            const QByteArrayView digits = trimmedAscii(bytes);
            // Whole decimal number: optional sign, then digits only.
            qsizetype at = (!digits.isEmpty() && (digits[0] == '-' || digits[0] == '+')) ? 1 : 0;
            if (at >= digits.size())
                return std::nullopt;
            for (qsizetype i = at; i < digits.size(); ++i)
                if (digits[i] < '0' || digits[i] > '9')
                    return std::nullopt;
            const qint64 value = digits.toLongLong(&ok);
            if (!ok)
                return std::nullopt;
            return value;
        });
        co_return co_await std::move(work);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> LazySectionCache::deleteForHash(QString hash)
{
    // An empty or malformed hash would match far more than one body's files.
    if (!isContentHash(hash))
        co_return;
    try {
        const QString dir = directory();
        auto work = runInWorker([dir, hash] {
            for (const QString &path : plainFiles(dir)) {
                const QString name = bareFileName(path);
                if (!name.contains(hash))
                    continue;
                if (name.startsWith(kManifestPrefix) || name.startsWith(kSectionPrefix)
                    || name.startsWith(kRawBodyPrefix) || name.startsWith(kBodyCharsPrefix))
                    QFile::remove(path); // a failed delete leaves that one file; the scan goes on
            }
        });
        co_await std::move(work);
    } catch (...) {
    }
}

QCoro::Task<> LazySectionCache::clear()
{
    try {
        const QString dir = directory();
        auto work = runInWorker([dir] {
            for (const QString &path : plainFiles(dir)) {
                const QString name = bareFileName(path);
                // Temporaries are left to their age: one may be a write under way.
                if (!SafeFile::finalNameOfTemporary(name).isEmpty())
                    continue;
                if (name.startsWith(kManifestPrefix) || name.startsWith(kSectionPrefix)
                    || name.startsWith(kRawBodyPrefix)) {
                    if (!QFile::remove(path))
                        return;
                }
            }
            SafeFile::removeStaleTemporaries(dir, &isCacheFileName);
        });
        co_await std::move(work);
    } catch (...) {
    }
}

QCoro::Task<> LazySectionCache::removeStaleTemporaries()
{
    try {
        auto work = runInWorker([dir = directory()] { SafeFile::removeStaleTemporaries(dir, &isCacheFileName); });
        co_await std::move(work);
    } catch (...) {
    }
}

} // namespace tesk
