// editor_core.cpp -- the editor's set-up, its entries in the world (the edit
// state's entry, its step, the selections cleared before a scene file is
// read) and its selections.

#include "editor/editor_public.h"
#include "world/world_public.h"

namespace editor {

namespace {

void EnterEditStateForWorld(void* user) { EnterEditState(*static_cast<EditorState*>(user)); }
void ClearSelectionsForWorld(void* user) { ClearEditorSelections(*static_cast<EditorState*>(user)); }
void StepForWorld(void* user, int step) { UpdateEditor(*static_cast<EditorState*>(user), step); }

}  // namespace

void InitEditor(EditorState& editor, world::GameWorld& world, platform::Window* window) {
  editor.world = &world;
  editor.window = window;
  editor.files.now = CurrentFileTime();
  world.host.editor = &editor;
  world.host.enterEditState = EnterEditStateForWorld;
  world.host.clearEditorSelections = ClearSelectionsForWorld;
  world.host.editorStep = StepForWorld;
}

int OpenEditDialog(EditorState& editor) {
  (void)editor;
  return 1;
}

void ClearEditorSelections(EditorState& editor) { editor.selection = {}; }

void EnterEditState(EditorState& editor) {
  ClearEditorSelections(editor);
  if (editor.files.placementName.empty()) return;
  // A file that no longer reads leaves the scene empty; the name stays, so
  // saving writes the edits back where they came from.
  std::string name = editor.files.placementName;
  ReadUnitPlacement(editor, name.c_str());
}

void UpdateEditor(EditorState& editor, int step) {
  (void)step;
  WatchSceneFiles(editor);
  // Taken after the watch: a reload refused now is not offered again until
  // the file is written after this step.
  editor.files.now = CurrentFileTime();
}

}  // namespace editor
