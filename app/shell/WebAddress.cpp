/*
 * Splits a server address into its parts and decides from them whether the program may connect.
 * The parser cuts off the scheme, then everything from the first '/', '?' or '#', then the port,
 * and checks what is left as the host. Any part of an unexpected form makes the whole address
 * none. The final check relies on scheme and host having been lowered here.
 */
#include "shell/WebAddress.h"

#include <algorithm>
#include <cctype>

namespace {

char lowered(char c) {
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool isHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

/// 127.0.0.0/8 written as four decimal parts of at most three digits.
bool isLoopbackQuad(std::string_view host) {
    int parts = 0;
    while (true) {
        const std::size_t dot = host.find('.');
        const std::string_view part = host.substr(0, dot);
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        int value = 0;
        for (char c : part)
            value = value * 10 + (c - '0');
        if (value > 255 || (parts == 0 && value != 127))
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        host.remove_prefix(dot + 1);
    }
    return parts == 4;
}

}  // namespace

std::optional<WebAddress> WebAddress::parse(std::string_view url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    WebAddress address;
    for (char c : url.substr(0, colon)) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return std::nullopt;
        address.scheme += lowered(c);
    }
    std::string_view authority = url.substr(colon + 3);
    // Cut before looking for the port, so that a ':' or '@' in the path or query is not taken for
    // part of the host.
    const std::size_t end = authority.find_first_of("/?#");
    if (end != std::string_view::npos) {
        address.rest = std::string(authority.substr(end));
        authority = authority.substr(0, end);
    }
    // Port: decimal digits after the host's last ':' (after "]" for [::1]).
    std::string_view host = authority;
    std::size_t portColon = std::string_view::npos;
    if (host.starts_with("[")) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':')
                return std::nullopt;
            portColon = close + 1;
        }
    } else {
        // The first ':' is enough: with a second one the port text holds a ':' and fails the digit
        // test.
        portColon = host.find(':');
    }
    if (portColon != std::string_view::npos) {
        const std::string_view port = host.substr(portColon + 1);
        // At most five digits keep the sum at 99999 or below, so it cannot overflow before the
        // range check. An explicit port 0 is refused because 0 stands for "none named".
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        for (char c : port)
            address.port = address.port * 10 + (c - '0');
        if (address.port == 0 || address.port > 65535)
            return std::nullopt;
        host = host.substr(0, portColon);
    }
    if (host.empty())
        return std::nullopt;
    if (host.starts_with("[")) {
        if (host != "[::1]")
            return std::nullopt;  // other IPv6 literals are not read here
    } else if (!std::all_of(host.begin(), host.end(), isHostCharacter) || host.front() == '.' ||
               host.back() == '.' || host.find("..") != std::string_view::npos) {
        return std::nullopt;
    }
    for (char c : host)
        address.host += lowered(c);
    // The rest may hold no blank or control byte either (the HTTP library
    // would refuse or escape it on its own terms).
    if (std::any_of(address.rest.begin(), address.rest.end(), [](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == '\\' || c == 0x7f;
        }))
        return std::nullopt;
    return address;
}

bool WebAddress::hasLoopbackHost() const {
    // Compares exactly, which works because parse() lowered the host: "LOCALHOST" arrives as
    // "localhost".
    return host == "localhost" || host == "[::1]" || isLoopbackQuad(host);
}

bool isAllowedServerAddress(std::string_view url) {
    const auto address = WebAddress::parse(url);
    if (!address)
        return false;
    if (address->scheme == "https")
        return true;
    return address->scheme == "http" && address->hasLoopbackHost();
}
