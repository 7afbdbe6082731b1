// editor_local.h -- the editor's internals shared among its files.
#pragma once

#include "editor/editor_public.h"

namespace editor {

// The world's scale factor as the editor uses it: 1 without a world, and
// for a scale of 0 or less.
float ScaleOf(const EditorState& editor);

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

}  // namespace editor
