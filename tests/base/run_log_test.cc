// The run log: line ends, code page, size limit and rotation, also by
// another run while this one writes.
#include "base/run_log.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "base/exit_code.h"
#include "base/text_encoding.h"
#include "support/test_install.h"

namespace {

class RunLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(inst_.Create()); }
  std::string Path() const { return inst_.root + "/Vantesium_php/log/log#lug.txt"; }
  void Touch(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
  }
  TestInstall inst_;
};

TEST_F(RunLogTest, EmbeddedLineFeedsBecomeCrLfAndTextIsWindows1252) {
  WriteLog(Path(), "\n-- ENDABRECHNUNG !!!! --\n");
  WriteLog(Path(), "Übergabeverzeichnis");
  EXPECT_EQ(ReadFile(Path()), "\r\n-- ENDABRECHNUNG !!!! --\r\n\r\n\xDC" "bergabeverzeichnis\r\n");
}

TEST_F(RunLogTest, DatabaseBytesPassUnchanged) {
  // A single-byte text from the database (ä in Windows-1252) is no UTF-8.
  WriteLog(Path(), "Pnr: M\xE4ller");
  EXPECT_EQ(ReadFile(Path()), "Pnr: M\xE4ller\r\n");
}

TEST_F(RunLogTest, FormattedLinesOfAnyLength) {
  const std::string longText(700, 'x');
  LogF("Pnr: %s, Status: %d", "000001", 0);
  LogF("%s;%d", longText.c_str(), 5);
  std::vector<std::string> lines = inst_.LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Pnr: 000001, Status: 0");
  EXPECT_EQ(lines.back(), longText + ";5");
}

TEST_F(RunLogTest, UnwritableLogDropsTheLine) {
  WriteLog(inst_.root + "/missing/log#lug.txt", "lost");
  EXPECT_FALSE(FileExists(inst_.root + "/missing/log#lug.txt"));
}

TEST_F(RunLogTest, SizeLimitKeepsALineEndingAtItAndEndsTheProcessBeyond) {
  // The log may grow to 10485760 bytes; a line that ends beyond that is
  // still written, followed by the overflow text, and the process ends.
  const size_t kFiller = 10485700;
  struct Case { size_t length; size_t endsAt; bool kept; } cases[] = {
      {50, 10485752, true}, {58, 10485760, true}, {59, 10485761, false}, {98, 10485800, false},
  };
  const std::string overflow = "Abbruch wegen LogFile-\xDC" "berlaufs !!";
  for (const Case& c : cases) {
    FILE* f = fopen(Path().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string filler(kFiller, 'x');
    fwrite(filler.data(), 1, filler.size(), f);
    fclose(f);
    std::string line(c.length, 'y');
    if (c.kept) {
      WriteLog(Path(), line);
    } else {
      EXPECT_EXIT(WriteLog(Path(), line), ::testing::ExitedWithCode(1), "") << c.endsAt;
    }
    std::string tail = line + "\r\n" + (c.kept ? "" : overflow);
    std::string bytes = ReadFile(Path());
    ASSERT_EQ(bytes.size(), c.endsAt + (c.kept ? 0 : overflow.size())) << c.endsAt;
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail) << c.endsAt;
  }
}

TEST_F(RunLogTest, ALogRotatedOrRemovedMeanwhileTakesTheNextLineAtItsPath) {
  // Another circle's run rotates the shared log at its start; the lines of
  // this run go on into the file now at the path.
  WriteLog(Path(), "first");
  ASSERT_EQ(rename(Path().c_str(), LogGeneration(Path(), 1).c_str()), 0);
  WriteLog(Path(), "second");
  EXPECT_EQ(ReadFile(LogGeneration(Path(), 1)), "first\r\n");
  EXPECT_EQ(ReadFile(Path()), "second\r\n");
  ASSERT_EQ(remove(Path().c_str()), 0);
  WriteLog(Path(), "third");
  EXPECT_EQ(ReadFile(Path()), "third\r\n");
  EXPECT_EQ(ReadFile(LogGeneration(Path(), 1)), "first\r\n");
}

// Deferred lines wait in memory in their order and are written when the
// deferral ends, or at the latest when the process ends.
// The line that overflows the log may be written by an exit handler (the
// guard stores the run's status on the way out): the process is ending
// already, it keeps the exit code of its end and the log its overflow text.
std::string g_exitPath;
void WriteLongLineAtExit() { WriteLog(g_exitPath, std::string(200, 'z')); }

TEST_F(RunLogTest, AnOverflowInAnExitHandlerKeepsTheProcessEnd) {
  FILE* f = fopen(Path().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::string filler(10485700, 'x');
  fwrite(filler.data(), 1, filler.size(), f);
  fclose(f);
  g_exitPath = Path();
  setenv(kExitCodesEnvName, kExitCodesConventional, 1);
  EXPECT_EXIT(
      {
        atexit(WriteLongLineAtExit);
        EndProcess(ExitCodeFor(RunEnd::kCompleted));
      },
      ::testing::ExitedWithCode(0), "");
  unsetenv(kExitCodesEnvName);
  std::string bytes = ReadFile(Path());
  const std::string overflow = "Abbruch wegen LogFile-\xDC" "berlaufs !!";
  ASSERT_GE(bytes.size(), overflow.size());
  EXPECT_EQ(bytes.substr(bytes.size() - overflow.size()), overflow);
}

TEST_F(RunLogTest, DeferredLinesAreHeldInOrderAndWrittenAtTheLatestOnExit) {
  WriteLog(Path(), "first");
  DeferLogLines();
  WriteLog(Path(), "held 1");
  LogF("held %d", 2);
  EXPECT_EQ(ReadFile(Path()), "first\r\n");
  EXPECT_EQ(RecentLogText(0), "held 2");
  EXPECT_EQ(RecentLogText(1), "held 1");
  std::vector<HeldLogLine> held = EndLogDeferral();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].text, "held 1");
  EXPECT_EQ(held[1].text, "held 2");
  WriteLog(Path(), "after");
  WriteHeldLogLines(held);
  EXPECT_EQ(ReadFile(Path()), "first\r\nafter\r\nheld 1\r\nheld 2\r\n");
  EXPECT_TRUE(EndLogDeferral().empty());

  remove(Path().c_str());
  EXPECT_EXIT(
      {
        DeferLogLines();
        WriteLog(Path(), "held until the exit");
        exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(Path()), "held until the exit\r\n");
}

TEST_F(RunLogTest, RotationWithoutGenerations) {
  Touch(Path(), "current");
  RotateLog(Path());
  EXPECT_FALSE(FileExists(Path()));
  EXPECT_EQ(ReadFile(LogGeneration(Path(), 1)), "current");
  for (int n = 2; n <= 9; n++) EXPECT_FALSE(FileExists(LogGeneration(Path(), n))) << n;
}

TEST_F(RunLogTest, RotationShiftsAllNineGenerations) {
  Touch(Path(), "current");
  for (int n = 1; n <= 9; n++) Touch(LogGeneration(Path(), n), "gen" + std::to_string(n));
  RotateLog(Path());
  EXPECT_EQ(ReadFile(LogGeneration(Path(), 1)), "current");
  for (int n = 2; n <= 9; n++)
    EXPECT_EQ(ReadFile(LogGeneration(Path(), n)), "gen" + std::to_string(n - 1)) << n;
  EXPECT_EQ(LogGeneration("a/log#lug.txt", 9), "a/log#lug_9.txt");
}

TEST(TextEncodingTest, ConversionTable) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"abc", "abc"}, {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "\xE4\xF6\xFC\xDF"},
      {"\xE2\x82\xAC", "\x80"}, {"\xE4", "\xE4"}, {"\xC3", "\xC3"},
      {"\xE2\x98\x83", "\xE2\x98\x83"},  // no such character: bytes kept
  };
  for (const Case& c : cases) EXPECT_EQ(ToCp1252(c.in), c.out) << c.in;
  EXPECT_EQ(ToCrLf("a\nb\r\nc"), "a\r\nb\r\nc");
  EXPECT_EQ(HostPath("..\\Transfer\\Lohn und Gehalt"), "../Transfer/Lohn und Gehalt");
}

}  // namespace
