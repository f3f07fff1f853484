/*
 * Turns guide programmes and channels into JSON objects and back. Writing leaves out absent
 * optionals, and reading takes a missing key and a null alike as absent, so a written value reads
 * back with the same fields set. Reading is all or nothing: the helpers report a wrong type by
 * returning false, and one such result makes the whole record nullopt.
 */
#include "content/models/epg_program.h"

namespace tesk {

namespace {

// Text or null/absent; false for any other type.
bool readOptionalText(const Json &object, const char *key, std::optional<QString> &out)
{
    // Missing and null both succeed with `out` cleared; only a value of another type, such as a
    // number, fails.
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        out.reset();
        return true;
    }
    if (!found->is_string())
        return false;
    out = json::qstr(found->get<std::string>());
    return true;
}

// Unlike the optional reader, a missing key or a null fails here; an empty string passes.
bool readText(const Json &object, const char *key, QString &out)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return false;
    out = json::qstr(found->get<std::string>());
    return true;
}

bool readInteger(const Json &object, const char *key, qint64 &out)
{
    const auto found = object.find(key);
    // The test is on the stored JSON type, not the value: 5 passes, while 5.0 and "5" are refused.
    if (found == object.end() || !found->is_number_integer())
        return false;
    out = found->get<qint64>();
    return true;
}

} // namespace

Json EpgProgram::toJson() const
{
    Json out = Json::object();
    out["ch"] = json::str(ch);
    out["title"] = json::str(title);
    if (desc)
        out["desc"] = json::str(*desc);
    out["start"] = start;
    out["stop"] = stop;
    if (cat)
        out["cat"] = json::str(*cat);
    if (icon)
        out["icon"] = json::str(*icon);
    return out;
}

std::optional<EpgProgram> EpgProgram::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    EpgProgram program;
    // The chain stops at the first field that fails; the fields already filled in go away with the
    // local `program`.
    if (!readText(object, "ch", program.ch) || !readText(object, "title", program.title)
        || !readOptionalText(object, "desc", program.desc) || !readInteger(object, "start", program.start)
        || !readInteger(object, "stop", program.stop) || !readOptionalText(object, "cat", program.cat)
        || !readOptionalText(object, "icon", program.icon))
        return std::nullopt;
    return program;
}

Json EpgChannel::toJson() const
{
    Json out = Json::object();
    out["id"] = json::str(id);
    if (name)
        out["name"] = json::str(*name);
    if (icon)
        out["icon"] = json::str(*icon);
    return out;
}

std::optional<EpgChannel> EpgChannel::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    EpgChannel channel;
    if (!readText(object, "id", channel.id) || !readOptionalText(object, "name", channel.name)
        || !readOptionalText(object, "icon", channel.icon))
        return std::nullopt;
    return channel;
}

} // namespace tesk
