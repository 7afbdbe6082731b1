// app_startup_dialog_test.cpp -- the start-up dialog driven by an input
// script's frame-0 statements: the game chosen by its row, the network's
// role, the bounded address, the port and the histories, stereo and the
// display size, the warnings of Start; and the dialog left alone when the
// script says nothing to it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app_local.h"
#include "test_support.h"

namespace {

using test::ScopedEnv;

class StartupDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    owned = std::make_unique<app::Engine>();  // megabytes: off the stack
    core::ResetSettings(&owned->settings);
    ASSERT_EQ(owned->graphics.CreateDirect3D(), 1);
    // Two games whose start files share a name, and a third.
    owned->app.GameList = {{"game.rsp", "first", ""}, {"game.rsp", "second", ""}, {"other.rsp", "third", ""}};
  }
  // Runs the dialog under the statements given ("at 0 dialog RES" is put
  // before each line). Each run has a script of its own, as each program
  // start has: a script's frame-0 statements are read once.
  int Run(const std::vector<std::string>& statements) {
    std::string text = "keyboard\n";
    const std::string dialog = "at 0 dialog " + std::to_string(core::kEdition.startupDialog) + " ";
    for (const std::string& s : statements) text += dialog + s + "\n";
    std::string name = "input" + std::to_string(runs++) + ".txt";
    test::WriteFile(name, text);
    std::string path = work.Path() + "/" + name;
    ScopedEnv script("TKW4_INPUT_SCRIPT", path.c_str());
    return app::RunStartupDialog(*owned);
  }
  test::ScopedWorkFolder work;
  std::unique_ptr<app::Engine> owned;
  int runs = 0;
};

TEST_F(StartupDialog, TheGameIsTheChosenRowsEvenWhenStartFilesShareAName) {
  EXPECT_EQ(Run({"1007 select 1", "1 press"}), 1);
  EXPECT_STREQ(owned->settings.startFile, "game.rsp");
  EXPECT_STREQ(owned->settings.StartFolder, "second");
  EXPECT_EQ(Run({"1007 select 2", "1 press"}), 1);
  EXPECT_STREQ(owned->settings.StartFolder, "third");
}

TEST_F(StartupDialog, ExitEndsWithZeroAndNothingSaidLeavesTheHeadlessConfirmation) {
  EXPECT_EQ(Run({"2 press"}), 0);
  // No statement for the dialog: the first game, as a run without a display.
  owned->settings.startFile[0] = '\0';
  EXPECT_EQ(Run({}), 1);
  EXPECT_STREQ(owned->settings.startFile, "game.rsp");
  EXPECT_STREQ(owned->settings.StartFolder, "first");
}

TEST_F(StartupDialog, TheNetworkRoleFollowsTheAddress) {
  struct Case {
    const char* address;
    int32_t flag;
  } cases[] = {{"", core::kNetworkServer}, {" ", core::kNetworkServer}, {"x", core::kNetworkClient}};
  for (const Case& c : cases) {
    // The dialog opens with the network off, whatever the file said.
    owned->settings.networkFlag = core::kNetworkClient;
    EXPECT_EQ(Run({"1003 check 1", std::string("1008 text \"") + c.address + "\"", "1 press"}), 1);
    EXPECT_EQ(owned->settings.networkFlag, c.flag) << '"' << c.address << '"';
  }
  // Off, the address field takes no typing and no role is taken.
  EXPECT_EQ(Run({"1008 text \"host\"", "1 press"}), 1);
  EXPECT_EQ(owned->settings.networkFlag, core::kNetworkOff);
  EXPECT_STREQ(owned->settings.networkUrl[0], "x");
}

TEST_F(StartupDialog, ALongAddressIsBoundedToItsField) {
  std::strcpy(owned->settings.networkTeam[0], "team");
  std::string address(255, 'a');
  EXPECT_EQ(Run({"1003 check 1", "1008 text \"" + address + "\"", "1 press"}), 1);
  EXPECT_EQ(std::string(owned->settings.networkUrl[0]), std::string(99, 'a'));
  EXPECT_STREQ(owned->settings.networkUrl[1], "127.0.0.1");  // the older one moved back, whole
  EXPECT_STREQ(owned->settings.networkTeam[0], "team");
}

TEST_F(StartupDialog, PortsOutsideTheRangeAreTheDefaultOne) {
  struct Case {
    const char* text;
    int32_t port;
  } cases[] = {{"80", 80}, {"0", 17328}, {"65536", 17328}, {"-5", 17328}, {"abc", 17328}, {"65535", 65535}};
  for (const Case& c : cases) {
    core::ResetSettings(&owned->settings);
    owned->settings.networkPort[1] = 80;
    EXPECT_EQ(Run({"1003 check 1", std::string("1009 text \"") + c.text + "\"", "1 press"}), 1);
    EXPECT_EQ(owned->settings.networkPort[0], c.port) << c.text;
  }
  // 80 was second: it comes to the front and the first moves back.
  core::ResetSettings(&owned->settings);
  owned->settings.networkPort[1] = 80;
  owned->settings.networkPort[2] = 90;
  Run({"1003 check 1", "1009 text \"80\"", "1 press"});
  EXPECT_EQ(owned->settings.networkPort[0], 80);
  EXPECT_EQ(owned->settings.networkPort[1], 17328);
  EXPECT_EQ(owned->settings.networkPort[2], 90);
}

TEST_F(StartupDialog, HistoriesKeepTheLatestFirstAndDropTheEqualOlderEntry) {
  core::SettingsBlock& s = owned->settings;
  std::strcpy(s.networkName[0], "a");
  std::strcpy(s.networkName[1], "b");
  std::strcpy(s.networkName[2], "c");
  std::strcpy(s.networkTeam[0], "red");
  std::strcpy(s.networkTeam[1], "blue");
  std::strcpy(s.networkUrl[1], "host");
  EXPECT_EQ(Run({"1003 check 1", "1010 text \"b\"", "1011 text \"blue\"", "1008 text \"host\"", "1 press"}), 1);
  EXPECT_STREQ(s.networkName[0], "b");
  EXPECT_STREQ(s.networkName[1], "a");
  EXPECT_STREQ(s.networkName[2], "c");
  EXPECT_STREQ(s.networkTeam[0], "blue");
  EXPECT_STREQ(s.networkTeam[1], "red");
  EXPECT_STREQ(s.networkUrl[0], "host");
  EXPECT_STREQ(s.networkUrl[1], "127.0.0.1");
  EXPECT_STREQ(s.networkUrl[2], "");
  // Names lose "#" and "\", teams "\"; both keep 15 bytes, a split
  // two-byte character dropped.
  EXPECT_EQ(Run({"1003 check 1", "1010 text \"a#b\\c\"", "1011 text \"t#\\m\"", "1 press"}), 1);
  EXPECT_STREQ(s.networkName[0], "a b c");
  EXPECT_STREQ(s.networkTeam[0], "t# m");
  EXPECT_EQ(Run({"1003 check 1", "1010 text \"abcdefghijklmn表\"", "1 press"}), 1);
  EXPECT_STREQ(s.networkName[0], "abcdefghijklmn");
}

TEST_F(StartupDialog, StereoTakesItsDisplaySizeByRow) {
  struct Case {
    int stereo, inchRow;
    int stereoType, inch;
  } cases[] = {{2, 0, 2, 15}, {2, 5, 2, 20}, {3, 105, 3, 120}, {4, 5, 4, 0}, {0, 5, 0, 0}};
  for (const Case& c : cases) {
    owned->settings.screenMode = 1;  // full screen: no warnings for 3
    Run({"1016 select " + std::to_string(c.stereo), "1017 select " + std::to_string(c.inchRow), "1 press"});
    EXPECT_EQ(owned->settings.stereoType, c.stereoType) << c.stereo;
    EXPECT_EQ(owned->settings.displayInch, c.inch) << c.stereo << " " << c.inchRow;
  }
}

// The dialog is the edition's resource, given the edition's caption and
// rows; they are read while Start's warning is asked, with the dialog open.
TEST_F(StartupDialog, TheDialogIsTheEditionsWithItsTexts) {
  struct Seen {
    bool otherOpen = false;
    std::string caption;
    std::vector<std::string> stereo, sizes;
    // The box hook stands in for the user; it goes with the test.
    Seen() { platform::SetMessageBoxHook(&Answer, this); }
    ~Seen() { platform::SetMessageBoxHook(nullptr, nullptr); }
    static int Answer(void* user, const char*, const char*, unsigned) {
      auto* s = static_cast<Seen*>(user);
      const int resource = core::kEdition.startupDialog;
      s->otherOpen = platform::FindOpenDialog(resource == 101 ? 102 : 101) != nullptr;
      if (platform::Dialog* d = platform::FindOpenDialog(resource)) {
        s->caption = platform::GetDialogCaption(d);
        for (int row = 0; row < platform::GetItemCount(d, 1016); row++)
          s->stereo.push_back(platform::GetItemText(d, 1016, row));
        for (int row = 0; row < platform::GetItemCount(d, 1017); row++)
          s->sizes.push_back(platform::GetItemText(d, 1017, row));
      }
      return platform::kIdYes;
    }
  } seen;
  // Anaglyph stereo without the shader asks before it starts.
  owned->settings.shaderFlag = 0;
  EXPECT_EQ(Run({"1016 select 2", "1017 select 5", "1 press"}), 1);
  EXPECT_EQ(owned->settings.stereoType, core::kStereoColour);
  EXPECT_EQ(owned->settings.displayInch, 20);

  const core::EditionTexts& e = core::kEdition;
  EXPECT_FALSE(seen.otherOpen);
  EXPECT_EQ(seen.caption, test::Sjis(e.startupCaption));
  ASSERT_EQ(seen.stereo.size(), size_t(core::kStereoTypeCount));
  for (int t = 0; t < core::kStereoTypeCount; t++) EXPECT_EQ(seen.stereo[size_t(t)], test::Sjis(e.stereoTypes[t])) << t;
  // The first row, then 16 to 120 inches.
  ASSERT_EQ(seen.sizes.size(), 106u);
  EXPECT_EQ(seen.sizes[0], test::Sjis(e.smallestDisplay));
  for (int inch : {16, 20, 120}) {
    char text[64];
    std::snprintf(text, sizeof text, test::Sjis(e.displayInches).c_str(), inch);
    EXPECT_EQ(seen.sizes[size_t(inch - 15)], text) << inch;
  }
}

TEST_F(StartupDialog, ThreeDVisionInAWindowStartsWithoutStereoOnYesAndStaysOnNo) {
  owned->settings.screenMode = 0;
  // The answers are taken in order across the whole process.
  ScopedEnv answers("TKW4_MSGBOX_ANSWERS", "yes,no,no");
  EXPECT_EQ(Run({"1016 select 1", "1 press"}), 1);
  EXPECT_EQ(owned->settings.stereoType, 0);
  // No keeps the dialog open: the script's statements end, the default
  // button is pressed again and answered No again; the dialog is left as
  // not shown and start-up confirms the settings as they stand.
  Run({"1016 select 1", "1 press"});
  EXPECT_EQ(owned->settings.stereoType, 1);
}

TEST_F(StartupDialog, AWindowModeTooLargeForTheMonitorIsRefused) {
  int w = 0, h = 0;
  ASSERT_TRUE(platform::GetDisplaySize(0, &w, &h));
  core::SettingsBlock& s = owned->settings;
  s.screenMode = 1;
  // The monitor's own size does not fit with the dialog's frame.
  s.width = int16_t(w);
  s.height = int16_t(h);
  Run({"1000 check 1", "1 press"});
  EXPECT_EQ(s.screenMode, 1);
  // A mode well inside it does.
  s.width = int16_t(w / 2);
  s.height = int16_t(h / 2);
  Run({"1000 check 1", "1 press"});
  EXPECT_EQ(s.screenMode, 0);
}

}  // namespace
