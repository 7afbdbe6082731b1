// editor_units_test.cpp -- the Unit Editor driven through the editor's step
// with the window's key and mouse words, from the reset camera (one ground
// unit per virtual pixel): placing, selecting, dragging, the arrow keys, Tab,
// the wheel, deleting, undo and redo of each, Apply, the unit list's rows,
// and the scene saved back with its own levels and the player's record.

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
#include "units/units_paths.h"
#include "units/units_services.h"
#include "world/world_local.h"
#include "world/world_scene_files.h"
#include "units/units_record.h"

namespace {

using editor::EditorKey;
using platform::Vec3;

constexpr int32_t kDown = editor::kEditorPressed | editor::kEditorHeld;
constexpr float kDegree = 0.017453292f;

// Boxes 20 units across (the model spans -1..1, scaled by 10), so a click
// on a unit's centre pixel hits it from the reset camera.
const char* kMaster =
    "{__SYSTEM__YOU:{},"
    "PLANE:{NAME:\"Plane\",MODEL_FILE:\"box.x\",SCALE:{x:10,y:10,z:10}},"
    "TANK:{NAME:\"Tank\",MODEL_FILE:\"box.x\",SCALE:{x:10,y:10,z:10}}}\r\n";
// The player's record (no player type is chosen while editing), a plane
// without LEVEL, an enemy tank of LEVEL 3 with every field, and a path
// whose first point is labelled.
const char* kScene =
    "[{ID:\"__SYSTEM__YOU\",POS:{x:0,y:0,z:-200},LABEL:\"Me\",OPTION:[\"PLAYER\"]},\r\n"
    " {ID:\"PLANE\",POS:{x:100,y:0,z:50},LABEL:\"P1\",TEAM:\"Friend\"},\r\n"
    " {ID:\"TANK\",GROUP:\"Land\",POS:{x:-150,y:0,z:-100},ROT:{x:0,y:90,z:0},LABEL:\"T1\",TEAM:\"Enemy\","
    "LEVEL:3,OPTION:[\"TARGET\",\"BARRIER\"]},\r\n"
    " {UNIT_PATH:[{POS:{x:200,y:0,z:200},LABEL:\"Road\"},{POS:{x:300,y:0,z:200}}]}]\r\n";

// A placement record as text, for comparing scenes regardless of order.
std::string RecordText(const units::PlacementRecord& r) {
  char text[512];
  std::snprintf(text, sizeof text, "%s group=%s pos=(%.2f %.2f %.2f) rot=(%.1f %.1f %.1f) label=%s team=%s path=%s "
                "level=%d options=%x",
                r.type ? r.type->key.c_str() : "-", r.group.c_str(), double(r.position.x), double(r.position.y),
                double(r.position.z), double(r.rotation.x / kDegree), double(r.rotation.y / kDegree),
                double(r.rotation.z / kDegree), r.label.c_str(), r.team.c_str(), r.path.c_str(), r.level,
                unsigned(r.options));
  return text;
}

class EditorUnits : public ::testing::Test, protected test::EditorHands {
 protected:
  test::ScopedWorkFolder work;
  test::MessageBoxRecorder boxes;
  std::unique_ptr<core::LogSystem> log = std::make_unique<core::LogSystem>("system.log", core::kLogInfo);
  core::FilePackageTable packages;
  render::GraphicsSystem gs;  // no device: models for the pick and the save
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
    test::WriteFile("master.txt", kMaster);
    test::WriteFile("scene.plc", kScene);
    script::ScriptEngine& se = world.scriptEngine;
    ASSERT_EQ(se.LoadScriptMemory("extern object __master=\r\n#include \"master.txt\"\r\n;\r\n", "master"), 1);
    ASSERT_EQ(world::load_unit_master(world, script::FollowRefer(se.FindGlobal("__master"))->data.array), 1);
    editor::InitEditor(ed, world, nullptr);
    // The renderer joins after the editor's own art was asked for.
    world.graphics = &gs;
    world.unitDatabase->graphics = &gs;
    Attach(ed);
    ASSERT_EQ(editor::ReadUnitPlacement(ed, "scene.plc"), 1);
    original = Records();
    editor::ChooseEditorMode(ed, editor::EditorTool::Units);
    Choose("Plane");
    MoveTo(512, 384);
    Step();
  }
  void TearDown() override {
    world.ResetWorld();
    world.graphics = nullptr;
    world.unitDatabase->graphics = nullptr;
  }

  std::vector<std::string> original;

  // The placement records the database holds now, sorted.
  std::vector<std::string> Records() {
    std::vector<std::string> lines;
    for (const units::PlacementRecord* r : world.unitDatabase->placements)
      if (r) lines.push_back(RecordText(*r));
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  // The definition the next click places, as the dialog's list chooses it.
  void Choose(const char* name) {
    ed.edit.unitNames = {name};
    ed.edit.unitType = units::FindUnitTypeByName(*world.unitDatabase, name);
  }
  // A key pressed and let go in one step, with modifiers held.
  void Tap(EditorKey k, bool shift = false, bool ctrl = false) {
    if (shift) Press(EditorKey::Shift);
    if (ctrl) Press(EditorKey::Ctrl);
    Press(k);
    Step();
    Release(k);
    if (shift) Release(EditorKey::Shift);
    if (ctrl) Release(EditorKey::Ctrl);
    Step();
  }
  // The window pixel over a ground point (y = 0) from the reset camera.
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
  // A left drag from one ground point to another over a few steps.
  void Drag(float x0, float z0, float x1, float z1) {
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
  }
  void Wheel(int notches, bool shift, bool ctrl) {
    if (shift) Press(EditorKey::Shift);
    if (ctrl) Press(EditorKey::Ctrl);
    Step();
    mouse.wheel += notches;
    Step();
    if (shift) Release(EditorKey::Shift);
    if (ctrl) Release(EditorKey::Ctrl);
    Step();
  }

  std::vector<units::UnitRecord*> Units() {
    std::vector<units::UnitRecord*> out;
    for (int slot = 1; slot < world::CountUnitSlots(world); slot++)
      if (units::UnitRecord* u = Record(world::GetUnitAt(world, slot)); u && u->type && !u->parent) out.push_back(u);
    return out;
  }
  units::UnitRecord* Labelled(const char* label) {
    for (units::UnitRecord* u : Units())
      if (std::string(units::GetUnitLabel(*u)) == label) return u;
    return nullptr;
  }
  // What the scene holds, for comparing before and after undo.
  std::vector<std::string> Scene() {
    std::vector<std::string> lines;
    for (units::UnitRecord* u : Units()) {
      const Vec3 p = u->GetObjectPosition(), a = u->GetObjectAngles();
      char line[300];
      std::snprintf(line, sizeof line, "%s %s (%.3f %.3f %.3f) (%.4f %.4f %.4f) %s %s %s %d %x",
                    u->type->key.c_str(), units::GetUnitLabel(*u), double(p.x), double(p.y), double(p.z),
                    double(a.x), double(a.y), double(a.z), units::GetUnitTeam(*u), units::GetUnitGroup(*u),
                    units::GetUnitPathLabel(*u), u->level, unsigned(u->flags & 0x303u));
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  void Undo() { editor::UndoEdit(ed); }
  void Redo() { editor::RedoEdit(ed); }
};

void ExpectNear(const Vec3& got, const Vec3& want) {
  EXPECT_NEAR(got.x, want.x, 0.01f);
  EXPECT_NEAR(got.y, want.y, 0.01f);
  EXPECT_NEAR(got.z, want.z, 0.01f);
}

void ExpectAt(const units::UnitRecord* u, const Vec3& want, const char* what) {
  ASSERT_NE(u, nullptr) << what;
  const Vec3 p = u->GetObjectPosition();
  EXPECT_NEAR(p.x, want.x, 0.01f) << what;
  EXPECT_NEAR(p.y, want.y, 0.01f) << what;
  EXPECT_NEAR(p.z, want.z, 0.01f) << what;
}

// [SECTION] Placing

TEST_F(EditorUnits, AClickOnTheGroundPlacesTheChosenDefinitionThere) {
  const std::vector<std::string> before = Scene();
  ed.camera.angles.y = 0.0f;
  ed.edit.team = "Enemy";
  ed.edit.group = "Air";
  ed.edit.label = "New";
  ed.edit.level = 4;
  ed.edit.options = editor::kOptionTarget | editor::kOptionIgnored;
  ed.files.placementModified = 0;
  Click(-40, 120);
  units::UnitRecord* u = Labelled("New");
  ExpectAt(u, Vec3{-40, 0, 120}, "the new unit");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->type->key, "PLANE");
  EXPECT_STREQ(units::GetUnitTeam(*u), "Enemy");
  EXPECT_STREQ(units::GetUnitGroup(*u), "Air");
  // Its own level, not one raised by the game level.
  EXPECT_EQ(u->level, 4);
  EXPECT_EQ(u->flags & 0x303u, unsigned(editor::kOptionTarget | editor::kOptionIgnored));
  ASSERT_EQ(ed.selection.Units().size(), 1u);
  EXPECT_EQ(ed.selection.Units()[0], u);
  EXPECT_EQ(ed.files.placementModified, 1);
  const std::vector<std::string> after = Scene();
  Undo();
  EXPECT_EQ(Scene(), before);
  Redo();
  EXPECT_EQ(Scene(), after);
}

TEST_F(EditorUnits, AClickPlacesNothingWithCtrlOrWithoutAKnownDefinition) {
  const std::vector<std::string> before = Scene();
  Click(-40, 120, EditorKey::MouseLeft, true);
  EXPECT_EQ(Scene(), before) << "Ctrl held";
  ed.edit.unitNames.clear();
  Click(-40, 120);
  EXPECT_EQ(Scene(), before) << "no definition chosen";
  Choose("Nothing");
  ed.files.placementModified = 0;
  Click(-40, 120);
  EXPECT_EQ(Scene(), before) << "an unknown definition";
  EXPECT_EQ(ed.files.placementModified, 1);
  EXPECT_EQ(ed.undo.cursor, 0);
}

TEST_F(EditorUnits, AUnitPlacedOnALabelledPathPointIsBoundToIt) {
  Click(200, 200);
  units::UnitRecord* placed = ed.selection.Units().empty() ? nullptr : units::Record(ed.selection.Units()[0]);
  ASSERT_NE(placed, nullptr);
  EXPECT_STREQ(units::GetUnitPathLabel(*placed), "Road");
  ASSERT_NE(placed->path, nullptr);
  EXPECT_EQ(placed->path->label, "Road");
  // Turned along the path, which runs toward +x.
  Vec3 front{};
  core::DirectionFromAngles(&front, nullptr, placed->GetObjectAngles());
  EXPECT_NEAR(front.x, 1.0f, 1e-3f);
}

TEST_F(EditorUnits, UnitsBindOnlyToALabelledPointAndFollowItWhenItMoves) {
  units::UnitType* tank = units::FindUnitTypeByKey(*world.unitDatabase, "TANK");
  units::PathPoint* road = world::FindPathPointByLabel(world, "Road");
  ASSERT_NE(road, nullptr);
  struct Case {
    Vec3 at;
    units::PathPoint* want;
  } cases[] = {{{200, 0, 200}, road},
               {{200.005f, 0, 200}, road},  // within 0.01
               {{200.5f, 0, 200}, nullptr},
               {{300, 0, 200}, nullptr}};  // a point without a label
  for (const Case& c : cases) {
    units::UnitRecord* u = Record(world::PutUnit(world, "Friend", tank, 1, "", 0, c.at, Vec3{}, nullptr));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(editor::BindUnitToPathAt(ed, u), c.want) << c.at.x;
    EXPECT_EQ(u->path, c.want) << c.at.x;
    if (c.want) {
      EXPECT_STREQ(units::GetUnitPathLabel(*u), "Road");
    }
    if (!c.want) editor::DeleteEditorUnit(ed, u);
  }
  // The point moves: its units stand on it again, recorded so that one
  // undo puts them back.
  Step();
  const std::vector<std::string> before = Scene();
  const Vec3 old = road->GetObjectPosition();
  road->SetObjectPosition(200, 0, 250);
  editor::ReplaceUnitsOnPathPoint(ed, road, &old);
  int moved = 0;
  for (units::UnitRecord* u : Units())
    if (u->path == road) {
      ExpectAt(u, Vec3{200, 0, 250}, "on the moved point");
      moved++;
    }
  EXPECT_EQ(moved, 2);
  road->SetObjectPosition(old.x, old.y, old.z);
  Undo();
  EXPECT_EQ(Scene(), before);
}

// A unit moved off every path point is off its path: its PATH goes with
// the move (by keys or by a drag), comes back with the undo, and a unit
// dropped on a labelled point takes that point's.
TEST_F(EditorUnits, AUnitMovedOffThePathLosesItsPathLabel) {
  Click(200, 200);
  ASSERT_EQ(ed.selection.Units().size(), 1u);
  units::UnitRecord* u = units::Record(ed.selection.Units()[0]);
  ASSERT_STREQ(units::GetUnitPathLabel(*u), "Road");
  Tap(EditorKey::Right);  // 10 to the screen's right
  ExpectAt(u, Vec3{210, 0, 200}, "moved by a key");
  EXPECT_STREQ(units::GetUnitPathLabel(*u), "");
  EXPECT_EQ(u->path, nullptr);
  Undo();
  u = units::Record(ed.selection.Units().at(0));
  ExpectAt(u, Vec3{200, 0, 200}, "undone");
  EXPECT_STREQ(units::GetUnitPathLabel(*u), "Road");
  Drag(200, 200, 150, 120);
  EXPECT_STREQ(units::GetUnitPathLabel(*u), "");
  EXPECT_EQ(u->path, nullptr);
  Drag(150, 120, 200, 200);
  EXPECT_STREQ(units::GetUnitPathLabel(*u), "Road");
  EXPECT_NE(u->path, nullptr);
}

// [SECTION] Selecting

TEST_F(EditorUnits, ClicksSelectOneUnitOrWithCtrlAddAndRemove) {
  units::UnitRecord* plane = Labelled("P1");
  units::UnitRecord* tank = Labelled("T1");
  Click(100, 50);
  EXPECT_EQ(ed.selection.Units(), (std::vector<units::Unit*>{plane}));
  // Selecting a unit chooses its own definition for Apply and the next
  // placement, and shows its values.
  EXPECT_EQ(ed.edit.unitType, plane->type);
  EXPECT_EQ(ed.edit.unitNames, (std::vector<std::string>{"Plane"}));
  EXPECT_EQ(ed.edit.label, "P1");
  Click(-150, -100, EditorKey::MouseLeft, true);
  EXPECT_EQ(ed.selection.Units(), (std::vector<units::Unit*>{plane, tank}));
  EXPECT_EQ(ed.edit.level, 3) << "the tank's own level";
  Click(100, 50, EditorKey::MouseLeft, true);
  EXPECT_EQ(ed.selection.Units(), (std::vector<units::Unit*>{tank}));
  Click(100, 50);
  EXPECT_EQ(ed.selection.Units(), (std::vector<units::Unit*>{plane}));
  // Esc lets go of the selection, then of the Unit Editor.
  Tap(EditorKey::Esc);
  EXPECT_TRUE(ed.selection.Units().empty());
  EXPECT_EQ(ed.tool, editor::EditorTool::Units);
  Tap(EditorKey::Esc);
  EXPECT_EQ(ed.tool, editor::EditorTool::None);
}

TEST_F(EditorUnits, ACtrlAreaDragAddsTheUnitsInsideIt) {
  Press(EditorKey::Ctrl);
  Drag(50, 0, 150, 100);
  Release(EditorKey::Ctrl);
  Step();
  EXPECT_EQ(ed.selection.Units(), (std::vector<units::Unit*>{Labelled("P1")}));
  // Drawn the other way round over the tank, it is added.
  Press(EditorKey::Ctrl);
  Drag(-100, -50, -200, -150);
  Release(EditorKey::Ctrl);
  Step();
  EXPECT_EQ(ed.selection.Units(), (std::vector<units::Unit*>{Labelled("P1"), Labelled("T1")}));
}

// [SECTION] Moving and turning

TEST_F(EditorUnits, ADragMovesTheSelectionAndOneUndoPutsItBack) {
  units::UnitRecord* plane = Labelled("P1");
  Click(100, 50);
  const std::vector<std::string> before = Scene();
  const Vec3 camera = ed.camera.position;
  Drag(100, 50, 180, -30);
  ExpectAt(plane, Vec3{180, 0, -30}, "dragged");
  EXPECT_EQ(ed.camera.position.x, camera.x) << "the drag does not pan";
  EXPECT_EQ(ed.selection.GrabbedUnit(), nullptr);
  EXPECT_NEAR(ed.edit.position.x, 180.0f, 0.01f) << "the dialog shows where it went";
  const std::vector<std::string> after = Scene();
  Undo();
  EXPECT_EQ(Scene(), before);
  Redo();
  EXPECT_EQ(Scene(), after);
  // A drag that comes back where it began records nothing. (The unit
  // stands exactly on the ground point under its pixel: a drag takes the
  // unit's own position to the cursor.)
  plane = units::Record(ed.selection.Units().at(0));
  MoveTo(PixelX(180), PixelY(-30));
  Step();
  const Vec3 exact = ed.view.cursor;
  plane->SetObjectPosition(exact.x, exact.y, exact.z);
  const int cursor = ed.undo.cursor;
  Press(EditorKey::MouseLeft);
  Step();
  MoveTo(PixelX(230), PixelY(-30));
  Step();
  ExpectAt(plane, Vec3{230, 0, -30}, "on the way");
  MoveTo(PixelX(180), PixelY(-30));
  Step();
  Release(EditorKey::MouseLeft);
  Step();
  EXPECT_EQ(ed.undo.cursor, cursor);
}

TEST_F(EditorUnits, PressingOnAnUnselectedUnitOrWithCtrlGrabsNothing) {
  units::UnitRecord* plane = Labelled("P1");
  Drag(100, 50, 180, -30);
  ExpectAt(plane, Vec3{100, 0, 50}, "unselected");
  // Selected, but pressed with Ctrl held: an area, not a grab.
  ed.camera = editor::EditorCamera{};
  editor::ResetEditorCamera(ed);
  Click(100, 50);
  Press(EditorKey::Ctrl);
  Drag(100, 50, 180, -30);
  Release(EditorKey::Ctrl);
  Step();
  ExpectAt(plane, Vec3{100, 0, 50}, "pressed with Ctrl");
}

TEST_F(EditorUnits, ArrowAndPageKeysMoveTheSelectionByTenOneOrAHundred) {
  struct Case {
    EditorKey key;
    bool shift, ctrl;
    Vec3 move;
  } cases[] = {
      {EditorKey::Right, false, false, {10, 0, 0}},  {EditorKey::Left, false, false, {-10, 0, 0}},
      {EditorKey::Up, false, false, {0, 0, 10}},     {EditorKey::Down, false, false, {0, 0, -10}},
      {EditorKey::PageUp, false, false, {0, 10, 0}}, {EditorKey::PageDown, false, false, {0, -10, 0}},
      {EditorKey::Right, false, true, {1, 0, 0}},    {EditorKey::Right, true, false, {100, 0, 0}},
  };
  units::UnitRecord* plane = Labelled("P1");
  Click(100, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.key) * 4 + c.shift * 2 + c.ctrl);
    const Vec3 at = plane->GetObjectPosition();
    const Vec3 camera = ed.camera.position;
    const std::vector<std::string> before = Scene();
    Tap(c.key, c.shift, c.ctrl);
    ExpectAt(plane, platform::Vec3Add(at, c.move), "moved");
    EXPECT_EQ(ed.camera.position.x, camera.x);
    EXPECT_EQ(ed.camera.position.z, camera.z);
    Undo();
    EXPECT_EQ(Scene(), before);
    Redo();
    ExpectAt(plane, platform::Vec3Add(at, c.move), "redone");
  }
}

TEST_F(EditorUnits, TabSnapsTheSelectionToTheGridAndFiveDegrees) {
  units::UnitRecord* plane = Labelled("P1");
  plane->SetObjectPosition(103.4f, 2.0f, 47.0f);
  plane->SetObjectAngles(0.0f, 12.0f * kDegree, 0.0f);
  Click(103.4f, 47.0f);
  const std::vector<std::string> before = Scene();
  Tap(EditorKey::Tab);
  ExpectAt(plane, Vec3{100, 0, 50}, "snapped");
  EXPECT_NEAR(plane->GetObjectAngles().y, 10.0f * kDegree, 1e-5f);
  Undo();
  EXPECT_EQ(Scene(), before);
  // Already on the grid and square: nothing is recorded.
  Redo();
  const int cursor = ed.undo.cursor;
  Tap(EditorKey::Tab);
  EXPECT_EQ(ed.undo.cursor, cursor);
}

// Tab and the arrow keys move the selection: the dialog's numbers follow
// the first selected unit each time, as a drag's do.
TEST_F(EditorUnits, TabAndTheKeysShowTheMovedUnitInTheDialog) {
  ASSERT_EQ(editor::OpenEditDialog(ed), 1);
  editor::ChooseEditorMode(ed, editor::EditorTool::Units);
  units::UnitRecord* plane = Labelled("P1");
  plane->SetObjectPosition(103.4f, 2.0f, 47.0f);
  Click(103.4f, 47.0f);
  ASSERT_EQ(ed.selection.Units().size(), 1u);
  for (EditorKey key : {EditorKey::Tab, EditorKey::Left, EditorKey::PageUp}) {
    SCOPED_TRACE(int(key));
    const Vec3 was = plane->GetObjectPosition();
    Tap(key);
    const Vec3 at = plane->GetObjectPosition();
    ASSERT_FALSE(at.x == was.x && at.y == was.y && at.z == was.z);
    EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdPosX), editor::TextFromFloat(at.x));
    EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdPosX + 1), editor::TextFromFloat(at.y));
    EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdPosX + 2), editor::TextFromFloat(at.z));
  }
}

// A coordinate that is zero shows and saves as 0, never "-0.000": Tab
// from -0.4 gives a plain 0, and the arrows, from each of the four square
// camera headings, move along one axis only and leave the other exactly as
// it was (the turn's rounding once left z at -0.000001 after a step
// across, and the file said so).
TEST_F(EditorUnits, AZeroStaysZeroInTheDialogAndTheFile) {
  ASSERT_EQ(editor::OpenEditDialog(ed), 1);
  editor::ChooseEditorMode(ed, editor::EditorTool::Units);
  units::UnitRecord* plane = Labelled("P1");
  plane->SetObjectPosition(-0.3f, 2.0f, -0.4f);
  Click(-0.3f, -0.4f);
  ASSERT_EQ(ed.selection.Units().size(), 1u);
  auto expectShown = [&](const char* what) {
    const Vec3 at = plane->GetObjectPosition();
    for (int axis = 0; axis < 3; axis++) {
      const float v = (&at.x)[axis];
      const std::string shown = platform::GetControlText(ed.dialog, editor::kEdPosX + axis);
      EXPECT_EQ(shown, editor::TextFromFloat(v)) << what << " axis " << axis;
      if (v == 0.0f) {
        EXPECT_FALSE(std::signbit(v)) << what << " axis " << axis;
        EXPECT_EQ(shown, "0.000") << what << " axis " << axis;
      }
    }
  };
  Tap(EditorKey::Tab);
  ExpectAt(plane, Vec3{0, 0, 0}, "snapped");
  expectShown("snapped");
  for (int heading = 0; heading < 4; heading++) {
    // The heading as Tab squares the camera's.
    Vec3 angles{0.0f, float(heading) * 90.0f * kDegree, 0.0f};
    core::SnapToGrid(&ed.camera.angles, nullptr, angles, editor::kSnapAngle);
    for (EditorKey key : {EditorKey::Left, EditorKey::Up, EditorKey::Right, EditorKey::Down}) {
      SCOPED_TRACE(heading * 10 + int(key));
      const Vec3 was = plane->GetObjectPosition();
      Tap(key);
      const Vec3 at = plane->GetObjectPosition();
      // One of x and z moved by the step, the other not at all.
      EXPECT_TRUE((at.x == was.x) != (at.z == was.z)) << at.x << " " << at.z;
      EXPECT_EQ(std::fabs(at.x - was.x) + std::fabs(at.z - was.z), 10.0f);
      expectShown("moved");
    }
  }
  ExpectAt(plane, Vec3{0, 0, 0}, "back");
  ASSERT_EQ(editor::SaveUnitPlacementAs(ed, "zero.plc", nullptr), 1);
  const std::string saved = test::ReadFile("zero.plc");
  EXPECT_EQ(saved.find("-0.0"), std::string::npos) << saved;
}

TEST_F(EditorUnits, TheWheelWithShiftOrCtrlTurnsTheSelectionAndNotTheCamera) {
  struct Case {
    bool shift, ctrl;
    int axis;  // 0 pitch, 1 yaw, 2 roll
  } cases[] = {{true, false, 1}, {false, true, 0}, {true, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis);
    // Undo and redo make the units again: found and selected anew.
    units::UnitRecord* plane = Labelled("P1");
    units::UnitRecord* tank = Labelled("T1");
    Click(100, 50);
    Click(-150, -100, EditorKey::MouseLeft, true);
    ASSERT_EQ(ed.selection.Units().size(), 2u);
    const Vec3 a0 = plane->GetObjectAngles(), t0 = tank->GetObjectAngles();
    const Vec3 camera = ed.camera.position;
    const std::vector<std::string> before = Scene();
    Wheel(3, c.shift, c.ctrl);
    const Vec3 a1 = plane->GetObjectAngles(), t1 = tank->GetObjectAngles();
    EXPECT_NEAR((&a1.x)[c.axis] - (&a0.x)[c.axis], 3.0f * kDegree, 1e-5f);
    EXPECT_NEAR((&t1.x)[c.axis] - (&t0.x)[c.axis], 3.0f * kDegree, 1e-5f);
    EXPECT_EQ(ed.camera.position.y, camera.y) << "the camera stays";
    // Both units turned by one notch are undone together.
    Undo();
    EXPECT_EQ(Scene(), before);
    Redo();
  }
}

// [SECTION] Deleting

TEST_F(EditorUnits, ARightClickAndDelDeleteButASpinDoesNot) {
  const std::vector<std::string> before = Scene();
  // Right button held while the wheel turns: the camera rolls, the unit
  // under the cursor stays.
  MoveTo(PixelX(100), PixelY(50));
  Step();
  Press(EditorKey::MouseRight);
  Step();
  mouse.wheel += 1;
  Step();
  Release(EditorKey::MouseRight);
  Step();
  EXPECT_NE(Labelled("P1"), nullptr) << "a spin is not a click";
  editor::ResetEditorCamera(ed);
  Step();

  Click(100, 50, EditorKey::MouseRight);
  EXPECT_EQ(Labelled("P1"), nullptr) << "right click";
  Click(-150, -100);
  ASSERT_NE(ed.edit.position.x, 0.0f);
  Tap(EditorKey::Delete);
  EXPECT_EQ(Labelled("T1"), nullptr) << "Del";
  EXPECT_TRUE(ed.selection.Units().empty());
  // The dialog showed the unit: its numbers went with it.
  EXPECT_EQ(ed.edit.position.x, 0.0f);
  EXPECT_EQ(ed.edit.position.z, 0.0f);
  Undo();
  EXPECT_NE(Labelled("T1"), nullptr);
  Undo();
  EXPECT_EQ(Scene(), before);
  Redo();
  Redo();
  EXPECT_EQ(Labelled("P1"), nullptr);
  EXPECT_EQ(Labelled("T1"), nullptr);
}

// Every way of letting go of the unit the dialog shows takes its numbers
// from the dialog: what it shows then is no object's (Apply would move
// nothing to them). Taking the unit shown out of two selected shows the
// other one, which Apply acts on.
TEST_F(EditorUnits, LettingGoOfTheUnitShownTakesItsNumbersFromTheDialog) {
  world.state = world::WorldState::Edit;
  ASSERT_EQ(editor::OpenEditDialog(ed), 1);
  struct Case {
    const char* what;
    std::function<void()> pick;   // ends with the dialog showing a unit
    std::function<void()> leave;
    Vec3 shown;                   // the position shown after
  };
  auto tank = [this] { Click(-150, -100); };
  const Case cases[] = {
      {"a right click deletes it", tank, [this] { Click(-150, -100, EditorKey::MouseRight); }, {}},
      {"Del", tank, [this] { Tap(EditorKey::Delete); }, {}},
      {"Esc", tank, [this] { Tap(EditorKey::Esc); }, {}},
      {"a Ctrl+click takes out the last", tank, [this] { Click(-150, -100, EditorKey::MouseLeft, true); }, {}},
      {"a Ctrl+click takes it out of two",
       [this] {
         Click(100, 50);
         Click(-150, -100, EditorKey::MouseLeft, true);
       },
       [this] { Click(-150, -100, EditorKey::MouseLeft, true); }, {100, 0, 50}},
      {"undo takes its placement back",
       [this] {
         // The list offers the plane (its master gives it no alias, which
         // lists a type) and the click places it.
         platform::AddItem(ed.dialog, editor::kEdUnitList, "Plane");
         ASSERT_TRUE(platform::UserSelectRows(ed.dialog, editor::kEdUnitList, {0}));
         Click(-40, 120);
       },
       [this] { Undo(); }, {}},
      {"redo deletes it again",
       [this] {
         Click(-150, -100, EditorKey::MouseRight);
         Undo();
       },
       [this] { Redo(); }, {}},
      {"another mode", tank, [this] { ASSERT_TRUE(platform::UserSetCheck(ed.dialog, editor::kEdMapRadio, true)); },
       {}},
      {"the placement opened again", tank, [this] { ASSERT_EQ(editor::ReadUnitPlacement(ed, "scene.plc"), 1); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(editor::ReadUnitPlacement(ed, "scene.plc"), 1);
    editor::ChooseEditorMode(ed, editor::EditorTool::Units);
    Choose("Plane");
    Step();
    c.pick();
    ASSERT_FALSE(ed.selection.Units().empty());
    ASSERT_NE(platform::GetControlText(ed.dialog, editor::kEdPosX), "0.000");
    c.leave();
    const float* shown = &c.shown.x;
    for (int axis = 0; axis < 3; axis++) {
      EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdPosX + axis), editor::TextFromFloat(shown[axis]))
          << axis;
      EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdRotX + axis), "0.000") << axis;
    }
    EXPECT_EQ(ed.edit.position.x, c.shown.x);
    if (ed.selection.Units().empty()) {
      // Its label and path are no new unit's: only its team stays.
      EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdLabel), "");
      EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdPath), "");
      EXPECT_NE(platform::GetControlText(ed.dialog, editor::kEdTeam), "");
    }
    // Apply moves only a unit still selected, and only to what is shown.
    const std::vector<units::Unit*> selected = ed.selection.Units();
    const std::vector<std::string> before = Scene();
    Step();
    ASSERT_TRUE(platform::UserPress(ed.dialog, editor::kEdApply));
    if (selected.empty()) {
      EXPECT_EQ(Scene(), before);
    }
    for (units::Unit* u : selected) ExpectAt(Record(u), c.shown, "applied");
  }
  editor::CloseEditDialog(ed);
}

// [SECTION] Apply

TEST_F(EditorUnits, ApplyChangesTheUnitAndUndoGetsItBack) {
  units::UnitRecord* tank = Labelled("T1");
  Click(-150, -100);
  const std::vector<std::string> before = Scene();
  ed.edit.position = Vec3{-120, 5, -90};
  ed.edit.label = "T2";
  ed.edit.level = 6;
  ASSERT_EQ(editor::ApplyDialogToUnits(ed), 1);
  EXPECT_EQ(Labelled("T2"), tank);
  ExpectAt(tank, Vec3{-120, 5, -90}, "applied");
  EXPECT_EQ(tank->level, 6);
  Undo();
  EXPECT_EQ(Scene(), before);
  // Another definition: the unit is made again as that one; undoing
  // brings the first back whole (it was recorded before its release).
  Redo();
  Step();  // the next Apply belongs to a later step
  Choose("Plane");
  ASSERT_EQ(editor::ApplyDialogToUnits(ed), 1);
  ASSERT_NE(Labelled("T2"), nullptr);
  EXPECT_EQ(Labelled("T2")->type->key, "PLANE");
  Undo();
  ASSERT_NE(Labelled("T2"), nullptr);
  EXPECT_EQ(Labelled("T2")->type->key, "TANK");
  // Several selected: a box, nothing changed.
  Click(100, 50);
  Click(-120, -90, EditorKey::MouseLeft, true);
  const std::vector<std::string> two = Scene();
  EXPECT_EQ(editor::ApplyDialogToUnits(ed), 0);
  EXPECT_EQ(Scene(), two);
}

// [SECTION] Saving

TEST_F(EditorUnits, SavingWritesEachPlacementsOwnLevelAndKeepsThePlayer) {
  // Enemies are raised by twice the game level when placed: the file's
  // LEVEL 3 must come back as 3, a missing LEVEL as none.
  world.gameLevel = 2;
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "scene.plc"), 1);
  ASSERT_EQ(editor::SaveUnitPlacementAs(ed, "saved.plc", nullptr), 1);
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "saved.plc"), 1);
  EXPECT_EQ(Records(), original);
}

TEST_F(EditorUnits, UndoingEveryEditThenSavingGivesTheFilesRecords) {
  world.gameLevel = 1;
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "scene.plc"), 1);
  editor::ChooseEditorMode(ed, editor::EditorTool::Units);
  Click(-40, 120);                         // placed
  Click(100, 50);
  Drag(100, 50, 180, -30);                 // moved
  Tap(EditorKey::Right);                   // moved by a key
  Wheel(2, true, false);                   // turned
  Tap(EditorKey::Tab);                     // snapped
  Click(-150, -100, EditorKey::MouseRight);  // deleted
  ASSERT_EQ(editor::SaveUnitPlacementAs(ed, "edited.plc", nullptr), 1);
  EXPECT_NE(Records(), original);
  for (int i = 0; i < 20; i++) Undo();
  ASSERT_EQ(editor::SaveUnitPlacementAs(ed, "undone.plc", nullptr), 1);
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "undone.plc"), 1);
  EXPECT_EQ(Records(), original);
}

// [SECTION] The unit list

TEST_F(EditorUnits, TheUnitListRowNamesSlotLabelTypeAndPosition) {
  units::UnitRecord* tank = Labelled("T1");
  char want[200];
  std::snprintf(want, sizeof want, "[%03d]%16s(Tank) ( -150.00 , 0.00 , -100.00 )", tank->unitId, "T1");
  EXPECT_EQ(editor::UnitListRow(*tank), want);
  units::SetUnitLabel(*tank, "");
  std::snprintf(want, sizeof want, "[%03d]      (no label)(Tank) ( -150.00 , 0.00 , -100.00 )", tank->unitId);
  EXPECT_EQ(editor::UnitListRow(*tank), want);
}

TEST_F(EditorUnits, TheUnitListsOkSelectsTheChosenRowsAndLooksAtTheLast) {
  editor::ChooseEditorMode(ed, editor::EditorTool::None);
  platform::Dialog* d = platform::CreateDialog(editor::kUnitListResource, editor::UnitListDialogProc, &ed, nullptr);
  ASSERT_NE(d, nullptr);
  // One row for each placed root unit (the player's record placed none).
  ASSERT_EQ(platform::GetItemCount(d, editor::kUnitListControl), 2);
  EXPECT_EQ(platform::GetItemText(d, editor::kUnitListControl, 1), editor::UnitListRow(*Labelled("T1")));
  // OK with no row chosen changes nothing.
  ASSERT_TRUE(platform::UserPress(d, 1));
  EXPECT_EQ(platform::GetDialogResult(d), 1);
  EXPECT_EQ(ed.tool, editor::EditorTool::None);
  platform::DestroyDialog(d);

  d = platform::CreateDialog(editor::kUnitListResource, editor::UnitListDialogProc, &ed, nullptr);
  ASSERT_TRUE(platform::UserSelectRows(d, editor::kUnitListControl, {0, 1}));
  ASSERT_TRUE(platform::UserPress(d, 1));
  EXPECT_EQ(ed.tool, editor::EditorTool::Units);
  EXPECT_EQ(ed.selection.Units(), (std::vector<units::Unit*>{Labelled("P1"), Labelled("T1")}));
  // Looking straight down, 200 back from the tank is 200 above it.
  ExpectNear(ed.camera.position, Vec3{-150, 200, -100});
  platform::DestroyDialog(d);

  // Cancel: nothing chosen.
  editor::SelectUnit(ed, nullptr, 0);
  d = platform::CreateDialog(editor::kUnitListResource, editor::UnitListDialogProc, &ed, nullptr);
  ASSERT_TRUE(platform::UserSelectRows(d, editor::kUnitListControl, {0}));
  ASSERT_TRUE(platform::UserPress(d, 2));
  EXPECT_EQ(platform::GetDialogResult(d), 0);
  EXPECT_TRUE(ed.selection.Units().empty());
  platform::DestroyDialog(d);
}

}  // namespace
