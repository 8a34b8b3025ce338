// SHA-256 against the published test vectors, and fed in pieces against
// the system's sha256sum around the block boundaries.
#include "report/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// Hashes the whole message in one update on a fresh state, which gives the piecewise test its
// one-call counterpart.
std::string Digest(const std::string& data) {
  Sha256 s;
  Sha256Init(&s);
  Sha256Update(&s, data.data(), data.size());
  return Sha256Hex(&s);
}

TEST(Sha256Test, PublishedVectors) {
  const struct { std::string message; const char* digest; } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
       "qrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // A failure prints the message's length, since one case is a million bytes long.
  for (const auto& c : cases) EXPECT_EQ(Digest(c.message), c.digest) << c.message.size();
}

TEST(Sha256Test, PiecesAndBlockBoundariesAgreeWithSha256sum) {
  // Padding takes at least nine bytes, a marker and the 64-bit length: 55 + 9 just fills a 64-byte
  // block, 56 spills into another; 119 and 120 do the same one block later.
  for (size_t len : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
    std::string data;
    // Printable bytes from '!' to 'z' that repeat every 90, so successive 64-byte blocks differ.
    for (size_t i = 0; i < len; i++) data += static_cast<char>('!' + (i * 7) % 90);
    // Per process: another test run on the machine uses the same lengths.
    std::string path =
        "/tmp/lug-sha256-" + std::to_string(getpid()) + "-" + std::to_string(len) + ".bin";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    // Closing flushes the data before sha256sum opens the file.
    fclose(f);
    FILE* p = popen(("sha256sum " + path).c_str(), "r");
    ASSERT_NE(p, nullptr);
    // The 65th byte stays zero and ends the 64 hex digits read.
    char out[65] = {0};
    ASSERT_EQ(fread(out, 1, 64, p), 64u);
    pclose(p);
    remove(path.c_str());
    // Fed in uneven pieces.
    Sha256 s;
    Sha256Init(&s);
    // Steps run 1, 4, 7, 10, 13, 3, 6 and so on; at advances by the old step, and min trims the
    // last piece.
    for (size_t at = 0, step = 1; at < data.size(); at += step, step = step % 13 + 3)
      Sha256Update(&s, data.data() + at, std::min(step, data.size() - at));
    EXPECT_EQ(Sha256Hex(&s), out) << len;
    EXPECT_EQ(Digest(data), out) << len;
  }
}

}  // namespace
