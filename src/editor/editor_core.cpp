// editor_core.cpp -- the editor's set-up, its entries in the world (the edit
// state's entry, its step, the selections cleared before a scene file is
// read), its selections and its camera.

#include "editor/editor_public.h"

#include <cmath>

#include "core/core_public.h"
#include "render/render_public.h"
#include "world/world_public.h"

namespace editor {

namespace {

// The world's camera mode while the editor's camera looks.
constexpr int kEditorCameraMode = 2;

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
  ResetEditorCamera(editor);
}

void ResetEditorCamera(EditorState& editor) {
  // 384 / tan(17.5 degrees): half of 768 units across half the 35-degree view.
  float scale = editor.world ? editor.world->SystemScale() : 1.0f;
  editor.camera.position = platform::Vec3{0.0f, 384.0f / std::tan(0.30543262f) * scale, 0.0f};
  editor.camera.angles = platform::Vec3{-1.5707964f, 0.0f, 0.0f};
}

void SetEditorView(EditorState& editor) {
  world::GameWorld* world = editor.world;
  if (!world) return;
  const EditorCamera& c = editor.camera;
  if (world->graphics) {
    // The up vector from the angles too: looking straight down, none can be
    // derived from the direction alone.
    platform::Vec3 forward{}, up{};
    core::DirectionFromAngles(&forward, &up, c.angles);
    world->graphics->SetCamera3D(c.position, forward, up, 35.0f * 3.1415927f / 180.0f);
  }
  world->camera.mode = kEditorCameraMode;
}

void ClearEditorSelections(EditorState& editor) { editor.selection = {}; }

void EnterEditState(EditorState& editor) {
  ClearEditorSelections(editor);
  // The reset ran the start script again, which read the masters anew.
  FillEditDialogLists(editor);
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
  SetEditorView(editor);
}

}  // namespace editor
