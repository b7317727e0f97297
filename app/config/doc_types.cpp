// The document type table: the registry's print verb of an extension's class, overridden by the
// extension's section of nbostrel.ini, and the section's dialog entries (see doc_types.h).
#include "app/config/doc_types.h"

#include <cstddef>

#include "app/config/profile_helpers.h"
#include "app/config/settings.h"
#include "app/config/text_helpers.h"
#include "platform/base/ansi.h"
#include "platform/base/file_check_scope.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"

namespace nb::config {
namespace {

// Registry values are read into this many bytes, the terminating NUL included.
constexpr int32_t kClassValueBytes = 128;

// The key-name list starts at this size and grows by it while it does not fit. The growth stops
// below 64 KiB so that a hostile settings file cannot make the read loop forever; what fits then
// is used, without the last name, which the cut has shortened.
constexpr uint32_t kKeyNamesStep = 200;
constexpr uint32_t kKeyNamesLimit = 64 * 1024;

constexpr std::string_view kTopicDefault = "SYSTEM";

// Only the space character counts here, as in the format the settings file is written in.
std::string_view TrimLeadingSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  return text;
}

std::string_view TrimSpaces(std::string_view text) {
  text = TrimLeadingSpaces(text);
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

// The names of the section's keys in file order.
std::vector<std::string> ReadKeyNames(const std::string& section) {
  const std::string file(kSettingsFile);
  std::vector<char> buffer;
  uint32_t size = kKeyNamesStep;
  bool cut = false;
  for (;;) {
    buffer.assign(size, '\0');
    const uint32_t copied =
        GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(), size, file.c_str());
    if (copied != size - 2) {
      break;
    }
    if (size + kKeyNamesStep > kKeyNamesLimit) {
      cut = true;
      break;
    }
    size += kKeyNamesStep;
  }

  // NUL-separated names; an empty name is the end of the list.
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < buffer.size() && buffer[pos] != '\0') {
    std::size_t end = pos;
    while (end < buffer.size() && buffer[end] != '\0') {
      ++end;
    }
    names.emplace_back(buffer.data() + pos, end - pos);
    pos = end + 1;
  }
  if (cut && !names.empty()) {
    names.pop_back();
  }
  return names;
}

// The DDE service of an application started by a command: the first word, after its last
// backslash, before its first dot ("c:\apps\Write.exe /p %1" gives "Write").
std::string ServiceFromCommand(std::string_view command) {
  std::string_view word = command.substr(0, command.find(' '));
  if (const std::size_t slash = word.rfind('\\'); slash != std::string_view::npos) {
    word.remove_prefix(slash + 1);
  }
  return std::string(word.substr(0, word.find('.')));
}

// A registry value that is there and not empty; an empty value counts as missing.
bool HasValue(const ClassKeyResult& result) {
  return result.found && !result.value.empty();
}

}  // namespace

SplitResult SplitField(std::string_view text, std::string_view delimiter) {
  const std::string_view trimmed = TrimSpaces(text);
  std::string field;
  std::string_view remainder;

  if (!trimmed.empty() && IsQuote(trimmed.front())) {
    const char quote = trimmed.front();
    std::size_t pos = 1;
    for (;;) {
      const std::size_t close = trimmed.find(quote, pos);
      if (close == std::string_view::npos) {
        return {};  // unterminated quote
      }
      field.append(trimmed.substr(pos, close - pos));
      if (close + 1 < trimmed.size() && trimmed[close + 1] == quote) {
        field.push_back(quote);
        pos = close + 2;
        continue;
      }
      remainder = TrimLeadingSpaces(trimmed.substr(close + 1));
      break;
    }
  } else if (const std::size_t at = trimmed.find(delimiter); at != std::string_view::npos) {
    field.assign(trimmed.substr(0, at));
    remainder = trimmed.substr(at);
  } else {
    field.assign(trimmed);
  }

  remainder = TrimSpaces(remainder);
  SplitResult result;
  if (!remainder.empty()) {
    if (!remainder.starts_with(delimiter)) {
      return {};  // text other than the delimiter after a closing quote
    }
    result.rest.assign(TrimLeadingSpaces(remainder.substr(delimiter.size())));
  }
  result.ok = true;
  result.field = std::move(field);
  return result;
}

bool ParseDialogEntry(std::string_view value, DialogEntry& entry) {
  SplitResult title = SplitField(value, ",");
  if (!title.ok) {
    return false;
  }
  SplitResult keys = SplitField(title.rest, ",");
  if (!keys.ok) {
    return false;
  }
  entry.Title = std::move(title.field);
  entry.Keys = std::move(keys.field);
  entry.Wait = EqualsNoCase(keys.rest, "wait") ? kTrue : kFalse;
  return true;
}

ClassKeyResult ClassKeyValue(std::string_view key) {
  const std::string sub_key(key);
  char buffer[kClassValueBytes] = {};
  int32_t size = kClassValueBytes;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, sub_key.c_str(), buffer, &size) != 0) {
    return {};
  }
  return {true, TextBeforeNul(std::string_view(buffer, sizeof buffer))};
}

bool ReadDocTypeSection(std::string_view section, DocTypeRecord& record,
                        std::vector<DialogEntry>& dialogs) {
  record.WaitForDialog = kFalse;
  const std::string section_name(section);
  const std::vector<std::string> names = ReadKeyNames(section_name);
  if (names.empty()) {
    return false;
  }

  dialogs.assign(names.size(), DialogEntry{});
  std::size_t j = 0;
  const auto override_when_set = [&](const std::string& name, std::string& field) {
    std::string value = GetProfileText(kSettingsFile, section, name, "");
    if (!value.empty()) {
      field = std::move(value);
    }
  };
  for (const std::string& name : names) {
    if (EqualsNoCase(name, "Skip")) {
      continue;  // LookUpDocType has read it
    }
    if (EqualsNoCase(name, "PostScript")) {
      record.PostScript = GetProfileShort(kSettingsFile, section, name, 0);
    } else if (EqualsNoCase(name, "CommandLine")) {
      override_when_set(name, record.PrintCommand);
    } else if (EqualsNoCase(name, "DDECommand")) {
      override_when_set(name, record.DDEPrint);
    } else if (EqualsNoCase(name, "DDEExecCommand")) {
      override_when_set(name, record.DDEExec);
    } else {
      DialogEntry& entry = dialogs[j];
      entry.Name = name;
      if (ParseDialogEntry(GetProfileText(kSettingsFile, section, name, ""), entry)) {
        if (entry.Wait != kFalse) {
          record.WaitForDialog = kTrue;
        }
        ++j;
      }
    }
  }
  // Also when nothing parsed: the list then holds no half-filled slots.
  dialogs.resize(j);
  return j > 0;
}

bool LookUpDocType(std::string_view extension, std::string_view app_class, DocTypeRecord& record,
                   std::vector<DialogEntry>& dialogs) {
  // One view of drives.ini, the settings file and the registry for the whole look-up.
  const FileCheckScope one_view;
  record.AppName = ClassKeyValue(app_class).value;
  record.Launched = kFalse;

  const std::string section = std::string(".").append(extension);
  const ClassKeyResult registered = ClassKeyValue(section);
  if (HasValue(registered) && !EqualsNoCase(registered.value, app_class)) {
    return false;  // the registry changed since the job list was built
  }

  record.Skip = GetProfileShort(kSettingsFile, section, "Skip", 0);
  if (record.Skip != 0) {
    return false;
  }
  record.PostScript = 0;

  const std::string verb = std::string(app_class) + "\\shell\\print\\";
  record.PrintCommand = ClassKeyValue(verb + "command").value;
  record.DDEPrint = ClassKeyValue(verb + "ddeexec").value;
  record.DDEExec = ClassKeyValue(verb + "ddeexec\\ifexec").value;

  const bool has_dialogs = ReadDocTypeSection(section, record, dialogs);

  // After the section, so that an overriding command line decides the derived service name.
  const ClassKeyResult application = ClassKeyValue(verb + "ddeexec\\application");
  record.DDEApplication =
      HasValue(application) ? application.value : ServiceFromCommand(record.PrintCommand);
  const ClassKeyResult topic = ClassKeyValue(verb + "ddeexec\\topic");
  record.DDETopic = HasValue(topic) ? topic.value : std::string(kTopicDefault);
  return has_dialogs;
}

}  // namespace nb::config
