// Libraries written by the PE writer read back through the platform calls: every piece the
// writer was asked for is found at its query path, and every piece left out is missing.
#include <gtest/gtest.h>

#include "platform/version/le_bytes.h"
#include "platform/version/pe_writer.h"
#include "tests/platform/version/version_test_world.h"

namespace nb::version::testing {
namespace {

// Builds a version library from each plan in a table, stages it in a scratch world and queries the
// block the platform calls hand back. Cases supplies the plans, mostly a DriverPlan or WithTables
// result with something changed, and the one parameterised test compares the answers with the very
// plan the writer got, so a case carries no expected values. The plan's has_ flags decide whether
// a query must succeed or fail.
struct RoundTripCase {
  const char* name;
  VersionInfoPlan plan;
  PeKind kind = PeKind::kPe32;
};

VersionInfoPlan WithTables(std::vector<StringTable> tables, std::vector<Translation> translations) {
  VersionInfoPlan plan = DriverPlan("1.5.99");
  plan.string_tables = std::move(tables);
  plan.translations = std::move(translations);
  return plan;
}

std::vector<RoundTripCase> Cases() {
  std::vector<RoundTripCase> cases;
  cases.push_back({"Driver_2_1_0", DriverPlan("2.1.0")});
  cases.push_back({"Driver_2_0_48_Pe32Plus", DriverPlan("2.0.48"), PeKind::kPe32Plus});
  {
    VersionInfoPlan plan = DriverPlan("1.5.99");
    // Index 1 is FileVersion because DriverPlan lists CompanyName first.
    plan.string_tables[0].strings[1].value = "garbage";  // text independent of the number
    cases.push_back({"FileVersionTextIsFree", plan});
  }
  cases.push_back({"GermanUnicodeBlockWithoutCompany",
                   WithTables({{"040704B0", {{"FileVersion", "2.0.51"}}}}, {{0x0407, 0x04B0}})});
  cases.push_back({"SeveralTablesAndTranslations",
                   WithTables({{"040904E4", {{"FileVersion", "2.0.49"}}},
                               {"040704B0", {{"CompanyName", "N"}, {"FileVersion", "3.0.10"}}},
                               {"040C04E4", {{"ProductName", "Converter"}}}},
                              {{0x0407, 0x04B0}, {0x0409, 0x04E4}, {0x040C, 0x04E4}})});
  {
    VersionInfoPlan plan = DriverPlan("2.1.0");
    plan.has_var_file_info = false;
    cases.push_back({"NoVarFileInfo", plan});
  }
  cases.push_back(
      {"EmptyTranslationList", WithTables({{"040904E4", {{"FileVersion", "2.1"}}}}, {})});
  {
    VersionInfoPlan plan = DriverPlan("2.1.0");
    // The tables stay in the plan, so the test still asks for each of their strings and expects
    // none to be found.
    plan.has_string_file_info = false;
    cases.push_back({"NoStringFileInfo", plan});
  }
  {
    VersionInfoPlan plan = DriverPlan("2.1.0");
    plan.has_fixed_info = false;
    cases.push_back({"NoFixedInfo", plan, PeKind::kPe32Plus});
  }
  // Keys and values of every length modulo 4, so that each padding case occurs.
  cases.push_back({"OddLengthsForPadding", WithTables({{"040904E4",
                                                        {{"A", ""},
                                                         {"Ab", "x"},
                                                         {"Abc", "xy"},
                                                         {"Abcd", "xyz"},
                                                         {"Abcde", "xyzw"},
                                                         {"CompanyName", "Nimbrel"}}},
                                                       {"0409", {{"Short", "block key"}}}},
                                                      {{0x0409, 0x04E4}})});
  cases.push_back({"EmptyTable", WithTables({{"040904E4", {}}}, {{0x0409, 0x04E4}})});
  cases.push_back({"LongValue", WithTables({{"040904E4", {{"Comments", std::string(20000, 'c')}}}},
                                           {{0x0409, 0x04E4}})});
  {
    VersionInfoPlan plan = DriverPlan("65535.65535.65535.65535");
    // Elsewhere the product version equals the file version; here they differ, so swapped fields
    // would show. The file version packs to 0xFFFFFFFF twice, this one to 0x00010002 and
    // 0x00030004.
    plan.product_version = {1, 2, 3, 4};
    plan.file_flags = 0x21;
    cases.push_back({"LargestNumbers", plan});
  }
  return cases;
}

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the raw bytes of the case.
void PrintTo(const RoundTripCase& c, std::ostream* out) {
  *out << c.name;
}

class RoundTripTest : public VersionWorld, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, EveryWrittenPieceReadsBack) {
  const VersionInfoPlan& plan = GetParam().plan;
  const auto image = BuildVersionLibrary(plan, GetParam().kind);
  ASSERT_TRUE(image.ok());
  const auto block = ReadCallerBlock(Stage(*image));
  ASSERT_TRUE(block.has_value());

  const auto fixed = QueryBytes(*block, "\\");
  ASSERT_EQ(fixed.has_value(), plan.has_fixed_info);
  if (fixed) {
    // Stops the test before the loads below could run past a short value.
    ASSERT_EQ(fixed->size(), 52u);
    EXPECT_EQ(LoadU32(*fixed, 0), 0xFEEF04BDu);
    const VersionNumber& v = plan.file_version;
    // Widening first keeps the shift unsigned: 65535 << 16 would not fit in a 32-bit int.
    EXPECT_EQ(LoadU32(*fixed, 8), uint32_t{v.major} << 16 | v.minor);
    EXPECT_EQ(LoadU32(*fixed, 12), uint32_t{v.build} << 16 | v.revision);
    const VersionNumber& p = plan.product_version;
    EXPECT_EQ(LoadU32(*fixed, 16), uint32_t{p.major} << 16 | p.minor);
    EXPECT_EQ(LoadU32(*fixed, 20), uint32_t{p.build} << 16 | p.revision);
    EXPECT_EQ(LoadU32(*fixed, 28), plan.file_flags);
  }

  const auto translations = QueryBytes(*block, "\\VarFileInfo\\Translation");
  ASSERT_EQ(translations.has_value(), plan.has_var_file_info);
  if (translations) {
    // Each pair takes 4 bytes, language first, so the second pair is read at offsets 4 and 6. An
    // empty list must still be found, with 0 bytes.
    ASSERT_EQ(translations->size(), 4 * plan.translations.size());
    for (std::size_t i = 0; i < plan.translations.size(); ++i) {
      EXPECT_EQ(LoadU16(*translations, 4 * i), plan.translations[i].language);
      EXPECT_EQ(LoadU16(*translations, 4 * i + 2), plan.translations[i].code_page);
    }
  }

  EXPECT_EQ(QueryBytes(*block, "\\StringFileInfo").has_value(), plan.has_string_file_info);
  for (const StringTable& table : plan.string_tables) {
    for (const VersionString& string : table.strings) {
      const std::string path = "\\StringFileInfo\\" + table.block + "\\" + string.name;
      // An empty value differs from a missing one: the string A must come back as empty text, not
      // nullopt.
      EXPECT_EQ(QueryText(*block, path),
                plan.has_string_file_info ? std::optional<std::string>(string.value) : std::nullopt)
          << path;
    }
  }
}

// The case names become test names, so they must be unique and use letters, digits and underscores
// only.
INSTANTIATE_TEST_SUITE_P(Writer, RoundTripTest, ::testing::ValuesIn(Cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace nb::version::testing
