// nbreg: imports .reg-style files into the world's class registry and reads or deletes keys.
//
//   nbreg import FILE   import FILE (all or nothing); warnings go to stderr
//   nbreg query KEY     print the default value of KEY
//   nbreg list [KEY]    print the sub-key names of KEY (default HKEY_CLASSES_ROOT), one a line
//   nbreg delete KEY    delete KEY with everything below it
//
// KEY is a path below HKEY_CLASSES_ROOT, optionally written with "HKEY_CLASSES_ROOT\" or "HKCR\"
// in front. The world is NB_WORLD. Exit status: 0 done, 1 failed (message on stderr), 2 usage.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/ansi.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_file.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage() {
  std::fputs(
      "usage: nbreg import FILE\n"
      "       nbreg query KEY\n"
      "       nbreg list [KEY]\n"
      "       nbreg delete KEY\n",
      stderr);
  return kExitUsage;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "nbreg: %s\n", message.c_str());
  return kExitFailed;
}

// KEY without an optional "HKEY_CLASSES_ROOT" / "HKCR" in front.
std::string KeyBelowRoot(std::string_view key) {
  for (const std::string_view root : {"HKEY_CLASSES_ROOT", "HKCR"}) {
    if (nb::EqualsNoCase(key, root))
      return "";
    if (key.size() > root.size() && key[root.size()] == '\\' &&
        nb::EqualsNoCase(key.substr(0, root.size()), root)) {
      return std::string(key.substr(root.size() + 1));
    }
  }
  return std::string(key);
}

// Why a registry call failed, in words; the store's own description for a store that does not
// parse or cannot be found.
std::string Explain(int32_t code, std::string_view key) {
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_BADDB || code == ERROR_ACCESS_DENIED) {
    nb::Result<std::shared_ptr<const nb::registry::Key>> store = nb::registry::ReadStore();
    if (!store)
      return store.error().description;
  }
  if (code == ERROR_FILE_NOT_FOUND)
    return std::string(key) + ": no such key";
  if (code == ERROR_ACCESS_DENIED)
    return std::string(key) + ": access denied";
  return std::string(key) + ": registry error " + std::to_string(code);
}

int Import(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (in)
    text << in.rdbuf();
  if (!in)
    return Fail(file + ": cannot read the file");
  nb::Result<std::vector<nb::registry::ImportWarning>> done =
      nb::registry::ImportIntoStore(text.str());
  if (!done) {
    if (done.error().code == nb::registry::kErrorBadImportText) {
      return Fail(file + ":" + done.error().description);
    }
    return Fail(done.error().description);
  }
  for (const nb::registry::ImportWarning& warning : *done) {
    std::fprintf(stderr, "nbreg: %s:%zu: warning: %s\n", file.c_str(), warning.line,
                 warning.message.c_str());
  }
  return 0;
}

int Query(std::string_view key) {
  const std::string path = KeyBelowRoot(key);
  int32_t size = 0;
  int32_t code = RegQueryValueA(HKEY_CLASSES_ROOT, path.c_str(), nullptr, &size);
  std::vector<char> value;
  while (code == ERROR_SUCCESS) {
    value.assign(static_cast<std::size_t>(size), '\0');
    code = RegQueryValueA(HKEY_CLASSES_ROOT, path.c_str(), value.data(), &size);
    if (code != ERROR_MORE_DATA)
      break;  // changed meanwhile: try again with the new size
    code = ERROR_SUCCESS;
  }
  if (code != ERROR_SUCCESS)
    return Fail(Explain(code, key));
  std::fwrite(value.data(), 1, static_cast<std::size_t>(size - 1), stdout);
  std::fputc('\n', stdout);
  return 0;
}

int List(std::string_view key) {
  HKEY handle = nullptr;
  int32_t code = RegOpenKeyA(HKEY_CLASSES_ROOT, KeyBelowRoot(key).c_str(), &handle);
  if (code != ERROR_SUCCESS)
    return Fail(Explain(code, key));
  char name[nb::registry::kMaxNameBytes + 1];
  for (uint32_t index = 0;; ++index) {
    code = RegEnumKeyA(handle, index, name, sizeof name);
    if (code != ERROR_SUCCESS)
      break;
    std::puts(name);
  }
  (void)RegCloseKey(handle);
  return code == ERROR_NO_MORE_ITEMS ? 0 : Fail(Explain(code, key));
}

int Delete(std::string_view key) {
  nb::Result<std::vector<std::string>> path = nb::registry::SplitKeyPath(KeyBelowRoot(key));
  if (!path)
    return Fail(std::string(key) + ": no such key");
  if (path->empty())
    return Fail("HKEY_CLASSES_ROOT itself cannot be deleted");
  nb::Status done = nb::registry::UpdateStore([&](nb::registry::Key& root) -> nb::Result<bool> {
    if (!nb::registry::DeletePath(root, *path)) {
      return nb::RtError{ERROR_FILE_NOT_FOUND, std::string(key) + ": no such key"};
    }
    return true;
  });
  return done ? 0 : Fail(done.error().description);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty())
    return Usage();
  const std::string& command = args[0];
  if (command == "import" && args.size() == 2)
    return Import(args[1]);
  if (command == "query" && args.size() == 2)
    return Query(args[1]);
  if (command == "list" && args.size() <= 2)
    return List(args.size() == 2 ? args[1] : "");
  if (command == "delete" && args.size() == 2)
    return Delete(args[1]);
  return Usage();
}
