/*
 * Reads and checks request JSON, writes JSON answers and builds the canonical text that signatures
 * cover. The parsing helpers measure nesting depth before the text reaches nlohmann's parser, and
 * each member reader turns a missing key or a wrong type into an HttpError naming the key.
 * canonicalJson walks a value recursively. It sorts object keys by their UTF-16 code units through
 * a local UTF-8 decoder, and it writes keys and scalars through dumpJson, so escaping and number
 * text match compact output. The id, hex and path checks and the two ISO time functions stand
 * alone, and no function here keeps state.
 */
#include "wire.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace orvane::devnode {

std::string dumpJson(const json &value)
{
    // Indent -1 gives compact output, ensure_ascii false writes non-ASCII as itself, and the
    // replace handler swaps invalid UTF-8 for U+FFFD instead of throwing.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// Decodes UTF-8 into UTF-16 only so keys can be compared by code unit; continuation bytes are
// masked, not checked. Example: "é" is 0xC3 0xA9, giving ((0x03)<<6)|0x29 = 0xE9.
std::u16string utf16(const std::string &s)
{
    std::u16string out;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Starts as U+FFFD so an invalid lead byte, or a sequence cut short by the end of the
        // text, yields one replacement unit and advances by one byte.
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            len = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            len = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
            len = 4;
        }
        // Code points above the BMP become a surrogate pair. Example: U+1F600 becomes 0xF600 after
        // the subtraction, giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

void writeCanonical(const json &v, std::string &out)
{
    if (v.is_object()) {
        // The pointers refer to key strings owned by `v`, so they stay valid only while `v` is
        // unchanged during this call.
        std::vector<std::pair<std::u16string, const std::string *>> keys;
        keys.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it)
            keys.emplace_back(utf16(it.key()), &it.key());
        // UTF-16 order differs from code point order above the BMP. Example: a key holding U+1F600
        // (0xD83D...) sorts before one holding U+FF61, though its code point is larger.
        std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        out.push_back('{');
        bool first = true;
        for (const auto &k : keys) {
            if (!first)
                out.push_back(',');
            first = false;
            // The key goes through dumpJson as a JSON string so quotes, backslashes and control
            // characters get the same escaping as values.
            out += dumpJson(json(*k.second));
            out.push_back(':');
            writeCanonical(v.at(*k.second), out);
        }
        out.push_back('}');
    } else if (v.is_array()) {
        out.push_back('[');
        bool first = true;
        for (const auto &e : v) {
            if (!first)
                out.push_back(',');
            first = false;
            writeCanonical(e, out);
        }
        out.push_back(']');
    } else {
        out += dumpJson(v);
    }
}

// Gives the client-facing type word used in 400 messages; anything not matched above, such as a
// discarded value, reads as "null".
const char *typeName(const json &v)
{
    if (v.is_string())
        return "text";
    if (v.is_boolean())
        return "boolean";
    if (v.is_number())
        return "number";
    if (v.is_object())
        return "object";
    if (v.is_array())
        return "list";
    return "null";
}

} // namespace

std::string canonicalJson(const json &value)
{
    std::string out;
    writeCanonical(value, out);
    return out;
}

void sendJson(httplib::Response &res, const json &body, int status)
{
    res.status = status;
    res.set_content(dumpJson(body), "application/json");
}

void sendError(httplib::Response &res, int status, const std::string &message)
{
    sendJson(res, json{{"error", message}}, status);
}

json parseBounded(const std::string &text)
{
    // Depth is measured before parsing, so a deeply nested text never reaches the recursive parser
    // and simply yields a discarded value.
    if (jsonNestingDepth(text) > kMaxJsonDepth)
        return json(json::value_t::discarded);
    return json::parse(text, nullptr, false);
}

json parseObject(const std::string &body)
{
    if (jsonNestingDepth(body) > kMaxJsonDepth)
        throw HttpError(400, "body nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    // With exceptions off, malformed text returns a discarded value, which is tested next.
    json v = json::parse(body, nullptr, false);
    if (v.is_discarded())
        throw HttpError(400, "body is not JSON");
    if (!v.is_object())
        throw HttpError(400, "body must be a JSON object");
    return v;
}

std::string reqText(const json &obj, const char *key)
{
    auto it = obj.find(key);
    // An explicit JSON null counts as missing, the same as an absent key.
    if (it == obj.end() || it->is_null())
        throw HttpError(400, std::string("missing key ") + key);
    if (!it->is_string())
        throw HttpError(400, std::string(key) + " must be a text, not a " + typeName(*it));
    return it->get<std::string>();
}

std::optional<std::string> optText(const json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw HttpError(400, std::string(key) + " must be a text, not a " + typeName(*it));
    return it->get<std::string>();
}

std::int64_t reqInt(const json &obj, const char *key)
{
    auto v = optInt(obj, key);
    if (!v)
        throw HttpError(400, std::string("missing key ") + key);
    return *v;
}

std::optional<std::int64_t> optInt(const json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    // A float such as 1.0 is not an integer here and is rejected, not truncated.
    if (!it->is_number_integer())
        throw HttpError(400, std::string(key) + " must be an integer, not a " + typeName(*it));
    // A positive value above INT64_MAX parses as unsigned, for example 9223372036854775808, and
    // would not fit the signed result.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        throw HttpError(400, std::string(key) + " is out of range");
    return it->get<std::int64_t>();
}

bool optBool(const json &obj, const char *key, bool fallback)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        throw HttpError(400, std::string(key) + " must be a boolean, not a " + typeName(*it));
    return it->get<bool>();
}

const json &reqObject(const json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        throw HttpError(400, std::string("missing key ") + key);
    if (!it->is_object())
        throw HttpError(400, std::string(key) + " must be an object, not a " + typeName(*it));
    return *it;
}

bool isHex(const std::string &text, std::size_t length)
{
    if (text.size() != length)
        return false;
    // Only lowercase digits are accepted, so "AB12" fails even at the right length.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void checkBeingId(const std::string &id, const char *key)
{
    // Unlike isSafeId, upper case is refused, and the length limit is fixed at 100.
    bool ok = !id.empty() && id.size() <= 100 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    if (!ok)
        throw HttpError(400, std::string(key) + " must be 1-100 characters of a-z, 0-9, _ and -");
}

bool isSafeId(const std::string &id, std::size_t maxLength)
{
    return !id.empty() && id.size() <= maxLength && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

void checkFilePath(const std::string &path)
{
    if (path.empty() || path.size() > 255)
        throw HttpError(400, "path must be 1-255 bytes");
    if (path.front() == '/')
        throw HttpError(400, "path must be relative");
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F || c == '\\' || c == ':')
            throw HttpError(400, "path holds a forbidden character");
    }
    // Splits on "/" and checks each step. Example: "a/b" gives "a" (start 0, end 1), then "b"
    // (start 2, end 3), then stops at start 4. "a/" leaves a last empty step and is refused.
    std::size_t start = 0;
    // The `<=` makes the step after the final "/" get checked, even when it is empty.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string step = path.substr(start, end - start);
        if (step.empty() || step == "." || step == "..")
            throw HttpError(400, "path has an empty, \".\" or \"..\" step");
        start = end + 1;
    }
}

std::string isoTime(std::int64_t epochSeconds)
{
    std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm tm{};
    // The conversion is in UTC, and milliseconds are always written as ".000".
    gmtime_r(&t, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::optional<std::int64_t> parseIsoTime(const std::string &text)
{
    int y, mo, d, h, mi, s;
    char tail[16] = {0};
    int consumed = 0;
    if (text.size() < 20 || text.size() > 40)
        return std::nullopt;
    // %n records how many characters the six fields used; requiring exactly 19 means the fixed
    // date-and-time prefix was read with nothing skipped or left over before the suffix.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6 ||
        consumed != 19)
        return std::nullopt;
    std::string rest = text.substr(19);
    if (!rest.empty() && rest[0] == '.') {
        std::size_t i = 1;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9')
            ++i;
        // i counts the dot plus digits, so 1 to 9 fraction digits are allowed, and a dot with no
        // digits is refused; the fraction is dropped.
        if (i == 1 || i > 10)
            return std::nullopt;
        rest = rest.substr(i);
    }
    (void)tail;
    // Only UTC suffixes are accepted, so "+01:00" yields nullopt.
    if (rest != "Z" && rest != "+00:00")
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || y < 1970)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC, matching isoTime's output.
    return static_cast<std::int64_t>(timegm(&tm));
}

} // namespace orvane::devnode
