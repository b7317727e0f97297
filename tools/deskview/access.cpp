// The token, the cookie and the request checks (access.h).
#include "tools/deskview/access.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "platform/base/ansi.h"

namespace deskview {
namespace {

// NewToken makes the secret, CookieHeader wraps it for the browser, and Check judges a request
// against it. Check tests the Host first, then the Origin, which is compared with that Host, and
// the tokens last, so a foreign request is forbidden even with the right token.
constexpr int kTokenBytes = 32;

// The host name of a Host header without its port ("[::1]:8080" is "[::1]").
std::string_view HostName(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    // Colons inside the brackets belong to the address, so the port is cut after "]". An unclosed
    // bracket leaves the text whole, which matches no loopback name.
    const std::size_t close = host.find(']');
    return close == std::string_view::npos ? host : host.substr(0, close + 1);
  }
  const std::size_t colon = host.find(':');
  return colon == std::string_view::npos ? host : host.substr(0, colon);
}

bool LoopbackHost(std::string_view host) {
  const std::string_view name = HostName(host);
  return name == "127.0.0.1" || nb::EqualsNoCase(name, "localhost") || name == "[::1]";
}

bool PlainHost(std::string_view host) {
  if (host.empty())
    return false;
  for (char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '/' || c == '@' || c == '\\')
      return false;
  }
  return true;
}

}  // namespace

nb::Result<std::string> NewToken() {
  unsigned char bytes[kTokenBytes];
  if (RAND_bytes(bytes, kTokenBytes) != 1)
    return nb::RtError{5, "no random bytes for the access token"};
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    // High half first: 0x3F becomes "3f".
    token += kHex[byte >> 4];
    token += kHex[byte & 0x0F];
  }
  return token;
}

bool SameSecret(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp needs equal lengths. Two empty strings do not match, so an empty policy token
  // admits nobody.
  if (a.size() != b.size() || a.empty())
    return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Verdict Check(const AccessPolicy& policy, const RequestFacts& request) {
  if (!request.host || !PlainHost(*request.host) ||
      (!policy.any_host && !LoopbackHost(*request.host)))
    return Verdict::kForbidden;
  const bool safe = request.method == "GET" || request.method == "HEAD";
  if (request.origin) {
    if (*request.origin != "http://" + *request.host)
      return Verdict::kForbidden;
  } else if (!safe) {
    return Verdict::kForbidden;  // browsers send Origin with every POST
  }
  // The cookie goes first, so a page request that has both tokens right gets no new cookie.
  if (request.cookie_token && SameSecret(*request.cookie_token, policy.token))
    return Verdict::kAllow;
  if (request.page && safe && request.query_token && SameSecret(*request.query_token, policy.token))
    return Verdict::kAllowSetCookie;
  return Verdict::kUnauthorized;
}

std::string CookieHeader(std::string_view name, std::string_view token) {
  return std::string(name) + "=" + std::string(token) + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace deskview
