// platform_msgbox.cpp -- modal message boxes (shown on the desktop by the
// window file's SDL box), with the headless fallback and the answer hooks
// that keep tests from blocking.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/platform_local.h"
#include "platform/platform_ui_local.h"

namespace platform {

namespace {

struct ButtonSet {
  int count;
  int ids[3];
  const char* labels[3];
};

ButtonSet ButtonsFor(unsigned flags) {
  switch (flags & kMbButtonMask) {
    case kMbOkCancel: return {2, {kIdOk, kIdCancel}, {"OK", "Cancel"}};
    case kMbAbortRetryIgnore: return {3, {kIdAbort, kIdRetry, kIdIgnore}, {"Abort", "Retry", "Ignore"}};
    case kMbYesNoCancel: return {3, {kIdYes, kIdNo, kIdCancel}, {"Yes", "No", "Cancel"}};
    case kMbYesNo: return {2, {kIdYes, kIdNo}, {"Yes", "No"}};
    case kMbRetryCancel: return {2, {kIdRetry, kIdCancel}, {"Retry", "Cancel"}};
    case kMbCancelTryContinue:
      return {3, {kIdCancel, kIdTryAgain, kIdContinue}, {"Cancel", "Try Again", "Continue"}};
    default: return {1, {kIdOk}, {"OK"}};
  }
}

// How long the default-program opener is watched for a failure before it
// counts as started, and how often it is looked at meanwhile.
constexpr int kOpenerVerdictMs = 1500;
constexpr int kOpenerPollMs = 20;

// The answer word "wait": nobody answers the box (see AnswerUnshown).
constexpr int kAnswerWait = -100;

int ParseAnswer(const std::string& word) {
  if (word == "wait" || word == "WAIT") return kAnswerWait;
  if (word == "ok" || word == "OK") return kIdOk;
  if (word == "cancel" || word == "CANCEL") return kIdCancel;
  if (word == "yes" || word == "YES") return kIdYes;
  if (word == "no" || word == "NO") return kIdNo;
  if (word == "abort" || word == "ABORT") return kIdAbort;
  if (word == "retry" || word == "RETRY") return kIdRetry;
  if (word == "ignore" || word == "IGNORE") return kIdIgnore;
  return std::atoi(word.c_str());
}

// The next scripted answer, or the first button when there is none or the
// scripted one is not a button of this box.
int NextAnswer(PlatformState& st, const ButtonSet& buttons) {
  const char* list = std::getenv("TKW4_MSGBOX_ANSWERS");
  int answer = buttons.ids[0];
  if (list && *list) {
    std::string all(list);
    if (all != st.answersList) {
      st.answersList = all;
      st.answersUsed = 0;
    }
    int index = 0;
    size_t pos = 0;
    while (pos <= all.size()) {
      size_t end = all.find(',', pos);
      if (end == std::string::npos) end = all.size();
      if (index == st.answersUsed) {
        int wanted = ParseAnswer(all.substr(pos, end - pos));
        if (wanted == kAnswerWait) answer = wanted;
        for (int i = 0; i < buttons.count; i++)
          if (buttons.ids[i] == wanted) answer = wanted;
        st.answersUsed++;
        break;
      }
      index++;
      pos = end + 1;
    }
  }
  return answer;
}

std::string EscapeLineBreaks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') continue;
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// The child of a box nobody answers: it waits until it is killed.
void HoldOpen(void*, int) {
  for (;;) pause();
}

// Records a box that is not shown and answers it. The answer "wait" holds
// the box open as a user who never answers would: a child process stands
// for it until the program is asked to end, and the box then counts as
// closed without a button.
int AnswerUnshown(const char* text, const char* caption, unsigned flags) {
  PlatformState& st = State();
  DiagnosticSink sink;
  void* sinkUser;
  int answer;
  {
    std::lock_guard<std::mutex> lock(st.mutex);
    answer = NextAnswer(st, ButtonsFor(flags));
    sink = st.sink;
    sinkUser = st.sinkUser;
  }
  std::string utf8Caption = Cp932ToUtf8(caption);
  std::string utf8Text = Cp932ToUtf8(text);
  if (answer == kAnswerWait) {
    std::fprintf(stderr, "[%s] %s (held open)\n", utf8Caption.c_str(), utf8Text.c_str());
    RunChildProcess(HoldOpen, nullptr);
    const ButtonSet buttons = ButtonsFor(flags);
    answer = ClosedAnswer(buttons.ids, buttons.count);
  }
  std::fprintf(stderr, "[%s] %s (answer %d)\n", utf8Caption.c_str(), utf8Text.c_str(), answer);

  const char* record = std::getenv("TKW4_MSGBOX");
  if (record && *record && std::strcmp(record, "1") != 0 && std::strcmp(record, "-") != 0) {
    FileWriteGuard guard;
    if (FILE* f = std::fopen(record, "ab")) {
      std::fprintf(f, "%s\t%s\t%d\n", EscapeLineBreaks(utf8Caption).c_str(),
                   EscapeLineBreaks(utf8Text).c_str(), answer);
      std::fclose(f);
    }
  }
  if (sink) {
    std::string line = std::string("MessageBox [") + caption + "] " + text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    line += " (answer " + std::to_string(answer) + ")\n";
    sink(sinkUser, line.c_str());
  }
  return answer;
}

}  // namespace

int ClosedAnswer(const int* ids, int count) {
  for (int wanted : {kIdCancel, kIdNo})
    for (int i = 0; i < count; i++)
      if (ids[i] == wanted) return wanted;
  return count > 0 ? ids[0] : kIdOk;
}

// Never destroyed: owners torn down at exit may still show boxes.
PlatformState& State() {
  static PlatformState* state = new PlatformState;
  return *state;
}

bool IsHeadless() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return true;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return !(display && *display) && !(wayland && *wayland);
}

bool OpenWithDefaultProgram(const char* path) {
  if (!path || !*path || IsHeadless()) return false;
  std::string file = path;
  char* argv[] = {const_cast<char*>("xdg-open"), file.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, ::environ) != 0) return false;
  // The opener hands the file on and ends at once, with a failure status
  // when no program takes the file. An opener still running after a while
  // has started one and waits for it: it is reaped beside the program.
  for (int waited = 0; waited < kOpenerVerdictMs; waited += kOpenerPollMs) {
    int status = 0;
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return true;  // reaped elsewhere: nothing more to learn
    usleep(kOpenerPollMs * 1000);
  }
  std::thread([child] {
    int status = 0;
    waitpid(child, &status, 0);
  }).detach();
  return true;
}

int ShowMessageBox(const char* text, const char* caption, unsigned flags, Window* owner) {
  if (!text) text = "";
  if (!caption) caption = "";
  // The window stops drawing while the box waits: what it shows behind
  // the box is the scene now, not the menu that was open when the frame
  // was last shown, nor a box closed since. A box nobody sees (answered
  // unshown) leaves the window as it is.
  Window* under = owner ? owner : FocusedWindow();
  PlatformState& st = State();
  {
    std::unique_lock<std::mutex> lock(st.mutex);
    if (st.boxHook) {
      MessageBoxHook hook = st.boxHook;
      void* user = st.boxHookUser;
      lock.unlock();
      RedrawUnderBox(under);
      const int answer = hook(user, text, caption, flags);
      UiSwallowQueuedInput();
      return answer;
    }
  }
  const char* record = std::getenv("TKW4_MSGBOX");
  DesktopBox desktopBox;
  {
    std::lock_guard<std::mutex> lock(st.mutex);
    desktopBox = st.desktopBox;
  }
  if ((record && *record) || IsHeadless() || !desktopBox) return AnswerUnshown(text, caption, flags);
  RedrawUnderBox(under);

  ButtonSet buttons = ButtonsFor(flags);
  std::string utf8Text = Cp932ToUtf8(text), utf8Caption = Cp932ToUtf8(caption);
  struct Shown {
    DesktopBox box;
    const char* text;
    const char* caption;
    unsigned flags;
    const ButtonSet* buttons;
    Window* owner;
  } shown{desktopBox, utf8Text.c_str(), utf8Caption.c_str(), flags, &buttons, owner};
  auto show = [](void* user) {
    auto* s = static_cast<Shown*>(user);
    return s->box(s->text, s->caption, s->flags, s->buttons->ids, s->buttons->labels, s->buttons->count, s->owner);
  };
  // The desktop shows the box from a child process; a stop request (SIGTERM,
  // SIGINT) kills it, and the box counts as closed without a button.
  bool stopped = false;
  int pressed = RunForkingWait(show, &shown, &stopped);
  // Clicks, wheel turns and keys that the window queued while the box
  // waited were meant for the box, never for the picture.
  UiSwallowQueuedInput();
  if (stopped) return ClosedAnswer(buttons.ids, buttons.count);
  // The desktop refused the box: record it as if headless.
  if (pressed == kDesktopBoxRefused) return AnswerUnshown(text, caption, flags);
  if (pressed < 0) return ClosedAnswer(buttons.ids, buttons.count);
  return pressed;
}

void SetMessageBoxHook(MessageBoxHook hook, void* user) {
  PlatformState& st = State();
  std::lock_guard<std::mutex> lock(st.mutex);
  st.boxHook = hook;
  st.boxHookUser = user;
}

void SetDiagnosticSink(DiagnosticSink sink, void* user) {
  PlatformState& st = State();
  std::lock_guard<std::mutex> lock(st.mutex);
  st.sink = sink;
  st.sinkUser = user;
}

}  // namespace platform
