// The credentials of Basic authentication for GET retries: a process-wide cache of at most 8
// (key, credentials) pairs, the key being host, decimal port and realm written together, the
// credentials the Base64 text of "user:password". FindCredentials reads the realm of a 401
// answer and asks the cache, then the prompt. The library's prompt has no dialog and answers
// none, so nothing ever fills the cache; a test can put a prompt in place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nb::supportlib {

class HttpStream;

// The realm of the first line of text beginning with "WWW-Authenticate" (case counts): the text
// between the first double quote after the name and the one that closes it on that line. None
// when there is no such line, no quoted text on it, or the realm is empty.
std::optional<std::string> RealmOf(std::string_view text);

// The credentials for a 401 answer's text: from the cache unless ask_again, else (or when the
// cache has none) from the prompt, which also stores them. None when neither has any.
std::optional<std::string> FindCredentials(const HttpStream& stream, std::string_view text,
                                           bool ask_again);

// CredentialsPrompt: user name and password for a realm, or false for none.
using CredentialsPrompt = bool (*)(const char* realm, std::string* user, std::string* password);
// nullptr puts the library's prompt (always none) back.
void SetCredentialsPromptForTesting(CredentialsPrompt prompt);

// Frees the cache and its strings (at library unload).
void FreeCredentialsCache();
// For tests: the number of cached pairs.
int CachedCredentialsCount();

}  // namespace nb::supportlib
