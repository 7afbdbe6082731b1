// editor_draw_test.cpp -- the editor's picture read back from a small render
// target: every path drawn, a loop as well as an open chain, a selected one
// kept in sight with its selected points marked on the blink's bright
// steps, and the selected units drawn brighter on those steps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/core_public.h"
#include "editor/editor_local.h"
#include "render/render_fixture.h"
#include "test_support.h"
#include "units/units_paths.h"
#include "world/world_local.h"
#include "world/world_services.h"

namespace {

using platform::Vec3;
using units::PathPoint;

constexpr int kWidth = 64, kHeight = 48;
// A narrow view down +z: at depth 100 it spans 10 units up and down, so a
// path box (1% of its distance, either way) is a few pixels wide.
constexpr float kNarrowView = 0.1f;

const char* kMaster = "{TANK:{NAME:\"Tank\",MODEL_FILE:\"box.x\"}}\r\n";

class EditorDraw : public rendertest::RenderFixture {
 protected:
  test::ScopedWorkFolder work;
  std::unique_ptr<core::LogSystem> log = std::make_unique<core::LogSystem>("system.log", core::kLogInfo);
  core::FilePackageTable packages;
  world::GameWorld world;
  editor::EditorState ed;
  int editMode = 1;

  void SetUp() override {
    Start(1, kWidth, kHeight);
    gs.log = log.get();
    gs.packages = &packages;
    world.log = log.get();
    world.editorMode = &editMode;
    world.graphics = &gs;
    // The editor's own models and textures, as the system folder has them.
    const char* root = std::getenv("TKW4_SOURCE_DIR");
    std::filesystem::create_directory_symlink(std::filesystem::path(root ? root : ".") / "games" / "ZadAzorad",
                                              "ZadAzorad");
    test::WriteFile("box.x", test::ReadFile(std::string(root ? root : ".") + "/tests/render/data/box.x"));
    test::WriteFile("master.txt", kMaster);
    script::ScriptEngine& se = world.scriptEngine;
    ASSERT_EQ(se.LoadScriptMemory("extern object __master=\r\n#include \"master.txt\"\r\n;\r\n", "master"), 1);
    ASSERT_EQ(world::load_unit_master(world, script::FollowRefer(se.FindGlobal("__master"))->data.array), 1);
    world.unitDatabase->graphics = &gs;
    editor::InitEditor(ed, world, nullptr);
    ASSERT_NE(ed.art, nullptr);
    // The grid's markers far below the view; the camera at the origin.
    editor::LayEditorGrid(ed, 0, -100000, 0);
    ed.camera.position = {0, 0, 0};
    UseTarget(kWidth, kHeight);
    gs.SetLight({0, 0, 1}, {0.3f, 0.3f, 0.3f}, {0.1f, 0.1f, 0.1f});
    gs.SetCamera3D({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, kNarrowView);
  }
  void TearDown() override {
    world.ResetWorld();
    ed.art.reset();
    world.unitDatabase->graphics = nullptr;
    world.graphics = nullptr;
  }

  void Clear() { ASSERT_EQ(gs.SetRenderTarget(&target, 0, render::kClearColourAndDepth), 0); }
  // Pixels that are not black.
  int Lit() {
    int n = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) {
        std::vector<int> p = Pixel(x, y);
        if (p[0] + p[1] + p[2] > 24) n++;
      }
    return n;
  }
  // A path through the points, closed into a loop when asked.
  std::vector<PathPoint*> MakePath(const std::vector<Vec3>& at, bool loop) {
    std::vector<PathPoint*> points;
    for (const Vec3& p : at) points.push_back(editor::AddPathPoint(ed, p, points.empty() ? nullptr : points.back(), nullptr));
    if (loop) {
      points.back()->next = points.front();
      points.front()->prev = points.back();
    }
    return points;
  }
  int PathPixels(int step) {
    Clear();
    editor::DrawEditorPaths(ed, step);
    return Lit();
  }
};

// A loop has no first point (each of its points has a previous one); it
// is drawn all the same, as an open chain is.
TEST_F(EditorDraw, EveryPathIsDrawnLoopsIncluded) {
  struct Case {
    const char* what;
    bool loop;
  } cases[] = {{"an open chain", false}, {"a loop", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PathPoint*> points = MakePath({{-2, -2, 100}, {2, -2, 100}, {2, 2, 100}, {-2, 2, 100}}, c.loop);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_GT(PathPixels(3), 40);
    for (PathPoint* p : points) units::DetachPathPoint(*p);
    EXPECT_EQ(PathPixels(3), 0);
  }
}

// A selected path stays in sight on every step of the blink; on its bright
// steps the selected point is drawn again, larger, over everything.
TEST_F(EditorDraw, ASelectedLoopStaysInSightAndItsSelectedPointBlinks) {
  std::vector<PathPoint*> points = MakePath({{-2, -2, 100}, {2, -2, 100}, {2, 2, 100}, {-2, 2, 100}}, true);
  const int unselected = PathPixels(3);
  ASSERT_GT(unselected, 40);
  ed.selection.Assign(std::vector<units::PathPoint*>{points[2]});
  const int dim = PathPixels(3), bright = PathPixels(0);
  EXPECT_GE(dim, unselected);
  EXPECT_GT(bright, dim + 10);
}

// What a designer sees from the editor's camera looking straight down: at
// the reset height (768 units of ground over the screen's height) and far
// above it (the scene is drawn to 10000 away), over an opaque ground that stands above the path (a path laid
// on hilly terrain), every side of a loop is seen, on both halves of a
// selected path's blink. Each side is looked at in its middle, between the
// point boxes, where only its line can show.
TEST_F(EditorDraw, EveryLineOfALoopShowsOverTheGroundAtTheResetCameraAndHighAbove) {
  render::CMesh groundModel;
  ASSERT_EQ(groundModel.LoadXFile(gs, "box.x", 0), 1);
  render::DisplayObject ground;
  ground.SetObjectModel(&groundModel);
  const float resetHeight = 384.0f / std::tan(editor::kEditorFov * 0.5f);
  ed.view.fov = editor::kEditorFov;
  ed.view.screenWidth = kWidth;
  ed.view.screenHeight = kHeight;
  gs.SetLight({0, -1, 0}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f});
  // The loop's half side, in the world and (from the camera) in pixels.
  const float pixelsOut = 15.0f;
  std::vector<PathPoint*> loop;
  struct Height {
    const char* what;
    float height;
    bool haze;  // the ground lies wholly in the haze (as the Demo's does from high up)
  } heights[] = {{"the reset camera", resetHeight, false},
                 {"five times higher", 5.0f * resetHeight, false},
                 {"five times higher, in haze", 5.0f * resetHeight, true}};
  for (const Height& h : heights) {
    SCOPED_TRACE(h.what);
    gs.SetFog(h.haze ? 0.3f * h.height : 0.0f, h.haze ? 0.6f * h.height : 0.0f, {0.66f, 0.75f, 0.88f});
    for (PathPoint* p : loop) units::DetachPathPoint(*p);
    ed.selection.Assign(std::vector<units::PathPoint*>{});
    const float unitsPerPixel = h.height * std::tan(editor::kEditorFov * 0.5f) / (kHeight / 2.0f);
    const float s = pixelsOut * unitsPerPixel;
    loop = MakePath({{-s, 0, -s}, {s, 0, -s}, {s, 0, s}, {-s, 0, s}}, true);
    ground.SetObjectPosition(0, 0, 0);
    ground.SetObjectScale(4 * s, 0.01f * h.height, 4 * s);
    ed.camera.position = {0, h.height, 0};
    gs.SetDepthRange(1.0f, 10000.0f);
    gs.SetCamera3D({0, h.height, 0}, {0, -1, 0}, {0, 0, 1}, editor::kEditorFov);
    auto picture = [&](bool paths, int step) {
      Clear();
      ground.DrawObject(gs);
      if (paths) editor::DrawEditorPaths(ed, step);
      std::vector<std::vector<int>> middles;
      const int cx = kWidth / 2, cy = kHeight / 2, d = int(pixelsOut);
      for (auto [x, y] : {std::pair{cx - d, cy}, {cx + d, cy}, {cx, cy - d}, {cx, cy + d}})
        middles.push_back(Pixel(x, y));
      return middles;
    };
    const std::vector<std::vector<int>> bare = picture(false, 0);
    auto seen = [&](const std::vector<std::vector<int>>& shown) {
      int sides = 0;
      for (size_t i = 0; i < shown.size(); i++) {
        int diff = 0;
        for (int c = 0; c < 3; c++) diff += std::abs(shown[i][size_t(c)] - bare[i][size_t(c)]);
        sides += diff > 40;
      }
      return sides;
    };
    EXPECT_EQ(seen(picture(true, 3)), 4) << "unselected";
    ed.selection.Assign(std::vector<units::PathPoint*>{loop[1]});
    EXPECT_EQ(seen(picture(true, 0)), 4) << "selected, bright half";
    EXPECT_EQ(seen(picture(true, 3)), 4) << "selected, other half";
  }
  gs.SetFog(0.0f, 0.0f, {0, 0, 0});
}

// The selection blinks: on three steps of six the selected units are drawn
// again, brighter, so a selected unit differs from an unselected one even
// where nothing hides it.
TEST_F(EditorDraw, SelectedUnitsAreDrawnBrighterOnTheBlinksBrightSteps) {
  units::UnitType* tank = units::FindUnitTypeByKey(*world.unitDatabase, "TANK");
  ASSERT_NE(tank, nullptr);
  units::Unit* unit = world::PutUnit(world, "Friend", tank, 1, "T", 0, {0, 0, 100}, {0, 0, 0}, nullptr);
  ASSERT_NE(unit, nullptr);
  auto centre = [&](int step) {
    Clear();
    unit->DrawObject(gs);
    editor::DrawEditorOverlay(ed, step);
    return Pixel(kWidth / 2, kHeight / 2);
  };
  const std::vector<int> plain = centre(0);
  ASSERT_GT(plain[0], 30);  // the box's red face
  ed.selection.Assign(std::vector<units::Unit*>{unit});
  for (int step : {0, 1, 2, 6}) EXPECT_GT(centre(step)[0], plain[0] + 30) << step;
  for (int step : {3, 4, 5}) EXPECT_NEAR(centre(step)[0], plain[0], 2) << step;
}

}  // namespace
