// editor_view.cpp -- what the editor sees: the virtual mouse, the ray
// through it and the pick under the cursor, the grid of markers and the
// key ageing. What it draws over the scene is editor_draw.cpp's.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/core_public.h"
#include "editor/editor_local.h"
#include "editor/editor_public.h"
#include "render/render_public.h"
#include "units/units_paths.h"
#include "units/units_services.h"
#include "world/world_map.h"
#include "world/world_public.h"
#include "world/world_services.h"

namespace editor {

using platform::Vec3;

namespace {

// How far the pick's ray reaches, times the world's scale.
constexpr float kPickReach = 100000.0f;
// Half the side of the grid marker's model (a 500-unit square), times the
// world's scale: neighbouring markers meet, so the grid is one surface.
constexpr float kMarkerHalfSide = 250.0f;

// Distance along the ray (start, unit direction) to the point nearest to
// `p`, and the squared distance between them.
float RayApproach(const Vec3& start, const Vec3& direction, const Vec3& p, float* squared) {
  Vec3 d = platform::Vec3Subtract(p, start);
  float t = platform::Vec3Dot(d, direction);
  Vec3 nearest = platform::Vec3Add(start, platform::Vec3Scale(direction, t));
  Vec3 off = platform::Vec3Subtract(p, nearest);
  *squared = platform::Vec3Dot(off, off);
  return t;
}

}  // namespace

units::Unit* RootUnit(units::Unit* unit) {
  while (unit && units::GetUnitParent(*unit)) unit = units::GetUnitParent(*unit);
  return unit;
}

world::MapObject* RootObject(world::MapObject* object) {
  while (object && object->parentObject) object = object->parentObject;
  return object;
}

bool IsUnder(const units::Unit* unit, const units::Unit* root) {
  for (const units::Unit* u = unit; u; u = units::GetUnitParent(*u))
    if (u == root) return true;
  return false;
}

// [SECTION] Key ageing

void AgeEditorKeyStates(int32_t* keys, EditorMouse& mouse) {
  if (!keys) return;
  for (int k = 0; k < kEditorKeyCount; k++) {
    const bool button = k >= int(EditorKey::MouseLeft);
    keys[k] &= button ? ~(kEditorPressed | kEditorReleased | kEditorDoubleClicked)
                      : ~(kEditorPressed | kEditorReleased | kEditorPressedWithCtrl | kEditorPressedWithShift);
  }
  if (keys[int(EditorKey::MouseLeft)] == 0 && keys[int(EditorKey::MouseRight)] == 0) mouse.drag = 0;
}

void AgeEditorKeyStates(EditorState& editor) {
  if (editor.input.keys && editor.input.mouse) AgeEditorKeyStates(editor.input.keys, *editor.input.mouse);
}

// [SECTION] The grid

int EditorGridSpacing(float scale) {
  // A scale of 0 or less (or not finite) has no meaning; below 0.002 the
  // spacing would be 0 and the grid's placement a division by it. Above
  // kMostGridSpacing the grid's corners would leave the range of an int.
  if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
  const float spacing = std::min(500.0f * scale, float(kMostGridSpacing));
  const int g = int(spacing);
  return g < 1 ? 1 : g;
}

int EditorGridColumn(float x, int spacing) {
  // The columns whose markers, the grid's half-width either side, stay
  // within an int at this spacing; a column beyond is held at the edge
  // (the camera is then far past anything a scene can hold).
  const float most = float((kMostGridCoordinate - spacing * EditorView::kGridSide) / spacing);
  const float column = std::trunc(x / float(spacing));
  if (std::isnan(column)) return 0;
  return int(std::clamp(column, -most, most));
}

void LayEditorGrid(EditorState& editor, float x, float height, float z) {
  const int n = EditorView::kGridSide;
  const int g = EditorGridSpacing(editor.world ? editor.world->SystemScale() : 1.0f);
  const int b = g * n / 2 - g / 2;
  const int column0 = EditorGridColumn(x, g);
  const int row0 = EditorGridColumn(z, g);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      editor.view.grid[i * n + j] = Vec3{float(g * (j + column0) - b), height, float(g * (i + row0) - b)};
  PlaceGridMarkers(editor);
}

float EditorGridHeight(const EditorState& editor) {
  // The middle marker (row 7, column 8) keeps the target layer's height.
  return editor.view.grid[7 * EditorView::kGridSide + 8].y;
}

// [SECTION] The virtual mouse, the ray and the pick

Vec3 VirtualMouse(const EditorView& view, int32_t pixelX, int32_t pixelY) {
  const float h = view.screenHeight > 0 ? float(view.screenHeight) : 768.0f;
  return Vec3{float(pixelX) / h * 768.0f - view.aspectOffset - 512.0f, float(pixelY) / h * 768.0f - 384.0f, 0.0f};
}

void CameraFrame(const EditorCamera& camera, Vec3* right, Vec3* up, Vec3* forward) {
  // The view's own vectors (SetEditorView looks along them), so the pick's
  // ray and the picture agree; right completes the left-handed frame.
  Vec3 f{}, u{};
  core::DirectionFromAngles(&f, &u, camera.angles);
  if (right) *right = platform::Vec3Cross(u, f);
  if (up) *up = u;
  if (forward) *forward = f;
}

void EditorRay(const EditorState& editor, float x, float y, Vec3* start, Vec3* direction) {
  Vec3 right{}, up{}, forward{};
  CameraFrame(editor.camera, &right, &up, &forward);
  // 384 virtual pixels span half the vertical field of view; the virtual
  // screen's y grows downward.
  const float k = std::tan(editor.view.fov * 0.5f) / 384.0f;
  Vec3 d = platform::Vec3Add(forward, platform::Vec3Add(platform::Vec3Scale(right, x * k), platform::Vec3Scale(up, -y * k)));
  *start = editor.camera.position;
  *direction = platform::Vec3Normalize(d);
}

namespace {

// One pick: the ray from the camera through the cursor, as far as the pick
// reaches, and how far along it the cursor stands so far (the nearer of the
// target layer and a map object's top takes the cursor).
struct Pick {
  Vec3 start{}, direction{}, end{};
  float scale = 1.0f;
  float reach = 0.0f;
  // A drag past the click's slack is going on: the pickers look through
  // what it moves (each says which), or the drag would pick its own load.
  bool dragging = false;
  float cursorDistance = 0.0f;
};

Pick StartPick(EditorState& editor, float x, float y) {
  Pick pick;
  EditorRay(editor, x, y, &pick.start, &pick.direction);
  pick.scale = ScaleOf(editor);
  pick.reach = kPickReach * pick.scale;
  pick.end = platform::Vec3Add(pick.start, platform::Vec3Scale(pick.direction, pick.reach));
  const int32_t drag = editor.input.mouse ? editor.input.mouse->drag : 0;
  pick.dragging = drag > kClickSlack;
  return pick;
}

// The target layer: the markers are flat squares at the grid's height that
// meet edge to edge, so the cursor is on the layer where the ray crosses
// that height inside one of them.
void PickTargetLayer(EditorState& editor, Pick& pick) {
  EditorView& v = editor.view;
  if (std::fabs(pick.direction.y) > 1e-6f) {
    const float t = (EditorGridHeight(editor) - pick.start.y) / pick.direction.y;
    if (t > 0.0f && t < pick.reach) {
      const Vec3 p = platform::Vec3Add(pick.start, platform::Vec3Scale(pick.direction, t));
      const float half = kMarkerHalfSide * pick.scale;
      for (const Vec3& m : v.grid) {
        if (std::fabs(p.x - m.x) <= half && std::fabs(p.z - m.z) <= half) {
          v.cursor = p;
          v.cursorValid = 1;
          pick.cursorDistance = t;
          break;
        }
      }
    }
  }
}

// The map objects: filter 1 may move the cursor onto what it hits, when
// that is nearer than the target layer; filter 2 names the object under
// the cursor. While the selection is dragged the casts look through it, or
// a piece of ground would carry the cursor on its own top and climb with
// every step of the drag.
void PickMapObjects(EditorState& editor, Pick& pick) {
  EditorView& v = editor.view;
  world::GameWorld& w = *editor.world;
  std::vector<world::MapObject*> dragged;
  if (editor.selection.GrabbedObject() && pick.dragging)
    for (world::MapObject* o : editor.selection.MapObjects())
      if (o) dragged.push_back(RootObject(o));
  Vec3 hit{};
  if (world::MapObject* o = world::RayCastMapObjects(w, pick.start, pick.end, 1, &hit, nullptr, dragged)) {
    v.objectUnder[1] = RootObject(o);
    const float t = platform::Vec3Length(platform::Vec3Subtract(hit, pick.start));
    if (!v.cursorValid || t < pick.cursorDistance) {
      v.cursor = hit;
      pick.cursorDistance = t;
    }
    v.cursorValid = 1;
  }
  if (world::MapObject* o = world::RayCastMapObjects(w, pick.start, pick.end, 2, &hit, nullptr, dragged))
    v.objectUnder[0] = RootObject(o);
}

// The units: the nearest hit of a unit with a type names its topmost unit.
// The grabbed one is looked through while it is being dragged. The unit is
// only named: the cursor stays where the layer or a map object put it.
void PickUnit(EditorState& editor, const Pick& pick) {
  EditorView& v = editor.view;
  world::GameWorld& w = *editor.world;
  float best = pick.reach;
  const int slots = world::CountUnitSlots(w);
  for (int slot = 1; slot < slots; slot++) {
    units::Unit* u = world::GetUnitAt(w, slot);
    if (!u || !u->type || !u->GetObjectModel()) continue;
    units::Unit* root = RootUnit(u);
    if (root == editor.selection.GrabbedUnit() && pick.dragging) continue;
    Vec3 hit{};
    if (!u->TestObjectHitSegment(w.graphics, &hit, nullptr, pick.start, pick.end, 0)) continue;
    const float t = platform::Vec3Length(platform::Vec3Subtract(hit, pick.start));
    if (t < best) {
      best = t;
      v.unitUnder = root;
    }
  }
}

// The path points, as the boxes they are drawn with: the nearest whose box
// the ray meets. The cursor goes onto the point itself, whatever lies
// nearer, so that what is placed there lands on it. While a grabbed point
// is dragged the ray looks through every selected point: one of them
// coming under the cursor would put the cursor on it, and the whole
// selection would follow it down and fall behind the mouse.
void PickPathPoint(EditorState& editor, const Pick& pick) {
  EditorView& v = editor.view;
  units::PathPointPool& pool = *editor.world->pathPoints;
  std::vector<units::PathPoint*> dragged;
  if (units::PathPoint* grabbed = editor.selection.GrabbedPoint(); grabbed && pick.dragging) {
    dragged = editor.selection.PathPoints();
    dragged.push_back(grabbed);
    std::sort(dragged.begin(), dragged.end());
  }
  float best = pick.reach;
  const int count = units::CountPathPoints(pool);
  for (int slot = 0; slot < count; slot++) {
    units::PathPoint* p = units::GetPathPointAt(pool, slot);
    if (!p) continue;
    if (std::binary_search(dragged.begin(), dragged.end(), p)) continue;
    const Vec3 at = p->GetObjectPosition();
    float squared = 0.0f;
    const float t = RayApproach(pick.start, pick.direction, at, &squared);
    if (t <= 0.0f) continue;
    // The box's half side grows with the distance; the sphere around it.
    const float half = t * (p->onCurve ? kOnCurveBoxRate : kControlBoxRate) * 1.7320508f;
    if (squared > half * half || t >= best) continue;
    best = t;
    v.pointUnder = p;
  }
  if (v.pointUnder) {
    v.cursor = v.pointUnder->GetObjectPosition();
    v.cursorValid = 1;
  }
}

}  // namespace

Vec3 PickUnderCursor(EditorState& editor, float x, float y) {
  EditorView& v = editor.view;
  v.unitUnder = nullptr;
  v.pointUnder = nullptr;
  v.objectUnder[0] = v.objectUnder[1] = nullptr;
  v.cursorValid = 0;
  v.cursor = Vec3{};

  SetEditorView(editor);
  Pick pick = StartPick(editor, x, y);
  // In this order: a map object's top takes the cursor from the target
  // layer only when nearer, and a path point takes it from either.
  PickTargetLayer(editor, pick);
  world::GameWorld* w = editor.world;
  if (!w) return v.cursor;
  if (w->map) PickMapObjects(editor, pick);
  if (w->graphics) PickUnit(editor, pick);
  if (w->pathPoints) PickPathPoint(editor, pick);
  return v.cursor;
}

}  // namespace editor
