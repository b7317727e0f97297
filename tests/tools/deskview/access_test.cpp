// deskview's access checks: which requests pass, which get the cookie, which are refused (401
// without the right token, 403 from a foreign host name or page).
#include "tools/deskview/access.h"

#include <gtest/gtest.h>

namespace deskview {
namespace {

// Feeds hand-built requests to Check and compares the verdict, with no server involved. Get and
// Post fill in a RequestFacts with a loopback host by default, so a table row spells out just what
// matters to it. Each row is checked under a policy made of kToken and the row's any_host flag. A
// second test covers the helpers around the check: making tokens, comparing secrets and writing
// the cookie header.
const std::string kToken(64, 'a');
// Same length as kToken and different only in the last letter, so a comparison that stops early
// would accept it.
const std::string kOther = std::string(63, 'a') + "b";

struct Case {
  const char* what;
  RequestFacts request;
  bool any_host;
  Verdict expected;
};

// page tells a request for the page itself from one for the live channel; the token in the query
// counts only for the former. No Origin is the default, which a GET may lack.
RequestFacts Get(bool page, std::optional<std::string> query, std::optional<std::string> cookie,
                 std::optional<std::string> origin = std::nullopt,
                 std::string host = "127.0.0.1:8080") {
  return RequestFacts{
      "GET", page, std::move(query), std::move(cookie), std::move(host), std::move(origin)};
}

// Origin has no default here because input is refused without one, so each row has to choose.
RequestFacts Post(std::optional<std::string> cookie, std::optional<std::string> origin,
                  std::string host = "127.0.0.1:8080") {
  return RequestFacts{"POST",           false, std::nullopt, std::move(cookie), std::move(host),
                      std::move(origin)};
}

TEST(DeskviewAccess, VerdictsForRequests) {
  const std::string origin = "http://127.0.0.1:8080";
  const std::vector<Case> cases = {
      {"the page with the token in the query", Get(true, kToken, std::nullopt), false,
       Verdict::kAllowSetCookie},
      {"the page with the cookie", Get(true, std::nullopt, kToken), false, Verdict::kAllow},
      {"the page with nothing", Get(true, std::nullopt, std::nullopt), false,
       Verdict::kUnauthorized},
      {"the page with a token one letter off", Get(true, kOther, std::nullopt), false,
       Verdict::kUnauthorized},
      {"the page with a shorter token", Get(true, kToken.substr(1), std::nullopt), false,
       Verdict::kUnauthorized},
      {"the page with an empty token", Get(true, "", ""), false, Verdict::kUnauthorized},
      {"a wrong cookie and the right query", Get(true, kToken, kOther), false,
       Verdict::kAllowSetCookie},
      {"the query's token on the live channel", Get(false, kToken, std::nullopt), false,
       Verdict::kUnauthorized},
      {"the live channel with the cookie, no Origin", Get(false, std::nullopt, kToken), false,
       Verdict::kAllow},
      {"the live channel from a foreign page", Get(false, std::nullopt, kToken, "http://evil"),
       false, Verdict::kForbidden},
      {"input from the page", Post(kToken, origin), false, Verdict::kAllow},
      {"input without Origin", Post(kToken, std::nullopt), false, Verdict::kForbidden},
      {"input from a foreign page", Post(kToken, "http://evil.example"), false,
       Verdict::kForbidden},
      {"input from the same host on another port", Post(kToken, "http://127.0.0.1:9999"), false,
       Verdict::kForbidden},
      {"input over https from the same host", Post(kToken, "https://127.0.0.1:8080"), false,
       Verdict::kForbidden},
      {"input without the token", Post(std::nullopt, origin), false, Verdict::kUnauthorized},
      {"a tunnel's localhost name", Post(kToken, "http://localhost:9000", "localhost:9000"), false,
       Verdict::kAllow},
      {"the IPv6 loopback", Post(kToken, "http://[::1]:9000", "[::1]:9000"), false,
       Verdict::kAllow},
      {"a rebound host name", Post(kToken, "http://evil.example:8080", "evil.example:8080"), false,
       Verdict::kForbidden},
      {"a host name that starts like localhost",
       Get(true, kToken, std::nullopt, std::nullopt, "localhost.evil.example"), false,
       Verdict::kForbidden},
      {"any host name when listening everywhere",
       Post(kToken, "http://viewer.lan:8080", "viewer.lan:8080"), true, Verdict::kAllow},
      {"a host with a path in it", Get(true, kToken, std::nullopt, std::nullopt, "a/b"), true,
       Verdict::kForbidden},
  };
  for (const Case& c : cases) {
    RequestFacts request = c.request;
    // The policy is built anew for each row because any_host varies between them.
    AccessPolicy policy{kToken, c.any_host};
    EXPECT_EQ(Check(policy, request), c.expected) << c.what;
  }
  RequestFacts no_host = Get(true, kToken, std::nullopt);
  // Get always supplies a host, so the case of a missing header has to be made by hand.
  no_host.host.reset();
  EXPECT_EQ(Check(AccessPolicy{kToken, false}, no_host), Verdict::kForbidden) << "no Host";
}

TEST(DeskviewAccess, TokensAreFreshAndTheCookieStrict) {
  nb::Result<std::string> a = NewToken();
  nb::Result<std::string> b = NewToken();
  ASSERT_TRUE(a.ok() && b.ok());
  // 64 hexadecimal digits spell 32 bytes.
  EXPECT_EQ(a->size(), 64u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(SameSecret(*a, *a));
  EXPECT_FALSE(SameSecret(*a, *b));
  // Two empty secrets do not count as equal, so an empty token can never match an empty cookie.
  EXPECT_FALSE(SameSecret("", ""));
  // HttpOnly hides the cookie from scripts, and SameSite=Strict keeps browsers from sending it
  // with requests that other sites start.
  EXPECT_EQ(CookieHeader("deskview_1", "t"), "deskview_1=t; Path=/; HttpOnly; SameSite=Strict");
}

}  // namespace
}  // namespace deskview
