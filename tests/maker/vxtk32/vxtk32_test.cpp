// libvxtk32.so loaded by name through the platform's loader, as the program loads it: page
// counts and page texts of good documents, missing and damaged files, handles and the memory it
// hands out, and an export list of exactly its five entry points.
#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "maker/vxformat/vx_document.h"
#include "platform/loader/loader.h"
#include "tests/support/scratch_world.h"

namespace nb::testing {
namespace {

using CreateDocumentFn = int32_t (*)(const char*, int32_t, int32_t, int32_t);
using GetPageCountFn = int32_t (*)(int32_t);
using GetPageTextFn = int32_t (*)(int32_t, int32_t, char**, int32_t*, int32_t);
using DestroyDocumentFn = int32_t (*)(int32_t);
using FreeMemFn = int32_t (*)(void*);

// Drives a shared library purely through function pointers looked up by name, while the format
// code linked into the test writes the input files and computes expected texts. A document's life
// runs from create, which gives a positive handle, through page count and page texts, with pages
// numbered from 1, to destroy, after which the handle is refused. The fixture loads the library
// before each test and unloads it afterwards. The export check stands apart: it reads the library
// as an ELF file without loading it.
nb::vx::TextRun RunAt(int32_t x, int32_t y, std::string text) {
  return nb::vx::TextRun{x, y, "Arial", 10, std::move(text)};
}

nb::vx::Page PageOf(std::vector<nb::vx::TextRun> runs) {
  nb::vx::Page page;
  page.runs = std::move(runs);
  return page;
}

// The entry pointers lead into the loaded module, so they may be called only between SetUp and
// TearDown.
class Vxtk32Test : public ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    // The search path has to be in the environment before the load below.
    SetEnv("NB_LIBRARY_PATH", NB_LIB_DIR);
    MakeDir("drive_c/out");
    module_ = LoadLibraryA("vxtk32.dll");
    ASSERT_NE(module_, nullptr);
    create_ = Entry<CreateDocumentFn>("vxdCreateDocument");
    page_count_ = Entry<GetPageCountFn>("vxdGetPageCount");
    page_text_ = Entry<GetPageTextFn>("vxdGetPageText");
    destroy_ = Entry<DestroyDocumentFn>("vxdDestroyDocument");
    free_mem_ = Entry<FreeMemFn>("vxFreeMem");
    // Entry reports each missing name without stopping, so all of them are listed before this
    // check ends the test.
    ASSERT_TRUE(create_ && page_count_ && page_text_ && destroy_ && free_mem_);
  }
  void TearDown() override {
    // TearDown runs even when SetUp stopped at a fatal check, so the module may never have been
    // loaded.
    if (module_ != nullptr) {
      EXPECT_TRUE(FreeLibrary(module_));
    }
    ScratchWorldTest::TearDown();
  }

  template <typename Fn>
  Fn Entry(const char* name) {
    FARPROC entry = GetProcAddress(module_, name);
    EXPECT_NE(entry, nullptr) << name;
    return entry == nullptr ? nullptr : nb::EntryPointAs<Fn>(entry);
  }

  // A fatal check in a helper leaves only the helper. The test itself goes on and then stops at
  // its own check of the handle.
  void WriteDocument(const char* drive_path, const nb::vx::Document& document) {
    ASSERT_TRUE(nb::vx::WriteDocumentFile(drive_path, document).ok());
  }

  // The page's text as the toolkit hands it out; nothing when it fails.
  std::optional<std::string> PageTextOf(int32_t document, int32_t page) {
    char* text = nullptr;
    // Starting at -1 shows whether a failing call really sets the length to 0.
    int32_t length = -1;
    if (page_text_(document, page, &text, &length, 0) == 0) {
      EXPECT_EQ(text, nullptr);
      EXPECT_EQ(length, 0);
      return std::nullopt;
    }
    EXPECT_NE(text, nullptr);
    EXPECT_GE(length, 0);
    // The checks above do not stop the function. Without this return a null pointer would be read,
    // or a negative length would turn into a huge size.
    if (text == nullptr || length < 0)
      return std::nullopt;
    EXPECT_EQ(text[length], '\0');  // ANSI text: a NUL after the counted bytes
    // The bytes are copied by count, so a NUL within the text would not cut it, and the copy
    // outlives the handle. The library's buffer is not freed here; it stays with the document
    // until destroy.
    return std::string(text, static_cast<std::size_t>(length));
  }

  HMODULE module_ = nullptr;
  CreateDocumentFn create_ = nullptr;
  GetPageCountFn page_count_ = nullptr;
  GetPageTextFn page_text_ = nullptr;
  DestroyDocumentFn destroy_ = nullptr;
  FreeMemFn free_mem_ = nullptr;
};

TEST_F(Vxtk32Test, PageCountAndPageTexts) {
  nb::vx::Document document;
  document.pages = {
      PageOf({RunAt(0, 100, "Title"), RunAt(0, 400, "left"), RunAt(900, 400, "right")}),
      nb::vx::Page{}, PageOf({RunAt(0, 0, "last")})};
  WriteDocument("c:\\out\\three.vx", document);
  const int32_t handle = create_("c:\\out\\three.vx", -1, 0, 0);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(page_count_(handle), 3);
  // The runs at y 400 share a row and are joined by a blank, while "Title" at y 100 has its own.
  EXPECT_EQ(PageTextOf(handle, 1), "Title\r\nleft right\r\n");
  EXPECT_EQ(PageTextOf(handle, 2), "");  // an empty page succeeds with no bytes
  EXPECT_EQ(PageTextOf(handle, 3), "last\r\n");
  // With three pages, 0 and 4 are the nearest numbers outside the range.
  for (const int32_t outside : {0, -1, 4, 1000})
    EXPECT_EQ(PageTextOf(handle, outside), std::nullopt) << outside;
  EXPECT_EQ(destroy_(handle), 1);
}

TEST_F(Vxtk32Test, ExtractingEveryPageGivesTheDocumentsText) {
  nb::vx::Document document;
  for (int page = 0; page < 5; ++page) {
    document.pages.push_back(
        PageOf({RunAt(0, 0, "page " + std::to_string(page)), RunAt(0, 240, "line two")}));
  }
  WriteDocument("c:\\out\\five.vx", document);
  const int32_t handle = create_("c:\\out\\five.vx", -1, 0, 0);
  ASSERT_GT(handle, 0);
  std::string extracted;
  std::string expected;
  // Page numbers start at 1 and vector indexes at 0, so page 1 is compared with pages[0].
  for (int32_t page = 1; page <= page_count_(handle); ++page) {
    extracted += PageTextOf(handle, page).value_or("<failed>");
    expected += nb::vx::PageText(document.pages[static_cast<std::size_t>(page) - 1]);
  }
  EXPECT_EQ(extracted, expected);
  // A page count of 0 would leave both strings empty and equal, so the start is checked against a
  // literal as well: 6 + 2 bytes for "page 0" and its CR LF, 8 + 2 for "line two", 18 in all.
  EXPECT_EQ(extracted.substr(0, 18), "page 0\r\nline two\r\n");
  EXPECT_EQ(destroy_(handle), 1);
}

TEST_F(Vxtk32Test, ShortAndLongPagesAreHandedOutWhole) {
  // A page above 32,767 bytes: its whole length is given, for the caller to cut or to split.
  const std::string long_run(40000, 'w');
  const std::string near_limit(32765, 'n');  // with CR LF exactly 32,767 bytes
  nb::vx::Document document;
  document.pages = {PageOf({RunAt(0, 0, "a")}), PageOf({RunAt(0, 0, near_limit)}),
                    PageOf({RunAt(0, 0, long_run), RunAt(0, 10, long_run)})};
  WriteDocument("c:\\out\\long.vx", document);
  const int32_t handle = create_("c:\\out\\long.vx", -1, 0, 0);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(PageTextOf(handle, 1), "a\r\n");
  const auto at_limit = PageTextOf(handle, 2);
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->size(), 32767u);
  const auto whole = PageTextOf(handle, 3);
  ASSERT_TRUE(whole.has_value());
  // The runs differ in y and form two rows: 2 × (40,000 + 2) = 80,004 bytes, well above what a
  // signed 16-bit length could hold.
  EXPECT_EQ(*whole, long_run + "\r\n" + long_run + "\r\n");
  EXPECT_EQ(destroy_(handle), 1);
}

TEST_F(Vxtk32Test, MissingAndDamagedDocumentsGiveNoHandle) {
  EXPECT_EQ(create_("c:\\out\\none.vx", -1, 0, 0), 0);
  EXPECT_EQ(create_("c:\\nowhere\\none.vx", -1, 0, 0), 0);
  EXPECT_EQ(create_(nullptr, -1, 0, 0), 0);
  EXPECT_EQ(create_("", -1, 0, 0), 0);
  // After the empty file and the wrong first line, each text is close to a valid one: no
  // EndDocument, two pages announced but one present, bytes after the end, and an escape with a
  // single hex digit.
  const std::vector<std::string> damaged = {
      "",
      "not a document\n",
      "VX 1\nCreator \nSecurity 0x0000\nPassword \nPages 1\nPage 1 10 10\nEndPage\n",
      "VX 1\nCreator \nSecurity 0x0000\nPassword \nPages 2\nPage 1 10 10\nEndPage\nEndDocument\n",
      "VX 1\nCreator \nSecurity 0x0000\nPassword \nPages 0\nEndDocument\ntrailing",
      "VX 1\nCreator \nSecurity 0x0000\nPassword \nPages 1\nPage 1 10 10\nT 0 0 F 1 \\x4\n"
      "EndPage\nEndDocument\n",
  };
  for (const std::string& text : damaged) {
    // This is the same file as c:\out\damaged.vx, named from the scratch world's root; each pass
    // overwrites it.
    WriteFile("drive_c/out/damaged.vx", text);
    EXPECT_EQ(create_("c:\\out\\damaged.vx", -1, 0, 0), 0) << text;
  }
  WriteFile("drive_c/out/good.vx",
            "VX 1\nCreator \nSecurity 0x0000\nPassword \nPages 0\nEndDocument\n");
  // The file was written in lower case, so opening it under this name requires a lookup that
  // ignores case.
  const int32_t handle = create_("C:\\Out\\GOOD.VX", -1, 0, 0);
  ASSERT_GT(handle, 0);
  // A count of 0 is also the answer for an unknown handle. The positive handle and the successful
  // destroy show that this document really was open.
  EXPECT_EQ(page_count_(handle), 0);
  EXPECT_EQ(destroy_(handle), 1);
}

TEST_F(Vxtk32Test, HandlesAreOwnAndEndWithDestroy) {
  nb::vx::Document one;
  one.pages = {PageOf({RunAt(0, 0, "one")})};
  nb::vx::Document two;
  two.pages = {PageOf({RunAt(0, 0, "two")}), nb::vx::Page{}};
  WriteDocument("c:\\out\\one.vx", one);
  WriteDocument("c:\\out\\two.vx", two);
  const int32_t first = create_("c:\\out\\one.vx", -1, 0, 0);
  const int32_t second = create_("c:\\out\\two.vx", -1, 0, 0);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(page_count_(first), 1);
  EXPECT_EQ(page_count_(second), 2);
  EXPECT_EQ(PageTextOf(second, 1), "two\r\n");
  EXPECT_EQ(destroy_(first), 1);
  // A handle ends once: the second destroy reports 0 instead of touching freed data.
  EXPECT_EQ(destroy_(first), 0);
  EXPECT_EQ(page_count_(first), 0);
  EXPECT_EQ(PageTextOf(first, 1), std::nullopt);
  EXPECT_EQ(PageTextOf(second, 1), "two\r\n");  // the other document is untouched
  EXPECT_EQ(destroy_(second), 1);
  // Zero doubles as the failure value of the page count, so these calls must return it rather than
  // crash.
  for (const int32_t unknown : {0, -1, second + 1000})
    EXPECT_EQ(page_count_(unknown), 0);
}

TEST_F(Vxtk32Test, PageTextMemoryIsTheDocumentsUntilFreed) {
  nb::vx::Document document;
  document.pages = {PageOf({RunAt(0, 0, "kept")})};
  WriteDocument("c:\\out\\kept.vx", document);
  const int32_t handle = create_("c:\\out\\kept.vx", -1, 0, 0);
  ASSERT_GT(handle, 0);
  char* text = nullptr;
  int32_t length = 0;
  ASSERT_EQ(page_text_(handle, 1, &text, &length, 0), 1);
  char* again = nullptr;
  // Asking twice hands out one block, not two, which is why a single free is enough and the second
  // one below is refused.
  ASSERT_EQ(page_text_(handle, 1, &again, &length, 0), 1);
  EXPECT_EQ(again, text);  // asked again, the same bytes
  EXPECT_EQ(free_mem_(text), 1);
  EXPECT_EQ(free_mem_(text), 0);  // freed once only
  char local[4] = "abc";
  // A pointer the library never handed out must be recognised and refused, not passed on to the
  // heap.
  EXPECT_EQ(free_mem_(local), 0);
  EXPECT_EQ(free_mem_(nullptr), 0);
  EXPECT_EQ(PageTextOf(handle, 1), "kept\r\n");  // handed out anew after the free
  EXPECT_EQ(destroy_(handle), 1);                // frees what is still handed out
}

TEST_F(Vxtk32Test, BadArgumentsAreRefused) {
  nb::vx::Document document;
  document.pages = {PageOf({RunAt(0, 0, "x")})};
  WriteDocument("c:\\out\\x.vx", document);
  const int32_t handle = create_("c:\\out\\x.vx", -1, 0, 0);
  ASSERT_GT(handle, 0);
  // Both variables start with values other than null and 0, so the checks can tell that the
  // refused call cleared them. The pointer is never dereferenced.
  char* text = reinterpret_cast<char*>(1);
  int32_t length = 7;
  // The last argument is 1 here, where the successful calls pass 0; that alone gets the call
  // refused.
  EXPECT_EQ(page_text_(handle, 1, &text, &length, 1), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(page_text_(handle, 1, nullptr, &length, 0), 0);
  EXPECT_EQ(page_text_(handle, 1, &text, nullptr, 0), 0);
  EXPECT_EQ(destroy_(handle), 1);
}

// The names of the defined global symbols in a shared library's dynamic symbol table.
std::set<std::string> ExportedNames(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  Elf64_Ehdr header;
  // An unreadable or short file gives an empty set, which makes the comparison with the five names
  // fail rather than pass.
  if (bytes.size() < sizeof header)
    return names;
  std::memcpy(&header, bytes.data(), sizeof header);
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (header.e_shoff + sections.size() * sizeof(Elf64_Shdr) > bytes.size())
    return names;
  // Headers and symbols are copied out with memcpy because their place in the byte string need not
  // be aligned for these structures.
  std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  for (const Elf64_Shdr& section : sections) {
    // For a dynamic symbol table, sh_link is the index of the section that holds its names.
    if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size())
      continue;
    const Elf64_Shdr& strings = sections[section.sh_link];
    for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, bytes.data() + section.sh_offset + at, sizeof symbol);
      const int binding = ELF64_ST_BIND(symbol.st_info);
      // Undefined symbols are imports and local ones cannot be linked against. Weak definitions
      // are visible from outside, so they count as exports.
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK))
        continue;
      // st_name is an offset into the string table; the name runs from there to the next NUL.
      names.insert(std::string(bytes.c_str() + strings.sh_offset + symbol.st_name));
    }
  }
  return names;
}

TEST(Vxtk32ExportsTest, OnlyTheFiveEntryPointsAreExported) {
  const std::set<std::string> expected = {"vxdCreateDocument", "vxdGetPageCount", "vxdGetPageText",
                                          "vxdDestroyDocument", "vxFreeMem"};
  // Comparing whole sets finds extra names as well as missing ones, which lookups by name could
  // not do.
  EXPECT_EQ(ExportedNames(std::string(NB_LIB_DIR) + "/libvxtk32.so"), expected);
}

}  // namespace
}  // namespace nb::testing
