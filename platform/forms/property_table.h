// Properties registered by name: each control lists its properties once, with a getter and a
// setter over text, so a form can be declared as data and automation can read and set any
// property by the same names. Names ignore the case of A-Z. Indexed properties ("List(3)") take
// their index in parentheses.
//
// Text forms: booleans read "True"/"False" and accept those (any case) or a whole number (0 is
// False, anything else True); numbers are decimal, a fraction rounded to the nearest whole
// number. A text that is no number where one is needed is error 13 (type mismatch); a value out
// of range is the error the property's setter gives (380, 5, ...), and changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace nb::forms {

// The forms runtime's errors (380, 381, 382, 383, 364, 438, 400 and the others) are run-time
// errors of platform/base/rt_error.h: the error with its standard text.
RtError FormsRtError(int code);

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class PropertyTable {
 public:
  using Getter = std::function<std::string()>;
  using Setter = std::function<Status(std::string_view)>;  // empty: read-only
  using IndexedGetter = std::function<Result<std::string>(int)>;
  using IndexedSetter = std::function<Status(int, std::string_view)>;

  void Add(std::string name, Getter get, Setter set = {});
  void AddIndexed(std::string name, IndexedGetter get, IndexedSetter set = {});

  // "Caption", "List(2)"; error 438 for a name that is not registered, 383 for setting a
  // read-only one, 9 (subscript) for an index where none belongs or none where one does.
  Result<std::string> Get(std::string_view name) const;
  Status Set(std::string_view name, std::string_view value) const;
  bool Has(std::string_view name) const;
  // The plain (not indexed) names in the order registered.
  std::vector<std::string> Names() const;

 private:
  struct Entry {
    Getter get;
    Setter set;
    IndexedGetter indexed_get;
    IndexedSetter indexed_set;
  };
  std::map<std::string, Entry, NoCaseLess> entries_;
  std::vector<std::string> order_;
};

// Text conversions used by setters.
Result<bool> ParseBool(std::string_view text);
Result<int64_t> ParseNumber(std::string_view text);
std::string FormatBool(bool value);

}  // namespace nb::forms
