// SPDX-License-Identifier: GPL-3.0-or-later
// Who may talk to the server: only the page it started, reached through
// the loopback name it was given, carrying the run's token.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivanto::server::auth {

inline constexpr std::string_view kCookieName = "brivanto_token";
inline constexpr std::string_view kHeaderName = "X-Brivanto-Token";

// Host must name this server: 127.0.0.1:PORT, localhost:PORT or, when the
// page has a host of its own, LABEL.localhost:PORT (a foreign name means DNS
// rebinding or a stray client).
bool hostAllowed(std::string_view host, int port, std::string_view label = {});

// Origin, when a browser sends one, must be this server's own:
// http://127.0.0.1:PORT, http://localhost:PORT or http://LABEL.localhost:PORT.
bool originAllowed(std::string_view origin, int port, std::string_view label = {});

// The page's own host, LABEL.localhost:PORT. Browsers resolve every name
// under localhost to the loopback themselves and keep a cookie set without
// a Domain to that one name, so the page's cookie reaches no other port and
// no other instance.
std::string labelHost(std::string_view label, int port);

// True when `host` is LABEL.localhost:PORT.
bool isLabelHost(std::string_view host, int port, std::string_view label);

// A label is one DNS label: 1 to 63 lower-case letters, digits or '-', not
// starting or ending with '-'.
bool validLabel(std::string_view label);

// Sec-Fetch-Site, when a browser sends one, must be "same-origin" or "none"
// (typed in or opened by the program).
bool fetchSiteAllowed(std::string_view value);

// Compares in time that depends only on `want`'s length.
bool tokenEquals(std::string_view given, std::string_view want);

// A token travels unescaped in a query string, a cookie and a header (and
// the HTTP library percent-decodes header values), so it may hold only
// letters, digits and "-._~".
bool validToken(std::string_view token);

// Values of cookie `name` in the Cookie header(s).
std::vector<std::string> cookieValues(const std::vector<std::string>& cookieHeaders, std::string_view name);

// The Set-Cookie value that hands the token to the page.
std::string tokenCookie(std::string_view token);

}  // namespace brivanto::server::auth
