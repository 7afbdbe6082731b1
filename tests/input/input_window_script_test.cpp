// input_window_script_test.cpp -- the input script's window statements: the
// main window's keys, mouse, wheel and menu commands reach the window's
// event queue in the frame they are due, and bad ones are refused with
// their line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_fixture.h"
#include "platform/platform_public.h"
#include "test_support.h"

namespace {

using inputtest::ScopedEnv;
using inputtest::ScriptError;

TEST(InputScriptWindow, BadWindowStatementsAreRefusedWithTheirLine) {
  test::ScopedWorkFolder work;
  struct Case {
    const char* script;
    const char* error;  // after `input script "input.txt" `
  };
  // The first case combines every valid form, so it must open with no error.
  const Case cases[] = {
      {"at 1 window mouse 10 20\nat 1 window button left double\nat 2 window wheel -2\n"
       "at 3 window command 32784\nat 4 window pgdn down\nat 4 window tab up ctrl\n",
       ""},
      {"at 1 window mouse 10\n", "line 1: window mouse needs X and Y in client pixels"},
      {"at 1 window mouse 10 y\n", "line 1: window mouse needs X and Y in client pixels"},
      {"at 1 window button side down\n", "line 1: window button needs left, right or middle and down, up or double"},
      {"at 1 window button left twice\n", "line 1: window button needs left, right or middle and down, up or double"},
      {"at 1 window wheel 0\n", "line 1: window wheel needs the notches, -1000..1000 and not 0"},
      {"at 1 window wheel\n", "line 1: window wheel needs the notches, -1000..1000 and not 0"},
      {"at 1 window command 0\n", "line 1: window command needs an id 1..65535"},
      {"at 1 window command 32784 32785\n", "line 1: window command needs an id 1..65535"},
      {"at 1 window home down\n",
       "line 1: window needs a key (a letter, a digit, f1..f12, shift, ctrl, tab, esc, del, up, down, left, right, "
       "pgup, pgdn), mouse, button, wheel or command"},
  };
  for (const Case& c : cases) {
    // An empty error means the script must open; otherwise the expected text is the script's name
    // followed by the error.
    std::string expected = *c.error ? std::string("input script \"input.txt\" ") + c.error : "";
    EXPECT_EQ(ScriptError(c.script), expected) << c.script;
  }
}

TEST(InputScriptWindow, WindowStatementsReachTheWindowInTheirFrame) {
  test::ScopedWorkFolder work;
  test::WriteFile("input.txt",
                  "at 1 window mouse 100 50\n"
                  "at 1 window button right down\n"
                  "at 2 window mouse 90 70\n"
                  "at 2 window button right up\n"
                  "at 2 window button left double\n"
                  "at 3 window wheel -2\n"
                  "at 3 window command 32790\n"
                  "at 3 window esc down\n"
                  "at 3 window pgup up\n");
  ScopedEnv env("TKW4_INPUT_SCRIPT", "input.txt");
  // The script's window statements are given in client pixels of this 160 by 120 window.
  platform::WindowDesc desc;
  desc.width = 160;
  desc.height = 120;
  platform::Window* window = platform::CreateWindow(desc);
  ASSERT_NE(window, nullptr);
  std::string error;
  platform::InputBackend* b = platform::OpenInputBackend(window, &error);
  ASSERT_NE(b, nullptr) << error;
  // Events pending before the first update are drained, so each frame sees only what the script
  // sent.
  platform::Event ev;
  while (platform::PollEvent(&ev)) {
  }
  // One frame's events, as the window's procedure sees them.
  auto frame = [&] {
    platform::UpdateInputBackend(b);
    std::vector<std::string> seen;
    char text[128];
    while (platform::PollEvent(&ev)) {
      switch (ev.kind) {
        case platform::EventKind::MouseMove:
          std::snprintf(text, sizeof text, "move %d %d by %d %d", ev.x, ev.y, ev.dx, ev.dy);
          break;
        case platform::EventKind::MouseDown:
        case platform::EventKind::MouseUp:
          std::snprintf(text, sizeof text, "%s %d%s at %d %d", ev.kind == platform::EventKind::MouseDown ? "down" : "up",
                        ev.button, ev.doubleClick ? " double" : "", ev.x, ev.y);
          break;
        case platform::EventKind::MouseWheel: std::snprintf(text, sizeof text, "wheel %d", ev.wheel); break;
        case platform::EventKind::Command: std::snprintf(text, sizeof text, "command %u", ev.code); break;
        case platform::EventKind::KeyDown:
        case platform::EventKind::KeyUp:
          std::snprintf(text, sizeof text, "key %d %s", ev.key, ev.kind == platform::EventKind::KeyDown ? "down" : "up");
          break;
        default: continue;
      }
      seen.push_back(text);
    }
    return seen;
  };
  using V = std::vector<std::string>;
  // The first move is measured from 0,0, so its delta equals the position; the right button
  // arrives as button 1.
  EXPECT_EQ(frame(), (V{"move 100 50 by 100 50", "down 1 at 100 50"}));
  // The delta is 90-100 and 70-50; the left button is button 0, and a double click arrives as one
  // down event with the flag set.
  EXPECT_EQ(frame(), (V{"move 90 70 by -10 20", "up 1 at 90 70", "down 0 double at 90 70"}));
  // esc arrives as key 27 and pgup as key 33, in the order the statements appear.
  EXPECT_EQ(frame(), (V{"wheel -2", "command 32790", "key 27 down", "key 33 up"}));
  // Frame 4 has no statements, so nothing arrives.
  EXPECT_EQ(frame(), V{});
  platform::CloseInputBackend(b);
  platform::DestroyWindow(window);
}

}  // namespace
