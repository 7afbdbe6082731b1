// editor_core_test.cpp -- the editor's step: the virtual mouse, the pick
// from the reset camera, the camera's pan, orbit, keys, snap and wheel, the
// grid, the area drag, edge scrolling, the mode chosen by a click or a key,
// the shortcuts, the right click that a spin is not, the grab a release
// ends, and the key ageing.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/core_public.h"
#include "editor/editor_local.h"
#include "editor_test_hands.h"
#include "test_support.h"
#include "units/units_paths.h"
#include "units/units_services.h"
#include "world/world_local.h"
#include "units/units_record.h"

namespace {

using editor::EditorKey;
using platform::Vec3;

constexpr int32_t kDown = editor::kEditorPressed | editor::kEditorHeld;
constexpr int32_t kUp = editor::kEditorReleased;
constexpr float kDegree = 0.017453292f;

// A world without a renderer (1024 x 768 virtual screen, 35 degrees) and
// the editor over it, with key and mouse words of its own.
class EditorCore : public ::testing::Test, protected test::EditorHands {
 protected:
  test::ScopedWorkFolder work;
  std::unique_ptr<core::LogSystem> log = std::make_unique<core::LogSystem>("system.log", core::kLogInfo);
  world::GameWorld world;
  editor::EditorState ed;
  int editMode = 1;
  std::vector<uint32_t> posted;
  std::vector<editor::EditorTool> modesChosen;
  bool functionKeys[4] = {};

  void SetUp() override {
    world.log = log.get();
    world.editorMode = &editMode;
    editor::InitEditor(ed, world, nullptr);
    Attach(ed);
    ed.input.user = this;
    ed.input.functionKeyDown = [](void* user, int n) { return int(static_cast<EditorCore*>(user)->functionKeys[n]); };
    ed.hooks.user = this;
    ed.hooks.postCommand = [](void* user, uint32_t id) { static_cast<EditorCore*>(user)->posted.push_back(id); };
    ed.hooks.modeChosen = [](void* user, editor::EditorTool tool) { static_cast<EditorCore*>(user)->modesChosen.push_back(tool); };
    // The first step takes the mouse where it is, so no motion comes of it.
    MoveTo(512, 384);
    Step();
  }

  // The ground point under a window pixel, as the pick sees it now.
  Vec3 GroundUnder(int x, int y) {
    Vec3 m = editor::VirtualMouse(ed.view, x, y);
    return editor::PickUnderCursor(ed, m.x, m.y);
  }
};

void ExpectNear(const Vec3& got, const Vec3& want, float tolerance, const char* what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST(EditorVirtualMouse, MapsWindowPixelsOntoTheCentredScreen) {
  struct Case {
    int width, height, x, y;
    float vx, vy;
  } cases[] = {
      {1024, 768, 512, 384, 0, 0},       {1024, 768, 0, 0, -512, -384},
      {1024, 768, 1024, 768, 512, 384},  {2048, 1536, 1024, 768, 0, 0},
      {2048, 1536, 2048, 0, 512, -384},  // a larger screen of the same shape
      {1366, 768, 683, 384, 0, 0},       // wider: the centre stays the centre,
      {1366, 768, 0, 384, -683, 0},      // the sides lie past -512 and 512
  };
  for (const Case& c : cases) {
    editor::EditorView view;
    view.screenWidth = c.width;
    view.screenHeight = c.height;
    view.aspectOffset = (float(c.width) / float(c.height) - 4.0f / 3.0f) * 768.0f / 2.0f;
    Vec3 v = editor::VirtualMouse(view, c.x, c.y);
    EXPECT_NEAR(v.x, c.vx, 0.01f) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    EXPECT_NEAR(v.y, c.vy, 0.01f) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
  }
}

TEST_F(EditorCore, TheResetCameraPicksOneGroundUnitPerVirtualPixel) {
  EXPECT_NEAR(ed.camera.position.y, 1217.89f, 0.05f);
  // Looking down, the screen's right is +x and its top +z.
  struct Case {
    float vx, vy;
    Vec3 ground;
  } cases[] = {{100, 50, {100, 0, -50}}, {-300, 200, {-300, 0, -200}}, {511, -383, {511, 0, 383}},
               {0.5f, 0, {0.5f, 0, 0}}};
  for (const Case& c : cases) {
    Vec3 p = editor::PickUnderCursor(ed, c.vx, c.vy);
    EXPECT_EQ(ed.view.cursorValid, 1);
    ExpectNear(p, c.ground, 0.05f, "ground under the virtual point");
  }
  // Straight ahead of a camera looking up there is no ground.
  ed.camera.angles = Vec3{1.2f, 0, 0};
  Vec3 p = editor::PickUnderCursor(ed, 0, 0);
  EXPECT_EQ(ed.view.cursorValid, 0);
  ExpectNear(p, Vec3{0, 0, 0}, 0, "nothing under the cursor");
}

TEST_F(EditorCore, APickedPathPointPutsTheCursorOnIt) {
  units::PathPoint* point = units::NewPathPoint(*world.pathPoints, 1, 1, 1, 1);
  ASSERT_NE(point, nullptr);
  point->onCurve = 1;
  point->SetObjectPosition(103, 20, -52);
  // Its box is about ten units across at this distance: a pick a few units
  // off still finds it, and the cursor lands on the point, not the ground.
  Vec3 p = editor::PickUnderCursor(ed, 100, 50);
  EXPECT_EQ(ed.view.pointUnder, point);
  ExpectNear(p, Vec3{103, 20, -52}, 0.001f, "cursor on the point");
  // Far off it, the ground again.
  p = editor::PickUnderCursor(ed, -200, 50);
  EXPECT_EQ(ed.view.pointUnder, nullptr);
  ExpectNear(p, Vec3{-200, 0, -50}, 0.05f, "ground beside the point");
}

TEST_F(EditorCore, ALeftDragPansTheGroundAlongWithTheMouse) {
  MoveTo(600, 400);
  Step();
  const Vec3 grabbed = GroundUnder(600, 400);
  Press(EditorKey::MouseLeft);
  Step();
  MoveTo(700, 450);
  Step();
  // The camera moved against the mouse, so the same ground lies under it.
  ExpectNear(ed.camera.position, Vec3{-100, 1217.89f, 50}, 0.1f, "camera after the drag");
  ExpectNear(GroundUnder(700, 450), grabbed, 0.1f, "ground under the mouse");
  // With Ctrl held the left drag is not a pan.
  Press(EditorKey::Ctrl);
  MoveTo(750, 450);
  Step();
  EXPECT_NEAR(ed.camera.position.x, -100, 0.1f);
}

TEST_F(EditorCore, ArrowAndPageKeysMoveTheCameraByTenTimesTheScale) {
  struct Case {
    EditorKey key;
    bool shift, ctrl;
    float scale;
    Vec3 move;
  } cases[] = {
      {EditorKey::Right, false, false, 1, {10, 0, 0}},   {EditorKey::Left, false, true, 1, {-1, 0, 0}},
      {EditorKey::Up, true, false, 1, {0, 0, 100}},      {EditorKey::Down, false, false, 1, {0, 0, -10}},
      {EditorKey::PageUp, false, false, 1, {0, 10, 0}},  {EditorKey::PageDown, true, true, 1, {0, -10, 0}},
      {EditorKey::Right, false, false, 2.5f, {25, 0, 0}}, {EditorKey::Up, true, false, 0.5f, {0, 0, 50}},
  };
  for (const Case& c : cases) {
    world.SetSystemScale(c.scale);
    const Vec3 before = ed.camera.position;
    if (c.shift) Press(EditorKey::Shift);
    if (c.ctrl) Press(EditorKey::Ctrl);
    Press(c.key);
    Step();
    Release(c.key);
    Release(EditorKey::Shift);
    Release(EditorKey::Ctrl);
    Step();
    const Vec3 moved = platform::Vec3Subtract(ed.camera.position, before);
    ExpectNear(moved, c.move, 0.001f, "camera move");
  }
  // Each auto-repeat's press counts again.
  world.SetSystemScale(1);
  const float x = ed.camera.position.x;
  Press(EditorKey::Right);
  Step();
  Key(EditorKey::Right) |= editor::kEditorPressed;
  Step();
  EXPECT_NEAR(ed.camera.position.x - x, 20, 0.001f);
  Release(EditorKey::Right);
  Step();
  // With a selection the keys are the selection's, not the camera's.
  units::UnitRecord selected;
  ed.selection.Add(&selected);
  const Vec3 before = ed.camera.position;
  Press(EditorKey::Left);
  Step();
  ExpectNear(ed.camera.position, before, 0, "camera with a selection");
}

TEST_F(EditorCore, TabSnapsAnglesAndPositionWhenNothingIsSelected) {
  world.SetSystemScale(2);
  ed.camera.position = Vec3{123.4f, 1000.2f, -57.0f};
  ed.camera.angles = Vec3{-1.2f, 0.3f, 0.01f};
  Press(EditorKey::Tab);
  Step();
  // 20-unit steps at scale 2; 5-degree steps.
  ExpectNear(ed.camera.position, Vec3{120, 1000, -60}, 0.001f, "snapped position");
  ExpectNear(ed.camera.angles, Vec3{-70 * kDegree, 15 * kDegree, 0}, 1e-5f, "snapped angles");
  // With a selection Tab belongs to the selection.
  units::UnitRecord selected;
  ed.selection.Add(&selected);
  ed.camera.position = Vec3{123.4f, 1000.2f, -57.0f};
  Press(EditorKey::Tab);
  Step();
  ExpectNear(ed.camera.position, Vec3{123.4f, 1000.2f, -57.0f}, 0, "position with a selection");
}

TEST_F(EditorCore, TheWheelRaisesTheCameraRollsItOrRaisesTheGrid) {
  const float y = ed.camera.position.y;
  mouse.wheel += 2;
  Step();
  EXPECT_NEAR(ed.camera.position.y - y, 20, 0.001f);
  Press(EditorKey::Ctrl);
  mouse.wheel -= 3;
  Step();
  EXPECT_NEAR(ed.camera.position.y - y, 17, 0.001f);
  Release(EditorKey::Ctrl);
  Step();

  // The right button held: the wheel rolls, by 10 degrees a notch, up to pi.
  Press(EditorKey::MouseRight);
  mouse.wheel += 1;
  Step();
  EXPECT_NEAR(ed.camera.angles.z, 10 * kDegree, 1e-5f);
  mouse.wheel += 30;
  Step();
  EXPECT_NEAR(ed.camera.angles.z, 3.141592f, 1e-6f);
  Release(EditorKey::MouseRight);
  Step();

  // Shift with nothing selected raises the target layer instead: the pick
  // then meets the raised grid.
  const Vec3 camera = ed.camera.position;
  Press(EditorKey::Shift);
  mouse.wheel += 5;
  Step();
  ExpectNear(ed.camera.position, camera, 0, "camera under Shift+wheel");
  for (const Vec3& marker : ed.view.grid) ASSERT_NEAR(marker.y, 50, 0.001f);
  EXPECT_NEAR(editor::PickUnderCursor(ed, 0, 100).y, 50, 0.01f);
}

TEST_F(EditorCore, ARightDragOrbitsTheTurnCentreWithinItsLimits) {
  MoveTo(600, 400);
  Step();
  const Vec3 centre = ed.view.turnCentre;
  const float distance = platform::Vec3Length(platform::Vec3Subtract(ed.camera.position, centre));
  Press(EditorKey::MouseRight);
  Step();
  MoveTo(700, 500);
  Step();
  EXPECT_NEAR(platform::Vec3Length(platform::Vec3Subtract(ed.camera.position, centre)), distance, 0.1f);
  EXPECT_NE(ed.camera.angles.y, 0.0f);
  // Far past straight down: the pitch stops; the yaw wraps into [-pi, pi).
  MoveTo(700, 30000);
  Step();
  EXPECT_NEAR(ed.camera.angles.x, 1.570796f, 1e-6f);
  for (int n = 0; n < 8; n++) {
    MoveTo(mouse.x + 3000, mouse.y);
    Step();
    EXPECT_GE(ed.camera.angles.y, -3.141592f);
    EXPECT_LT(ed.camera.angles.y, 3.141592f);
  }
}

TEST_F(EditorCore, TheGridLiesAroundTheCameraOnWholeSpacings) {
  editor::LayEditorGrid(ed, 1234, 5, -777);
  // Spacing 500; half the grid less half a spacing is 3250.
  ExpectNear(ed.view.grid[0], Vec3{-2250, 5, -3750}, 0, "first marker");
  ExpectNear(ed.view.grid[13], Vec3{4250, 5, -3750}, 0, "end of the first row");
  ExpectNear(ed.view.grid[13 * 14 + 13], Vec3{4250, 5, 2750}, 0, "last marker");
  // Truncation toward zero on both sides of the origin.
  editor::LayEditorGrid(ed, -499, 0, 499);
  ExpectNear(ed.view.grid[0], Vec3{-3250, 0, -3250}, 0, "near the origin");
}

TEST_F(EditorCore, TheGridSpacingIsAtLeastOneAndAScaleOfNothingIsOne) {
  struct Case {
    float scale;
    int spacing;
  } cases[] = {{1, 500}, {2.5f, 1250}, {0.01f, 5}, {0.0021f, 1}, {0.001f, 1}, {1e-9f, 1}, {0, 500}, {-3, 500}};
  for (const Case& c : cases) EXPECT_EQ(editor::EditorGridSpacing(c.scale), c.spacing) << "scale " << c.scale;
  // A tiny scale lays a grid of one-unit steps, not a division by zero.
  world.SetSystemScale(0.001f);
  editor::LayEditorGrid(ed, 12.7f, 0, -3.2f);
  for (int k = 0; k < 14 * 14; k++) {
    ASSERT_TRUE(std::isfinite(ed.view.grid[k].x) && std::isfinite(ed.view.grid[k].z)) << k;
    if (k % 14) {
      EXPECT_EQ(ed.view.grid[k].x - ed.view.grid[k - 1].x, 1.0f) << k;
    }
  }
}

// However far the camera goes (or a scale past reason), the grid's
// integers stay in range: the spacing grows with the scale up to its cap
// (never falling back to 1), the grid lies on the camera's side of the
// origin, every marker is finite, and a camera move that would leave the
// floats leaves the camera where it stood.
TEST_F(EditorCore, AFarOrNonFiniteCameraLaysTheGridInRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  int last = 0;
  for (float scale : {1.0f, 100.0f, 1e4f, 1e6f, 1e10f, 1e30f, 3.4e38f}) {
    const int g = editor::EditorGridSpacing(scale);
    EXPECT_GE(g, last) << "scale " << scale;
    last = g;
  }
  EXPECT_EQ(editor::EditorGridSpacing(inf), 500);
  EXPECT_EQ(editor::EditorGridSpacing(nan), 500);

  struct Case {
    float x, z;
    int side;  // the sign every marker's x takes (0: about the origin)
  };
  const Case cases[] = {{3e38f, -3e38f, 1}, {-3.4e38f, 1e15f, -1}, {inf, -inf, 1},
                        {-inf, inf, -1},    {nan, nan, 0},         {2.2e9f, -2.2e9f, 1}};
  for (float scale : {1.0f, 0.001f, 1e30f}) {
    world.SetSystemScale(scale);
    for (const Case& c : cases) {
      editor::LayEditorGrid(ed, c.x, 7, c.z);
      for (int k = 0; k < 14 * 14; k++) {
        const Vec3& m = ed.view.grid[k];
        ASSERT_TRUE(std::isfinite(m.x) && std::isfinite(m.z)) << scale << " " << c.x << " " << k;
        ASSERT_EQ(m.y, 7.0f);
        if (c.side > 0) {
          ASSERT_GT(m.x, 0.0f) << scale << " " << c.x << " " << k;
        } else if (c.side < 0) {
          ASSERT_LT(m.x, 0.0f) << scale << " " << c.x << " " << k;
        } else {
          ASSERT_LE(std::fabs(m.x), 14.0f * float(editor::EditorGridSpacing(scale))) << k;
        }
        // In order along a row (far out the floats round the spacing).
        if (k % 14) {
          ASSERT_GE(m.x, ed.view.grid[k - 1].x) << k;
        }
      }
    }
  }

  // The keys at a scale whose steps leave the floats: the camera stays put
  // (and the step lays the grid around it).
  world.SetSystemScale(3e37f);
  ed.camera.position = Vec3{3e38f, 100, -3e38f};
  for (int n = 0; n < 3; n++) {
    StepWithShift(EditorKey::Right);
    ASSERT_TRUE(std::isfinite(ed.camera.position.x) && std::isfinite(ed.camera.position.y) &&
                std::isfinite(ed.camera.position.z))
        << n;
  }
  EXPECT_EQ(ed.camera.position.x, 3e38f);
  mouse.wheel += 1000;
  Step();
  EXPECT_TRUE(std::isfinite(ed.camera.position.y));
  for (const Vec3& m : ed.view.grid) ASSERT_TRUE(std::isfinite(m.x) && std::isfinite(m.z));
}

// The camera's reset height and the left drag's depth grow with the
// world's scale (one of 0 or less counting as 1): from the reset camera the
// ground under the mouse still follows it, and with nothing under the
// cursor the drag moves the camera as at a depth of 500 x the scale.
TEST_F(EditorCore, TheResetAndThePanTakeTheWorldsScale) {
  struct Case {
    float scale;
    float counted;
  } cases[] = {{2, 2}, {3.5f, 3.5f}, {0.5f, 0.5f}, {0, 1}, {-2, 1}};
  for (const Case& c : cases) {
    world.SetSystemScale(c.scale);
    editor::ResetEditorCamera(ed);
    ExpectNear(ed.camera.position, Vec3{0, 1217.8887f * c.counted, 0}, 0.01f * c.counted, "reset");
    ExpectNear(ed.camera.angles, Vec3{-1.5707964f, 0, 0}, 0, "reset angles");
    // Looking down: the ground under the mouse stays under it.
    MoveTo(600, 400);
    Step();
    const Vec3 grabbed = GroundUnder(600, 400);
    Press(EditorKey::MouseLeft);
    Step();
    MoveTo(700, 450);
    Step();
    Release(EditorKey::MouseLeft);
    Step();
    ExpectNear(GroundUnder(700, 450), grabbed, 0.01f * c.counted, "ground under the mouse");
    // Looking up at nothing: the turn centre is the camera, the depth 500
    // x the scale.
    ed.camera.angles = Vec3{1.2f, 0, 0};
    Step();
    const float x = ed.camera.position.x;
    Press(EditorKey::MouseLeft);
    Step();
    MoveTo(800, 450);
    Step();
    Release(EditorKey::MouseLeft);
    Step();
    const float perPixel = std::tan(ed.view.fov / 2.0f) * 500.0f * c.counted * 2.0f / 768.0f;
    EXPECT_NEAR(ed.camera.position.x - x, -100.0f * perPixel, 1e-3f * c.counted) << "scale " << c.scale;
  }
}

TEST_F(EditorCore, ASpinOfTheCameraIsNoRightClick) {
  struct Case {
    int wheelWhileHeld;
    int32_t click;
  } cases[] = {{0, 1}, {1, 0}, {-2, 0}, {0, 1}};  // the last: a new press forgets the last spin
  for (const Case& c : cases) {
    Press(EditorKey::MouseRight);
    Step();
    mouse.wheel += c.wheelWhileHeld;
    Step();
    EXPECT_EQ(ed.view.rightClick, 0) << "held";
    Release(EditorKey::MouseRight);
    Step();
    EXPECT_EQ(ed.view.rightClick, c.click) << "wheel " << c.wheelWhileHeld;
    Step();
    EXPECT_EQ(ed.view.rightClick, 0) << "the step after";
  }
  // A press and a release within one step with no wheel is a click too.
  Press(EditorKey::MouseRight);
  Release(EditorKey::MouseRight);
  Step();
  EXPECT_EQ(ed.view.rightClick, 1);
}

TEST_F(EditorCore, EveryLeftReleaseLetsGoOfTheGrab) {
  units::UnitRecord unit;
  ed.selection.Add(&unit);
  // One grabbed object at a time: the unit, in the unit tool.
  ed.selection.grabbed = &unit;
  ed.selection.grabbedTool = editor::EditorTool::Units;
  ed.selection.dragAnchor = Vec3{1, 2, 3};
  Press(EditorKey::MouseLeft);
  Step();
  EXPECT_EQ(ed.selection.GrabbedUnit(), &unit) << "held: still grabbed";
  Release(EditorKey::MouseLeft);
  Step();
  EXPECT_EQ(ed.selection.GrabbedUnit(), nullptr);
  EXPECT_EQ(ed.selection.grabbed, nullptr);
  EXPECT_EQ(ed.selection.dragAnchor.x, editor::kNoAnchor);
  EXPECT_EQ(ed.selection.dragAnchor.z, editor::kNoAnchor);
  EXPECT_EQ(ed.selection.Units().size(), 1u) << "the selection stays";
}

TEST(EditorKeyAgeing, PressedReleasedAndDoubleClickBitsLastOneStep) {
  struct Case {
    EditorKey key;
    int32_t before, after;
  } cases[] = {
      {EditorKey::Shift, 3, 2},      {EditorKey::S, 5, 0},          {EditorKey::Tab, 2, 2},
      {EditorKey::Esc, 15, 10},      // a key's bit 3 is not a double-click: kept
      {EditorKey::MouseLeft, 15, 2}, {EditorKey::MouseRight, 12, 0}, {EditorKey::MouseMiddle, 9, 0},
  };
  for (const Case& c : cases) {
    int32_t keys[editor::kEditorKeyCount] = {};
    editor::EditorMouse mouse;
    keys[int(c.key)] = c.before;
    editor::AgeEditorKeyStates(keys, mouse);
    EXPECT_EQ(keys[int(c.key)], c.after) << int(c.key);
  }
  // The drag distance lasts while the left or right button keeps a bit
  // after the ageing: a release ends it, a middle button does not keep it.
  struct Drag {
    int32_t left, right, middle;
    int32_t drag;
  } drags[] = {{2, 0, 0, 40}, {0, 2, 0, 40}, {3, 4, 0, 40}, {4, 0, 0, 0},
               {0, 4, 0, 0},  {1, 0, 0, 0},  {0, 0, 2, 0},  {0, 0, 0, 0}};
  for (const Drag& d : drags) {
    int32_t keys[editor::kEditorKeyCount] = {};
    editor::EditorMouse mouse;
    mouse.drag = 40;
    keys[int(EditorKey::MouseLeft)] = d.left;
    keys[int(EditorKey::MouseRight)] = d.right;
    keys[int(EditorKey::MouseMiddle)] = d.middle;
    editor::AgeEditorKeyStates(keys, mouse);
    EXPECT_EQ(mouse.drag, d.drag) << d.left << " " << d.right << " " << d.middle;
  }
}

TEST_F(EditorCore, ShortcutsPostTheMenuCommandsOfTheMode) {
  struct Case {
    int mode;  // an EditorTool
    bool shift;
    EditorKey key;
    std::vector<uint32_t> commands;
  } cases[] = {
      {1, false, EditorKey::S, {32773}}, {2, false, EditorKey::S, {32773}}, {3, false, EditorKey::S, {32774}},
      {1, false, EditorKey::O, {32771}}, {3, false, EditorKey::O, {32772}}, {0, false, EditorKey::S, {}},
      {1, true, EditorKey::S, {32775}},  // overwrite-all alone, not the save as well
      {3, true, EditorKey::S, {32775}},
  };
  for (const Case& c : cases) {
    ed.tool = editor::EditorTool(c.mode);
    posted.clear();
    Press(EditorKey::Ctrl);
    if (c.shift) Press(EditorKey::Shift);
    Press(c.key);
    Step();
    EXPECT_EQ(posted, c.commands) << "mode " << c.mode;
    // The dialog that opens swallows Ctrl's release: it is let go here.
    if (!c.commands.empty()) {
      EXPECT_EQ(Key(EditorKey::Ctrl), 0);
    }
    Release(c.key);
    Release(EditorKey::Ctrl);
    Release(EditorKey::Shift);
    Step();
  }
  // Without Ctrl, S and O are plain keys.
  ed.tool = editor::EditorTool(1);
  posted.clear();
  Press(EditorKey::S);
  Step();
  EXPECT_TRUE(posted.empty());
}

TEST_F(EditorCore, AClickInModeZeroChoosesByWhatIsUnderTheCursor) {
  units::PathPoint* point = units::NewPathPoint(*world.pathPoints, 1, 1, 1, 1);
  point->onCurve = 1;
  point->SetObjectPosition(100, 0, -50);
  // A drag over the point is no click.
  MoveTo(612, 434);
  Step();
  Press(EditorKey::MouseLeft);
  Step();
  MoveTo(700, 434);
  MoveTo(612, 434);
  Step();
  Release(EditorKey::MouseLeft);
  Step();
  EXPECT_EQ(ed.tool, editor::EditorTool(0));
  // A click on empty ground chooses nothing.
  MoveTo(300, 300);
  Step();
  Press(EditorKey::MouseLeft);
  Release(EditorKey::MouseLeft);
  Step();
  EXPECT_EQ(ed.tool, editor::EditorTool(0));
  // A click on the point chooses the path editor and tells the dialog.
  MoveTo(612, 434);
  Step();
  Press(EditorKey::MouseLeft);
  Step();
  Release(EditorKey::MouseLeft);
  Step();
  EXPECT_EQ(ed.tool, editor::EditorTool(2));
  EXPECT_EQ(modesChosen, std::vector<editor::EditorTool>{editor::EditorTool(2)});
}

TEST_F(EditorCore, FunctionKeysChooseTheModesAsTheyGoDown) {
  units::UnitRecord unit;
  ed.selection.Add(&unit);
  functionKeys[1] = true;
  Step();
  EXPECT_EQ(ed.tool, editor::EditorTool(1));
  Step();  // held: not chosen again
  functionKeys[1] = false;
  functionKeys[2] = true;
  Step();
  EXPECT_EQ(ed.tool, editor::EditorTool(2));
  EXPECT_TRUE(ed.selection.Units().empty()) << "another mode drops the units' selection";
  functionKeys[2] = false;
  functionKeys[3] = true;
  Step();
  functionKeys[3] = false;
  Step();
  EXPECT_EQ(ed.tool, editor::EditorTool(3));
  EXPECT_EQ(modesChosen, (std::vector<editor::EditorTool>{editor::EditorTool(1), editor::EditorTool(2), editor::EditorTool(3)}));
}

TEST_F(EditorCore, ACtrlDragSpansTheAreaInAnEditingMode) {
  ed.tool = editor::EditorTool(1);
  MoveTo(612, 434);
  Step();
  Press(EditorKey::Ctrl);
  Press(EditorKey::MouseLeft);
  Step();
  MoveTo(312, 234);
  Step();
  EXPECT_EQ(ed.view.areaDrag, 1);
  ExpectNear(ed.view.areaStart, Vec3{100, 0, -50}, 0.05f, "area start");
  ExpectNear(ed.view.areaEnd, Vec3{-200, 0, 150}, 0.05f, "area end");
  ExpectNear(ed.camera.position, Vec3{0, 1217.89f, 0}, 0.05f, "no pan under Ctrl");
  Release(EditorKey::MouseLeft);
  Step();
  EXPECT_EQ(ed.view.areaDrag, 0);
  ExpectNear(ed.view.areaStart, ed.view.cursor, 0, "area start follows the cursor again");
}

TEST_F(EditorCore, ADragNearAnEdgeScrollsTowardIt) {
  units::UnitRecord unit;
  ed.selection.Add(&unit);
  ed.selection.grabbed = &unit;
  ed.selection.grabbedTool = editor::EditorTool::Units;
  Press(EditorKey::MouseLeft);
  Step();
  MoveTo(0, 384);  // the left edge
  Step();
  const float speed = platform::Vec3Length(platform::Vec3Subtract(ed.camera.position, ed.view.cursor)) / 128.0f;
  const float x = ed.camera.position.x;
  Step();
  EXPECT_NEAR(ed.camera.position.x - x, -speed, 0.05f);
  EXPECT_NEAR(ed.camera.position.z, 0, 0.001f);
  // Nothing grabbed: no scrolling.
  ed.selection.grabbed = nullptr;
  const Vec3 before = ed.camera.position;
  Release(EditorKey::MouseLeft);
  Step();
  ExpectNear(ed.camera.position, before, 0, "no scroll without a drag");
}

TEST_F(EditorCore, AFailedPathScriptsPointsAreOfferedInTurnAndShown) {
  units::PathPoint* other = units::NewPathPoint(*world.pathPoints, 1, 1, 1, 1);
  units::PathPoint* first = units::NewPathPoint(*world.pathPoints, 2, 1, 1, 1);
  units::PathPoint* second = units::NewPathPoint(*world.pathPoints, 3, 1, 1, 1);
  other->label = "Rings";  // a longer label is another path
  first->label = second->label = "Ring";
  first->SetObjectPosition(10, 0, 10);
  second->SetObjectPosition(300, 40, -700);
  std::vector<std::string> asked;
  std::vector<int> answers = {platform::kIdNo, platform::kIdYes};
  struct Boxes {
    std::vector<std::string>* asked;
    std::vector<int>* answers;
  } boxes{&asked, &answers};
  ed.dialogs.user = &boxes;
  ed.dialogs.messageBox = [](void* user, const char* text, const char*, unsigned, platform::Window*) {
    auto* b = static_cast<Boxes*>(user);
    b->asked->push_back(text);
    if (b->answers->empty()) return int(platform::kIdNo);
    int answer = b->answers->front();
    b->answers->erase(b->answers->begin());
    return answer;
  };
  world.errorLabel = "Ring";
  Step();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[0].find("[Ring]"), std::string::npos) << asked[0];
  // The second point: 200 in front of it along the unchanged view, the only
  // selected point, in the path editor, the placement marked changed.
  ExpectNear(ed.camera.position, Vec3{300, 240, -700}, 0.01f, "camera above the point");
  ExpectNear(ed.camera.angles, Vec3{-1.5707964f, 0, 0}, 0, "angles kept");
  EXPECT_EQ(ed.selection.PathPoints(), std::vector<units::PathPoint*>{second});
  EXPECT_EQ(ed.tool, editor::EditorTool(2));
  EXPECT_EQ(ed.files.placementModified, 1);
  // The label is taken once.
  EXPECT_TRUE(world.errorLabel.empty());
  Step();
  EXPECT_EQ(asked.size(), 2u);
}

}  // namespace
