// What /resource_url may fetch. The node fetches a URL that any signed-in key
// names, so without these checks it would read its own /admin endpoints, scan
// the host's ports, or reach machines on the operator's private network.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane::devnode {

struct FetchTarget {
    std::string host; // a DNS name, or a numeric address (IPv6 without brackets)
    int port = 80;
    std::string path; // starts with "/"
};

// Plain http:// URLs only: no user info, no fragment, a port of 1-65535.
std::optional<FetchTarget> parseFetchUrl(const std::string &url);

// True for numeric addresses that name this machine or a private network:
// loopback, "this network" (0.0.0.0/8), RFC 1918, shared (100.64/10),
// link-local, multicast and reserved v4; ::, ::1, fc00::/7, fe80::/10,
// fec0::/10, multicast v6, and v4 inside v6 (mapped, compatible, 64:ff9b::/96)
// by the v4 rules. Text that is no numeric address counts as private.
bool isPrivateAddress(const std::string &numeric);

// The numeric addresses a host resolves to (a numeric host resolves to
// itself); empty when it does not resolve.
std::vector<std::string> resolveHost(const std::string &host);

} // namespace orvane::devnode
