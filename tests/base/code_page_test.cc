// The one decoding rule of Windows-1252 and of well-formed UTF-8, for the
// conversions the database layer, the files and the report share.
#include "base/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodePageTest, BytesAndMixedTextsDecodeByOneRule) {
  const struct { std::string in; std::string bytesAsUtf8; std::string mixed; } cases[] = {
      {"K\xE4se \x80", "K\xC3\xA4se \xE2\x82\xAC", "K\xC3\xA4se \xE2\x82\xAC"},
      // Unassigned bytes are the control characters of the same number.
      {"a\x81z\x9D", "a\xC2\x81z\xC2\x9D", "a\xC2\x81z\xC2\x9D"},
      // Well-formed UTF-8 passes in a mixed text; as bytes it is Windows-1252.
      {"K\xC3\xA4se", "K\xC3\x83\xC2\xA4se", "K\xC3\xA4se"},
      // A surrogate, an overlong form and a cut sequence are no UTF-8.
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"\xC0\xAF", "\xC3\x80\xC2\xAF", "\xC3\x80\xC2\xAF"},
      {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A", "\xC3\xA2\xE2\x80\x9A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.in), c.bytesAsUtf8) << c.in;
    EXPECT_EQ(MixedToUtf8(c.in), c.mixed) << c.in;
  }
}

TEST(CodePageTest, Utf8BecomesWindows1252WhereItHasTheCharacter) {
  const struct { std::string in; const char* kept; const char* replaced; } cases[] = {
      {"K\xC3\xA4se \xE2\x82\xAC", "K\xE4se \x80", "K\xE4se \x80"},
      {"\xE2\x88\x9E", "\xE2\x88\x9E", "?"},       // no such character
      {"\xE4 stays", "\xE4 stays", "\xE4 stays"},  // already single-byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp1252(c.in, false), c.kept) << c.in;
    EXPECT_EQ(Utf8ToCp1252(c.in, true), c.replaced) << c.in;
  }
}

}  // namespace
