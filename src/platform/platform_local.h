// platform_local.h -- internals shared by the platform layer's files.
#pragma once

#include <iconv.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/platform_public.h"

namespace platform {

// The platform layer stands for process-wide services (SDL itself is one
// per process), so its little mutable state lives here, in one record that
// only platform/ sees. Everything else of the engine lives in its owners.
// One text converter per direction, opened on first use. iconv_t carries
// shift state, so each conversion resets it and conversions are serialised.
struct TextConverter {
  TextConverter(const char* toCode, const char* fromCode) : to(toCode), from(fromCode) {}
  const char* to;
  const char* from;
  iconv_t cd = iconv_t(-1);
  std::mutex mutex;
};

// A box shown on the desktop: the buttons' ids and labels, texts in UTF-8.
// Returns the id of the button pressed, -1 when the box was closed without
// one, kDesktopBoxRefused when the desktop would not show it.
constexpr int kDesktopBoxRefused = -2;
using DesktopBox = int (*)(const char* text, const char* caption, unsigned flags, const int* ids,
                           const char* const* labels, int count, Window* owner);
// The answer of a box let go without a button (Esc, its close box, a stop
// request): Cancel where there is one, else No (a question is never taken
// as a Yes that nobody gave), else the first button.
int ClosedAnswer(const int* ids, int count);

// Words of one line of the engine's small text formats (input files, dialog
// layouts): blanks separate words, '#' starts a comment, and a word in
// double quotes keeps its blanks and its quotes. False on an unclosed quote.
bool SplitLineWords(const std::string& line, std::vector<std::string>* words);
bool IsQuotedWord(const std::string& word);
// A whole word as a number from `minimum` to `maximum`, in `base` as
// strtol takes it (0: decimal, 0x hexadecimal or 0 octal); not a quoted word.
bool ParseWordNumber(const std::string& word, long minimum, long maximum, long* out, int base);

struct PlatformState {
  std::mutex mutex;                    // guards the fields below
  // Set by UseDesktopBoxes (the window file): a program that makes no
  // window (the script runner) loads no SDL, and its boxes go unshown.
  DesktopBox desktopBox = nullptr;
  MessageBoxHook boxHook = nullptr;
  void* boxHookUser = nullptr;
  DiagnosticSink sink = nullptr;
  void* sinkUser = nullptr;
  // Main thread: the input script is posting its window statements. They
  // speak to the engine's window itself (the dialogs have statements of
  // their own), so the dialogs drawn over it let them through.
  bool postingScripted = false;
  // Answers of TKW4_MSGBOX_ANSWERS and TKW4_FILEDIALOG_ANSWERS taken,
  // counted from the start of each list as it was last read: a list set
  // anew starts from its first answer.
  std::string answersList;
  int answersUsed = 0;
  std::string fileAnswersList;
  int fileAnswersUsed = 0;
  TextConverter toUtf8{"UTF-8", "CP932"};
  TextConverter toCp932{"CP932", "UTF-8"};
};

PlatformState& State();

// platform_stop.cpp
// The file-write guard's two halves (FileWriteGuard and the whole-file
// writer hold it through these).
void HoldFileWrites();
void ReleaseFileWrites();
// True once, when a stop request is pending: PollEvent's Quit event. Marks
// the orderly end as under way.
bool TakeStopQuit();
// Calls `show` (which may fork a child of its own and wait for it, as the
// desktop box does) so that a stop request kills that child: every child
// forked meanwhile gets a process group of its own and is killed when the
// engine dies; once a stop comes each is killed, `show` returns, and
// `*stopped` is set. Returns what `show` returned (-1 without calling it
// when a stop is pending already).
int RunForkingWait(int (*show)(void* user), void* user, bool* stopped);

// platform_clicks.cpp
// Under X, from now on SDL's presses carry their clicks as counted by the
// X server's time of each press, not by when a frame reads them (called
// once the video system is up; nothing under other drivers).
void WatchClickTimes();

// platform_window.cpp
struct SDL_Window* SdlWindowOf(Window* window);
// Initialises SDL's video subsystem once; false when no video driver works.
bool EnsureVideo();
// Whether a window fills its display; false for a null window.
bool IsWindowFullScreen(Window* window);
// The program's window that has the keyboard; null when none has (or no
// video is started).
Window* FocusedWindow();
}  // namespace platform
