// editor_test_hands.h -- the key and mouse words an editor test plays, as
// the main window sets them, and one editor step with the ageing the world
// runs after it. A fixture inherits it and attaches its editor in SetUp.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "editor/editor_local.h"

namespace test {

struct EditorHands {
  int32_t keys[editor::kEditorKeyCount] = {};
  editor::EditorMouse mouse;
  int step = 0;
  editor::EditorState* handsOn = nullptr;

  // The editor reads these words from now on.
  void Attach(editor::EditorState& ed) {
    handsOn = &ed;
    ed.input.keys = keys;
    ed.input.mouse = &mouse;
  }
  int32_t& Key(editor::EditorKey k) { return keys[int(k)]; }
  void Step() {
    editor::UpdateEditor(*handsOn, step++);
    editor::AgeEditorKeyStates(*handsOn);
  }
  // Moves the pointer (window pixels), counting the drags as the window
  // does while the left or right button is held.
  void MoveTo(int x, int y) {
    if ((Key(editor::EditorKey::MouseLeft) | Key(editor::EditorKey::MouseRight)) & editor::kEditorHeld)
      mouse.drag += std::abs(x - mouse.x) + std::abs(y - mouse.y);
    if (Key(editor::EditorKey::MouseRight) & editor::kEditorHeld)
      mouse.rightDrag += std::abs(x - mouse.x) + std::abs(y - mouse.y);
    mouse.x = x;
    mouse.y = y;
  }
  // A button's press and release also keep where the pointer was, as the
  // window does.
  void Press(editor::EditorKey k) {
    Key(k) |= editor::kEditorPressed | editor::kEditorHeld;
    if (k < editor::EditorKey::MouseLeft) return;
    if (k == editor::EditorKey::MouseRight) mouse.rightDrag = 0;
    mouse.pressX = mouse.x;
    mouse.pressY = mouse.y;
  }
  void Release(editor::EditorKey k) {
    Key(k) = (Key(k) & ~editor::kEditorHeld) | editor::kEditorReleased;
    if (k < editor::EditorKey::MouseLeft) return;
    mouse.releaseX = mouse.x;
    mouse.releaseY = mouse.y;
  }
  // Shift and `k` held over one step, both let go over the next.
  void StepWithShift(editor::EditorKey k) {
    Press(editor::EditorKey::Shift);
    Press(k);
    Step();
    Release(k);
    Release(editor::EditorKey::Shift);
    Step();
  }
};

}  // namespace test
