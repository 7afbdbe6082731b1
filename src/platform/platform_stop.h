// platform_stop.h -- ending the program when the system asks it to (SIGTERM,
// SIGINT): the stop request, the waits that give way to it, the watchdog
// that ends a program whose orderly end does not come, and the guard that
// keeps file writes whole through such an end.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// ----------------------------------------------------------------------------
// The stop request
//
// How the program ends on SIGTERM or SIGINT:
// - The handler only notes the signal and wakes whoever waits (it writes to
//   a pipe that stays readable from then on); nothing else runs in it.
// - The main loop's next PollEvent hands out one Quit event: the program
//   ends as on a window close, without questions, down the normal shutdown
//   path that frees everything and writes the log's closing line.
// - A message box or file chooser on screen (a child process) is killed,
//   with every process it started, and its wait returns as cancelled.
// - The watchdog thread ends the process itself when the orderly end has
//   not begun within kStopGraceMs of the signal (a long load: a compile, a
//   package read, a scene load, when no main loop turns), has not finished
//   within kOrderlyEndMs, or when a second signal comes. It first takes the
//   file-write guard (below), so a write in progress completes and none
//   starts, then kills the box children.
// - Either way the process ends as killed by the signal: its default action
//   is raised once the engine is down, so a parent sees why it ended (a
//   shell reports 128 + the number, `timeout` its own SIGTERM) rather than
//   an exit code of the engine's own (0 at an input script's close, -1, 1).
// ----------------------------------------------------------------------------

// Time the watchdog leaves the program to begin its orderly end, and to
// finish it once begun.
constexpr uint32_t kStopGraceMs = 1000;
constexpr uint32_t kOrderlyEndMs = 8000;
// Longest time the watchdog waits for file writes in progress; a write that
// hangs longer (a disk that does not answer) is abandoned, and the whole-file
// writers leave the old file in place then.
constexpr uint32_t kWriteWaitMs = 10000;

// Installs the handlers of SIGTERM and SIGINT and starts the watchdog. Call
// once, first thing in the program, before the video system starts (which
// then keeps these handlers). Later calls do nothing.
void InstallStopHandlers();

// The number of the signal that asked the program to end, 0 while none has.
int StopSignal();

// Says that the orderly end is under way: the watchdog then allows it
// kOrderlyEndMs. PollEvent calls it when it hands out the Quit event.
void BeginOrderlyEnd();

// Called last, once the engine is down: when a signal asked the program to
// end, the process ends as killed by it and this does not return.
void EndAsSignalled();

// For tests: a stop request as the handler makes it (without a watchdog
// unless the handlers are installed), and its removal.
void RequestStopForTesting(int signal);
void ClearStopForTesting();

// ----------------------------------------------------------------------------
// The file-write guard
//
// Every writer of the engine's files holds one while it writes: the
// whole-file writer from its start to its commit or abandon, the log for
// each line. Guards of any number of threads are held together; the
// watchdog's end waits until none is held and keeps new ones from starting
// (a thread that starts a write then waits until the process is gone; a
// write nested in one the thread holds goes on).
// ----------------------------------------------------------------------------

class FileWriteGuard {
 public:
  FileWriteGuard();
  ~FileWriteGuard();
  FileWriteGuard(const FileWriteGuard&) = delete;
  FileWriteGuard& operator=(const FileWriteGuard&) = delete;
};

// ----------------------------------------------------------------------------
// Child processes that hold the main thread (boxes and choosers)
// ----------------------------------------------------------------------------

struct ChildRun {
  bool started = false;  // the child was made
  bool stopped = false;  // a stop request came first: the child and all it
                         // started were killed
  int status = -1;       // its exit status when it exited, else -1
  std::string out;       // the bytes it wrote to `outFd`
};

// Runs `body` in a child process and waits for it. The child has a process
// group of its own (so the terminal's Ctrl+C reaches only the engine, and
// everything the child starts can be killed with it), is killed when this
// process dies, and takes the default action of SIGTERM and SIGINT. `body`
// writes its answer to `outFd` and returns (the child then exits with 0) or
// replaces the child by exec. The wait gives way to a stop request: the
// child's whole group is killed and reaped, so no child is left behind.
ChildRun RunChildProcess(void (*body)(void* user, int outFd), void* user);

}  // namespace platform
