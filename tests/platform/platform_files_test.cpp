// platform_files_test.cpp -- name resolution, listings, path tests, whole
// files replaced only once complete, and folders opened without links.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/platform_public.h"
#include "test_support.h"

namespace {

TEST(ResolvePath, MatchesGameDataNamesWithoutCase) {
  test::ScopedWorkFolder work;
  test::WriteFile("ZadAzorad/Se/01_Enter1.wav", "x");
  test::WriteFile("Game/script/Main.rsp", "x");

  struct Case {
    const char* name;
    const char* resolved;
  };
  const Case cases[] = {
      {"ZadAzorad\\Se\\01_Enter1.wav", "ZadAzorad/Se/01_Enter1.wav"},
      {"zadazorad\\SE\\01_enter1.WAV", "ZadAzorad/Se/01_Enter1.wav"},
      {"GAME/Script\\main.RSP", "Game/script/Main.rsp"},
      {"./game/script/main.rsp", "./Game/script/Main.rsp"},
      // What does not exist keeps its spelling from the first missing part.
      {"game\\Missing\\File.txt", "Game/Missing/File.txt"},
      {"ZadAzorad\\Se\\NoSuch.wav", "ZadAzorad/Se/NoSuch.wav"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ResolvePath(c.name), c.resolved) << c.name;

  // Absolute paths resolve too.
  std::string absolute = work.Path() + "/zadazorad/se/01_ENTER1.wav";
  EXPECT_EQ(platform::ResolvePath(absolute), work.Path() + "/ZadAzorad/Se/01_Enter1.wav");
}

TEST(ResolvePath, FindsShiftJisNamesStoredAsUtf8) {
  test::ScopedWorkFolder work;
  test::WriteFile("データ/設定.txt", "x");  // stored in UTF-8 on this disk
  std::string sjis = test::Sjis("データ\\設定.txt");
  EXPECT_EQ(platform::ResolvePath(sjis), "データ/設定.txt");
  EXPECT_TRUE(platform::PathExists(platform::ResolvePath(sjis).c_str()));
  // "表" ends in the byte of "\\": it stays part of the name.
  test::WriteFile("表/能.txt", "x");
  EXPECT_EQ(platform::ResolvePath(test::Sjis("表\\能.txt")), "表/能.txt");
  EXPECT_EQ(platform::ResolvePath("表\\x"), "表/x");  // UTF-8 as given: every "\\" separates
}

// A name that reaches its file only without regard to case is told so;
// one spelled as the disk has it (in UTF-8 for a Shift-JIS name) is not.
// Every name of one file gives one identity, a copy another. Taken exactly
// (ExactPath), a name with another case or a "\\" reaches no file.
TEST(ResolvePath, TellsAnotherSpellingAndFilesByThemselves) {
  test::ScopedWorkFolder work;
  test::WriteFile("Demo/Unit/demo.plc", "x");
  test::WriteFile("Demo/Unit/copy.plc", "x");
  test::WriteFile("データ/設定.txt", "x");
  ASSERT_EQ(::symlink("Demo/Unit/demo.plc", "link.plc"), 0);
  ASSERT_EQ(::link("Demo/Unit/demo.plc", "hard.plc"), 0);
  struct Case {
    std::string name;
    bool other;
    bool same;   // the file of "Demo/Unit/demo.plc"
    bool exact;  // that file, taken exactly
  } cases[] = {
      {"Demo/Unit/demo.plc", false, true, true},       {"Demo\\Unit\\demo.plc", false, true, false},
      {"./Demo/Unit/demo.plc", false, true, true},     {work.Path() + "/Demo/Unit/demo.plc", false, true, true},
      {"Demo/Unit/DEMO.plc", true, true, false},       {"demo/unit/demo.plc", true, true, false},
      {"link.plc", false, true, true},                 {"hard.plc", false, true, true},
      {"LINK.plc", true, true, false},                 {"Demo/Unit/copy.plc", false, false, false},
      {"Demo/Unit/new.plc", false, false, false},      {test::Sjis("データ\\設定.txt"), false, false, false},
      {"Demo/UNIT/new.plc", true, false, false},       {"Demo\\Unit/demo.plc", false, true, false},
      {".\\Demo\\Unit\\demo.plc", false, true, false}, {"Demo/../Demo/Unit/demo.plc", false, true, true},
  };
  platform::FileIdentity demo;
  ASSERT_TRUE(platform::GetFileIdentity("Demo/Unit/demo.plc", &demo));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool other = !c.other;
    std::string disk = platform::ResolvePath(c.name, &other);
    EXPECT_EQ(other, c.other);
    platform::FileIdentity id;
    bool exists = platform::GetFileIdentity(disk.c_str(), &id);
    EXPECT_EQ(exists && id == demo, c.same);
    exists = platform::GetFileIdentity(platform::ExactPath(c.name).c_str(), &id);
    EXPECT_EQ(exists && id == demo, c.exact);
  }
  // A Shift-JIS name is spelled exactly by its UTF-8 letters on the disk.
  platform::FileIdentity settings, id;
  ASSERT_TRUE(platform::GetFileIdentity("データ/設定.txt", &settings));
  ASSERT_TRUE(platform::GetFileIdentity(platform::ExactPath(test::Sjis("データ/設定.txt")).c_str(), &id));
  EXPECT_EQ(id, settings);
  EXPECT_FALSE(platform::GetFileIdentity(platform::ExactPath(test::Sjis("データ/設定.TXT")).c_str(), nullptr));
  EXPECT_FALSE(platform::GetFileIdentity("missing", nullptr));
}

TEST(CompareNamesNoCase, FoldsAsciiButNotSecondBytes) {
  EXPECT_EQ(platform::CompareNamesNoCase("Abc.RSP", "aBC.rsp"), 0);
  EXPECT_LT(platform::CompareNamesNoCase("a", "B"), 0);
  EXPECT_LT(platform::CompareNamesNoCase("ab", "abc"), 0);
  // "ア" is 83 41 and "ャ" is 83 61: the second bytes look like "A" and "a"
  // but name different characters.
  EXPECT_NE(platform::CompareNamesNoCase("\x83\x41", "\x83\x61"), 0);
  EXPECT_EQ(platform::CompareNamesNoCase("\x83\x41x", "\x83\x41X"), 0);
}

TEST(ListDirectory, SortsWithoutCaseAndSkipsDots) {
  test::ScopedWorkFolder work;
  for (const char* name : {"b.rsp", "A.rsp", "c", "B.txt", "a.pac"}) test::WriteFile(name, "12345");
  std::filesystem::create_directory("Folder");
  auto entries = platform::ListDirectory(".");
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.pac", "A.rsp", "b.rsp", "B.txt", "c", "Folder"}));
  EXPECT_EQ(entries[0].size, 5u);
  EXPECT_FALSE(entries[0].isDirectory);
  EXPECT_TRUE(entries[5].isDirectory);
  EXPECT_TRUE(platform::ListDirectory("no-such-folder").empty());
}

TEST(FileHelpers, PathTestsFoldersAndWriteTimes) {
  test::ScopedWorkFolder work;
  EXPECT_TRUE(platform::MakeDirectories("a\\b/c"));
  EXPECT_TRUE(platform::IsDirectory("a/b/c"));
  EXPECT_TRUE(platform::MakeDirectories("a/b/c"));  // existing: fine
  test::WriteFile("a/f.txt", "x");
  EXPECT_TRUE(platform::PathExists("a/f.txt"));
  EXPECT_FALSE(platform::IsDirectory("a/f.txt"));
  EXPECT_FALSE(platform::PathExists("a/g.txt"));
  EXPECT_FALSE(platform::PathExists(""));

  platform::FileTime t1 = 0, t2 = 0;
  ASSERT_TRUE(platform::GetFileWriteTime("a/f.txt", &t1));
  // 100 ns ticks since 1601: a file written now is past 2020 (0x01D5C0...).
  EXPECT_GT(t1, 132223104000000000ull);
  std::filesystem::last_write_time("a/f.txt", std::filesystem::last_write_time("a/f.txt") +
                                                  std::chrono::seconds(2));
  ASSERT_TRUE(platform::GetFileWriteTime("a/f.txt", &t2));
  EXPECT_EQ(t2 - t1, 20000000ull);
  EXPECT_FALSE(platform::GetFileWriteTime("a/none", &t2));
  EXPECT_EQ(platform::WorkingFolder(), work.Path());
}

// ----------------------------------------------------------------------------
// Whole files
// ----------------------------------------------------------------------------

int EntriesOf(const char* folder) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) n += !e.path().empty();
  return n;
}

TEST(WholeFileWriter, AFailureAtAnyByteKeepsTheOldFile) {
  test::ScopedWorkFolder work;
  const std::string old = "the user's old file";
  const std::string fresh(5000, 'n');
  for (int64_t space : {int64_t(0), int64_t(1), int64_t(4096), int64_t(fresh.size()) - 1}) {
    SCOPED_TRACE(space);
    test::WriteFile("f.dat", old);
    std::string why;
    bool ok;
    {
      test::ScopedFullDisk disk(space);
      ok = platform::WriteWholeFile("f.dat", fresh.data(), fresh.size(), &why);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(why, std::strerror(ENOSPC));
    EXPECT_EQ(test::ReadFile("f.dat"), old);
    EXPECT_EQ(EntriesOf("."), 1) << "no temporary file stays";
  }
  // With room it is replaced whole, keeping the old file's permissions; a
  // new file is made.
  ASSERT_EQ(::chmod("f.dat", 0600), 0);
  EXPECT_TRUE(platform::WriteWholeFile("f.dat", fresh.data(), fresh.size()));
  EXPECT_EQ(test::ReadFile("f.dat"), fresh);
  struct stat st;
  ASSERT_EQ(::stat("f.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(platform::WriteWholeFile("new.dat", "", 0));
  EXPECT_EQ(test::ReadFile("new.dat"), "");
  EXPECT_EQ(EntriesOf("."), 2);
}

TEST(WholeFileWriter, RefusesWhatIsNoRegularFileAndFollowsALinkByName) {
  test::ScopedWorkFolder work;
  ASSERT_EQ(::mkdir("folder", 0755), 0);
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  ASSERT_EQ(::symlink("nowhere", "dangling"), 0);
  for (const char* path : {"folder", "fifo", "dangling", "missing-folder/f", ""}) {
    SCOPED_TRACE(path);
    std::string why;
    EXPECT_FALSE(platform::WriteWholeFile(path, "x", 1, &why));  // never blocks on the FIFO
    EXPECT_FALSE(why.empty());
  }
  struct stat st;
  ASSERT_EQ(::lstat("fifo", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(EntriesOf("."), 3);

  // A file marked read-only stays as it is, for root as for anyone.
  test::WriteFile("locked.txt", "old");
  ASSERT_EQ(::chmod("locked.txt", 0444), 0);
  std::string why;
  EXPECT_FALSE(platform::WriteWholeFile("locked.txt", "new", 3, &why));
  EXPECT_NE(why.find("read-only"), std::string::npos) << why;
  EXPECT_EQ(test::ReadFile("locked.txt"), "old");
  EXPECT_EQ(EntriesOf("."), 4);  // no temporary file left

  // By path, a link is followed: the file it names is replaced.
  test::WriteFile("real/target.txt", "old");
  ASSERT_EQ(::symlink("real/target.txt", "link.txt"), 0);
  EXPECT_TRUE(platform::WriteWholeFile("link.txt", "new", 3));
  EXPECT_EQ(test::ReadFile("real/target.txt"), "new");
  ASSERT_EQ(::lstat("link.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // In a folder held open, a link is refused and stays as it was.
  int folder = ::open(".", O_RDONLY | O_DIRECTORY);
  platform::WholeFileWriter out;
  EXPECT_FALSE(out.BeginAt(folder, "link.txt"));
  EXPECT_FALSE(out.Error().empty());
  EXPECT_FALSE(out.Write("x", 1));
  EXPECT_FALSE(out.Commit());
  EXPECT_EQ(test::ReadFile("real/target.txt"), "new");
  ::close(folder);
}

TEST(WholeFileWriter, SkippedZerosAreHolesAndAbandoningKeepsTheOldFile) {
  test::ScopedWorkFolder work;
  int folder = ::open(".", O_RDONLY | O_DIRECTORY);
  {
    // Zeros in the middle and at the end: the file has its whole length.
    platform::WholeFileWriter out;
    ASSERT_TRUE(out.BeginAt(folder, "holes.bin"));
    EXPECT_TRUE(out.Write("ab", 2));
    EXPECT_TRUE(out.Skip(3));
    EXPECT_TRUE(out.Write("c", 1));
    EXPECT_TRUE(out.Skip(uint64_t(1) << 30));
    EXPECT_EQ(EntriesOf("."), 1) << "only the temporary file so far";
    EXPECT_TRUE(out.Commit(false));
  }
  struct stat st;
  ASSERT_EQ(::stat("holes.bin", &st), 0);
  EXPECT_EQ(uint64_t(st.st_size), 6 + (uint64_t(1) << 30));
  EXPECT_LT(uint64_t(st.st_blocks) * 512, uint64_t(64) << 20) << "a gigabyte of zeros takes no disk";
  std::string head(6, '?');
  int fd = ::open("holes.bin", O_RDONLY);
  ASSERT_EQ(::read(fd, head.data(), 6), 6);
  ::close(fd);
  EXPECT_EQ(head, std::string("ab\0\0\0c", 6));

  test::WriteFile("kept.txt", "kept");
  {
    platform::WholeFileWriter out;
    ASSERT_TRUE(out.BeginAt(folder, "kept.txt"));
    EXPECT_TRUE(out.Write("lost", 4));
  }  // destroyed without Commit
  EXPECT_EQ(test::ReadFile("kept.txt"), "kept");
  EXPECT_EQ(EntriesOf("."), 2);
  ::close(folder);
}

TEST(OpenFolderBeneath, MatchesWithoutCaseMakesFoldersAndRefusesLinks) {
  test::ScopedWorkFolder work;
  test::WriteFile("base/Data/Inner/f.txt", "x");
  test::WriteFile("outside/g.txt", "x");
  ASSERT_EQ(::symlink("../outside", "base/Linked"), 0);
  ASSERT_EQ(::symlink("../outside", "base/Data/deep"), 0);
  int base = ::open("base", O_RDONLY | O_DIRECTORY);
  std::string why;
  int fd = platform::OpenFolderBeneath(base, "DATA/inner", false, &why);
  ASSERT_GE(fd, 0) << why;
  EXPECT_EQ(platform::MatchNameAt(fd, "F.TXT"), "f.txt");
  EXPECT_EQ(platform::MatchNameAt(fd, "none"), "");
  ::close(fd);
  EXPECT_EQ(platform::OpenFolderBeneath(base, "new/folder", false, &why), -1);
  fd = platform::OpenFolderBeneath(base, "new/folder", true, &why);
  EXPECT_GE(fd, 0) << why;
  ::close(fd);
  EXPECT_TRUE(platform::IsDirectory("base/new/folder"));
  for (const char* relative : {"linked", "Linked/x", "data/DEEP/more", "data/../.."}) {
    SCOPED_TRACE(relative);
    why.clear();
    EXPECT_EQ(platform::OpenFolderBeneath(base, relative, true, &why), -1);
    EXPECT_FALSE(why.empty());
  }
  EXPECT_FALSE(std::filesystem::exists("outside/x"));
  EXPECT_FALSE(std::filesystem::exists("outside/more"));
  ::close(base);
}

}  // namespace

// A name is read only when it is a regular file, never waiting on what
// stands there, and never past the limit the caller set.
TEST(RegularFiles, OnlyARegularFileIsReadAndItsSizeFirst) {
  test::ScopedWorkFolder work;
  test::WriteFile("file.txt", "twelve bytes");
  ASSERT_EQ(::mkdir("folder", 0755), 0);
  ASSERT_EQ(::symlink("file.txt", "link.txt"), 0);
  test::ScopedFifo fifo("fifo");
  ASSERT_TRUE(fifo.Made());
  struct Case {
    const char* path;
    bool followLinks;
    uint64_t limit;
    const char* want;  // the bytes, or the reason's start
    bool read;
  } cases[] = {
      {"file.txt", true, 12, "twelve bytes", true},
      {"file.txt", true, 11, "larger than 11 bytes", false},
      {"link.txt", true, 100, "twelve bytes", true},
      {"link.txt", false, 100, "a symbolic link", false},
      {"folder", true, 100, "a folder, not a regular file", false},
      {"fifo", true, 100, "a FIFO, not a regular file", false},
      {"/dev/zero", true, 100, "a device, not a regular file", false},
      {"missing", true, 100, "No such file", false},
  };
  double seconds = test::SecondsTaken([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      std::string out, why;
      EXPECT_EQ(platform::ReadRegularFile(c.path, c.limit, &out, &why, c.followLinks), c.read);
      if (c.read) EXPECT_EQ(out, c.want);
      else EXPECT_EQ(why.rfind(c.want, 0), 0u) << why;
      // The check without the read says what the read would.
      if (!c.followLinks) continue;
      std::string checked;
      bool tooLarge = true;
      EXPECT_EQ(platform::CheckRegularFile(c.path, c.limit, &checked, &tooLarge), c.read);
      EXPECT_EQ(checked, c.read ? std::string() : why);
      EXPECT_EQ(tooLarge, std::strncmp(c.want, "larger", 6) == 0);
    }
  });
  EXPECT_LT(seconds, 1.0);
}

// The engine's own folder: made for this user alone, refused when it is a
// link, a file, or a folder others may write in.
TEST(RegularFiles, TheEnginesOwnFolder) {
  test::ScopedWorkFolder work;
  std::string why;
  int fd = platform::OpenOwnFolder("mine", &why);
  ASSERT_GE(fd, 0) << why;
  ::close(fd);
  struct stat st;
  ASSERT_EQ(::stat("mine", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fd = platform::OpenOwnFolder("mine", &why);  // again: the same folder
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
  ASSERT_EQ(::symlink("mine", "link"), 0);
  test::WriteFile("file", "x");
  ASSERT_EQ(::mkdir("open", 0700), 0);
  ASSERT_EQ(::chmod("open", 0777), 0);
  for (const char* path : {"link", "file", "open"}) {
    why.clear();
    EXPECT_EQ(platform::OpenOwnFolder(path, &why), -1) << path;
    EXPECT_FALSE(why.empty()) << path;
  }
}
