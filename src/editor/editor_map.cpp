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

world::MapObject* TopOf(world::MapObject* object) {
  while (object && object->parentObject) object = object->parentObject;
  return object;
}

bool Live(const world::MapObject* object) { return object && object->placed; }

// The selection without the entries a deletion or undo left unplaced.
std::vector<world::MapObject*> Selected(const EditorState& editor) {
  std::vector<world::MapObject*> out;
  for (world::MapObject* o : editor.selection.mapObjects)
    if (Live(o) && !o->parentObject) out.push_back(o);
  return out;
}

void EmptySelection(EditorState& editor) {
  editor.selection.mapObjects.clear();
  editor.selection.startPositions.clear();
}

void MarkChanged(EditorState& editor) { editor.files.terrainModified = 1; }

Vec3 TurnByYaw(const EditorCamera& camera, const Vec3& move) {
  return platform::Vec3TransformNormal(move, platform::MatrixRotationY(kPi - camera.angles.y));
}

int MessageBox(EditorState& editor, const char* text, unsigned flags) {
  return AskUser(editor, text, kEditorCaption, flags, editor.window);
}

// The object and every object placed under it carry their lights along.
void UpdateLightsUnder(world::GameWorld& w, world::MapObject* top) {
  for (int i = 0; i < world::GetObjectCapacity(w); i++) {
    world::MapObject* o = world::GetObjectAt(w, i);
    if (TopOf(o) == top) world::UpdateMapObjectAeroLights(o);
  }
}

// The area the marker spans, in the camera yaw's frame: its axes and its
// extent along each from the area's start (signed as drawn).
struct Area {
  Vec3 start{}, across{}, ahead{};
  float ex = 0.0f, ez = 0.0f;
};

Area AreaOf(const EditorState& editor) {
  Area a;
  const platform::Matrix yaw = platform::MatrixRotationY(-editor.camera.angles.y);
  a.start = editor.view.areaStart;
  a.across = platform::Vec3TransformNormal(Vec3{1, 0, 0}, yaw);
  a.ahead = platform::Vec3TransformNormal(Vec3{0, 0, 1}, yaw);
  const Vec3 span = platform::Vec3Subtract(editor.view.areaEnd, editor.view.areaStart);
  a.ex = platform::Vec3Dot(span, a.across);
  a.ez = platform::Vec3Dot(span, a.ahead);
  return a;
}

// A point of the area's frame (a across, b ahead) on the start's height.
Vec3 AreaPoint(const Area& area, float a, float b) {
  return platform::Vec3Add(area.start,
                           platform::Vec3Add(platform::Vec3Scale(area.across, a), platform::Vec3Scale(area.ahead, b)));
}

// [SECTION] The steps of the Map Editor

// 1. Ctrl and a left drag: each object whose position (raised by 1) lies in
// the area's box, or whose box meets it, brings its top object in.
void SelectInArea(EditorState& editor) {
  world::GameWorld& w = *editor.world;
  const Area area = AreaOf(editor);
  if (area.ex == 0.0f || area.ez == 0.0f) return;
  const float half = kAreaHalfHeight * ScaleOf(editor);
  const float a0 = std::min(0.0f, area.ex), a1 = std::max(0.0f, area.ex);
  const float b0 = std::min(0.0f, area.ez), b1 = std::max(0.0f, area.ez);
  for (int i = 0; i < world::GetObjectCapacity(w); i++) {
    world::MapObject* o = world::GetObjectAt(w, i);
    if (!Live(o)) continue;
    Vec3 d = platform::Vec3Subtract(o->GetObjectWorldPosition(), area.start);
    d.y += 1.0f;
    float pa = platform::Vec3Dot(d, area.across), pb = platform::Vec3Dot(d, area.ahead);
    bool inside = pa >= a0 && pa <= a1 && pb >= b0 && pb <= b1 && std::fabs(d.y) <= half;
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
    world::MapObject* top = TopOf(o);
    if (!IsMapObjectSelected(editor, top)) SelectMapObject(editor, top, 1);
  }
}

// 3. Tab: each selected object square to 5 degrees and on the 10 x scale
// grid.
void SnapSelection(EditorState& editor) {
  const float scale = ScaleOf(editor);
  bool any = false;
  for (world::MapObject* o : Selected(editor)) {
    const Vec3 oldAt = o->GetObjectPosition(), oldAngles = o->GetObjectAngles();
    Vec3 at{}, angles{};
    core::SnapToGrid(&at, nullptr, oldAt, kSnapGrid * scale);
    core::SnapToGrid(&angles, nullptr, oldAngles, 5.0f * kDegree);
    if (SameVec(at, oldAt) && SameVec(angles, oldAngles)) continue;
    PushMapObjectUndo(editor, o, kUndoBefore);
    o->SetObjectAngles(angles.x, angles.y, angles.z);
    o->SetObjectPosition(at.x, at.y, at.z);
    UpdateLightsUnder(*editor.world, o);
    PushMapObjectUndo(editor, o, kUndoAfter);
    MarkChanged(editor);
    any = true;
  }
  if (any) world::BuildSpatialTree(*editor.world);
  // The dialog shows where the first one stands now.
  if (const std::vector<world::MapObject*> objects = Selected(editor); !objects.empty())
    LoadMapObjectIntoEditValues(editor, objects.front());
}

// A deletion: recorded before the object (and all under it) goes.
void DeleteRecorded(EditorState& editor, world::MapObject* object) {
  world::MapObject* top = TopOf(object);
  if (!Live(top)) return;
  EditorView& v = editor.view;
  EditorSelection& s = editor.selection;
  PushMapObjectUndo(editor, top, kUndoBefore);
  if (s.grabbedObject && TopOf(s.grabbedObject) == top) s.grabbedObject = nullptr;
  for (world::MapObject*& under : v.objectUnder)
    if (under && TopOf(under) == top) under = nullptr;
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

// 6. A click on no object: one of the chosen models at the cursor, snapped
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

// 7. The drag let go: each object that moved is recorded where it started
// and where it lies now.
void DropSelection(EditorState& editor) {
  EditorSelection& s = editor.selection;
  bool any = false;
  for (size_t i = 0; i < s.mapObjects.size() && i < s.startPositions.size(); i++) {
    world::MapObject* o = s.mapObjects[i];
    if (!Live(o) || o->parentObject) continue;
    const Vec3 now = o->GetObjectPosition(), start = s.startPositions[i];
    if (SameVec(now, start)) continue;
    o->SetObjectPosition(start.x, start.y, start.z);
    PushMapObjectUndo(editor, o, kUndoBefore);
    o->SetObjectPosition(now.x, now.y, now.z);
    UpdateLightsUnder(*editor.world, o);
    PushMapObjectUndo(editor, o, kUndoAfter);
    MarkChanged(editor);
    any = true;
  }
  if (any) world::BuildSpatialTree(*editor.world);
  if (Live(s.grabbedObject)) LoadMapObjectIntoEditValues(editor, s.grabbedObject);
}

// 8. The wheel with Shift and/or Ctrl turns the selection by its notches
// in degrees: Ctrl+Shift about z, Shift about y, Ctrl about x.
void TurnSelection(EditorState& editor, float notches, bool shift, bool ctrl) {
  std::vector<world::MapObject*> objects = Selected(editor);
  for (world::MapObject* o : objects) {
    PushMapObjectUndo(editor, o, kUndoBefore);
    Vec3 a = o->GetObjectAngles();
    const float turn = notches * kDegree;
    if (shift && ctrl) a.z += turn;
    else if (shift) a.y += turn;
    else a.x += turn;
    o->SetObjectAngles(a.x, a.y, a.z);
    UpdateLightsUnder(*editor.world, o);
    PushMapObjectUndo(editor, o, kUndoAfter);
    MarkChanged(editor);
  }
  if (!objects.empty()) {
    world::BuildSpatialTree(*editor.world);
    LoadMapObjectIntoEditValues(editor, objects.front());
  }
}

// 9. The arrow and page keys move the selection by 10 x scale (Ctrl a
// tenth, Shift ten times), turned by the camera's yaw.
void MoveSelectionByKeys(EditorState& editor, const Keys& keys) {
  const float step = kKeyStep * ScaleOf(editor);
  Vec3 move{};
  if (keys.Pressed(EditorKey::Right)) move.x -= step;
  if (keys.Pressed(EditorKey::Left)) move.x += step;
  if (keys.Pressed(EditorKey::Up)) move.z -= step;
  if (keys.Pressed(EditorKey::Down)) move.z += step;
  if (keys.Pressed(EditorKey::PageUp)) move.y += step;
  if (keys.Pressed(EditorKey::PageDown)) move.y -= step;
  if (move.x == 0.0f && move.y == 0.0f && move.z == 0.0f) return;
  const bool shift = keys.Held(EditorKey::Shift), ctrl = keys.Held(EditorKey::Ctrl);
  const float rate = shift && ctrl ? 1.0f : ctrl ? 0.1f : shift ? 10.0f : 1.0f;
  move = platform::Vec3Scale(TurnByYaw(editor.camera, move), rate);
  std::vector<world::MapObject*> objects = Selected(editor);
  for (world::MapObject* o : objects) {
    PushMapObjectUndo(editor, o, kUndoBefore);
    const Vec3 at = platform::Vec3Add(o->GetObjectPosition(), move);
    o->SetObjectPosition(at.x, at.y, at.z);
    UpdateLightsUnder(*editor.world, o);
    PushMapObjectUndo(editor, o, kUndoAfter);
    MarkChanged(editor);
  }
  if (!objects.empty()) {
    world::BuildSpatialTree(*editor.world);
    LoadMapObjectIntoEditValues(editor, objects.front());
  }
}

// Toggles an object in (Ctrl) or makes it the selection.
void ClickObject(EditorState& editor, world::MapObject* object, bool ctrl) {
  if (!ctrl) SelectMapObject(editor, object, 0);
  else if (IsMapObjectSelected(editor, object)) DeselectMapObject(editor, object);
  else SelectMapObject(editor, object, 1);
}

// 11. The preview: the first chosen model at the cursor, turned by the
// camera's yaw, at its own scale, snapped as a click would snap it.
void ShowModelCursor(EditorState& editor, int32_t drag, bool free) {
  world::GameWorld& w = *editor.world;
  const EditorView& v = editor.view;
  const EditValues& e = editor.edit;
  if (e.modelNames.empty() || drag >= kClickSlack + 1 || !free || !v.cursorValid) return;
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

}  // namespace

// [SECTION] Selection and edit values

int IsMapObjectSelected(const EditorState& editor, const world::MapObject* object) {
  if (!object) return 0;
  const auto& objects = editor.selection.mapObjects;
  return std::find(objects.begin(), objects.end(), object) != objects.end() ? 1 : 0;
}

int SelectMapObject(EditorState& editor, world::MapObject* object, int add) {
  EditorSelection& s = editor.selection;
  // A child is never selected on its own: its top object is.
  object = TopOf(object);
  if (!add) {
    EmptySelection(editor);
    if (!object) return 0;
  } else if (!object || IsMapObjectSelected(editor, object)) {
    return -1;
  }
  if (!Live(object)) return -1;
  s.mapObjects.push_back(object);
  s.startPositions.resize(s.mapObjects.size(), Vec3{});
  LoadMapObjectIntoEditValues(editor, object);
  return int(s.mapObjects.size());
}

void DeselectMapObject(EditorState& editor, world::MapObject* object) {
  Unselect(editor.selection.mapObjects, editor.selection.startPositions, object);
}

void LoadMapObjectIntoEditValues(EditorState& editor, world::MapObject* object) {
  EditValues& v = editor.edit;
  if (Live(object)) {
    v.position = object->GetObjectPosition();
    v.rotation = object->GetObjectAngles();
    v.scale = object->GetObjectScale();
    v.model = object->definition;
    // Its own definition alone is chosen: Apply then changes this object.
    if (object->definition) v.modelNames = {object->definition->name};
  } else {
    v.position = Vec3{};
    v.rotation = Vec3{};
    v.scale = Vec3{1.0f, 1.0f, 1.0f};
    v.model = nullptr;
  }
  const EditValues fresh;
  v.unitType = nullptr;
  v.unitNames.clear();
  v.level = 0;
  v.team.clear();
  v.label.clear();
  v.group.clear();
  v.pathLabel.clear();
  v.script.clear();
  v.command = fresh.command;
  v.operand1.clear();
  v.operand2.clear();
  v.activeScript = 0;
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
      EmptySelection(editor);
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

int FillAreaAtRandom(EditorState& editor) {
  if (!editor.world || !editor.world->map) return 0;
  world::GameWorld& w = *editor.world;
  EditValues& v = editor.edit;
  if (v.modelNames.empty()) return 0;
  const Area area = AreaOf(editor);
  const float scale = ScaleOf(editor);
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
    // Dropped onto what lies under nine points of its footprint; its own
    // model is out of the casts meanwhile.
    render::CMesh* model = o->model;
    o->SetObjectModel(nullptr);
    float top = -3.4e38f;
    world::MapObject* base = nullptr;
    for (int i = -1; i <= 1; i++)
      for (int j = -1; j <= 1; j++) {
        Vec3 p = AreaPoint(area, pa + float(i) * hw, pb + float(j) * hd);
        const Vec3 from{p.x, area.start.y + kFillDrop * scale, p.z}, to{p.x, area.start.y - kFillDrop * scale, p.z};
        Vec3 hit{};
        world::MapObject* struck =
            world::RayCastMapObjects(w, from, to, world::kMapFilterGround | world::kMapFilterOthers, &hit, nullptr);
        if (struck && hit.y > top) {
          top = hit.y;
          base = struck;
        }
      }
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
  if (!editor.world || !editor.world->map) return;
  EditorView& v = editor.view;
  EditorSelection& s = editor.selection;
  const Keys keys{editor.input.keys};
  const int32_t drag = editor.input.mouse ? editor.input.mouse->drag : 0;
  const bool shift = keys.Held(EditorKey::Shift), ctrl = keys.Held(EditorKey::Ctrl);
  const bool leftReleased = keys.Released(EditorKey::MouseLeft) && !keys.Held(EditorKey::MouseLeft);
  const bool click = leftReleased && drag <= kClickSlack;
  const bool area = v.areaEnd.x != v.areaStart.x && v.areaEnd.z != v.areaStart.z;
  auto under = [&v]() {
    world::MapObject* o = TopOf(v.objectUnder[0]);
    return Live(o) ? o : nullptr;
  };
  auto second = [&v]() {
    world::MapObject* o = TopOf(v.objectUnder[1]);
    return Live(o) ? o : nullptr;
  };

  // 1. Area selection.
  if (!shift && ctrl && leftReleased && drag > kClickSlack && area) SelectInArea(editor);
  // 2. Random fill.
  if (shift && leftReleased && drag > kClickSlack && area) {
    ReadEditDialog(editor);
    FillAreaAtRandom(editor);
  }
  // 3. Tab snap.
  if (keys.Pressed(EditorKey::Tab) && !Selected(editor).empty()) SnapSelection(editor);
  // 4. A right click deletes what it hits (without Ctrl, the ground under
  // the cursor when nothing else is hit).
  if (v.rightClick) {
    world::MapObject* victim = under();
    if (!victim && !ctrl) victim = second();
    if (victim) {
      EmptySelection(editor);
      DeleteRecorded(editor, victim);
      world::BuildSpatialTree(*editor.world);
    }
  }
  // 5-6. A click selects what it hits, or places on the ground.
  if (click) {
    if (world::MapObject* o = under()) {
      if (shift) LayEditorGrid(editor, editor.camera.position.x, o->GetObjectPosition().y, editor.camera.position.z);
      else ClickObject(editor, o, ctrl);
    } else if (ctrl) {
      if (world::MapObject* g = second()) ClickObject(editor, g, true);
    } else if (v.cursorValid && !shift) {
      PlaceAtCursor(editor);
    }
  }
  // 7. A press on a selected object grabs the selection; the release ends
  // the drag.
  if (keys.Pressed(EditorKey::MouseLeft) && !ctrl && !shift) {
    world::MapObject* o = under();
    if (!o) o = second();
    if (o && IsMapObjectSelected(editor, o)) {
      s.startPositions.clear();
      for (world::MapObject* m : s.mapObjects) s.startPositions.push_back(Live(m) ? m->GetObjectPosition() : Vec3{});
      s.grabbedObject = o;
      s.dragAnchor = o->GetObjectPosition();
    }
  }
  if (leftReleased && drag > kClickSlack && s.grabbedObject) DropSelection(editor);
  if (leftReleased) {
    s.grabbedObject = nullptr;
    s.dragAnchor = Vec3{kNoAnchor, kNoAnchor, kNoAnchor};
  }
  // 8. The wheel turns the selection.
  const float notches = v.mouse.z - v.lastMouse.z;
  if (notches != 0.0f && (shift || ctrl) && !Selected(editor).empty()) TurnSelection(editor, notches, shift, ctrl);
  // 9. The drag carries the selection along; else the keys move it.
  if (keys.Held(EditorKey::MouseLeft) && Live(s.grabbedObject) && drag > kClickSlack) {
    if (v.cursorValid) {
      const Vec3 offset = platform::Vec3Subtract(v.cursor, s.dragAnchor);
      for (size_t i = 0; i < s.mapObjects.size() && i < s.startPositions.size(); i++)
        if (world::MapObject* o = s.mapObjects[i]; Live(o) && !o->parentObject) {
          const Vec3 at = platform::Vec3Add(s.startPositions[i], offset);
          o->SetObjectPosition(at.x, at.y, at.z);
        }
    }
  } else if (!Selected(editor).empty()) {
    MoveSelectionByKeys(editor, keys);
  }
  // 10. Del deletes the selection; Esc lets go of it, or of the Map Editor.
  if (keys.Pressed(EditorKey::Delete)) {
    std::vector<world::MapObject*> objects = Selected(editor);
    EmptySelection(editor);
    for (world::MapObject* o : objects) DeleteRecorded(editor, o);
    if (!objects.empty()) world::BuildSpatialTree(*editor.world);
  }
  if (keys.Pressed(EditorKey::Esc)) {
    if (!Selected(editor).empty()) EmptySelection(editor);
    else ChooseEditorMode(editor, EditorTool::None);
  }
  // 11. The first chosen model shown where a click would place it (the
  // placement cursor the Unit Editor shows its definitions with); the
  // other modes' selections go.
  HideUnitCursor(editor);
  ShowModelCursor(editor, drag, shift || !under());
  s.units.clear();
  s.pathPoints.clear();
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
  int moved = 0;
  // Root units only: a part or weapon rides along with its root, and
  // carrying it too would move it twice.
  for (int slot = 1; slot < world::CountUnitSlots(w); slot++) {
    units::Unit* u = world::GetUnitAt(w, slot);
    if (!u || !u->type || units::GetUnitParent(*u)) continue;
    PushUnitUndo(editor, u, kUndoBefore);
    Vec3 at = u->GetObjectPosition(), angles = u->GetObjectAngles();
    CarryPose(turn, move, &at, &angles);
    u->SetObjectPosition(at.x, at.y, at.z);
    u->SetObjectAngles(angles.x, angles.y, angles.z);
    PushUnitUndo(editor, u, kUndoAfter);
    moved++;
  }
  if (w.pathPoints)
    for (int slot = 0; slot < units::CountPathPoints(*w.pathPoints); slot++) {
      units::PathPoint* p = units::GetPathPointAt(*w.pathPoints, slot);
      if (!p || !p->inUse) continue;
      PushPathUndo(editor, p, kUndoBefore);
      Vec3 at = p->GetObjectPosition(), angles = p->GetObjectAngles();
      CarryPose(turn, move, &at, &angles);
      p->SetObjectPosition(at.x, at.y, at.z);
      p->SetObjectAngles(angles.x, angles.y, angles.z);
      PushPathUndo(editor, p, kUndoAfter);
      moved++;
    }
  // Top objects only: the children are placed relative to theirs.
  if (w.map) {
    for (int i = 0; i < world::GetObjectCapacity(w); i++) {
      world::MapObject* o = world::GetObjectAt(w, i);
      if (!Live(o) || o->parentObject) continue;
      PushMapObjectUndo(editor, o, kUndoBefore);
      Vec3 at = o->GetObjectPosition(), angles = o->GetObjectAngles();
      CarryPose(turn, move, &at, &angles);
      o->SetObjectPosition(at.x, at.y, at.z);
      o->SetObjectAngles(angles.x, angles.y, angles.z);
      UpdateLightsUnder(w, o);
      PushMapObjectUndo(editor, o, kUndoAfter);
      moved++;
    }
    world::BuildSpatialTree(w);
  }
  editor.files.placementModified = 1;
  editor.files.terrainModified = 1;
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
