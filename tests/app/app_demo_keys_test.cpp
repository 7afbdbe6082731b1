// app_demo_keys_test.cpp -- the sample game's system keys, typed headless
// from an input file the way a slow frame rate sees them: F1 pressed and
// let go within one frame switches the view, Ctrl tapped alone shows or
// hides the HUD map while the Ctrl of Ctrl+P leaves it as it is, and Ctrl+Shift+P
// with Shift let go before the frame is drawn saves a picture without the
// HUD.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/app_local.h"
#include "test_support.h"
#include "app_games_folder.h"

namespace {

using apptest::GamesFolder;

// What the hooks saw.
struct KeysWatch {
  std::vector<int> cameraMode;  // after each run step
  std::vector<int> hudMap;      // the HUD map shown, after each run step
  int hudInScreenshots = 0;     // HUD draws in frames that save a picture
  int hudDraws = 0;
};
KeysWatch* gKeys = nullptr;

void WatchStep(void* user) {
  auto* engine = static_cast<app::Engine*>(user);
  gKeys->cameraMode.push_back(engine->world.camera.mode);
  gKeys->hudMap.push_back(engine->world.hudMapShown);
  engine->hud.UpdateFlightHud();
}

void WatchHud(void* user) {
  auto* engine = static_cast<app::Engine*>(user);
  gKeys->hudDraws++;
  if (engine->world.screenshotRequest) gKeys->hudInScreenshots++;
  engine->hud.DrawHud();
}

int Screenshots() {
  static const std::regex kName("screenshot[0-9]{17}\\.bmp");
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    n += std::regex_match(entry.path().filename().string(), kName);
  return n;
}

// Every event of a key's tap falls in one frame: before the fix the frame's
// read saw neither the press of F1 nor that of Ctrl.
TEST(DemoKeys, TapsWithinOneFrameCountAndCtrlOfAShortcutLeavesTheMapAlone) {
  test::ScopedWorkFolder work;
  test::MessageBoxRecorder boxes;
  test::WriteFile("tkw4.dat",
                  "{VER:20130331,SCREEN:{MODE:\"WINDOW\",WIDTH:160,HEIGHT:120},FPS:0,VIEW_MODE:\"COCKPIT\"}");
  std::filesystem::create_directory_symlink(GamesFolder() / "Demo", "Demo");
  apptest::LinkSystemScripts();
  const char* drive =
      "keyboard\n"
      // The camera key, F1, tapped within frame 410: cockpit to behind.
      "at 410 0 key 59 down\n"
      "at 410 0 key 59 up\n"
      // Left Ctrl tapped alone: the HUD map shows.
      "at 430 0 key 29 down\n"
      "at 433 0 key 29 up\n"
      // Ctrl+P on the keyboard, P also typed into the window: a picture,
      // the map stays shown.
      "at 440 0 key 29 down\n"
      "at 442 0 key 25 down\n"
      "at 442 window p down ctrl\n"
      "at 443 0 key 25 up\n"
      "at 443 window p up ctrl\n"
      "at 445 0 key 29 up\n"
      // Right Ctrl tapped within frame 470: the map hides again.
      "at 470 0 key 157 down\n"
      "at 470 0 key 157 up\n"
      // Ctrl+Shift+P with Shift let go in the same frame: without the HUD.
      "at 490 window shift down\n"
      "at 490 window p down ctrl shift\n"
      "at 490 window shift up\n"
      "at 491 window p up\n"
      "at 510 close\n";
  KeysWatch watch;
  gKeys = &watch;
  testing::internal::CaptureStdout();
  {
    app::Engine engine;
    engine.world.host.updateFlightHud = WatchStep;
    engine.world.host.drawHud = WatchHud;
    EXPECT_EQ(apptest::RunEngine(engine, "demo.rsp", drive), 0);
  }
  std::string out = testing::internal::GetCapturedStdout();
  gKeys = nullptr;
  for (const test::RecordedBox& box : boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
  EXPECT_FALSE(std::filesystem::exists("RuntimeError.txt"));

  ASSERT_GE(watch.cameraMode.size(), 400u) << out;
  // The cockpit until the tap, behind after it.
  EXPECT_EQ(watch.cameraMode[400], 0);
  EXPECT_EQ(watch.cameraMode.back(), 1);
  // The map: shown after the first Ctrl, still shown through Ctrl+P (frames
  // 440 to 445), hidden after the second Ctrl. Run steps and frames go
  // nearly one for one.
  std::vector<size_t> changes;
  for (size_t i = 1; i < watch.hudMap.size(); i++)
    if (watch.hudMap[i] != watch.hudMap[i - 1]) changes.push_back(i);
  EXPECT_EQ(watch.hudMap[400], 0);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_GT(changes[0], 420u);
  EXPECT_LT(changes[0], 440u);
  EXPECT_GT(changes[1], 460u);
  EXPECT_LT(changes[1], 480u);
  EXPECT_EQ(watch.hudMap.back(), 0);
  // Two pictures; the HUD is drawn in the first (Ctrl+P) and left out of
  // the second (Ctrl+Shift+P), while the frames around them draw it.
  EXPECT_EQ(Screenshots(), 2);
  EXPECT_EQ(watch.hudInScreenshots, 1);
  EXPECT_GT(watch.hudDraws, 300);
}

}  // namespace
