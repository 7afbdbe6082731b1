// platform_stop_test.cpp -- the stop request of SIGTERM and SIGINT: the
// child-process wait gives way to it and leaves no child behind, PollEvent
// hands out one Quit for it, and the watchdog's end lets a file write in
// progress complete.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/platform_public.h"
#include "test_support.h"

namespace {

// The process is gone: no such process, or only its zombie is left (an
// orphan waits for init to reap it, which a container's init may not do).
bool Gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Waits up to ten seconds for the condition.
template <typename F>
bool Eventually(F condition) {
  for (int i = 0; i < 1000; i++) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

class StopRequest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ClearStopForTesting(); }
  void TearDown() override { platform::ClearStopForTesting(); }
  test::ScopedWorkFolder work;
};

// A child that starts a grandchild (as the desktop box's own child does)
// and writes both numbers to "pids.txt", then blocks.
void BlockWithGrandchild(void*, int) {
  pid_t grandchild = fork();
  if (grandchild == 0) {
    for (;;) pause();
  }
  FILE* f = std::fopen("pids.tmp", "w");
  std::fprintf(f, "%d %d\n", int(getpid()), int(grandchild));
  std::fclose(f);
  std::rename("pids.tmp", "pids.txt");
  for (;;) pause();
}

TEST_F(StopRequest, AChildWaitGivesWayAndLeavesNoChildBehind) {
  std::thread signaller([] {
    Eventually([] { return !test::ReadFile("pids.txt").empty(); });
    platform::RequestStopForTesting(SIGTERM);
  });
  platform::ChildRun run = platform::RunChildProcess(BlockWithGrandchild, nullptr);
  signaller.join();
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.stopped);
  EXPECT_EQ(run.status, -1);
  int child = 0, grandchild = 0;
  ASSERT_EQ(std::sscanf(test::ReadFile("pids.txt").c_str(), "%d %d", &child, &grandchild), 2);
  EXPECT_TRUE(Gone(child));  // reaped by the wait
  EXPECT_TRUE(Eventually([&] { return Gone(grandchild); })) << grandchild;
}

TEST_F(StopRequest, AChildThatAnswersIsHeardOutAndNoneStartsOnceAStopCame) {
  auto answer = [](void*, int fd) {
    ssize_t ignored = write(fd, "hello", 5);
    (void)ignored;
  };
  platform::ChildRun run = platform::RunChildProcess(answer, nullptr);
  EXPECT_TRUE(run.started);
  EXPECT_FALSE(run.stopped);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "hello");

  platform::RequestStopForTesting(SIGINT);
  EXPECT_EQ(platform::StopSignal(), SIGINT);
  run = platform::RunChildProcess(answer, nullptr);
  EXPECT_FALSE(run.started);
  EXPECT_TRUE(run.stopped);
  EXPECT_EQ(run.out, "");
}

// The headless box answered "wait" is held open by a child until the stop,
// then counts as closed without a button, as Esc or its close box would
// close it: Cancel where there is one, else No (never a Yes nobody gave),
// else the first button.
TEST_F(StopRequest, AHeldBoxIsClosedByTheStop) {
  test::ScopedEnv answers("TKW4_MSGBOX_ANSWERS", "wait,wait,wait,wait,wait,wait,wait");
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    platform::RequestStopForTesting(SIGTERM);
  });
  EXPECT_EQ(platform::ShowMessageBox("text", "caption", platform::kMbYesNoCancel), platform::kIdCancel);
  signaller.join();
  // With the stop pending the next held boxes close at once.
  const struct {
    unsigned flags;
    int answer;
  } kBoxes[] = {{platform::kMbYesNo, platform::kIdNo},
                {platform::kMbOk, platform::kIdOk},
                {platform::kMbOkCancel, platform::kIdCancel},
                {platform::kMbRetryCancel, platform::kIdCancel},
                {platform::kMbYesNo | platform::kMbIconWarning, platform::kIdNo},
                {platform::kMbAbortRetryIgnore, platform::kIdAbort}};
  for (const auto& box : kBoxes)
    EXPECT_EQ(platform::ShowMessageBox("text", "caption", box.flags), box.answer) << std::hex << box.flags;
}

TEST_F(StopRequest, PollEventHandsOutOneQuit) {
  platform::Event ev;
  while (platform::PollEvent(&ev)) {
  }
  platform::RequestStopForTesting(SIGTERM);
  platform::RequestStopForTesting(SIGTERM);
  ASSERT_TRUE(platform::PollEvent(&ev));
  EXPECT_EQ(ev.kind, platform::EventKind::Quit);
  EXPECT_FALSE(platform::PollEvent(&ev) && ev.kind == platform::EventKind::Quit);
}

// In a child process with the handlers installed: a file write is under
// way when SIGTERM comes, and goes on past the watchdog's grace time. The
// watchdog waits for it, so the file is whole, and then the process ends
// as killed by the signal.
TEST_F(StopRequest, TheWatchdogsEndLetsAWriteInProgressComplete) {
  std::string first(100000, 'a'), second(100000, 'b');
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::InstallStopHandlers();
    platform::WholeFileWriter out;
    bool ok = out.Begin("whole.bin") && out.Write(first.data(), first.size());
    raise(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(platform::kStopGraceMs + 1500));
    ok = ok && out.Write(second.data(), second.size()) && out.Commit();
    // The watchdog ends the process now; a second write never starts.
    platform::WriteWholeFile("late.bin", "x", 1);
    _exit(ok ? 3 : 4);
  }
  int status = 0;
  bool ended = Eventually([&] { return waitpid(child, &status, WNOHANG) == child; });
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(test::ReadFile("whole.bin"), first + second);
  EXPECT_EQ(test::ReadFile("late.bin"), "");
}

}  // namespace
