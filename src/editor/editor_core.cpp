// editor_core.cpp -- the editor's set-up, its entries in the world (the edit
// state's entry, its step, the selections cleared before a scene file is
// read), its camera and the step: the virtual mouse, the pick, the camera's
// gestures and keys, the wheel, the area drag, edge scrolling, the mode
// chosen by a click or a key, the grid, the modes' steps and the shortcuts.

#include "editor/editor_public.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core_public.h"
#include "editor/editor_local.h"
#include "input/input_public.h"
#include "render/render_public.h"
#include "units/units_paths.h"
#include "units/units_services.h"
#include "world/world_public.h"
#include "world/world_services.h"

namespace editor {

using platform::Vec3;

void PostCommand(EditorState& editor, uint32_t id) {
  if (editor.hooks.postCommand) editor.hooks.postCommand(editor.hooks.user, id);
}

namespace {

// The world's camera mode while the editor's camera looks.
constexpr int kEditorCameraMode = 2;
// The limits of the camera's angles, as the step keeps them.
constexpr float kPitchLimit = 1.570796f;
constexpr float kYawHalfTurn = 3.141592f;
constexpr float kYawTurn = 6.283184f;
constexpr float kRollLimit = 3.141592f;
// The left drag's depth when the turn centre is level with the camera, and
// the farthest it takes, times the world's scale.
constexpr float kPanDepth = 500.0f;
constexpr float kPanDepthMost = 1500.0f;
// The first keyboard's raw codes of F1, F2 and F3.
constexpr int kRawF1 = 59;
constexpr int kRawPressed = 500;

void EnterEditStateForWorld(void* user) { EnterEditState(*static_cast<EditorState*>(user)); }
void ClearSelectionsForWorld(void* user) { ClearEditorSelections(*static_cast<EditorState*>(user)); }
void StepForWorld(void* user, int step) { UpdateEditor(*static_cast<EditorState*>(user), step); }

// Nothing selected: no pick, or a gap where the first one was.
bool NothingSelected(const EditorSelection& s) { return s.picked.empty() || !s.picked[0].object; }

bool AnythingGrabbed(const EditorSelection& s) { return s.grabbed != nullptr; }

// A point in the frame at `centre` with the camera's angles, and back.
Vec3 IntoFrame(const EditorCamera& camera, const Vec3& centre, const Vec3& p) {
  Vec3 right{}, up{}, forward{};
  CameraFrame(camera, &right, &up, &forward);
  Vec3 d = platform::Vec3Subtract(p, centre);
  return Vec3{platform::Vec3Dot(d, right), platform::Vec3Dot(d, up), platform::Vec3Dot(d, forward)};
}

Vec3 OutOfFrame(const EditorCamera& camera, const Vec3& centre, const Vec3& local) {
  Vec3 right{}, up{}, forward{};
  CameraFrame(camera, &right, &up, &forward);
  Vec3 p = platform::Vec3Add(centre, platform::Vec3Scale(right, local.x));
  p = platform::Vec3Add(p, platform::Vec3Scale(up, local.y));
  return platform::Vec3Add(p, platform::Vec3Scale(forward, local.z));
}

// The camera goes to `at` only when every coordinate there is finite: a
// pan, turn or key move that overflows leaves it where it stood, so the
// grid laid around it and every ray cast from it stay in numbers.
void PutCamera(EditorCamera& camera, const Vec3& at) {
  if (platform::Vec3IsFinite(at)) camera.position = at;
}

void ReadScreen(EditorState& editor) {
  EditorView& v = editor.view;
  if (editor.world && editor.world->graphics) {
    int w = 0, h = 0;
    editor.world->graphics->GetScreenSize(&w, &h);
    if (w > 0 && h > 0) {
      v.screenWidth = w;
      v.screenHeight = h;
    }
    float fov = editor.world->graphics->GetCameraFov();
    if (fov > 0.0f) v.fov = fov;
  }
  v.aspectOffset = (float(v.screenWidth) / float(v.screenHeight) - 4.0f / 3.0f) * 768.0f / 2.0f;
}

// The label of a path whose event script failed: each point of that label
// is offered in turn; Yes shows it.
void OfferErrorPath(EditorState& editor) {
  world::GameWorld* w = editor.world;
  if (!w || w->errorLabel.empty()) return;
  const std::string label = w->errorLabel;
  w->errorLabel.clear();
  if (!w->pathPoints) return;
  const int count = units::CountPathPoints(*w->pathPoints);
  for (int slot = 0; slot < count; slot++) {
    units::PathPoint* p = units::GetPathPointAt(*w->pathPoints, slot);
    if (!p || p->label != label) continue;
    char text[512];
    std::snprintf(text, sizeof text, core::Sjis("スクリプト処理のエラーが発生したパス[%s]を表示しますか？"),
                  label.c_str());
    const int answer = AskUser(editor, text, kEditorCaption, platform::kMbYesNo, editor.window);
    if (answer != platform::kIdYes) continue;
    ShowPathInEditor(editor, p);
    editor.files.placementModified = 1;
    break;
  }
}

// Step 10: the camera's pan, orbit, snap and keys.
void MoveCamera(EditorState& editor, const Keys& keys, float dx, float dy) {
  EditorCamera& cam = editor.camera;
  EditorView& v = editor.view;
  const float scale = ScaleOf(editor);
  const bool shift = keys.Held(EditorKey::Shift), ctrl = keys.Held(EditorKey::Ctrl);
  const bool nothing = NothingSelected(editor.selection);
  const bool moveKey = keys.Pressed(EditorKey::Up) || keys.Pressed(EditorKey::Down) ||
                       keys.Pressed(EditorKey::Left) || keys.Pressed(EditorKey::Right) ||
                       keys.Pressed(EditorKey::PageUp) || keys.Pressed(EditorKey::PageDown);

  if (!shift && !ctrl && keys.Held(EditorKey::MouseLeft) && !AnythingGrabbed(editor.selection)) {
    // The ground under the mouse follows it: the units per virtual pixel
    // at the depth of the turn centre. The depths grow with the world, as
    // the camera's reset height does.
    float depth = kPanDepth * scale;
    if (v.turnCentre.y != cam.position.y) {
      depth = -IntoFrame(cam, v.turnCentre, cam.position).z;
      if (depth > kPanDepthMost * scale) depth = kPanDepthMost * scale;
    }
    const float u = std::tan(v.fov / 2.0f) * depth * 2.0f / 768.0f;
    // A low camera moves farther per pixel ahead, up to five times.
    float k = 5.0f;
    const float s = std::fabs(std::sin(cam.angles.x));
    if (s > 0.2f) k = 1.0f / s;
    const Vec3 move = TurnByYaw(cam, Vec3{u * dx, 0.0f, -(k * u * dy)});
    PutCamera(cam, platform::Vec3Add(cam.position, move));
    return;
  }
  if (!(moveKey && nothing)) {
    if (!shift && !ctrl && keys.Held(EditorKey::MouseRight)) {
      const core::SettingsBlock* settings = editor.world ? editor.world->settings : nullptr;
      if (settings && settings->editorHRotRev) dx = -dx;
      if (settings && settings->editorVRotRev) dy = -dy;
      const Vec3 local = IntoFrame(cam, v.turnCentre, cam.position);
      cam.angles.x += dy / 384.0f * v.fov / 2.0f;
      cam.angles.y += dx / 384.0f * v.fov / 2.0f;
      if (cam.angles.x > kPitchLimit) cam.angles.x = kPitchLimit;
      if (cam.angles.x < -kPitchLimit) cam.angles.x = -kPitchLimit;
      while (cam.angles.y >= kYawHalfTurn) cam.angles.y -= kYawTurn;
      while (cam.angles.y < -kYawHalfTurn) cam.angles.y += kYawTurn;
      PutCamera(cam, OutOfFrame(cam, v.turnCentre, local));
      return;
    }
    const bool none = v.cursor.x == 0.0f && v.cursor.y == 0.0f && v.cursor.z == 0.0f;
    v.turnCentre = none ? cam.position : v.cursor;
    if (keys.Pressed(EditorKey::Tab) && nothing) {
      core::SnapToGrid(&cam.angles, nullptr, cam.angles, kSnapAngle);
      core::SnapToGrid(&cam.position, nullptr, cam.position, kSnapGrid * scale);
    }
    return;
  }
  // Nothing selected: the keys move the camera as they would the selection.
  Vec3 move{};
  if (KeyMove(editor, &move)) PutCamera(cam, platform::Vec3Add(cam.position, move));
}

// Step 11: the wheel raises the camera, rolls it with the right button
// held, or raises the grid with Shift held and nothing selected.
void TurnWheel(EditorState& editor, const Keys& keys, float dw) {
  EditorView& v = editor.view;
  EditorCamera& cam = editor.camera;
  const bool ctrl = keys.Held(EditorKey::Ctrl);
  const bool rightHeld = keys.Held(EditorKey::MouseRight);
  // A right press starts a new click; the wheel turned while it is held
  // makes the release a spin of the camera, not a click.
  if (keys.Pressed(EditorKey::MouseRight)) v.wheelTurnedWithRight = 0;
  if (rightHeld && dw != 0.0f) v.wheelTurnedWithRight = 1;
  // A release after a turn of the camera (a drag past the click's slack)
  // is no click either: it would delete what the pointer came to rest on.
  // The right button's own drag counts: a right click within a left drag
  // is still one.
  const int32_t drag = editor.input.mouse ? editor.input.mouse->rightDrag : 0;
  v.rightClick = keys.Released(EditorKey::MouseRight) && !v.wheelTurnedWithRight && drag <= kClickSlack ? 1 : 0;

  if (dw == 0.0f) return;
  // With a selection, Shift or Ctrl makes the wheel turn what is selected
  // (the mode's step does that): the camera stays where it is.
  if ((keys.Held(EditorKey::Shift) || ctrl) && !NothingSelected(editor.selection)) return;
  const float rise = dw * (ctrl ? 1.0f : 10.0f) * ScaleOf(editor);
  if (!keys.Held(EditorKey::Shift)) {
    if (!rightHeld) {
      PutCamera(cam, Vec3{cam.position.x, cam.position.y + rise, cam.position.z});
    } else {
      cam.angles.z += dw * (ctrl ? 1.0f : 10.0f) * kDegree;
      if (cam.angles.z > kRollLimit) cam.angles.z = kRollLimit;
      if (cam.angles.z < -kRollLimit) cam.angles.z = -kRollLimit;
    }
  } else if (NothingSelected(editor.selection)) {
    for (Vec3& marker : v.grid) marker.y += rise;
  }
}

// Step 13: a drag near an edge of the window scrolls toward it.
void ScrollAtEdges(EditorState& editor) {
  const EditorMouse* mouse = editor.input.mouse;
  EditorView& v = editor.view;
  if (!mouse) return;
  float speed = platform::Vec3Length(platform::Vec3Subtract(editor.camera.position, v.cursor)) / 128.0f;
  if (speed > 100.0f * ScaleOf(editor)) speed = 100.0f * ScaleOf(editor);
  const float x = float(mouse->x), y = float(mouse->y);
  const float w = float(v.screenWidth), h = float(v.screenHeight);
  Vec3 move{};
  if (x < 32.0f) move.x += (32.0f - x) * speed / 32.0f;
  if (w - x < 32.0f) move.x -= (32.0f - (w - x)) * speed / 32.0f;
  if (y < 32.0f) move.z -= (32.0f - y) * speed / 32.0f;
  if (h - y < 32.0f) move.z += (32.0f - (h - y)) * speed / 32.0f;
  PutCamera(editor.camera, platform::Vec3Add(editor.camera.position, TurnByYaw(editor.camera, move)));
}

// Bit n - 1 for each of F1, F2, F3 down on the first keyboard.
int32_t FunctionKeysDown(EditorState& editor) {
  int32_t down = 0;
  if (editor.input.functionKeyDown) {
    for (int n = 1; n <= 3; n++)
      if (editor.input.functionKeyDown(editor.input.user, n)) down |= 1 << (n - 1);
    return down;
  }
  input::InputSystem* in = editor.world ? editor.world->input : nullptr;
  if (!in) return 0;
  input::InputRawBuffer buffer{};
  if (!in->PollDevice(input::kGroupKeyboards, &buffer)) return 0;
  for (int n = 1; n <= 3; n++)
    if (buffer.raw[kRawF1 + n - 1] > kRawPressed) down |= 1 << (n - 1);
  return down;
}

// F1, F2 and F3 of the first keyboard choose the unit, path and map modes
// as they go down (the first of them when several go down at once).
void ReadModeKeys(EditorState& editor) {
  const int32_t down = FunctionKeysDown(editor);
  const int32_t pressed = down & ~editor.view.modeKeysDown;
  editor.view.modeKeysDown = down;
  for (int n = 1; n <= 3; n++)
    if (pressed & (1 << (n - 1))) {
      ChooseEditorMode(editor, EditorTool(n));
      return;
    }
}

// Step 20: Ctrl+S, Ctrl+Shift+S and Ctrl+O as the menu's commands. The
// dialog a command opens swallows the key's release, so Ctrl is let go
// here.
void PostShortcuts(EditorState& editor) {
  int32_t* words = editor.input.keys;
  if (!words) return;
  const Keys keys{words};
  const EditorTool tool = editor.tool;
  // The unit and path tools edit the placement file, the map tool the
  // terrain file.
  const bool placement = tool == EditorTool::Units || tool == EditorTool::Paths;
  int32_t& ctrl = words[int(EditorKey::Ctrl)];
  if (keys.PressedWithCtrl(EditorKey::S) && keys.PressedWithShift(EditorKey::S)) {
    PostCommand(editor, kCmdOverwriteAll);
    ctrl = 0;
    words[int(EditorKey::Shift)] = 0;
  } else if (keys.PressedWithCtrl(EditorKey::S)) {
    if (placement) PostCommand(editor, kCmdSaveUnitPlacement);
    if (tool == EditorTool::Map) PostCommand(editor, kCmdSaveTerrain);
    if (tool != EditorTool::None) ctrl = 0;
  }
  if (keys.PressedWithCtrl(EditorKey::O)) {
    if (placement) PostCommand(editor, kCmdOpenUnitPlacement);
    if (tool == EditorTool::Map) PostCommand(editor, kCmdOpenTerrain);
    if (tool != EditorTool::None) ctrl = 0;
  }
}

// Step 19: the HUD's markers for the unit the player would be: the first
// of the player's type, else the unit of slot 1.
void UpdateMarkers(EditorState& editor) {
  world::GameWorld* w = editor.world;
  if (!w || !editor.hooks.updateHudMarkers) return;
  units::Unit* player = nullptr;
  const int slots = world::CountUnitSlots(*w);
  for (int slot = 1; slot < slots && w->playerType; slot++) {
    units::Unit* u = world::GetUnitAt(*w, slot);
    if (u && u->type == w->playerType) {
      player = u;
      break;
    }
  }
  if (!player) player = world::GetUnitAt(*w, 1);
  editor.hooks.updateHudMarkers(editor.hooks.user, player);
}

}  // namespace

float ScaleOf(const EditorState& editor) {
  float scale = editor.world ? editor.world->SystemScale() : 1.0f;
  return scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;
}

void InitEditor(EditorState& editor, world::GameWorld& world, platform::Window* window) {
  editor.world = &world;
  editor.window = window;
  editor.files.now = CurrentFileTime();
  editor.view = EditorView{};
  editor.camera = EditorCamera{};
  world.host.editor = &editor;
  world.host.enterEditState = EnterEditStateForWorld;
  world.host.clearEditorSelections = ClearSelectionsForWorld;
  world.host.editorStep = StepForWorld;
  // The editing modes' steps, each in its own file.
  LoadEditorArt(editor);
  ResetEditorCamera(editor);
}

void ResetEditorCamera(EditorState& editor) {
  // 384 / tan(17.5 degrees): half of 768 units across half the 35-degree view.
  const float scale = ScaleOf(editor);
  editor.camera.position = platform::Vec3{0.0f, 384.0f / std::tan(0.30543262f) * scale, 0.0f};
  editor.camera.angles = platform::Vec3{-1.5707964f, 0.0f, 0.0f};
  LayEditorGrid(editor, 0.0f, EditorGridHeight(editor), 0.0f);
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
    world->graphics->SetCamera3D(c.position, forward, up, kEditorFov);
  }
  world->camera.mode = kEditorCameraMode;
}

void ClearEditorSelections(EditorState& editor) {
  editor.selection = {};
  // The unit cursor shows a definition's model: a reset or a scene read may
  // free the masters before the Unit Editor's next step places it again.
  HideUnitCursor(editor);
  // The dialog showed a selected object, which the scene made anew (after
  // a test run, a read) no longer has.
  ShowNoObjectInDialog(editor);
}

void ShowPathInEditor(EditorState& editor, units::PathPoint* point) {
  if (!point) return;
  Vec3 forward{};
  CameraFrame(editor.camera, nullptr, nullptr, &forward);
  const Vec3 at = point->GetObjectPosition();
  editor.camera.position = platform::Vec3Subtract(at, platform::Vec3Scale(forward, kListViewBack * ScaleOf(editor)));
  ChooseEditorMode(editor, EditorTool::Paths);
  // Selected alone, and what the dialog shows is the point's own.
  SelectPath(editor, point, 0);
}

void EnterEditState(EditorState& editor) {
  ClearEditorSelections(editor);
  // The scene is made anew (after a test run too): no record of the one
  // before may rebuild its objects in it.
  InitUndoHistory(editor.undo);
  // The reset ran the start script again, which read the masters anew.
  FillEditDialogLists(editor);
  if (editor.files.placementName.empty()) return;
  // A file that no longer reads leaves the scene empty; the name stays, so
  // saving writes the edits back where they came from.
  std::string name = editor.files.placementName;
  ReadUnitPlacement(editor, name.c_str());
}

namespace {

// Step 8: the virtual mouse, its motion since the last step (x, y and the
// wheel's notches) and where the pick looks (virtual x, y). A slow frame
// brings several events at once, in the order they were made: a press this
// step is taken where it was made, so the pan and the turn count only the
// motion after it and the pick looks where it was; a release this step
// without a press looks where it was let go.
Vec3 ReadVirtualMouse(EditorState& editor, const Keys& keys, Vec3* pickAt) {
  EditorView& v = editor.view;
  v.lastMouse = v.mouse;
  Vec3 from = v.lastMouse;
  *pickAt = v.mouse;
  if (const EditorMouse* mouse = editor.input.mouse) {
    const Vec3 m = VirtualMouse(v, mouse->x, mouse->y);
    v.mouse = Vec3{m.x, m.y, float(mouse->wheel)};
    *pickAt = v.mouse;
    const bool pressed = keys.Pressed(EditorKey::MouseLeft) || keys.Pressed(EditorKey::MouseRight);
    const bool released = keys.Released(EditorKey::MouseLeft) || keys.Released(EditorKey::MouseRight);
    if (pressed) {
      const Vec3 press = VirtualMouse(v, mouse->pressX, mouse->pressY);
      from = Vec3{press.x, press.y, v.lastMouse.z};
      *pickAt = press;
    } else if (released) {
      *pickAt = VirtualMouse(v, mouse->releaseX, mouse->releaseY);
    }
  }
  return platform::Vec3Subtract(v.mouse, from);
}

// Steps 12 and 13: the area drag (Ctrl in any tool, Shift in the map
// tool's fill) spans the marker from where the left button went down; a
// drag of anything near an edge scrolls toward it, so that what is
// dragged can go past the screen.
void SpanAreaAndScroll(EditorState& editor, const Keys& keys, int32_t drag) {
  EditorView& v = editor.view;
  v.areaDrag = keys.Held(EditorKey::MouseLeft) &&
                       ((editor.tool == EditorTool::Map && keys.Held(EditorKey::Shift)) ||
                        (editor.tool != EditorTool::None && keys.Held(EditorKey::Ctrl)))
                   ? 1
                   : 0;
  if (v.areaDrag) {
    if (keys.Pressed(EditorKey::MouseLeft)) {
      v.areaStart = v.cursor;
      HideAreaMarker(editor);
    }
    // A click spans no area: the marker shows once the drag is one.
    if (drag > kClickSlack) {
      v.areaEnd = v.cursor;
      PlaceAreaMarker(editor, keys.Held(EditorKey::Ctrl));
    }
  }
  if ((AnythingGrabbed(editor.selection) || v.areaDrag) && drag > kClickSlack) ScrollAtEdges(editor);
}

// Step 14: without a tool a click chooses one by what it hits, a path
// point before a unit before a map object (the smaller thing first, since
// it stands on the larger); the mode keys choose in any tool.
void ChooseToolByClick(EditorState& editor, const Keys& keys, int32_t drag) {
  const EditorView& v = editor.view;
  if (editor.tool == EditorTool::None && keys.Released(EditorKey::MouseLeft) && drag <= kClickSlack) {
    if (v.pointUnder) ChooseEditorMode(editor, EditorTool::Paths);
    else if (v.unitUnder) ChooseEditorMode(editor, EditorTool::Units);
    else if (v.objectUnder[0] || v.objectUnder[1]) ChooseEditorMode(editor, EditorTool::Map);
  }
  ReadModeKeys(editor);
}

}  // namespace

void UpdateEditor(EditorState& editor, int step) {
  EditorView& v = editor.view;
  const Keys keys{editor.input.keys};
  const int32_t drag = editor.input.mouse ? editor.input.mouse->drag : 0;

  // 1. The screen and the virtual screen's offset.
  ReadScreen(editor);
  // 2. Every record pushed during this step is undone with the others.
  SetUndoGroup(editor.undo, step);
  // 3-6. What changed outside (the scene files, a path script) and a path
  // whose event script failed, each offered before the step acts.
  WatchSceneFiles(editor);
  ReloadChangedPathScript(editor);
  OfferErrorPath(editor);
  // 7. Taken after the watch: a reload refused now is not offered again
  // until the file is written after this step.
  editor.files.now = CurrentFileTime();

  // 8-11. The mouse, what lies under it, the camera and the wheel.
  Vec3 pickAt{};
  const Vec3 motion = ReadVirtualMouse(editor, keys, &pickAt);
  PickUnderCursor(editor, pickAt.x, pickAt.y);
  MoveCamera(editor, keys, motion.x, motion.y);
  TurnWheel(editor, keys, motion.z);
  // 12-14. The area drag, edge scrolling, the tool chosen.
  SpanAreaAndScroll(editor, keys, drag);
  ChooseToolByClick(editor, keys, drag);
  // 15-16. The view and the grid, which keeps the target layer's height.
  SetEditorView(editor);
  LayEditorGrid(editor, editor.camera.position.x, EditorGridHeight(editor), editor.camera.position.z);

  // 17. The tool's own step (none without a tool: the overlay shows no
  // cursor then).
  switch (editor.tool) {
    case EditorTool::Units: UpdateUnitEditMode(editor, step); break;
    case EditorTool::Paths: UpdatePathEditMode(editor, step); break;
    case EditorTool::Map: UpdateMapEditMode(editor, step); break;
    case EditorTool::None: break;
  }
  // Every left release ends a grab: a plain click on a selected object
  // must not leave it following the next drag elsewhere.
  if (keys.Released(EditorKey::MouseLeft)) editor.selection.LetGo();
  // Whatever let go of the object the dialog showed this step (a right
  // click, Del, Esc, a Ctrl+click, another mode), its numbers and texts go
  // with it.
  FollowSelectionInDialog(editor);

  // 18. No area drag: the area starts at the cursor, its marker hidden.
  if (!keys.Held(EditorKey::MouseLeft) || !v.areaDrag) {
    v.areaStart = v.cursor;
    HideAreaMarker(editor);
  }
  // 19-20. The HUD's markers and the shortcuts.
  UpdateMarkers(editor);
  PostShortcuts(editor);
}

}  // namespace editor
