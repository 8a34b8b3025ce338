// Tests of the configuration file reader: value cipher and byte order, entry
// lookup and line handling. Writes its files into a fresh temporary directory
// and removes them.
#include "config/ini_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const char kKey[] = "Tk7#abc";  // a 7-character test key

// Plaintext bytes and configuration-order ciphertext for the key
// F0E1D2C3B4A596. From the published key-length vector for 7 bytes: plain
// FEDCBA9876543210 enciphers to 8BB77032F960629D. Stored with each word least
// significant byte first, the plaintext block is 98BADCFE 10325476 and the
// ciphertext 3270B78B 9D6260F9.
const char kVectorKey[] = "\xF0\xE1\xD2\xC3\xB4\xA5\x96";
const char kVectorPlain[] = "\x98\xBA\xDC\xFE\x10\x32\x54\x76";
const char kVectorHex[] = "3270B78B9D6260F9";

TEST(DecryptIniValueTest, FixedVectorUsesLittleEndianWords) {
  EXPECT_EQ(std::string(kVectorPlain, 8),
            DecryptIniValue(kVectorHex, kVectorKey));
  // The same block in the cipher's usual big-endian order is not it.
  EXPECT_NE(std::string(kVectorPlain, 8),
            DecryptIniValue("8BB77032F960629D", kVectorKey));
}

TEST(DecryptIniValueTest, EdgeCases) {
  const std::string full = std::string(kVectorPlain, 8);
  // Ciphertext of one block of 8 zero bytes.
  const std::string zeroBlock = EncryptIniValue("", kVectorKey);
  const struct {
    const char* name;
    std::string hex;
    std::string key;
    std::string expected;
  } cases[] = {
      {"empty text", "", kVectorKey, ""},
      {"empty key", kVectorHex, "", ""},
      {"no zero byte: all 8 bytes", kVectorHex, kVectorKey, full},
      {"trailing partial group ignored", std::string(kVectorHex) + "ABC",
       kVectorKey, full},
      {"15 digits only", std::string(kVectorHex).substr(0, 15), kVectorKey, ""},
      // ':' and ';' are '0'+10 and '0'+11, so they count like A and B.
      {"digit value is code minus '0'", "3270;78;9D6260F9", kVectorKey, full},
      {"zero block first ends value", zeroBlock + kVectorHex, kVectorKey, ""},
      {"plaintext continues into second block",
       std::string(kVectorHex) + zeroBlock, kVectorKey, full},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, DecryptIniValue(c.hex, c.key)) << c.name;
  }
}

TEST(EncryptIniValueTest, MatchesFixedVector) {
  // The plaintext's 8 bytes fill the first block; the zero byte ends up in a
  // second one.
  std::string hex = EncryptIniValue(std::string(kVectorPlain, 8), kVectorKey);
  ASSERT_EQ(32u, hex.size());
  EXPECT_EQ(kVectorHex, hex.substr(0, 16));
}

TEST(EncryptIniValueTest, RoundTripsAndPadsToWholeBlocks) {
  const std::string texts[] = {"",
                               "a",
                               "sa",
                               "secret7",
                               "exactly8",
                               "ninechars",
                               "DSN_PAYROLL_PRODUCTION",
                               "p;w=\"x\" \xE4"};
  for (const std::string& t : texts) {
    std::string hex = EncryptIniValue(t, kKey);
    EXPECT_EQ((t.size() / 8 + 1) * 16, hex.size()) << t;
    EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789ABCDEF"))
        << t;
    EXPECT_EQ(t, DecryptIniValue(hex, kKey)) << t;
    EXPECT_NE(t, DecryptIniValue(hex, "Tk7#abd")) << t << " with another key";
  }
}

TEST(EncryptIniValueTest, FirstBlockOfEightCharactersHoldsThemAll) {
  // A 16-digit value deciphers to at most 8 characters, all 8 when its block
  // has no zero byte.
  std::string hex = EncryptIniValue("ABCDEFGH", kKey);
  EXPECT_EQ("ABCDEFGH", DecryptIniValue(hex.substr(0, 16), kKey));
  hex = EncryptIniValue("ABCDEFGHIJ", kKey);
  EXPECT_EQ("ABCDEFGH", DecryptIniValue(hex.substr(0, 16), kKey));
}

// Values the tool wrote read as text in either encoding; what another key
// makes of them does not.
TEST(IniValueIsTextTest, PrintableTextOnly) {
  const struct {
    const char* name;
    std::string value;
    bool text;
  } cases[] = {
      {"empty", "", true},
      {"ASCII with blanks and signs", "lug user; P@ss~1", true},
      {"Windows-1252 umlaut and euro sign", "M\xFCller\x80", true},
      {"UTF-8 umlaut", "M\xC3\xBCller", true},
      {"UTF-8 letter whose second byte is unassigned in Windows-1252", "\xC5\x81\xC3\x9D", true},
      {"control character", "lu\x01g", false},
      {"tab", "a\tb", false},
      {"DEL", "ab\x7F", false},
      {"byte unassigned in Windows-1252", "ab\x8D", false},
      {"UTF-8 C1 control", "ab\xC2\x85", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IniValueIsText(c.value), c.text) << c.name;
}

// Deciphered with another key of the same form, the three values of a
// login are noise: one of them at least holds a byte that is no text in
// all but a few percent of the keys (8 noise bytes are all printable with
// a chance of about 1 in 4). The right key always gives text.
TEST(IniValueIsTextTest, AnotherKeyAlmostAlwaysGivesNoText) {
  const char* const login[] = {"lug", "geheim", "lugtest"};
  std::string hex[3];
  for (int i = 0; i < 3; i++) {
    hex[i] = EncryptIniValue(login[i], kKey);
    EXPECT_TRUE(IniValueIsText(DecryptIniValue(hex[i], kKey))) << login[i];
  }
  uint32_t seed = 12345;
  const int kKeys = 1000;
  int unnoticed = 0;
  for (int k = 0; k < kKeys; k++) {
    std::string key;
    while (key.size() < kIniKeyLength) {
      seed = seed * 1103515245u + 12345u;
      key += static_cast<char>('!' + (seed >> 16) % 94);
    }
    if (key == kKey) continue;
    bool allText = true;
    for (const std::string& h : hex) allText = allText && IniValueIsText(DecryptIniValue(h, key));
    if (allText) unnoticed++;
  }
  EXPECT_LT(unnoticed, kKeys * 5 / 100);
}

TEST(IniKeyTest, Validity) {
  const struct {
    const char* key;
    bool valid;
  } cases[] = {
      {nullptr, false},    {"", false},          {"abcdef", false},
      {"abcdefg", true},   {"a c~!@#", true},    {"abcdefgh", false},
      {"abc\tdef", false}, {"abcde\xE4", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.valid, IniKeyIsValid(c.key)) << (c.key ? c.key : "(null)");
  }
}

// Puts an environment variable back as it was when the scope ends, also
// when an assertion leaves the test early.
class EnvRestore {
 public:
  explicit EnvRestore(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    had_ = v != nullptr;
    if (had_) value_ = v;
  }
  ~EnvRestore() {
    if (had_) {
      setenv(name_, value_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string value_;
};

TEST(IniKeyTest, FromEnvironment) {
  EnvRestore restore(kIniKeyEnvName);
  unsetenv(kIniKeyEnvName);
  EXPECT_EQ(nullptr, IniKeyFromEnv());
  setenv(kIniKeyEnvName, "", 1);
  EXPECT_EQ(nullptr, IniKeyFromEnv());
  setenv(kIniKeyEnvName, kKey, 1);
  ASSERT_NE(nullptr, IniKeyFromEnv());
  EXPECT_STREQ(kKey, IniKeyFromEnv());
}

class ReadIniValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/ini_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    dir_ = pattern;
    path_ = dir_ + "/vantesium.ini";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Write(const std::string& content) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(content.size(),
              std::fwrite(content.data(), 1, content.size(), f));
    ASSERT_EQ(0, std::fclose(f));
  }
  // The three lookups that start-up makes.
  std::string Get(const char* key) {
    return ReadIniValue("", key, 0, path_, kKey);
  }

  std::string dir_;
  std::string path_;
};

std::string Hex(const std::string& plain) {
  return EncryptIniValue(plain, kKey);
}

// Two lines of one entry, each ended by `eol`.
std::string Entry(const std::string& header, const std::string& body,
                  const char* eol = "\r\n") {
  return header + eol + body + eol;
}

TEST_F(ReadIniValueTest, StartupLookups) {
  const std::string pass = Entry("1;LUG;", "1;PASS;" + Hex("geheim"));
  const std::string login = Entry("2;LUG;", "2;LOGIN;" + Hex("lugUser"));
  const std::string db = Entry("3;LUG;", "3;DATABASE;" + Hex("ZtaDsn"));
  const struct {
    const char* name;
    std::string content;
    const char* login;
    const char* pass;
    const char* database;
  } cases[] = {
      {"entries in order PASS, LOGIN, DATABASE", pass + login + db, "lugUser",
       "geheim", "ZtaDsn"},
      {"LF line ends",
       Entry("1;LUG;", "1;PASS;" + Hex("geheim"), "\n") +
           Entry("2;LUG;", "2;LOGIN;" + Hex("lugUser"), "\n"),
       "lugUser", "geheim", ""},
      {"last line without line end",
       pass + login + "3;LUG;\r\n3;DATABASE;" + Hex("ZtaDsn"), "lugUser",
       "geheim", "ZtaDsn"},
      {"last line without LF end", pass + "2;LUG;\n2;LOGIN;" + Hex("lugUser"),
       "lugUser", "geheim", ""},
      {"first entry with empty section answers all",
       Entry("1;;", "1;PASS;" + Hex("geheim")) + login + db, "geheim", "geheim",
       "geheim"},
      {"first line with one semicolon has an empty section",
       Entry("1;LUG", "1;PASS;" + Hex("geheim")) + login, "geheim", "geheim",
       "geheim"},
      {"first entry with number 0 answers all",
       Entry("1;LUG;", "0;PASS;" + Hex("geheim")) + login, "geheim", "geheim",
       "geheim"},
      {"non-numeric number counts as 0",
       Entry("1;LUG;", "x;PASS;" + Hex("geheim")) + login, "geheim", "geheim",
       "geheim"},
      {"first of two equal keys wins",
       login + Entry("4;LUG;", "4;LOGIN;" + Hex("other")), "lugUser", "", ""},
      {"keys are case-sensitive", Entry("1;LUG;", "1;login;" + Hex("x")), "",
       "", ""},
      {"empty value field", pass + login + Entry("3;LUG;", "3;DATABASE;"),
       "lugUser", "geheim", ""},
      {"entry without second line is not read", pass + "2;LUG;\r\n", "",
       "geheim", ""},
      {"over-long first line keeps the pairing",
       Entry("1;LUG;" + std::string(500, 'x'), "1;PASS;" + Hex("geheim")) +
           login,
       "lugUser", "geheim", ""},
      {"over-long second line keeps the pairing",
       Entry("1;LUG;", "1;NOTE;" + std::string(1000, '0')) + login, "lugUser",
       "", ""},
      {"first line cut at 198 characters loses its second semicolon",
       Entry("1;" + std::string(300, 'L') + ";", "1;PASS;" + Hex("geheim")) +
           login,
       "geheim", "geheim", "geheim"},
      // With its CR the 15 digits would make a whole (meaningless) block.
      {"CR of the line end is not part of the value",
       pass + Entry("2;LUG;", "2;LOGIN;" + Hex("lugUser").substr(0, 15)), "",
       "geheim", ""},
      {"empty file", "", "", "", ""},
  };
  for (const auto& c : cases) {
    Write(c.content);
    EXPECT_EQ(c.login, Get("LOGIN")) << c.name;
    EXPECT_EQ(c.pass, Get("PASS")) << c.name;
    EXPECT_EQ(c.database, Get("DATABASE")) << c.name;
  }
}

TEST_F(ReadIniValueTest, MatchesBySectionKeyOrNumber) {
  Write(Entry("1;ALPHA;", "1;K1;" + Hex("one")) +
        Entry("2;BETA;x;y", "2;K2;" + Hex("two")) +
        Entry("3;GAMMA;", "3;K3;" + Hex("a;b")) +
        Entry("4;DELTA;", "4;" + Hex("four")) +  // one semicolon: empty key
        Entry("5;EPSILON;", Hex("five")));       // none: number 0, empty key
  const struct {
    const char* section;
    const char* key;
    long number;
    const char* expected;
  } cases[] = {
      {"BETA", "-", -1, "two"},
      {"beta", "-", -1, ""},
      {"-", "K3", -1, "a;b"},
      {"-", "k3", -1, ""},
      {"-", "", -1, "four"},
      {"-", "-", 2, "two"},
      {"GAMMA", "K1", -1, "one"},
      {"-", "-", 4, "four"},
      {"EPSILON", "-", -1, "five"},
      {"-", "-", 0, "five"},
      {"-", "-", 9, ""},
      {"", "-", 9, ""},  // every entry has a section label
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ReadIniValue(c.section, c.key, c.number, path_, kKey))
        << "section '" << c.section << "' key '" << c.key << "' number "
        << c.number;
  }
}

TEST_F(ReadIniValueTest, MissingFileOrKeyGivesEmpty) {
  EXPECT_EQ("", Get("LOGIN"));  // not written yet
  Write(Entry("1;LUG;", "1;LOGIN;" + Hex("lugUser")));
  EXPECT_EQ("lugUser", Get("LOGIN"));
  EXPECT_EQ("", ReadIniValue("", "LOGIN", 0, path_, ""));
  EXPECT_EQ("", ReadIniValue("", "LOGIN", 0, dir_ + "/missing.ini", kKey));
}

}  // namespace
