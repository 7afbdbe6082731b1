// app_loop.cpp -- the main loop, the frame pacer and the main window's
// event handling.

#include <cstdio>

#include "app/app_local.h"

namespace app {

namespace {

int LowerRate(int rate) {
  switch (rate) {
    case 60: return 30;
    case 30: return 20;
    default: return 15;
  }
}

}  // namespace

FrameDecision PaceFrame(FramePacer* p, uint32_t now, int fpsSetting) {
  switch (fpsSetting) {
    case 0: p->frameRate = 60; break;
    case 1: p->frameRate = 30; break;
    case 2: p->frameRate = 20; break;
    case 3: p->frameRate = 15; break;
    default: break;  // keeps the rate in use
  }
  FrameDecision d;
  d.fadeStepCount = 60 / p->frameRate;

  // Whole frame periods since an arbitrary origin, in unsigned 32-bit
  // arithmetic: the product wraps before the division, and a count that
  // went backwards reads as a huge difference, that is as a late frame.
  uint32_t rate = uint32_t(p->frameRate);
  uint32_t kNow = rate * now / 1000u;
  uint32_t kPrev = rate * p->frameClock / 1000u;
  if (kNow - kPrev >= 2u) {
    // Late: this frame runs at the next lower rate, so the world covers the
    // lost time with more fixed steps; the next call sets the rate again.
    p->frameRate = LowerRate(p->frameRate);
    d.run = true;
  } else {
    d.run = kNow != kPrev;
  }
  p->frameClock = now;
  return d;
}

int RunFrame(Engine& e) {
  FramePacer& p = e.app.pacer;
  uint32_t now = e.clock.NowMs();
  FrameDecision d = PaceFrame(&p, now, e.settings.fps);
  e.sound.SetFadeStepCount(d.fadeStepCount);
  if (!d.run) {
    platform::YieldProcessor();
    return 0;
  }

  e.input.UpdateInput(0);
  e.sound.UpdateSoundFades();
  e.network.UpdateNetworkSession(now);
  int result = e.world.RunWorldFrame(e.graphics.MainWindow());
  if (e.settings.networkFlag == core::kNetworkServer) ServerStep(e);
  if (e.settings.drawFps) {
    char text[64];
    std::snprintf(text, sizeof text, "%3dfps %3d%%", e.graphics.GetMeasuredFps(), p.frameLoadPercent);
    e.graphics.SetFont(core::Sjis("ＭＳ ゴシック"), 16, 0xFFFF8080, 1);
    e.graphics.DrawText(-512.0f, -384.0f, text, 0);
  }
  if (e.app.EditorMode == 1) SyncEditorMenu(e);
  uint32_t end = e.clock.NowMs();
  e.graphics.PresentFrame();
  // The present is not counted; the wrap-safe difference is taken signed.
  p.frameLoadPercent = int32_t(end - now) * p.frameRate / 10;
  return result;
}

void DestroyMainWindow(Engine& e) {
  if (!e.graphics.MainWindow()) return;
  // What the window's destruction does: the path scripts written for an
  // outside editor go, every sound stops (effects, then music and voice)
  // and the loop is asked to end.
  if (e.app.editor.deletePathScripts) e.app.editor.deletePathScripts();
  e.sound.StopSoundSlot(sound::kEveryEffectSlot, sound::kAllCopies);
  e.sound.StopSoundSlot({sound::kMusicSlot}, sound::kAllCopies);
  e.sound.StopSoundSlot({sound::kVoiceSlot}, sound::kAllCopies);
  e.app.QuitRequested = 1;
  e.app.lastMessageParam = 0;
  e.graphics.DestroyMainWindow();
}

int KeyWordOf(int vk, int editMode) {
  switch (vk) {
    case platform::kVkShift: return int(editor::EditorKey::Shift);
    case platform::kVkControl: return int(editor::EditorKey::Ctrl);
    case platform::kVkUp: return int(editor::EditorKey::Up);
    case platform::kVkDown: return int(editor::EditorKey::Down);
    case platform::kVkLeft: return int(editor::EditorKey::Left);
    case platform::kVkRight: return int(editor::EditorKey::Right);
    case platform::kVkPrior: return int(editor::EditorKey::PageUp);
    case platform::kVkNext: return int(editor::EditorKey::PageDown);
    case platform::kVkEscape: return editMode == 1 ? int(editor::EditorKey::Esc) : -1;
    case platform::kVkDelete: return int(editor::EditorKey::Delete);
    case platform::kVkTab: return int(editor::EditorKey::Tab);
    case 'S': return int(editor::EditorKey::S);
    case 'O': return int(editor::EditorKey::O);
    default: return -1;
  }
}

void AgeKeyWords(AppState& app) { editor::AgeEditorKeyStates(app.keyWords, app.mouse); }

// The run state is the only lasting state besides the edit state: the start
// state passes within one step. A run asked for but not begun yet is not
// one: F12 then would end it as soon as it started.
bool InTestRun(const Engine& e) { return e.app.EditorMode == 1 && e.world.state == world::WorldState::Run; }

namespace {

// The drag a cut-short release counts as: farther than any click's slack.
constexpr int32_t kCutShortDrag = 1 << 20;

int32_t& ButtonWord(AppState& app, int button) {
  switch (button) {
    case platform::kMouseRight: return app.keyWords[int(editor::EditorKey::MouseRight)];
    case platform::kMouseMiddle: return app.keyWords[int(editor::EditorKey::MouseMiddle)];
    default: return app.keyWords[int(editor::EditorKey::MouseLeft)];
  }
}

bool AnyButtonHeld(const AppState& app) { return editor::AnyMouseButtonHeld(app.keyWords); }

bool AnyDragButtonHeld(const AppState& app) { return editor::AnyDragButtonHeld(app.keyWords); }

void OnMouse(Engine& e, const platform::Event& ev) {
  AppState& app = e.app;
  switch (ev.kind) {
    case platform::EventKind::MouseDown: {
      // A drag starts with the first button down: a release and a new
      // press within one frame do not carry the last drag's distance into
      // the next click.
      if (ev.button != platform::kMouseMiddle && !AnyDragButtonHeld(app)) app.mouse.drag = 0;
      if (ev.button == platform::kMouseRight) app.mouse.rightDrag = 0;
      int32_t& word = ButtonWord(app, ev.button);
      word |= editor::kEditorPressed | editor::kEditorHeld;
      if (ev.doubleClick && ev.button != platform::kMouseMiddle) word |= editor::kEditorDoubleClicked;
      // A drag goes on outside the window.
      platform::CapturePointer(true);
      app.mouse.x = app.mouse.pressX = ev.x;
      app.mouse.y = app.mouse.pressY = ev.y;
      break;
    }
    case platform::EventKind::MouseUp: {
      int32_t& word = ButtonWord(app, ev.button);
      word = (word & ~editor::kEditorHeld) | editor::kEditorReleased;
      // The capture stays while another button still drags.
      if (!AnyButtonHeld(app)) platform::CapturePointer(false);
      if (ev.cutShort) {
        // Let go while a box held the user: the gesture ends where the
        // pointer last was for the engine, as a drag of unknown length,
        // so that it places, picks or deletes nothing.
        app.mouse.drag = app.mouse.rightDrag = kCutShortDrag;
        app.mouse.releaseX = app.mouse.x;
        app.mouse.releaseY = app.mouse.y;
        break;
      }
      app.mouse.x = app.mouse.releaseX = ev.x;
      app.mouse.y = app.mouse.releaseY = ev.y;
      break;
    }
    case platform::EventKind::MouseWheel:
      app.mouse.wheel += ev.wheel;
      break;
    case platform::EventKind::MouseMove:
      if (AnyDragButtonHeld(app)) {
        const int32_t moved = (ev.dx < 0 ? -ev.dx : ev.dx) + (ev.dy < 0 ? -ev.dy : ev.dy);
        app.mouse.drag += moved;
        if (app.keyWords[int(editor::EditorKey::MouseRight)] & editor::kEditorHeld) app.mouse.rightDrag += moved;
      }
      app.mouse.x = ev.x;
      app.mouse.y = ev.y;
      break;
    default:
      break;
  }
}

void OnKey(Engine& e, const platform::Event& ev) {
  bool down = ev.kind == platform::EventKind::KeyDown;
  // Both bits of one step are kept: a key let go before the step ages its
  // word still shows the press, and one pressed again after its release
  // still shows the release.
  int k = KeyWordOf(ev.key, e.app.EditorMode);
  if (k >= 0) {
    int32_t& word = e.app.keyWords[k];
    word = down ? word | editor::kEditorPressed | editor::kEditorHeld : (word & ~editor::kEditorHeld) | editor::kEditorReleased;
    // A press keeps the chord its own event carries: Ctrl may be let go
    // again before the step reads the words.
    const bool modifier = k == int(editor::EditorKey::Shift) || k == int(editor::EditorKey::Ctrl);
    if (down && !modifier && ev.ctrl) word |= editor::kEditorPressedWithCtrl;
    if (down && !modifier && ev.shift) word |= editor::kEditorPressedWithShift;
  }
  if (!down) return;
  // The screenshot takes Shift as it was held with the P (the key's own
  // modifiers, as they were when it went down): the frame that draws it
  // may come after Shift has been let go.
  if (ev.key == 'P' && ev.ctrl) {
    e.world.screenshotRequest = 1;
    e.world.screenshotWithoutHud = ev.shift ? 1 : 0;
  }
  if (e.app.EditorMode != 1) return;
  // Undo and redo change the scene being edited, never a running test.
  if (ev.ctrl && (ev.key == 'Z' || ev.key == 'Y') && EditorMayAct(e)) {
    const std::function<void()>& step = ev.key == 'Z' ? e.app.editor.undo : e.app.editor.redo;
    if (step) step();
  }
  if (ev.key == platform::kVkF5 && !ev.repeat) platform::PostCommandEvent(e.graphics.MainWindow(), editor::kCmdTestRun);
  if (ev.key == platform::kVkF12 && InTestRun(e)) ReturnToEditState(e);
}

}  // namespace

bool EditorMayAct(const Engine& e) {
  return e.app.EditorMode == 1 && e.world.state == world::WorldState::Edit && !e.world.testRunRequested &&
         !AnyButtonHeld(e.app);
}

void ReturnToEditState(Engine& e) {
  e.world.RequestFinish();
  e.log.WriteLog(core::Sjis("テスト実行を終了してエディットモードに戻ります。\n"), core::kLogInfo);
}

bool ConfirmClose(Engine& e) {
  platform::Window* window = e.graphics.MainWindow();
  if (InTestRun(e)) {
    int answer = platform::ShowMessageBox(
        core::Sjis("Tkw4.exeを終了しますか？\n[はい]：終了します。\n[いいえ]：エディットモードに戻る\n"
                   "[キャンセル]：デバッグモード続行"),
        "Tarnwick", platform::kMbYesNoCancel, window);
    if (answer == platform::kIdCancel) return false;
    if (answer == platform::kIdNo) {
      ReturnToEditState(e);
      return false;
    }
  } else if (e.world.state == world::WorldState::Edit) {
    SaveSettings(e, nullptr);
  }
  EditorHooks& ed = e.app.editor;
  if (ed.unitPlacementChanged && ed.unitPlacementChanged() && ed.confirmSaveUnitPlacement) {
    std::string name = ed.unitFileName ? ed.unitFileName() : std::string();
    if (ed.confirmSaveUnitPlacement(name.empty() ? nullptr : name.c_str(), window) == platform::kIdCancel)
      return false;
  }
  if (ed.mapChanged && ed.mapChanged() && ed.confirmSaveMapPlacement) {
    std::string name = ed.mapFileName ? ed.mapFileName() : std::string();
    if (ed.confirmSaveMapPlacement(name.empty() ? nullptr : name.c_str(), window) == platform::kIdCancel)
      return false;
  }
  return true;
}

void MainWndProc(Engine& e, const platform::Event& ev) {
  switch (ev.kind) {
    case platform::EventKind::KeyDown:
    case platform::EventKind::KeyUp:
      OnKey(e, ev);
      break;
    case platform::EventKind::MouseDown:
    case platform::EventKind::MouseUp:
    case platform::EventKind::MouseWheel:
    case platform::EventKind::MouseMove:
      OnMouse(e, ev);
      break;
    case platform::EventKind::Command:
      if (e.app.EditorMode == 1) EditorMenuCommand(e, ev.code);
      break;
    case platform::EventKind::Resize:
      // The renderer follows the client area; a new size other than a
      // minimised window's has the world make its targets again for it.
      if (e.graphics.ResizeClient(ev.x, ev.y)) e.world.renderRebuild = 1;
      break;
    case platform::EventKind::Focus:
      // Keyboards follow the window's focus.
      e.input.SetDeviceEnabled(input::kGroupKeyboards, ev.active ? 1 : 0);
      break;
    case platform::EventKind::Close:
      if (ConfirmClose(e)) DestroyMainWindow(e);
      break;
    case platform::EventKind::Quit:
      // The process is asked to end: nothing is asked.
      DestroyMainWindow(e);
      break;
    default:
      break;
  }
}

int RunMainLoop(Engine& e) {
  while (!e.app.QuitRequested) {
    platform::Event ev;
    if (platform::PollEvent(&ev)) {
      e.app.lastMessageParam = int(ev.code);
      MainWndProc(e, ev);
      continue;
    }
    // The game has ended, or a script asked to exit: release the device,
    // then the window (which stops the sound).
    if (RunFrame(e) != 0 || e.app.exitRequested) {
      e.graphics.ReleaseDirect3D();
      DestroyMainWindow(e);
      break;
    }
    platform::YieldProcessor();
  }
  return e.app.exitRequested ? e.app.exitCode : e.app.lastMessageParam;
}

}  // namespace app
