#pragma once

#include <optional>
#include <string>
#include <string_view>

/// A server address split as a client connects to it: scheme, host and port
/// (user information is never accepted). Only plain forms are read: a host of
/// letters, digits, '-' and '.', or "[::1]"; an optional decimal port; the
/// rest after '/', '?' or '#'. Anything else (a '@', a '\', a blank, a '%'
/// escape in the host) is no address, so that this reading and the HTTP
/// library's can never name two different hosts.
struct WebAddress {
    std::string scheme;  ///< lower case
    std::string host;    ///< lower case; "[::1]" keeps its brackets
    int port = 0;        ///< 0 when the address names none
    std::string rest;    ///< from the first '/', '?' or '#' on

    static std::optional<WebAddress> parse(std::string_view url);
    /// "localhost", 127.0.0.0/8 as a dotted quad, or "[::1]".
    bool hasLoopbackHost() const;
};

/// The one check for every server the program talks to (backend, content
/// and demo downloads): an https address, or a plain http one whose host is
/// a loopback address; never one with user information. Checked before
/// anything is sent.
bool isAllowedServerAddress(std::string_view url);
