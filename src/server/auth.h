// Who may talk to the server: only the page it started, reached through
// the loopback name it was given, carrying the run's token.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivanto::server::auth {

inline constexpr std::string_view kCookieName = "brivanto_token";
inline constexpr std::string_view kHeaderName = "X-Brivanto-Token";

// Host must name this server: 127.0.0.1:PORT or localhost:PORT (a foreign
// name means DNS rebinding or a stray client).
bool hostAllowed(std::string_view host, int port);

// Origin, when a browser sends one, must be this server's own:
// http://127.0.0.1:PORT or http://localhost:PORT.
bool originAllowed(std::string_view origin, int port);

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
