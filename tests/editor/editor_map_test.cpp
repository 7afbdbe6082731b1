// editor_map_test.cpp -- the Map Editor driven through the editor's step
// with the window's key and mouse words, from the reset camera (one ground
// unit per virtual pixel): placing with the connection point snap, selecting,
// dragging, deleting a child's top object, Apply, and the random fill with a
// fixed seed (inside the area, no overlaps, scales within bounds, coverage
// within one object of its share, undone in one step).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/core_public.h"
#include "editor/editor_local.h"
#include "platform/platform_ui.h"
#include "render/render_public.h"
#include "editor_test_hands.h"
#include "test_support.h"
#include "units/units_services.h"
#include "world/world_local.h"
#include "world/world_map.h"
#include "world/world_scene_files.h"
#include "units/units_record.h"

namespace {

using editor::EditorKey;
using platform::Vec3;

constexpr int32_t kDown = editor::kEditorPressed | editor::kEditorHeld;

// A ground plate whose top lies at y = 1, a runway 2 thick (ground too),
// a hut 20 across with connection points on its left and right faces, a
// crate 10 across, and a yard with a crate placed on it as its child.
const char* kMapMaster =
    "{GROUND:{MODEL_FILE:\"box.x\",ATTRIBUTE:[\"GROUND\"],SCALE:{x:600,y:1,z:600}},"
    "RUNWAY:{MODEL_FILE:\"box.x\",ATTRIBUTE:[\"GROUND\"],SCALE:{x:40,y:1,z:10}},"
    "HUT:{MODEL_FILE:\"box.x\",SCALE:{x:10,y:10,z:10},CONNECTION_POS:[{x:1,y:0,z:0},{x:-1,y:0,z:0}]},"
    "CRATE:{MODEL_FILE:\"box.x\",SCALE:{x:5,y:5,z:5}},"
    "YARD:{MODEL_FILE:\"box.x\",SCALE:{x:10,y:1,z:10},CHILD:[{ID:\"CRATE\",POS:{x:0,y:2,z:0}}]}}\r\n";
const char* kTerrain = "[{ID:\"GROUND\",POS:{x:0,y:0,z:0}}]\r\n";

class EditorMap : public ::testing::Test, protected test::EditorHands {
 protected:
  test::ScopedWorkFolder work;
  test::MessageBoxRecorder boxes;
  std::unique_ptr<core::LogSystem> log = std::make_unique<core::LogSystem>("system.log", core::kLogInfo);
  core::FilePackageTable packages;
  render::GraphicsSystem gs;  // no device: models for the pick and the casts
  world::GameWorld world;
  editor::EditorState ed;
  int editMode = 1;

  void SetUp() override {
    world.log = log.get();
    world.editorMode = &editMode;
    gs.log = log.get();
    gs.packages = &packages;
    const char* root = std::getenv("TKW4_SOURCE_DIR");
    test::WriteFile("box.x", test::ReadFile(std::string(root ? root : ".") + "/tests/render/data/box.x"));
    test::WriteFile("maps.txt", kMapMaster);
    test::WriteFile("land.map", kTerrain);
    editor::InitEditor(ed, world, nullptr);
    world.graphics = &gs;
    script::ScriptEngine& se = world.scriptEngine;
    ASSERT_EQ(se.LoadScriptMemory("extern object __maps=\r\n#include \"maps.txt\"\r\n;\r\n", "maps"), 1);
    ASSERT_EQ(world::load_map_master(world, script::FollowRefer(se.FindGlobal("__maps"))->data.array), 1);
    ASSERT_EQ(editor::ReadTerrain(ed, "land.map"), 1);
    Attach(ed);
    editor::ChooseEditorMode(ed, editor::EditorTool::Map);
    ed.edit.modelNames = {"HUT"};
    MoveTo(512, 384);
    Step();
  }
  void TearDown() override {
    world.ResetWorld();
    world.graphics = nullptr;
  }

  static int PixelX(float x) { return 512 + int(std::lround(x)); }
  static int PixelY(float z) { return 384 - int(std::lround(z)); }
  void Click(float x, float z, EditorKey button = EditorKey::MouseLeft, bool ctrl = false) {
    if (ctrl) Press(EditorKey::Ctrl);
    MoveTo(PixelX(x), PixelY(z));
    Step();
    Press(button);
    Step();
    Release(button);
    Step();
    if (ctrl) {
      Release(EditorKey::Ctrl);
      Step();
    }
  }
  void Drag(float x0, float z0, float x1, float z1, EditorKey modifier = EditorKey::Count) {
    if (modifier != EditorKey::Count) Press(modifier);
    MoveTo(PixelX(x0), PixelY(z0));
    Step();
    Press(EditorKey::MouseLeft);
    Step();
    for (int i = 1; i <= 4; i++) {
      MoveTo(PixelX(x0 + (x1 - x0) * float(i) / 4.0f), PixelY(z0 + (z1 - z0) * float(i) / 4.0f));
      Step();
    }
    Release(EditorKey::MouseLeft);
    Step();
    if (modifier != EditorKey::Count) {
      Release(modifier);
      Step();
    }
  }

  // The placed objects of a definition, top objects or all.
  std::vector<world::MapObject*> Objects(const char* name, bool topOnly = true) {
    std::vector<world::MapObject*> out;
    for (int i = 0; i < world::GetObjectCapacity(world); i++)
      if (world::MapObject* o = world::GetObjectAt(world, i);
          o && o->definition && o->definition->name == name && (!topOnly || !o->parentObject))
        out.push_back(o);
    return out;
  }
  // Every placed object as text, for comparing before and after undo.
  std::vector<std::string> Scene() {
    std::vector<std::string> lines;
    for (int i = 0; i < world::GetObjectCapacity(world); i++) {
      world::MapObject* o = world::GetObjectAt(world, i);
      if (!o) continue;
      const Vec3 p = o->GetObjectPosition(), a = o->GetObjectAngles(), s = o->GetObjectScale();
      char line[256];
      std::snprintf(line, sizeof line, "%s %d (%.3f %.3f %.3f) (%.4f %.4f %.4f) (%.3f %.3f %.3f)",
                    o->definition ? o->definition->name.c_str() : "-", o->parentObject ? 1 : 0, double(p.x),
                    double(p.y), double(p.z), double(a.x), double(a.y), double(a.z), double(s.x), double(s.y),
                    double(s.z));
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
};

void ExpectNear(const Vec3& got, const Vec3& want, float within = 0.01f) {
  EXPECT_NEAR(got.x, want.x, within);
  EXPECT_NEAR(got.y, want.y, within);
  EXPECT_NEAR(got.z, want.z, within);
}

// A click on the ground places the chosen model there, selected alone; a
// second click within 25 of the first's connection point meets it face to
// face; far from it, none is taken. Each placement is one undo step.
TEST_F(EditorMap, AClickPlacesAndSnapsToAConnectionPointNearby) {
  Click(0, 0);
  ASSERT_EQ(Objects("HUT").size(), 1u);
  world::MapObject* first = Objects("HUT")[0];
  ExpectNear(first->GetObjectPosition(), {0, 1, 0});
  EXPECT_TRUE(world::IsInSpatialTree(world, first));
  EXPECT_EQ(ed.files.terrainModified, 1);
  ASSERT_EQ(ed.selection.MapObjects().size(), 1u);
  EXPECT_EQ(ed.selection.MapObjects()[0], first);

  // Its right face is at x = 10: a hut clicked at 43 would stand 3 short
  // of meeting it (its left face at 33... 23 away from 10) and snaps.
  Click(43, 0);
  world::MapObject* second = ed.selection.MapObjects().at(0);
  ASSERT_NE(second, first);
  ExpectNear(second->GetObjectPosition(), {20, 1, 0});

  Click(150, 0);
  world::MapObject* far = ed.selection.MapObjects().at(0);
  ExpectNear(far->GetObjectPosition(), {150, 1, 0}, 0.5f);

  // Without the snap the click's point stands.
  ed.edit.connectionPoint = 0;
  Click(-33, 0);
  ExpectNear(ed.selection.MapObjects().at(0)->GetObjectPosition(), {-33, 1, 0}, 0.5f);
  EXPECT_EQ(Objects("HUT").size(), 4u);

  editor::UndoEdit(ed);
  editor::UndoEdit(ed);
  EXPECT_EQ(Objects("HUT").size(), 2u);
}

// A click selects a hut, a drag moves it (recorded as one step), a
// right click on the ground plate's child-bearing yard's crate deletes the
// yard with its crate, and undo brings both back.
TEST_F(EditorMap, SelectDragAndDeleteTheTopObjectOfAChild) {
  world::MapObject* hut = world::CreateMapObjectByName(world, {-100, 1, 0}, {}, "HUT");
  world::MapObject* yard = world::CreateMapObjectByName(world, {100, 1, 0}, {}, "YARD");
  ASSERT_TRUE(hut && yard);
  world::BuildSpatialTree(world);
  ASSERT_EQ(Objects("CRATE", false).size(), 1u);
  const std::vector<std::string> before = Scene();

  Click(-100, 0);
  ASSERT_EQ(ed.selection.MapObjects().size(), 1u);
  EXPECT_EQ(ed.selection.MapObjects()[0], hut);
  Drag(-100, 0, -60, 40);
  ExpectNear(hut->GetObjectPosition(), {-60, 1, 40}, 2.0f);
  ExpectNear(ed.edit.position, hut->GetObjectPosition());

  // The crate on the yard is hit first; its top object goes, crate and all.
  Click(100, 0, EditorKey::MouseRight);
  EXPECT_TRUE(Objects("YARD").empty());
  EXPECT_TRUE(Objects("CRATE", false).empty());
  EXPECT_TRUE(ed.selection.MapObjects().empty());

  editor::UndoEdit(ed);
  ASSERT_EQ(Objects("YARD").size(), 1u);
  EXPECT_EQ(Objects("CRATE", false).size(), 1u);
  editor::UndoEdit(ed);
  EXPECT_EQ(Scene(), before);
}

// A piece of ground dragged sideways keeps its height: the cursor looks
// through what is being dragged, so it finds the ground below, not the
// piece's own top (which would lift it by its thickness at every step).
// Once let go, the cursor sees the piece again.
TEST_F(EditorMap, ADraggedPieceOfGroundStaysAtItsHeight) {
  // Laid into the plate as a runway model lies on the ground: its origin
  // at the ground's top, its top 1 above.
  world::MapObject* runway = world::CreateMapObjectByName(world, {-100, 1, 0}, {}, "RUNWAY");
  ASSERT_NE(runway, nullptr);
  world::BuildSpatialTree(world);
  // Ground is picked as the second candidate: Ctrl+click selects it.
  Click(-100, 0, EditorKey::MouseLeft, true);
  ASSERT_EQ(ed.selection.MapObjects().size(), 1u);
  ASSERT_EQ(ed.selection.MapObjects()[0], runway);
  for (int drag = 0; drag < 2; drag++) {
    const float x0 = -100.0f + 40.0f * float(drag), x1 = x0 + 40.0f;
    Drag(x0, 0, x1, 30);
    const Vec3 at = runway->GetObjectPosition();
    EXPECT_NEAR(at.y, 1.0f, 1e-3f) << "drag " << drag;
    EXPECT_NEAR(at.x, x1, 0.5f) << "drag " << drag;
    EXPECT_NEAR(at.z, 30.0f, 0.5f) << "drag " << drag;
    // Moved back to where the next drag begins (z 0).
    Drag(x1, 30, x1, 0);
    EXPECT_NEAR(runway->GetObjectPosition().y, 1.0f, 1e-3f) << "drag " << drag;
  }
  Step();
  EXPECT_EQ(ed.view.objectUnder[1], runway);
  EXPECT_NEAR(ed.view.cursor.y, 2.0f, 1e-3f);
}

// Apply: the one selected object takes the dialog's pose and scale, or
// another model in its stead; with two selected a box says no.
TEST_F(EditorMap, ApplyChangesTheOneSelectedObject) {
  world::MapObject* hut = world::CreateMapObjectByName(world, {0, 1, 0}, {}, "HUT");
  world::MapObject* other = world::CreateMapObjectByName(world, {50, 1, 0}, {}, "HUT");
  ASSERT_EQ(editor::SelectMapObject(ed, hut, 0), 1);
  EXPECT_EQ(ed.edit.model, hut->definition);
  ed.edit.position = {5, 6, 7};
  ed.edit.scale = {2, 3, 4};
  EXPECT_EQ(editor::ApplyDialogToMapObjects(ed), 1);
  ExpectNear(hut->GetObjectPosition(), {5, 6, 7});
  ExpectNear(hut->GetObjectScale(), {2, 3, 4});

  ed.edit.model = world::FindMapDefinition(world, "CRATE");
  EXPECT_EQ(editor::ApplyDialogToMapObjects(ed), 1);
  EXPECT_EQ(Objects("HUT").size(), 1u);
  ASSERT_EQ(Objects("CRATE").size(), 1u);
  ExpectNear(Objects("CRATE")[0]->GetObjectPosition(), {5, 6, 7});

  editor::SelectMapObject(ed, other, 1);
  EXPECT_EQ(editor::ApplyDialogToMapObjects(ed), 0);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

struct FillCase {
  const char* what;
  int coverage;
  int variation;
  float x0, z0, x1, z1;
};

// A fill with a fixed seed: every object inside the area, none overlapping
// another, the scales within bounds, the coverage reached within one
// object (or the 200 tries spent), the same again from the same seed, and
// all of it undone in one step.
TEST_F(EditorMap, RandomFillKeepsInsideWithoutOverlapsAndRepeatsFromItsSeed) {
  const FillCase cases[] = {
      {"a square at 30%", 30, 0, -50, -50, 50, 50},
      {"drawn right to left, varied scale", 30, 1, 80, 30, -20, -30},
      {"a narrow strip at 100%", 100, 1, 0, 0, 40, 200},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> before = Scene();
    ed.edit.modelNames = {"CRATE"};
    ed.edit.coverage = c.coverage;
    ed.edit.scaleVariation = c.variation;
    // The fill takes the edit scale (the crate's own is 5 too).
    ed.edit.scale = {5, 5, 5};
    ed.view.areaStart = {c.x0, 1, c.z0};
    ed.view.areaEnd = {c.x1, 1, c.z1};
    world.random.Seed(1234);
    editor::SetUndoGroup(ed.undo, 9000 + c.coverage);
    const int placed = editor::FillAreaAtRandom(ed);
    const std::vector<world::MapObject*> crates = Objects("CRATE");
    ASSERT_EQ(int(crates.size()), placed);
    ASSERT_GT(placed, 0);

    const float lx = std::min(c.x0, c.x1), hx = std::max(c.x0, c.x1);
    const float lz = std::min(c.z0, c.z1), hz = std::max(c.z0, c.z1);
    float covered = 0.0f, largest = 0.0f;
    for (world::MapObject* o : crates) {
      o->worldBoxValid = 0;
      Vec3 hi{}, lo{};
      o->GetObjectWorldBounds(&hi, &lo, nullptr);
      EXPECT_GE(lo.x, lx - 0.01f);
      EXPECT_LE(hi.x, hx + 0.01f);
      EXPECT_GE(lo.z, lz - 0.01f);
      EXPECT_LE(hi.z, hz + 0.01f);
      // Set on the ground plate's top.
      EXPECT_NEAR(o->GetObjectPosition().y, 1.0f, 0.01f);
      const Vec3 s = o->GetObjectScale();
      for (float axis : {s.x, s.y, s.z}) {
        if (c.variation) {
          EXPECT_GE(axis, 0.8f * 5.0f - 1e-3f);
          EXPECT_LE(axis, 1.2f * 5.0f + 1e-3f);
        } else {
          EXPECT_EQ(axis, 5.0f);
        }
      }
      const float area = (hi.x - lo.x) * (hi.z - lo.z);
      covered += area;
      largest = std::max(largest, area);
    }
    for (size_t i = 0; i < crates.size(); i++)
      for (size_t j = i + 1; j < crates.size(); j++) {
        Vec3 ahi{}, alo{}, bhi{}, blo{};
        crates[i]->GetObjectWorldBounds(&ahi, &alo, nullptr);
        crates[j]->GetObjectWorldBounds(&bhi, &blo, nullptr);
        const bool apart = ahi.x <= blo.x + 1e-3f || bhi.x <= alo.x + 1e-3f || ahi.z <= blo.z + 1e-3f ||
                           bhi.z <= alo.z + 1e-3f;
        EXPECT_TRUE(apart) << i << " and " << j;
      }
    const float share = (hx - lx) * (hz - lz) * float(c.coverage) / 100.0f;
    EXPECT_LE(covered, share + largest + 1e-2f);
    if (c.coverage < 100) {
      EXPECT_GT(covered, share);
    }
    EXPECT_EQ(ed.files.terrainModified, 1);

    // The same seed repeats the fill exactly.
    const std::vector<std::string> filled = Scene();
    editor::UndoEdit(ed);
    EXPECT_EQ(Scene(), before);
    world.random.Seed(1234);
    editor::SetUndoGroup(ed.undo, 9100 + c.coverage);
    EXPECT_EQ(editor::FillAreaAtRandom(ed), placed);
    EXPECT_EQ(Scene(), filled);
    editor::UndoEdit(ed);
    EXPECT_EQ(Scene(), before);
  }
}

// The fill through the editor's step: a Shift+drag over the ground.
TEST_F(EditorMap, AShiftDragFillsTheArea) {
  ed.edit.modelNames = {"CRATE"};
  ed.edit.scale = {5, 5, 5};
  Drag(-50, -50, 50, 50, EditorKey::Shift);
  const std::vector<world::MapObject*> crates = Objects("CRATE");
  EXPECT_FALSE(crates.empty());
  for (world::MapObject* o : crates) {
    EXPECT_GE(o->GetObjectPosition().x, -50.0f);
    EXPECT_LE(o->GetObjectPosition().x, 50.0f);
  }
  EXPECT_TRUE(Objects("HUT").empty());
}

// Move-and-rotate-all carries a yard with its child crate once (the child
// keeps its place on the yard), marks both files changed, leaves the tree
// built, and one undo puts everything back.
TEST_F(EditorMap, MoveRotateAllCarriesTopObjectsOnceAndUndoesInOneStep) {
  // A tank whose definition hangs a turret under it.
  test::WriteFile("master.txt",
                  "{TANK:{NAME:\"Tank\",MODEL_FILE:\"box.x\",CHILD:[{ID:\"TURRET\",POS:{x:0,y:3,z:0},"
                  "LABEL:\"Turret\"}]},TURRET:{NAME:\"Turret\",MODEL_FILE:\"box.x\"}}\r\n");
  script::ScriptEngine& se = world.scriptEngine;
  ASSERT_EQ(se.LoadScriptMemory("extern object __master=\r\n#include \"master.txt\"\r\n;\r\n", "master"), 1);
  ASSERT_EQ(world::load_unit_master(world, script::FollowRefer(se.FindGlobal("__master"))->data.array), 1);
  units::UnitType* tank = units::FindUnitTypeByKey(*world.unitDatabase, "TANK");
  units::UnitRecord* hull = Record(world::PutUnit(world, "Friend", tank, 0, "Hull", 0, {0, 1, 20}, {}, nullptr));
  ASSERT_NE(hull, nullptr);
  units::UnitRecord* turret = nullptr;
  for (int slot = 1; slot < world::CountUnitSlots(world); slot++)
    if (units::UnitRecord* u = Record(world::GetUnitAt(world, slot)); u && u->type && u->parent == hull) turret = u;
  ASSERT_NE(turret, nullptr);
  auto units = [&] {
    std::vector<std::string> lines;
    for (int slot = 1; slot < world::CountUnitSlots(world); slot++)
      if (units::UnitRecord* u = Record(world::GetUnitAt(world, slot)); u && u->type) {
        const Vec3 p = u->GetObjectPosition(), a = u->GetObjectAngles();
        char line[200];
        std::snprintf(line, sizeof line, "%s (%.3f %.3f %.3f) (%.4f %.4f %.4f)", units::GetUnitLabel(*u),
                      double(p.x), double(p.y), double(p.z), double(a.x), double(a.y), double(a.z));
        lines.push_back(line);
      }
    return lines;
  };
  const std::vector<std::string> unitsBefore = units();

  world::MapObject* yard = world::CreateMapObjectByName(world, {10, 1, 0}, {}, "YARD");
  ASSERT_NE(yard, nullptr);
  world::BuildSpatialTree(world);
  world::MapObject* crate = Objects("CRATE", false).at(0);
  const Vec3 crateBefore = crate->GetObjectWorldPosition();
  const std::vector<std::string> before = Scene();
  ed.files.placementModified = ed.files.terrainModified = 0;
  editor::SetUndoGroup(ed.undo, 7777);

  EXPECT_GT(editor::MoveRotateAll(ed, {100, 0, 0}, {0, 1.5707964f, 0}), 0);
  // Yaw a quarter turn about the origin, then 100 along x: the yard's
  // (10, 1, 0) goes to (100, 1, -10) or (100, 1, 10) by the turn's sense;
  // the crate stays 2 above it, not carried a second time.
  EXPECT_NEAR(yard->GetObjectPosition().x, 100.0f, 0.01f);
  EXPECT_NEAR(std::fabs(yard->GetObjectPosition().z), 10.0f, 0.01f);
  EXPECT_EQ(crate->GetObjectPosition().x, 0.0f);  // its place on the yard
  const Vec3 crateAfter = crate->GetObjectWorldPosition();
  EXPECT_NEAR(crateAfter.x, yard->GetObjectWorldPosition().x, 0.01f);
  EXPECT_NEAR(crateAfter.z, yard->GetObjectWorldPosition().z, 0.01f);
  EXPECT_NE(crateAfter.x, crateBefore.x);
  // The hull turned and moved; the turret keeps its place on it.
  EXPECT_NEAR(hull->GetObjectPosition().x, 100.0f + 20.0f * (yard->GetObjectPosition().z > 0 ? -1.0f : 1.0f), 0.01f);
  EXPECT_NEAR(hull->GetObjectPosition().z, 0.0f, 0.01f);
  EXPECT_NEAR(std::fabs(hull->GetObjectAngles().y), 1.5707964f, 1e-3f);
  ExpectNear(turret->GetObjectPosition(), {0, 3, 0});
  EXPECT_EQ(turret->GetObjectAngles().y, 0.0f);
  EXPECT_EQ(ed.files.placementModified, 1);
  EXPECT_EQ(ed.files.terrainModified, 1);
  Vec3 hit{};
  EXPECT_EQ(world::RayCastMapObjects(world, {100, 50, yard->GetObjectPosition().z},
                                     {100, -50, yard->GetObjectPosition().z}, world::kMapFilterOthers, &hit, nullptr)
                ? 1
                : 0,
            1);

  editor::UndoEdit(ed);
  EXPECT_EQ(Scene(), before);
  EXPECT_EQ(units(), unitsBefore);
}

// A move or turn of everything, or of the selection by the keys or Tab,
// whose result would leave the floats is refused with a box and moves
// nothing (a position at infinity turns to NaN at the next turn and was
// saved as 0): a second move by 3e38, a turn that carries (3e38, 3e38)
// past the limit, a Shift+key move at a huge scale, a Tab onto a grid too
// fine for the position. A move that stays in range still goes.
TEST_F(EditorMap, AMoveOrTurnPastTheFloatsIsRefusedWithABoxAndMovesNothing) {
  world::MapObject* hut = world::CreateMapObjectByName(world, {10, 1, 0}, {}, "HUT");
  ASSERT_NE(hut, nullptr);
  world::BuildSpatialTree(world);
  const std::string refusal = core::Sjis("移動・回転の結果が数値の範囲を超えるため、移動しません。");
  auto expectRefused = [&](const char* what, const std::function<void()>& act) {
    SCOPED_TRACE(what);
    const std::vector<std::string> before = Scene();
    const size_t boxesBefore = boxes.Boxes().size();
    const auto undoBefore = ed.undo.cursor;
    act();
    EXPECT_EQ(Scene(), before);
    ASSERT_EQ(boxes.Boxes().size(), boxesBefore + 1);
    EXPECT_EQ(boxes.Boxes().back().text, refusal);
    EXPECT_EQ(ed.undo.cursor, undoBefore);
  };

  EXPECT_GT(editor::MoveRotateAll(ed, {3e38f, 0, 3e38f}, {}), 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_NEAR(hut->GetObjectPosition().x, 3e38f, 1e32f);
  expectRefused("a second move", [&] { EXPECT_EQ(editor::MoveRotateAll(ed, {3e38f, 0, 0}, {}), 0); });
  expectRefused("a turn", [&] { EXPECT_EQ(editor::MoveRotateAll(ed, {}, {0, 0.7853982f, 0}), 0); });
  expectRefused("a turn back", [&] { EXPECT_EQ(editor::MoveRotateAll(ed, {}, {0, -0.7853982f, 0}), 0); });
  for (int i = 0; i < world::GetObjectCapacity(world); i++)
    if (world::MapObject* o = world::GetObjectAt(world, i)) {
      const Vec3 p = o->GetObjectPosition();
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
    }

  editor::SelectMapObject(ed, hut, 0);
  world.SetSystemScale(1e37f);
  expectRefused("Shift and a key", [&] {
    StepWithShift(EditorKey::Left);
  });
  world.SetSystemScale(0.001f);
  expectRefused("Tab", [&] {
    Press(EditorKey::Tab);
    Step();
    Release(EditorKey::Tab);
    Step();
  });
  // Back in range, the same keys move it.
  world.SetSystemScale(1);
  editor::MoveRotateAll(ed, {-3e38f, 0, -3e38f}, {});
  const Vec3 at = hut->GetObjectPosition();
  Press(EditorKey::Left);
  Step();
  Release(EditorKey::Left);
  Step();
  EXPECT_NE(hut->GetObjectPosition().x, at.x);
}

// The dialog: its fields start at 0; Apply with Ry 90 and X 100 carries
// the scene as the call does; Cancel carries nothing. The edit dialog then
// shows the selected object where the move left it (its Apply takes what
// is shown).
TEST_F(EditorMap, TheMoveRotateAllDialogAppliesItsFieldsOrCancels) {
  world::MapObject* hut = world::CreateMapObjectByName(world, {10, 1, 0}, {}, "HUT");
  ASSERT_NE(hut, nullptr);
  ASSERT_EQ(editor::OpenEditDialog(ed), 1);
  editor::ChooseEditorMode(ed, editor::EditorTool::Map);
  editor::SelectMapObject(ed, hut, 0);
  platform::Dialog* d = platform::CreateDialog(editor::kMoveRotateAllResource, editor::MoveRotateAllDialogProc, &ed,
                                               nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(platform::GetControlText(d, 1107), "0.000");
  ASSERT_TRUE(platform::UserTypeText(d, 1103, "100"));
  ASSERT_TRUE(platform::UserPress(d, 2));
  EXPECT_EQ(platform::GetDialogResult(d), 0);
  ExpectNear(hut->GetObjectPosition(), {10, 1, 0});
  platform::DestroyDialog(d);

  d = platform::CreateDialog(editor::kMoveRotateAllResource, editor::MoveRotateAllDialogProc, &ed, nullptr);
  ASSERT_TRUE(platform::UserTypeText(d, 1103, "100"));
  ASSERT_TRUE(platform::UserTypeText(d, 1107, "90"));
  ASSERT_TRUE(platform::UserPress(d, 1));
  EXPECT_EQ(platform::GetDialogResult(d), 1);
  EXPECT_NEAR(hut->GetObjectPosition().x, 100.0f, 0.01f);
  EXPECT_NEAR(std::fabs(hut->GetObjectPosition().z), 10.0f, 0.01f);
  EXPECT_NEAR(std::fabs(hut->GetObjectAngles().y), 1.5707964f, 1e-3f);
  platform::DestroyDialog(d);
  const Vec3 at = hut->GetObjectPosition();
  EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdPosX), editor::TextFromFloat(at.x));
  EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdPosX + 2), editor::TextFromFloat(at.z));
  EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdRotX + 1),
            editor::TextFromFloat(hut->GetObjectAngles().y / 0.017453292f));
  editor::CloseEditDialog(ed);
}

// Tab and the arrow keys move the selection: the dialog's numbers follow
// the first selected object each time.
TEST_F(EditorMap, TabAndTheKeysShowTheMovedObjectInTheDialog) {
  ASSERT_EQ(editor::OpenEditDialog(ed), 1);
  editor::ChooseEditorMode(ed, editor::EditorTool::Map);
  world::MapObject* hut = world::CreateMapObjectByName(world, {-23, 1, 7}, {0, 0.1f, 0}, "HUT");
  ASSERT_NE(hut, nullptr);
  world::BuildSpatialTree(world);
  editor::SelectMapObject(ed, hut, 0);
  for (EditorKey key : {EditorKey::Tab, EditorKey::Right, EditorKey::PageDown}) {
    SCOPED_TRACE(int(key));
    const Vec3 was = hut->GetObjectPosition();
    Press(key);
    Step();
    Release(key);
    Step();
    const Vec3 at = hut->GetObjectPosition();
    ASSERT_FALSE(at.x == was.x && at.y == was.y && at.z == was.z);
    EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdPosX), editor::TextFromFloat(at.x));
    EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdPosX + 1), editor::TextFromFloat(at.y));
    EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdPosX + 2), editor::TextFromFloat(at.z));
  }
}

// Ctrl+drag selects the top objects in the area (a yard's crate brings its
// yard, never the crate itself; a hut outside stays out); Tab squares the
// selection in one step; Del deletes it in one step; Esc with nothing
// selected leaves the Map Editor.
TEST_F(EditorMap, AreaSelectionTabAndDelActOnTheTopObjectsInOneStepEach) {
  world::MapObject* hut = world::CreateMapObjectByName(world, {-23, 1, 7}, {0, 0.1f, 0}, "HUT");
  world::MapObject* yard = world::CreateMapObjectByName(world, {31, 1, -12}, {}, "YARD");
  world::MapObject* outside = world::CreateMapObjectByName(world, {200, 1, 0}, {}, "HUT");
  ASSERT_TRUE(hut && yard && outside);
  world::BuildSpatialTree(world);
  const std::vector<std::string> before = Scene();

  Drag(-60, -40, 60, 40, EditorKey::Ctrl);
  std::vector<world::MapObject*> chosen = ed.selection.MapObjects();
  EXPECT_NE(std::find(chosen.begin(), chosen.end(), hut), chosen.end());
  EXPECT_NE(std::find(chosen.begin(), chosen.end(), yard), chosen.end());
  EXPECT_EQ(std::find(chosen.begin(), chosen.end(), outside), chosen.end());
  for (world::MapObject* o : chosen) EXPECT_EQ(o->parentObject, nullptr);

  // Keep the two alone for Tab and Del (the ground plate meets any area).
  editor::SelectMapObject(ed, hut, 0);
  editor::SelectMapObject(ed, yard, 1);
  Press(EditorKey::Tab);
  Step();
  Release(EditorKey::Tab);
  Step();
  ExpectNear(hut->GetObjectPosition(), {-20, 0, 10});
  EXPECT_NEAR(hut->GetObjectAngles().y, 5.0f * 0.017453292f, 1e-4f);
  ExpectNear(yard->GetObjectPosition(), {30, 0, -10});
  editor::UndoEdit(ed);
  EXPECT_EQ(Scene(), before);

  // Undo made the two again (the last one made is selected): choose them
  // anew.
  editor::SelectMapObject(ed, Objects("YARD").at(0), 0);
  for (world::MapObject* h : Objects("HUT"))
    if (h->GetObjectPosition().x < 0) editor::SelectMapObject(ed, h, 1);
  ASSERT_EQ(ed.selection.MapObjects().size(), 2u);
  Press(EditorKey::Delete);
  Step();
  Release(EditorKey::Delete);
  Step();
  EXPECT_TRUE(Objects("YARD").empty());
  EXPECT_TRUE(Objects("CRATE", false).empty());
  EXPECT_EQ(Objects("HUT").size(), 1u);
  EXPECT_TRUE(ed.selection.MapObjects().empty());
  editor::UndoEdit(ed);
  EXPECT_EQ(Scene(), before);

  editor::SelectMapObject(ed, nullptr, 0);
  Press(EditorKey::Esc);
  Step();
  EXPECT_EQ(ed.tool, editor::EditorTool::None);
}

}  // namespace
