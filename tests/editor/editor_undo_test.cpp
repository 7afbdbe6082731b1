// editor_undo_test.cpp -- the undo history: units, path points and map
// objects changed, undone and redone; whole steps at a time; the redo tail
// cut by a new edit; the ends of the history; the history emptied with the
// scene; the order of a deletion's record and release; the pushes refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/core_public.h"
#include "editor/editor_local.h"
#include "platform/platform_ui.h"
#include "test_support.h"
#include "world/world_local.h"
#include "world/world_scene_files.h"
#include "units/units_paths.h"
#include "render/render_public.h"
#include "platform/platform_system.h"
#include "units/units_record.h"

namespace {

using editor::kUndoAfter;
using editor::kUndoBefore;

const char* kMaster = "{PLANE:{NAME:\"Plane\"},TANK:{NAME:\"Tank\"}}\r\n";
// Two units, a three-point path (the middle point on the curve, midway
// between its links) and a second scene to read over it.
const char* kScene =
    "[{ID:\"PLANE\",GROUP:\"AIR\",POS:{x:10,y:50,z:0},LABEL:\"P1\",TEAM:\"RED\",LEVEL:3,"
    "OPTION:[\"TARGET\",\"BARRIER\"]},\r\n"
    " {ID:\"TANK\",POS:{x:-5,y:0,z:7},LABEL:\"T1\",TEAM:\"BLUE\",PATH:\"Ring\"},\r\n"
    " {UNIT_PATH:[{POS:{x:0,y:50,z:0},LABEL:\"Ring\"},{POS:{x:5,y:50,z:0},OPTION:[\"ON_CURVE\"]},"
    "{POS:{x:10,y:50,z:0},LABEL:\"End\"}]}]\r\n";
const char* kOtherScene = "[{ID:\"TANK\",POS:{x:1,y:2,z:3},LABEL:\"Solo\"}]\r\n";
const char* kMapMaster = "{HUT:{},BARN:{}}\r\n";
const char* kTerrain = "[{ID:\"HUT\",POS:{x:0,y:0,z:0}},{ID:\"BARN\",POS:{x:40,y:0,z:-8}}]\r\n";

std::string Text(const platform::Vec3& v) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "(%g %g %g)", double(v.x), double(v.y), double(v.z));
  return buffer;
}

class EditorUndo : public ::testing::Test {
 protected:
  test::ScopedWorkFolder work;
  test::MessageBoxRecorder unexpectedBoxes;
  std::unique_ptr<core::LogSystem> log = std::make_unique<core::LogSystem>("system.log", core::kLogInfo);
  world::GameWorld world;
  editor::EditorState ed;
  int editMode = 1;
  // The files read at the start (a fixture of its own may give others).
  const char* sceneText = kScene;
  const char* mapMasterText = kMapMaster;
  const char* terrainText = kTerrain;

  void SetUp() override {
    world.log = log.get();
    world.editorMode = &editMode;
    test::WriteFile("master.txt", kMaster);
    test::WriteFile("maps.txt", mapMasterText);
    script::ScriptEngine& se = world.scriptEngine;
    ASSERT_EQ(se.LoadScriptMemory("extern object __master=\r\n#include \"master.txt\"\r\n;\r\n", "master"), 1);
    ASSERT_EQ(world::load_unit_master(world, script::FollowRefer(se.FindGlobal("__master"))->data.array), 1);
    ASSERT_EQ(se.LoadScriptMemory("extern object __maps=\r\n#include \"maps.txt\"\r\n;\r\n", "maps"), 1);
    ASSERT_EQ(world::load_map_master(world, script::FollowRefer(se.FindGlobal("__maps"))->data.array), 1);
    editor::InitEditor(ed, world, nullptr);
    test::WriteFile("scene.plc", sceneText);
    test::WriteFile("other.plc", kOtherScene);
    test::WriteFile("land.map", terrainText);
    ASSERT_EQ(editor::ReadUnitPlacement(ed, "scene.plc"), 1);
    ASSERT_EQ(editor::ReadTerrain(ed, "land.map"), 1);
    ed.files.placementModified = ed.files.terrainModified = 0;
  }
  void TearDown() override { world.ResetWorld(); }

  units::UnitRecord* UnitLabelled(const char* label) {
    for (int slot = 1; slot < world::CountUnitSlots(world); slot++)
      if (units::UnitRecord* u = Record(world::GetUnitAt(world, slot)); u && u->type && units::GetUnitLabel(*u) == std::string(label))
        return u;
    return nullptr;
  }
  units::PathPoint* Point(int slot) { return units::GetPathPointAt(*world.pathPoints, slot); }
  world::MapObject* ObjectOf(const char* name) {
    for (int i = 0; i < world::GetObjectCapacity(world); i++)
      if (world::MapObject* o = world::GetObjectAt(world, i); o && o->definition && o->definition->name == name)
        return o;
    return nullptr;
  }

  // Everything the history restores, slot order left out: a placed unit
  // made again may take another slot.
  std::vector<std::string> Scene() {
    std::vector<std::string> lines;
    for (int slot = 1; slot < world::CountUnitSlots(world); slot++) {
      units::UnitRecord* u = Record(world::GetUnitAt(world, slot));
      if (!u || !u->type) continue;
      char head[256];
      std::snprintf(head, sizeof head, "unit %s label=%s team=%s group=%s path=%s bound=%s level=%d options=%x ",
                    u->type->key.c_str(), units::GetUnitLabel(*u), units::GetUnitTeam(*u), units::GetUnitGroup(*u),
                    units::GetUnitPathLabel(*u), u->path ? u->path->label.c_str() : "-", u->level,
                    unsigned(u->flags & 0x303u));
      lines.push_back(head + Text(u->GetObjectPosition()) + Text(u->GetObjectAngles()) + Text(u->GetObjectScale()));
    }
    for (int slot = 0; slot < units::CountPathPoints(*world.pathPoints); slot++) {
      units::PathPoint* p = Point(slot);
      if (!p) continue;
      char head[512];
      std::snprintf(head, sizeof head,
                    "point %d label=%s script=%s cmd=%u op=%s/%s active=%d curve=%d next=%d prev=%d ", p->id,
                    p->label.c_str(), p->eventScript.c_str(), p->triggerCommand, p->operand1.c_str(),
                    p->operand2.c_str(), p->active, p->onCurve, p->next ? p->next->id : 0, p->prev ? p->prev->id : 0);
      lines.push_back(head + Text(p->GetObjectPosition()) + Text(p->GetObjectAngles()));
    }
    for (int i = 0; i < world::GetObjectCapacity(world); i++) {
      world::MapObject* o = world::GetObjectAt(world, i);
      if (!o) continue;
      lines.push_back("object " + o->definition->name + (world::IsInSpatialTree(world, o) ? " tree " : " lost ") +
                      Text(o->GetObjectPosition()) + Text(o->GetObjectAngles()) + Text(o->GetObjectScale()));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
};

// Every kind of change, made as the editor makes them (before, change,
// after in one step) on a freshly read scene: undo gives the scene before
// it, redo the scene after, and again, the objects found each time by their
// recorded state. Undo and redo mark the file of the object changed.
TEST_F(EditorUndo, EachKindOfChangeIsUndoneAndRedone) {
  struct Case {
    const char* what;
    bool map;  // a map object: the terrain is the file changed
    std::function<void()> prepare;  // not recorded
    std::function<void()> edit;
  };
  auto nothing = [] {};
  auto movePoint = [&](units::PathPoint* p, platform::Vec3 to) {
    editor::PushPathUndo(ed, p, kUndoBefore);
    p->SetObjectPosition(to.x, to.y, to.z);
    editor::PushPathUndo(ed, p, kUndoAfter);
    // An on-curve neighbour keeps to the middle of its links, recorded as
    // the editor records it.
    editor::RecentreChain(ed, p);
  };
  auto middle = [&] { return world::FindPathPointByLabel(world, "Ring")->next; };
  const Case cases[] = {
      {"unit moved", false, nothing,
       [&] {
         units::UnitRecord* u = UnitLabelled("P1");
         editor::PushUnitUndo(ed, u, kUndoBefore);
         u->SetObjectPosition(12.5f, 40, -3);
         editor::PushUnitUndo(ed, u, kUndoAfter);
       }},
      {"unit turned", false, nothing,
       [&] {
         units::UnitRecord* u = UnitLabelled("T1");
         editor::PushUnitUndo(ed, u, kUndoBefore);
         u->SetObjectAngles(0.1f, 1.25f, -0.5f);
         editor::PushUnitUndo(ed, u, kUndoAfter);
       }},
      {"unit's texts, options and scale changed", false, nothing,
       [&] {
         units::UnitRecord* u = UnitLabelled("P1");
         editor::PushUnitUndo(ed, u, kUndoBefore);
         units::SetUnitTeam(*u, "GREEN");
         units::SetUnitGroup(*u, "SEA");
         u->flags = (u->flags & ~0x303u) | units::kUnitIgnored | units::kUnitPlayer;
         u->SetObjectScale(2, 2, 2);
         editor::PushUnitUndo(ed, u, kUndoAfter);
       }},
      {"unit created on a path", false, nothing,
       [&] {
         units::UnitType* tank = units::FindUnitTypeByKey(*world.unitDatabase, "TANK");
         units::UnitRecord* u = Record(world::PutUnit(world, "RED", tank, 4, "New", 0, {3, 0, 3}, {0, 0.5f, 0}, nullptr));
         units::SetUnitGroup(*u, "LAND");
         units::SetUnitPathLabel(*u, "End");
         units::SetUnitPath(*u, world::FindPathPointByLabel(world, "End"), 0);
         editor::PushUnitUndo(ed, u, kUndoAfter);
       }},
      {"unit on a path deleted", false, nothing, [&] { editor::RecordAndDeleteUnit(ed, UnitLabelled("T1")); }},
      {"first path point moved", false, nothing,
       [&] { movePoint(world::FindPathPointByLabel(world, "Ring"), {-4, 44, 1}); }},
      {"last path point moved", false, nothing,
       [&] { movePoint(world::FindPathPointByLabel(world, "End"), {20, 60, 5}); }},
      {"middle path point with its event deleted", false,
       [&] {
         units::PathPoint* p = middle();
         units::SetPathPointLabel(*p, "Mid");
         units::SetPathPointScript(*p, "a = 1;");
         units::SetPathPointTrigger(*p, units::kTriggerNear, "P1", "200");
         p->active = 1;
       },
       [&] {
         units::PathPoint* p = middle();
         editor::PushPathUndo(ed, p, kUndoBefore);
         units::DetachPathPoint(*p);
       }},
      {"map object moved", true, nothing,
       [&] {
         world::MapObject* o = ObjectOf("BARN");
         editor::PushMapObjectUndo(ed, o, kUndoBefore);
         o->SetObjectPosition(41, 1, -9);
         o->SetObjectAngles(0, 0.75f, 0);
         editor::PushMapObjectUndo(ed, o, kUndoAfter);
       }},
      {"map object created", true, nothing,
       [&] {
         world::MapObject* o = world::CreateMapObjectByName(world, {-30, 0, 30}, {0, 1, 0}, "HUT");
         o->SetObjectScale(3, 1, 2);
         editor::PushMapObjectUndo(ed, o, kUndoAfter);
       }},
      {"scaled map object deleted", true, [&] { ObjectOf("HUT")->SetObjectScale(1, 4, 1); },
       [&] {
         world::MapObject* o = ObjectOf("HUT");
         editor::PushMapObjectUndo(ed, o, kUndoBefore);
         world::RemoveMapObject(world, o);
       }},
  };
  int step = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(editor::ReadUnitPlacement(ed, "scene.plc"), 1);
    ASSERT_EQ(editor::ReadTerrain(ed, "land.map"), 1);
    c.prepare();
    editor::SetUndoGroup(ed.undo, ++step);
    std::vector<std::string> before = Scene();
    c.edit();
    std::vector<std::string> after = Scene();
    ASSERT_NE(before, after);
    ed.files.placementModified = ed.files.terrainModified = 0;
    editor::UndoEdit(ed);
    EXPECT_EQ(Scene(), before);
    EXPECT_EQ(ed.files.terrainModified, c.map ? 1 : 0);
    EXPECT_EQ(ed.files.placementModified, c.map ? 0 : 1);
    editor::RedoEdit(ed);
    EXPECT_EQ(Scene(), after);
    editor::UndoEdit(ed);
    EXPECT_EQ(Scene(), before);
    EXPECT_EQ(ed.undo.cursor, 0);
  }
}

// The very first path point the world makes (the first point of the first
// scene read) has an id undo can find it by: 0 names no point, so a point
// of id 0 moved and undone would be left standing beside its copy.
TEST_F(EditorUndo, TheFirstPathPointEverMadeIsFoundByUndo) {
  units::PathPoint* first = world::FindPathPointByLabel(world, "Ring");
  std::vector<std::string> start = Scene();
  editor::SetUndoGroup(ed.undo, 1);
  editor::PushPathUndo(ed, first, kUndoBefore);
  first->SetObjectPosition(-7, 50, 0);
  editor::PushPathUndo(ed, first, kUndoAfter);
  editor::UndoEdit(ed);
  EXPECT_EQ(Scene(), start);
  int live = 0;
  for (int slot = 0; slot < units::CountPathPoints(*world.pathPoints); slot++) live += Point(slot) ? 1 : 0;
  EXPECT_EQ(live, 3);
}

// A unit made again is the unit recorded, level included: placing raises an
// enemy's level by the game level, and a unit that differs from its record
// would be found by no redo.
TEST_F(EditorUndo, AUnitMadeAgainKeepsItsLevelSoRedoFindsIt) {
  world.gameLevel = 2;
  world.playerUnit = UnitLabelled("T1");  // BLUE: P1 (RED) is an enemy
  units::UnitRecord* plane = UnitLabelled("P1");
  ASSERT_EQ(plane->level, 3);
  std::vector<std::string> before = Scene();
  editor::SetUndoGroup(ed.undo, 1);
  ASSERT_EQ(editor::RecordAndDeleteUnit(ed, plane), 1);
  world.playerUnit = UnitLabelled("T1");
  std::vector<std::string> after = Scene();
  editor::UndoEdit(ed);
  ASSERT_NE(UnitLabelled("P1"), nullptr);
  EXPECT_EQ(UnitLabelled("P1")->level, 3);
  EXPECT_EQ(Scene(), before);
  editor::RedoEdit(ed);
  EXPECT_EQ(UnitLabelled("P1"), nullptr);
  EXPECT_EQ(Scene(), after);
}

// All records of one step go back together, newest first; the steps before
// it one at a time. Redo takes them forward the same way.
TEST_F(EditorUndo, OneUndoTakesBackAWholeStep) {
  units::UnitRecord* plane = UnitLabelled("P1");
  units::UnitRecord* tank = UnitLabelled("T1");
  world::MapObject* hut = ObjectOf("HUT");
  auto moveUnit = [&](units::UnitRecord* u, float x) {
    editor::PushUnitUndo(ed, u, kUndoBefore);
    platform::Vec3 p = u->GetObjectPosition();
    u->SetObjectPosition(x, p.y, p.z);
    editor::PushUnitUndo(ed, u, kUndoAfter);
  };
  std::vector<std::string> start = Scene();
  editor::SetUndoGroup(ed.undo, 7);
  moveUnit(plane, 100);
  moveUnit(tank, 200);
  editor::PushMapObjectUndo(ed, hut, kUndoBefore);
  hut->SetObjectPosition(5, 0, 5);
  editor::PushMapObjectUndo(ed, hut, kUndoAfter);
  std::vector<std::string> afterFirst = Scene();
  editor::SetUndoGroup(ed.undo, 8);
  moveUnit(UnitLabelled("P1"), 300);
  std::vector<std::string> afterSecond = Scene();
  ASSERT_EQ(ed.undo.cursor, 8);

  editor::UndoEdit(ed);
  EXPECT_EQ(Scene(), afterFirst);
  EXPECT_EQ(ed.undo.cursor, 6);
  editor::UndoEdit(ed);
  EXPECT_EQ(Scene(), start);
  EXPECT_EQ(ed.undo.cursor, 0);
  editor::RedoEdit(ed);
  EXPECT_EQ(Scene(), afterFirst);
  EXPECT_EQ(ed.undo.cursor, 6);
  editor::RedoEdit(ed);
  EXPECT_EQ(Scene(), afterSecond);
  EXPECT_EQ(ed.undo.cursor, 8);
}

// An edit after an undo drops what was undone: redo has nothing left, and
// undo goes back over the new edit and then the steps before the undone one.
TEST_F(EditorUndo, AnEditAfterAnUndoCutsTheRedoTail) {
  units::UnitRecord* plane = UnitLabelled("P1");
  auto step = [&](int group, float x) {
    editor::SetUndoGroup(ed.undo, group);
    units::UnitRecord* u = UnitLabelled("P1");
    editor::PushUnitUndo(ed, u, kUndoBefore);
    u->SetObjectPosition(x, 50, 0);
    editor::PushUnitUndo(ed, u, kUndoAfter);
  };
  (void)plane;
  std::vector<std::string> start = Scene();
  step(1, 20);
  std::vector<std::string> first = Scene();
  step(2, 30);
  editor::UndoEdit(ed);
  ASSERT_EQ(Scene(), first);
  step(3, 40);
  std::vector<std::string> third = Scene();
  EXPECT_EQ(ed.undo.records.size(), 4u);
  editor::RedoEdit(ed);
  EXPECT_EQ(Scene(), third);
  EXPECT_EQ(ed.undo.cursor, 4);
  editor::UndoEdit(ed);
  EXPECT_EQ(Scene(), first);
  editor::UndoEdit(ed);
  EXPECT_EQ(Scene(), start);
}

// The ends: undo with nothing done and redo with nothing undone do
// nothing. Undo past the oldest record stops at it (the cursor stays 0, not
// -1): redo then still works, and the next edit is recorded at the start.
TEST_F(EditorUndo, TheWalkStopsAtTheOldestRecord) {
  std::vector<std::string> start = Scene();
  editor::UndoEdit(ed);
  editor::RedoEdit(ed);
  EXPECT_EQ(ed.undo.cursor, 0);
  EXPECT_EQ(Scene(), start);

  editor::SetUndoGroup(ed.undo, 1);
  units::UnitRecord* u = UnitLabelled("P1");
  editor::PushUnitUndo(ed, u, kUndoBefore);
  u->SetObjectPosition(1, 1, 1);
  editor::PushUnitUndo(ed, u, kUndoAfter);
  std::vector<std::string> moved = Scene();
  editor::RedoEdit(ed);  // nothing undone
  EXPECT_EQ(Scene(), moved);
  EXPECT_EQ(ed.undo.cursor, 2);

  for (int i = 0; i < 3; i++) {
    editor::UndoEdit(ed);
    EXPECT_EQ(ed.undo.cursor, 0);
    EXPECT_EQ(Scene(), start);
  }
  editor::RedoEdit(ed);
  EXPECT_EQ(Scene(), moved);
  editor::UndoEdit(ed);

  // A new edit goes to the first place and is undone in its turn.
  editor::SetUndoGroup(ed.undo, 2);
  units::UnitRecord* tank = UnitLabelled("T1");
  EXPECT_EQ(editor::PushUnitUndo(ed, tank, kUndoBefore), 1);
  tank->SetObjectPosition(-50, 0, 0);
  EXPECT_EQ(editor::PushUnitUndo(ed, tank, kUndoAfter), 2);
  editor::UndoEdit(ed);
  EXPECT_EQ(Scene(), start);
}

// Every read of either file and every entry to the edit state empties the
// history: an undo afterwards rebuilds nothing of the scene before.
TEST_F(EditorUndo, TheHistoryIsEmptiedWithTheScene) {
  auto deleteBoth = [&] {
    editor::SetUndoGroup(ed.undo, 1);
    ASSERT_GT(editor::RecordAndDeleteUnit(ed, UnitLabelled("P1")), 0);
    world::MapObject* barn = ObjectOf("BARN");
    ASSERT_GT(editor::PushMapObjectUndo(ed, barn, kUndoBefore), 0);
    world::RemoveMapObject(world, barn);
  };
  struct Case {
    const char* what;
    std::function<void()> replace;
  };
  const Case cases[] = {
      {"placement read", [&] { ASSERT_EQ(editor::ReadUnitPlacement(ed, "other.plc"), 1); }},
      {"terrain read", [&] { ASSERT_EQ(editor::ReadTerrain(ed, "land.map"), 1); }},
      {"edit state entered",
       [&] {
         // Back from a test run with no placement of its own to read: the
         // entry itself must let go of the records.
         world.ResetWorld();
         ed.files.placementName.clear();
         world.state = world.nextState = world::WorldState::Start;
         world.stepCounter = 0;
         world.RunWorldFrame(nullptr);
         ASSERT_EQ(world.state, world::WorldState::Edit);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(editor::ReadUnitPlacement(ed, "scene.plc"), 1);
    ASSERT_EQ(editor::ReadTerrain(ed, "land.map"), 1);
    deleteBoth();
    c.replace();
    EXPECT_EQ(ed.undo.cursor, 0);
    EXPECT_TRUE(ed.undo.records.empty());
    std::vector<std::string> now = Scene();
    editor::UndoEdit(ed);
    EXPECT_EQ(Scene(), now);
    EXPECT_EQ(UnitLabelled("P1"), nullptr);
  }
}

// A deletion records the unit before it releases it: the release resets
// the record in the pool, so a push after it is refused (never a snapshot
// of a blank unit), and only the right order lets undo bring the unit back.
TEST_F(EditorUndo, ADeletionIsRecordedBeforeTheRelease) {
  editor::SetUndoGroup(ed.undo, 1);
  units::UnitRecord* plane = UnitLabelled("P1");
  editor::DeleteEditorUnit(ed, plane);
  EXPECT_EQ(editor::PushUnitUndo(ed, plane, kUndoBefore), -1);
  EXPECT_TRUE(ed.undo.records.empty());

  ASSERT_EQ(editor::ReadUnitPlacement(ed, "scene.plc"), 1);
  ASSERT_EQ(editor::ReadTerrain(ed, "land.map"), 1);
  std::vector<std::string> start = Scene();
  editor::SetUndoGroup(ed.undo, 2);
  units::UnitRecord* again = UnitLabelled("P1");
  ed.selection.Assign(std::vector<units::Unit*>{UnitLabelled("T1"), again});
  ed.selection.picked[0].start = {1, 1, 1};
  ed.selection.picked[1].start = {2, 2, 2};
  ed.selection.grabbed = again;
  ed.selection.grabbedTool = editor::EditorTool::Units;
  ASSERT_EQ(editor::RecordAndDeleteUnit(ed, again), 1);
  EXPECT_EQ(UnitLabelled("P1"), nullptr);
  // No pointer of the editor keeps the released unit.
  EXPECT_EQ(ed.selection.Units(), std::vector<units::Unit*>{UnitLabelled("T1")});
  EXPECT_EQ(ed.selection.picked.size(), 1u);
  EXPECT_EQ(ed.selection.picked[0].start.x, 1.0f);
  EXPECT_EQ(ed.selection.GrabbedUnit(), nullptr);
  EXPECT_EQ(ed.selection.dragAnchor.x, editor::kNoAnchor);
  editor::UndoEdit(ed);
  EXPECT_EQ(Scene(), start);
  // The unit made again is the one selected.
  EXPECT_EQ(ed.selection.Units(), std::vector<units::Unit*>{UnitLabelled("P1")});
}

// What the history will not take: no object, a part or weapon of a unit, a
// released unit, a path point no longer live, a map object removed or one
// placed under another. Each push gives -1 and leaves the history as it is.
TEST_F(EditorUndo, PushesOfObjectsOutsideTheSceneAreRefused) {
  units::UnitType* tank = units::FindUnitTypeByKey(*world.unitDatabase, "TANK");
  units::UnitRecord* part = Record(world::PutUnit(world, "RED", tank, 1, "part", 0, {0, 1, 0}, {}, UnitLabelled("P1")));
  ASSERT_NE(part, nullptr);
  units::UnitRecord* released = Record(world::PutUnit(world, "RED", tank, 1, "gone", 0, {0, 1, 0}, {}, nullptr));
  world::ReleaseUnit(world, released);
  units::PathPoint* detached = world::FindPathPointByLabel(world, "End");
  units::DetachPathPoint(*detached);
  world::MapObject* removed = ObjectOf("HUT");
  world::RemoveMapObject(world, removed);

  // A yard placed with a hut under it.
  world::MapObjectDefinition* yard = world::FindMapDefinition(world, "BARN");
  yard->children.push_back({"HUT", world::FindMapDefinition(world, "HUT"), {1, 0, 0}, {}});
  world::MapObject* placedYard = world::CreateMapObject(world, {60, 0, 60}, {}, yard);
  world::MapObject* child = nullptr;
  for (int i = 0; i < world::GetObjectCapacity(world); i++)
    if (world::MapObject* o = world::GetObjectAt(world, i); o && o->parentObject == placedYard) child = o;
  ASSERT_NE(child, nullptr);

  struct Case {
    const char* what;
    std::function<int()> push;
  };
  const Case cases[] = {
      {"no unit", [&] { return editor::PushUnitUndo(ed, nullptr, kUndoAfter); }},
      {"a part", [&] { return editor::PushUnitUndo(ed, part, kUndoBefore); }},
      {"a released unit", [&] { return editor::PushUnitUndo(ed, released, kUndoBefore); }},
      {"no point", [&] { return editor::PushPathUndo(ed, nullptr, kUndoAfter); }},
      {"a detached point", [&] { return editor::PushPathUndo(ed, detached, kUndoBefore); }},
      {"no map object", [&] { return editor::PushMapObjectUndo(ed, nullptr, kUndoAfter); }},
      {"a removed map object", [&] { return editor::PushMapObjectUndo(ed, removed, kUndoBefore); }},
      {"a child map object", [&] { return editor::PushMapObjectUndo(ed, child, kUndoBefore); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.push(), -1) << c.what;
    EXPECT_EQ(ed.undo.cursor, 0) << c.what;
    EXPECT_TRUE(ed.undo.records.empty()) << c.what;
  }
}

// A record keeps of the unit flags the placement's option bits only
// (TARGET, PLAYER, IGNORED, BARRIER): counted, inert, frozen and the like
// are the world's own, and the unit made again carries the options.
TEST_F(EditorUndo, UnitRecordsKeepThePlacementOptionBits) {
  units::UnitRecord* plane = UnitLabelled("P1");
  plane->flags |= units::kUnitIgnored | units::kUnitInert | units::kUnitFrozen | units::kUnitCounted |
                  units::kUnitPriorityTarget;
  editor::SetUndoGroup(ed.undo, 1);
  ASSERT_EQ(editor::RecordAndDeleteUnit(ed, plane), 1);
  EXPECT_EQ(ed.undo.records[0].options,
            uint32_t(units::kUnitTarget | units::kUnitIgnored | units::kUnitBarrier));
  editor::UndoEdit(ed);
  units::UnitRecord* back = UnitLabelled("P1");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->flags & 0x303u, uint32_t(units::kUnitTarget | units::kUnitIgnored | units::kUnitBarrier));
  EXPECT_EQ(back->flags & units::kUnitFrozen, 0u);
}

// Undo and redo bring the edit dialog to what they changed: the mode of the
// object the step acted on (whatever mode was chosen meanwhile), that
// object selected and its numbers in the fields; a path move that carried
// a unit along shows the point, not the unit. A deletion undone shows the
// object back; redone, the mode is chosen and no object is shown (its
// numbers go; the rest of the values stay, the next placement's).
TEST_F(EditorUndo, UndoAndRedoShowTheObjectTheStepChangedInTheDialog) {
  ASSERT_EQ(editor::OpenEditDialog(ed), 1);
  platform::Dialog* d = ed.dialog;
  auto field = [&](int control) { return platform::GetControlText(d, control); };
  struct Case {
    const char* what;
    editor::EditorTool mode;
    int radio;
    std::function<void()> edit;
    const char* undoneX;  // Pos X after the undo
    const char* redoneX;  // after the redo ("" : nothing loaded)
  };
  const Case cases[] = {
      {"unit moved", editor::EditorTool::Units, editor::kEdUnitRadio,
       [&] {
         units::UnitRecord* u = UnitLabelled("P1");
         editor::PushUnitUndo(ed, u, kUndoBefore);
         u->SetObjectPosition(12.5f, 40, -3);
         editor::PushUnitUndo(ed, u, kUndoAfter);
       },
       "10.000", "12.500"},
      {"path point moved with a unit riding on it", editor::EditorTool::Paths, editor::kEdPathRadio,
       [&] {
         units::PathPoint* p = world::FindPathPointByLabel(world, "Ring");
         editor::PushPathUndo(ed, p, kUndoBefore);
         p->SetObjectPosition(-4, 44, 1);
         editor::PushPathUndo(ed, p, kUndoAfter);
         units::UnitRecord* u = UnitLabelled("T1");
         editor::PushUnitUndo(ed, u, kUndoBefore);
         u->SetObjectPosition(-4, 44, 1);
         editor::PushUnitUndo(ed, u, kUndoAfter);
       },
       "0.000", "-4.000"},
      {"map object moved", editor::EditorTool::Map, editor::kEdMapRadio,
       [&] {
         world::MapObject* o = ObjectOf("BARN");
         editor::PushMapObjectUndo(ed, o, kUndoBefore);
         o->SetObjectPosition(41, 1, -9);
         editor::PushMapObjectUndo(ed, o, kUndoAfter);
       },
       "40.000", "41.000"},
      {"map object deleted", editor::EditorTool::Map, editor::kEdMapRadio,
       [&] {
         world::MapObject* o = ObjectOf("BARN");
         editor::PushMapObjectUndo(ed, o, kUndoBefore);
         world::RemoveMapObject(world, o);
       },
       "40.000", "0.000"},
  };
  int step = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(editor::ReadUnitPlacement(ed, "scene.plc"), 1);
    ASSERT_EQ(editor::ReadTerrain(ed, "land.map"), 1);
    editor::SetUndoGroup(ed.undo, ++step);
    c.edit();
    // The user went on in another mode before Ctrl+Z.
    editor::ChooseEditorMode(ed, c.mode == editor::EditorTool::Units ? editor::EditorTool::Map : editor::EditorTool::Units);
    editor::UndoEdit(ed);
    EXPECT_EQ(ed.tool, c.mode);
    EXPECT_TRUE(platform::IsChecked(d, c.radio));
    EXPECT_EQ(field(editor::kEdPosX), c.undoneX);
    const size_t selected = c.mode == editor::EditorTool::Units   ? ed.selection.Units().size()
                            : c.mode == editor::EditorTool::Paths ? ed.selection.PathPoints().size()
                                                           : ed.selection.MapObjects().size();
    EXPECT_EQ(selected, 1u);
    editor::ChooseEditorMode(ed, editor::EditorTool::None);
    editor::RedoEdit(ed);
    EXPECT_EQ(ed.tool, c.mode);
    EXPECT_EQ(field(editor::kEdPosX), c.redoneX);
  }
}

// A scene whose saves are compared byte for byte: units of several kinds
// (one turned by a hair, one bound to a loop), an open path whose on-curve
// point lies off the middle of its links (as a file may place it), a path
// of five points, a loop of six, and a terrain whose first object is the
// ground, with a turn too small to print.
const char* kByteScene =
    "[{ID:\"PLANE\",GROUP:\"AIR\",POS:{x:10.123457,y:50,z:-75.301521},ROT:{x:-0.0000001,y:33.3},LABEL:\"P1\","
    "TEAM:\"RED\",LEVEL:3,OPTION:[\"TARGET\"]},\r\n"
    " {ID:\"TANK\",POS:{x:-5,y:0,z:7},LABEL:\"T1\",TEAM:\"BLUE\",PATH:\"Ring\"},\r\n"
    " {ID:\"TANK\",POS:{x:100,y:0,z:0},LABEL:\"T2\",TEAM:\"BLUE\",PATH:\"Loop\"},\r\n"
    " {ID:\"PLANE\",POS:{x:-40.5,y:80,z:12.25},LABEL:\"P2\"},\r\n"
    " {UNIT_PATH:[{POS:{x:0,y:50,z:0},LABEL:\"Ring\",SCRIPT:`\r\na = 1;`},"
    "{POS:{x:4.7,y:50,z:-75.301521},OPTION:[\"ON_CURVE\"]},{POS:{x:10,y:50,z:0},LABEL:\"End\"}]},\r\n"
    " {UNIT_PATH:[{POS:{x:300,y:0,z:0},LABEL:\"Road\"},{POS:{x:310.3,y:0,z:1},OPTION:[\"ON_CURVE\"]},"
    "{POS:{x:320,y:0,z:0}},{POS:{x:329.9,y:0,z:-1.1},OPTION:[\"ON_CURVE\"]},{POS:{x:340,y:0,z:0}}]},\r\n"
    " {UNIT_PATH:[{POS:{x:100,y:0,z:0},LABEL:\"Loop\"},{POS:{x:110.1,y:0,z:9.7},OPTION:[\"ON_CURVE\"]},"
    "{POS:{x:120,y:0,z:20}},{POS:{x:110.2,y:0,z:30.3},OPTION:[\"ON_CURVE\"]},{POS:{x:100,y:0,z:40}},"
    "{POS:{x:90.4,y:0,z:20.6},OPTION:[\"ON_CURVE\",\"LOOP\"]}]}]\r\n";
const char* kByteMapMaster = "{GROUND:{},HUT:{},BARN:{}}\r\n";
const char* kByteTerrain =
    "[{ID:\"GROUND\",POS:{x:0,y:-1,z:0},ROT:{y:-0.0000001}},{ID:\"HUT\",POS:{x:-75.301521,y:0,z:3.3},ROT:{y:45}},"
    "{ID:\"BARN\",POS:{x:40,y:0,z:-8},SCALE:{x:2,y:1,z:1.5}},{ID:\"HUT\",POS:{x:7,y:0,z:7}}]\r\n";

class EditorUndoSaves : public EditorUndo {
 protected:
  render::CMesh placeholder;  // a unit with a model is one the scene saves
  int group = 1000;

  EditorUndoSaves() {
    sceneText = kByteScene;
    mapMasterText = kByteMapMaster;
    terrainText = kByteTerrain;
  }

  // The placement and terrain files the scene saves as now.
  std::string Saved() {
    for (int slot = 1; slot < world::CountUnitSlots(world); slot++)
      if (units::Unit* u = world::GetUnitAt(world, slot); u && u->type) u->SetObjectModel(&placeholder);
    EXPECT_EQ(world::SaveScene(world, "compare.plc"), 1);
    EXPECT_EQ(world::SaveMapFile(world, "compare.map"), 1);
    return test::ReadFile("compare.plc") + "\n----\n" + test::ReadFile("compare.map");
  }
  // One editor step.
  void Step(const std::function<void()>& edit) {
    editor::SetUndoGroup(ed.undo, ++group);
    edit();
  }
  void UndoAll() {
    for (int guard = 0; ed.undo.cursor > 0 && guard < 1000; guard++) editor::UndoEdit(ed);
    EXPECT_EQ(ed.undo.cursor, 0);
  }
  void RedoAll() {
    for (int guard = 0; size_t(ed.undo.cursor) < ed.undo.records.size() && guard < 1000; guard++)
      editor::RedoEdit(ed);
  }
  units::PathPoint* Labelled(const char* label) { return world::FindPathPointByLabel(world, label); }
  world::MapObject* Object(const char* name, int nth = 0) {
    for (int i = 0; i < world::GetObjectCapacity(world); i++)
      if (world::MapObject* o = world::GetObjectAt(world, i); o && o->definition && o->definition->name == name)
        if (nth-- == 0) return o;
    return nullptr;
  }

  // The editor's own steps, as its modes make them.
  void MoveUnit(const char* label, platform::Vec3 to) {
    units::UnitRecord* u = UnitLabelled(label);
    editor::PushUnitUndo(ed, u, kUndoBefore);
    u->SetObjectPosition(to.x, to.y, to.z);
    editor::PushUnitUndo(ed, u, kUndoAfter);
  }
  void TurnUnit(const char* label, float yaw) {
    units::UnitRecord* u = UnitLabelled(label);
    editor::PushUnitUndo(ed, u, kUndoBefore);
    platform::Vec3 a = u->GetObjectAngles();
    u->SetObjectAngles(a.x, a.y + yaw, a.z);
    editor::PushUnitUndo(ed, u, kUndoAfter);
  }
  // A point dropped elsewhere: the chain is re-centred after the move.
  void MovePoint(units::PathPoint* p, platform::Vec3 to) {
    editor::PushPathUndo(ed, p, kUndoBefore);
    p->SetObjectPosition(to.x, to.y, to.z);
    editor::PushPathUndo(ed, p, kUndoAfter);
    editor::RecentreChain(ed, p);
  }
  void MoveObject(world::MapObject* o, platform::Vec3 to, float yaw) {
    editor::PushMapObjectUndo(ed, o, kUndoBefore);
    o->SetObjectPosition(to.x, to.y, to.z);
    platform::Vec3 a = o->GetObjectAngles();
    o->SetObjectAngles(a.x, a.y + yaw, a.z);
    editor::PushMapObjectUndo(ed, o, kUndoAfter);
    world::BuildSpatialTree(world);
  }
  void DeleteObject(world::MapObject* o) {
    editor::PushMapObjectUndo(ed, o, kUndoBefore);
    world::RemoveMapObject(world, o);
    world::BuildSpatialTree(world);
  }
};

// Every kind of step, alone and all in turn: undone to the start, the scene
// saves byte for byte as it did when it was opened; redone to the end, as
// it did after the steps; and again. Objects made again stand where they
// stood in their pools (the ground stays the terrain's first object, a loop
// starts where it started), at the very values recorded (no on-curve point
// worked out again amid its links).
TEST_F(EditorUndoSaves, UndoneToTheStartASceneSavesAsItWasOpened) {
  struct Case {
    const char* what;
    std::function<void()> steps;
  };
  auto unitSteps = [&] {
    Step([&] { MoveUnit("P1", {11, 52.5f, -70.25f}); });
    Step([&] { TurnUnit("P2", 0.25f); });
    Step([&] { editor::RecordAndDeleteUnit(ed, UnitLabelled("P1")); });
    Step([&] {
      units::UnitType* tank = units::FindUnitTypeByKey(*world.unitDatabase, "TANK");
      units::Unit* u = world::PutUnit(world, "RED", tank, 2, "New", 0, {3, 0, 3}, {0, 0.5f, 0}, nullptr);
      editor::PushUnitUndo(ed, u, kUndoAfter);
    });
    Step([&] { editor::RecordAndDeleteUnit(ed, UnitLabelled("T1")); });
  };
  auto pathSteps = [&] {
    Step([&] { MovePoint(Labelled("End"), {14.5f, 51, 3.25f}); });
    Step([&] { MovePoint(Labelled("Road"), {297.7f, 0.5f, -2}); });
    // The middle control point of a five-point path: the path is cut down
    // to three points about it.
    Step([&] { editor::DeletePathPoint(ed, Labelled("Road")->next->next); });
  };
  // A unit dropped on a path's labelled point is bound to it, and the unit
  // already bound there (read standing off the point) is stood on it too.
  auto droppedOnPath = [&] {
    Step([&] {
      units::UnitRecord* u = UnitLabelled("P2");
      editor::PushUnitUndo(ed, u, kUndoBefore);
      platform::Vec3 at = Labelled("Ring")->GetObjectPosition();
      u->SetObjectPosition(at.x, at.y, at.z);
      ASSERT_EQ(editor::BindUnitToPathAt(ed, u), Labelled("Ring"));
      editor::PushUnitUndo(ed, u, kUndoAfter);
    });
  };
  auto loopDeleted = [&] { Step([&] { editor::DeletePathPoint(ed, Labelled("Loop")); }); };
  auto endDeleted = [&] { Step([&] { editor::DeletePathPoint(ed, Labelled("End")); }); };
  auto pathsJoined = [&] {
    // Ring's end dropped on Road's start: the two paths become one.
    Step([&] {
      units::PathPoint* end = Labelled("End");
      MovePoint(end, Labelled("Road")->GetObjectPosition());
      ASSERT_NE(editor::JoinPathEnds(ed, end), nullptr);
    });
  };
  auto everything = [&] { editor::MoveRotateAll(ed, {3.5f, -1, 2.25f}, {0.1f, 0.7f, -0.2f}); };
  auto mapSteps = [&] {
    Step([&] { MoveObject(Object("GROUND"), {0.5f, -1, 0.25f}, 0.125f); });
    Step([&] { DeleteObject(Object("HUT")); });
    Step([&] {
      world::MapObject* o = world::CreateMapObjectByName(world, {-30, 0, 30}, {0, 1, 0}, "BARN");
      editor::PushMapObjectUndo(ed, o, kUndoAfter);
    });
    Step([&] { MoveObject(Object("HUT"), {8, 0, 8.5f}, -0.5f); });
  };
  const Case cases[] = {
      {"units moved, turned, deleted and placed", unitSteps},
      {"path points moved and a middle point deleted", pathSteps},
      {"a unit dropped on a path point", droppedOnPath},
      {"a loop deleted", loopDeleted},
      {"a path's end deleted", endDeleted},
      {"two paths joined", pathsJoined},
      {"everything moved and turned", [&] { Step(everything); }},
      {"map objects moved, deleted and placed", mapSteps},
      {"all of it in turn",
       [&] {
         Step(everything);
         droppedOnPath();
         unitSteps();
         pathSteps();
         mapSteps();
         loopDeleted();
         pathsJoined();
         Step(everything);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(editor::ReadUnitPlacement(ed, "scene.plc"), 1);
    ASSERT_EQ(editor::ReadTerrain(ed, "land.map"), 1);
    const std::string opened = Saved();
    c.steps();
    const std::string edited = Saved();
    ASSERT_NE(edited, opened);
    UndoAll();
    EXPECT_EQ(Saved(), opened);
    RedoAll();
    EXPECT_EQ(Saved(), edited);
    UndoAll();
    EXPECT_EQ(Saved(), opened);
  }
}

// Undo of a step that takes a point away and makes it again (every move is
// one) leaves the script file an outside editor has open for it: the point
// still stands, and its file stays its own. A point a redo takes away for
// good loses its file, as a deleted point does.
TEST_F(EditorUndoSaves, UndoKeepsTheScriptFileOfAPointThatStillStands) {
  units::PathPoint* ring = Labelled("Ring");
  std::string why;
  ASSERT_NE(units::WriteEventScriptFile(*ring, editor::kPathScriptFolder, 0, &why), nullptr) << why;
  const std::string name = ring->fileName;
  auto there = [&] { return platform::PathExists(platform::ResolvePath(name).c_str()); };
  ASSERT_TRUE(there());

  Step([&] { editor::MoveRotateAll(ed, {5, 0, 5}, {0, 0.5f, 0}); });
  editor::UndoEdit(ed);
  EXPECT_TRUE(there());
  EXPECT_EQ(Labelled("Ring")->fileName, name);
  editor::RedoEdit(ed);
  EXPECT_TRUE(there());
  EXPECT_EQ(Labelled("Ring")->fileName, name);
  // The file is still the point's: the check for an outside change sees it.
  ASSERT_NE(Labelled("Ring"), nullptr);
  EXPECT_EQ(units::IsEventScriptFileNewer(*Labelled("Ring")), 0);

  // A deletion redone takes the point for good, and its file with it.
  editor::UndoEdit(ed);
  Step([&] { editor::DeletePathPoint(ed, Labelled("Ring")); });
  EXPECT_FALSE(there());
  editor::UndoEdit(ed);
  ASSERT_NE(Labelled("Ring"), nullptr);
  ASSERT_NE(units::WriteEventScriptFile(*Labelled("Ring"), editor::kPathScriptFolder, 0, &why), nullptr) << why;
  editor::RedoEdit(ed);
  EXPECT_EQ(Labelled("Ring"), nullptr);
  EXPECT_FALSE(there());
}

// A save of a save is the first save byte for byte, whatever the numbers:
// a turn too small to print (written as no turn, since "-0.000000" reads
// back as none and the next save would leave it out), negative zero (and a
// position too small to print: both written as 0, without a minus), large
// values and values with more decimals than a file holds. A map object's
// own scale that prints as its definition's (0.9999999 as 1.000000) is
// left out as such a turn is: it reads back as the definition's.
TEST_F(EditorUndoSaves, ASaveOfASaveIsTheFirstSave) {
  struct Case {
    const char* what;
    const char* pos;
    const char* rot;
    bool turned;  // a turn is written at all
    const char* scale;
    bool scaled;  // a scale of its own is written
  };
  const Case cases[] = {
      {"tiny", "x:-0.0000001,y:0.0000004,z:-0.0000005", "x:-0.0000001,y:0.0000004,z:-0.0000003", false,
       "x:0.9999999,y:1.0000001,z:1.0000004", false},
      {"negative zero", "x:-0,y:-0.0,z:0", "x:-0,y:-0.0,z:-0.000000", false, "x:1,y:1.0,z:0.99999996", false},
      {"large", "x:1000000000000000000000000000000.0,y:-340000000000000000000000000000000000000.0,z:123456789.0",
       "x:10000000000.0,y:-720.5,z:359.99999", true, "x:3000000000.0,y:1,z:123456789.0",
       true},
      {"many decimals", "x:-75.30152134,y:0.123456789,z:7.7777777", "x:12.3456789,y:-0.0000049,z:0.0000051", true,
       "x:0.9999996,y:1.0000006,z:0.33333334", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string unit = std::string("[{ID:\"PLANE\",POS:{") + c.pos + "},ROT:{" + c.rot + "}}]\r\n";
    const std::string object =
        std::string("[{ID:\"HUT\",POS:{") + c.pos + "},ROT:{" + c.rot + "},SCALE:{" + c.scale + "}}]\r\n";
    test::WriteFile("odd.plc", unit);
    test::WriteFile("odd.map", object);
    ASSERT_EQ(editor::ReadUnitPlacement(ed, "odd.plc"), 1);
    ASSERT_EQ(editor::ReadTerrain(ed, "odd.map"), 1);
    const std::string first = Saved();
    test::WriteFile("odd.plc", test::ReadFile("compare.plc"));
    test::WriteFile("odd.map", test::ReadFile("compare.map"));
    ASSERT_EQ(editor::ReadUnitPlacement(ed, "odd.plc"), 1);
    ASSERT_EQ(editor::ReadTerrain(ed, "odd.map"), 1);
    EXPECT_EQ(Saved(), first);
    EXPECT_EQ(first.find("ROT") != std::string::npos, c.turned) << first;
    EXPECT_EQ(first.find("SCALE") != std::string::npos, c.scaled) << first;
    // A zero, negative or too small for six decimals, is written as 0.
    EXPECT_EQ(first.find("-0.000000"), std::string::npos) << first;
  }
}

}  // namespace
