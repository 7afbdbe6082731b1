// app_games_folder.h -- where the app tests find the bundled games: the
// source tree's games/ folder (TKW4_SOURCE_DIR when set, else the tree the
// tests were built from); and a bundled game run headless from the work
// folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_local.h"
#include "test_support.h"
#include "units/units_record.h"
#include "world/world_local.h"

namespace apptest {

inline std::filesystem::path GamesFolder() {
  const char* source = std::getenv("TKW4_SOURCE_DIR");
  return std::filesystem::path(source ? source : TKW4_SOURCE_ROOT) / "games";
}

// Links the system package's scripts that the games include
// ("zadazorad/script/system.inc" and "mission.inc") under `folder`.
inline void LinkSystemScripts(const std::string& folder = ".") {
  std::filesystem::create_directories(folder + "/zadazorad/script");
  for (const char* inc : {"system.inc", "mission.inc"})
    std::filesystem::create_symlink(GamesFolder() / "ZadAzorad" / "Script" / inc, folder + "/zadazorad/script/" + inc);
}

// Runs `engine` on `startFile` as the program would, driven by the input
// file `drive` (written to the work folder) on a steady clock; the caller
// sets the engine's hooks first. WinMain's exit code.
inline int RunEngine(app::Engine& engine, const char* startFile, const std::string& drive) {
  test::WriteFile("drive.txt", drive);
  test::ScopedEnv input("TKW4_INPUT_SCRIPT", "drive.txt");
  test::SteadyClock clock;
  engine.clock.source = test::SteadyClock::Read;
  engine.clock.user = &clock;
  std::string arg = startFile;
  char* argv[] = {const_cast<char*>("tkw4"), arg.data()};
  return app::WinMain(engine, 2, argv);
}

// RunEngine on a new engine with `hook` as the per-step hook (the one it
// replaces goes to *previous when asked for). WinMain's exit code; what the
// run printed goes to *out.
inline int RunGame(const char* startFile, const std::string& drive, void (*hook)(void* user),
                   void (**previous)(void* user), std::string* out) {
  testing::internal::CaptureStdout();
  int exitCode;
  {
    app::Engine engine;
    if (previous) *previous = engine.world.host.updateFlightHud;
    engine.world.host.updateFlightHud = hook;
    exitCode = RunEngine(engine, startFile, drive);
  }
  *out = testing::internal::GetCapturedStdout();
  return exitCode;
}

// The unit under that label (the first in pool order), or null.
inline units::UnitRecord* Labelled(world::GameWorld& world, const char* label) {
  for (int slot = 1; slot < world::CountUnitSlots(world); slot++) {
    units::UnitRecord* u = Record(world::GetUnitAt(world, slot));
    if (u && u->type && std::string(u->label.Get()) == label) return u;
  }
  return nullptr;
}

// How many times `what` occurs in `text`.
inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// Whether `text` is among the window texts shown.
inline bool Shown(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A run that the result menu's Quit ended: the game said so, its world
// script never started again, and the run ended before step `before` (the
// input file would close the window later).
inline void ExpectQuitEndedTheRun(const std::string& out, const char* quitLine, const char* startLine, int steps,
                                  int before) {
  EXPECT_NE(out.find(quitLine), std::string::npos) << out;
  EXPECT_LT(steps, before);
  EXPECT_EQ(Count(out, startLine), 1u);
}

// The texts of the message windows on screen, each once.
inline void CollectWindowTexts(app::Engine& engine, std::vector<std::string>* texts) {
  for (int slot = 0; slot < ui::WindowManager::kWindowCount; slot++) {
    const ui::MessageWindow* window = engine.windows.Window(slot);
    if (!window || window->IsFree() || window->text.empty()) continue;
    if (std::find(texts->begin(), texts->end(), window->text) == texts->end()) texts->push_back(window->text);
  }
}

}  // namespace apptest
