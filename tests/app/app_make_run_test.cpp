// app_make_run_test.cpp -- `make run` starts the Demo, the game the README
// describes, unless ARGS names another start file, with the Japanese
// program unless EDITION=en asks for the English one: the top-level Makefile's
// run target, asked what it would do (make -n) with a build folder of its
// own, so nothing is built or run.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app_games_folder.h"
#include "test_support.h"

namespace {

// What `make -n -s run` in the source tree would run, with `args` added to
// its command line; "" when make cannot be started.
std::string PlannedRun(const std::string& args) {
  std::string command = "make -n -s -C \"" + std::string(TKW4_SOURCE_ROOT) +
                        "\" run BUILD=/nonexistent-tkw4-build " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char chunk[512];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  pclose(pipe);
  return out;
}

TEST(MakeRun, StartsTheDemoOrTheGameArgsNamesWithTheProgramAskedFor) {
  if (PlannedRun("").empty()) GTEST_SKIP() << "make is not available";
  struct Case {
    const char* args;
    const char* runs;  // the engine's command as the run target gives it
  } cases[] = {
      {"", "cd /nonexistent-tkw4-build/run && ../tkw4 demo.rsp\n"},
      {"ARGS=arena.rsp", "cd /nonexistent-tkw4-build/run && ../tkw4 arena.rsp\n"},
      {"ARGS=", "cd /nonexistent-tkw4-build/run && ../tkw4 \n"},
      {"EDITION=ja", "cd /nonexistent-tkw4-build/run && ../tkw4 demo.rsp\n"},
      {"EDITION=en", "cd /nonexistent-tkw4-build/run && ../tkw4-en demo.rsp\n"},
      {"EDITION=en ARGS=arena.rsp", "cd /nonexistent-tkw4-build/run && ../tkw4-en arena.rsp\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string planned = PlannedRun(c.args);
    std::string runs = c.runs;
    ASSERT_GE(planned.size(), runs.size()) << planned;
    EXPECT_EQ(planned.substr(planned.size() - runs.size()), runs) << planned;
  }
}

// `make run WINDOW=1`: the run target sets the window mode first, and the
// script it calls turns full screen into a window in the settings as they
// stand, or in the engine's own defaults when there are none yet.
TEST(MakeRun, WindowAsksForAWindowInTheSettings) {
  std::string planned = PlannedRun("WINDOW=1");
  if (planned.empty()) GTEST_SKIP() << "make is not available";
  EXPECT_NE(planned.find("tools/window-mode.sh /nonexistent-tkw4-build/run /nonexistent-tkw4-build/tkw4\n"),
            std::string::npos)
      << planned;
  EXPECT_EQ(PlannedRun("").find("window-mode"), std::string::npos);
  EXPECT_NE(PlannedRun("WINDOW=1 EDITION=en").find("/nonexistent-tkw4-build/tkw4-en\n"), std::string::npos);
  // An edition that is neither: nothing is run.
  EXPECT_EQ(PlannedRun("EDITION=fr").find("../tkw4"), std::string::npos);

  test::ScopedWorkFolder work;
  const std::string script = std::string(TKW4_SOURCE_ROOT) + "/tools/window-mode.sh";
  const std::string engine = test::BuildFolder() + "/tkw4";
  // Settings of an earlier run: only the screen mode changes, byte for byte.
  std::filesystem::create_directory("kept");
  const std::string before =
      "{\r\n\tVER:20130331,\r\n\tSCREEN:{\r\n\t\tMODE:\"FULLSCREEN\",\r\n\t\tWIDTH:800,\r\n\t},\r\n"
      "\tVIEW_MODE:\"COCKPIT\",\r\n}\r\n";
  test::WriteFile("kept/tkw4.dat", before);
  ASSERT_EQ(test::RunCommand(script + " kept " + engine).status, 0);
  std::string after = before;
  after.replace(after.find("FULLSCREEN"), 10, "WINDOW");
  EXPECT_EQ(test::ReadFile("kept/tkw4.dat"), after);

  // A fresh folder: the engine's defaults, but in a window.
  std::filesystem::create_directory("fresh");
  std::filesystem::create_directory_symlink(apptest::GamesFolder() / "Demo", "fresh/Demo");
  ASSERT_EQ(test::RunCommand(script + " fresh " + engine).status, 0);
  std::string fresh = test::ReadFile("fresh/tkw4.dat");
  EXPECT_NE(fresh.find("MODE:\"WINDOW\""), std::string::npos) << fresh;
  EXPECT_NE(fresh.find("SHADOW:2"), std::string::npos) << fresh;
  EXPECT_NE(fresh.find("VIEW_MODE:\"BEHIND\""), std::string::npos) << fresh;
  EXPECT_EQ(fresh.find("FULLSCREEN"), std::string::npos) << fresh;
}

}  // namespace
