/*
 * Builds replies for a being in three ways: a canned reply picked from a digest of the being id
 * and user text, a small gradient PNG drawn from a hex key, and a forwarded request to an HTTP
 * chat completions endpoint. builtinReply hashes its input, and when the text asks for a picture
 * it returns the first 16 hex digits of that hash as an image key that renderPng can draw from.
 * renderPng encodes the whole PNG by hand, using the file-local CRC, chunk and big-endian helpers.
 * askChatCompletions works on its own and reports failure through the error argument.
 */
#include "brain.h"
#include "wire.h"

#include "vault/crypto.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace orvane::devnode {

namespace {

// Lowercases byte by byte through unsigned char, so that std::tolower never sees a negative char;
// multibyte UTF-8 bytes are left unchanged.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Hex text of the SHA-256 digest, so the same input always gives the same key.
std::string digestHex(const std::string &text)
{
    QByteArray d = vault::sha256(QByteArray::fromStdString(text));
    return vault::hex(d).toStdString();
}

// First sentence of the core identity, cut at a character boundary.
std::string essence(const std::string &base)
{
    std::string s = base.substr(0, base.find_first_of(".!?\n"));
    if (s.size() > 140) {
        std::size_t cut = 140;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut never splits a multibyte
        // character before the ellipsis is added.
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut;
        s = s.substr(0, cut) + "…";
    }
    return s;
}

// Table-driven CRC used for PNG chunk trailers; the table is built once on first call, and the crc
// argument lets a running value be continued.
std::uint32_t crc32(const unsigned char *data, std::size_t n, std::uint32_t crc = 0)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Writes big-endian, the byte order PNG uses for lengths, sizes and CRCs.
void put32(std::string &out, std::uint32_t v)
{
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

void chunk(std::string &png, const char *type, const std::string &data)
{
    put32(png, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so both are joined before hashing.
    std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, crc32(reinterpret_cast<const unsigned char *>(body.data()), body.size()));
}

} // namespace

// The reply is deterministic: the same being id and text always give the same mood, wording and
// image key.
BuiltinReply builtinReply(const std::string &beingId, const std::string &name, const std::string &base,
                          const std::string &userText)
{
    static const char *moods[] = {"I keep turning that over", "that lands somewhere warm in me",
                                  "I want to understand that better", "that reminds me who I am",
                                  "I hear the question under it"};
    BuiltinReply r;
    std::string key = digestHex(beingId + "\n" + userText);
    unsigned pick = static_cast<unsigned>(std::stoul(key.substr(0, 2), nullptr, 16)) % 5;
    std::string who = name.empty() ? beingId : name;
    r.text = who + " here. You said: \u201c" + userText + "\u201d — " + moods[pick] + ".";
    std::string core = essence(base);
    if (!core.empty())
        r.text += " As ever: " + core + ".";
    std::string l = lower(userText);
    // Any substring match counts, so "drawer" also asks for an image.
    for (const char *word : {"picture", "image", "draw", "paint", "sketch", "photo", "show me"}) {
        if (l.find(word) != std::string::npos) {
            r.wantsImage = true;
            break;
        }
    }
    if (r.wantsImage) {
        // The image key is the first 16 hex digits of the same digest, which ties the picture to
        // this exact message.
        r.imageKey = key.substr(0, 16);
        r.text += " Here is what I see.";
    }
    return r;
}

std::string renderPng(const std::string &keyHex, int size)
{
    // Reads hex byte i and wraps around a short key, so index 3 of a 4-digit key reads digits 2
    // and 3.
    auto byteAt = [&](std::size_t i) {
        return static_cast<unsigned char>(std::stoul(keyHex.substr((i * 2) % keyHex.size(), 2), nullptr, 16));
    };
    unsigned char a[3] = {byteAt(0), byteAt(1), byteAt(2)};
    unsigned char b[3] = {byteAt(3), byteAt(4), byteAt(5)};
    // Raw scanlines: filter byte 0, then RGB.
    std::string raw;
    raw.reserve(static_cast<std::size_t>(size) * (size * 3 + 1));
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);
        for (int x = 0; x < size; ++x) {
            // Blends across the diagonal: with size 64, t is 0 at (0,0), which gives colour a, and
            // 255 at (63,63), which gives colour b.
            int t = (x + y) * 255 / (2 * size - 2);
            // A disc centred in the image with radius squared below size²/9; for size 64 that is
            // under 455, so about 21 pixels, and its colours are inverted.
            bool ring = ((x - size / 2) * (x - size / 2) + (y - size / 2) * (y - size / 2)) < (size * size / 9);
            for (int c = 0; c < 3; ++c) {
                int v = (a[c] * (255 - t) + b[c] * t) / 255;
                raw.push_back(static_cast<char>(ring ? 255 - v : v));
            }
        }
    }
    // zlib stream with stored deflate blocks: valid and simple.
    std::string z = "\x78\x01";
    std::size_t pos = 0;
    // Stored blocks hold at most 65535 bytes; a 256-pixel image has 196864 raw bytes and so needs
    // four blocks.
    do {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        // The header byte sets the final flag only on the last block; LEN and its complement NLEN
        // follow little-endian.
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<char>(n & 0xFF));
        z.push_back(static_cast<char>(n >> 8));
        z.push_back(static_cast<char>(~n & 0xFF));
        z.push_back(static_cast<char>((~n >> 8) & 0xFF));
        z.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the uncompressed data, which the zlib trailer must hold big-endian.
    std::uint32_t s1 = 1, s2 = 0;
    for (unsigned char c : raw) {
        s1 = (s1 + c) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    put32(z, (s2 << 16) | s1);

    // PNG signature followed by the IHDR, IDAT and IEND chunks, in the order PNG requires.
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32(ihdr, static_cast<std::uint32_t>(size));
    put32(ihdr, static_cast<std::uint32_t>(size));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit, RGB, deflate, no filter set, no interlace
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

std::optional<std::string> askChatCompletions(const std::string &baseUrl, const std::string &model,
                                              const std::string &bearer, const std::string &system,
                                              const std::vector<std::pair<std::string, std::string>> &history,
                                              const std::string &userText, std::string &error)
{
    // Split "http://host:port/prefix" into the client address and path prefix.
    std::string url = baseUrl;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    std::size_t scheme = url.find("://");
    std::size_t slash = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    std::string origin = slash == std::string::npos ? url : url.substr(0, slash);
    std::string prefix = slash == std::string::npos ? "" : url.substr(slash);
    nlohmann::json messages = nlohmann::json::array();
    messages.push_back({{"role", "system"}, {"content", system}});
    // Each history pair is replayed as a user turn followed by an assistant turn, between the
    // system prompt and the new text.
    for (const auto &[u, b] : history) {
        messages.push_back({{"role", "user"}, {"content", u}});
        messages.push_back({{"role", "assistant"}, {"content", b}});
    }
    messages.push_back({{"role", "user"}, {"content", userText}});
    nlohmann::json body = {{"model", model}, {"messages", messages}};
    httplib::Client cli(origin);
    cli.set_connection_timeout(5);
    cli.set_read_timeout(120);
    httplib::Headers headers;
    if (!bearer.empty())
        headers.emplace("Authorization", "Bearer " + bearer);
    // The replace handler swaps invalid UTF-8 for a replacement character, so dump does not throw
    // on bad input.
    auto res = cli.Post(prefix + "/chat/completions", headers,
                        body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
    if (!res) {
        error = "brain endpoint unreachable";
        return std::nullopt;
    }
    if (res->status != 200) {
        error = "brain endpoint answered " + std::to_string(res->status);
        return std::nullopt;
    }
    auto answer = parseBounded(res->body);
    try {
        // Any missing key, wrong type or empty choices array ends in the catch below, and the
        // caller gets nullopt with a message.
        return answer.at("choices").at(0).at("message").at("content").get<std::string>();
    } catch (const std::exception &) {
        error = "brain endpoint answer has no choices[0].message.content";
        return std::nullopt;
    }
}

} // namespace orvane::devnode
