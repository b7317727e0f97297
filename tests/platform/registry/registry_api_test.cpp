// Tests of the registry calls over a store in a scratch world: value sizes as callers with fixed
// buffers see them, enumeration, case, paths, handles and the errors of each call.
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry/store_file.h"
#include "tests/platform/registry/scratch_world.h"

namespace nb::registry {
namespace {

// The order of the sections matters: tests use index 1 for txtfile and index 3 for DocFile.
// DocFile has neither value nor subkeys, which the deletion and empty-value tests rely on.
constexpr std::string_view kClasses =
    "[HKCR\\.txt]\n@=\"txtfile\"\n"
    "[HKCR\\txtfile]\n@=\"Text Document\"\n"
    "[HKCR\\txtfile\\shell\\print\\command]\n@=\"notepad.exe /p %1\"\n"
    "[HKCR\\.doc]\n@=\"DocFile\"\n"
    "[HKCR\\DocFile]\n";

// Each test gets a new fixture object and so a new scratch world. The world is a member, so it
// stands before SetUp imports into the store and is removed after the test body has ended.
class RegistryApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test works on a half-filled
    // store.
    Result<std::vector<ImportWarning>> imported = ImportIntoStore(kClasses);
    ASSERT_TRUE(imported.ok()) << imported.error().description;
  }

  // Sets a default value through the call under test.
  void Set(const char* path, const std::string& value) {
    // Size 0 is passed although the text is not empty; the stored length comes from the
    // terminating NUL.
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, path, REG_SZ, value.c_str(), 0), ERROR_SUCCESS);
  }

  testing::ScratchWorld world_;
};

// The value as a caller with a 128-byte buffer reads it: text before the NUL, or missing.
std::optional<std::string> ReadWith128Bytes(const char* path) {
  char buffer[128];
  // The size is read as the buffer's capacity and overwritten with the value's size, so it has to
  // be set again before each call.
  int32_t size = sizeof buffer;
  // The buffer is uninitialised and is looked at only after success. Every error becomes nullopt,
  // while an existing key without a value gives an empty string.
  if (RegQueryValueA(HKEY_CLASSES_ROOT, path, buffer, &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The length is bounded by the buffer, so even a result without a NUL could not lead the read
  // past its end.
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

TEST_F(RegistryApiTest, QueryReportsSizesCountingTheNul) {
  Set("sized", "0123456789");  // 10 bytes, 11 with the NUL
  // Whatever room the caller offers, the size comes back as 11, so a caller refused with
  // ERROR_MORE_DATA knows how much to allocate for a second try.
  const struct {
    const char* label;
    bool with_buffer;
    int32_t size_in;
    int32_t expected_code;
    int32_t expected_size;
    const char* expected_text;  // nullptr: buffer not looked at
  } cases[] = {
      {"size asked with NULL buffer", false, 0, ERROR_SUCCESS, 11, nullptr},
      {"NULL buffer ignores the size given", false, 3, ERROR_SUCCESS, 11, nullptr},
      {"exact fit", true, 11, ERROR_SUCCESS, 11, "0123456789"},
      {"larger buffer", true, 64, ERROR_SUCCESS, 11, "0123456789"},
      {"one byte short", true, 10, ERROR_MORE_DATA, 11, ""},
      {"one byte", true, 1, ERROR_MORE_DATA, 11, ""},
      {"zero bytes", true, 0, ERROR_MORE_DATA, 11, "#"},
      {"negative size", true, -5, ERROR_MORE_DATA, 11, "#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    char buffer[64];
    // The filler shows which bytes the call wrote: a '#' still in place was not touched.
    std::memset(buffer, '#', sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    int32_t size = c.size_in;
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "sized", c.with_buffer ? buffer : nullptr, &size),
              c.expected_code);
    EXPECT_EQ(size, c.expected_size);
    if (c.expected_text != nullptr) {
      // Only as many characters as expected are compared. For "#" that is the first filler byte,
      // which proves that nothing was written when the size was zero or negative; for the empty
      // text the checks below do the work.
      EXPECT_EQ(std::string(buffer, std::strlen(c.expected_text)), c.expected_text);
      // With room for at least one byte, a refused query leaves an empty string: a NUL in the
      // first byte and nothing after it. With size 0 or less there is no room even for the NUL.
      if (c.expected_code == ERROR_MORE_DATA && c.size_in > 0) {
        EXPECT_EQ(buffer[0], '\0');  // never a cut text
        EXPECT_EQ(buffer[1], '#');
      }
    }
  }
}

// The NUL takes one of the 128 bytes, so 127 characters are the longest value that fits; 128 would
// need 129 bytes.
TEST_F(RegistryApiTest, ValuesOf128BytesOrMoreDoNotFitAFixed128ByteBuffer) {
  const struct {
    std::size_t length;
    bool fits;
  } cases[] = {{0, true}, {126, true}, {127, true}, {128, false}, {129, false}, {1000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string value(c.length, 'x');
    // The same key is overwritten in each round, so every length also replaces the one before it.
    Set("long", value);
    const std::optional<std::string> read = ReadWith128Bytes("long");
    EXPECT_EQ(read.has_value(), c.fits);
    if (read) {
      EXPECT_EQ(*read, value);
    }
  }
}

TEST_F(RegistryApiTest, QueryFindsKeysWithoutRegardToCase) {
  const struct {
    const char* path;
    const char* value;
  } cases[] = {
      {".txt", "txtfile"},
      {".TXT", "txtfile"},
      {"TxtFile\\SHELL\\print\\Command", "notepad.exe /p %1"},
      {"txtfile\\shell", ""},  // exists, value never set
      {"docfile", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The junk matters for the rows with an empty value: the call has to write the NUL itself, or
    // the buffer would still read "junk".
    char buffer[128] = "junk";
    int32_t size = sizeof buffer;
    ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, c.path, buffer, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, c.value);
    // An empty value reports size 1, not 0, because its NUL is counted.
    EXPECT_EQ(size, static_cast<int32_t>(std::strlen(c.value) + 1));
  }
}

TEST_F(RegistryApiTest, MissingKeysAndMalformedPathsAreNotFound) {
  // Paths with an empty part get the same error as keys that don't exist. The last two rows are
  // one letter shorter and one longer than .txt, so a comparison by prefix would wrongly find it.
  const char* paths[] = {
      ".xyz",
      "txtfile\\shell\\open",
      "txtfile\\shell\\print\\command\\more",
      "\\shell\\print\\command",  // built from an empty class name
      "txtfile\\",
      "txtfile\\\\shell",
      "\\",
      ".tx",
      ".txtx",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    char buffer[128];
    int32_t size = sizeof buffer;
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, path, buffer, &size), ERROR_FILE_NOT_FOUND);
    // The handle starts as a non-null value to show that a failed open sets it to null and does
    // not leave the old content.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, path, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
  }
}

TEST_F(RegistryApiTest, EnumeratesSubkeysInCreationOrderUntilNoMoreItems) {
  Set(".abc", "AbcFile");  // created last: enumerated last, not sorted in
  const char* expected[] = {".txt", "txtfile", ".doc", "DocFile", ".abc"};
  char name[256];
  uint32_t index = 0;
  for (const char* want : expected) {
    ASSERT_EQ(RegEnumKeyA(HKEY_CLASSES_ROOT, index++, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, want);
  }
  // The index is now 5, one past the last key. Callers end their walk on this code, so it must
  // differ from a real error.
  EXPECT_EQ(RegEnumKeyA(HKEY_CLASSES_ROOT, index, name, sizeof name), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumKeyA(HKEY_CLASSES_ROOT, 1000000, name, sizeof name), ERROR_NO_MORE_ITEMS);
  // A walk from the last index down gives the same names.
  for (uint32_t back = 5; back-- > 0;) {
    // The loop condition compares before it decrements, so the body sees 4 down to 0. The index is
    // unsigned, and a test for back >= 0 would never become false.
    ASSERT_EQ(RegEnumKeyA(HKEY_CLASSES_ROOT, back, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, expected[back]);
  }
}

TEST_F(RegistryApiTest, EnumerationNeedsRoomForTheNameAndItsNul) {
  // "DocFile" has 7 letters and needs 8 bytes with its NUL, so 8 is the smallest size that works
  // and 7 the largest that fails.
  const struct {
    uint32_t size;
    int32_t code;
  } cases[] = {{16, ERROR_SUCCESS}, {8, ERROR_SUCCESS}, {7, ERROR_MORE_DATA}, {0, ERROR_MORE_DATA}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    char name[16];
    std::memset(name, '#', sizeof name);
    EXPECT_EQ(RegEnumKeyA(HKEY_CLASSES_ROOT, 3, name, c.size), c.code);  // "DocFile"
    if (c.code == ERROR_SUCCESS) {
      EXPECT_STREQ(name, "DocFile");
    } else {
      // As with queries, a refused name leaves an empty string if there is room for its NUL, and
      // an untouched buffer if the size is 0.
      EXPECT_EQ(name[0], c.size > 0 ? '\0' : '#');
    }
  }
}

TEST_F(RegistryApiTest, OpenedHandlesReachTheirSubkeysUntilClosed) {
  HKEY shell = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, "TXTFILE\\shell", &shell), ERROR_SUCCESS);
  ASSERT_NE(shell, nullptr);
  char buffer[128];
  int32_t size = sizeof buffer;
  // The path is taken relative to the opened key, so txtfile\shell is not repeated.
  EXPECT_EQ(RegQueryValueA(shell, "print\\command", buffer, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "notepad.exe /p %1");
  EXPECT_EQ(RegEnumKeyA(shell, 0, buffer, sizeof buffer), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "print");
  EXPECT_EQ(RegEnumKeyA(shell, 1, buffer, sizeof buffer), ERROR_NO_MORE_ITEMS);

  HKEY print = nullptr;
  ASSERT_EQ(RegOpenKeyA(shell, "print", &print), ERROR_SUCCESS);
  HKEY same = nullptr;
  // A null path opens the key the handle already stands for.
  ASSERT_EQ(RegOpenKeyA(print, nullptr, &same), ERROR_SUCCESS);  // a new handle
  EXPECT_NE(same, print);
  EXPECT_EQ(RegCloseKey(print), ERROR_SUCCESS);
  // The last query left 18 here, the 17 characters of the command plus the NUL; the size is set
  // back to the full buffer.
  size = sizeof buffer;
  // Closing print did not affect this second handle to the same key, so each open needs its own
  // close.
  EXPECT_EQ(RegQueryValueA(same, "command", buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(same), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(shell), ERROR_SUCCESS);
  size = sizeof buffer;
  // A closed handle stops working although its key still exists in the store.
  EXPECT_EQ(RegQueryValueA(shell, "print\\command", buffer, &size), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryApiTest, InvalidHandlesAreRefusedByEveryCall) {
  HKEY closed = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, ".txt", &closed), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  // The list mixes null, a handle that was valid until closed, two plain numbers and the address
  // of a local variable. The last must be refused by lookup, since following it as a pointer would
  // reach memory that is no key.
  const HKEY invalid[] = {nullptr, closed, reinterpret_cast<HKEY>(1),
                          reinterpret_cast<HKEY>(uintptr_t{0x80000001u}),
                          reinterpret_cast<HKEY>(&closed)};
  for (const HKEY key : invalid) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(key));
    HKEY out = reinterpret_cast<HKEY>(1);
    char buffer[16];
    int32_t size = sizeof buffer;
    EXPECT_EQ(RegOpenKeyA(key, ".txt", &out), ERROR_INVALID_HANDLE);
    // The output was set to a non-null value above, so a refused open must have cleared it.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(RegCreateKeyA(key, "x", &out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueA(key, "x", REG_SZ, "v", 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueA(key, nullptr, buffer, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumKeyA(key, 0, buffer, sizeof buffer), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteKeyA(key, "x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  }
  // The predefined root can be closed any number of times with success and keeps working, as the
  // enumeration below shows.
  EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
  char buffer[16];
  EXPECT_EQ(RegEnumKeyA(HKEY_CLASSES_ROOT, 0, buffer, sizeof buffer), ERROR_SUCCESS);
}

// An open handle does not prevent the deletion of its key. Later calls report that the key is
// gone, a different error from that of a closed handle.
TEST_F(RegistryApiTest, HandleOfADeletedKeyReportsKeyDeleted) {
  HKEY doc = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, "DocFile", &doc), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "docfile"), ERROR_SUCCESS);
  char buffer[16];
  int32_t size = sizeof buffer;
  EXPECT_EQ(RegQueryValueA(doc, nullptr, buffer, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumKeyA(doc, 0, buffer, sizeof buffer), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueA(doc, "x", REG_SZ, "v", 0), ERROR_KEY_DELETED);
  // The handle is still open after its key is deleted, and the caller still has to close it.
  EXPECT_EQ(RegCloseKey(doc), ERROR_SUCCESS);
}

TEST_F(RegistryApiTest, SetValueCreatesKeysAndStoresTextUpToItsNul) {
  // The size of 8 covers "abc", a NUL, "def" and the final NUL, yet the stored text ends at the
  // first NUL.
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "new\\deep\\key", REG_SZ, "abc\0def", 8),
            ERROR_SUCCESS);
  EXPECT_EQ(ReadWith128Bytes("NEW\\deep\\key"), "abc");
  // The key in the middle of the path was created on the way and has an empty value.
  EXPECT_EQ(ReadWith128Bytes("new\\deep"), "");
  const char unterminated[3] = {'x', 'y', 'z'};  // size bounds the read
  // Only the first two of the three characters may be read, giving "xy". A size other than 0
  // limits the read, whereas the calls with size 0 rely on the NUL.
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "new", REG_SZ, unterminated, 2), ERROR_SUCCESS);
  EXPECT_EQ(ReadWith128Bytes("new"), "xy");
  // A null path sets the value of the handle's own key, here the root, which the empty path then
  // reads back.
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, nullptr, REG_SZ, "root value", 0), ERROR_SUCCESS);
  EXPECT_EQ(ReadWith128Bytes(""), "root value");
  // Setting through a handle; an existing key keeps its first spelling.
  HKEY txt = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, "TXTFILE", &txt), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueA(txt, "SHELL", REG_SZ, "Shell!", 0), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(txt), ERROR_SUCCESS);
  EXPECT_EQ(ReadWith128Bytes("txtfile\\shell"), "Shell!");
  char name[16];
  // Index 1 is still txtfile, so neither opening it as TXTFILE nor writing below it renamed or
  // moved the key.
  ASSERT_EQ(RegEnumKeyA(HKEY_CLASSES_ROOT, 1, name, sizeof name), ERROR_SUCCESS);
  EXPECT_STREQ(name, "txtfile");
}

TEST_F(RegistryApiTest, WritesRefuseBadArgumentsWithoutTouchingTheStore) {
  // The store file's whole text is kept and compared at the end, so one stray write among the
  // calls below would show.
  const std::optional<std::string> before = world_.ReadStore();
  const std::string long_name(kMaxNameBytes + 1, 'n');
  const std::string long_value(kMaxValueBytes + 1, 'v');
  HKEY out = nullptr;
  EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "a", 4 /* REG_DWORD */, "v", 0),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "a", REG_SZ, nullptr, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, long_name.c_str(), REG_SZ, "v", 0),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "a", REG_SZ, long_value.c_str(), 0),
            ERROR_INVALID_PARAMETER);
  // A malformed path is reported as not found, unlike a name or value over its limit, which is an
  // invalid parameter.
  EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "a\\\\b", REG_SZ, "v", 0), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "a", nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "\\a", &out), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, ".txt", nullptr), ERROR_INVALID_PARAMETER);
  int32_t size = 0;
  // With neither buffer nor size the query only asks whether the key exists. A buffer without a
  // size is refused below, as its capacity is unknown.
  EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".txt", nullptr, nullptr), ERROR_SUCCESS);
  char buffer[8];
  EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".txt", buffer, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegEnumKeyA(HKEY_CLASSES_ROOT, 0, nullptr, 8), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".txt", nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(world_.ReadStore(), before);
}

TEST_F(RegistryApiTest, CreateOpensOrMakesTheKey) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "made\\here", &key), ERROR_SUCCESS);
  // A null path writes to the created key itself, giving it a value that the second create must
  // leave alone.
  ASSERT_EQ(RegSetValueA(key, nullptr, REG_SZ, "v", 0), ERROR_SUCCESS);
  HKEY again = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "MADE\\HERE", &again), ERROR_SUCCESS);
  EXPECT_EQ(ReadWith128Bytes("made\\here"), "v");  // existing key kept
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
}

TEST_F(RegistryApiTest, DeleteRemovesOnlyKeysWithoutSubkeys) {
  // txtfile still has the subkey shell, so deletion is refused; it never takes a subtree along,
  // unlike a deletion section in an import.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "txtfile"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "nothing"), ERROR_FILE_NOT_FOUND);
  // An empty or null path means the handle's own key, here the root, which can't be deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "TXTFILE\\Shell\\Print\\Command"), ERROR_SUCCESS);
  EXPECT_EQ(ReadWith128Bytes("txtfile\\shell\\print\\command"), std::nullopt);
  // The parent stays after losing its only subkey: it reads as empty, not as missing.
  EXPECT_EQ(ReadWith128Bytes("txtfile\\shell\\print"), "");
}

}  // namespace
}  // namespace nb::registry
