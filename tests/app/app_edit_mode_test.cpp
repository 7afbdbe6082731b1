// app_edit_mode_test.cpp -- the sample scene's editor run headless: edit.rsp
// opens the Demo in edit mode, in a window even where the settings ask for
// full screen; F5 and the menu start a test run, F12 and the Close
// question's No lead back to the edit state, and Close in the edit state
// ends the program with exit code 0.

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "app/app_local.h"
#include "app_games_folder.h"
#include "editor/editor_local.h"
#include "test_support.h"
#include "units/units_paths.h"
#include "world/world_local.h"
#include "world/world_map.h"

namespace {

using apptest::GamesFolder;

// The working folder of an edit run: the Demo, and settings for a 160 x 120
// window at 60 frames a second.
void DemoInASmallWindow() {
  std::filesystem::create_directory_symlink(GamesFolder() / "Demo", "Demo");
  test::WriteFile("tkw4.dat", "{VER:20130331,SCREEN:{MODE:\"WINDOW\",WIDTH:160,HEIGHT:120},FPS:0}");
}

// The world's states step by step: "E" for an edit step, "R" for a run
// step, each change noted once.
struct StateTrace {
  std::string changes;
  int editSteps = 0;
  int runSteps = 0;
  // The scene of the edit steps, (units, path points, map objects), each
  // change noted once.
  std::vector<std::array<int, 3>> scenes;
  // Marks the placement as edited once one is open (the editing itself
  // comes with the editor's modes).
  bool editOpenedPlacement = false;
  // The editor's camera (position, then pitch, yaw, roll) at each edit
  // step that changed it.
  std::vector<std::array<float, 6>> cameras;
  // The editor's mode at each change, from the first edit step on.
  std::vector<int> modes;
  // The position of the first unit in pool order at each edit step that
  // changed it (none: no entry).
  std::vector<std::array<float, 3>> firstUnit;
  // Called at each edit step with its count from 1, before the step's
  // bookkeeping: a stand-in for what the user does outside the window.
  std::function<void(int)> onEditStep;
  // Called at each run step of a test run.
  std::function<void()> onRunStep;
  void Note(char c) {
    if (changes.empty() || changes.back() != c) changes += c;
  }
};
StateTrace* gTrace = nullptr;

// The editor sets its own step hook at start-up; the key words' ageing
// ends every edit and run step, so it tells the edit steps apart.
void AgeStep(void* user) {
  auto* engine = static_cast<app::Engine*>(user);
  if (engine->world.state == world::WorldState::Edit) {
    gTrace->editSteps++;
    gTrace->Note('E');
    if (gTrace->onEditStep) gTrace->onEditStep(gTrace->editSteps);
    world::GameWorld& w = engine->world;
    int units = 0;
    for (int slot = 1; slot < world::CountUnitSlots(w); slot++)
      if (units::Unit* u = world::GetUnitAt(w, slot); u && u->type) units++;
    std::array<int, 3> scene = {units, units::CountPathPoints(*w.pathPoints), world::CountMapObjects(w)};
    if (gTrace->scenes.empty() || gTrace->scenes.back() != scene) gTrace->scenes.push_back(scene);
    const editor::EditorCamera& c = engine->editor->camera;
    std::array<float, 6> camera = {c.position.x, c.position.y, c.position.z, c.angles.x, c.angles.y, c.angles.z};
    if (gTrace->cameras.empty() || gTrace->cameras.back() != camera) gTrace->cameras.push_back(camera);
    for (int slot = 1; slot < world::CountUnitSlots(w); slot++) {
      units::Unit* u = world::GetUnitAt(w, slot);
      if (!u || !u->type) continue;
      const platform::Vec3 p = u->GetObjectPosition();
      std::array<float, 3> at = {p.x, p.y, p.z};
      if (gTrace->firstUnit.empty() || gTrace->firstUnit.back() != at) gTrace->firstUnit.push_back(at);
      break;
    }
    if (gTrace->modes.empty() || gTrace->modes.back() != int(engine->editor->tool))
      gTrace->modes.push_back(int(engine->editor->tool));
    if (gTrace->editOpenedPlacement && !engine->editor->files.placementName.empty()) {
      engine->editor->files.placementModified = 1;
      gTrace->editOpenedPlacement = false;
    }
  }
  app::AgeKeyWords(engine->app);
}
void RunStep(void*) {
  gTrace->runSteps++;
  gTrace->Note('R');
  if (gTrace->onRunStep) gTrace->onRunStep();
}

int RunEditor(app::Engine& engine, const std::string& drive) {
  engine.world.host.ageEditorKeys = AgeStep;
  engine.world.host.updateFlightHud = RunStep;
  return apptest::RunEngine(engine, "edit.rsp", drive);
}

TEST(EditMode, EditRspOpensTheSampleSceneInAWindowAndClosesWithZero) {
  test::ScopedWorkFolder work;
  std::filesystem::create_directory_symlink(GamesFolder() / "Demo", "Demo");
  // A fresh installation: no settings file, so full screen by default.
  test::MessageBoxRecorder boxes;
  StateTrace trace;
  gTrace = &trace;
  testing::internal::CaptureStdout();
  int code;
  int editorMode;
  {
    auto engine = std::make_unique<app::Engine>();
    code = RunEditor(*engine, "at 40 close\n");
    editorMode = engine->app.EditorMode;
  }
  std::string out = testing::internal::GetCapturedStdout();
  gTrace = nullptr;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(editorMode, 1);
  for (const test::RecordedBox& box : boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
  EXPECT_EQ(trace.changes, "E") << out;
  EXPECT_GT(trace.editSteps, 30);
  EXPECT_NE(out.find("Demo: edit mode; the unit and map masters are loaded."), std::string::npos) << out;
  std::string log = test::ReadFile("system.log");
  EXPECT_NE(log.find(test::Sjis("エディットモードはウィンドウモードで起動します。")), std::string::npos);
  // The stored choice stays full screen for the games.
  EXPECT_NE(test::ReadFile("tkw4.dat").find("FULLSCREEN"), std::string::npos);
}

// The edit dialog opens with the Demo's definitions listed, and the input
// file's dialog statements choose the modes through its radios.
TEST(EditMode, TheEditDialogsRadiosChooseTheMode) {
  test::ScopedWorkFolder work;
  DemoInASmallWindow();
  test::MessageBoxRecorder boxes;
  StateTrace trace;
  gTrace = &trace;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int code;
  std::vector<std::string> units, models, chosen;
  std::string caption;
  {
    auto engine = std::make_unique<app::Engine>();
    code = RunEditor(*engine,
                     "at 10 dialog 104 1101 press\n"
                     "at 20 dialog 104 1102 check 1\n"
                     "at 30 dialog 104 1100 press\n"
                     "at 31 dialog 104 1114 select 1,0\n"
                     "at 40 dialog 104 1130 select 0\n"  // hidden in the Unit Editor: refused
                     "at 60 close\n");
    platform::Dialog* d = engine->editor->dialog;
    EXPECT_EQ(platform::FindOpenDialog(editor::kEditDialogResource), d);
    for (int row = 0; row < platform::GetItemCount(d, editor::kEdUnitList); row++)
      units.push_back(platform::GetItemText(d, editor::kEdUnitList, row));
    for (int row = 0; row < platform::GetItemCount(d, editor::kEdModelList); row++)
      models.push_back(platform::GetItemText(d, editor::kEdModelList, row));
    chosen = engine->editor->edit.unitNames;
    caption = platform::GetDialogCaption(d);
  }
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  gTrace = nullptr;
  EXPECT_EQ(code, 0);
  for (const test::RecordedBox& box : boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
  EXPECT_EQ(trace.modes, (std::vector<int>{0, 2, 3, 1})) << out;
  EXPECT_EQ(caption, test::Sjis("ユニット編集ダイアログ"));
  ASSERT_GE(units.size(), 2u);
  EXPECT_NE(std::find(units.begin(), units.end(), "Falcon"), units.end());
  EXPECT_EQ(chosen, (std::vector<std::string>{units[0], units[1]}));
  EXPECT_FALSE(models.empty());
  EXPECT_NE(err.find("dialog 104 control 1130 refused the action"), std::string::npos) << err;
  // The editor is gone and its dialog with it.
  EXPECT_EQ(platform::FindOpenDialog(editor::kEditDialogResource), nullptr);
}

TEST(EditMode, F5RunsATestAndF12AndTheCloseQuestionLeadBackToEditing) {
  test::ScopedWorkFolder work;
  DemoInASmallWindow();
  test::WriteFile("trial.script",
                  "systemcall print_string(string text);\r\n"
                  "function main() {\r\n  print_string(\"trial: running\\n\");\r\n}\r\n");
  // The Close question during the test run is answered No (back to
  // editing); the second Close comes in the edit state and ends the run.
  test::ScopedEnv answers("TKW4_MSGBOX_ANSWERS", "no");
  StateTrace trace;
  gTrace = &trace;
  testing::internal::CaptureStdout();
  int code;
  int chosen = 0;
  std::string startFile;
  {
    auto engine = std::make_unique<app::Engine>();
    app::Engine* e = engine.get();
    // The editor's script chooser picks a script of the working folder.
    engine->app.editor.chooseDebugScript = [&](platform::Window*) {
      chosen++;
      e->world.SetNextScriptPath("trial.script");
      return 1;
    };
    code = RunEditor(*engine,
                     "at 20 window f5 down\n"
                     "at 21 window f5 up\n"
                     "at 60 close\n"
                     "at 100 window command 32784\n"
                     "at 140 window f12 down\n"
                     "at 141 window f12 up\n"
                     "at 180 window f12 down\n"  // in the edit state: nothing
                     "at 181 window f12 up\n"
                     "at 200 close\n");
    startFile = e->world.GetStartFileName();
  }
  std::string out = testing::internal::GetCapturedStdout();
  gTrace = nullptr;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(trace.changes, "ERERE") << out;
  // Both test runs ran the chosen script.
  size_t first = out.find("trial: running");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find("trial: running", first + 1), std::string::npos) << out;
  EXPECT_EQ(startFile, "trial.script");
}

// The edit dialog starts below the frame counter and the mode title (the
// 2D layer's top 48 rows of 768: 8 of the window's 120), makes way for the
// game's picture during a test run and is back on the return to editing.
TEST(EditMode, TheEditDialogMakesWayForATestRunAndComesBack) {
  test::ScopedWorkFolder work;
  DemoInASmallWindow();
  test::WriteFile("trial.script", "function main() {\r\n}\r\n");
  StateTrace trace;
  gTrace = &trace;
  int runShown = 0, runSteps = 0, editShownAtEnd = -1;
  int x = -1, y = -1;
  {
    auto engine = std::make_unique<app::Engine>();
    app::Engine* e = engine.get();
    engine->app.editor.chooseDebugScript = [e](platform::Window*) {
      e->world.SetNextScriptPath("trial.script");
      return 1;
    };
    trace.onRunStep = [&] {
      runSteps++;
      if (platform::IsDialogShown(e->editor->dialog)) runShown++;
    };
    trace.onEditStep = [&](int) {
      editShownAtEnd = platform::IsDialogShown(e->editor->dialog) ? 1 : 0;
      if (x < 0) platform::GetDialogPosition(e->editor->dialog, &x, &y);
    };
    RunEditor(*engine,
              "at 20 window f5 down\n"
              "at 21 window f5 up\n"
              "at 80 window f12 down\n"
              "at 81 window f12 up\n"
              "at 120 close\n");
  }
  gTrace = nullptr;
  EXPECT_EQ(trace.changes, "ERE");
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 8);
  ASSERT_GT(runSteps, 20);
  // The frame that starts the run may still show it; none after.
  EXPECT_LE(runShown, 1);
  EXPECT_EQ(editShownAtEnd, 1);
}

// The menu reaches the editor's files: "save the placement" asks for a
// name (answered by the file-chooser list) and writes the scene there, with
// the extension the writer adds.
TEST(EditMode, TheMenusSaveCommandWritesThePlacementUnderTheChosenName) {
  test::ScopedWorkFolder work;
  DemoInASmallWindow();
  test::ScopedEnv answers("TKW4_FILEDIALOG_ANSWERS", "saved");
  StateTrace trace;
  gTrace = &trace;
  testing::internal::CaptureStdout();
  int code;
  std::string kept;
  {
    auto engine = std::make_unique<app::Engine>();
    code = RunEditor(*engine, "at 30 window command " + std::to_string(editor::kCmdSaveUnitPlacement) + "\nat 60 close\n");
    kept = engine->editor->files.placementName;
  }
  std::string out = testing::internal::GetCapturedStdout();
  gTrace = nullptr;
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(std::filesystem::exists("saved.plc")) << out;
  EXPECT_EQ(kept, "saved.plc");
}

// The sample scene through the menu: the terrain and the placement opened
// with the file answers, saved under new names, opened again from those
// (the same units, paths and objects), run as a test with F5 and read
// again when F12 brings the edit state back.
TEST(EditMode, TheSampleSceneOpensSavesUnderNewNamesAndReadsBackTheSame) {
  test::ScopedWorkFolder work;
  DemoInASmallWindow();
  test::ScopedEnv files("TKW4_FILEDIALOG_ANSWERS", "Demo/Map/demo.map,Demo/Unit/demo.plc,copy,copy,copy.map,copy.plc");
  // F5 asks whether to run the kept placement: Yes.
  test::ScopedEnv answers("TKW4_MSGBOX_ANSWERS", "yes");
  StateTrace trace;
  gTrace = &trace;
  testing::internal::CaptureStdout();
  int code;
  std::string placement, terrain;
  {
    auto engine = std::make_unique<app::Engine>();
    auto command = [](int frame, uint32_t id) {
      return "at " + std::to_string(frame) + " window command " + std::to_string(id) + "\n";
    };
    code = RunEditor(*engine, command(20, editor::kCmdOpenTerrain) + command(40, editor::kCmdOpenUnitPlacement) +
                                  command(60, editor::kCmdSaveUnitPlacement) + command(80, editor::kCmdSaveTerrain) +
                                  command(100, editor::kCmdOpenTerrain) + command(120, editor::kCmdOpenUnitPlacement) +
                                  "at 140 window f5 down\nat 141 window f5 up\n"
                                  "at 200 window f12 down\nat 201 window f12 up\n"
                                  "at 260 close\n");
    placement = engine->editor->files.placementName;
    terrain = engine->editor->files.terrainName;
  }
  std::string out = testing::internal::GetCapturedStdout();
  gTrace = nullptr;
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(placement, "copy.plc");
  EXPECT_EQ(terrain, "copy.map");
  EXPECT_TRUE(std::filesystem::exists("copy.plc"));
  EXPECT_TRUE(std::filesystem::exists("copy.map"));
  EXPECT_EQ(trace.changes, "ERE");
  // Empty, the terrain, then the placement; the copies and the return from
  // the test run change nothing.
  ASSERT_EQ(trace.scenes.size(), 3u) << out;
  EXPECT_EQ(trace.scenes[0], (std::array<int, 3>{0, 0, 0}));
  const std::array<int, 3>& t = trace.scenes[1];
  const std::array<int, 3>& s = trace.scenes[2];
  EXPECT_EQ(t[0], 0);
  EXPECT_GT(t[2], 10);
  EXPECT_GT(s[0], 5);
  EXPECT_GT(s[1], 5);
  EXPECT_EQ(s[2], t[2]);
}

// Close with an edited placement: Yes writes it and closes, No closes and
// leaves the file, Cancel keeps the window (a second Close then answered
// No ends it), and a Yes whose write fails (a read-only file) keeps the
// window and the file as they were.
TEST(EditMode, CloseWithAnEditedPlacementAndEachAnswer) {
  struct Case {
    const char* what;
    const char* answers;
    bool readOnly;
    bool written;
  };
  const Case cases[] = {
      {"yes", "yes", false, true},
      {"no", "no", false, false},
      {"cancel, then no", "cancel,no", false, false},
      {"yes to a read-only file (its error box), then no", "yes,ok,no", true, false},
  };
  int run = 0;
  for (const Case& c : cases) {
    test::ScopedWorkFolder work;
    DemoInASmallWindow();
    // A name of its own each run: the chooser answers start afresh when
    // the list changes.
    std::string scene = "scene" + std::to_string(run++) + ".plc";
    std::filesystem::copy_file("Demo/Unit/demo.plc", scene);
    std::string before = test::ReadFile(scene);
    if (c.readOnly) std::filesystem::permissions(scene, std::filesystem::perms::owner_read);
    test::ScopedEnv files("TKW4_FILEDIALOG_ANSWERS", scene.c_str());
    test::ScopedEnv answers("TKW4_MSGBOX_ANSWERS", c.answers);
    StateTrace trace;
    trace.editOpenedPlacement = true;
    gTrace = &trace;
    testing::internal::CaptureStdout();
    int code;
    std::string opened;
    {
      auto engine = std::make_unique<app::Engine>();
      code = RunEditor(*engine, "at 20 window command " + std::to_string(editor::kCmdOpenUnitPlacement) +
                                    "\nat 60 close\nat 100 close\n");
      opened = engine->editor->files.placementName;
    }
    std::string out = testing::internal::GetCapturedStdout();
    gTrace = nullptr;
    EXPECT_EQ(code, 0) << c.what << out;
    EXPECT_EQ(opened, scene) << c.what;
    std::string after = test::ReadFile(scene);
    EXPECT_EQ(after != before, c.written) << c.what;
    if (!c.written) {
      EXPECT_EQ(after, before) << c.what;  // byte for byte
    }
    // A kept window goes on with edit steps up to the second Close.
    bool kept = std::string(c.answers).find(',') != std::string::npos;  // two Closes answered
    EXPECT_GE(trace.editSteps, kept ? 80 : 40) << c.what;
    EXPECT_LT(trace.editSteps, kept ? 140 : 80) << c.what;
  }
}

// Failed opens through the menu, then a good one, then Overwrite All
// answered Yes: each failure shows its box, the good open takes its file
// whole, and the save writes the scene the user sees, never an emptied one
// over the file the editor kept.
TEST(EditMode, AFailedOpenNeitherSpoilsTheNextOpenNorLetsASaveEmptyTheFile) {
  struct Case {
    const char* what;
    const char* bad;      // the failing answer
    const char* content;  // its bytes (null: no such file; "/": a folder)
  };
  const Case cases[] = {
      {"a missing file", "missing.plc", nullptr},
      {"a file holding only [", "bracket.plc", "["},
      {"a folder", "folder.plc", "/"},
  };
  for (const Case& c : cases) {
    test::ScopedWorkFolder work;
    DemoInASmallWindow();
    std::filesystem::copy_file("Demo/Unit/demo.plc", "scene.plc");
    std::filesystem::copy_file("Demo/Unit/demo.plc", "other.plc");
    const std::string scene = test::ReadFile("scene.plc");
    if (c.content && std::string(c.content) == "/") std::filesystem::create_directory(c.bad);
    else if (c.content) test::WriteFile(c.bad, c.content);
    std::string answers = std::string("scene.plc,") + c.bad + ",other.plc";
    test::ScopedEnv files("TKW4_FILEDIALOG_ANSWERS", answers.c_str());
    test::MessageBoxRecorder boxes;  // every box answered with its first button: OK, Yes
    StateTrace trace;
    gTrace = &trace;
    testing::internal::CaptureStdout();
    int code;
    std::string kept;
    {
      auto engine = std::make_unique<app::Engine>();
      auto command = [](int frame, uint32_t id) {
        return "at " + std::to_string(frame) + " window command " + std::to_string(id) + "\n";
      };
      code = RunEditor(*engine, command(20, editor::kCmdOpenUnitPlacement) + command(40, editor::kCmdOpenUnitPlacement) +
                                    command(60, editor::kCmdOpenUnitPlacement) + command(80, editor::kCmdOverwriteAll) +
                                    "at 120 close\n");
      kept = engine->editor->files.placementName;
    }
    std::string out = testing::internal::GetCapturedStdout();
    gTrace = nullptr;
    EXPECT_EQ(code, 0) << c.what << out;
    EXPECT_EQ(kept, "other.plc") << c.what;
    EXPECT_EQ(test::ReadFile("scene.plc"), scene) << c.what;
    // The scene: empty, the file's, the same again from the other copy.
    ASSERT_GE(trace.scenes.size(), 2u) << c.what << out;
    EXPECT_GT(trace.scenes.back()[0], 5) << c.what;
    EXPECT_EQ(trace.scenes.back(), trace.scenes[1]) << c.what;
    std::string saved = test::ReadFile("other.plc");
    EXPECT_GT(saved.size(), scene.size() / 2) << c.what << saved;
    // The failure's box, then the overwrite question.
    ASSERT_EQ(boxes.Boxes().size(), 2u) << c.what << out;
    // A folder is no file to compile: refused unread, in the editor's box.
    const bool folder = c.content && std::string(c.content) == "/";
    EXPECT_EQ(boxes.Boxes()[0].caption, folder ? editor::kEditorCaption : "CompileError") << c.what;
    EXPECT_NE(boxes.Boxes()[0].text.find(c.bad), std::string::npos) << c.what << boxes.Boxes()[0].text;
    EXPECT_NE(boxes.Boxes()[1].text.find("other.plc"), std::string::npos) << c.what;
  }
}

// Open over an edited scene file asks once whether to save it: No opens the
// other file and leaves the edited one as it was (asked twice, a Yes to the
// second question would write it after all). Placement and terrain alike.
TEST(EditMode, OpenOverAnEditedSceneFileAsksOnce) {
  struct Case {
    const char* source;
    const char* extension;
    uint32_t open;
    int32_t editor::EditorFiles::*modified;
    std::string editor::EditorFiles::*name;
    const char* answers;  // No, then Yes (each list its own: the answers start afresh when it changes)
  } cases[] = {
      {"Demo/Unit/demo.plc", ".plc", editor::kCmdOpenUnitPlacement, &editor::EditorFiles::placementModified,
       &editor::EditorFiles::placementName, "no,yes"},
      {"Demo/Map/demo.map", ".map", editor::kCmdOpenTerrain, &editor::EditorFiles::terrainModified,
       &editor::EditorFiles::terrainName, "no,yes,yes"},
  };
  for (const Case& c : cases) {
    test::ScopedWorkFolder work;
    DemoInASmallWindow();
    const std::string scene = std::string("scene") + c.extension, other = std::string("other") + c.extension;
    std::filesystem::copy_file(c.source, scene);
    std::filesystem::copy_file(c.source, other);
    const std::string before = test::ReadFile(scene);
    test::ScopedEnv files("TKW4_FILEDIALOG_ANSWERS", (scene + "," + other).c_str());
    test::ScopedEnv answers("TKW4_MSGBOX_ANSWERS", c.answers);
    test::ScopedEnv record("TKW4_MSGBOX", "boxes.txt");
    StateTrace trace;
    gTrace = &trace;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code;
    std::string opened;
    {
      bool edited = false;
      auto engine = std::make_unique<app::Engine>();
      app::Engine* e = engine.get();
      // The scene edited once it is open.
      trace.onEditStep = [&](int) {
        if (edited || (e->editor->files.*c.name).empty()) return;
        e->editor->files.*c.modified = 1;
        edited = true;
      };
      const std::string open = std::to_string(c.open);
      code = RunEditor(*engine, "at 20 window command " + open + "\nat 60 window command " + open + "\nat 100 close\n");
      opened = engine->editor->files.*c.name;
    }
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    gTrace = nullptr;
    EXPECT_EQ(code, 0) << c.extension << out;
    EXPECT_EQ(opened, other);
    EXPECT_TRUE(test::ReadFile(scene) == before) << scene << " was written";
    // One box in all: the save question, answered No.
    const std::string boxes = test::ReadFile("boxes.txt");
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 1) << boxes << err;
    EXPECT_NE(boxes.find(scene), std::string::npos) << boxes;
  }
}

TEST(EditMode, TheWindowsMouseMovesTheEditorsCamera) {
  test::ScopedWorkFolder work;
  // 160 x 120: one window pixel is 6.4 virtual pixels, and the reset
  // camera sees one ground unit per virtual pixel.
  DemoInASmallWindow();
  test::MessageBoxRecorder boxes;
  StateTrace trace;
  gTrace = &trace;
  testing::internal::CaptureStdout();
  int code;
  {
    auto engine = std::make_unique<app::Engine>();
    code = RunEditor(*engine,
                     "at 20 window mouse 60 60\n"
                     "at 22 window button left down\n"
                     "at 24 window mouse 80 70\n"  // a left drag: the ground follows
                     "at 26 window button left up\n"
                     "at 30 window wheel 3\n"  // up by 30
                     "at 34 window button right down\n"
                     "at 36 window mouse 110 70\n"  // a right drag: the camera turns
                     "at 38 window button right up\n"
                     "at 50 close\n");
  }
  std::string out = testing::internal::GetCapturedStdout();
  gTrace = nullptr;
  EXPECT_EQ(code, 0);
  for (const test::RecordedBox& box : boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
  // Reset, panned, raised, turned: in that order.
  // Reset, panned, raised, turned, in that order (the orbit about the
  // turn centre leaves rounding traces between them).
  ASSERT_GE(trace.cameras.size(), 4u) << out;
  auto first = [&](auto test) {
    for (const auto& c : trace.cameras)
      if (test(c)) return c;
    return std::array<float, 6>{};
  };
  const auto reset = trace.cameras.front();
  const auto panned = first([](const auto& c) { return c[0] < -1.0f; });
  const auto raised = first([&](const auto& c) { return c[1] > reset[1] + 1.0f; });
  const auto turned = trace.cameras.back();
  EXPECT_NEAR(reset[1], 1217.89f, 0.05f);
  // 20 and 10 window pixels right and down: 128 and 64 virtual ones.
  EXPECT_NEAR(panned[0], -128.0f, 0.2f);
  EXPECT_NEAR(panned[1], reset[1], 0.001f);
  EXPECT_NEAR(panned[2], 64.0f, 0.2f);
  EXPECT_NEAR(raised[1] - panned[1], 30.0f, 0.001f);
  EXPECT_EQ(raised[0], panned[0]);
  EXPECT_EQ(raised[4], 0.0f);
  EXPECT_GT(turned[4], 0.1f) << "a drag to the right turns the yaw";
  EXPECT_EQ(turned[5], 0.0f) << "no roll without the wheel";
}

// The Unit Editor with the window's mouse: a click on the ground places
// the definition chosen in the edit dialog, a drag moves it, Ctrl+S saves
// it under the name the chooser answers, a right click deletes it.
TEST(EditMode, TheWindowsMousePlacesMovesAndDeletesAUnit) {
  test::ScopedWorkFolder work;
  std::filesystem::create_directory_symlink(GamesFolder() / "Demo", "Demo");
  // 160 x 120: one window pixel is 6.4 ground units from the reset camera.
  test::WriteFile("tkw4.dat", "{VER:20130331,SCREEN:{MODE:\"WINDOW\",WIDTH:160,HEIGHT:120},FPS:0}");
  test::ScopedEnv answers("TKW4_FILEDIALOG_ANSWERS", "placed");
  test::MessageBoxRecorder boxes(platform::kIdNo);
  StateTrace trace;
  gTrace = &trace;
  testing::internal::CaptureStdout();
  int code;
  std::string chosen;
  {
    auto engine = std::make_unique<app::Engine>();
    code = RunEditor(*engine,
                     "at 10 dialog 104 1100 press\n"
                     "at 12 dialog 104 1114 select 0\n"
                     "at 20 window mouse 80 60\n"
                     "at 22 window button left down\n"
                     "at 24 window button left up\n"  // placed at the centre
                     "at 30 window button left down\n"
                     "at 32 window mouse 85 60\n"
                     "at 34 window mouse 90 60\n"
                     "at 36 window button left up\n"  // dragged 64 units along x
                     "at 40 window ctrl down\n"
                     "at 41 window s down ctrl\n"
                     "at 42 window s up ctrl\n"
                     "at 43 window ctrl up\n"
                     "at 50 window button right down\n"
                     "at 52 window button right up\n"  // deleted
                     "at 60 close\n");
    chosen = engine->editor->edit.unitNames.empty() ? "" : engine->editor->edit.unitNames[0];
  }
  std::string out = testing::internal::GetCapturedStdout();
  gTrace = nullptr;
  EXPECT_EQ(code, 0) << out;
  // Closing asks only whether to save the deletion made since the save
  // (No).
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].flags & 0xFu, unsigned(platform::kMbYesNoCancel)) << boxes.Boxes()[0].text;
  // No unit, one (with the parts and weapons it carries), none again.
  ASSERT_GE(trace.scenes.size(), 3u) << out;
  EXPECT_EQ(trace.scenes[0][0], 0);
  EXPECT_GT(trace.scenes[trace.scenes.size() - 2][0], 0);
  EXPECT_EQ(trace.scenes.back()[0], 0);
  ASSERT_GE(trace.firstUnit.size(), 2u) << out;
  EXPECT_NEAR(trace.firstUnit.front()[0], 0.0f, 0.05f);
  EXPECT_NEAR(trace.firstUnit.front()[2], 0.0f, 0.05f);
  EXPECT_NEAR(trace.firstUnit.back()[0], 64.0f, 0.05f);
  EXPECT_NEAR(trace.firstUnit.back()[2], 0.0f, 0.05f);
  // The save holds the moved unit.
  const std::string saved = test::ReadFile("placed.plc");
  EXPECT_NE(saved.find("x:64.0"), std::string::npos) << saved;
  EXPECT_FALSE(chosen.empty());
}

// Keys follow the focus, not the pointer: with a unit selected and the
// pointer resting on the edit dialog (after a click into it) or on the
// menu bar, Tab, the arrows, Delete, Ctrl+Z, Ctrl+Y and Ctrl+S all reach
// the editor. The keys are SDL's own events, through the dialogs' layer as
// a real keyboard's are, and every chord is an instant one: Ctrl down, the
// key down and up, Ctrl up, all before the next frame.
TEST(EditMode, KeysReachTheEditorWhereverThePointerRests) {
  test::ScopedWorkFolder work;
  std::filesystem::create_directory_symlink(GamesFolder() / "Demo", "Demo");
  // 800 x 600: the edit dialog wholly at its place (10, 30), its title
  // under (150, 40), the picture right of it. (In a smaller window the
  // dialog, taller than the room under its place, moves up to fit.)
  test::WriteFile("tkw4.dat", "{VER:20130331,SCREEN:{MODE:\"WINDOW\",WIDTH:800,HEIGHT:600},FPS:0}");
  test::ScopedEnv answers("TKW4_FILEDIALOG_ANSWERS", "keys");
  test::MessageBoxRecorder boxes(platform::kIdNo);
  StateTrace trace;
  gTrace = &trace;
  testing::internal::CaptureStdout();
  int code;
  std::vector<int> unitsAfter;  // units in the scene after each action
  {
    auto engine = std::make_unique<app::Engine>();
    app::Engine* e = engine.get();
    auto tap = [e](int vk, bool ctrl) {
      platform::Window* w = e->graphics.MainWindow();
      if (ctrl) platform::PostKeyEvent(w, true, platform::kVkControl, true, false);
      platform::PostKeyEvent(w, true, vk, ctrl, false);
      platform::PostKeyEvent(w, false, vk, ctrl, false);
      if (ctrl) platform::PostKeyEvent(w, false, platform::kVkControl, false, false);
    };
    const std::vector<std::function<void()>> actions = {
        [e] {  // a click on the edit dialog's title; the pointer stays there
          platform::Window* w = e->graphics.MainWindow();
          platform::PostMouseMove(w, 150, 40, 0, 0);
          platform::PostMouseButton(w, platform::kMouseLeft, true, false, 150, 40);
          platform::PostMouseButton(w, platform::kMouseLeft, false, false, 150, 40);
        },
        [&] { tap(platform::kVkTab, false); },    // snapped to the grid
        [&] { tap(platform::kVkRight, false); },  // 10 along x
        [&] { tap(platform::kVkRight, true); },   // 1 along x
        [&] { tap(platform::kVkDelete, false); },
        [&] { tap('Z', true); },
        [&] { tap('Y', true); },
        [&] { tap('Z', true); },
        [&] {  // the pointer on the menu bar
          platform::PostMouseMove(e->graphics.MainWindow(), 300, -11, 0, 0);
          tap('S', true);
        },
    };
    int placedAt = 0;
    size_t next = 0;
    trace.onEditStep = [&](int step) {
      const int units = trace.scenes.empty() ? 0 : trace.scenes.back()[0];
      if (!placedAt && units > 0) placedAt = step;
      if (!placedAt || next > actions.size() || (step - placedAt) % 6 != 0 || step == placedAt) return;
      if (next > 0) unitsAfter.push_back(units);
      if (next < actions.size()) actions[next]();
      next++;
    };
    code = RunEditor(*engine,
                     "at 10 dialog 104 1100 press\n"
                     "at 12 dialog 104 1114 select 0\n"
                     "at 20 window mouse 500 300\n"
                     "at 22 window button left down\n"
                     "at 24 window button left up\n"  // placed and selected
                     "at 200 close\n");
  }
  std::string out = testing::internal::GetCapturedStdout();
  gTrace = nullptr;
  EXPECT_EQ(code, 0) << out;
  ASSERT_EQ(unitsAfter.size(), 9u) << out;
  const int n = unitsAfter[0];
  EXPECT_GT(n, 0);
  // Delete, Ctrl+Z, Ctrl+Y, Ctrl+Z.
  EXPECT_EQ((std::vector<int>(unitsAfter.begin() + 4, unitsAfter.begin() + 8)), (std::vector<int>{0, n, 0, n}))
      << out;
  // Placed, snapped by Tab, moved 10 by Right and 1 by Ctrl+Right.
  ASSERT_GE(trace.firstUnit.size(), 4u) << out;
  const auto& snapped = trace.firstUnit[1];
  EXPECT_NEAR(std::remainder(snapped[0], 10.0f), 0.0f, 0.01f);
  EXPECT_NEAR(std::remainder(snapped[2], 10.0f), 0.0f, 0.01f);
  EXPECT_NEAR(std::fabs(trace.firstUnit[2][0] - snapped[0]), 10.0f, 0.01f);
  EXPECT_NEAR(std::fabs(trace.firstUnit[3][0] - trace.firstUnit[2][0]), 1.0f, 0.01f);
  // Ctrl+S with the pointer on the bar saved the placement.
  EXPECT_TRUE(std::filesystem::exists("keys.plc")) << out;
  for (const test::RecordedBox& box : boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
}

// The unit list and the edit dialog's Apply: a unit placed, let go with
// Esc, chosen again from the list (the camera 200 back from it, straight
// above), moved by typing its X and pressing Apply, and deleted with Del.
TEST(EditMode, TheUnitListChoosesAUnitThatApplyMovesAndDelDeletes) {
  test::ScopedWorkFolder work;
  std::filesystem::create_directory_symlink(GamesFolder() / "Demo", "Demo");
  test::WriteFile("tkw4.dat", "{VER:20130331,SCREEN:{MODE:\"WINDOW\",WIDTH:160,HEIGHT:120},FPS:0}");
  test::MessageBoxRecorder boxes(platform::kIdNo);
  StateTrace trace;
  gTrace = &trace;
  testing::internal::CaptureStdout();
  int code;
  std::vector<std::array<float, 6>> cameras;
  size_t selectedAfterList = 0;
  {
    auto engine = std::make_unique<app::Engine>();
    code = RunEditor(*engine,
                     "at 10 dialog 104 1100 press\n"
                     "at 12 dialog 104 1114 select 0\n"
                     "at 20 window mouse 90 70\n"
                     "at 22 window button left down\n"
                     "at 24 window button left up\n"  // placed at (64, 0, -64)
                     "at 30 window esc down\n"
                     "at 31 window esc up\n"  // let go
                     "at 40 window command " + std::to_string(editor::kCmdUnitList) + "\n"
                     "at 40 dialog 111 1310 select 0\n"
                     "at 40 dialog 111 1 press\n"
                     "at 50 dialog 104 1103 text \"-32\"\n"
                     "at 52 dialog 104 1 press\n"  // Apply: x = -32
                     "at 60 window del down\n"
                     "at 61 window del up\n"
                     "at 70 close\n");
    selectedAfterList = engine->editor->selection.Units().size();
  }
  std::string out = testing::internal::GetCapturedStdout();
  gTrace = nullptr;
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(selectedAfterList, 0u) << "deleted with the selection";
  ASSERT_GE(trace.firstUnit.size(), 2u) << out;
  EXPECT_NEAR(trace.firstUnit.front()[0], 64.0f, 0.05f);
  EXPECT_NEAR(trace.firstUnit.front()[2], -64.0f, 0.05f);
  EXPECT_NEAR(trace.firstUnit.back()[0], -32.0f, 0.001f) << "applied";
  EXPECT_NEAR(trace.firstUnit.back()[2], -64.0f, 0.05f);
  // The list put the camera 200 above the unit it chose.
  bool above = false;
  for (const auto& c : trace.cameras)
    above = above || (std::fabs(c[0] - 64.0f) < 0.05f && std::fabs(c[1] - 200.0f) < 0.05f &&
                      std::fabs(c[2] + 64.0f) < 0.05f);
  EXPECT_TRUE(above) << out;
  EXPECT_EQ(trace.scenes.back()[0], 0);
}

// The editor's whole round in the Demo: a path drawn with a timed trigger,
// its script written in an outside editor and read back, map objects placed
// (a runway snapped onto the end of the Demo's), an area filled at random,
// both files saved, and F5 running the saved scene, whose trigger fires the
// script written outside.
TEST(EditMode, ADrawnPathAndAFilledAreaAreSavedAndRunWithF5) {
  test::ScopedWorkFolder work;
  DemoInASmallWindow();
  apptest::LinkSystemScripts();
  test::ScopedEnv files("TKW4_FILEDIALOG_ANSWERS", "Demo/Map/demo.map,Demo/Unit/demo.plc,scene,scene");
  test::MessageBoxRecorder boxes(platform::kIdYes);
  StateTrace trace;
  gTrace = &trace;
  // The outside editor saves the script the edit button wrote.
  const std::string scriptFile = "tmp/__tmp__EditTimer.spt";
  std::string written;
  trace.onEditStep = [&](int step) {
    if (step != 60 || !std::filesystem::exists(scriptFile)) return;
    written = test::ReadFile(scriptFile);
    test::WriteFile(scriptFile, "print_string(\"Demo: the drawn path's timer fired.\\n\");\r\n");
    std::filesystem::last_write_time(scriptFile, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  };
  auto command = [](int frame, uint32_t id) {
    return "at " + std::to_string(frame) + " window command " + std::to_string(id) + "\n";
  };
  // Twenty Shift+Up: the camera 2000 ahead, over the far end of the runway.
  std::string ahead = "at 84 window shift down\n";
  for (int i = 0; i < 20; i++)
    ahead += "at " + std::to_string(85 + 2 * i) + " window up down\nat " + std::to_string(86 + 2 * i) + " window up up\n";
  ahead += "at 126 window shift up\n";
  testing::internal::CaptureStdout();
  int code;
  {
    auto engine = std::make_unique<app::Engine>();
    code = RunEditor(*engine, command(5, editor::kCmdOpenTerrain) + command(10, editor::kCmdOpenUnitPlacement) +
                                  // The path: its first point's values, then a click on open ground
                                  // (-256, 192), and the outside editor for its script.
                                  "at 20 dialog 104 1101 press\n"
                                  "at 22 dialog 104 1115 text \"EditTimer\"\n"
                                  "at 22 dialog 104 1118 text \"02:PASTTIME\"\n"
                                  "at 23 dialog 104 1120 text \"1\"\n"
                                  "at 23 dialog 104 1121 check 1\n"
                                  "at 23 dialog 104 1122 text \"draft\"\n"
                                  "at 30 window mouse 40 30\n"
                                  "at 32 window button left down\n"
                                  "at 34 window button left up\n"
                                  "at 40 dialog 104 1229 press\n" +
                                  // The script read back shows its path; the camera is reset for the map.
                                  command(70, editor::kCmdResetCamera) +
                                  // The map: the camera moved ahead, a runway placed 12.8 off the end of
                                  // the Demo's and snapped onto it, a house, then trees over an area
                                  // of 64 x 64 away from the window's scrolling edges.
                                  "at 80 dialog 104 1102 press\n" +
                                  ahead +
                                  "at 130 dialog 104 1130 select 0\n"
                                  "at 130 dialog 104 1131 check 1\n"
                                  "at 132 window mouse 81 58\n"
                                  "at 134 window button left down\n"
                                  "at 136 window button left up\n"
                                  "at 140 window esc down\n"
                                  "at 141 window esc up\n"
                                  "at 142 dialog 104 1130 select 2\n"
                                  "at 144 window mouse 120 40\n"
                                  "at 146 window button left down\n"
                                  "at 148 window button left up\n"
                                  "at 150 window esc down\n"
                                  "at 151 window esc up\n"
                                  "at 152 dialog 104 1130 select 3\n"
                                  "at 152 dialog 104 1112 text \"20\"\n"
                                  "at 160 window mouse 40 64\n"
                                  "at 161 window shift down\n"
                                  "at 162 window button left down\n"
                                  "at 164 window mouse 45 69\n"
                                  "at 166 window mouse 50 74\n"
                                  "at 168 window button left up\n"
                                  "at 169 window shift up\n" +
                                  command(180, editor::kCmdSaveUnitPlacement) + command(185, editor::kCmdSaveTerrain) +
                                  "at 190 window f5 down\n"
                                  "at 191 window f5 up\n"
                                  "at 320 window f12 down\n"
                                  "at 321 window f12 up\n"
                                  "at 340 close\n");
  }
  std::string out = testing::internal::GetCapturedStdout();
  gTrace = nullptr;
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(trace.changes, "ERE");
  // Told once that no outside editor starts here (no desktop) and which
  // file to edit by hand; asked twice: whether to read the script back,
  // whether to run the saved placement. The run's path scripts compiled (no
  // error path offered).
  ASSERT_EQ(boxes.Boxes().size(), 3u) << out;
  EXPECT_NE(boxes.Boxes()[0].text.find("tmp/__tmp__EditTimer.spt"), std::string::npos) << boxes.Boxes()[0].text;
  EXPECT_NE(boxes.Boxes()[1].text.find("[EditTimer]"), std::string::npos);
  EXPECT_NE(boxes.Boxes()[2].text.find("\"scene.plc\""), std::string::npos);
  // The outside editor got the dialog's script; the run fired the one it saved.
  EXPECT_EQ(written, "draft");
  EXPECT_NE(out.find("Demo: the drawn path's timer fired."), std::string::npos) << out;

  const std::string placement = test::ReadFile("scene.plc");
  for (const char* field : {"LABEL:\"EditTimer\"", "COMMAND:\"PASTTIME\"", "OPE:[\"\",\"1\"]",
                            "OPTION:[\"OFF_CURVE\",\"ACTIVE\"]"})
    EXPECT_NE(placement.find(field), std::string::npos) << field << "\n" << placement;

  // The terrain: each object's ID and position, in file order.
  struct Placed {
    std::string id;
    float x, y, z;
  };
  std::vector<Placed> objects;
  const std::string terrain = test::ReadFile("scene.map");
  for (size_t at = terrain.find("ID:\""); at != std::string::npos; at = terrain.find("ID:\"", at + 1)) {
    Placed p;
    p.id = terrain.substr(at + 4, terrain.find('"', at + 4) - at - 4);
    const size_t pos = terrain.find("POS:{", at);
    p.x = std::stof(terrain.substr(terrain.find("x:", pos) + 2));
    p.y = std::stof(terrain.substr(terrain.find("y:", pos) + 2));
    p.z = std::stof(terrain.substr(terrain.find("z:", pos) + 2));
    objects.push_back(p);
  }
  auto count = [&](const char* id) {
    return std::count_if(objects.begin(), objects.end(), [&](const Placed& p) { return p.id == id; });
  };
  // The second runway lies end to end with the first, exactly.
  ASSERT_EQ(count("RUNWAY"), 2);
  const Placed& runway = *std::find_if(objects.rbegin(), objects.rend(), [](const Placed& p) { return p.id == "RUNWAY"; });
  EXPECT_EQ(runway.x, 0.0f);
  EXPECT_EQ(runway.z, 2000.0f);
  EXPECT_EQ(count("HOUSE"), 3);
  // The fill: trees of 5 x 5 in the area x -256..-192, z 1910.4..1974.4,
  // none meeting another, until a fifth of the area is covered: 33 of them.
  std::vector<Placed> filled;
  for (const Placed& p : objects)
    if (p.id == "TREE" && p.z > 1000.0f) filled.push_back(p);
  EXPECT_EQ(filled.size(), 33u);
  for (size_t i = 0; i < filled.size(); i++) {
    const Placed& a = filled[i];
    EXPECT_GE(a.x, -256.0f + 2.5f - 0.01f);
    EXPECT_LE(a.x, -192.0f - 2.5f + 0.01f);
    EXPECT_GE(a.z, 1910.4f + 2.5f - 0.01f);
    EXPECT_LE(a.z, 1974.4f - 2.5f + 0.01f);
    EXPECT_EQ(a.y, 0.0f) << "on the ground";
    for (size_t j = i + 1; j < filled.size(); j++)
      EXPECT_FALSE(std::fabs(a.x - filled[j].x) < 5.0f && std::fabs(a.z - filled[j].z) < 5.0f) << i << " meets " << j;
  }
}

}  // namespace
