// editor_local.h -- the editor's internals shared among its files.
#pragma once

#include "editor/editor_public.h"
#include "platform/platform_ui.h"

namespace render {
class CMesh;
}  // namespace render

namespace editor {

// The caption of the editor's boxes.
constexpr const char* kEditorCaption = "Tarnwick";
constexpr float kPi = 3.1415927f;
constexpr float kDegree = 0.017453292f;
// A release is a click when the mouse moved at most this far (window
// pixels) while the button was held; farther is a drag.
constexpr int32_t kClickSlack = 5;
// Unscaled distances the editing modes share, each times the world's scale:
// the arrow keys' step, the Tab snap's grid, how far back the lists put the
// camera from what they show, and half the height of the area selection.
constexpr float kKeyStep = 10.0f;
constexpr float kSnapGrid = 10.0f;
constexpr float kListViewBack = 200.0f;
constexpr float kAreaHalfHeight = 50.0f;

// The OK (1) and Cancel (2) buttons of the editor's modal dialogs: OK runs
// `ok` and ends the dialog with 1, Cancel ends it with 0. 1 when `control`
// was one of them.
template <typename Ok>
int EndOnOkOrCancel(platform::Dialog* dialog, int control, Ok ok) {
  if (control == 1) {
    ok();
    platform::EndDialog(dialog, 1);
    return 1;
  }
  if (control == 2) {
    platform::EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}

// A box through the editor's own answerer (tests) or the platform's.
int AskUser(EditorState& editor, const char* text, const char* caption, unsigned flags, platform::Window* owner);

inline bool SameVec(const platform::Vec3& a, const platform::Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Takes `item` out of a mode's selection and the start position that runs
// parallel to it.
template <typename T>
void Unselect(std::vector<T*>& selected, std::vector<platform::Vec3>& startPositions, const T* item) {
  for (size_t i = selected.size(); i-- > 0;) {
    if (selected[i] != item) continue;
    if (i < startPositions.size()) startPositions.erase(startPositions.begin() + ptrdiff_t(i));
    selected.erase(selected.begin() + ptrdiff_t(i));
  }
}

// The world's scale factor as the editor uses it: 1 without a world, and
// for a scale of 0 or less.
float ScaleOf(const EditorState& editor);

// The key words as a step reads them: every key up without a window.
struct Keys {
  const int32_t* words;
  int32_t Word(EditorKey k) const { return words ? words[int(k)] : 0; }
  bool Pressed(EditorKey k) const { return (Word(k) & kEditorPressed) != 0; }
  bool Held(EditorKey k) const { return (Word(k) & kEditorHeld) != 0; }
  bool Released(EditorKey k) const { return (Word(k) & kEditorReleased) != 0; }
};

// ----------------------------------------------------------------------------
// editor_view.cpp
// ----------------------------------------------------------------------------

// The camera's right, up and forward vectors (any may be null).
void CameraFrame(const EditorCamera& camera, platform::Vec3* right, platform::Vec3* up, platform::Vec3* forward);
// From a new path's on-curve point to its last control point: 100 x scale
// along the screen's right (the first control point lies as far the other
// way).
platform::Vec3 NewPathReach(const EditorState& editor);
// The target layer's height: the grid's middle marker (row 7, column 8).
float EditorGridHeight(const EditorState& editor);

// ----------------------------------------------------------------------------
// editor_draw.cpp
// ----------------------------------------------------------------------------

// Loads the editor's models and textures and gives the grid markers and the
// area marker their model (InitEditor; nothing without a renderer). A file
// that does not load is logged; the editor works without its picture.
void LoadEditorArt(EditorState& editor);
// Moves the grid's display objects to the grid's positions.
void PlaceGridMarkers(EditorState& editor);
// The area marker: placed at the area start, turned by the camera's yaw,
// spanning the area (Ctrl: the second texture); or hidden (scale 0).
void PlaceAreaMarker(EditorState& editor, bool ctrl);
void HideAreaMarker(EditorState& editor);
// The Unit Editor's cursor: `model` shown at `at`, turned and scaled; or
// hidden. Drawn with the blinking selection in the Unit Editor.
void PlaceUnitCursor(EditorState& editor, render::CMesh* model, const platform::Vec3& at,
                     const platform::Vec3& angles, const platform::Vec3& scale);
void HideUnitCursor(EditorState& editor);

}  // namespace editor
