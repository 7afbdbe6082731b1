// app_window_test.cpp -- the main window's procedure: Ctrl+P asks the world
// for a screenshot with the Shift of its P, the key words, and a resized or
// minimised window carries the renderer and the world along.

#include <gtest/gtest.h>

#include <iterator>
#include <utility>

#include "app/app_local.h"
#include "test_support.h"

namespace {

platform::Event Key(platform::EventKind kind, int key, bool ctrl, bool shift) {
  platform::Event ev;
  ev.kind = kind;
  ev.key = key;
  ev.ctrl = ctrl;
  ev.shift = shift;
  return ev;
}

platform::Event Resize(int width, int height) {
  platform::Event ev;
  ev.kind = platform::EventKind::Resize;
  ev.x = width;
  ev.y = height;
  return ev;
}

TEST(MainWindow, CtrlPAsksForAScreenshotWithTheShiftOfItsP) {
  using platform::EventKind;
  constexpr int kShift = platform::kVkShift;
  struct Step {
    platform::Event event;
    int request;     // screenshotRequest after the event
    int withoutHud;  // screenshotWithoutHud after the event
  };
  const Step steps[] = {
      {Key(EventKind::KeyDown, 'P', false, false), 0, 0},       // P alone
      {Key(EventKind::KeyDown, 'O', true, false), 0, 0},        // Ctrl with another key
      {Key(EventKind::KeyUp, 'P', true, false), 0, 0},          // only the key going down
      {Key(EventKind::KeyDown, 'P', true, false), 1, 0},
      {Key(EventKind::KeyDown, kShift, false, true), 1, 0},     // Shift down: not a request of its own
      {Key(EventKind::KeyDown, 'P', true, true), 1, 1},         // Ctrl+Shift+P: without the HUD
      {Key(EventKind::KeyUp, 'P', true, true), 1, 1},
      {Key(EventKind::KeyUp, kShift, false, false), 1, 1},      // Shift up before the frame: still without
      {Key(EventKind::KeyDown, 'A', false, false), 1, 1},       // other keys change nothing
      {Key(EventKind::KeyDown, 'P', true, false), 1, 0},        // a new Ctrl+P asks with the HUD again
  };
  app::Engine engine;
  for (size_t i = 0; i < std::size(steps); i++) {
    app::MainWndProc(engine, steps[i].event);
    EXPECT_EQ(engine.world.screenshotRequest, steps[i].request) << "step " << i;
    EXPECT_EQ(engine.world.screenshotWithoutHud, steps[i].withoutHud) << "step " << i;
  }
}

// The key typed into the window comes through the event queue with the
// modifiers it was typed with, whatever the keyboard's state when the queue
// is read: Ctrl+Shift+P with Shift let go before the queue is read (and
// the frame drawn) leaves the HUD out.
TEST(MainWindow, TypedKeysReachTheProcedureThroughTheQueue) {
  app::Engine engine;
  ASSERT_EQ(engine.graphics.CreateDirect3D(), 1);
  platform::Window* window = engine.graphics.CreateMainWindow("test", false, 0, 0, 64, 48);
  ASSERT_NE(window, nullptr);
  platform::Event ev;
  while (platform::PollEvent(&ev)) {
  }
  platform::PostKeyEvent(window, true, platform::kVkShift, false, true);
  platform::PostKeyEvent(window, true, 'P', true, true);
  platform::PostKeyEvent(window, false, platform::kVkShift, false, false);
  while (platform::PollEvent(&ev)) app::MainWndProc(engine, ev);
  EXPECT_EQ(engine.world.screenshotRequest, 1);
  EXPECT_EQ(engine.world.screenshotWithoutHud, 1);
  app::DestroyMainWindow(engine);
}

// The key words: pressed and held on the way down, released on the way up,
// the one-step bits cleared by the ageing at the end of a step. A key
// pressed and let go within one step keeps both bits for that step.
TEST(MainWindow, KeyWordsKeepATapWithinOneStep) {
  using platform::EventKind;
  constexpr int kS = int(editor::EditorKey::S), kCtrl = int(editor::EditorKey::Ctrl), kEsc = int(editor::EditorKey::Esc);
  struct Step {
    platform::Event event;  // kind None: the end of a step
    int word;               // the key's word after it
    int key;                // which word
  };
  const platform::Event age;
  const Step steps[] = {
      {Key(EventKind::KeyDown, 'S', false, false), 3, kS},
      {age, 2, kS},                                              // held
      {Key(EventKind::KeyDown, 'S', false, false), 3, kS},       // an auto-repeat presses again
      {age, 2, kS},
      {Key(EventKind::KeyUp, 'S', false, false), 4, kS},
      {age, 0, kS},
      {Key(EventKind::KeyDown, 'S', false, false), 3, kS},       // a tap within one step
      {Key(EventKind::KeyUp, 'S', false, false), 5, kS},         // pressed and released
      {age, 0, kS},
      {Key(EventKind::KeyDown, platform::kVkControl, true, false), 3, kCtrl},
      {age, 2, kCtrl},
      {Key(EventKind::KeyUp, platform::kVkControl, false, false), 4, kCtrl},
      {Key(EventKind::KeyDown, platform::kVkControl, true, false), 7, kCtrl},  // and down again
      {age, 2, kCtrl},
      {Key(EventKind::KeyDown, platform::kVkEscape, false, false), 0, kEsc},   // Esc only in edit mode
  };
  app::Engine engine;
  for (size_t i = 0; i < std::size(steps); i++) {
    if (steps[i].event.kind == EventKind::None)
      app::AgeKeyWords(engine.app);
    else
      app::MainWndProc(engine, steps[i].event);
    EXPECT_EQ(engine.app.keyWords[steps[i].key], steps[i].word) << "step " << i;
  }
  engine.app.EditorMode = 1;
  app::MainWndProc(engine, Key(EventKind::KeyDown, platform::kVkEscape, false, false));
  EXPECT_EQ(engine.app.keyWords[kEsc], 3);
  // The world's steps age them.
  ASSERT_NE(engine.world.host.ageEditorKeys, nullptr);
  engine.world.host.ageEditorKeys(engine.world.host.user);
  EXPECT_EQ(engine.app.keyWords[kEsc], 2);
  EXPECT_EQ(app::KeyWordOf('P', 1), -1);
}

// A resize gives the renderer the new client size and a back buffer of that
// size with its full viewport, and asks the world for new targets; a
// minimised window reports no height, keeps its buffer, and frames still
// present; coming back at the same size asks for nothing.
TEST(MainWindow, AResizeAndAMinimiseCarryTheRendererAlong) {
  test::ScopedWorkFolder work;
  app::Engine engine;
  render::GraphicsSystem& gs = engine.graphics;
  ASSERT_EQ(gs.CreateDirect3D(), 1);
  platform::Window* window = gs.CreateMainWindow("test", false, 0, 0, 64, 48);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(gs.InitDevice(1), 1);
  // A registered target lives through the resize at its own size.
  render::TextureHolder target;
  ASSERT_EQ(target.CreateRenderTarget(gs, 32, 16, platform::kFmtA8R8G8B8), 0u);
  EXPECT_EQ(gs.PresentFrame(), 0);

  auto expectSize = [&](int w, int h, const char* what) {
    int cw = 0, ch = 0, sw = 0, sh = 0;
    gs.GetClientSize(&cw, &ch);
    gs.GetScreenSize(&sw, &sh);
    EXPECT_EQ(cw, w) << what;
    EXPECT_EQ(ch, h) << what;
    platform::GfxViewport v = gs.Gfx().GetViewport(gs.GetDevice());
    EXPECT_EQ(v.width, sw) << what;
    EXPECT_EQ(v.height, sh) << what;
    return std::pair{sw, sh};
  };

  // The window system's own resize, through the queue.
  platform::SetWindowClientSize(window, 96, 72);
  platform::Event ev;
  bool resized = false;
  while (platform::PollEvent(&ev)) {
    resized = resized || ev.kind == platform::EventKind::Resize;
    app::MainWndProc(engine, ev);
  }
  ASSERT_TRUE(resized);
  EXPECT_EQ(engine.world.renderRebuild, 1);
  EXPECT_EQ(expectSize(96, 72, "after the resize"), (std::pair{96, 72}));
  // A frame draws at the new size: the back buffer bound again after a
  // target has the new viewport, and the frame presents.
  ASSERT_NE(target.texture, nullptr);
  EXPECT_EQ(target.width, 32);
  gs.SetRenderTarget(&target, 0, 1);
  gs.SetRenderTarget(nullptr, 0, 1);
  EXPECT_EQ(expectSize(96, 72, "after a frame's targets"), (std::pair{96, 72}));
  EXPECT_EQ(gs.PresentFrame(), 0);

  // Minimised: no client height, the back buffer stays, frames present.
  engine.world.renderRebuild = 0;
  app::MainWndProc(engine, Resize(96, 0));
  EXPECT_EQ(engine.world.renderRebuild, 0);
  EXPECT_EQ(expectSize(96, 0, "minimised"), (std::pair{96, 72}));
  EXPECT_EQ(gs.PresentFrame(), 0);
  EXPECT_EQ(gs.PresentFrame(), 0);

  // Back at the same size: nothing to rebuild. At another: a rebuild.
  app::MainWndProc(engine, Resize(96, 72));
  EXPECT_EQ(engine.world.renderRebuild, 0);
  expectSize(96, 72, "restored");
  app::MainWndProc(engine, Resize(120, 90));
  EXPECT_EQ(engine.world.renderRebuild, 1);
  EXPECT_EQ(expectSize(120, 90, "restored larger"), (std::pair{120, 90}));
  EXPECT_EQ(gs.PresentFrame(), 0);

  target.ReleaseTexture(gs);
  app::DestroyMainWindow(engine);
}

}  // namespace
