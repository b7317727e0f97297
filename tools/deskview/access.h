// Who may use deskview: the random token, the cookie that carries it after the first visit, and
// the checks every request passes (token, Host, Origin), kept apart from the HTTP server so that
// they can be tested as a table.
//
// The token is accepted in the query (?token=...) of a GET of the page only; the answer then sets
// it as a cookie (HttpOnly, SameSite=Strict) and every other request needs the cookie. Tokens
// are compared in constant time. A request that changes something (POST) must carry an Origin
// equal to the page's own; the live channel may come without one (browsers send none for a
// same-origin GET) but not with a foreign one. The Host must name the loopback interface
// (127.0.0.1, localhost, [::1], any port, as an SSH tunnel forwards it) unless deskview listens
// on every interface; that keeps a page of another site that resolves its name to 127.0.0.1 out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace deskview {

// 32 random bytes as 64 lower-case hex digits, from OpenSSL's generator; an error when it has
// no entropy.
nb::Result<std::string> NewToken();

// Whether a and b are equal, in time that depends on their lengths only.
bool SameSecret(std::string_view a, std::string_view b);

struct RequestFacts {
  std::string method;  // "GET", "POST", ...
  bool page = false;   // the page itself (where the query token is taken)
  std::optional<std::string> query_token;
  std::optional<std::string> cookie_token;
  std::optional<std::string> host;
  std::optional<std::string> origin;
};

enum class Verdict {
  kAllow,
  kAllowSetCookie,  // the query's token was right: answer with the cookie (and a redirect)
  kUnauthorized,    // 401: no token or a wrong one
  kForbidden,       // 403: a foreign Host or Origin
};

struct AccessPolicy {
  std::string token;
  bool any_host = false;  // listening on every interface: any Host name
};

Verdict Check(const AccessPolicy& policy, const RequestFacts& request);

// The Set-Cookie value for the token: NAME=TOKEN; Path=/; HttpOnly; SameSite=Strict.
std::string CookieHeader(std::string_view name, std::string_view token);

}  // namespace deskview
