// editor_units.cpp -- the Unit Editor: selecting, placing, moving, turning and
// deleting the scene's units with the mouse and keys, binding them to path
// points, the edit dialog's Apply for a unit, and the unit list (111).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// A labelled path point this near a unit's position takes the unit.
constexpr float kBindReach = 0.01f;
// The Tab snap's cast above and below, times the world's scale.
constexpr float kSnapCast = 10.0f;
// The placement option bits a unit's flags carry.
constexpr uint32_t kOptionBits = uint32_t(kOptionTarget | kOptionPlayer | kOptionIgnored | kOptionBarrier);

units::Unit* RootOf(units::Unit* unit) {
  while (unit && units::GetUnitParent(*unit)) unit = units::GetUnitParent(*unit);
  return unit;
}

bool IsUnder(const units::Unit* unit, const units::Unit* root) {
  for (const units::Unit* u = unit; u; u = units::GetUnitParent(*u))
    if (u == root) return true;
  return false;
}

// The selection without the gaps a deleted unit may leave.
std::vector<units::Unit*> Selected(const EditorState& editor) {
  std::vector<units::Unit*> out;
  for (units::Unit* u : editor.selection.units)
    if (u && u->unitId != 0) out.push_back(u);
  return out;
}

void EmptySelection(EditorState& editor) {
  editor.selection.units.clear();
  editor.selection.startPositions.clear();
}

void MarkChanged(EditorState& editor) { editor.files.placementModified = 1; }

// A move given in the camera's terms turned by its yaw, as the camera keys
// turn theirs: Right moves to the right of the screen.
Vec3 TurnByYaw(const EditorCamera& camera, const Vec3& move) {
  return platform::Vec3TransformNormal(move, platform::MatrixRotationY(kPi - camera.angles.y));
}

// The first live path point with a label within reach of `at`.
units::PathPoint* LabelledPointAt(EditorState& editor, const Vec3& at) {
  world::GameWorld* w = editor.world;
  if (!w || !w->pathPoints) return nullptr;
  for (int slot = 0; slot < units::CountPathPoints(*w->pathPoints); slot++) {
    units::PathPoint* p = units::GetPathPointAt(*w->pathPoints, slot);
    if (!p || p->label.empty()) continue;
    if (platform::Vec3Length(platform::Vec3Subtract(p->GetObjectWorldPosition(), at)) <= kBindReach) return p;
  }
  return nullptr;
}

// Stands a unit on its point, turned along the path there.
void StandOnPoint(units::Unit& unit, units::PathPoint& point) {
  const Vec3 at = units::GetPathPosition(point, 0.0f);
  unit.SetObjectPosition(at.x, at.y, at.z);
  Vec3 angles{};
  core::AnglesFromDirection(&angles, units::GetPathDirection(point), nullptr);
  unit.SetObjectAngles(angles.x, angles.y, angles.z);
}

// A unit made from the edit values: its definition, team, level, label and
// option bits, at `at` turned by `angles`. The level stays the one given:
// the scene keeps its placements' own levels (placing raises an enemy's by
// the game level, and a save would write that back).
units::Unit* PlaceFromEditValues(EditorState& editor, units::UnitType* type, const Vec3& at, const Vec3& angles) {
  world::GameWorld& w = *editor.world;
  const EditValues& v = editor.edit;
  const uint32_t options = uint32_t(v.options) & kOptionBits;
  units::Unit* unit = world::PutUnit(w, v.team.c_str(), type, v.level, v.label.c_str(),
                                     options & (world::kPutTarget | world::kPutPlayer), at, angles, nullptr);
  if (!unit) return nullptr;
  unit->flags |= options & (units::kPlaceIgnored | units::kPlaceBarrier);
  units::SetUnitLevel(*unit, v.level);
  units::SetUnitGroup(*unit, v.group.c_str());
  return unit;
}

int MessageBox(EditorState& editor, const char* text, unsigned flags) {
  return AskUser(editor, text, kEditorCaption, flags, editor.window);
}

// [SECTION] The steps of the Unit Editor

// 1. Ctrl and a left drag: every root unit in the area marker's box (its
// position raised by 1) joins the selection.
void SelectInArea(EditorState& editor) {
  world::GameWorld& w = *editor.world;
  const EditorView& v = editor.view;
  const platform::Matrix yaw = platform::MatrixRotationY(-editor.camera.angles.y);
  const Vec3 across = platform::Vec3TransformNormal(Vec3{1, 0, 0}, yaw);
  const Vec3 ahead = platform::Vec3TransformNormal(Vec3{0, 0, 1}, yaw);
  const Vec3 span = platform::Vec3Subtract(v.areaEnd, v.areaStart);
  const float ex = platform::Vec3Dot(span, across), ez = platform::Vec3Dot(span, ahead);
  if (ex == 0.0f || ez == 0.0f) return;
  const float half = kAreaHalfHeight * ScaleOf(editor);
  // Between the start (0) and the extent, whichever way the area was drawn.
  auto within = [](float t, float extent) {
    return extent > 0.0f ? t >= 0.0f && t <= extent : t <= 0.0f && t >= extent;
  };
  for (int slot = 1; slot < world::CountUnitSlots(w); slot++) {
    units::Unit* u = world::GetUnitAt(w, slot);
    if (!u || !u->type) continue;
    Vec3 d = platform::Vec3Subtract(u->GetObjectWorldPosition(), v.areaStart);
    d.y += 1.0f;
    if (!within(platform::Vec3Dot(d, across), ex) || !within(platform::Vec3Dot(d, ahead), ez) ||
        std::fabs(d.y) > half)
      continue;
    units::Unit* root = RootOf(u);
    if (root->type && !IsUnitSelected(editor, root)) SelectUnit(editor, root, 1);
  }
}

// 2. Tab: the selection snapped to 5 degrees and 10 x scale, each unit set
// down on a map object it stands in.
void SnapSelection(EditorState& editor) {
  world::GameWorld& w = *editor.world;
  const float scale = ScaleOf(editor);
  const std::vector<units::Unit*> units = Selected(editor);
  for (units::Unit* u : units) {
    const Vec3 oldAt = u->GetObjectPosition(), oldAngles = u->GetObjectAngles();
    Vec3 at{}, angles{};
    core::SnapToGrid(&at, nullptr, oldAt, kSnapGrid * scale);
    core::SnapToGrid(&angles, nullptr, oldAngles, 5.0f * kDegree);
    if (w.map) {
      Vec3 hit{};
      const Vec3 top{at.x, at.y + kSnapCast * scale, at.z}, bottom{at.x, at.y - kSnapCast * scale, at.z};
      if (world::RayCastMapObjects(w, top, bottom, world::kMapFilterGround | world::kMapFilterOthers, &hit, nullptr))
        at = hit;
    }
    // A unit already on the grid and square is left alone: no record.
    if (SameVec(at, oldAt) && SameVec(angles, oldAngles)) continue;
    PushUnitUndo(editor, u, kUndoBefore);
    u->SetObjectAngles(angles.x, angles.y, angles.z);
    u->SetObjectPosition(at.x, at.y, at.z);
    PushUnitUndo(editor, u, kUndoAfter);
    MarkChanged(editor);
  }
  // The dialog shows where the first one stands now.
  if (!units.empty()) LoadUnitIntoEditValues(editor, units.front());
}

// 3. A click on no unit: one of the chosen definitions at the cursor.
void PlaceAtCursor(EditorState& editor) {
  world::GameWorld& w = *editor.world;
  EditValues& v = editor.edit;
  ReadEditDialog(editor);
  if (v.unitNames.empty()) return;
  // A click is an edit even when its definition is unknown.
  MarkChanged(editor);
  const std::string& name = v.unitNames[size_t(world::Rand(w)) % v.unitNames.size()];
  units::UnitType* type = w.unitDatabase ? units::FindUnitTypeByName(*w.unitDatabase, name.c_str()) : nullptr;
  if (!type) {
    core::Logf(w.log, core::kLogError, "editor: no unit definition [%s]; nothing placed\n", name.c_str());
    return;
  }
  units::PathPoint* point = LabelledPointAt(editor, editor.view.cursor);
  if (point) v.pathLabel = point->label;
  units::Unit* unit = PlaceFromEditValues(editor, type, editor.view.cursor, Vec3{0.0f, editor.camera.angles.y, 0.0f});
  if (!unit) return;
  units::SetUnitPathLabel(*unit, v.pathLabel.c_str());
  if (point) {
    units::SetUnitPath(*unit, point, 0);
    ReplaceUnitsOnPathPoint(editor, point, nullptr);
  }
  PushUnitUndo(editor, unit, kUndoAfter);
  SelectUnit(editor, unit, 0);
}

// 6. The drag let go: each unit that moved is recorded where it started
// and where it stands now, bound to a path point it was dropped on.
void DropSelection(EditorState& editor) {
  EditorSelection& s = editor.selection;
  for (size_t i = 0; i < s.units.size() && i < s.startPositions.size(); i++) {
    units::Unit* u = s.units[i];
    if (!u || u->unitId == 0) continue;
    const Vec3 now = u->GetObjectPosition(), start = s.startPositions[i];
    if (SameVec(now, start)) continue;
    u->SetObjectPosition(start.x, start.y, start.z);
    PushUnitUndo(editor, u, kUndoBefore);
    u->SetObjectPosition(now.x, now.y, now.z);
    BindUnitToPathAt(editor, u);
    PushUnitUndo(editor, u, kUndoAfter);
    MarkChanged(editor);
  }
  if (s.grabbedUnit && s.grabbedUnit->unitId != 0) LoadUnitIntoEditValues(editor, s.grabbedUnit);
}

// 7. The wheel with Shift and/or Ctrl turns the selection by its notches
// in degrees: Ctrl+Shift rolls, Shift yaws, Ctrl pitches.
void TurnSelection(EditorState& editor, float notches, bool shift, bool ctrl) {
  std::vector<units::Unit*> units = Selected(editor);
  for (units::Unit* u : units) {
    PushUnitUndo(editor, u, kUndoBefore);
    Vec3 a = u->GetObjectAngles();
    const float turn = notches * kDegree;
    if (shift && ctrl) a.z += turn;
    else if (shift) a.y += turn;
    else a.x += turn;
    u->SetObjectAngles(a.x, a.y, a.z);
    PushUnitUndo(editor, u, kUndoAfter);
    MarkChanged(editor);
  }
  if (!units.empty()) LoadUnitIntoEditValues(editor, units.front());
}

// 8. The arrow and page keys move the selection by 10 x scale (Ctrl a
// tenth of it, Shift ten times), turned by the camera's yaw.
bool MoveSelectionByKeys(EditorState& editor, const Keys& keys) {
  const float step = kKeyStep * ScaleOf(editor);
  Vec3 move{};
  if (keys.Pressed(EditorKey::Right)) move.x -= step;
  if (keys.Pressed(EditorKey::Left)) move.x += step;
  if (keys.Pressed(EditorKey::Up)) move.z -= step;
  if (keys.Pressed(EditorKey::Down)) move.z += step;
  if (keys.Pressed(EditorKey::PageUp)) move.y += step;
  if (keys.Pressed(EditorKey::PageDown)) move.y -= step;
  if (move.x == 0.0f && move.y == 0.0f && move.z == 0.0f) return false;
  const bool shift = keys.Held(EditorKey::Shift), ctrl = keys.Held(EditorKey::Ctrl);
  const float rate = shift && ctrl ? 1.0f : ctrl ? 0.1f : shift ? 10.0f : 1.0f;
  move = platform::Vec3Scale(TurnByYaw(editor.camera, move), rate);
  std::vector<units::Unit*> units = Selected(editor);
  for (units::Unit* u : units) {
    PushUnitUndo(editor, u, kUndoBefore);
    const Vec3 at = platform::Vec3Add(u->GetObjectPosition(), move);
    u->SetObjectPosition(at.x, at.y, at.z);
    BindUnitToPathAt(editor, u);
    PushUnitUndo(editor, u, kUndoAfter);
    MarkChanged(editor);
  }
  if (!units.empty()) LoadUnitIntoEditValues(editor, units.front());
  return true;
}

// 4 and 11: a deletion, recorded before the unit is released.
void DeleteRecorded(EditorState& editor, units::Unit* unit) {
  if (RecordAndDeleteUnit(editor, unit) >= 0) MarkChanged(editor);
  if (editor.view.unitUnder == unit) editor.view.unitUnder = nullptr;
}

}  // namespace

// [SECTION] Selection and edit values

int IsUnitSelected(const EditorState& editor, const units::Unit* unit) {
  if (!unit) return 0;
  const auto& units = editor.selection.units;
  return std::find(units.begin(), units.end(), unit) != units.end() ? 1 : 0;
}

int SelectUnit(EditorState& editor, units::Unit* unit, int add) {
  EditorSelection& s = editor.selection;
  if (!add) {
    EmptySelection(editor);
    if (!unit) return 0;
  } else {
    if (!unit) return -1;
    if (IsUnitSelected(editor, unit)) return -1;
  }
  s.units.push_back(unit);
  // The start positions run parallel to the selection.
  s.startPositions.resize(s.units.size(), Vec3{});
  LoadUnitIntoEditValues(editor, unit);
  return int(s.units.size());
}

void DeselectUnit(EditorState& editor, units::Unit* unit) {
  Unselect(editor.selection.units, editor.selection.startPositions, unit);
}

void LoadUnitIntoEditValues(EditorState& editor, units::Unit* unit) {
  EditValues& v = editor.edit;
  if (unit && unit->type) {
    v.position = unit->GetObjectPosition();
    v.rotation = unit->GetObjectAngles();
    v.team = units::GetUnitTeam(*unit);
    v.group = units::GetUnitGroup(*unit);
    v.label = units::GetUnitLabel(*unit);
    v.pathLabel = units::GetUnitPathLabel(*unit);
    v.level = units::GetUnitLevel(*unit);
    v.options = int32_t(unit->flags & kOptionBits);
    // Its own type alone is chosen: Apply then changes this unit, not
    // into the type placed last.
    v.unitType = unit->type;
    v.unitNames = {unit->type->alias.empty() ? unit->type->name : unit->type->alias};
  } else {
    v.position = Vec3{};
    v.rotation = Vec3{};
    v.team.clear();
    v.group.clear();
    v.label.clear();
    v.pathLabel.clear();
    v.level = 0;
    v.options = 0;
  }
  const EditValues fresh;
  v.scale = fresh.scale;
  v.model = nullptr;
  v.modelNames.clear();
  v.script.clear();
  v.command = fresh.command;
  v.operand1.clear();
  v.operand2.clear();
  v.activeScript = fresh.activeScript;
  FillEditDialog(editor);
}

// [SECTION] Paths

units::PathPoint* BindUnitToPathAt(EditorState& editor, units::Unit* unit) {
  if (!unit) return nullptr;
  units::SetUnitPath(*unit, nullptr, 0);
  units::PathPoint* point = LabelledPointAt(editor, unit->GetObjectWorldPosition());
  if (!point) {
    // Off every point it is off its path too: a label kept would send it
    // along the old path in play.
    units::SetUnitPathLabel(*unit, "");
    return nullptr;
  }
  StandOnPoint(*unit, *point);
  units::SetUnitPathLabel(*unit, point->label.c_str());
  units::SetUnitPath(*unit, point, 0);
  ReplaceUnitsOnPathPoint(editor, point, nullptr);
  return point;
}

void ReplaceUnitsOnPathPoint(EditorState& editor, units::PathPoint* point, const Vec3* previous) {
  if (!editor.world || !point) return;
  world::GameWorld& w = *editor.world;
  // The point itself, and when it moved, the points two links either side
  // (their curves changed with it): each unit on them is recorded.
  std::vector<units::PathPoint*> points{point};
  if (previous) {
    units::PathPoint* p = point;
    for (int i = 0; i < 2 && p->prev && p->prev != point; i++) points.push_back(p = p->prev);
    p = point;
    for (int i = 0; i < 2 && p->next && p->next != point; i++) points.push_back(p = p->next);
  }
  for (size_t n = 0; n < points.size(); n++) {
    units::PathPoint* at = points[n];
    if (std::find(points.begin(), points.begin() + ptrdiff_t(n), at) != points.begin() + ptrdiff_t(n)) continue;
    for (int slot = 1; slot < world::CountUnitSlots(w); slot++) {
      units::Unit* u = world::GetUnitAt(w, slot);
      if (!u || units::GetUnitPath(*u) != at) continue;
      if (previous) PushUnitUndo(editor, u, kUndoBefore);
      if (at == point) StandOnPoint(*u, *at);
      if (previous) PushUnitUndo(editor, u, kUndoAfter);
    }
  }
}

// [SECTION] Apply

int ApplyDialogToUnits(EditorState& editor) {
  if (!editor.world) return 0;
  world::GameWorld& w = *editor.world;
  std::vector<units::Unit*> units = Selected(editor);
  if (units.size() >= 2) {
    MessageBox(editor, core::Sjis("複数選択時にはパラメータを直接入力できません。"), platform::kMbOk);
    return 0;
  }
  ReadEditDialog(editor);
  const EditValues& v = editor.edit;
  if (units.empty() || !v.unitType) return 0;
  units::Unit* unit = units.front();
  if (v.unitType == unit->type) {
    PushUnitUndo(editor, unit, kUndoBefore);
    unit->SetObjectPosition(v.position.x, v.position.y, v.position.z);
    unit->SetObjectAngles(v.rotation.x, v.rotation.y, v.rotation.z);
    units::SetUnitLevel(*unit, v.level);
    unit->flags = (unit->flags & ~kOptionBits) | (uint32_t(v.options) & kOptionBits);
    // What hangs under it fights on the same side under the same name.
    for (int slot = 1; slot < world::CountUnitSlots(w); slot++) {
      units::Unit* u = world::GetUnitAt(w, slot);
      if (!u || !IsUnder(u, unit)) continue;
      units::SetUnitTeam(*u, v.team.c_str());
      units::SetUnitPrintedTeam(*u, v.team.c_str());
      units::SetUnitLabel(*u, v.label.c_str());
    }
  } else {
    // Recorded before the release, which resets the unit.
    if (RecordAndDeleteUnit(editor, unit) < 0) return 0;
    unit = PlaceFromEditValues(editor, v.unitType, v.position, v.rotation);
    MarkChanged(editor);
    if (!unit) return 0;
  }
  units::SetUnitGroup(*unit, v.group.c_str());
  units::SetUnitPathLabel(*unit, v.pathLabel.c_str());
  // Bound as a read scene binds it: by the label of its path's point.
  units::SetUnitPath(*unit, v.pathLabel.empty() ? nullptr : world::FindPathPointByLabel(w, v.pathLabel.c_str()), 0);
  PushUnitUndo(editor, unit, kUndoAfter);
  MarkChanged(editor);
  SelectUnit(editor, unit, 0);
  return 1;
}

// [SECTION] The step

void UpdateUnitEditMode(EditorState& editor, int /*step*/) {
  if (!editor.world) return;
  EditorView& v = editor.view;
  EditorSelection& s = editor.selection;
  const Keys keys{editor.input.keys};
  const int32_t drag = editor.input.mouse ? editor.input.mouse->drag : 0;
  const bool shift = keys.Held(EditorKey::Shift), ctrl = keys.Held(EditorKey::Ctrl);
  const bool leftReleased = keys.Released(EditorKey::MouseLeft) && !keys.Held(EditorKey::MouseLeft);
  const bool click = leftReleased && drag <= kClickSlack;
  units::Unit* under = v.unitUnder && v.unitUnder->unitId != 0 ? RootOf(v.unitUnder) : nullptr;
  if (under && !under->type) under = nullptr;

  // 1. Area selection.
  if (ctrl && leftReleased && drag > kClickSlack) SelectInArea(editor);
  // 2. Tab snap.
  if (keys.Pressed(EditorKey::Tab) && !Selected(editor).empty()) SnapSelection(editor);
  // 3. A click selects what it hits, or places on the ground.
  if (click) {
    if (under) {
      if (!ctrl) SelectUnit(editor, under, 0);
      else if (IsUnitSelected(editor, under)) DeselectUnit(editor, under);
      else SelectUnit(editor, under, 1);
      // Shift: the target layer moves to the unit's height.
      if (shift)
        LayEditorGrid(editor, editor.camera.position.x, under->GetObjectPosition().y, editor.camera.position.z);
    } else if (!ctrl && v.cursorValid) {
      PlaceAtCursor(editor);
    }
  }
  // 4. A right click deletes what it hits (a spin of the camera is none).
  if (v.rightClick && under && !ctrl) {
    EmptySelection(editor);
    DeleteRecorded(editor, under);
    under = nullptr;
  }
  // 5. A press on a selected unit grabs the selection (not with Ctrl,
  // which draws an area or picks units one by one).
  if (keys.Pressed(EditorKey::MouseLeft) && !ctrl && under && IsUnitSelected(editor, under)) {
    s.startPositions.clear();
    for (units::Unit* u : s.units) s.startPositions.push_back(u ? u->GetObjectPosition() : Vec3{});
    s.grabbedUnit = under;
    s.dragAnchor = under->GetObjectPosition();
  }
  // 6. The drag let go.
  if (leftReleased && drag > kClickSlack && s.grabbedUnit) DropSelection(editor);
  if (leftReleased) {
    s.grabbedUnit = nullptr;
    s.dragAnchor = Vec3{kNoAnchor, kNoAnchor, kNoAnchor};
  }
  // 7. The wheel turns the selection.
  const float notches = v.mouse.z - v.lastMouse.z;
  if (notches != 0.0f && (shift || ctrl) && !Selected(editor).empty()) TurnSelection(editor, notches, shift, ctrl);
  // 8. The drag carries the selection along; else the keys move it.
  if (keys.Held(EditorKey::MouseLeft) && s.grabbedUnit && drag > kClickSlack) {
    if (v.cursorValid) {
      const Vec3 offset = platform::Vec3Subtract(v.cursor, s.dragAnchor);
      for (size_t i = 0; i < s.units.size() && i < s.startPositions.size(); i++)
        if (units::Unit* u = s.units[i]; u && u->unitId != 0) {
          const Vec3 at = platform::Vec3Add(s.startPositions[i], offset);
          u->SetObjectPosition(at.x, at.y, at.z);
        }
    }
  } else if (!Selected(editor).empty()) {
    MoveSelectionByKeys(editor, keys);
  }
  // 9. The grabbed unit's new place shows in the dialog.
  if (s.grabbedUnit && !SameVec(s.grabbedUnit->GetObjectPosition(), s.dragAnchor))
    LoadUnitIntoEditValues(editor, s.grabbedUnit);
  // 10. The definition a click would place, shown where it would stand.
  HideUnitCursor(editor);
  if (editor.edit.unitType && drag <= kClickSlack && v.cursorValid && !under && editor.world->unitDatabase) {
    units::UnitType& type = *editor.edit.unitType;
    if (render::CMesh* model = units::PrepareUnitTypeModel(*editor.world->unitDatabase, type))
      PlaceUnitCursor(editor, model, v.cursor, Vec3{0.0f, editor.camera.angles.y, 0.0f}, type.scale);
  }
  // 11. Del deletes the selection.
  if (keys.Pressed(EditorKey::Delete)) {
    for (units::Unit* u : Selected(editor)) DeleteRecorded(editor, u);
    EmptySelection(editor);
  }
  // 12. Esc lets go of the selection, or of the Unit Editor.
  if (keys.Pressed(EditorKey::Esc)) {
    if (!Selected(editor).empty()) EmptySelection(editor);
    else ChooseEditorMode(editor, EditorTool::None);
  }
  // 13. The other modes keep nothing selected.
  s.pathPoints.clear();
  s.mapObjects.clear();
}

// [SECTION] The unit list

std::string UnitListRow(const units::Unit& unit) {
  const char* label = units::GetUnitLabel(unit);
  const Vec3 at = unit.GetObjectPosition();
  char row[512];
  std::snprintf(row, sizeof row, "[%03d]%16s(%s) ( %.2f , %.2f , %.2f )", unit.unitId,
                label && label[0] ? label : "(no label)", unit.type ? unit.type->name.c_str() : "", double(at.x),
                double(at.y), double(at.z));
  return row;
}

namespace {

void ChooseListedUnits(EditorState& editor, platform::Dialog* dialog) {
  world::GameWorld& w = *editor.world;
  std::vector<int> slots;
  for (int row = 0; row < platform::GetItemCount(dialog, kUnitListControl); row++) {
    if (!platform::IsItemSelected(dialog, kUnitListControl, row)) continue;
    const std::string text = platform::GetItemText(dialog, kUnitListControl, row);
    if (text.size() > 1 && text[0] == '[') slots.push_back(std::atoi(text.c_str() + 1));
  }
  if (slots.empty()) return;
  ChooseEditorMode(editor, EditorTool::Units);
  EmptySelection(editor);
  Vec3 forward{};
  CameraFrame(editor.camera, nullptr, nullptr, &forward);
  for (int slot : slots) {
    // A row names a slot; what stands there now must still be a root unit.
    units::Unit* u = slot > 0 && slot < world::CountUnitSlots(w) ? world::GetUnitAt(w, slot) : nullptr;
    if (!u || !u->type || units::GetUnitParent(*u)) continue;
    SelectUnit(editor, u, 1);
    editor.camera.position = platform::Vec3Subtract(
        u->GetObjectPosition(), platform::Vec3Scale(forward, kListViewBack * ScaleOf(editor)));
  }
}

}  // namespace

int UnitListDialogProc(platform::Dialog* dialog, platform::DialogMessage message, int control) {
  auto* editor = static_cast<EditorState*>(platform::GetDialogUser(dialog));
  if (!editor || !editor->world) return 0;
  world::GameWorld& w = *editor->world;
  switch (message) {
    case platform::DialogMessage::kInit:
      // (Commands wait until the filling is done.)
      platform::ClearItems(dialog, kUnitListControl);
      for (int slot = 1; slot < world::CountUnitSlots(w); slot++) {
        units::Unit* u = world::GetUnitAt(w, slot);
        if (u && u->type && !units::GetUnitParent(*u)) platform::AddItem(dialog, kUnitListControl, UnitListRow(*u).c_str());
      }
      return 1;
    case platform::DialogMessage::kCommand:
      return EndOnOkOrCancel(dialog, control, [&] { ChooseListedUnits(*editor, dialog); });
    default: return 0;
  }
}

int OpenUnitListDialog(EditorState& editor, platform::Window* owner) {
  if (!editor.world) return 0;
  return platform::RunModalDialog(kUnitListResource, UnitListDialogProc, &editor, owner);
}

}  // namespace editor
