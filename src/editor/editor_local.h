// editor_local.h -- the editor's internals shared among its files.
#pragma once

#include "editor/editor_public.h"

namespace render {
class CMesh;
}  // namespace render

namespace editor {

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
