// editor_map.cpp -- the Map Editor: selecting, placing (with the connection
// point snap), moving, turning and deleting the terrain's map objects, the
// random fill of an area, the edit dialog's Apply for a map object, and the
// move-and-rotate-all dialog (105) that carries the whole scene.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/core_public.h"
#include "editor/editor_local.h"
#include "editor/editor_public.h"
#include "platform/platform_ui.h"
#include "render/render_public.h"
#include "units/units_paths.h"
#include "units/units_services.h"
#include "world/world_map.h"
#include "world/world_public.h"
#include "world/world_services.h"

namespace editor {

using platform::Vec3;

namespace {

// Unscaled distances, each times the world's scale: the reach of the
// connection point snap and the fill's drop from above the area's start.
constexpr float kConnectReach = 25.0f;
constexpr float kFillDrop = 100.0f;
// The random fill gives up after this many tries, filled or not.
constexpr int kFillTries = 200;

bool Live(const world::MapObject* object) { return object && object->placed; }
world::MapObject* AsObject(render::DisplayObject* o) { return static_cast<world::MapObject*>(o); }

// The selection without the entries a deletion or undo left unplaced.
std::vector<world::MapObject*> Selected(const EditorState& editor) {
  std::vector<world::MapObject*> out;
  for (render::DisplayObject* o : LivePicks(editor, kMapGesture)) out.push_back(AsObject(o));
  return out;
}

void MarkChanged(EditorState& editor) { editor::MarkChanged(editor, kMapGesture); }

int MessageBox(EditorState& editor, const char* text, unsigned flags) {
  return AskUser(editor, text, kEditorCaption, flags, editor.window);
}

// The object and every object placed under it carry their lights along.
void UpdateLightsUnder(world::GameWorld& w, world::MapObject* top) {
  for (int i = 0; i < world::GetObjectCapacity(w); i++) {
    world::MapObject* o = world::GetObjectAt(w, i);
    if (RootObject(o) == top) world::UpdateMapObjectAeroLights(o);
  }
}

// A point of the area's frame (a across, b ahead) on the start's height.
Vec3 AreaPoint(const EditorArea& area, float a, float b) {
  return platform::Vec3Add(area.start,
                           platform::Vec3Add(platform::Vec3Scale(area.across, a), platform::Vec3Scale(area.ahead, b)));
}

// [SECTION] The steps of the Map Editor

// Ctrl and a left drag: each object whose position (raised by 1) lies in
// the area's box, or whose box meets it, brings its top object in.
void SelectInArea(EditorState& editor) {
  world::GameWorld& w = *editor.world;
  const EditorArea area = AreaOf(editor);
  if (!area.Drawn()) return;
  const float half = kAreaHalfHeight * ScaleOf(editor);
  const float a0 = std::min(0.0f, area.ex), a1 = std::max(0.0f, area.ex);
  const float b0 = std::min(0.0f, area.ez), b1 = std::max(0.0f, area.ez);
  for (int i = 0; i < world::GetObjectCapacity(w); i++) {
    world::MapObject* o = world::GetObjectAt(w, i);
    if (!Live(o)) continue;
    Vec3 d = platform::Vec3Subtract(o->GetObjectWorldPosition(), area.start);
    d.y += 1.0f;
    bool inside = area.Holds(d, half);
    if (!inside && o->model) {
      // The object's world box, seen in the area's frame, meets the area.
      Vec3 hi{}, lo{};
      o->worldBoxValid = 0;
      o->GetObjectWorldBounds(&hi, &lo, nullptr);
      float la = 3.4e38f, ha = -3.4e38f, lb = 3.4e38f, hb = -3.4e38f;
      for (int c = 0; c < 4; c++) {
        const Vec3 corner{c & 1 ? hi.x : lo.x, 0.0f, c & 2 ? hi.z : lo.z};
        const Vec3 rel = platform::Vec3Subtract(corner, area.start);
        const float ca = platform::Vec3Dot(rel, area.across), cb = platform::Vec3Dot(rel, area.ahead);
        la = std::min(la, ca), ha = std::max(ha, ca), lb = std::min(lb, cb), hb = std::max(hb, cb);
      }
      inside = ha >= a0 && la <= a1 && hb >= b0 && lb <= b1 && hi.y >= area.start.y - half &&
               lo.y <= area.start.y + half;
    }
    if (!inside) continue;
    world::MapObject* top = RootObject(o);
    if (!IsMapObjectSelected(editor, top)) SelectMapObject(editor, top, 1);
  }
}

// A deletion: recorded before the object (and all under it) goes.
void DeleteRecorded(EditorState& editor, render::DisplayObject* object) {
  world::MapObject* top = RootObject(AsObject(object));
  if (!Live(top)) return;
  EditorView& v = editor.view;
  EditorSelection& s = editor.selection;
  PushMapObjectUndo(editor, top, kUndoBefore);
  if (s.GrabbedObject() && RootObject(s.GrabbedObject()) == top) s.grabbed = nullptr;
  for (world::MapObject*& under : v.objectUnder)
    if (under && RootObject(under) == top) under = nullptr;
  world::RemoveMapObject(*editor.world, top);
  MarkChanged(editor);
}

// The chosen model a click or the fill places: one of the chosen names at
// random; null (logged) when the name is unknown.
world::MapObjectDefinition* PickModel(EditorState& editor) {
  world::GameWorld& w = *editor.world;
  const std::vector<std::string>& names = editor.edit.modelNames;
  const std::string& name = names[size_t(world::Rand(w)) % names.size()];
  world::MapObjectDefinition* d = w.map ? world::FindMapDefinition(w, name.c_str()) : nullptr;
  if (!d) core::Logf(w.log, core::kLogError, "editor: no map object definition [%s]; nothing placed\n", name.c_str());
  return d;
}

// A click on no object: one of the chosen models at the cursor, snapped
// to a connection point nearby.
void PlaceAtCursor(EditorState& editor) {
  world::GameWorld& w = *editor.world;
  ReadEditDialog(editor);
  if (editor.edit.modelNames.empty() || !w.map) return;
  world::MapObjectDefinition* d = PickModel(editor);
  if (!d) return;
  world::MapObject* o =
      world::CreateMapObject(w, editor.view.cursor, Vec3{0.0f, editor.camera.angles.y, 0.0f}, d);
  if (!o) return;
  if (editor.edit.connectionPoint) {
    const Vec3 at = world::SnapToConnectionPoint(w, o, kConnectReach * ScaleOf(editor));
    o->SetObjectPosition(at.x, at.y, at.z);
  }
  UpdateLightsUnder(w, o);
  PushMapObjectUndo(editor, o, kUndoAfter);
  SelectMapObject(editor, o, 0);
  world::BuildSpatialTree(w);
  MarkChanged(editor);
}

// The top object under the cursor (filter 2's hit), and the second
// candidate (filter 1's: the ground piece when nothing stands there).
world::MapObject* ObjectUnder(const EditorState& editor, int which) {
  world::MapObject* o = RootObject(editor.view.objectUnder[which]);
  return Live(o) ? o : nullptr;
}

// The area let go: Ctrl selects in it, Shift fills it (an area drawn, not
// a line: the marker's extents not degenerate).
void AreaReleased(EditorState& editor, bool shift, bool ctrl) {
  const EditorView& v = editor.view;
  if (v.areaEnd.x == v.areaStart.x || v.areaEnd.z == v.areaStart.z) return;
  if (!shift && ctrl) SelectInArea(editor);
  if (shift) {
    ReadEditDialog(editor);
    FillAreaAtRandom(editor);
  }
}

// A click on no object: Ctrl toggles the second candidate (the ground
// piece under the cursor); a plain click places a chosen model.
void ClickOnNothing(EditorState& editor, bool shift, bool ctrl) {
  if (ctrl) {
    if (world::MapObject* g = ObjectUnder(editor, 1)) {
      if (IsMapObjectSelected(editor, g)) editor.selection.Remove(g);
      else SelectMapObject(editor, g, 1);
    }
  } else if (editor.view.cursorValid && !shift) {
    PlaceAtCursor(editor);
  }
}

// A press grabs the object under the cursor, else the ground piece.
render::DisplayObject* GrabUnder(EditorState& editor) {
  world::MapObject* o = ObjectUnder(editor, 0);
  return o ? o : ObjectUnder(editor, 1);
}

// The right click deletes what it hits, even with Ctrl, and without Ctrl
// the ground piece under the cursor when nothing else is hit.
render::DisplayObject* RightClickTarget(EditorState& editor, render::DisplayObject* /*under*/, bool ctrl) {
  world::MapObject* victim = ObjectUnder(editor, 0);
  if (!victim && !ctrl) victim = ObjectUnder(editor, 1);
  return victim;
}

// Every move carries the lights of what hangs under the object along; the
// spatial tree is built again once for all that moved or went.
void LightsAlong(EditorState& editor, render::DisplayObject* o, GestureMove /*how*/) {
  UpdateLightsUnder(*editor.world, AsObject(o));
}
void TreeAfterMoves(EditorState& editor, const std::vector<EditorPick>& /*moved*/, GestureMove /*how*/) {
  world::BuildSpatialTree(*editor.world);
}
void TreeAfterRemoval(EditorState& editor, size_t removed) {
  if (removed) world::BuildSpatialTree(*editor.world);
}

// The preview: the first chosen model at the cursor, turned by the
// camera's yaw, at its own scale, snapped as a click would snap it; with
// Shift, or where no object is under the cursor (a click there places).
void ShowModelCursor(EditorState& editor, int32_t drag, bool shift, render::DisplayObject* /*under*/) {
  world::GameWorld& w = *editor.world;
  const EditorView& v = editor.view;
  const EditValues& e = editor.edit;
  const bool free = shift || !ObjectUnder(editor, 0);
  if (e.modelNames.empty() || drag > kClickSlack || !free || !v.cursorValid) return;
  world::MapObjectDefinition* d = world::FindMapDefinition(w, e.modelNames.front().c_str());
  render::CMesh* model = d ? world::LoadMapDefinitionModel(w, d) : nullptr;
  if (!model) return;
  const Vec3 angles{0.0f, editor.camera.angles.y, 0.0f};
  Vec3 at = v.cursor;
  if (e.connectionPoint && d->hasConnectionPoints) {
    // A stand-in outside the world, posed as the new object would be.
    world::MapObject probe;
    probe.definition = d;
    probe.SetObjectPosition(at.x, at.y, at.z);
    probe.SetObjectAngles(angles.x, angles.y, angles.z);
    probe.SetObjectScale(d->scale.x, d->scale.y, d->scale.z);
    at = world::SnapToConnectionPoint(w, &probe, kConnectReach * ScaleOf(editor));
  }
  PlaceUnitCursor(editor, model, at, angles, d->scale);
}

bool LiveTop(const render::DisplayObject* o) {
  const auto* m = static_cast<const world::MapObject*>(o);
  return m->placed && !m->parentObject;
}
render::DisplayObject* Top(render::DisplayObject* o) { return RootObject(AsObject(o)); }
render::DisplayObject* Under(EditorState& editor) { return ObjectUnder(editor, 0); }
void SetObjectAt(render::DisplayObject* o, const Vec3& at) { o->SetObjectPosition(at.x, at.y, at.z); }
int PushObject(EditorState& editor, render::DisplayObject* o, int op) {
  return PushMapObjectUndo(editor, AsObject(o), op);
}
void LoadObject(EditorState& editor, render::DisplayObject* o) { LoadMapObjectIntoEditValues(editor, AsObject(o)); }

}  // namespace

// Shift and the left button draw the random fill, so a Shift click only
// lays the grid and a Shift press grabs nothing; the right click acts
// before the left in a step.
const GestureKind kMapGesture = {
    EditorTool::Map, &EditorFiles::terrainModified, LiveTop, Top, Under, GrabUnder, SetObjectAt, PushObject,
    LoadObject,
    /*snapsAngles*/ true, /*turnsByWheel*/ true, /*showsUnmoved*/ true, /*keysSkipStill*/ false,
    /*shiftFills*/ true, /*rightClickFirst*/ true, /*rightClickEmpties*/ true, GrabbedShown::AtDrop,
    nullptr, LightsAlong, TreeAfterMoves, AreaReleased, ClickOnNothing, RightClickTarget, DeleteRecorded,
    TreeAfterRemoval, ShowModelCursor};

// [SECTION] Selection and edit values

int IsMapObjectSelected(const EditorState& editor, const world::MapObject* object) {
  return editor.selection.Contains(EditorTool::Map, object) ? 1 : 0;
}

int SelectMapObject(EditorState& editor, world::MapObject* object, int add) {
  // A child is never selected on its own: its top object is; an object
  // removed is not selected at all (add 0 still empties).
  object = RootObject(object);
  if (object && !Live(object)) {
    if (!add) editor.selection.picked.clear();
    return -1;
  }
  return PickObject(editor, kMapGesture, object, add);
}


void LoadMapObjectIntoEditValues(EditorState& editor, world::MapObject* object) {
  EditValues v = BlankEditValues(editor.edit);
  // The models chosen stay unless the object names its own; an object has
  // no option bits, which stay as they were.
  v.modelNames = std::move(editor.edit.modelNames);
  v.options = editor.edit.options;
  if (Live(object)) {
    v.position = object->GetObjectPosition();
    v.rotation = object->GetObjectAngles();
    v.scale = object->GetObjectScale();
    v.model = object->definition;
    // Its own definition alone is chosen: Apply then changes this object.
    if (object->definition) v.modelNames = {object->definition->name};
  }
  // The map tool clears the active flag where the others set it: an
  // object has no trigger, and the flag is kept as the Map Editor has
  // always left it.
  v.activeScript = 0;
  editor.edit = std::move(v);
  NoteShownObject(editor, EditorTool::Map, Live(object) ? object : nullptr);
  FillEditDialog(editor);
}

// [SECTION] Apply

int ApplyDialogToMapObjects(EditorState& editor) {
  if (!editor.world || !editor.world->map) return 0;
  world::GameWorld& w = *editor.world;
  std::vector<world::MapObject*> objects = Selected(editor);
  if (objects.size() >= 2) {
    MessageBox(editor, core::Sjis("複数選択時にはパラメータを直接入力できません。"), platform::kMbOk);
    return 0;
  }
  ReadEditDialog(editor);
  const EditValues& v = editor.edit;
  if (objects.empty() || !v.model) return 0;
  world::MapObject* o = objects.front();
  PushMapObjectUndo(editor, o, kUndoBefore);
  if (v.model != o->definition) {
    world::RemoveMapObject(w, o);
    o = world::CreateMapObject(w, v.position, v.rotation, v.model);
    MarkChanged(editor);
    if (!o) {
      editor.selection.picked.clear();
      world::BuildSpatialTree(w);
      return 0;
    }
  }
  o->SetObjectPosition(v.position.x, v.position.y, v.position.z);
  o->SetObjectAngles(v.rotation.x, v.rotation.y, v.rotation.z);
  // A scale of 0 on an axis would flatten the object beyond picking.
  if (v.scale.x != 0.0f && v.scale.y != 0.0f && v.scale.z != 0.0f) o->SetObjectScale(v.scale.x, v.scale.y, v.scale.z);
  UpdateLightsUnder(w, o);
  PushMapObjectUndo(editor, o, kUndoAfter);
  MarkChanged(editor);
  world::BuildSpatialTree(w);
  SelectMapObject(editor, o, 0);
  return 1;
}

// [SECTION] Random fill

namespace {

// The height an object of half footprint (hw, hd) at (pa, pb) of the area
// rests at: the highest hit of nine casts from kFillDrop x scale above the
// area's start to as far below, at its corners, edges and middle; the
// object hit there in `base`. -3.4e38 when nothing is under it.
float DropHeight(EditorState& editor, const EditorArea& area, float pa, float pb, float hw, float hd,
                 world::MapObject** base) {
  world::GameWorld& w = *editor.world;
  const float scale = ScaleOf(editor);
  float top = -3.4e38f;
  for (int i = -1; i <= 1; i++)
    for (int j = -1; j <= 1; j++) {
      Vec3 p = AreaPoint(area, pa + float(i) * hw, pb + float(j) * hd);
      const Vec3 from{p.x, area.start.y + kFillDrop * scale, p.z}, to{p.x, area.start.y - kFillDrop * scale, p.z};
      Vec3 hit{};
      world::MapObject* struck =
          world::RayCastMapObjects(w, from, to, world::kMapFilterGround | world::kMapFilterOthers, &hit, nullptr);
      if (struck && hit.y > top) {
        top = hit.y;
        *base = struck;
      }
    }
  return top;
}

}  // namespace

int FillAreaAtRandom(EditorState& editor) {
  if (!editor.world || !editor.world->map) return 0;
  world::GameWorld& w = *editor.world;
  EditValues& v = editor.edit;
  if (v.modelNames.empty()) return 0;
  const EditorArea area = AreaOf(editor);
  const float a0 = std::min(0.0f, area.ex), a1 = std::max(0.0f, area.ex);
  const float b0 = std::min(0.0f, area.ez), b1 = std::max(0.0f, area.ez);
  const float target = std::fabs(area.ex * area.ez) * float(v.coverage) / 100.0f;
  float covered = 0.0f;
  int placed = 0;
  for (int attempt = 0; attempt < kFillTries && covered <= target; attempt++) {
    world::MapObjectDefinition* d = PickModel(editor);
    if (!d) continue;
    world::MapObject* o = world::CreateMapObject(w, area.start, Vec3{0.0f, editor.camera.angles.y, 0.0f}, d);
    if (!o) break;  // the table is full: further tries make nothing either
    Vec3 size = v.scale;
    if (v.scaleVariation) {
      size.x *= float(world::Rand(w) % 401) / 1000.0f + 0.8f;
      size.y *= float(world::Rand(w) % 401) / 1000.0f + 0.8f;
      size.z *= float(world::Rand(w) % 401) / 1000.0f + 0.8f;
    }
    o->SetObjectScale(size.x, size.y, size.z);
    const int quarter = world::Rand(w) % 4;
    o->SetObjectAngles(0.0f, editor.camera.angles.y + float(quarter) * (kPi / 2.0f), 0.0f);
    // The footprint about the object's origin, whichever way its model
    // sits about it; a quarter turn exchanges its width and depth.
    Vec3 hi{}, lo{};
    o->GetObjectBox(&hi, &lo, nullptr);
    float hw = std::max(std::fabs(lo.x), std::fabs(hi.x)), hd = std::max(std::fabs(lo.z), std::fabs(hi.z));
    float width = std::fabs(hi.x - lo.x), depth = std::fabs(hi.z - lo.z);
    if (!o->model) hw = hd = width = depth = 0.0f;
    if (quarter & 1) std::swap(hw, hd);
    const float fu = float(world::Rand(w) % 32767) / 32767.0f, fv = float(world::Rand(w) % 32767) / 32767.0f;
    if (a1 - a0 < 2.0f * hw || b1 - b0 < 2.0f * hd) {
      world::RemoveMapObject(w, o);
      continue;
    }
    const float pa = a0 + hw + fu * (a1 - a0 - 2.0f * hw), pb = b0 + hd + fv * (b1 - b0 - 2.0f * hd);
    // Dropped onto what lies under its footprint; its own model is out of
    // the casts meanwhile.
    render::CMesh* model = o->model;
    o->SetObjectModel(nullptr);
    world::MapObject* base = nullptr;
    const float top = DropHeight(editor, area, pa, pb, hw, hd, &base);
    // Set on another standing object (a tree's crown, a roof) it would only
    // touch, so the model test lets it pass: a fill is one layer of objects
    // side by side on the ground pieces.
    const bool restsOnAnother = base && !(base->attributes & world::kMapGround);
    o->SetObjectModel(model);
    o->SetObjectScale(size.x, size.y, size.z);
    Vec3 at = AreaPoint(area, pa, pb);
    if (top > -3.4e38f) at.y = top;
    o->SetObjectPosition(at.x, at.y, at.z);
    if (world::MapObjectOverlap(w, o, world::kMapFilterOthers) || restsOnAnother) {
      world::RemoveMapObject(w, o);
      continue;
    }
    UpdateLightsUnder(w, o);
    PushMapObjectUndo(editor, o, kUndoAfter);
    MarkChanged(editor);
    covered += width * depth;
    placed++;
  }
  world::BuildSpatialTree(w);
  HideAreaMarker(editor);
  MarkChanged(editor);
  return placed;
}

// [SECTION] The step

void UpdateMapEditMode(EditorState& editor, int /*step*/) {
  if (editor.world && editor.world->map) RunGesture(editor, kMapGesture);
}

}  // namespace editor

namespace editor {

// [SECTION] Move and rotate everything

namespace {

// A pose carried by the turn and the move: the position and the forward
// and up directions its angles give.
void CarryPose(const platform::Matrix& turn, const Vec3& move, Vec3* at, Vec3* angles) {
  Vec3 forward{}, up{};
  core::DirectionFromAngles(&forward, &up, *angles);
  *at = platform::Vec3Add(platform::Vec3TransformCoord(*at, turn), move);
  forward = platform::Vec3TransformNormal(forward, turn);
  up = platform::Vec3TransformNormal(up, turn);
  core::AnglesFromDirection(angles, forward, &up);
}

}  // namespace

int MoveRotateAll(EditorState& editor, const Vec3& move, const Vec3& rotation) {
  if (!editor.world) return 0;
  world::GameWorld& w = *editor.world;
  const platform::Matrix turn = platform::MatrixRotationYawPitchRoll(rotation.y, rotation.x, rotation.z);
  // What is carried, in one order for both passes: root units only (a
  // part or weapon rides along with its root, and carrying it too would
  // move it twice), live path points, top map objects (the children are
  // placed relative to theirs).
  enum class Carried { Unit, Point, Object };
  auto forEachCarried = [&](auto each) {
    for (int slot = 1; slot < world::CountUnitSlots(w); slot++) {
      units::Unit* u = world::GetUnitAt(w, slot);
      if (u && u->type && !units::GetUnitParent(*u)) each(Carried::Unit, static_cast<render::DisplayObject*>(u));
    }
    if (w.pathPoints)
      for (int slot = 0; slot < units::CountPathPoints(*w.pathPoints); slot++) {
        units::PathPoint* p = units::GetPathPointAt(*w.pathPoints, slot);
        if (p && p->inUse) each(Carried::Point, static_cast<render::DisplayObject*>(p));
      }
    if (w.map)
      for (int i = 0; i < world::GetObjectCapacity(w); i++) {
        world::MapObject* o = world::GetObjectAt(w, i);
        if (Live(o) && !o->parentObject) each(Carried::Object, static_cast<render::DisplayObject*>(o));
      }
  };
  // Every pose is worked out first: a move or turn that would carry any
  // object past the floats' range is refused whole, and nothing moves (a
  // position at infinity is NaN after the next turn, and saved as 0).
  std::vector<Vec3> poses;  // position and angles, by twos
  forEachCarried([&](Carried, render::DisplayObject* o) {
    Vec3 at = o->GetObjectPosition(), angles = o->GetObjectAngles();
    CarryPose(turn, move, &at, &angles);
    poses.push_back(at);
    poses.push_back(angles);
  });
  if (!MovesStayFinite(editor, poses)) return 0;
  size_t next = 0;
  int moved = 0;
  forEachCarried([&](Carried kind, render::DisplayObject* o) {
    const Vec3 at = poses[next], angles = poses[next + 1];
    next += 2;
    // Each by its own type: a unit's move tells its grid.
    if (kind == Carried::Unit) {
      auto* u = static_cast<units::Unit*>(o);
      PushUnitUndo(editor, u, kUndoBefore);
      u->SetObjectPosition(at.x, at.y, at.z);
      u->SetObjectAngles(angles.x, angles.y, angles.z);
      PushUnitUndo(editor, u, kUndoAfter);
    } else if (kind == Carried::Point) {
      auto* p = static_cast<units::PathPoint*>(o);
      PushPathUndo(editor, p, kUndoBefore);
      p->SetObjectPosition(at.x, at.y, at.z);
      p->SetObjectAngles(angles.x, angles.y, angles.z);
      PushPathUndo(editor, p, kUndoAfter);
    } else {
      auto* m = static_cast<world::MapObject*>(o);
      PushMapObjectUndo(editor, m, kUndoBefore);
      m->SetObjectPosition(at.x, at.y, at.z);
      m->SetObjectAngles(angles.x, angles.y, angles.z);
      UpdateLightsUnder(w, m);
      PushMapObjectUndo(editor, m, kUndoAfter);
    }
    moved++;
  });
  if (w.map) world::BuildSpatialTree(w);
  editor.files.placementModified = 1;
  editor.files.terrainModified = 1;
  // The object the dialog shows moved with the rest: Apply takes where it
  // stands now.
  FollowSelectionInDialog(editor);
  if (editor.shown) ShowObjectInDialog(editor, editor.shownTool, editor.shown);
  return moved;
}

}  // namespace editor

namespace editor {

// [SECTION] The move-and-rotate-all dialog

int MoveRotateAllDialogProc(platform::Dialog* dialog, platform::DialogMessage message, int control) {
  auto* editor = static_cast<EditorState*>(platform::GetDialogUser(dialog));
  if (!editor || !editor->world) return 0;
  switch (message) {
    case platform::DialogMessage::kInit:
      for (int field = 0; field < 6; field++) platform::SetControlText(dialog, kEdPosX + field, "0.000");
      return 1;
    case platform::DialogMessage::kEditDone: ShowFieldAsRead(dialog, control); return 1;
    case platform::DialogMessage::kCommand:
      return EndOnOkOrCancel(dialog, control, [&] {
        Vec3 move{}, turn{};
        float* m = &move.x;
        float* t = &turn.x;
        for (int axis = 0; axis < 3; axis++) {
          m[axis] = FloatFromText(platform::GetControlText(dialog, kEdPosX + axis));
          t[axis] = FloatFromText(platform::GetControlText(dialog, kEdRotX + axis)) * kDegree;
        }
        MoveRotateAll(*editor, move, turn);
      });
    default: return 0;
  }
}

int OpenMoveRotateAllDialog(EditorState& editor, platform::Window* owner) {
  if (!editor.world) return 0;
  return platform::RunModalDialog(kMoveRotateAllResource, MoveRotateAllDialogProc, &editor, owner);
}

}  // namespace editor
