// Request reading, answer writing and the canonical JSON text that signatures
// cover. Every malformed request ends in an HttpError, which the server turns
// into a 4xx answer with a JSON `error`.
#pragma once

#include "vault/json_depth.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace orvane::devnode {

using json = nlohmann::json;

struct HttpError : std::runtime_error {
    HttpError(int status, const std::string &message) : std::runtime_error(message), status(status) {}
    int status;
};

// Compact JSON that never throws on bad UTF-8 (stored texts may come from
// anywhere; a bad byte becomes U+FFFD rather than a crashed request).
std::string dumpJson(const json &value);

// Canonical text: object keys sorted by UTF-16 code units (what other
// implementations sort by), no white space, standard escaping with non-ASCII
// written as itself, numbers as nlohmann writes them (1.0 stays 1.0).
std::string canonicalJson(const json &value);

void sendJson(httplib::Response &res, const json &body, int status = 200);
void sendError(httplib::Response &res, int status, const std::string &message);

// Lists and objects may nest this deep in anything the node parses.
constexpr std::size_t kMaxJsonDepth = 64;
// Deepest nesting of lists and objects in a JSON text (the client's own
// measure): read without parsing, so any depth is safe to ask.
using vault::jsonNestingDepth;
// Parsed JSON, or a discarded value when the text is malformed or nests
// deeper than kMaxJsonDepth.
json parseBounded(const std::string &text);

// The body as a JSON object, or HttpError 400.
json parseObject(const std::string &body);

// Typed members of a request object. Missing keys and wrong types are 400s
// that name the key, so a client developer sees at once what was wrong.
std::string reqText(const json &obj, const char *key);
std::optional<std::string> optText(const json &obj, const char *key);
std::int64_t reqInt(const json &obj, const char *key);
std::optional<std::int64_t> optInt(const json &obj, const char *key);
bool optBool(const json &obj, const char *key, bool fallback);
const json &reqObject(const json &obj, const char *key);

bool isHex(const std::string &text, std::size_t length);
// Being ids are stored in their normalised form: a-z, 0-9, "_" and "-".
void checkBeingId(const std::string &id, const char *key = "being_id");
// Peer and blob ids travel in URL paths and name shard files on peers.
bool isSafeId(const std::string &id, std::size_t maxLength = 128);
// A relative file path inside a being: no absolute paths, no "." or ".."
// steps, no empty steps, no backslashes or control characters.
void checkFilePath(const std::string &path);

std::string isoTime(std::int64_t epochSeconds);
// Parses "YYYY-MM-DDTHH:MM:SS[.fff](Z|+00:00)"; nullopt when malformed.
std::optional<std::int64_t> parseIsoTime(const std::string &text);

} // namespace orvane::devnode
