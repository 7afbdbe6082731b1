// editor_undo.cpp -- the editor's undo history: snapshots of units, path
// points and map objects pushed in pairs around every change, undone and
// redone a whole editor step at a time, and the editor's unit deletion.

#include <cstddef>
#include <string>
#include <vector>

#include "core/core_public.h"
#include "editor/editor_public.h"
#include "editor/editor_local.h"
#include "units/units_public.h"
#include "world/world_public.h"

namespace editor {

namespace {

// The unit flags a placement sets (TARGET, PLAYER, IGNORED, BARRIER): what
// a placement file's OPTION holds and what a record keeps of the flags.
constexpr uint32_t kPlacementOptionBits =
    units::kPlaceTarget | units::kPlacePlayer | units::kPlaceIgnored | units::kPlaceBarrier;

core::LogSystem* LogOf(EditorState& editor) { return editor.world ? editor.world->log : nullptr; }


// A new record at the cursor, the undone records past it dropped (an edit
// after an undo cuts the redo tail); the cursor advances past it.
UndoRecord& TakeSlot(UndoHistory& history, UndoKind kind, int op, const void* object) {
  history.records.resize(size_t(history.cursor));
  UndoRecord& record = history.records.emplace_back();
  record.kind = kind;
  record.group = history.group;
  record.op = op;
  record.object = object;
  history.cursor++;
  return record;
}

void MarkChanged(EditorState& editor, UndoKind kind) {
  if (kind == UndoKind::MapObject) {
    editor.files.terrainModified = 1;
  } else {
    editor.files.placementModified = 1;
  }
}

struct ReleasedScriptFile;
int ApplyRecord(EditorState& editor, UndoRecord& record, std::vector<ReleasedScriptFile>* files);

// The dialog follows the step just undone or redone: the mode of the object
// the user acted on (the step's first record: a path move records the
// units riding on it after the point) and that object as it stands now,
// the selection of its kind. When the step leaves none standing (a
// placement undone, a deletion redone) the dialog shows no object: the
// numbers of the one that went go, while the definitions, scale and
// coverage the next placement takes stay (an undone random fill is about
// to be repeated).
void ShowStepInDialog(EditorState& editor, UndoKind kind) {
  if (kind == UndoKind::Empty) return;
  const EditorTool tool = kind == UndoKind::Unit        ? EditorTool::Units
                          : kind == UndoKind::PathPoint ? EditorTool::Paths
                                                        : EditorTool::Map;
  const EditorSelection& s = editor.selection;
  render::DisplayObject* shown = s.tool == tool && !s.picked.empty() ? s.picked.front().object : nullptr;
  ChooseEditorMode(editor, tool);
  if (shown) ShowObjectInDialog(editor, tool, shown);
  else FollowSelectionInDialog(editor);
}

// [SECTION] Units

units::Unit* RemakeUnit(EditorState& editor, const UndoRecord& r) {
  world::GameWorld& w = *editor.world;
  if (!r.unitType) return nullptr;
  uint32_t putFlags = r.options & (world::kPutTarget | world::kPutPlayer);
  units::Unit* unit = world::PutUnitInSlot(w, r.slot, r.team.c_str(), r.unitType, r.level, r.label.c_str(), putFlags,
                                           r.position, r.rotation);
  if (!unit) return nullptr;
  unit->flags |= r.options & (units::kPlaceIgnored | units::kPlaceBarrier);
  unit->SetObjectScale(r.scale.x, r.scale.y, r.scale.z);
  // The level as it was: placing raises an enemy's by the game level and
  // clamps it, and a unit that differs from its record is found by no
  // later redo.
  units::SetUnitLevel(*unit, r.level);
  units::SetUnitGroup(*unit, r.groupName.c_str());
  units::SetUnitPathLabel(*unit, r.pathLabel.c_str());
  units::PathPoint* point = r.pathLabel.empty() ? nullptr : world::FindPathPointByLabel(w, r.pathLabel.c_str());
  units::SetUnitPath(*unit, point, 0);
  return unit;
}

// [SECTION] Path points

// A point's tint channel, 64 to 255, as the paths read from a file get.
float TintChannel(world::GameWorld& world) { return float(world::Rand(world) % 192 + 64) / 255.0f; }

units::PathPoint* RemakePathPoint(EditorState& editor, const UndoRecord& r) {
  world::GameWorld& w = *editor.world;
  if (!w.pathPoints || r.id == 0 || FindPathById(editor, r.id)) return nullptr;
  float red = TintChannel(w);
  float green = TintChannel(w);
  float blue = TintChannel(w);
  units::PathPoint* point = units::NewPathPointInSlot(*w.pathPoints, r.slot, r.id, red, green, blue);
  if (!point) return nullptr;
  point->SetObjectPosition(r.position.x, r.position.y, r.position.z);
  point->SetObjectAngles(r.rotation.x, r.rotation.y, r.rotation.z);
  units::SetPathPointLabel(*point, r.label.c_str());
  units::SetPathPointScript(*point, r.script.c_str());
  units::SetPathPointTrigger(*point, r.command, r.operand1.c_str(), r.operand2.c_str());
  point->active = r.active;
  point->onCurve = r.onCurve;
  // Back between its neighbours, each linked back to it. Nothing is
  // re-centred: the point stands where it was recorded (a point read from
  // a file need not lie exactly amid its links), and every point the
  // editor re-centred has records of its own.
  if (units::PathPoint* next = FindPathById(editor, r.nextId); next && next != point) {
    point->next = next;
    next->prev = point;
  }
  if (units::PathPoint* prev = FindPathById(editor, r.prevId); prev && prev != point) {
    point->prev = prev;
    prev->next = point;
  }
  // The units its deletion let go of come back to it, as units are bound
  // to paths: by the label of the point they start at.
  if (!point->label.empty())
    for (int slot = 1; slot < world::CountUnitSlots(w); slot++)
      if (units::Unit* u = world::GetUnitAt(w, slot);
          u && !units::GetUnitPath(*u) && point->label == units::GetUnitPathLabel(*u))
        units::SetUnitPath(*u, point, 0);
  return point;
}

// The script file of a point undo or redo released: the step may make the
// point again (a move is a release and a remake), and then the file an
// outside editor has open stays its own.
struct ReleasedScriptFile {
  int32_t id = 0;
  std::string label;
  std::string fileName;
  platform::FileTime fileTime = 0;
};

void ReleasePathPoint(EditorState& editor, units::PathPoint* point, std::vector<ReleasedScriptFile>* files) {
  world::GameWorld& w = *editor.world;
  if (!point->fileName.empty()) {
    files->push_back({point->id, point->label, point->fileName, point->fileTime});
    point->fileName.clear();  // kept from the detach's deletion
  }
  // Nothing keeps the point once its slot goes back to the pool: no
  // trigger list, no unit following it (the units keep its label and are
  // bound again when the point is made again).
  world::SetPathPointListed(w, point, 0);
  for (int slot = 1; slot < world::CountUnitSlots(w); slot++)
    if (units::Unit* u = world::GetUnitAt(w, slot); u && units::GetUnitPath(*u) == point) units::SetUnitPath(*u, nullptr, 0);
  units::DetachPathPoint(*point);
}

// After a whole step: each released file goes back to the point of its id
// when the step made that point again under the same label; a file whose
// point is gone (or renamed) is deleted, as a released point's file is.
void SettleReleasedScriptFiles(EditorState& editor, std::vector<ReleasedScriptFile>& files) {
  for (ReleasedScriptFile& f : files) {
    units::PathPoint* point = FindPathById(editor, f.id);
    if (point && point->label == f.label && point->fileName.empty()) {
      point->fileName = std::move(f.fileName);
      point->fileTime = f.fileTime;
      continue;
    }
    bool held = false;
    if (editor.world && editor.world->pathPoints)
      for (int slot = 0; slot < units::CountPathPoints(*editor.world->pathPoints) && !held; slot++)
        if (units::PathPoint* p = units::GetPathPointAt(*editor.world->pathPoints, slot)) held = p->fileName == f.fileName;
    if (!held) units::DeleteEventScriptFileNamed(f.fileName);
  }
  files.clear();
}

// [SECTION] Map objects

bool IsKnownDefinition(world::GameWorld& world, const world::MapObjectDefinition* definition) {
  if (!world.map || !definition) return false;
  for (const auto& d : world.map->definitions)
    if (d.get() == definition) return true;
  return false;
}

world::MapObject* RemakeMapObject(EditorState& editor, const UndoRecord& r) {
  world::GameWorld& w = *editor.world;
  // A definition the map master no longer holds is never placed.
  if (!IsKnownDefinition(w, r.definition)) {
    core::Logf(LogOf(editor), core::kLogError, "undo: a map object's definition is gone; not placed again\n");
    return nullptr;
  }
  world::MapObject* object = world::CreateMapObjectInEntry(w, r.slot, r.position, r.rotation, r.definition);
  if (!object) return nullptr;
  object->SetObjectScale(r.scale.x, r.scale.y, r.scale.z);
  // The lights of the object and of the children placed with it follow the
  // scale.
  for (int i = 0; i < world::GetObjectCapacity(w); i++) {
    world::MapObject* o = world::GetObjectAt(w, i);
    for (world::MapObject* up = o; up; up = up->parentObject)
      if (up == object) {
        world::UpdateMapObjectAeroLights(o);
        break;
      }
  }
  return object;
}

}  // namespace

// [SECTION] History

void InitUndoHistory(UndoHistory& history) { history = {}; }

void SetUndoGroup(UndoHistory& history, int group) { history.group = group; }

int PushUnitUndo(EditorState& editor, units::Unit* unit, int op) {
  // A released unit is reset (no type, no texts): its snapshot would make
  // nothing again, so the push must come before any release.
  if (!unit || unit->unitId == 0 || !unit->type || units::GetUnitParent(*unit) || editor.undo.cursor < 0) return -1;
  UndoRecord& r = TakeSlot(editor.undo, UndoKind::Unit, op, unit);
  r.slot = unit->unitId;
  r.unitType = unit->type;
  r.position = unit->GetObjectPosition();
  r.rotation = unit->GetObjectAngles();
  r.scale = unit->GetObjectScale();
  r.groupName = units::GetUnitGroup(*unit);
  r.label = units::GetUnitLabel(*unit);
  r.team = units::GetUnitTeam(*unit);
  r.pathLabel = units::GetUnitPathLabel(*unit);
  r.level = units::GetUnitLevel(*unit);
  r.options = unit->flags & kPlacementOptionBits;
  return editor.undo.cursor;
}

int PushPathUndo(EditorState& editor, units::PathPoint* point, int op) {
  if (!point || !point->inUse || editor.undo.cursor < 0) return -1;
  UndoRecord& r = TakeSlot(editor.undo, UndoKind::PathPoint, op, point);
  r.slot = point->poolSlot;
  r.id = point->id;
  r.position = point->GetObjectPosition();
  r.rotation = point->GetObjectAngles();
  r.label = point->label;
  r.script = point->eventScript;
  r.operand1 = point->operand1;
  r.operand2 = point->operand2;
  r.command = point->triggerCommand;
  r.active = point->active;
  r.onCurve = point->onCurve;
  r.nextId = point->next ? point->next->id : 0;
  r.prevId = point->prev ? point->prev->id : 0;
  return editor.undo.cursor;
}

int PushMapObjectUndo(EditorState& editor, world::MapObject* object, int op) {
  if (!object || !object->placed || object->parentObject || editor.undo.cursor < 0) return -1;
  UndoRecord& r = TakeSlot(editor.undo, UndoKind::MapObject, op, object);
  r.slot = editor.world ? world::GetObjectEntry(*editor.world, object) : -1;
  r.definition = object->definition;
  r.position = object->GetObjectPosition();
  r.rotation = object->GetObjectAngles();
  r.scale = object->GetObjectScale();
  return editor.undo.cursor;
}

int UndoEdit(EditorState& editor) {
  UndoHistory& h = editor.undo;
  if (!editor.world) return 0;
  // Back over the records of the newest group done, newest first. The walk
  // ends at the first record: the cursor never goes below 0, so redo and
  // later pushes still find their place.
  bool applied = false, anyMap = false;
  int32_t group = 0;
  UndoKind first = UndoKind::Empty;  // the step's first record: walked last
  std::vector<ReleasedScriptFile> files;
  while (h.cursor > 0 && size_t(h.cursor) <= h.records.size()) {
    UndoRecord& r = h.records[size_t(h.cursor - 1)];
    if (r.kind == UndoKind::Empty || (applied && r.group != group)) break;
    ApplyRecord(editor, r, &files);
    anyMap = anyMap || r.kind == UndoKind::MapObject;
    group = r.group;
    first = r.kind;
    applied = true;
    h.cursor--;
  }
  SettleReleasedScriptFiles(editor, files);
  // Once for the whole step, however many objects went and came.
  if (anyMap) world::BuildSpatialTree(*editor.world);
  ShowStepInDialog(editor, first);
  return 0;
}

int RedoEdit(EditorState& editor) {
  UndoHistory& h = editor.undo;
  if (!editor.world || h.cursor < 0) return 0;
  bool applied = false, anyMap = false;
  int32_t group = 0;
  UndoKind first = UndoKind::Empty;
  // The selection the step's first kind of record left: a later record of
  // another kind (a unit riding on a moved point) picks its own object.
  EditorSelection shown;
  std::vector<ReleasedScriptFile> files;
  while (size_t(h.cursor) < h.records.size()) {
    UndoRecord& r = h.records[size_t(h.cursor)];
    if (r.kind == UndoKind::Empty || (applied && r.group != group)) break;
    ApplyRecord(editor, r, &files);
    anyMap = anyMap || r.kind == UndoKind::MapObject;
    if (!applied) first = r.kind;
    if (r.kind == first) shown = editor.selection;
    group = r.group;
    applied = true;
    h.cursor++;
  }
  SettleReleasedScriptFiles(editor, files);
  if (applied) {
    editor.selection.tool = shown.tool;
    editor.selection.picked = shown.picked;
  }
  if (anyMap) world::BuildSpatialTree(*editor.world);
  ShowStepInDialog(editor, first);
  return 0;
}

namespace {

// Applies one record (see kUndoAfter) and flips its op: 1. A record whose
// object is not found (op 1) or cannot be made again (op 2) changes nothing
// and keeps its op: 0. The object made becomes the only one selected of its
// kind; a deletion empties that selection.
int ApplyRecord(EditorState& editor, UndoRecord& record, std::vector<ReleasedScriptFile>* files) {
  if (!editor.world) return 0;
  world::GameWorld& w = *editor.world;
  EditorSelection& s = editor.selection;
  bool stands = record.op == kUndoAfter;
  switch (record.kind) {
    case UndoKind::Unit:
      if (stands) {
        units::Unit* unit = FindUnitForRecord(editor, record);
        if (!unit) return 0;
        DeleteEditorUnit(editor, unit);
        if (s.tool == EditorTool::Units) s.picked.clear();
      } else {
        units::Unit* unit = RemakeUnit(editor, record);
        if (!unit) return 0;
        s.Assign(std::vector<units::Unit*>{unit});
      }
      break;
    case UndoKind::PathPoint:
      if (stands) {
        units::PathPoint* point = FindPathById(editor, record.id);
        if (!point) return 0;
        if (s.GrabbedPoint() == point) s.grabbed = nullptr;
        ReleasePathPoint(editor, point, files);
        if (s.tool == EditorTool::Paths) s.picked.clear();
      } else {
        units::PathPoint* point = RemakePathPoint(editor, record);
        if (!point) return 0;
        s.Assign(std::vector<units::PathPoint*>{point});
      }
      break;
    case UndoKind::MapObject:
      if (stands) {
        world::MapObject* object = FindMapObjectForRecord(editor, record);
        if (!object) return 0;
        if (s.GrabbedObject() == object) s.grabbed = nullptr;
        world::RemoveMapObject(w, object);
        if (s.tool == EditorTool::Map) s.picked.clear();
      } else {
        world::MapObject* object = RemakeMapObject(editor, record);
        if (!object) return 0;
        s.Assign(std::vector<world::MapObject*>{object});
      }
      break;
    case UndoKind::Empty:
      return 0;
  }
  record.op = stands ? kUndoBefore : kUndoAfter;
  MarkChanged(editor, record.kind);
  return 1;
}

}  // namespace

// [SECTION] Finding a record's object

units::Unit* FindUnitForRecord(EditorState& editor, const UndoRecord& r) {
  if (!editor.world || r.kind != UndoKind::Unit || !r.unitType) return nullptr;
  world::GameWorld& w = *editor.world;
  auto matches = [&](units::Unit* u) {
    if (!u || u->type != r.unitType || units::GetUnitParent(*u)) return false;
    if (!SameVec(u->GetObjectPosition(), r.position) || !SameVec(u->GetObjectAngles(), r.rotation) ||
        !SameVec(u->GetObjectScale(), r.scale))
      return false;
    if (r.groupName != units::GetUnitGroup(*u) || r.label != units::GetUnitLabel(*u) ||
        r.team != units::GetUnitTeam(*u) || r.pathLabel != units::GetUnitPathLabel(*u))
      return false;
    return units::GetUnitLevel(*u) == r.level && (u->flags & kPlacementOptionBits) == r.options;
  };
  // The unit where the record was taken first: of two alike, the one it
  // names goes.
  if (units::Unit* u = world::GetUnitAt(w, r.slot); matches(u)) return u;
  for (int slot = 1; slot < world::CountUnitSlots(w); slot++)
    if (units::Unit* u = world::GetUnitAt(w, slot); matches(u)) return u;
  return nullptr;
}

units::PathPoint* FindPathById(EditorState& editor, int32_t id) {
  if (!editor.world || !editor.world->pathPoints || id == 0) return nullptr;
  return units::FindPathPointById(*editor.world->pathPoints, id);
}

world::MapObject* FindMapObjectForRecord(EditorState& editor, const UndoRecord& r) {
  if (!editor.world || r.kind != UndoKind::MapObject || !r.definition) return nullptr;
  world::GameWorld& w = *editor.world;
  auto matches = [&](world::MapObject* o) {
    return o && o->definition == r.definition && !o->parentObject && SameVec(o->GetObjectPosition(), r.position) &&
           SameVec(o->GetObjectAngles(), r.rotation) && SameVec(o->GetObjectScale(), r.scale);
  };
  if (world::MapObject* o = world::GetObjectAt(w, r.slot); matches(o)) return o;
  for (int i = 0; i < world::GetObjectCapacity(w); i++)
    if (world::MapObject* o = world::GetObjectAt(w, i); matches(o)) return o;
  return nullptr;
}

// [SECTION] Deleting a unit

void DeleteEditorUnit(EditorState& editor, units::Unit* unit) {
  if (!editor.world || !unit || unit->unitId == 0) return;
  world::GameWorld& w = *editor.world;
  EditorSelection& s = editor.selection;
  // The unit and everything under it leave the statistics and fall silent
  // before any of them is released.
  for (int slot = 1; slot < world::CountUnitSlots(w); slot++) {
    units::Unit* u = world::GetUnitAt(w, slot);
    if (!u || !IsUnder(u, unit)) continue;
    world::CountUnitOut(w, u);
    units::StopUnitEngineSound(w.sound, *u);
    if (s.GrabbedUnit() == u) s.LetGo();
    // Out of the selection, with its start position.
    if (s.tool == EditorTool::Units) s.Remove(u);
  }
  world::ReleaseMatchingUnits(w, unit);
}

int RecordAndDeleteUnit(EditorState& editor, units::Unit* unit) {
  int cursor = PushUnitUndo(editor, unit, kUndoBefore);
  if (cursor < 0) return -1;
  DeleteEditorUnit(editor, unit);
  return cursor;
}

}  // namespace editor
