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

units::Unit* AsUnit(render::DisplayObject* o) { return static_cast<units::Unit*>(o); }

// The selection without the gaps a deleted unit may leave.
std::vector<units::Unit*> Selected(const EditorState& editor) {
  std::vector<units::Unit*> out;
  for (render::DisplayObject* o : LivePicks(editor, kUnitGesture)) out.push_back(AsUnit(o));
  return out;
}

void MarkChanged(EditorState& editor) { editor::MarkChanged(editor, kUnitGesture); }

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

// Ctrl and a left drag: every root unit in the area marker's box (its
// position raised by 1, so a unit standing on the ground is inside) joins
// the selection.
void SelectInArea(EditorState& editor) {
  world::GameWorld& w = *editor.world;
  const EditorArea area = AreaOf(editor);
  if (!area.Drawn()) return;
  const float half = kAreaHalfHeight * ScaleOf(editor);
  for (int slot = 1; slot < world::CountUnitSlots(w); slot++) {
    units::Unit* u = world::GetUnitAt(w, slot);
    if (!u || !u->type) continue;
    Vec3 d = platform::Vec3Subtract(u->GetObjectWorldPosition(), area.start);
    d.y += 1.0f;
    if (!area.Holds(d, half)) continue;
    units::Unit* root = RootUnit(u);
    if (root->type && !IsUnitSelected(editor, root)) SelectUnit(editor, root, 1);
  }
}

void AreaReleased(EditorState& editor, bool /*shift*/, bool ctrl) {
  if (ctrl) SelectInArea(editor);
}

// Tab: a unit snapped onto the grid is set down on a map object it stands
// in, so that it does not float or sink by the snap's height. Only the
// height is taken from the hit: the cast's point comes back through the
// object's frame, a few thousandths off the grid across.
void SetDownOnMap(EditorState& editor, render::DisplayObject* /*unit*/, Vec3* at) {
  world::GameWorld& w = *editor.world;
  if (!w.map) return;
  const float scale = ScaleOf(editor);
  Vec3 hit{};
  const Vec3 top{at->x, at->y + kSnapCast * scale, at->z}, bottom{at->x, at->y - kSnapCast * scale, at->z};
  if (world::RayCastMapObjects(w, top, bottom, world::kMapFilterGround | world::kMapFilterOthers, &hit, nullptr))
    at->y = hit.y;
}

// A click on no unit: one of the chosen definitions at the cursor.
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
    ReplaceUnitsOnPathPoint(editor, point, nullptr, unit);
  }
  PushUnitUndo(editor, unit, kUndoAfter);
  SelectUnit(editor, unit, 0);
}

void ClickOnNothing(EditorState& editor, bool /*shift*/, bool ctrl) {
  if (!ctrl && editor.view.cursorValid) PlaceAtCursor(editor);
}

// A unit dropped or moved by the keys is bound anew to a path point it now
// stands on (and loses its path when it stands on none). Tab and the
// wheel leave its binding: the snap keeps it near its point, a turn moves
// nothing.
void BindMoved(EditorState& editor, render::DisplayObject* unit, GestureMove how) {
  if (how == GestureMove::Drop || how == GestureMove::Keys) BindUnitToPathAt(editor, AsUnit(unit));
}

// The right click and Del: a deletion, recorded before the unit is
// released.
void DeleteRecorded(EditorState& editor, render::DisplayObject* object) {
  units::Unit* unit = AsUnit(object);
  if (RecordAndDeleteUnit(editor, unit) >= 0) MarkChanged(editor);
  if (editor.view.unitUnder == unit) editor.view.unitUnder = nullptr;
}

// The definition a click would place, shown where it would stand.
void ShowUnitPreview(EditorState& editor, int32_t drag, bool /*shift*/, render::DisplayObject* under) {
  const EditorView& v = editor.view;
  if (!editor.edit.unitType || drag > kClickSlack || !v.cursorValid || under || !editor.world->unitDatabase) return;
  units::UnitType& type = *editor.edit.unitType;
  if (render::CMesh* model = units::PrepareUnitTypeModel(*editor.world->unitDatabase, type))
    PlaceUnitCursor(editor, model, v.cursor, Vec3{0.0f, editor.camera.angles.y, 0.0f}, type.scale);
}

// The root unit under the cursor, a unit of the scene (with a type).
render::DisplayObject* UnitUnder(EditorState& editor) {
  units::Unit* u = editor.view.unitUnder;
  units::Unit* root = u && u->unitId != 0 ? RootUnit(u) : nullptr;
  return root && root->type ? root : nullptr;
}

bool LiveUnit(const render::DisplayObject* o) { return static_cast<const units::Unit*>(o)->unitId != 0; }
void SetUnitPosition(render::DisplayObject* o, const Vec3& at) { AsUnit(o)->SetObjectPosition(at.x, at.y, at.z); }
int PushUnit(EditorState& editor, render::DisplayObject* o, int op) { return PushUnitUndo(editor, AsUnit(o), op); }
void LoadUnit(EditorState& editor, render::DisplayObject* o) { LoadUnitIntoEditValues(editor, AsUnit(o)); }

}  // namespace

const GestureKind kUnitGesture = {
    EditorTool::Units, &EditorFiles::placementModified, LiveUnit, nullptr, UnitUnder, nullptr, SetUnitPosition,
    PushUnit, LoadUnit,
    /*snapsAngles*/ true, /*turnsByWheel*/ true, /*showsUnmoved*/ true, /*keysSkipStill*/ false,
    /*shiftFills*/ false, /*rightClickFirst*/ false, /*rightClickEmpties*/ true, GrabbedShown::AfterMoving,
    SetDownOnMap, BindMoved, nullptr, AreaReleased, ClickOnNothing, nullptr, DeleteRecorded, nullptr,
    ShowUnitPreview};

// [SECTION] Selection and edit values

int IsUnitSelected(const EditorState& editor, const units::Unit* unit) {
  return editor.selection.Contains(EditorTool::Units, unit) ? 1 : 0;
}

int SelectUnit(EditorState& editor, units::Unit* unit, int add) { return PickObject(editor, kUnitGesture, unit, add); }


void LoadUnitIntoEditValues(EditorState& editor, units::Unit* unit) {
  EditValues v = BlankEditValues(editor.edit);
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
    // No unit: the definitions chosen stay for the next placement.
    v.unitType = editor.edit.unitType;
    v.unitNames = std::move(editor.edit.unitNames);
  }
  editor.edit = std::move(v);
  NoteShownObject(editor, EditorTool::Units, unit && unit->type ? unit : nullptr);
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
  ReplaceUnitsOnPathPoint(editor, point, nullptr, unit);
  return point;
}

void ReplaceUnitsOnPathPoint(EditorState& editor, units::PathPoint* point, const Vec3* previous,
                             const units::Unit* open) {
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
      // Another unit bound to the point that a placement moves is recorded
      // too, or undo would leave it where the placement put it.
      bool record = previous != nullptr;
      if (!record && u != open) {
        const Vec3 was = u->GetObjectPosition(), turned = u->GetObjectAngles();
        StandOnPoint(*u, *at);
        record = !SameVec(was, u->GetObjectPosition()) || !SameVec(turned, u->GetObjectAngles());
        u->SetObjectPosition(was.x, was.y, was.z);
        u->SetObjectAngles(turned.x, turned.y, turned.z);
      }
      if (record) PushUnitUndo(editor, u, kUndoBefore);
      if (at == point) StandOnPoint(*u, *at);
      if (record) PushUnitUndo(editor, u, kUndoAfter);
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
  if (editor.world) RunGesture(editor, kUnitGesture);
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
  editor.selection.picked.clear();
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
  // Rows whose units are gone since the list opened chose nothing.
  FollowSelectionInDialog(editor);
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
