// app_edit_mouse_test.cpp -- the editor under the window's mouse, driven
// headless through the input file's window statements (the events a real
// pointer sends, in their order): a right drag turns the camera and deletes
// nothing in any mode, a press acts where it was made whatever the pointer
// did around it within one frame, and Tab puts what it snaps exactly on the
// grid, as the saved files show.

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_local.h"
#include "app_games_folder.h"
#include "editor/editor_local.h"
#include "test_support.h"
#include "units/units_paths.h"
#include "world/world_local.h"
#include "world/world_map.h"

namespace {

using apptest::GamesFolder;

// What each edit step left: the units' root positions in pool order, the
// path points and map objects standing, and the camera (position, then
// pitch, yaw, roll). Indexed by the input file's frame: one step a frame.
struct EditStep {
  std::vector<std::array<float, 3>> units;
  int pathPoints = 0;
  int mapObjects = 0;
  std::array<float, 6> camera{};
};
std::vector<EditStep>* gSteps = nullptr;

void RecordStep(void* user) {
  auto* engine = static_cast<app::Engine*>(user);
  if (engine->world.state == world::WorldState::Edit && gSteps) {
    world::GameWorld& w = engine->world;
    EditStep s;
    for (int slot = 1; slot < world::CountUnitSlots(w); slot++) {
      units::Unit* u = world::GetUnitAt(w, slot);
      if (!u || !u->type || units::GetUnitParent(*u)) continue;
      const platform::Vec3 p = u->GetObjectPosition();
      s.units.push_back({p.x, p.y, p.z});
    }
    for (int slot = 0; slot < units::CountPathPoints(*w.pathPoints); slot++)
      if (units::GetPathPointAt(*w.pathPoints, slot)) s.pathPoints++;
    s.mapObjects = world::CountMapObjects(w);
    const editor::EditorCamera& c = engine->editor->camera;
    s.camera = {c.position.x, c.position.y, c.position.z, c.angles.x, c.angles.y, c.angles.z};
    gSteps->push_back(s);
  }
  app::AgeKeyWords(engine->app);
}

// Runs edit.rsp on the Demo in a 160 x 120 window at 60 frames a second
// (one window pixel is 6.4 ground units from the reset camera, which looks
// down on the origin at the window's centre), driven by `drive`; the edit
// steps it took. The choosers take `answers` in turn; every box says No.
struct EditRun {
  int code = -1;
  std::vector<EditStep> steps;
  std::string out;
  std::vector<test::RecordedBox> boxes;
};

EditRun RunDemoEditor(const std::string& drive, const std::string& answers) {
  std::filesystem::create_directory_symlink(GamesFolder() / "Demo", "Demo");
  test::WriteFile("tkw4.dat", "{VER:20130331,SCREEN:{MODE:\"WINDOW\",WIDTH:160,HEIGHT:120},FPS:0}");
  test::ScopedEnv files("TKW4_FILEDIALOG_ANSWERS", answers.c_str());
  test::MessageBoxRecorder boxes(platform::kIdNo);
  EditRun run;
  gSteps = &run.steps;
  testing::internal::CaptureStdout();
  {
    auto engine = std::make_unique<app::Engine>();
    engine->world.host.ageEditorKeys = RecordStep;
    run.code = apptest::RunEngine(*engine, "edit.rsp", drive);
  }
  run.out = testing::internal::GetCapturedStdout();
  gSteps = nullptr;
  run.boxes = boxes.Boxes();
  return run;
}

std::string At(int frame, const std::string& statement) {
  return "at " + std::to_string(frame) + " " + statement + "\n";
}
std::string Command(int frame, uint32_t id) { return At(frame, "window command " + std::to_string(id)); }
std::string MouseTo(int frame, int x, int y) {
  return At(frame, "window mouse " + std::to_string(x) + " " + std::to_string(y));
}

// The steps run so far when the input file reached `frame`: the edit steps
// begin a few frames into the run, so the step of a frame is found from the
// end (the run closes at `closeFrame`, after its last edit step).
const EditStep& StepAt(const EditRun& run, int frame, int closeFrame) {
  const int back = closeFrame - frame;
  const int index = int(run.steps.size()) - 1 - back;
  return run.steps.at(size_t(index < 0 ? 0 : index));
}

// The objects a saved file lists, by ID, with their positions.
struct Saved {
  std::string id;
  std::string x, y, z;  // as written
};
std::vector<Saved> ReadSaved(const std::string& path) {
  std::vector<Saved> out;
  const std::string text = test::ReadFile(path);
  for (size_t at = text.find("ID:\""); at != std::string::npos; at = text.find("ID:\"", at + 1)) {
    Saved s;
    s.id = text.substr(at + 4, text.find('"', at + 4) - at - 4);
    const size_t pos = text.find("POS:{", at);
    auto field = [&](const char* name) {
      const size_t f = text.find(name, pos) + 2;
      return text.substr(f, text.find_first_of(",\r\n}", f) - f);
    };
    s.x = field("x:");
    s.y = field("y:");
    s.z = field("z:");
    out.push_back(s);
  }
  return out;
}

// A right drag turns the camera in every mode and deletes nothing: a
// release is a click only within the click's slack, for the right button
// as for the left. Within it the right click still deletes.
TEST(EditMouse, ARightDragTurnsTheCameraAndDeletesNothingInAnyMode) {
  test::ScopedWorkFolder work;
  // A right gesture from (x, y): the button down, three moves across by
  // `steps`, the button up, the camera reset. 14 frames.
  auto rightGesture = [](int frame, int x, int y, std::array<int, 3> steps) {
    std::string s = MouseTo(frame, x, y) + At(frame + 2, "window button right down");
    for (int i = 0; i < 3; i++) {
      x += steps[size_t(i)];
      s += MouseTo(frame + 4 + 2 * i, x, y);
    }
    return s + At(frame + 10, "window button right up") + Command(frame + 12, editor::kCmdResetCamera);
  };
  const int close = 300;
  std::string drive = Command(5, editor::kCmdOpenTerrain) +
                      // The Map Editor: over the runway and the ground at the centre.
                      At(20, "dialog 104 1102 press") + rightGesture(30, 80, 60, {34, 33, 33}) +
                      rightGesture(50, 80, 60, {2, 2, 2}) +  // 6 pixels: a drag
                      Command(70, editor::kCmdSaveTerrain) +
                      rightGesture(80, 80, 60, {2, 2, 1}) +  // 5 pixels: a click
                      // The Unit Editor: a unit placed at (128, 0, 0), dragged over,
                      // then clicked.
                      At(100, "dialog 104 1100 press") + At(102, "dialog 104 1114 select 0") + MouseTo(104, 100, 60) +
                      At(106, "window button left down") + At(108, "window button left up") +
                      rightGesture(110, 100, 60, {-40, -40, -20}) + rightGesture(130, 100, 60, {1, 1, -2}) +
                      // The Path Editor: a path drawn at (-128, 0, 0), its point dragged
                      // over, then clicked.
                      At(150, "dialog 104 1101 press") + MouseTo(152, 60, 60) + At(154, "window button left down") +
                      At(156, "window button left up") + rightGesture(160, 60, 60, {30, 30, 30}) +
                      rightGesture(180, 60, 60, {0, 0, 0}) + At(close, "close");
  const EditRun run = RunDemoEditor(drive, "Demo/Map/demo.map,turned");
  EXPECT_EQ(run.code, 0) << run.out;
  ASSERT_GT(run.steps.size(), size_t(close - 5)) << run.out;
  auto at = [&](int frame) { return StepAt(run, frame, close); };

  // The map: every object stands after the drags, the turns turned the
  // camera, and the saved terrain holds them all, GROUND too.
  const int objects = at(29).mapObjects;
  EXPECT_GT(objects, 0);
  EXPECT_EQ(at(79).mapObjects, objects);
  EXPECT_GT(std::fabs(at(40).camera[4]), 0.1f) << "the 100-pixel drag turns the yaw";
  EXPECT_NE(at(60).camera[4], 0.0f) << "the 6-pixel drag turns it a little";
  EXPECT_EQ(at(99).mapObjects, objects - 1) << "the 5-pixel right click deletes";
  const std::vector<Saved> terrain = ReadSaved("turned.map");
  const std::vector<Saved> demo = ReadSaved((GamesFolder() / "Demo/Map/demo.map").string());
  ASSERT_EQ(terrain.size(), demo.size()) << test::ReadFile("turned.map");
  for (size_t i = 0; i < demo.size(); i++) EXPECT_EQ(terrain[i].id, demo[i].id) << i;

  // The unit: placed, kept through the drag, deleted by the click.
  ASSERT_EQ(at(109).units.size(), 1u) << run.out;
  EXPECT_NEAR(at(109).units[0][0], 128.0f, 0.05f);
  EXPECT_EQ(at(129).units.size(), 1u) << "a right drag over the unit keeps it";
  EXPECT_EQ(at(149).units.size(), 0u) << "a right click deletes it";

  // The path: drawn, kept through the drag, its point deleted by the click.
  const int points = at(159).pathPoints;
  EXPECT_GT(points, 0) << run.out;
  EXPECT_EQ(at(179).pathPoints, points) << "a right drag over the point keeps it";
  EXPECT_LT(at(199).pathPoints, points) << "a right click deletes it";
}

// A slow frame takes in the move, the press and the release together, in
// the order they were made: the press acts where it was made, the pan and
// the turn count only the motion after it, and a release acts where it was
// let go. Each placement lands under the pointer at its press, with the
// camera where it was.
TEST(EditMouse, APressActsWhereItWasMadeWhateverMovedInTheSameFrame) {
  test::ScopedWorkFolder work;
  const int close = 120;
  const std::string drive =
      At(10, "dialog 104 1100 press") + At(12, "dialog 104 1114 select 0") +
      // The move a few frames before the press: placed at (-128, 0, 64).
      MouseTo(20, 60, 50) + At(22, "window button left down") + At(24, "window button left up") +
      // The move and the press in one frame: placed at (128, 0, -64).
      MouseTo(30, 100, 70) + At(30, "window button left down") + At(32, "window button left up") +
      // The move, the press and the release in one frame: at (-64, 0, -128).
      MouseTo(40, 70, 80) + At(40, "window button left down") + At(40, "window button left up") +
      // The release and a move away in one frame: at (192, 0, 128).
      MouseTo(50, 110, 40) + At(52, "window button left down") + At(54, "window button left up") +
      MouseTo(54, 40, 100) +
      // A move onto the first unit and the press in one frame: it is
      // selected, nothing placed.
      MouseTo(60, 20, 100) + MouseTo(62, 60, 50) + At(62, "window button left down") +
      At(64, "window button left up") +
      // A pan: moves, the press and a move in one frame, then a move: the
      // camera follows the 20 pixels after the press alone.
      MouseTo(70, 30, 20) + MouseTo(72, 60, 60) + At(72, "window button left down") + MouseTo(72, 70, 60) +
      MouseTo(74, 80, 60) + At(76, "window button left up") +
      // A move and the right press in one frame: no turn.
      MouseTo(80, 20, 20) + MouseTo(82, 60, 60) + At(82, "window button right down") +
      At(84, "window button right up") + At(close, "close");
  const EditRun run = RunDemoEditor(drive, "");
  EXPECT_EQ(run.code, 0) << run.out;
  ASSERT_GT(run.steps.size(), size_t(close - 10)) << run.out;
  auto at = [&](int frame) { return StepAt(run, frame, close); };
  const std::array<float, 6> reset = at(19).camera;

  const std::array<float, 3> placed[] = {{-128.0f, 0.0f, 64.0f}, {128.0f, 0.0f, -64.0f},
                                         {-64.0f, 0.0f, -128.0f}, {192.0f, 0.0f, 128.0f}};
  const std::vector<std::array<float, 3>>& units = at(69).units;
  ASSERT_EQ(units.size(), 4u) << "the press on the first unit selects it, placing none";
  for (size_t i = 0; i < 4; i++) {
    EXPECT_NEAR(units[i][0], placed[i][0], 0.05f) << "unit " << i;
    EXPECT_NEAR(units[i][2], placed[i][2], 0.05f) << "unit " << i;
  }
  EXPECT_EQ(at(69).camera, reset) << "no click panned the camera";
  // 20 pixels to the right: the camera 128 units to the left.
  const std::array<float, 6> panned = at(79).camera;
  EXPECT_NEAR(panned[0], reset[0] - 128.0f, 0.2f);
  EXPECT_NEAR(panned[2], reset[2], 0.2f);
  // (The orbit about the turn centre leaves rounding traces.)
  for (size_t i = 0; i < 6; i++) EXPECT_NEAR(at(99).camera[i], panned[i], 0.01f) << "no turn, " << i;
  EXPECT_EQ(at(99).units.size(), 4u);
}

// The main window's words keep where each press and release was made; a
// press after a release within one frame starts its drag from nothing, and
// the right button counts its own drag within a left one.
TEST(EditMouse, TheWindowKeepsWherePressesAndReleasesWereMade) {
  auto engine = std::make_unique<app::Engine>();
  engine->app.EditorMode = 1;
  auto send = [&](platform::EventKind kind, int x, int y, int dx = 0, int dy = 0, int button = platform::kMouseLeft) {
    platform::Event ev;
    ev.kind = kind;
    ev.button = button;
    ev.x = x;
    ev.y = y;
    ev.dx = dx;
    ev.dy = dy;
    app::MainWndProc(*engine, ev);
  };
  const editor::EditorMouse& m = engine->app.mouse;
  send(platform::EventKind::MouseMove, 10, 10, 10, 10);
  send(platform::EventKind::MouseDown, 10, 10);
  send(platform::EventKind::MouseMove, 40, 10, 30, 0);
  send(platform::EventKind::MouseUp, 40, 10);
  send(platform::EventKind::MouseMove, 50, 20, 10, 10);
  EXPECT_EQ(m.drag, 30);
  const std::array<int32_t, 4> made = {m.pressX, m.pressY, m.releaseX, m.releaseY};
  EXPECT_EQ(made, (std::array<int32_t, 4>{10, 10, 40, 10}));
  // Pressed again before the step aged the words: a click, not the drag.
  send(platform::EventKind::MouseDown, 50, 20);
  send(platform::EventKind::MouseMove, 52, 21, 2, 1);
  EXPECT_EQ(m.drag, 3);
  EXPECT_EQ(m.pressX, 50);
  EXPECT_EQ(m.pressY, 20);
  EXPECT_EQ(m.x, 52);
  send(platform::EventKind::MouseDown, 52, 21, 0, 0, platform::kMouseRight);
  send(platform::EventKind::MouseMove, 54, 21, 2, 0);
  EXPECT_EQ(m.drag, 5);
  EXPECT_EQ(m.rightDrag, 2);
}

// Tab snaps a unit and a map object at odd positions onto the 10-unit grid
// exactly: the saved files write whole multiples, and the unit stands on
// the ground.
TEST(EditMouse, TabSnapsExactlyOntoTheGrid) {
  test::ScopedWorkFolder work;
  const int close = 130;
  auto tab = [](int frame) { return At(frame, "window tab down") + At(frame + 1, "window tab up"); };
  auto click = [](int frame, int x, int y) {
    return MouseTo(frame, x, y) + At(frame + 2, "window button left down") + At(frame + 4, "window button left up");
  };
  // Units placed at (-236.8, 236.8), (236.8, -236.8) and (51.2, 102.4) on
  // the ground, at (-32, -224) on the runway (the ground's large faces
  // gave back 50.000977 for 50), a house at (-236.8, -236.8), then units on
  // the roof of the house turned by 30 degrees at (-172.8, 243.2) and on
  // the hangar turned by 90 at (121.6, -300.8); each snapped as it comes.
  const std::string drive = Command(5, editor::kCmdOpenTerrain) + At(10, "dialog 104 1100 press") +
                            At(12, "dialog 104 1114 select 0") + click(20, 43, 23) + tab(26) + click(30, 117, 97) +
                            tab(36) + click(40, 88, 44) + tab(46) + click(50, 75, 95) + tab(56) +
                            At(60, "dialog 104 1102 press") + At(62, "dialog 104 1130 select 2") +
                            At(62, "dialog 104 1131 check 0") + click(64, 43, 97) + tab(70) +
                            At(86, "dialog 104 1100 press") + At(88, "dialog 104 1114 select 0") + click(90, 53, 22) +
                            tab(96) + click(100, 99, 107) + tab(106) +
                            Command(110, editor::kCmdSaveUnitPlacement) + Command(115, editor::kCmdSaveTerrain) +
                            At(close, "close");
  const EditRun run = RunDemoEditor(drive, "Demo/Map/demo.map,snapped,snapped");
  EXPECT_EQ(run.code, 0) << run.out;
  const std::vector<Saved> units = ReadSaved("snapped.plc");
  const std::array<const char*, 2> wanted[] = {
      {"-240.000000", "240.000000"}, {"240.000000", "-240.000000"}, {"50.000000", "100.000000"},
      {"-30.000000", "-220.000000"},    {"-170.000000", "240.000000"}, {"120.000000", "-300.000000"}};
  ASSERT_EQ(units.size(), std::size(wanted)) << test::ReadFile("snapped.plc");
  for (size_t i = 0; i < units.size(); i++) {
    EXPECT_EQ(units[i].x, wanted[i][0]) << "unit " << i;
    EXPECT_EQ(units[i].z, wanted[i][1]) << "unit " << i;
  }
  const std::vector<Saved> terrain = ReadSaved("snapped.map");
  ASSERT_FALSE(terrain.empty());
  EXPECT_EQ(terrain.back().x, "-240.000000") << terrain.back().id;
  EXPECT_EQ(terrain.back().z, "-240.000000") << terrain.back().id;
}

}  // namespace
