// app_exit_test.cpp -- exit_application as a player's run meets it: the
// engine program ends with the script's code, down its own shutdown path
// (the log's closing line last), whether the start script's first run or
// the world's script during play asks for it, and no script runs after the
// call.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Splits the log into its texts, the time stamps dropped.
std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < log.size();) {
    size_t end = log.find("\r\n", pos);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(pos, end - pos);
    size_t bar = line.find('|');
    lines.push_back(bar == std::string::npos ? line : line.substr(bar + 1));
    pos = end + 2;
  }
  return lines;
}

TEST(ExitApplication, EndsTheRunThroughTheShutdownWithTheScriptsCode) {
  // The start script's own first run, or the world's script some frames
  // into play. A thread started just before the call would run later in the
  // same step; it never does.
  const std::string late =
      "function late(int n) { print_string(\"late\\n\"); }\r\n";
  struct Case {
    const char* what;
    std::string start;  // the start script's main
    std::string world;  // the world script's main ("" when none)
    int code;
  };
  const Case cases[] = {
      {"start script", "  print_string(\"before\\n\");\r\n"
                       "  __system_interrupt__(late, 0, \"create_thread\");\r\n"
                       "  __system_interrupt__(7, \"exit_application\");\r\n"
                       "  print_string(\"after\\n\");\r\n",
       "", 7},
      {"during play", "  finish(\"world.script\", \"\");\r\n",
       "  print_string(\"before\\n\");\r\n"
       "  __system_interrupt__(5, \"wait\");\r\n"
       "  __system_interrupt__(late, 0, \"create_thread\");\r\n"
       "  __system_interrupt__(42, \"exit_application\");\r\n"
       "  print_string(\"after\\n\");\r\n",
       42},
      {"a negative code", "  __system_interrupt__(-1, \"exit_application\");\r\n", "", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedWorkFolder work;
    test::WriteFile("tkw4.dat", "{VER:20130331,SCREEN:{MODE:\"WINDOW\",WIDTH:160,HEIGHT:120},FPS:0}");
    const std::string head =
        "systemcall print_string(string text);\r\n"
        "systemcall finish(string next, string replay);\r\n" + late;
    test::WriteFile("Exit/exit.rsp", head + "function main() {\r\n" + c.start + "}\r\n");
    if (!c.world.empty()) test::WriteFile("Exit/world.script", head + "function main() {\r\n" + c.world + "}\r\n");
    // A run that does not end by itself is cut off: its status is then 137.
    test::CommandRun run = test::RunCommand("timeout -s KILL 120 '" + test::BuildFolder() +
                                            "/tkw4' exit.rsp 2>err.txt");
    EXPECT_EQ(run.status, c.code) << test::ReadFile("err.txt");
    EXPECT_EQ(run.out, c.code == 255 ? "" : "before\n");
    std::vector<std::string> lines = LogLines(test::ReadFile("system.log"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), test::Sjis("ログファイルをクローズします。"));
  }
}

}  // namespace
