/*
 * Checks a URL before the node fetches it, in three steps that pass data along. parseFetchUrl
 * splits a plain http URL into host, port and path. resolveHost turns that host into numeric
 * address strings, and isPrivateAddress reads each such string to decide whether it names this
 * machine or a private range. The helpers in the unnamed namespace serve the parser and the v4
 * range tests, and no state is kept between calls.
 */
#include "fetch_guard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace orvane::devnode {

namespace {

// The whole URL is bounded before any scanning, so an oversized input is refused without being
// copied or split.
constexpr std::size_t kMaxUrlBytes = 2048;

bool isPrivateV4(std::uint32_t a)
{
    auto in = [a](std::uint32_t net, int bits) {
        // A shift by 32 would be undefined, hence the zero case. For bits 10 the mask is
        // 0xFFC00000, so 100.64/10 covers 0x64400000 to 0x647FFFFF.
        std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
        return (a & mask) == net;
    };
    return in(0x00000000, 8)     // "this network", 0.0.0.0 among it
           || in(0x0A000000, 8)  // 10/8
           || in(0x64400000, 10) // 100.64/10, carrier-grade NAT
           || in(0x7F000000, 8)  // loopback
           || in(0xA9FE0000, 16) // link-local, cloud metadata services live here
           || in(0xAC100000, 12) // 172.16/12
           || in(0xC0A80000, 16) // 192.168/16
           || in(0xE0000000, 4)  // multicast
           || in(0xF0000000, 4); // reserved and broadcast
}

bool parsePort(const std::string &text, int &port)
{
    // Five digits at most keeps stoi from overflowing. "99999" still parses and then fails the
    // range check, "0" is refused, and "080" gives 80.
    if (text.empty() || text.size() > 5)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    port = std::stoi(text);
    return port >= 1 && port <= 65535;
}

bool isHostName(const std::string &host)
{
    // A leading '-' or '.' is refused, and any byte other than a letter, digit, '-', '.' or '_'
    // fails the name. That includes '%', ':' and '@'.
    if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.')
        return false;
    return std::all_of(host.begin(), host.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; });
}

} // namespace

std::optional<FetchTarget> parseFetchUrl(const std::string &url)
{
    static const std::string scheme = "http://";
    if (url.size() > kMaxUrlBytes || url.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    // Control bytes, space, DEL, '#' and '\\' refuse the whole URL, so fragments and backslash
    // forms never reach the split below.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F || c == '#' || c == '\\')
            return std::nullopt;
    std::string rest = url.substr(scheme.size());
    std::size_t end = rest.find_first_of("/?");
    std::string authority = rest.substr(0, end);
    std::string path = end == std::string::npos ? std::string() : rest.substr(end);
    if (authority.find('@') != std::string::npos)
        return std::nullopt; // user info would only hide which host is meant

    FetchTarget t;
    std::string portText;
    bool hasPort = false;
    // For "[::1]:81" the host is "::1" and the port 81. For "[::1]x" the text after the bracket
    // lacks ':', so it is refused.
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        // "[]" gives an empty host, which inet_pton refuses.
        t.host = authority.substr(1, close - 1);
        in6_addr a6{};
        if (inet_pton(AF_INET6, t.host.c_str(), &a6) != 1)
            return std::nullopt;
        std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            portText = after.substr(1);
            hasPort = true;
        }
    } else {
        // Splits at the first colon, so "a:b:c" leaves port text "b:c", which parsePort refuses.
        std::size_t colon = authority.find(':');
        t.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            hasPort = true;
        }
        if (!isHostName(t.host))
            return std::nullopt;
        // Only names are lower-cased; an IPv6 literal keeps its text as written.
        std::transform(t.host.begin(), t.host.end(), t.host.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    // "host:" gives empty port text and is refused. With no colon the port stays at the struct's
    // default.
    if (hasPort && !parsePort(portText, t.port))
        return std::nullopt;
    if (path.empty() || path.front() == '?')
        path = "/" + path;
    t.path = path;
    return t;
}

bool isPrivateAddress(const std::string &numeric)
{
    // Dotted v4 text is tried first and converted to host order for the range test.
    in_addr a4{};
    if (inet_pton(AF_INET, numeric.c_str(), &a4) == 1)
        return isPrivateV4(ntohl(a4.s_addr));
    in6_addr a6{};
    // Text that parses in neither family is treated as private, so a bad string is refused rather
    // than let through.
    if (inet_pton(AF_INET6, numeric.c_str(), &a6) != 1)
        return true;
    const unsigned char *b = a6.s6_addr;
    auto v4At12 = [b] {
        return (std::uint32_t(b[12]) << 24) | (std::uint32_t(b[13]) << 16) | (std::uint32_t(b[14]) << 8) |
               std::uint32_t(b[15]);
    };
    static const std::array<unsigned char, 10> zeros{};
    bool firstTenZero = std::memcmp(b, zeros.data(), zeros.size()) == 0;
    // ::ffff:a.b.c.d and the old ::a.b.c.d reach the v4 address; so may the
    // NAT64 prefix 64:ff9b::/96 on networks that route it.
    if (firstTenZero && b[10] == 0xFF && b[11] == 0xFF)
        return isPrivateV4(v4At12());
    // These are ::, ::1 and ::a.b.c.d; all are refused without testing the embedded v4 address.
    if (firstTenZero && b[10] == 0 && b[11] == 0)
        return true; // ::, ::1 and the IPv4-compatible forms
    static const unsigned char nat64[12] = {0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(b, nat64, sizeof nat64) == 0)
        return isPrivateV4(v4At12());
    // For example fe80::1 has b[0] 0xFE and b[1] 0x80, so it is link-local. Anything not matched
    // here counts as public.
    return (b[0] & 0xFE) == 0xFC                      // fc00::/7, unique local
           || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) // fe80::/10, link-local
           || (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) // fec0::/10, old site-local
           || b[0] == 0xFF;                           // multicast
}

// AF_UNSPEC asks for both families. SOCK_STREAM limits the answer to one socket type, and the find
// below drops any address that still repeats.
std::vector<std::string> resolveHost(const std::string &host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    std::vector<std::string> out;
    // On lookup failure nothing was allocated, so the empty vector returns without a freeaddrinfo
    // call.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0)
        return out;
    for (addrinfo *ai = list; ai; ai = ai->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void *src = nullptr;
        if (ai->ai_family == AF_INET)
            src = &reinterpret_cast<sockaddr_in *>(ai->ai_addr)->sin_addr;
        else if (ai->ai_family == AF_INET6)
            src = &reinterpret_cast<sockaddr_in6 *>(ai->ai_addr)->sin6_addr;
        // inet_ntop yields the same text form that isPrivateAddress parses. Addresses keep the
        // resolver's order.
        if (src && inet_ntop(ai->ai_family, src, text, sizeof text) &&
            std::find(out.begin(), out.end(), text) == out.end())
            out.emplace_back(text);
    }
    freeaddrinfo(list);
    return out;
}

} // namespace orvane::devnode
