// test_support.cpp -- fixtures shared by the engine's tests.

#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform_public.h"

namespace test {

// mkdtemp fills in the six X's in place, so it needs a writable buffer that ends in a NUL. If it
// fails, path_ stays empty and the working folder is left as it was.
ScopedWorkFolder::ScopedWorkFolder() {
  previous_ = std::filesystem::current_path().string();
  std::string pattern = (std::filesystem::temp_directory_path() / "tkw4-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  char* made = mkdtemp(buffer.data());
  path_ = made ? made : "";
  if (!path_.empty()) std::filesystem::current_path(path_);
}

// The old working folder comes back before the removal. remove_all takes an error_code so that a
// failure cannot throw out of the destructor.
ScopedWorkFolder::~ScopedWorkFolder() {
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

ScopedFifo::ScopedFifo(const std::string& path, double releaseSeconds) {
  path_ = std::filesystem::absolute(path).string();
  made_ = ::mkfifo(path_.c_str(), 0644) == 0;
  if (!made_) return;
  // The thread checks done_ every 20 ms. Until releaseSeconds have passed it does nothing; after
  // that it tries a writer open on every pass.
  watchdog_ = std::thread([this, releaseSeconds] {
    auto release = std::chrono::steady_clock::now() + std::chrono::duration<double>(releaseSeconds);
    while (!done_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (std::chrono::steady_clock::now() < release) continue;
      // Succeeds only while a reader holds or waits at the FIFO; closing it
      // again ends that reader's read.
      int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  });
}

// done_ is set before the join, so the thread's loop ends within about one 20 ms sleep. The FIFO
// is unlinked only if this object made it.
ScopedFifo::~ScopedFifo() {
  done_ = true;
  if (watchdog_.joinable()) watchdog_.join();
  if (made_) ::unlink(path_.c_str());
}

MessageBoxRecorder::MessageBoxRecorder(int answer) : answer_(answer) {
  platform::SetMessageBoxHook(&MessageBoxRecorder::Hook, this);
}

MessageBoxRecorder::~MessageBoxRecorder() { platform::SetMessageBoxHook(nullptr, nullptr); }

// A nonzero answer_ is returned as it stands. Otherwise Yes/No and Yes/No/Cancel boxes get Yes,
// and every other box gets OK.
int MessageBoxRecorder::Hook(void* user, const char* text, const char* caption, unsigned flags) {
  auto* self = static_cast<MessageBoxRecorder*>(user);
  self->boxes_.push_back({text, caption, flags});
  if (self->answer_) return self->answer_;
  switch (flags & platform::kMbButtonMask) {
    case platform::kMbYesNo:
    case platform::kMbYesNoCancel: return platform::kIdYes;
    default: return platform::kIdOk;
  }
}

namespace {

// The bytes the filling disk still takes.
std::atomic<int64_t> gDiskSpace{0};

// The compare-exchange loop reserves min(space, count) atomically; on failure it reloads space and
// the amount is worked out again. Example: with 10 bytes left, a 25-byte write takes 10 and
// returns a short write of 10. The next call takes 0 and fails with ENOSPC.
long FillingDiskWrite(int fd, const void* data, size_t count) {
  int64_t space = gDiskSpace.load();
  int64_t take = 0;
  do {
    take = std::min<int64_t>(space, int64_t(count));
  } while (!gDiskSpace.compare_exchange_weak(space, space - take));
  if (take == 0) {
    errno = ENOSPC;
    return -1;
  }
  return long(::write(fd, data, size_t(take)));
}

}  // namespace

// A negative budget counts as 0, so every write fails at once. The write call it replaces is kept
// so the destructor can put it back.
ScopedFullDisk::ScopedFullDisk(int64_t bytes) {
  gDiskSpace.store(bytes < 0 ? 0 : bytes);
  previous_ = platform::SetWholeFileWriteCall(FillingDiskWrite);
}

ScopedFullDisk::~ScopedFullDisk() { platform::SetWholeFileWriteCall(previous_); }

// The old value is copied into old_ before setenv, because the pointer from getenv may not survive
// a later setenv.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

// Output is read until EOF before pclose. The status is -1 when popen fails or when the child was
// ended by a signal.
CommandRun RunCommand(const std::string& command) {
  CommandRun r{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Resolves /proc/self/exe, so this works only where /proc exists, as on Linux.
std::string BuildFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Missing parent folders are created first. An existing file is truncated.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string Sjis(const std::string& utf8) { return platform::Utf8ToCp932(utf8); }

}  // namespace test
