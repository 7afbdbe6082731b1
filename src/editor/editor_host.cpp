// editor_host.cpp -- the calls the main window holds the editor by: making
// and destroying it, linking its words and services, and the few answers
// the menu and Close need. The window never reaches into the editor's
// state; everything it asks goes through here or editor_public.h's other
// calls.

#include "editor/editor_public.h"

#include "editor/editor_local.h"

namespace editor {

void EditorDeleter::operator()(EditorState* editor) const { delete editor; }

EditorHandle StartEditor(world::GameWorld& world, platform::Window* window) {
  EditorHandle editor(new EditorState);
  InitEditor(*editor, world, window);
  return editor;
}

void ConnectEditorWindow(EditorState& editor, const EditorWindowLink& link) {
  editor.input.keys = link.keys;
  editor.input.mouse = link.mouse;
  editor.hooks.user = link.user;
  editor.hooks.postCommand = link.postCommand;
  editor.hooks.updateHudMarkers = link.updateHudMarkers;
}

bool AnyMouseButtonHeld(const int32_t* keys) {
  return keys && ((keys[int(EditorKey::MouseLeft)] | keys[int(EditorKey::MouseRight)] |
                   keys[int(EditorKey::MouseMiddle)]) &
                  kEditorHeld) != 0;
}

bool AnyDragButtonHeld(const int32_t* keys) {
  return keys && ((keys[int(EditorKey::MouseLeft)] | keys[int(EditorKey::MouseRight)]) & kEditorHeld) != 0;
}

bool PlacementChanged(const EditorState& editor) { return editor.files.placementModified != 0; }
bool TerrainChanged(const EditorState& editor) { return editor.files.terrainModified != 0; }
std::string PlacementFileName(const EditorState& editor) { return editor.files.placementName; }
std::string TerrainFileName(const EditorState& editor) { return editor.files.terrainName; }

void ClearChangedFlags(EditorState& editor) {
  editor.files.placementModified = 0;
  editor.files.terrainModified = 0;
}

void ShowEditDialog(EditorState& editor, bool shown) {
  if (editor.dialog) platform::ShowDialog(editor.dialog, shown);
}

}  // namespace editor
