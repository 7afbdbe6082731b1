// app_signal_test.cpp -- the engine program asked to end by SIGTERM or
// SIGINT: during a run, while a message box is up, and during a long load
// with no main loop turning. Each time the process is gone within seconds,
// ended by the signal, with no box child left; and the lines that
// print_string writes reach a pipe as they are printed.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// The start script hands the world its start file; the world script says
// it runs and then does what the test asks.
void MakeGame(const std::string& worldBody, const std::string& startBody = "  finish(\"world.script\", \"\");\r\n") {
  std::filesystem::create_directories("Sig");
  test::WriteFile("tkw4.dat", "{VER:20130331,SCREEN:{MODE:\"WINDOW\",WIDTH:160,HEIGHT:120},FPS:0}");
  test::WriteFile("Sig/sig.rsp",
                  "systemcall print_string(string text);\r\n"
                  "systemcall finish(string next, string replay);\r\n"
                  "function main() {\r\n" +
                      startBody + "}\r\n");
  test::WriteFile("Sig/world.script",
                  "systemcall print_string(string text);\r\n"
                  "systemcall message_box(string text, string caption, int style);\r\n"
                  "function wait(int n) { __system_interrupt__(n, \"wait\"); }\r\n"
                  "function main() {\r\n" +
                      worldBody + "}\r\n");
}

// Starts the engine in the working folder with `env` added, its output in
// out.txt and err.txt (or its stdout on `stdoutFd`), its input on `stdinFd`
// when one is given.
pid_t StartEngine(const std::vector<std::string>& env, int stdoutFd = -1, int stdinFd = -1) {
  std::string engine = test::BuildFolder() + "/tkw4";
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (stdinFd >= 0) dup2(stdinFd, STDIN_FILENO);
    int out = stdoutFd >= 0 ? stdoutFd : open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execl(engine.c_str(), engine.c_str(), "sig.rsp", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits (up to `seconds`) until `file` holds `text`; false when the engine
// ended first or the time ran out.
bool WaitForText(pid_t pid, const char* file, const std::string& text, int seconds = 120) {
  auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    if (test::ReadFile(file).find(text) != std::string::npos) return true;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct Ending {
  bool ended = false;
  int status = 0;
  double seconds = 0;  // from the signal to the end
};

// Sends `sig` and waits up to ten seconds for the process to end; kills it
// when it does not.
Ending SignalAndWait(pid_t pid, int sig) {
  Ending e;
  auto start = Clock::now();
  kill(pid, sig);
  while (Clock::now() - start < std::chrono::seconds(10)) {
    if (waitpid(pid, &e.status, WNOHANG) == pid) {
      e.ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  e.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!e.ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &e.status, 0);
  }
  return e;
}

void Report(const char* what, const Ending& e) {
  std::printf("[ measured ] %s: ended %.3f s after the signal\n", what, e.seconds);
  ::testing::Test::RecordProperty(what, std::to_string(e.seconds));
}

// The children of a process (of all its threads).
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::string list = test::ReadFile(task.path().string() + "/children");
    size_t pos = 0;
    while (pos < list.size()) {
      size_t end = list.find(' ', pos);
      if (end == std::string::npos) end = list.size();
      if (end > pos) children.push_back(pid_t(std::atoi(list.substr(pos, end - pos).c_str())));
      pos = end + 1;
    }
  }
  return children;
}

// No such process any more, or only its zombie waiting for init.
bool Gone(pid_t pid) {
  for (int i = 0; i < 500; i++) {
    if (kill(pid, 0) != 0) return true;
    std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool EndedBy(const Ending& e, int sig) { return e.ended && WIFSIGNALED(e.status) && WTERMSIG(e.status) == sig; }

const std::string kClosingLine = test::Sjis("ログファイルをクローズします。");

TEST(EngineSignals, DuringARunTheEngineEndsDownItsShutdownPath) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    test::ScopedWorkFolder work;
    MakeGame("  print_string(\"running\\n\");\r\n  while (1) { wait(1); }\r\n");
    pid_t pid = StartEngine({});
    ASSERT_TRUE(WaitForText(pid, "out.txt", "running")) << test::ReadFile("err.txt");
    Ending e = SignalAndWait(pid, sig);
    Report(sig == SIGTERM ? "run_sigterm" : "run_sigint", e);
    EXPECT_TRUE(EndedBy(e, sig)) << "status " << e.status << "\n" << test::ReadFile("err.txt");
    // The orderly end: the log's closing line is written.
    EXPECT_NE(test::ReadFile("system.log").find(kClosingLine), std::string::npos);
  }
}

TEST(EngineSignals, AMessageBoxGivesWayAndItsChildGoesToo) {
  test::ScopedWorkFolder work;
  MakeGame(
      "  int answer = message_box(\"hold\", \"box\", 3);\r\n"
      "  print_string(\"answered \" + answer + \"\\n\");\r\n"
      "  while (1) { wait(1); }\r\n");
  pid_t pid = StartEngine({"TKW4_MSGBOX_ANSWERS=wait"});
  ASSERT_TRUE(WaitForText(pid, "err.txt", "(held open)")) << test::ReadFile("err.txt");
  std::vector<pid_t> children;
  for (int i = 0; i < 500 && children.empty(); i++) {
    children = ChildrenOf(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(children.size(), 1u);
  Ending e = SignalAndWait(pid, SIGTERM);
  Report("box_sigterm", e);
  EXPECT_TRUE(EndedBy(e, SIGTERM)) << "status " << e.status << "\n" << test::ReadFile("err.txt");
  EXPECT_TRUE(Gone(children[0])) << children[0];
  // The box counted as cancelled (2) and the run went on to its orderly end.
  EXPECT_NE(test::ReadFile("out.txt").find("answered 2"), std::string::npos) << test::ReadFile("out.txt");
  EXPECT_NE(test::ReadFile("system.log").find(kClosingLine), std::string::npos);
}

TEST(EngineSignals, ALongLoadIsEndedByTheWatchdog) {
  test::ScopedWorkFolder work;
  // The start script's first run never ends (it waits for console input
  // that never comes), so start-up is stuck in it, as in a long compile or
  // package read, and no main loop turns to see the stop.
  MakeGame("",
           "  print_string(\"loading\\n\");\r\n"
           "  string word = input_string();\r\n"
           "  finish(\"world.script\", \"\");\r\n");
  std::string start = test::ReadFile("Sig/sig.rsp");
  test::WriteFile("Sig/sig.rsp", "systemcall input_string();\r\n" + start);
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  pid_t pid = StartEngine({}, -1, input[0]);
  close(input[0]);
  ASSERT_TRUE(WaitForText(pid, "out.txt", "loading")) << test::ReadFile("err.txt");
  Ending e = SignalAndWait(pid, SIGTERM);
  close(input[1]);
  Report("load_sigterm", e);
  EXPECT_TRUE(EndedBy(e, SIGTERM)) << "status " << e.status << "\n" << test::ReadFile("err.txt");
  EXPECT_NE(test::ReadFile("err.txt").find("the orderly end did not come in time"), std::string::npos);
}

// print_string's lines reach a pipe while the engine still runs.
TEST(EngineOutput, PrintedLinesReachAPipeAsTheyArePrinted) {
  test::ScopedWorkFolder work;
  MakeGame("  print_string(\"first line\\n\");\r\n  while (1) { wait(1); }\r\n");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  pid_t pid = StartEngine({}, ends[1]);
  close(ends[1]);
  std::string got;
  char buffer[256];
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  auto end = Clock::now() + std::chrono::seconds(120);
  while (got.find('\n') == std::string::npos && Clock::now() < end) {
    ssize_t n = read(ends[0], buffer, sizeof buffer);
    if (n > 0) got.append(buffer, size_t(n));
    else if (n == 0) break;  // the engine ended
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bool running = waitpid(pid, nullptr, WNOHANG) == 0;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(ends[0]);
  EXPECT_TRUE(running);
  EXPECT_EQ(got, "first line\n");
}

}  // namespace
