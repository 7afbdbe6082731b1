// core_sjis_test.cpp -- Shift-JIS lead bytes and converted literals.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "core/core_public.h"

namespace {

TEST(IsSjisLeadByte, MatchesTheLeadRangesExactly) {
  for (int b = 0; b < 256; b++) {
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFF);
    EXPECT_EQ(core::IsSjisLeadByte(b), lead ? 1 : 0) << std::hex << b;
  }
  // The edges named by the engine's byte scans.
  EXPECT_EQ(core::IsSjisLeadByte(0x80), 0);
  EXPECT_EQ(core::IsSjisLeadByte(0xA0), 0);
  EXPECT_EQ(core::IsSjisLeadByte(0xDF), 0);
  EXPECT_EQ(core::IsSjisLeadByte(0x81), 1);
  EXPECT_EQ(core::IsSjisLeadByte(0x9F), 1);
  EXPECT_EQ(core::IsSjisLeadByte(0xE0), 1);
  EXPECT_EQ(core::IsSjisLeadByte(0xFF), 1);
}

// A two-byte character never splits a name, and a "/" always does, even
// after a byte that looks like a lead byte (a UTF-8 folder's last byte).
TEST(PathFileName, SplitsOnlyBetweenWholeCharacters) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"tmp\\__tmp__\x95\\.spt", "__tmp__\x95\\.spt"},  // "表" ends in "\\"
      {"a/b\\c", "c"},
      {"\xE3\x81\x81/scene", "scene"},                  // "ぁ" in UTF-8, then "/"
      {"dir\x95/file", "file"},                          // a lone lead byte before "/"
      {"\x83\\\x83\\", "\x83\\\x83\\"},                 // "ソソ": no separator in it
      {"x\x95", "x\x95"},                                // a lead byte left last
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(core::PathFileName(c.path), c.name) << c.path;
}

TEST(Sjis, ConvertsLiteralsOnceAndKeepsBackslashes) {
  const char* literal = "ログ\\テスト";
  const char* a = core::Sjis(literal);
  // ロ 83 8D, グ 83 4F, backslash stays 5C, テ 83 65, ス 83 58, ト 83 67.
  EXPECT_EQ(std::string(a), std::string("\x83\x8D\x83\x4F\x5C\x83\x65\x83\x58\x83\x67"));
  EXPECT_EQ(core::Sjis(literal), a);  // same literal, same stored text
  EXPECT_STREQ(core::Sjis("plain ASCII"), "plain ASCII");
  // The log's size-limit message is 34 bytes in Shift-JIS.
  EXPECT_EQ(std::strlen(core::Sjis("ログファイルの容量は16MBまでです。")), 34u);
}

// Texts read on many threads at once, some seen for the first time: each
// literal keeps one stored text whoever converted it, past the table's
// share too (4,000 literals of their own addresses).
TEST(Sjis, ManyThreadsAndManyLiteralsShareOneTextEach) {
  // Kept for the program's life, as literals are: the texts are keyed by
  // address.
  static std::deque<std::string>& literals = *new std::deque<std::string>;
  for (int i = 0; i < 4000; i++) literals.push_back("ログ" + std::to_string(i));
  std::vector<std::vector<const char*>> seen(4, std::vector<const char*>(literals.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < literals.size(); i++) {
        size_t k = t % 2 ? literals.size() - 1 - i : i;  // two threads from each end
        seen[t][k] = core::Sjis(literals[k].c_str());
      }
    });
  for (std::thread& t : threads) t.join();
  for (size_t k = 0; k < literals.size(); k++) {
    for (int t = 1; t < 4; t++) ASSERT_EQ(seen[t][k], seen[0][k]) << k;
    ASSERT_EQ(std::string(seen[0][k]), "\x83\x8D\x83\x4F" + std::to_string(k)) << k;
    ASSERT_EQ(core::Sjis(literals[k].c_str()), seen[0][k]) << k;
  }
}

}  // namespace
