// editor_paths_test.cpp -- the Path Editor driven through the editor's step
// with the window's key and mouse words, from the reset camera (one ground
// unit per virtual pixel): drawing, selecting, moving, splitting, joining
// and deleting points with every path kept well formed, undo of each, the
// path scripts handed to an outside editor and read back, and the list.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/core_public.h"
#include "editor/editor_local.h"
#include "platform/platform_system.h"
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
using units::PathPoint;

constexpr int32_t kDown = editor::kEditorPressed | editor::kEditorHeld;

const char* kMaster =
    "{TANK:{NAME:\"Tank\",MODEL_FILE:\"box.x\",SCALE:{x:10,y:10,z:10}}}\r\n";
// A tank bound to the path "Road" far from where the tests draw.
const char* kScene =
    "[{ID:\"TANK\",POS:{x:-400,y:0,z:300},LABEL:\"T1\",TEAM:\"Enemy\",PATH:\"Road\"},\r\n"
    " {UNIT_PATH:[{POS:{x:-400,y:0,z:300},LABEL:\"Road\"},{POS:{x:-350,y:0,z:300},OPTION:[\"ON_CURVE\"]},"
    "{POS:{x:-300,y:0,z:300}}]}]\r\n";

void SetWriteTime(const char* path, long seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path, times, 0), 0) << path;
}

// The first selected point that still stands.
PathPoint* FirstSelected(const editor::EditorState& ed) {
  for (PathPoint* p : ed.selection.PathPoints())
    if (p && p->inUse) return p;
  return nullptr;
}

class EditorPaths : public ::testing::Test, protected test::EditorHands {
 protected:
  test::ScopedWorkFolder work;
  std::unique_ptr<core::LogSystem> log = std::make_unique<core::LogSystem>("system.log", core::kLogInfo);
  core::FilePackageTable packages;
  render::GraphicsSystem gs;
  world::GameWorld world;
  editor::EditorState ed;
  int editMode = 1;
  // The boxes the editor asked, and the answers given in turn (then No).
  std::vector<std::string> boxes;
  std::vector<int> answers;
  std::vector<std::string> opened;
  bool opens = true;  // whether an outside editor takes the file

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
    world.graphics = &gs;
    world.unitDatabase->graphics = &gs;
    Attach(ed);
    ed.dialogs.user = this;
    ed.dialogs.messageBox = [](void* user, const char* text, const char*, unsigned, platform::Window*) {
      auto* self = static_cast<EditorPaths*>(user);
      self->boxes.push_back(text);
      if (self->answers.empty()) return int(platform::kIdNo);
      const int answer = self->answers.front();
      self->answers.erase(self->answers.begin());
      return answer;
    };
    ed.dialogs.openExternally = [](void* user, const char* path) {
      auto* self = static_cast<EditorPaths*>(user);
      self->opened.push_back(path);
      return self->opens;
    };
    ASSERT_EQ(editor::ReadUnitPlacement(ed, "scene.plc"), 1);
    editor::ChooseEditorMode(ed, editor::EditorTool::Paths);
    MoveTo(512, 384);
    Step();
  }
  void TearDown() override {
    world.ResetWorld();
    world.graphics = nullptr;
    world.unitDatabase->graphics = nullptr;
  }

  void Tap(EditorKey k) {
    Press(k);
    Step();
    Release(k);
    Step();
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
  void Drag(float x0, float z0, float x1, float z1, bool ctrl = false) {
    if (ctrl) Press(EditorKey::Ctrl);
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
    if (ctrl) {
      Release(EditorKey::Ctrl);
      Step();
    }
  }
  // A new path drawn by a click on the ground at (x, z).
  PathPoint* Draw(float x, float z, const char* label) {
    ed.edit.label = label;
    Click(x, z);
    return FirstSelected(ed);
  }

  std::vector<PathPoint*> Points() {
    std::vector<PathPoint*> out;
    for (int slot = 0; slot < units::CountPathPoints(*world.pathPoints); slot++)
      if (PathPoint* p = units::GetPathPointAt(*world.pathPoints, slot)) out.push_back(p);
    return out;
  }
  // Every chain from its first point (round a loop: from its lowest slot).
  std::vector<std::vector<PathPoint*>> Chains() {
    std::vector<std::vector<PathPoint*>> chains;
    std::vector<PathPoint*> seen;
    auto walk = [&](PathPoint* first) {
      std::vector<PathPoint*> chain;
      PathPoint* p = first;
      do {
        chain.push_back(p);
        seen.push_back(p);
        p = p->next;
      } while (p && p != first && chain.size() < 10000);
      chains.push_back(chain);
    };
    for (PathPoint* p : Points())
      if (!p->prev) walk(p);
    for (PathPoint* p : Points())
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) walk(p);
    return chains;
  }
  // What a saved scene must hold: every open path alternates control and
  // on-curve points with control points at both ends (odd, at least 3), a
  // loop alternates all round; each on-curve point is the midpoint of its
  // neighbours; links agree both ways; labels are unique in any case; a
  // unit's path names a label that exists.
  void ExpectWellFormed(const char* what) {
    std::vector<std::string> labels;
    for (const auto& chain : Chains()) {
      const bool loop = chain.front()->prev != nullptr;
      if (!loop) {
        EXPECT_GE(chain.size(), 3u) << what;
        EXPECT_EQ(chain.size() % 2, 1u) << what;
        EXPECT_EQ(chain.front()->onCurve, 0) << what;
      } else {
        EXPECT_EQ(chain.size() % 2, 0u) << what;
      }
      for (size_t i = 0; i < chain.size(); i++) {
        PathPoint* p = chain[i];
        if (p->next) {
          EXPECT_EQ(p->next->prev, p) << what;
          EXPECT_NE(p->next->onCurve != 0, p->onCurve != 0) << what << " at " << i;
        }
        if (i > 0 || loop) {
          EXPECT_NE(p->prev, nullptr) << what;
        }
        if (p->onCurve && p->next && p->prev) {
          const Vec3 a = p->prev->GetObjectPosition(), b = p->next->GetObjectPosition(), at = p->GetObjectPosition();
          EXPECT_NEAR(at.x, (a.x + b.x) / 2, 1e-3) << what;
          EXPECT_NEAR(at.y, (a.y + b.y) / 2, 1e-3) << what;
          EXPECT_NEAR(at.z, (a.z + b.z) / 2, 1e-3) << what;
        }
        if (!p->label.empty()) {
          std::string lower = p->label;
          for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
          EXPECT_EQ(std::count(labels.begin(), labels.end(), lower), 0) << what << " " << p->label;
          labels.push_back(lower);
        }
      }
    }
    for (int slot = 1; slot < world::CountUnitSlots(world); slot++) {
      units::UnitRecord* u = Record(world::GetUnitAt(world, slot));
      if (!u || !u->type || u->parent) continue;
      const std::string path = units::GetUnitPathLabel(*u);
      if (!path.empty()) {
        EXPECT_NE(world::FindPathPointByLabel(world, path.c_str()), nullptr) << what << " " << path;
      }
    }
  }
  // The paths as text, for comparing before and after undo.
  std::string Shape() {
    std::vector<std::string> lines;
    for (const auto& chain : Chains()) {
      std::string line = chain.front()->prev ? "loop:" : "path:";
      for (PathPoint* p : chain) {
        const Vec3 at = p->GetObjectPosition();
        char text[200];
        std::snprintf(text, sizeof text, " %s(%.2f %.2f %.2f)%s", p->onCurve ? "o" : "x", double(at.x), double(at.y),
                      double(at.z), p->label.c_str());
        line += text;
      }
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
  std::vector<PathPoint*> ChainAt(PathPoint* p) {
    for (const auto& chain : Chains())
      if (std::find(chain.begin(), chain.end(), p) != chain.end()) return chain;
    return {};
  }
  void Undo() { editor::UndoEdit(ed); }
  void Redo() { editor::RedoEdit(ed); }
};

void ExpectAt(const PathPoint* p, const Vec3& want, const char* what) {
  ASSERT_NE(p, nullptr) << what;
  const Vec3 at = p->GetObjectPosition();
  EXPECT_NEAR(at.x, want.x, 0.01f) << what;
  EXPECT_NEAR(at.y, want.y, 0.01f) << what;
  EXPECT_NEAR(at.z, want.z, 0.01f) << what;
}

// [SECTION] Drawing, selecting and moving

TEST_F(EditorPaths, AClickOnNothingDrawsAThreePointPathAcrossTheCursor) {
  const std::string before = Shape();
  ed.camera.angles.y = 0.0f;
  ed.edit.command = units::kTriggerReach;
  ed.edit.operand1 = "1";
  ed.edit.script = "x = 1;";
  ed.edit.activeScript = 1;
  ed.files.placementModified = 0;
  PathPoint* first = Draw(0, 0, "Gate");
  ASSERT_NE(first, nullptr);
  const std::vector<PathPoint*> chain = ChainAt(first);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0], first);
  ExpectAt(chain[0], Vec3{-100, 0, 0}, "first control point");
  ExpectAt(chain[1], Vec3{0, 0, 0}, "on-curve point");
  ExpectAt(chain[2], Vec3{100, 0, 0}, "last control point");
  EXPECT_EQ(first->label, "Gate");
  EXPECT_EQ(first->triggerCommand, uint32_t(units::kTriggerReach));
  EXPECT_EQ(first->operand1, "1");
  EXPECT_EQ(first->eventScript, "x = 1;");
  EXPECT_EQ(first->active, 1);
  EXPECT_TRUE(chain[1]->label.empty());
  ASSERT_EQ(ed.selection.PathPoints().size(), 1u);
  EXPECT_EQ(ed.files.placementModified, 1);
  ExpectWellFormed("drawn");
  const std::string after = Shape();
  Undo();
  EXPECT_EQ(Shape(), before);
  Redo();
  EXPECT_EQ(Shape(), after);
}

TEST_F(EditorPaths, ALabelAlreadyBorneInAnyCaseDrawsNothing) {
  const std::string before = Shape();
  Draw(0, 0, "rOAD");
  EXPECT_EQ(Shape(), before);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], core::Sjis("ラベル名が重複しているパスがあります。"));
  // An empty label is no clash: two unlabelled paths may stand.
  Draw(0, 0, "");
  Draw(0, -200, "");
  EXPECT_EQ(Chains().size(), 3u);
  ExpectWellFormed("unlabelled");
}

TEST_F(EditorPaths, ClicksSelectAndCtrlTogglesEscLetsGo) {
  Draw(0, 0, "A");
  Click(-400, 300);
  PathPoint* road = world::FindPathPointByLabel(world, "Road");
  ASSERT_EQ(ed.selection.PathPoints(), std::vector<PathPoint*>{road});
  EXPECT_EQ(ed.edit.label, "Road");
  Click(-100, 0, EditorKey::MouseLeft, true);
  ASSERT_EQ(ed.selection.PathPoints().size(), 2u);
  Click(-400, 300, EditorKey::MouseLeft, true);
  ASSERT_EQ(ed.selection.PathPoints().size(), 1u);
  EXPECT_EQ(ed.selection.PathPoints()[0]->label, "A");
  Tap(EditorKey::Esc);
  EXPECT_TRUE(ed.selection.PathPoints().empty());
  EXPECT_EQ(ed.tool, editor::EditorTool::Paths);
  Tap(EditorKey::Esc);
  EXPECT_EQ(ed.tool, editor::EditorTool::None);
}

// A point picked from the path list and let go (Esc, a right click, Del)
// leaves neither its label nor its numbers in the dialog; one still
// selected lends its label to no new path. Either way a click on open
// ground draws a path of its own, not a clash with the point's label; a
// label typed for the new path is taken.
TEST_F(EditorPaths, ANewPathTakesOnlyALabelTypedForIt) {
  world.state = world::WorldState::Edit;
  ASSERT_EQ(editor::OpenEditDialog(ed), 1);
  struct Case {
    const char* what;
    std::function<void()> then;
    const char* label;  // the new path's
  };
  const Case cases[] = {
      {"Esc", [this] { Tap(EditorKey::Esc); }, ""},
      {"a right click deletes it", [this] { Click(-400, 300, EditorKey::MouseRight); }, ""},
      {"Del", [this] { Tap(EditorKey::Delete); }, ""},
      {"still selected", [] {}, ""},
      {"a label typed", [this] { ASSERT_TRUE(platform::UserTypeText(ed.dialog, editor::kEdLabel, "Lane")); }, "Lane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(editor::ReadUnitPlacement(ed, "scene.plc"), 1);
    editor::ChooseEditorMode(ed, editor::EditorTool::Paths);
    platform::Dialog* list = platform::CreateDialog(editor::kPathListResource, editor::PathListDialogProc, &ed, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(platform::UserSelectRows(list, editor::kPathListControl, {0}));
    ASSERT_TRUE(platform::UserPress(list, 1));
    platform::DestroyDialog(list);
    editor::ResetEditorCamera(ed);
    Step();
    ASSERT_EQ(FirstSelected(ed), world::FindPathPointByLabel(world, "Road"));
    ASSERT_EQ(platform::GetControlText(ed.dialog, editor::kEdLabel), "Road");
    boxes.clear();
    c.then();
    if (ed.selection.PathPoints().empty()) {
      EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdLabel), "");
      EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdPosX), "0.000");
    }
    Click(0, 0);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    PathPoint* drawn = FirstSelected(ed);
    ASSERT_NE(drawn, nullptr);
    EXPECT_NE(drawn->label, "Road");
    EXPECT_EQ(drawn->label, c.label);
    EXPECT_EQ(ChainAt(drawn).size(), 3u);
    ExpectWellFormed(c.what);
  }
  editor::CloseEditDialog(ed);
}

TEST_F(EditorPaths, KeysAndTabMoveTheSelectionRecordedWithTheChainInShape) {
  Draw(0, 0, "A");
  // The last control point alone: its on-curve neighbour follows halfway.
  Click(100, 0);
  const std::string before = Shape();
  Tap(EditorKey::Up);
  PathPoint* last = FirstSelected(ed);
  ExpectAt(last, Vec3{100, 0, 10}, "moved up the screen");
  ExpectAt(last->prev, Vec3{0, 0, 5}, "re-centred");
  ExpectWellFormed("keys");
  Undo();
  EXPECT_EQ(Shape(), before);
  // Tab lays it on the 10 grid.
  last = FirstSelected(ed);
  ASSERT_NE(last, nullptr);
  last->SetObjectPosition(103.4f, 0, -6.2f);
  Tap(EditorKey::Tab);
  ExpectAt(last, Vec3{100, 0, -10}, "snapped");
  ExpectWellFormed("tab");
}

TEST_F(EditorPaths, DraggingAPointMovesItAndUnitsOnItFollow) {
  PathPoint* road = world::FindPathPointByLabel(world, "Road");
  Click(-400, 300);
  const std::string before = Shape();
  Drag(-400, 300, -400, 200);
  ExpectAt(road, Vec3{-400, 0, 200}, "dragged");
  ExpectWellFormed("drag");
  units::UnitRecord* tank = nullptr;
  for (int slot = 1; slot < world::CountUnitSlots(world); slot++)
    if (units::UnitRecord* u = Record(world::GetUnitAt(world, slot)); u && u->type) tank = u;
  ASSERT_NE(tank, nullptr);
  EXPECT_EQ(tank->path, road);
  EXPECT_NEAR(tank->GetObjectPosition().z, 200.0f, 0.01f);
  Undo();
  EXPECT_EQ(Shape(), before);
}

// A right click during a drag deletes an unselected point whose path takes
// a selected point with it: the points still selected go on from their own
// starts, not from the start of the point that went before them.
TEST_F(EditorPaths, APointTakenDuringADragLeavesTheOthersOnTheirOwnStarts) {
  PathPoint* x0 = Draw(0, 100, "X");
  PathPoint* a0 = Draw(0, 0, "A");
  PathPoint* b0 = Draw(0, -100, "B");
  ASSERT_TRUE(x0 && a0 && b0);
  Click(-100, 100);
  Click(-100, 0, EditorKey::MouseLeft, true);
  Click(-100, -100, EditorKey::MouseLeft, true);
  ASSERT_EQ(editor::IsPathSelected(ed, a0), 1);
  ASSERT_EQ(editor::IsPathSelected(ed, b0), 1);
  // Grab X's first point and carry the three to A's last point, which is
  // not selected and stays where it is.
  MoveTo(PixelX(-100), PixelY(100));
  Step();
  Press(EditorKey::MouseLeft);
  Step();
  for (int i = 1; i <= 4; i++) {
    MoveTo(PixelX(-100 + 50 * i), PixelY(100 - 25 * i));
    Step();
  }
  // Its right click takes the whole three-point path A, a0 with it.
  Press(EditorKey::MouseRight);
  Release(EditorKey::MouseRight);
  Step();
  EXPECT_FALSE(a0->inUse);
  Release(EditorKey::MouseLeft);
  Step();
  ExpectAt(x0, Vec3{100, 0, 0}, "grabbed point");
  ExpectAt(b0, Vec3{100, 0, -200}, "b0 from its own start");
  ExpectWellFormed("after the drag");
}

// Two selected points, one 30 below the other, dragged a pixel a step by
// the upper one: the lower one never takes the cursor, so the pair follows
// the mouse on the layer instead of sinking onto the lower point.
TEST_F(EditorPaths, ADraggedSelectionLooksThroughItsOwnPoints) {
  PathPoint* a = Draw(0, 0, "A")->next;
  PathPoint* b = Draw(0, -300, "B")->next;
  ASSERT_TRUE(a && b);
  b->SetObjectPosition(0, -30, 0);
  ed.selection.Assign(std::vector<PathPoint*>{a, b});
  MoveTo(PixelX(0), PixelY(0));
  Step();
  ASSERT_EQ(ed.view.pointUnder, a);
  Press(EditorKey::MouseLeft);
  Step();
  for (int x = 1; x <= 40; x++) {
    MoveTo(PixelX(float(x)), PixelY(0));
    Step();
  }
  Release(EditorKey::MouseLeft);
  Step();
  ExpectAt(a, Vec3{40, 0, 0}, "grabbed point");
  ExpectAt(b, Vec3{40, -30, 0}, "the point carried under it");
}

// [SECTION] Deleting, splitting and joining

TEST_F(EditorPaths, DeletingAnyPointOfAThreePointPathTakesThePathWhole) {
  for (int which = 0; which < 3; which++) {
    PathPoint* first = Draw(0, 0, "");
    ASSERT_NE(first, nullptr);
    PathPoint* victim = ChainAt(first)[size_t(which)];
    const std::string before = Shape();
    Step();  // a step of its own: one undo takes the deletion alone
    EXPECT_EQ(editor::DeletePathPoint(ed, victim), nullptr);
    EXPECT_EQ(Chains().size(), 1u) << which;  // the Road alone
    ExpectWellFormed("deleted");
    Step();
    Undo();
    EXPECT_EQ(Shape(), before) << which;
    editor::DeletePathPoint(ed, ChainAt(Points().back())[0]);
    Step();
  }
}

TEST_F(EditorPaths, SplitByDraggingAnOnCurvePointIsUndoneByDeletingIt) {
  PathPoint* first = Draw(0, 0, "S");
  PathPoint* middle = first->next;
  Click(0, 0);
  ASSERT_EQ(FirstSelected(ed), middle);
  const std::string before = Shape();
  Drag(0, 0, 0, 60);
  std::vector<PathPoint*> chain = ChainAt(first);
  ASSERT_EQ(chain.size(), 5u);
  EXPECT_EQ(chain[2], middle);
  EXPECT_EQ(middle->onCurve, 0);
  ExpectAt(middle, Vec3{0, 0, 60}, "the split point");
  ExpectAt(chain[1], Vec3{-50, 0, 30}, "new on-curve point");
  ExpectAt(chain[3], Vec3{50, 0, 30}, "new on-curve point");
  ExpectWellFormed("split");
  const std::string split = Shape();
  // Deleting it puts it back on the curve between the outer points.
  Click(0, 60, EditorKey::MouseRight);
  EXPECT_EQ(ChainAt(first).size(), 3u);
  EXPECT_EQ(middle->onCurve, 1);
  ExpectAt(middle, Vec3{0, 0, 0}, "back between");
  ExpectWellFormed("unsplit");
  Undo();
  EXPECT_EQ(Shape(), split);
  Undo();
  EXPECT_EQ(Shape(), before);
}

TEST_F(EditorPaths, MovingAnOnCurvePointWithBothNeighboursSplitsNothing) {
  PathPoint* first = Draw(0, 0, "");
  Drag(-150, -50, 150, 50, true);  // the area takes all three
  ASSERT_EQ(ed.selection.PathPoints().size(), 3u);
  Drag(0, 0, 0, 40);
  EXPECT_EQ(ChainAt(first).size(), 3u);
  ExpectAt(first->next, Vec3{0, 0, 40}, "moved whole");
  ExpectWellFormed("moved whole");
}

// Moved with one neighbour, an on-curve point carries that part of the
// path along and splits nothing: only a point moved away from both of its
// neighbours splits.
TEST_F(EditorPaths, AnOnCurvePointMovedWithOneNeighbourSplitsNothing) {
  struct Case {
    const char* what;
    bool withPrevious;
  } cases[] = {{"with its previous point", true}, {"with its next point", false}};
  float z = 0;
  for (const Case& c : cases) {
    PathPoint* first = Draw(0, z, "");
    PathPoint* middle = first->next;
    PathPoint* last = middle->next;
    Click(0, z);
    ASSERT_EQ(FirstSelected(ed), middle) << c.what;
    Click(c.withPrevious ? -100.0f : 100.0f, z, EditorKey::MouseLeft, true);
    ASSERT_EQ(ed.selection.PathPoints().size(), 2u) << c.what;
    Drag(0, z, 0, z + 40);
    EXPECT_EQ(ChainAt(first).size(), 3u) << c.what;
    EXPECT_EQ(middle->onCurve, 1) << c.what;
    PathPoint* moved = c.withPrevious ? first : last;
    PathPoint* stayed = c.withPrevious ? last : first;
    ExpectAt(moved, Vec3{c.withPrevious ? -100.0f : 100.0f, 0, z + 40}, c.what);
    ExpectAt(stayed, Vec3{c.withPrevious ? 100.0f : -100.0f, 0, z}, c.what);
    // The on-curve point goes back between its neighbours.
    ExpectAt(middle, Vec3{0, 0, z + 20}, c.what);
    ExpectWellFormed(c.what);
    editor::SelectPath(ed, nullptr, 0);
    z -= 150;
  }
}

TEST_F(EditorPaths, DeletingPointsOfAFivePointPath) {
  // X0 Y1 X1 Y2 X2 at x = -100, -50, 0, 50, 100 (X1 lifted to z 60).
  struct Case {
    int victim;
    int keptCount;           // points left on the path
    std::vector<int> kept;   // which of the five stay, in order
    bool returnsD;
  } cases[] = {
      {2, 3, {0, 2, 4}, true},   // X1: stays, now on the curve amid X0 and X2
      {1, 3, {2, 3, 4}, false},  // Y1: X0 goes with it
      {3, 3, {0, 1, 2}, false},  // Y2: X2 goes with it
      {0, 3, {2, 3, 4}, false},  // X0 and Y1 go
      {4, 3, {0, 1, 2}, false},  // X2 and Y2 go
  };
  for (const Case& c : cases) {
    PathPoint* first = Draw(0, 0, "");
    Click(0, 0);
    Drag(0, 0, 0, 60);
    std::vector<PathPoint*> five = ChainAt(first);
    ASSERT_EQ(five.size(), 5u);
    const std::string before = Shape();
    Step();
    PathPoint* got = editor::DeletePathPoint(ed, five[size_t(c.victim)]);
    EXPECT_EQ(got != nullptr, c.returnsD) << c.victim;
    const std::vector<PathPoint*> left = ChainAt(five[size_t(c.kept[0])]);
    ASSERT_EQ(int(left.size()), c.keptCount) << c.victim;
    for (size_t i = 0; i < left.size(); i++) EXPECT_EQ(left[i], five[size_t(c.kept[i])]) << c.victim;
    ExpectWellFormed("five");
    Step();
    Undo();
    EXPECT_EQ(Shape(), before) << c.victim;
    // Clear the board for the next case.
    editor::DeletePathPoint(ed, five[0]);
    editor::DeletePathPoint(ed, ChainAt(five[4]).front());
    Step();
    ASSERT_EQ(Chains().size(), 1u) << c.victim;
  }
}

TEST_F(EditorPaths, DroppingAnEndOnAnotherPathsEndJoinsThemAndMergesScripts) {
  ed.edit.script = "a();";
  PathPoint* a = Draw(0, 0, "A");
  ed.edit.script = "b();";
  PathPoint* b = Draw(0, -150, "B");
  // A's first point onto B's first: both lack a previous point, so B's
  // chain is turned round and A's neighbour links on to B's end.
  PathPoint* bFirst = b;
  Click(-100, 0);
  const std::string before = Shape();
  Drag(-100, 0, -100, -150);
  EXPECT_FALSE(a->inUse);  // the moved end went
  const std::vector<PathPoint*> chain = ChainAt(bFirst);
  ASSERT_EQ(chain.size(), 5u);
  EXPECT_EQ(bFirst->eventScript, "b();\r\na();");
  EXPECT_EQ(world::FindPathPointByLabel(world, "A"), nullptr);
  EXPECT_EQ(world::FindPathPointByLabel(world, "B"), bFirst);
  ExpectWellFormed("joined");
  Undo();
  EXPECT_EQ(Shape(), before);
}

TEST_F(EditorPaths, AnEndMeetsItsOwnChainOnlyMoreThanFourLinksAway) {
  // A seven-point path (two splits) closes into a loop; five points do not.
  PathPoint* first = Draw(0, 0, "L");
  Click(0, 0);
  Drag(0, 0, 0, 100);
  std::vector<PathPoint*> chain = ChainAt(first);
  ASSERT_EQ(chain.size(), 5u);
  PathPoint* last = chain[4];
  const Vec3 firstAt = first->GetObjectPosition();
  Click(100, 0);
  Drag(100, 0, firstAt.x, firstAt.z);
  EXPECT_EQ(ChainAt(first).size(), 5u) << "four links: no join";
  EXPECT_TRUE(last->inUse);
  ExpectAt(last, firstAt, "dropped on the first point");
  // Split the last link again: seven points, the ends six links apart.
  Undo();
  PathPoint* y2 = chain[3];
  Click(y2->GetObjectPosition().x, y2->GetObjectPosition().z);
  Drag(y2->GetObjectPosition().x, y2->GetObjectPosition().z, 80, 120);
  chain = ChainAt(first);
  ASSERT_EQ(chain.size(), 7u);
  last = chain[6];
  Click(last->GetObjectPosition().x, last->GetObjectPosition().z);
  Drag(last->GetObjectPosition().x, last->GetObjectPosition().z, firstAt.x, firstAt.z);
  EXPECT_FALSE(last->inUse);
  chain = ChainAt(first);
  ASSERT_EQ(chain.size(), 6u);
  EXPECT_NE(first->prev, nullptr);
  ExpectWellFormed("loop");
  // Any point of a loop of six taken: what would be left is a loop of
  // four, too short to curve, and it goes whole.
  Step();
  editor::DeletePathPoint(ed, chain[3]);
  EXPECT_TRUE(ChainAt(first).empty());
  EXPECT_EQ(Chains().size(), 1u);
  ExpectWellFormed("loop deleted");
}

TEST_F(EditorPaths, DeletingAPointLetsItsUnitsGoAndUndoBindsThemAgain) {
  PathPoint* road = world::FindPathPointByLabel(world, "Road");
  units::UnitRecord* tank = nullptr;
  for (int slot = 1; slot < world::CountUnitSlots(world); slot++)
    if (units::UnitRecord* u = Record(world::GetUnitAt(world, slot)); u && u->type) tank = u;
  ASSERT_NE(tank, nullptr);
  ASSERT_EQ(tank->path, road);
  Click(-400, 300, EditorKey::MouseRight);
  EXPECT_EQ(world::FindPathPointByLabel(world, "Road"), nullptr);
  ExpectWellFormed("road gone");
  Undo();
  road = world::FindPathPointByLabel(world, "Road");
  ASSERT_NE(road, nullptr);
  tank = nullptr;
  for (int slot = 1; slot < world::CountUnitSlots(world); slot++)
    if (units::UnitRecord* u = Record(world::GetUnitAt(world, slot)); u && u->type) tank = u;
  ASSERT_NE(tank, nullptr);
  EXPECT_STREQ(units::GetUnitPathLabel(*tank), "Road");
  EXPECT_EQ(tank->path, road);
}

// [SECTION] Apply

// Apply with the Script box emptied empties the point's script (kept, it
// would run in play though the box shows none).
TEST_F(EditorPaths, ApplyWithAnEmptiedScriptEmptiesIt) {
  ed.edit.script = "a();";
  PathPoint* a = Draw(0, 0, "A");
  ASSERT_EQ(a->eventScript, "a();");
  Step();  // the Apply is a step of its own for the undo
  ed.edit.script.clear();
  EXPECT_EQ(editor::ApplyDialogToPath(ed), 1);
  EXPECT_EQ(a->eventScript, "");
  EXPECT_EQ(ed.edit.script, "");
  Undo();
  PathPoint* back = world::FindPathPointByLabel(world, "A");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->eventScript, "a();");
}

// A label another point bears is refused, and the refusal changes nothing:
// the point keeps its label, place and script, and nothing is recorded.
TEST_F(EditorPaths, ApplyRefusesAClashingLabelAndSeveralPoints) {
  ed.edit.script = "a();";
  PathPoint* a = Draw(0, 0, "A");
  Step();
  const std::string shape = Shape();
  ed.files.placementModified = 0;
  ed.edit.label = "road";
  ed.edit.script = "typed();";
  ed.edit.position = Vec3{-100, 0, 20};
  EXPECT_EQ(editor::ApplyDialogToPath(ed), 0);
  EXPECT_EQ(a->label, "A");
  EXPECT_EQ(a->eventScript, "a();");
  EXPECT_EQ(Shape(), shape);
  EXPECT_EQ(ed.files.placementModified, 0);
  // What was typed stays in the dialog to be mended.
  EXPECT_EQ(ed.edit.label, "road");
  EXPECT_EQ(ed.edit.script, "typed();");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], core::Sjis("ラベル名が重複しているパスがあります。"));
  // The undo takes back the drawing, not a refused Apply.
  Undo();
  EXPECT_EQ(world::FindPathPointByLabel(world, "A"), nullptr);
  Redo();
  a = world::FindPathPointByLabel(world, "A");
  ASSERT_NE(a, nullptr);
  editor::SelectPath(ed, a, 0);
  ExpectWellFormed("apply");
  editor::SelectPath(ed, a->next, 1);
  EXPECT_EQ(editor::ApplyDialogToPath(ed), 0);
  EXPECT_EQ(boxes.back(), core::Sjis("複数選択時にはパラメータを直接入力できません。"));
}

// A placement file may give one label to two points ("dup" twice, "Ab" and
// "aB"): Apply and the outside-edit button on either keep its label, take
// the rest, and each point's script goes to a file of its own.
TEST_F(EditorPaths, ApplyKeepsALabelAnotherPointBoreAlready) {
  test::WriteFile("dups.plc",
                  "[{UNIT_PATH:[{POS:{x:0,y:0,z:0},LABEL:\"dup\"},{POS:{x:50,y:0,z:0},OPTION:[\"ON_CURVE\"]},"
                  "{POS:{x:100,y:0,z:0}}]},\r\n"
                  " {UNIT_PATH:[{POS:{x:0,y:0,z:200},LABEL:\"dup\"},{POS:{x:50,y:0,z:200},OPTION:[\"ON_CURVE\"]},"
                  "{POS:{x:100,y:0,z:200}}]},\r\n"
                  " {UNIT_PATH:[{POS:{x:0,y:0,z:400},LABEL:\"Ab\"},{POS:{x:50,y:0,z:400},OPTION:[\"ON_CURVE\"]},"
                  "{POS:{x:100,y:0,z:400}}]},\r\n"
                  " {UNIT_PATH:[{POS:{x:0,y:0,z:600},LABEL:\"aB\"},{POS:{x:50,y:0,z:600},OPTION:[\"ON_CURVE\"]},"
                  "{POS:{x:100,y:0,z:600}}]}]\r\n");
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "dups.plc"), 1);
  world.state = world::WorldState::Edit;
  ASSERT_EQ(editor::OpenEditDialog(ed), 1);
  editor::ChooseEditorMode(ed, editor::EditorTool::Paths);
  std::vector<PathPoint*> labelled;
  for (PathPoint* p : Points())
    if (!p->label.empty()) labelled.push_back(p);
  ASSERT_EQ(labelled.size(), 4u);
  int round = 0;
  for (PathPoint* p : labelled) {
    const std::string label = p->label;
    SCOPED_TRACE(label);
    editor::SelectPath(ed, p, 0);
    const std::string typed = "s" + std::to_string(round++) + "();";
    ASSERT_TRUE(platform::UserTypeText(ed.dialog, editor::kEdScript, typed.c_str()));
    ASSERT_TRUE(platform::UserPress(ed.dialog, editor::kEdApply));
    EXPECT_EQ(p->label, label);
    EXPECT_EQ(p->eventScript, typed);
    ASSERT_TRUE(platform::UserTypeText(ed.dialog, editor::kEdScript, (typed + "//").c_str()));
    ASSERT_TRUE(platform::UserPress(ed.dialog, editor::kEdEditOutside));
    EXPECT_EQ(p->label, label);
    EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdLabel), label);
    ASSERT_EQ(opened.size(), size_t(round));
    EXPECT_EQ(test::ReadFile(opened.back()), typed + "//");
  }
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(std::unique(opened.begin(), opened.end()), opened.end());
  editor::CloseEditDialog(ed);
}

// [SECTION] Path scripts

TEST_F(EditorPaths, ARemovedPointsScriptFileIsDeleted) {
  const std::string file = platform::ResolvePath("tmp\\__tmp__A.spt");
  struct Case {
    const char* what;
    bool join;
  } cases[] = {{"deleted", false}, {"joined away", true}};
  for (const Case& c : cases) {
    ed.edit.script = "a();";
    PathPoint* a = Draw(0, 0, "A");
    ASSERT_EQ(editor::EditPathScriptExternally(ed), 1);
    ASSERT_TRUE(platform::PathExists(file.c_str())) << c.what;
    ASSERT_EQ(opened.size(), 1u);
    opened.clear();
    // A file left by an earlier session, never named on the point, too.
    a->fileName.clear();
    if (c.join) {
      PathPoint* b = Draw(0, -150, "B");
      Click(-100, 0);
      Drag(-100, 0, -100, -150);
      ASSERT_FALSE(a->inUse) << c.what;
      editor::DeletePathPoint(ed, b);  // five points: two go
      editor::DeletePathPoint(ed, ChainAt(b->inUse ? b : Points().back()).front());
    } else {
      editor::DeletePathPoint(ed, a);
    }
    EXPECT_FALSE(platform::PathExists(file.c_str())) << c.what;
    ASSERT_EQ(Chains().size(), 1u);
  }
}

TEST_F(EditorPaths, AScriptChangedOutsideIsOfferedOnceInJapaneseInEveryEditionAndReloadedOnYes) {
  ed.edit.script = "old();";
  PathPoint* a = Draw(0, 0, "A");
  ASSERT_EQ(editor::EditPathScriptExternally(ed), 1);
  const std::string file = platform::ResolvePath("tmp\\__tmp__A.spt");
  EXPECT_EQ(test::ReadFile(file), "old();");
  Step();
  EXPECT_TRUE(boxes.empty());
  test::WriteFile(file, "new();");
  SetWriteTime(file.c_str(), 4000000000L);
  answers = {platform::kIdNo};
  Step();
  Step();
  Step();
  ASSERT_EQ(boxes.size(), 1u);
  // The question says what Yes costs, in Japanese in either edition.
  EXPECT_EQ(boxes[0], test::Sjis("パス[A]のスクリプトが外部から変更されました。\n"
                                 "更新すると、書き出した後にエディタで加えた変更は失われます。更新しますか？"));
  EXPECT_EQ(a->eventScript, "old();");
  // Changed again: asked again, and Yes reads it, recorded.
  test::WriteFile(file, "newer();");
  SetWriteTime(file.c_str(), 4000000100L);
  answers = {platform::kIdYes};
  Step();
  Step();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(a->eventScript, "newer();");
  Undo();
  PathPoint* back = world::FindPathPointByLabel(world, "A");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->eventScript, "old();");
}

// Whatever stands at a script file's name, neither a placement open nor
// the frames' watch waits on it.
TEST_F(EditorPaths, AFifoAtAScriptFileHoldsNothingUp) {
  ASSERT_EQ(::mkdir("tmp", 0700), 0);
  test::ScopedFifo fifo("tmp/__tmp__Road.spt");
  ASSERT_TRUE(fifo.Made());
  double seconds = test::SecondsTaken([&] {
    EXPECT_EQ(editor::ReadUnitPlacement(ed, "scene.plc"), 1);
    for (int i = 0; i < 3; i++) Step();
  });
  EXPECT_LT(seconds, 1.0);
  EXPECT_TRUE(boxes.empty());  // nobody asked: a log line says it
  EXPECT_NE(test::ReadFile("system.log").find("__tmp__Road.spt: something other than a file stands there"),
            std::string::npos);
  // Asked for by a hand, the refusal is a box.
  PathPoint* road = world::FindPathPointByLabel(world, "Road");
  ASSERT_NE(road, nullptr);
  editor::SelectPath(ed, road, 0);
  seconds = test::SecondsTaken([&] { EXPECT_EQ(editor::EditPathScriptExternally(ed), 0); });
  EXPECT_LT(seconds, 1.0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(core::Sjis("書き出せません")), std::string::npos);
  EXPECT_TRUE(opened.empty());
}

// A link planted at a script file's name is neither written through nor
// deleted: the button says so, the file it names keeps its bytes.
TEST_F(EditorPaths, TheOutsideEditNeverWritesThroughOrDeletesALink) {
  test::WriteFile("victim.txt", "precious");
  ed.edit.script = "a();";
  Draw(0, 0, "S1");
  ASSERT_EQ(::mkdir("tmp", 0700), 0);
  ASSERT_EQ(::symlink("../victim.txt", "tmp/__tmp__S1.spt"), 0);
  EXPECT_EQ(editor::EditPathScriptExternally(ed), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("S1"), std::string::npos);
  EXPECT_NE(boxes[0].find("symbolic link"), std::string::npos);
  EXPECT_TRUE(opened.empty());
  editor::DeletePathScriptFiles(ed);
  struct stat st;
  ASSERT_EQ(::lstat("tmp/__tmp__S1.spt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(test::ReadFile("victim.txt"), "precious");
}

// Labels alike but for characters a file name cannot hold, and one label
// borne twice (a placement file may hold that), each point its own file:
// one point's outside change is never offered as the other's.
TEST_F(EditorPaths, EachPointHasAScriptFileOfItsOwn) {
  ed.edit.script = "slash();";
  PathPoint* slash = Draw(0, 0, "x/y");
  ASSERT_EQ(editor::EditPathScriptExternally(ed), 1);
  ed.edit.script = "under();";
  PathPoint* under = Draw(0, -150, "x_y");
  ASSERT_EQ(editor::EditPathScriptExternally(ed), 1);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_NE(opened[0], opened[1]);
  EXPECT_EQ(test::ReadFile(opened[0]), "slash();");
  EXPECT_EQ(test::ReadFile(opened[1]), "under();");
  test::WriteFile(opened[1], "changed();");
  SetWriteTime(opened[1].c_str(), 4000000000L);
  answers = {platform::kIdYes};
  Step();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("x_y"), std::string::npos);
  EXPECT_EQ(under->eventScript, "changed();");
  EXPECT_EQ(slash->eventScript, "slash();");

  // The same label twice: two files, each kept while its point lives.
  test::WriteFile("twins.plc",
                  "[{UNIT_PATH:[{POS:{x:0,y:0,z:0},LABEL:\"Twin\"},{POS:{x:50,y:0,z:0},OPTION:[\"ON_CURVE\"]},"
                  "{POS:{x:100,y:0,z:0}}]},\r\n"
                  " {UNIT_PATH:[{POS:{x:0,y:0,z:200},LABEL:\"Twin\"},{POS:{x:50,y:0,z:200},OPTION:[\"ON_CURVE\"]},"
                  "{POS:{x:100,y:0,z:200}}]}]\r\n");
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "twins.plc"), 1);
  std::vector<PathPoint*> twins;
  for (PathPoint* p : Points())
    if (p->label == "Twin") twins.push_back(p);
  ASSERT_EQ(twins.size(), 2u);
  opened.clear();
  for (int round = 0; round < 2; round++) {
    for (PathPoint* p : twins) {
      editor::SelectPath(ed, p, 0);
      ASSERT_EQ(editor::EditPathScriptExternally(ed), 1);
    }
  }
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_NE(opened[0], opened[1]);
  EXPECT_EQ(opened[0], opened[2]);
  EXPECT_EQ(opened[1], opened[3]);
}

// A read-back script holding a zero byte is refused whole, with a box that
// names the file; the script and the history stay.
TEST_F(EditorPaths, AReloadedScriptHoldingANulIsRefusedWithABox) {
  ed.edit.script = "old();";
  PathPoint* a = Draw(0, 0, "A");
  ASSERT_EQ(editor::EditPathScriptExternally(ed), 1);
  const std::string file = opened.at(0);
  test::WriteFile(file, std::string("new();\0rest();", 14));
  SetWriteTime(file.c_str(), 4000000000L);
  ed.files.placementModified = 0;
  answers = {platform::kIdYes};
  Step();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("__tmp__A.spt"), std::string::npos) << boxes[1];
  EXPECT_NE(boxes[1].find("NUL"), std::string::npos) << boxes[1];
  EXPECT_EQ(a->eventScript, "old();");
  EXPECT_EQ(ed.files.placementModified, 0);
}

// A script read back from outside shows its point: the camera 200 before
// it, the point selected alone in the Path Editor with the new script in
// the edit values, whatever was selected before.
TEST_F(EditorPaths, AScriptReadBackShowsItsPoint) {
  ed.edit.script = "old();";
  PathPoint* a = Draw(0, 0, "A");
  ASSERT_EQ(editor::EditPathScriptExternally(ed), 1);
  ASSERT_FALSE(a->fileName.empty());
  const std::string file = platform::ResolvePath(a->fileName);
  PathPoint* road = world::FindPathPointByLabel(world, "Road");
  editor::SelectPath(ed, road, 0);
  editor::ChooseEditorMode(ed, editor::EditorTool::Units);
  ed.camera.position = Vec3{500, 900, -500};
  Step();
  test::WriteFile(file, "new();");
  SetWriteTime(file.c_str(), 4000000000L);
  answers = {platform::kIdYes};
  Step();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(a->eventScript, "new();");
  EXPECT_EQ(ed.tool, editor::EditorTool::Paths);
  EXPECT_EQ(ed.selection.PathPoints(), std::vector<PathPoint*>{a});
  EXPECT_EQ(ed.edit.script, "new();");
  EXPECT_EQ(ed.files.placementModified, 1);
  const Vec3 at = a->GetObjectPosition();
  ExpectAt(a, Vec3{-100, 0, 0}, "the point");
  EXPECT_NEAR(ed.camera.position.x, at.x, 0.01f);
  EXPECT_NEAR(ed.camera.position.y, at.y + 200.0f, 0.01f);
  EXPECT_NEAR(ed.camera.position.z, at.z, 0.01f);
}

// The outside-edit button applies what the dialog holds first, so the file
// written holds the script as typed, and shows the point as it now stands.
TEST_F(EditorPaths, TheOutsideEditButtonAppliesTheDialogFirst) {
  ed.edit.script = "old();";
  PathPoint* a = Draw(0, 0, "A");
  world.state = world::WorldState::Edit;
  ASSERT_EQ(editor::OpenEditDialog(ed), 1);
  editor::ChooseEditorMode(ed, editor::EditorTool::Paths);
  editor::SelectPath(ed, a, 0);
  ASSERT_EQ(platform::GetControlText(ed.dialog, editor::kEdScript), "old();");
  ASSERT_TRUE(platform::UserTypeText(ed.dialog, editor::kEdScript, "typed();"));
  ASSERT_TRUE(platform::UserTypeText(ed.dialog, editor::kEdPosX, "-90"));
  ASSERT_TRUE(platform::UserPress(ed.dialog, editor::kEdEditOutside));
  EXPECT_EQ(a->eventScript, "typed();");
  ExpectAt(a, Vec3{-90, 0, 0}, "applied");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(test::ReadFile(opened[0]), "typed();");
  EXPECT_EQ(ed.edit.script, "typed();");
  EXPECT_EQ(platform::GetControlText(ed.dialog, editor::kEdPosX), "-90.000");
  EXPECT_EQ(ed.selection.PathPoints(), std::vector<PathPoint*>{a});
  editor::CloseEditDialog(ed);
}

TEST_F(EditorPaths, OnlyALabelledPointsScriptGoesOutside) {
  Draw(0, 0, "");
  EXPECT_EQ(editor::EditPathScriptExternally(ed), 0);
  EXPECT_TRUE(opened.empty());
  editor::SelectPath(ed, nullptr, 0);
  EXPECT_EQ(editor::EditPathScriptExternally(ed), 0);
}

// No outside editor starts (none installed, no desktop): a box names the
// written file, with its whole path, for the user to edit by hand; the log
// says so too; and the file is read back when it changes, as ever.
TEST_F(EditorPaths, AnOutsideEditorThatDoesNotStartLeavesABoxNamingTheFile) {
  Draw(0, 0, "A");
  opens = false;
  ASSERT_EQ(editor::EditPathScriptExternally(ed), 1);
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_EQ(boxes.size(), 1u);
  const std::string file = platform::WorkingFolder() + "/tmp/__tmp__A.spt";
  EXPECT_NE(boxes[0].find(file), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find(test::Sjis("外部エディタを起動できません。")), std::string::npos) << boxes[0];
  EXPECT_NE(test::ReadFile("system.log").find("edit it by hand"), std::string::npos);
}

// Labels whose second byte is "\\" ("表", "ソ", "能", "十"), with tmp/
// new or there already: each script goes to one regular file directly in
// tmp/, the file opened is the one written, and the close leaves tmp/
// empty. A box naming a file by hand shows the label's own characters.
TEST_F(EditorPaths, ALabelOfAnyBytesHasOneFileInTmp) {
  const std::string labels[] = {test::Sjis("表"), test::Sjis("ソ"), test::Sjis("能"), test::Sjis("十"),
                                test::Sjis("表示ソフト"), test::Sjis("ア"), "a\x95"};
  int n = 0;
  for (const std::string& label : labels) {
    SCOPED_TRACE(label);
    const std::string script = "s" + std::to_string(n) + "();";
    ed.edit.script = script;
    // Two columns of four rows, clear of the scene's road.
    PathPoint* p = Draw(n % 2 ? 150.0f : -150.0f, 150.0f - 150.0f * float(n / 2), label.c_str());
    n++;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->label, label);
    ASSERT_EQ(editor::EditPathScriptExternally(ed), 1) << (boxes.empty() ? "" : boxes.back());
    ASSERT_EQ(opened.size(), size_t(n));
    struct stat st;
    ASSERT_EQ(::lstat(opened.back().c_str(), &st), 0) << opened.back();
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(opened.back().rfind("tmp/", 0), 0u) << opened.back();
    EXPECT_EQ(opened.back().find('/', 4), std::string::npos) << opened.back();
    EXPECT_EQ(test::ReadFile(opened.back()), script);
  }
  EXPECT_TRUE(boxes.empty());
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator("tmp")) {
    EXPECT_TRUE(e.is_regular_file()) << e.path().string();
    files++;
  }
  EXPECT_EQ(files, std::size(labels));

  // No outside editor: the box names the file as it is, folder and all.
  opens = false;
  editor::SelectPath(ed, world::FindPathPointByLabel(world, test::Sjis("ア").c_str()), 0);
  ASSERT_EQ(editor::EditPathScriptExternally(ed), 1);
  ASSERT_EQ(boxes.size(), 1u);
  const std::string shown = platform::Utf8ToCp932(platform::WorkingFolder()) + "/tmp/__tmp__" + test::Sjis("ア") + ".spt";
  EXPECT_NE(boxes[0].find(shown), std::string::npos) << boxes[0];

  editor::DeletePathScriptFiles(ed);
  EXPECT_TRUE(std::filesystem::is_empty("tmp"));
}

// A write that fails (a full disk) leaves the script as typed and offers
// nothing: not the stale file an earlier session left at the name.
TEST_F(EditorPaths, AFailedWriteOffersNoStaleFile) {
  ASSERT_EQ(::mkdir("tmp", 0700), 0);
  test::WriteFile("tmp/__tmp__A.spt", "stale();");
  ed.edit.script = "typed();";
  PathPoint* a = Draw(0, 0, "A");
  {
    test::ScopedFullDisk full(0);
    EXPECT_EQ(editor::EditPathScriptExternally(ed), 0);
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(core::Sjis("書き出せません")), std::string::npos);
  EXPECT_TRUE(opened.empty());
  answers = {platform::kIdYes, platform::kIdYes};
  for (int i = 0; i < 3; i++) Step();
  EXPECT_EQ(boxes.size(), 1u) << boxes.back();
  EXPECT_EQ(a->eventScript, "typed();");
  EXPECT_EQ(test::ReadFile("tmp/__tmp__A.spt"), "stale();");
  // The next write that goes through writes the script typed.
  answers.clear();
  ASSERT_EQ(editor::EditPathScriptExternally(ed), 1);
  EXPECT_EQ(test::ReadFile("tmp/__tmp__A.spt"), "typed();");
}

// A file the editor refuses, or one in a tmp/ swapped mid-session, is
// never offered for a reload (and so never called unreadable after a Yes).
TEST_F(EditorPaths, ARefusedScriptFileIsNeverOffered) {
  struct Case {
    const char* what;
    void (*swap)();
  } cases[] = {
      {"hard link",
       [] {
         test::WriteFile("elsewhere.spt", "planted();");
         ASSERT_EQ(::unlink("tmp/__tmp__A.spt"), 0);
         ASSERT_EQ(::link("elsewhere.spt", "tmp/__tmp__A.spt"), 0);
       }},
      {"another user's file",
       [] {
         ASSERT_EQ(::unlink("tmp/__tmp__A.spt"), 0);
         test::WriteFile("tmp/__tmp__A.spt", "planted();");
         ASSERT_EQ(::lchown("tmp/__tmp__A.spt", 65534, 65534), 0);
       }},
      {"tmp swapped for a link",
       [] {
         ASSERT_EQ(::rename("tmp", "tmp.old"), 0);
         ASSERT_EQ(::mkdir("elsewhere", 0700), 0);
         test::WriteFile("elsewhere/__tmp__A.spt", "planted();");
         ASSERT_EQ(::symlink("elsewhere", "tmp"), 0);
       }},
      {"tmp swapped for another user's",
       [] {
         ASSERT_EQ(::rename("tmp", "tmp.old"), 0);
         ASSERT_EQ(::mkdir("tmp", 0700), 0);
         test::WriteFile("tmp/__tmp__A.spt", "planted();");
         ASSERT_EQ(::chown("tmp", 65534, 65534), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what).find("user's") != std::string::npos && geteuid() != 0) continue;
    std::filesystem::remove_all("tmp");
    std::filesystem::remove_all("tmp.old");
    std::filesystem::remove_all("elsewhere");
    std::filesystem::remove("elsewhere.spt");
    boxes.clear();
    ed.edit.script = "typed();";
    PathPoint* a = Draw(0, 0, "A");
    ASSERT_EQ(editor::EditPathScriptExternally(ed), 1);
    c.swap();
    SetWriteTime(std::filesystem::exists("elsewhere.spt") ? "elsewhere.spt"
                 : std::filesystem::exists("elsewhere") ? "elsewhere/__tmp__A.spt"
                                                         : "tmp/__tmp__A.spt",
                 4000000000L);
    answers = {platform::kIdYes, platform::kIdYes};
    for (int i = 0; i < 3; i++) Step();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(a->eventScript, "typed();");
    answers.clear();
    editor::DeletePathPoint(ed, a);
  }
}

// A tmp/ the editor refuses is told once a cause in the log, however many
// points and reads of the scene meet it.
TEST_F(EditorPaths, ARefusedTmpIsLoggedOnce) {
  std::string scene = "[";
  for (int i = 0; i < 12; i++) {
    char path[256];
    std::snprintf(path, sizeof path,
                  "%s{UNIT_PATH:[{POS:{x:0,y:0,z:%d},LABEL:\"P%d\"},{POS:{x:50,y:0,z:%d},OPTION:[\"ON_CURVE\"]},"
                  "{POS:{x:100,y:0,z:%d}}]}",
                  i ? ",\r\n" : "", i * 100, i, i * 100, i * 100);
    scene += path;
  }
  scene += "]\r\n";
  test::WriteFile("twelve.plc", scene);
  ASSERT_EQ(::mkdir("elsewhere", 0700), 0);
  ASSERT_EQ(::symlink("elsewhere", "tmp"), 0);
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "twelve.plc"), 1);
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "twelve.plc"), 1);
  for (int i = 0; i < 3; i++) Step();
  const std::string log = test::ReadFile("system.log");
  size_t lines = 0;
  for (size_t at = log.find("path script file refused"); at != std::string::npos;
       at = log.find("path script file refused", at + 1))
    lines++;
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_NE(log.find("symbolic link"), std::string::npos) << log;
  EXPECT_TRUE(boxes.empty());
}

// [SECTION] The list

TEST_F(EditorPaths, ListRowsNameLabelsAndTerminals) {
  PathPoint* road = world::FindPathPointByLabel(world, "Road");
  char want[200];
  std::snprintf(want, sizeof want, "[%03d]%16s ( %.2f , %.2f , %.2f )", road->poolSlot, "Road", -400.0, 0.0, 300.0);
  EXPECT_EQ(editor::PathListRow(*road), want);
  PathPoint* first = Draw(0, 0, "");
  const Vec3 at = first->GetObjectPosition();
  std::snprintf(want, sizeof want, "[%03d]%16s ( %.2f , %.2f , %.2f )", first->poolSlot, "(terminal)", double(at.x),
                double(at.y), double(at.z));
  EXPECT_EQ(editor::PathListRow(*first), want);
}

// The list: a loop without a label has no first point and no label, yet
// it shows as one "(loop)" row (at its point of the lowest slot), and OK on
// that row finds it. A loop with a label shows by its label alone.
TEST_F(EditorPaths, TheListShowsEachUnlabelledLoopOnce) {
  // Two loops of four, the second labelled on one point.
  auto loop = [&](float z, const char* label) {
    std::vector<PathPoint*> ring;
    const Vec3 corners[] = {{-50, 0, z}, {0, 0, z + 50}, {50, 0, z}, {0, 0, z - 50}};
    for (int i = 0; i < 4; i++) {
      PathPoint* p = editor::AddPathPoint(ed, corners[i], ring.empty() ? nullptr : ring.back(), nullptr);
      p->onCurve = i % 2;
      ring.push_back(p);
    }
    ring.back()->next = ring.front();
    ring.front()->prev = ring.back();
    units::SetPathPointLabel(*ring[2], label);
    return ring;
  };
  std::vector<PathPoint*> bare = loop(-300, "");
  std::vector<PathPoint*> named = loop(300, "Ring");
  PathPoint* road = world::FindPathPointByLabel(world, "Road");
  platform::Dialog* d = platform::CreateDialog(editor::kPathListResource, editor::PathListDialogProc, &ed, nullptr);
  ASSERT_NE(d, nullptr);
  std::vector<std::string> rows;
  for (int row = 0; row < platform::GetItemCount(d, editor::kPathListControl); row++)
    rows.push_back(platform::GetItemText(d, editor::kPathListControl, row));
  char loopRow[200];
  std::snprintf(loopRow, sizeof loopRow, "[%03d]%16s ( %.2f , %.2f , %.2f )", bare[0]->poolSlot, "(loop)", -50.0, 0.0,
                -300.0);
  EXPECT_EQ(rows, (std::vector<std::string>{editor::PathListRow(*road), loopRow, editor::PathListRow(*named[2])}));
  ASSERT_TRUE(platform::UserSelectRows(d, editor::kPathListControl, {1}));
  ASSERT_TRUE(platform::UserPress(d, 1));
  EXPECT_EQ(ed.selection.PathPoints(), std::vector<PathPoint*>{bare[0]});
  EXPECT_EQ(ed.tool, editor::EditorTool::Paths);
  platform::DestroyDialog(d);
}

}  // namespace
