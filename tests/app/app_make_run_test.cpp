// app_make_run_test.cpp -- `make run` starts the Demo, the game the README
// describes, unless ARGS names another start file: the top-level Makefile's
// run target, asked what it would do (make -n) with a build folder of its
// own, so nothing is built or run.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

TEST(MakeRun, StartsTheDemoUnlessArgsNameAnotherGame) {
  if (PlannedRun("").empty()) GTEST_SKIP() << "make is not available";
  struct Case {
    const char* args;
    const char* runs;  // the engine's command as the run target gives it
  } cases[] = {
      {"", "cd /nonexistent-tkw4-build/run && ../tkw4 demo.rsp\n"},
      {"ARGS=arena.rsp", "cd /nonexistent-tkw4-build/run && ../tkw4 arena.rsp\n"},
      {"ARGS=", "cd /nonexistent-tkw4-build/run && ../tkw4 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string planned = PlannedRun(c.args);
    std::string runs = c.runs;
    ASSERT_GE(planned.size(), runs.size()) << planned;
    EXPECT_EQ(planned.substr(planned.size() - runs.size()), runs) << planned;
  }
}

}  // namespace
