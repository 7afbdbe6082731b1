// platform_stop.cpp -- SIGTERM and SIGINT: the handler, the stop pipe, the
// watchdog, the file-write guard and the child processes that give way to
// a stop request.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "platform/platform_local.h"

namespace platform {

namespace {

constexpr int kMaxChildren = 8;

// A signal is the whole process's, so its record is one per process, like
// PlatformState. The handler touches only the lock-free atomics and write();
// the record is made before any handler is installed and never destroyed
// (the watchdog and late writers may use it during exit).
struct StopState {
  std::atomic<int> signal{0};        // the first stop signal's number
  std::atomic<int> count{0};         // stop signals taken
  std::atomic<int> readFd{-1};       // the stop pipe: readable once a stop came
  std::atomic<int> writeFd{-1};
  std::atomic<bool> orderlyEnd{false};   // the program's own end is under way
  std::atomic<bool> quitHandedOut{false};
  std::atomic<bool> installed{false};
  std::atomic<bool> closing{false};  // the watchdog is ending the process
  std::atomic<pid_t> children[kMaxChildren] = {};  // live child processes (their groups)
  std::shared_timed_mutex writes;    // held shared by every file write
  std::once_flag pipeOnce;
  std::once_flag atForkOnce;
  // While a forking wait runs: where a process forked then reports its
  // number (-1 otherwise). Read in the child's fork handler.
  std::atomic<int> forkReportFd{-1};
};

StopState& Stop() {
  static StopState* state = new StopState;
  return *state;
}

// Guards this thread holds (nested writes go on while the watchdog waits).
thread_local int heldWrites = 0;

void MakePipe(StopState& st) {
  std::call_once(st.pipeOnce, [&st] {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    st.readFd.store(ends[0]);
    st.writeFd.store(ends[1]);
  });
}

// What a stop signal does, in the handler or for a test: note it, wake
// every wait. The pipe is never read, so it stays readable for all waits.
void NoteStop(int sig) {
  StopState& st = Stop();
  int none = 0;
  st.signal.compare_exchange_strong(none, sig);
  st.count.fetch_add(1);
  int fd = st.writeFd.load();
  if (fd >= 0) {
    char byte = 1;
    ssize_t ignored = ::write(fd, &byte, 1);  // a full pipe is readable already
    (void)ignored;
  }
}

void OnStopSignal(int sig) {
  int savedErrno = errno;
  NoteStop(sig);
  errno = savedErrno;
}

bool StopPending() { return Stop().signal.load() != 0; }

void WriteStderr(const char* text) {
  ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void KillChildren() {
  for (std::atomic<pid_t>& slot : Stop().children) {
    pid_t child = slot.load();
    if (child > 0) {
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
    }
  }
}

// Ends the process as killed by `sig`, from any thread.
[[noreturn]] void DieOf(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // only if the signal did not end the process
}

// The watchdog: sleeps until a stop comes, then gives the program its time
// to end by itself, and ends it when that does not happen.
void Watchdog() {
  StopState& st = Stop();
  int fd = st.readFd.load();
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, -1) <= 0 || !(p.revents & POLLIN)) {
  }
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (st.count.load() >= 2) break;  // asked again: at once
    uint32_t allowed = st.orderlyEnd.load() ? kOrderlyEndMs : kStopGraceMs;
    auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= std::chrono::milliseconds(allowed)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int sig = st.signal.load();
  char line[160];
  std::snprintf(line, sizeof line, "signal %d: the orderly end did not come in time; the process ends now\n", sig);
  WriteStderr(line);
  // No new write starts; those in progress complete.
  st.closing.store(true);
  bool held = st.writes.try_lock_for(std::chrono::milliseconds(kWriteWaitMs));
  if (!held) WriteStderr("a file write did not complete in time; it is abandoned\n");
  KillChildren();
  DieOf(sig);
}

bool RegisterChild(pid_t child) {
  for (std::atomic<pid_t>& slot : Stop().children) {
    pid_t none = 0;
    if (slot.compare_exchange_strong(none, child)) return true;
  }
  return false;
}

void ForgetChild(pid_t child) {
  for (std::atomic<pid_t>& slot : Stop().children) {
    pid_t mine = child;
    slot.compare_exchange_strong(mine, 0);
  }
}

// Kills the child's group and the child itself, and reaps it.
void KillAndReap(pid_t child) {
  kill(-child, SIGKILL);
  kill(child, SIGKILL);
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// In a child forked while a forking wait runs (the desktop box's own child):
// the same terms as RunChildProcess gives its children, and the child's
// number sent to the waiting parent.
void AtForkChild() {
  StopState& st = Stop();
  int fd = st.forkReportFd.load();
  if (fd < 0) return;
  st.forkReportFd.store(-1);  // this process's copy: its own forks report nothing
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  pid_t me = getpid();
  ssize_t ignored = ::write(fd, &me, sizeof me);
  (void)ignored;
}

}  // namespace

// ----------------------------------------------------------------------------
// The stop request
// ----------------------------------------------------------------------------

void InstallStopHandlers() {
  StopState& st = Stop();
  bool was = false;
  if (!st.installed.compare_exchange_strong(was, true)) return;
  MakePipe(st);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Calls the main thread is in go on: the waits that must give way watch
  // the stop pipe, not EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  if (st.readFd.load() >= 0) std::thread(Watchdog).detach();
}

int StopSignal() { return Stop().signal.load(); }

void BeginOrderlyEnd() { Stop().orderlyEnd.store(true); }

void EndAsSignalled() {
  int sig = StopSignal();
  if (sig == 0) return;
  // A child of a wait that was not reached (a box shown from a thread the
  // stop never woke) goes with the process.
  KillChildren();
  DieOf(sig);
}

void RequestStopForTesting(int sig) {
  MakePipe(Stop());
  NoteStop(sig);
}

void ClearStopForTesting() {
  StopState& st = Stop();
  int fd = st.readFd.load();
  char buffer[64];
  while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
  }
  st.signal.store(0);
  st.count.store(0);
  st.orderlyEnd.store(false);
  st.quitHandedOut.store(false);
}

// PollEvent's side (platform_window.cpp): true once, when a stop is pending.
bool TakeStopQuit() {
  StopState& st = Stop();
  if (!StopPending()) return false;
  bool was = false;
  if (!st.quitHandedOut.compare_exchange_strong(was, true)) return false;
  BeginOrderlyEnd();
  return true;
}

// ----------------------------------------------------------------------------
// The file-write guard
// ----------------------------------------------------------------------------

FileWriteGuard::FileWriteGuard() { HoldFileWrites(); }
FileWriteGuard::~FileWriteGuard() { ReleaseFileWrites(); }

void HoldFileWrites() {
  StopState& st = Stop();
  if (heldWrites == 0) {
    // The process is ending: a write that has not started never does.
    while (st.closing.load()) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  st.writes.lock_shared();
  heldWrites++;
}

void ReleaseFileWrites() {
  heldWrites--;
  Stop().writes.unlock_shared();
}

// ----------------------------------------------------------------------------
// Child processes
// ----------------------------------------------------------------------------

ChildRun RunChildProcess(void (*body)(void* user, int outFd), void* user) {
  ChildRun run;
  StopState& st = Stop();
  MakePipe(st);
  if (StopPending()) {
    run.stopped = true;
    return run;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return run;
  pid_t parent = getpid();
  pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return run;
  }
  if (child == 0) {
    // The child: a group of its own, gone with the engine, the signals'
    // default actions (the engine's handler would wake the engine's waits).
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close(ends[0]);
    body(user, ends[1]);
    _exit(0);
  }
  // Both sides set the group, so it stands before either goes on.
  setpgid(child, child);
  close(ends[1]);
  RegisterChild(child);
  run.started = true;

  int stopFd = st.readFd.load();
  bool open = true;
  char buffer[4096];
  while (open) {
    pollfd p[2] = {{ends[0], POLLIN, 0}, {stopFd, POLLIN, 0}};
    int n = poll(p, stopFd >= 0 ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents & POLLIN) {
      run.stopped = true;
      break;
    }
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = ::read(ends[0], buffer, sizeof buffer);
      if (got > 0) run.out.append(buffer, size_t(got));
      else if (got == 0 || errno != EINTR) open = false;
    }
  }
  close(ends[0]);
  if (!run.stopped) {
    // The child has said all it will; it ends now, unless a stop comes
    // first. It is not reaped yet, so its group's number stays its own.
    for (;;) {
      siginfo_t info;
      std::memset(&info, 0, sizeof info);
      int r = waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT);
      if (r == 0 && info.si_pid == child) {
        run.status = info.si_code == CLD_EXITED ? info.si_status : -1;
        break;
      }
      if (r < 0 && errno != EINTR) break;
      pollfd p{stopFd, POLLIN, 0};
      if (poll(&p, stopFd >= 0 ? 1 : 0, 20) > 0 && (p.revents & POLLIN)) {
        run.stopped = true;
        break;
      }
    }
  }
  if (run.stopped) run.status = -1;
  // The child, and whatever it started and left in its group, go.
  KillAndReap(child);
  ForgetChild(child);
  return run;
}

int RunForkingWait(int (*show)(void* user), void* user, bool* stopped) {
  StopState& st = Stop();
  MakePipe(st);
  *stopped = false;
  if (StopPending()) {
    *stopped = true;
    return -1;
  }
  std::call_once(st.atForkOnce, [] { pthread_atfork(nullptr, nullptr, AtForkChild); });
  int reports[2], wake[2];
  if (pipe2(reports, O_CLOEXEC) != 0) return show(user);
  if (pipe2(wake, O_CLOEXEC) != 0) {
    close(reports[0]);
    close(reports[1]);
    return show(user);
  }
  // The watcher learns the children's numbers and, once a stop comes, kills
  // each child (with its group) as soon as it knows it.
  std::thread watcher([&st, readFd = reports[0], wakeFd = wake[0]] {
    pid_t known[kMaxChildren] = {};
    int count = 0;
    bool stop = false;
    int stopFd = st.readFd.load();
    for (;;) {
      pollfd p[3] = {{readFd, POLLIN, 0}, {wakeFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
      int nfds = stop || stopFd < 0 ? 2 : 3;
      if (poll(p, nfds, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (p[0].revents & POLLIN) {
        pid_t child;
        if (::read(readFd, &child, sizeof child) == ssize_t(sizeof child) && count < kMaxChildren) {
          known[count++] = child;
          RegisterChild(child);
        }
      }
      if (nfds == 3 && (p[2].revents & POLLIN)) stop = true;
      if (stop)
        for (int i = 0; i < count; i++) {
          kill(-known[i], SIGKILL);
          kill(known[i], SIGKILL);
        }
      if (p[1].revents & (POLLIN | POLLHUP)) break;
    }
    for (int i = 0; i < count; i++) ForgetChild(known[i]);
  });
  st.forkReportFd.store(reports[1]);
  int result = show(user);
  st.forkReportFd.store(-1);
  close(wake[1]);
  watcher.join();
  close(wake[0]);
  close(reports[0]);
  close(reports[1]);
  *stopped = StopPending();
  return result;
}

}  // namespace platform
