// editor_files_test.cpp -- the editor's files: names kept as written, saves
// that fail, reads that fail, selections cleared before every read, the
// outside-change watch, the edit state's entry and the menu's file commands.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "core/core_public.h"
#include "editor/editor_local.h"
#include "test_support.h"
#include "world/world_local.h"
#include "world/world_map.h"

namespace {

const char* kMaster = "{PLANE:{NAME:\"Plane\"},TANK:{NAME:\"Tank\"}}\r\n";
const char* kPlacements =
    "[{ID:\"PLANE\",GROUP:\"AIR\",POS:{x:10,y:50,z:0},LABEL:\"P1\",TEAM:\"RED\"},\r\n"
    " {ID:\"TANK\",POS:{x:-5,y:0,z:7},LABEL:\"T1\",TEAM:\"BLUE\"},\r\n"
    " {UNIT_PATH:[{POS:{x:0,y:50,z:0},LABEL:\"Ring\",OPTION:[\"ON_CURVE\"]},{POS:{x:9,y:50,z:0}}]}]\r\n";
const char* kOnePlane = "[{ID:\"PLANE\",POS:{x:1,y:2,z:3},LABEL:\"Solo\"}]\r\n";
const char* kBroken = "[{ID:\"PLANE\",POS:{x:1,,}]\r\n";

// Sets a file's write time to `seconds` after the Unix epoch.
void SetWriteTime(const char* path, long seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path, times, 0), 0) << path;
}

class EditorFiles : public ::testing::Test {
 protected:
  test::ScopedWorkFolder work;
  test::MessageBoxRecorder unexpectedBoxes;  // the world's own boxes
  std::unique_ptr<core::LogSystem> log = std::make_unique<core::LogSystem>("system.log", core::kLogInfo);
  render::CMesh placeholder;  // a unit with a model is one the scene saves
  world::GameWorld world;
  editor::EditorState ed;
  int editMode = 1;
  // Scripted answers: boxes (kIdYes...) and choosers ("" cancels).
  std::deque<int> boxAnswers;
  std::deque<std::string> fileAnswers;
  std::vector<std::string> asked;  // box texts, in order
  std::vector<std::string> chooserTitles;
  std::vector<std::string> chooserStarts;  // the initial paths handed over

  void SetUp() override {
    world.log = log.get();
    world.editorMode = &editMode;
    test::WriteFile("master.txt", kMaster);
    script::ScriptEngine& se = world.scriptEngine;
    ASSERT_EQ(se.LoadScriptMemory("extern object __master=\r\n#include \"master.txt\"\r\n;\r\n", "master"), 1);
    script::CScriptValue* master = se.FindGlobal("__master");
    ASSERT_EQ(world::load_unit_master(world, script::FollowRefer(master)->data.array), 1);
    se.ReleaseGlobal(master);
    editor::InitEditor(ed, world, nullptr);
    ed.dialogs.user = this;
    ed.dialogs.messageBox = [](void* user, const char* text, const char*, unsigned, platform::Window*) {
      auto* t = static_cast<EditorFiles*>(user);
      t->asked.push_back(text);
      if (t->boxAnswers.empty()) return int(platform::kIdCancel);
      int answer = t->boxAnswers.front();
      t->boxAnswers.pop_front();
      return answer;
    };
    ed.dialogs.fileDialog = [](void* user, platform::FileDialogKind, const char* title, const char*,
                               const char* initialPath) {
      auto* t = static_cast<EditorFiles*>(user);
      t->chooserTitles.push_back(title);
      t->chooserStarts.push_back(initialPath ? initialPath : "(none)");
      if (t->fileAnswers.empty()) return std::string();
      std::string answer = t->fileAnswers.front();
      t->fileAnswers.pop_front();
      return answer;
    };
  }
  void TearDown() override { world.ResetWorld(); }

  // Every unit of the scene shows the placeholder, so saves keep them.
  void GiveModels() {
    for (int slot = 1; slot < world::CountUnitSlots(world); slot++)
      if (units::Unit* u = world::GetUnitAt(world, slot)) u->SetObjectModel(&placeholder);
  }
  int Units() {
    int n = 0;
    for (int slot = 1; slot < world::CountUnitSlots(world); slot++)
      if (units::Unit* u = world::GetUnitAt(world, slot); u && u->type) n++;
    return n;
  }
  platform::FileTime TimeOf(const char* path) {
    platform::FileTime t = 0;
    EXPECT_TRUE(platform::GetFileWriteTime(path, &t)) << path;
    return t;
  }
  void ReadScene(const char* name) {
    test::WriteFile(name, kPlacements);
    ASSERT_EQ(editor::ReadUnitPlacement(ed, name), 1);
    GiveModels();
  }
  void ReadMapMaster() {
    script::ScriptEngine& se = world.scriptEngine;
    test::WriteFile("maps.txt", "{HUT:{}}\r\n");
    ASSERT_EQ(se.LoadScriptMemory("extern object __maps=\r\n#include \"maps.txt\"\r\n;\r\n", "maps"), 1);
    ASSERT_EQ(world::load_map_master(world, script::FollowRefer(se.FindGlobal("__maps"))->data.array), 1);
  }
};

// A name given without its extension is kept as the writer names the file,
// with that file's write time; a chooser's name likewise.
TEST_F(EditorFiles, SavedNamesCarryTheExtensionTheWriterAdds) {
  ReadScene("start.plc");
  ed.files.placementModified = 1;
  EXPECT_EQ(editor::SaveUnitPlacementAs(ed, "scene", nullptr), 1);
  EXPECT_EQ(ed.files.placementName, "scene.plc");
  EXPECT_EQ(ed.files.placementTime, TimeOf("scene.plc"));
  EXPECT_EQ(ed.files.placementModified, 0);

  ReadMapMaster();
  ASSERT_NE(world::CreateMapObjectByName(world, {1, 0, 1}, {}, "HUT"), nullptr);
  ed.files.terrainModified = 1;
  fileAnswers = {"maps/land"};
  ASSERT_TRUE(platform::MakeDirectories("maps"));
  EXPECT_EQ(editor::SaveMapFileAs(ed, nullptr, nullptr), 1);
  EXPECT_EQ(ed.files.terrainName, "maps/land.map");
  EXPECT_EQ(ed.files.terrainTime, TimeOf("maps/land.map"));
  EXPECT_EQ(ed.files.terrainModified, 0);
  // The watch finds the files it kept: nothing changed, nothing asked.
  editor::WatchSceneFiles(ed);
  EXPECT_TRUE(asked.empty());
}

// The choosers start where the files are: Open in the folder of the
// kind's current file and Save As with its name; with no current file of
// the kind, in the working folder ("").
TEST_F(EditorFiles, TheChoosersStartAtTheCurrentFileOfTheirKind) {
  ASSERT_TRUE(platform::MakeDirectories("scenes"));
  EXPECT_EQ(editor::OpenUnitPlacement(ed, nullptr), 0);  // cancelled
  ReadScene("scenes/start.plc");
  ed.files.placementModified = 0;
  EXPECT_EQ(editor::OpenUnitPlacement(ed, nullptr), 0);
  EXPECT_EQ(editor::SaveUnitPlacementAs(ed, nullptr, nullptr), 0);
  EXPECT_EQ(editor::OpenTerrain(ed, nullptr), 0);
  EXPECT_EQ(editor::SaveMapFileAs(ed, nullptr, nullptr), 0);
  EXPECT_EQ(chooserStarts, (std::vector<std::string>{"", "scenes/start.plc", "scenes/start.plc", "", ""}));
}

// A write that fails is no save: the flag stays, no name or time is taken,
// and the prompt answers Cancel so a Close keeps the window and the edits.
// A chooser cancelled after Yes answers Cancel too.
TEST_F(EditorFiles, AFailedSaveKeepsTheEditsAndItsPromptAnswersCancel) {
  ReadScene("start.plc");
  platform::FileTime before = ed.files.placementTime;
  ed.files.placementModified = 1;
  struct Case {
    const char* name;      // the kept name handed to the prompt ("" none)
    const char* chooser;   // the chooser's answer, when one is shown
  };
  test::WriteFile("locked.plc", kOnePlane);
  ASSERT_EQ(::chmod("locked.plc", 0444), 0);
  for (Case c : {Case{"nofolder/scene.plc", nullptr}, Case{"locked.plc", nullptr}, Case{"", ""},
                 Case{"", "nofolder/other"}, Case{"", "locked"}}) {
    // Yes to the prompt, and to replacing "locked.plc" that "locked" reaches.
    boxAnswers = {platform::kIdYes, platform::kIdYes};
    fileAnswers.clear();
    if (c.chooser) fileAnswers.push_back(c.chooser);
    EXPECT_EQ(editor::ConfirmSaveUnitPlacement(ed, c.name, nullptr), platform::kIdCancel) << c.name;
    EXPECT_EQ(ed.files.placementModified, 1) << c.name;
    EXPECT_EQ(ed.files.placementName, "start.plc") << c.name;
    EXPECT_EQ(ed.files.placementTime, before) << c.name;
  }
  EXPECT_FALSE(platform::PathExists("nofolder"));
  EXPECT_EQ(test::ReadFile("locked.plc"), kOnePlane);
  // Yes that writes answers Yes; No writes nothing and answers No.
  boxAnswers = {platform::kIdNo, platform::kIdYes};
  EXPECT_EQ(editor::ConfirmSaveUnitPlacement(ed, "start.plc", nullptr), platform::kIdNo);
  EXPECT_EQ(ed.files.placementModified, 1);
  EXPECT_EQ(editor::ConfirmSaveUnitPlacement(ed, "start.plc", nullptr), platform::kIdYes);
  EXPECT_EQ(ed.files.placementModified, 0);
  ASSERT_EQ(asked.size(), 8u);
  EXPECT_NE(asked[0].find("nofolder/scene.plc"), std::string::npos);
  EXPECT_EQ(asked[2], test::Sjis("ユニット配置データが編集されています。ユニット配置ファイルを保存しますか？"));
}

// An open whose file does not read stops there: the scene, the kept name,
// time and flag stay, and the file the user tried is left byte for byte.
TEST_F(EditorFiles, AFailedOpenLeavesTheSceneAndTheFiles) {
  ReadScene("good.plc");
  ASSERT_EQ(Units(), 2);
  platform::FileTime before = ed.files.placementTime;
  test::WriteFile("broken.plc", kBroken);
  test::WriteFile("empty.plc", "1\r\n");  // compiles, holds no object
  for (const char* bad : {"broken.plc", "empty.plc", "missing.plc"}) {
    fileAnswers = {bad};
    EXPECT_EQ(editor::OpenUnitPlacement(ed, nullptr), 0) << bad;
    EXPECT_EQ(ed.files.placementName, "good.plc") << bad;
    EXPECT_EQ(ed.files.placementTime, before) << bad;
    EXPECT_EQ(Units(), 2) << bad;
  }
  EXPECT_EQ(test::ReadFile("broken.plc"), kBroken);
  // A changed scene is offered for saving first; Cancel opens nothing.
  ed.files.placementModified = 1;
  boxAnswers = {platform::kIdCancel};
  fileAnswers = {"good.plc"};
  EXPECT_EQ(editor::OpenUnitPlacement(ed, nullptr), 0);
  EXPECT_EQ(fileAnswers.size(), 1u);  // no chooser shown
  EXPECT_EQ(ed.files.placementModified, 1);
}

// A read that fails, at any stage and of either kind, leaves nothing the
// next read trips on: its errors, the names the file defined, a half-read
// link entry. The next open of a good file takes it whole, keeps its name,
// and the undo history of a scene that stayed is still there; a save then
// writes that scene, never an emptied one.
TEST_F(EditorFiles, AFailedReadLeavesNothingThatSpoilsTheNextRead) {
  ReadMapMaster();
  test::WriteFile("next.plc", kOnePlane);
  test::WriteFile("bracket.plc", "[");
  test::WriteFile("broken.plc", kBroken);
  test::WriteFile("redefines.plc", "[];\r\nextern object __system_unitdata=[]");
  test::WriteFile("strays.plc", "[{ID:\"TANK\",LABEL:\"T9\"}];\r\nint stray=1;\r\nobject more=[1]");
  test::WriteFile("broken.map", "[{ID:\"HUT\",POS:{x:1,,}]\r\n");
  ASSERT_TRUE(platform::MakeDirectories("folder.plc"));
  struct Case {
    const char* name;
    bool terrain;
    int result;  // the bad read's own
  };
  for (Case c : {Case{"missing.plc", false, 0}, Case{"bracket.plc", false, 0}, Case{"folder.plc", false, 0},
                 Case{"broken.plc", false, 0}, Case{"redefines.plc", false, 0}, Case{"strays.plc", false, 1},
                 Case{"strays.plc", false, 1}, Case{"missing.map", true, 0}, Case{"broken.map", true, 0}}) {
    ReadScene("scene.plc");
    units::Unit* first = world::GetUnitAt(world, 1);
    ASSERT_NE(first, nullptr);
    editor::PushUnitUndo(ed, first, editor::kUndoBefore);
    first->SetObjectPosition(1, 1, 1);
    editor::PushUnitUndo(ed, first, editor::kUndoAfter);
    ed.files.placementModified = 1;
    size_t undoBefore = ed.undo.records.size();
    int read = c.terrain ? editor::ReadTerrain(ed, c.name) : editor::ReadUnitPlacement(ed, c.name);
    EXPECT_EQ(read, c.result) << c.name;
    if (c.result != 1) {
      EXPECT_EQ(Units(), 2) << c.name;
      EXPECT_EQ(ed.files.placementName, "scene.plc") << c.name;
      EXPECT_EQ(ed.files.placementModified, 1) << c.name;
      EXPECT_EQ(ed.undo.records.size(), undoBefore) << c.name;
    }
    // The next read takes its file whole.
    fileAnswers = {"next.plc"};
    boxAnswers = {platform::kIdNo};  // the changed scene is not saved
    EXPECT_EQ(editor::OpenUnitPlacement(ed, nullptr), 1) << c.name;
    EXPECT_EQ(Units(), 1) << c.name;
    EXPECT_EQ(ed.files.placementName, "next.plc") << c.name;
    EXPECT_EQ(ed.files.placementModified, 0) << c.name;
    GiveModels();
    boxAnswers = {platform::kIdYes};
    EXPECT_EQ(editor::OverwriteAll(ed, nullptr), 0) << c.name;  // no terrain name: its save is posted
    EXPECT_NE(test::ReadFile("next.plc").find("Solo"), std::string::npos) << c.name;
  }
}

// A scene that cannot hold its whole file (the unit pool, the map's object
// limit) says on the open how many records it left out, once a file and
// count; a save over that file asks first, and No writes nothing. A save
// under another name, or Yes, writes the scene and asks no more.
TEST_F(EditorFiles, AScenePastItsLimitsSaysWhatItLeftOutAndAsksBeforeASaveOverIt) {
  world.unitSlotLimit = 2 * world::GameWorld::kUnitPoolGrowth;  // 519 units
  std::string crowd = "[\r\n";
  for (int i = 0; i < 600; i++) crowd += "{ID:\"PLANE\",POS:{x:" + std::to_string(i) + "}},\r\n";
  crowd += "]\r\n";
  test::WriteFile("crowd.plc", crowd);
  fileAnswers = {"crowd.plc"};
  ASSERT_EQ(editor::OpenUnitPlacement(ed, nullptr), 1);
  EXPECT_EQ(Units(), 519);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("\"crowd.plc\""), std::string::npos) << asked[0];
  EXPECT_NE(asked[0].find("81"), std::string::npos) << asked[0];
  // The edit state's entry reads the same file again: not told twice.
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "crowd.plc"), 1);
  EXPECT_EQ(asked.size(), 1u);
  GiveModels();
  ed.files.placementModified = 1;

  // No, by every way a save reaches the file: nothing written.
  boxAnswers = {platform::kIdNo};
  EXPECT_EQ(editor::SaveUnitPlacementAs(ed, "crowd.plc", nullptr), 0);
  boxAnswers = {platform::kIdYes, platform::kIdNo};
  EXPECT_EQ(editor::ConfirmSaveUnitPlacement(ed, "crowd.plc", nullptr), platform::kIdCancel);
  boxAnswers = {platform::kIdYes, platform::kIdNo};
  EXPECT_EQ(editor::OverwriteAll(ed, nullptr), 0);
  EXPECT_EQ(test::ReadFile("crowd.plc"), crowd);
  EXPECT_EQ(ed.files.placementModified, 1);
  ASSERT_EQ(asked.size(), 6u);
  std::string question = asked[1];
  EXPECT_NE(question.find("81"), std::string::npos) << question;
  EXPECT_EQ(asked[3], question);
  EXPECT_EQ(asked[5], question);

  // Yes writes the scene, and the file then holds what the scene does.
  boxAnswers = {platform::kIdYes};
  EXPECT_EQ(editor::SaveUnitPlacementAs(ed, "crowd", nullptr), 1);
  EXPECT_EQ(asked.size(), 7u);
  EXPECT_EQ(editor::SaveUnitPlacementAs(ed, "crowd", nullptr), 1);
  EXPECT_EQ(asked.size(), 7u);
  world.unitSlotLimit = world::GameWorld::kMostUnitSlots;
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "crowd.plc"), 1);
  EXPECT_EQ(Units(), 519);
  EXPECT_EQ(asked.size(), 7u);

  // Another name asks nothing: the file it reads stays whole.
  test::WriteFile("crowd2.plc", crowd);
  world.unitSlotLimit = 2 * world::GameWorld::kUnitPoolGrowth;
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "crowd2.plc"), 1);
  EXPECT_EQ(asked.size(), 8u);
  GiveModels();
  EXPECT_EQ(editor::SaveUnitPlacementAs(ed, "elsewhere", nullptr), 1);
  EXPECT_EQ(asked.size(), 8u);
  EXPECT_EQ(test::ReadFile("crowd2.plc"), crowd);

  // The map the same way, past its object limit.
  ReadMapMaster();
  world.map->objectLimit = 50;
  std::string huts = "[";
  for (int i = 0; i < 60; i++) huts += "{ID:\"HUT\",POS:{x:" + std::to_string(i * 10) + ",y:0,z:0}},";
  huts += "{ID:\"NONE\"}]\r\n";  // an unknown kind is left out as ever, and not counted
  test::WriteFile("land.map", huts);
  ASSERT_EQ(editor::ReadTerrain(ed, "land.map"), 1);
  EXPECT_EQ(world::CountMapObjects(world), 50);
  ASSERT_EQ(asked.size(), 9u);
  EXPECT_NE(asked[8].find("10"), std::string::npos) << asked[8];
  boxAnswers = {platform::kIdNo};
  EXPECT_EQ(editor::SaveMapFileAs(ed, "land.map", nullptr), 0);
  EXPECT_EQ(test::ReadFile("land.map"), huts);
}

// A save whose name reaches an existing file it does not spell exactly (the
// writer finds files without regard to case, and adds the extension) asks
// before it replaces that file; No writes nothing, the scene and its kept
// name stay. A name given exactly was asked about by the chooser, and the
// kept file is the one being edited: neither is asked about again.
TEST_F(EditorFiles, AnExistingFileUnderAnotherSpellingIsReplacedOnlyAfterAYes) {
  ReadMapMaster();
  test::WriteFile("Demo/Unit/demo.plc", kPlacements);
  const std::string land = "[{ID:\"HUT\",POS:{x:0,y:0,z:0}},{ID:\"HUT\",POS:{x:5,y:0,z:0}}]\r\n";
  test::WriteFile("Demo/Map/land.map", land);
  test::WriteFile("B.plc", kOnePlane);
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "B.plc"), 1);
  GiveModels();
  ASSERT_NE(world::CreateMapObjectByName(world, {1, 0, 1}, {}, "HUT"), nullptr);
  ed.files.placementModified = ed.files.terrainModified = 1;
  const std::string absolute = work.Path() + "/Demo/Unit/DEMO.plc";
  struct Case {
    std::string answer;  // the chooser's
    bool terrain;
    const char* existing;
  };
  const Case cases[] = {
      {"Demo/Unit/DEMO", false, "Demo/Unit/demo.plc"},     {"Demo/Unit/DEMO.plc", false, "Demo/Unit/demo.plc"},
      {"demo/unit/Demo.PLC", false, "Demo/Unit/demo.plc"}, {"./Demo/Unit/DEMO.plc", false, "Demo/Unit/demo.plc"},
      {absolute, false, "Demo/Unit/demo.plc"},              {"Demo/Unit/demo", false, "Demo/Unit/demo.plc"},
      {"Demo\\Unit\\DEMO", false, "Demo/Unit/demo.plc"},  {"Demo/Map/LAND", true, "Demo/Map/land.map"},
      {"Demo/Map/Land.map", true, "Demo/Map/land.map"},
      // Backslashes: a desktop chooser saw a new file of that name in the
      // working folder; the writer takes them for separators.
      {"Demo\\Unit\\demo.plc", false, "Demo/Unit/demo.plc"}, {".\\Demo\\Unit\\demo.plc", false, "Demo/Unit/demo.plc"},
      {"Demo\\Unit/demo.plc", false, "Demo/Unit/demo.plc"},   {"Demo/Unit\\demo.plc", false, "Demo/Unit/demo.plc"},
      {work.Path() + "/Demo\\Unit\\demo.plc", false, "Demo/Unit/demo.plc"},
      {"Demo\\Map\\land.map", true, "Demo/Map/land.map"},   {"Demo\\Map/land", true, "Demo/Map/land.map"},
  };
  // A file whose name holds the backslashes: the one a desktop chooser
  // asked about, not the one the writer would replace.
  test::WriteFile("Demo\\Unit\\demo.plc", kOnePlane);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    asked.clear();
    fileAnswers = {c.answer};
    boxAnswers = {platform::kIdNo};
    int saved = c.terrain ? editor::SaveMapFileAs(ed, nullptr, nullptr) : editor::SaveUnitPlacementAs(ed, nullptr, nullptr);
    EXPECT_EQ(saved, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(c.existing), std::string::npos) << asked[0];
    EXPECT_EQ(test::ReadFile("Demo/Unit/demo.plc"), kPlacements);
    EXPECT_EQ(test::ReadFile("Demo/Map/land.map"), land);
    EXPECT_EQ(test::ReadFile("Demo\\Unit\\demo.plc"), kOnePlane);
    EXPECT_EQ(ed.files.placementName, "B.plc");
    EXPECT_EQ(ed.files.terrainName, "");
    EXPECT_EQ(ed.files.placementModified + ed.files.terrainModified, 2);
  }
  std::filesystem::path folder("Demo/Unit");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no file beside it";

  // Yes replaces the file the question named, and only that one.
  asked.clear();
  fileAnswers = {"Demo/Unit/DEMO"};
  boxAnswers = {platform::kIdYes};
  EXPECT_EQ(editor::SaveUnitPlacementAs(ed, nullptr, nullptr), 1);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "Demo/Unit/demo.plc"), 1);
  EXPECT_EQ(Units(), 1);
  GiveModels();

  // The name given exactly, and the kept file under another spelling, are
  // written without a question.
  asked.clear();
  fileAnswers = {"Demo/Unit/demo.plc", "DEMO/UNIT/DEMO.PLC"};
  EXPECT_EQ(editor::SaveUnitPlacementAs(ed, nullptr, nullptr), 1);
  EXPECT_EQ(editor::SaveUnitPlacementAs(ed, nullptr, nullptr), 1);
  EXPECT_TRUE(asked.empty()) << asked[0];

  // The kept file gone, its kept name reaches another file now: asked too.
  ASSERT_EQ(::unlink("Demo/Unit/demo.plc"), 0);
  test::WriteFile("Demo/Unit/Demo.plc", kPlacements);
  ed.files.placementModified = 1;
  boxAnswers = {platform::kIdYes, platform::kIdNo};
  EXPECT_EQ(editor::ConfirmSaveUnitPlacement(ed, ed.files.placementName.c_str(), nullptr), platform::kIdCancel);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[1].find("Demo/Unit/Demo.plc"), std::string::npos) << asked[1];
  EXPECT_EQ(test::ReadFile("Demo/Unit/Demo.plc"), kPlacements);
}

// The "fewer records" question is asked of the file the scene was read
// from however a save names it: "./", its absolute path, another case, a
// symbolic link or a hard link to it. The file is told by itself, not by
// its spelling; a read of it under another name is not told twice.
TEST_F(EditorFiles, TheOpenedFileIsKnownByItselfNotByItsSpelling) {
  world.unitSlotLimit = 2 * world::GameWorld::kUnitPoolGrowth;  // 519 units
  std::string crowd = "[\r\n";
  for (int i = 0; i < 600; i++) crowd += "{ID:\"PLANE\",POS:{x:" + std::to_string(i) + "}},\r\n";
  crowd += "]\r\n";
  test::WriteFile("Big/crowd.plc", crowd);
  ASSERT_EQ(::symlink("Big/crowd.plc", "link.plc"), 0);
  ASSERT_EQ(::link("Big/crowd.plc", "hard.plc"), 0);
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "Big/crowd.plc"), 1);
  ASSERT_EQ(asked.size(), 1u);
  GiveModels();
  ed.files.placementModified = 1;
  for (std::string name : {std::string("./Big/crowd.plc"), work.Path() + "/Big/crowd.plc", std::string("Big/../Big/crowd.plc"),
                           std::string("BIG/Crowd.plc"), std::string("link.plc"), std::string("hard.plc"),
                           std::string("./link")}) {
    SCOPED_TRACE(name);
    asked.clear();
    boxAnswers = {platform::kIdNo};
    fileAnswers = {name};
    EXPECT_EQ(editor::SaveUnitPlacementAs(ed, nullptr, nullptr), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(test::Sjis("シーンに読み込めなかった81件")), std::string::npos) << asked[0];
    // The kept name the overwrite-all and the prompt use, given another way.
    asked.clear();
    boxAnswers = {platform::kIdYes, platform::kIdNo};
    EXPECT_EQ(editor::ConfirmSaveUnitPlacement(ed, name.c_str(), nullptr), platform::kIdCancel);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(test::ReadFile("Big/crowd.plc"), crowd);
    EXPECT_EQ(ed.files.placementModified, 1);
  }
  // Read again under other names: the same file and count, not told again.
  for (const char* name : {"./Big/crowd.plc", "link.plc", "hard.plc"}) {
    asked.clear();
    ASSERT_EQ(editor::ReadUnitPlacement(ed, name), 1) << name;
    EXPECT_TRUE(asked.empty()) << name;
  }
}

// The records a scene left out are known by the file that holds them for
// the whole session, whatever the scene is called since: saved as another
// file, then back to the first (by any name of it), or another scene read
// and saved there, the save asks, and No writes nothing. Yes writes the
// scene, and the file then holds what the scene does; a hard link to the
// file it replaced still holds the records, and is asked about still.
TEST_F(EditorFiles, TheFileThatHoldsLeftOutRecordsIsKnownAfterASaveElsewhere) {
  ReadMapMaster();
  world.unitSlotLimit = 2 * world::GameWorld::kUnitPoolGrowth;  // 519 units
  world.map->objectLimit = 50;
  std::string crowd = "[\r\n";
  for (int i = 0; i < 600; i++) crowd += "{ID:\"PLANE\",POS:{x:" + std::to_string(i) + "}},\r\n";
  crowd += "]\r\n";
  std::string huts = "[";
  for (int i = 0; i < 60; i++) huts += "{ID:\"HUT\",POS:{x:" + std::to_string(i * 10) + ",y:0,z:0}},";
  huts += "]\r\n";
  test::WriteFile("Big/crowd.plc", crowd);
  test::WriteFile("Big/land.map", huts);
  test::WriteFile("small.plc", kOnePlane);
  test::WriteFile("small.map", "[{ID:\"HUT\",POS:{x:1,y:0,z:0}}]\r\n");
  ASSERT_EQ(::link("Big/crowd.plc", "Big/hard.plc"), 0);
  ASSERT_EQ(::link("Big/land.map", "Big/hard.map"), 0);
  struct Kind {
    bool terrain;
    const char* file;
    const char* hard;
    const std::string& bytes;
    const char* small;
    const char* leftOut;
  } kinds[] = {{false, "Big/crowd.plc", "Big/hard.plc", crowd, "small.plc", "シーンに読み込めなかった81件"},
               {true, "Big/land.map", "Big/hard.map", huts, "small.map", "シーンに読み込めなかった10件"}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.file);
    auto read = [&](const char* name) {
      return k.terrain ? editor::ReadTerrain(ed, name) : editor::ReadUnitPlacement(ed, name);
    };
    auto saveAs = [&](const std::string& name) {
      fileAnswers = {name};
      int saved = k.terrain ? editor::SaveMapFileAs(ed, nullptr, nullptr) : editor::SaveUnitPlacementAs(ed, nullptr, nullptr);
      GiveModels();
      return saved;
    };
    asked.clear();
    ASSERT_EQ(read(k.file), 1);
    ASSERT_EQ(asked.size(), 1u);  // told what was left out
    GiveModels();
    asked.clear();
    ASSERT_EQ(saveAs(k.terrain ? "other.map" : "other.plc"), 1);
    EXPECT_TRUE(asked.empty());
    for (int round = 0; round < 2; round++) {
      // Round 1: another scene read whole in between, and saved where it is.
      if (round == 1) {
        ASSERT_EQ(read(k.small), 1);
        GiveModels();
        ASSERT_EQ(saveAs(k.small), 1);
      }
      for (const std::string& name : {std::string(k.file), "./" + std::string(k.file), work.Path() + "/" + k.file,
                                      std::string(k.hard)}) {
        SCOPED_TRACE(name);
        asked.clear();
        boxAnswers = {platform::kIdNo};
        EXPECT_EQ(saveAs(name), 0);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find(test::Sjis(k.leftOut)), std::string::npos) << asked[0];
        EXPECT_EQ(test::ReadFile(k.file), k.bytes);
      }
    }
    // The kept name given, Yes to the prompt and No to the records.
    asked.clear();
    boxAnswers = {platform::kIdYes, platform::kIdNo};
    EXPECT_EQ(k.terrain ? editor::ConfirmSaveMapPlacement(ed, k.file, nullptr)
                        : editor::ConfirmSaveUnitPlacement(ed, k.file, nullptr),
              platform::kIdCancel);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(test::ReadFile(k.file), k.bytes);

    // Yes writes the scene: the file holds what the scene does, and asks no more.
    asked.clear();
    boxAnswers = {platform::kIdYes};
    EXPECT_EQ(saveAs(k.file), 1);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_NE(test::ReadFile(k.file), k.bytes);
    ASSERT_EQ(saveAs(k.terrain ? "other.map" : "other.plc"), 1);
    asked.clear();
    EXPECT_EQ(saveAs(k.file), 1);
    EXPECT_TRUE(asked.empty()) << asked[0];
    // The hard link is the old file, still holding every record.
    boxAnswers = {platform::kIdNo};
    EXPECT_EQ(saveAs(k.hard), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(test::Sjis(k.leftOut)), std::string::npos) << asked[0];
    EXPECT_EQ(test::ReadFile(k.hard), k.bytes);
  }
}

// A file the chooser names by its absolute path, outside the working
// folder, saves and opens as itself; a name that begins with "/" but names
// no file there is one under the working folder, as the engine's scripts
// write them.
TEST_F(EditorFiles, AbsolutePathsOutsideTheWorkingFolderOpenAndSaveAsThemselves) {
  char folder[] = "/tmp/tkw4-outside-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string outside = folder;
  ReadScene("scene.plc");
  ReadMapMaster();
  test::WriteFile("land.map", "[{ID:\"HUT\",POS:{x:0,y:0,z:0}}]\r\n");
  ASSERT_EQ(editor::ReadTerrain(ed, "land.map"), 1);

  fileAnswers = {outside + "/far"};
  EXPECT_EQ(editor::SaveUnitPlacementAs(ed, nullptr, nullptr), 1);
  EXPECT_EQ(ed.files.placementName, outside + "/far.plc");
  EXPECT_TRUE(platform::PathExists((outside + "/far.plc").c_str()));
  EXPECT_EQ(editor::SaveMapFileAs(ed, (outside + "/far.map").c_str(), nullptr), 1);
  EXPECT_EQ(ed.files.terrainName, outside + "/far.map");

  ASSERT_EQ(editor::ReadUnitPlacement(ed, "/scene.plc"), 1);  // the working folder's
  EXPECT_EQ(ed.files.placementName, "/scene.plc");
  test::WriteFile(outside + "/far.plc", kOnePlane);
  fileAnswers = {outside + "/far.plc"};
  EXPECT_EQ(editor::OpenUnitPlacement(ed, nullptr), 1);
  EXPECT_EQ(Units(), 1);
  EXPECT_EQ(ed.files.placementName, outside + "/far.plc");
  test::WriteFile(outside + "/far.map", "[{ID:\"HUT\"},{ID:\"HUT\",POS:{x:5,y:0,z:0}}]\r\n");
  fileAnswers = {outside + "/far.map"};
  EXPECT_EQ(editor::OpenTerrain(ed, nullptr), 1);
  EXPECT_EQ(world::CountMapObjects(world), 2);
  // The watch finds them too: nothing changed, nothing asked.
  editor::WatchSceneFiles(ed);
  EXPECT_TRUE(asked.empty());
  std::filesystem::remove_all(outside);
}

// Names a save cannot take are refused with a box, and nothing is written:
// one too long to keep, and a folder given as a file; a full disk is named
// as such in the writer's box, and the old file stays whole.
TEST_F(EditorFiles, SaveNamesThatAreNoFileAndAFullDiskAreRefusedWithAJapaneseBoxInEveryEdition) {
  ReadScene("scene.plc");
  ReadMapMaster();
  ASSERT_NE(world::CreateMapObjectByName(world, {1, 0, 1}, {}, "HUT"), nullptr);
  ASSERT_TRUE(platform::MakeDirectories("Demo"));
  std::string longName(257, 'n');
  struct Case {
    std::string name;
    bool chooser;
    const char* says;
  };
  const Case cases[] = {
      {longName, false, "ファイル名が長すぎます"}, {longName, true, "ファイル名が長すぎます"},
      {"Demo/", true, "はフォルダです"},          {"Demo/", false, "はフォルダです"},
      {"Demo/.", true, "はフォルダです"},         {"Demo\\", true, "はフォルダです"},
  };
  for (const Case& c : cases) {
    for (bool terrain : {false, true}) {
      asked.clear();
      fileAnswers.clear();
      if (c.chooser) fileAnswers = {c.name};
      const char* name = c.chooser ? nullptr : c.name.c_str();
      int saved = terrain ? editor::SaveMapFileAs(ed, name, nullptr) : editor::SaveUnitPlacementAs(ed, name, nullptr);
      EXPECT_EQ(saved, 0) << c.name;
      ASSERT_EQ(asked.size(), 1u) << c.name;
      EXPECT_NE(asked[0].find(test::Sjis(c.says)), std::string::npos) << c.name;
    }
  }
  EXPECT_EQ(ed.files.placementName, "scene.plc");
  EXPECT_TRUE(std::filesystem::is_empty("Demo"));
  // "Demo" alone names the file beside the folder.
  EXPECT_EQ(editor::SaveUnitPlacementAs(ed, "Demo", nullptr), 1);
  EXPECT_TRUE(platform::PathExists("Demo.plc"));

  // The disk fills after 4 bytes.
  std::string before = test::ReadFile("scene.plc");
  size_t shown = unexpectedBoxes.Boxes().size();
  {
    test::ScopedFullDisk disk(4);
    EXPECT_EQ(editor::SaveUnitPlacementAs(ed, "scene.plc", nullptr), 0);
    EXPECT_EQ(editor::SaveMapFileAs(ed, "land.map", nullptr), 0);
  }
  EXPECT_EQ(test::ReadFile("scene.plc"), before);
  // A file marked read-only is kept as it is; the box says so.
  test::WriteFile("Demo/locked.plc", kOnePlane);
  test::WriteFile("Demo/locked.map", "[]");
  ASSERT_EQ(::chmod("Demo/locked.plc", 0444), 0);
  ASSERT_EQ(::chmod("Demo/locked.map", 0444), 0);
  EXPECT_EQ(editor::SaveUnitPlacementAs(ed, "Demo/locked.plc", nullptr), 0);
  EXPECT_EQ(editor::SaveMapFileAs(ed, "Demo/locked.map", nullptr), 0);
  EXPECT_EQ(test::ReadFile("Demo/locked.plc"), kOnePlane);
  // Each box names what happened and the file, under the engine's caption.
  const std::vector<test::RecordedBox>& boxes = unexpectedBoxes.Boxes();
  ASSERT_EQ(boxes.size(), shown + 4);
  const std::string expected[] = {
      test::Sjis("ユニット配置ファイルを書き込めませんでした。ディスクの空き容量が足りません。\n\"scene.plc\""),
      test::Sjis("マップファイルを書き込めませんでした。ディスクの空き容量が足りません。\n\"land.map\""),
      test::Sjis("ユニット配置ファイルの書き込みオープンに失敗しました。\n\"Demo/locked.plc\"は読み取り専用です。"),
      test::Sjis("マップファイルの書き込みオープンに失敗しました。\n\"Demo/locked.map\"は読み取り専用です。")};
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(boxes[shown + i].text, expected[i]);
    EXPECT_EQ(boxes[shown + i].caption, core::kEngineCaption);
  }
}

// A scene file past the size any scene writes, and a name that is no
// regular file, are refused at once, before a byte is read: a box names
// the file where it lies (and the limit), and the scene, its name and its
// flag stay. The world's own read of such a file (a script's next unit
// data) is refused the same way, in the log.
TEST_F(EditorFiles, AFilePastTheSceneSizeOrNoFileIsRefusedUnread) {
  ReadScene("scene.plc");
  ReadMapMaster();
  ed.files.placementModified = 1;
  auto sparse = [](const char* name, uint64_t size) {
    int fd = ::open(name, O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0) << name;
    ::close(fd);
  };
  ASSERT_TRUE(platform::MakeDirectories("Maps"));
  sparse("huge.plc", uint64_t(3) << 30);
  sparse("edge.plc", world::kMostSceneFileBytes + 1);
  sparse("Maps/huge.map", uint64_t(3) << 30);
  test::ScopedFifo fifo("Maps/pipe.plc");
  ASSERT_TRUE(fifo.Made());
  struct Case {
    const char* name;
    bool terrain;
    const char* file;  // as the box names it, below the working folder
    const char* says;
  };
  for (Case c : {Case{"huge.plc", false, "/huge.plc", "64 MB"}, Case{"edge.plc", false, "/edge.plc", "64 MB"},
                 Case{"HUGE.PLC", false, "/huge.plc", "64 MB"}, Case{"Maps/huge.map", true, "/Maps/huge.map", "64 MB"},
                 Case{"maps/PIPE.plc", false, "/Maps/pipe.plc", "FIFO"}}) {
    SCOPED_TRACE(c.name);
    asked.clear();
    fileAnswers = {c.name};
    boxAnswers = {platform::kIdNo};  // the changed placement is not saved first
    int opened = -1;
    double seconds = test::SecondsTaken(
        [&] { opened = c.terrain ? editor::OpenTerrain(ed, nullptr) : editor::OpenUnitPlacement(ed, nullptr); });
    EXPECT_EQ(opened, 0);
    EXPECT_LT(seconds, 1.0);
    ASSERT_EQ(asked.size(), c.terrain ? 1u : 2u);
    const std::string& box = asked.back();
    EXPECT_NE(box.find("\"" + work.Path() + c.file + "\""), std::string::npos) << box;
    EXPECT_NE(box.find(c.says), std::string::npos) << box;
    EXPECT_EQ(Units(), 2);
    EXPECT_EQ(ed.files.placementName, "scene.plc");
    EXPECT_EQ(ed.files.placementModified, 1);
  }
  EXPECT_EQ(world::LoadUnitPlacementFile(world, "huge.plc", 1, nullptr), 0);
  EXPECT_EQ(world::LoadTerrainFile(world, "Maps/huge.map", 0, nullptr), 0);
  EXPECT_EQ(Units(), 2);
  std::string written = test::ReadFile("system.log");
  EXPECT_NE(written.find(work.Path() + "/Maps/huge.map"), std::string::npos);
}

// Open, save under a new name and read back: the same units and paths.
TEST_F(EditorFiles, AnOpenedSceneSavedUnderANewNameReadsBackTheSame) {
  test::WriteFile("first.plc", kPlacements);
  fileAnswers = {"first.plc"};
  ASSERT_EQ(editor::OpenUnitPlacement(ed, nullptr), 1);
  EXPECT_EQ(ed.files.placementName, "first.plc");
  EXPECT_EQ(Units(), 2);
  EXPECT_NE(units::FindPathPointByLabel(*world.pathPoints, "Ring"), nullptr);
  GiveModels();
  fileAnswers = {"second"};
  ASSERT_EQ(editor::SaveUnitPlacementAs(ed, nullptr, nullptr), 1);
  fileAnswers = {"second.plc"};
  ASSERT_EQ(editor::OpenUnitPlacement(ed, nullptr), 1);
  EXPECT_EQ(Units(), 2);
  EXPECT_NE(units::FindPathPointByLabel(*world.pathPoints, "Ring"), nullptr);
  EXPECT_EQ(ed.files.placementName, "second.plc");
}

// Every read of either kind, by the editor or by a script's own call, and
// even one that fails, first lets go of the selections, grab and anchors.
TEST_F(EditorFiles, SelectionsAreClearedBeforeEveryRead) {
  ReadScene("good.plc");
  test::WriteFile("broken.plc", kBroken);
  ReadMapMaster();
  test::WriteFile("land.map", "[{ID:\"HUT\",POS:{x:0,y:0,z:0}}]\r\n");
  auto select = [&] {
    units::Unit* unit = world::GetUnitAt(world, 1);
    ed.selection.Assign(std::vector<units::Unit*>{unit});
    ed.selection.grabbed = unit;
    ed.selection.grabbedTool = editor::EditorTool::Units;
    ed.selection.dragAnchor = {1, 2, 3};
    ed.selection.picked[0].start = {1, 2, 3};
  };
  auto cleared = [&](const char* how) {
    EXPECT_TRUE(ed.selection.Units().empty()) << how;
    EXPECT_EQ(ed.selection.GrabbedUnit(), nullptr) << how;
    EXPECT_EQ(ed.selection.dragAnchor.x, editor::kNoAnchor) << how;
    EXPECT_TRUE(ed.selection.picked.empty()) << how;
  };
  select();
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "good.plc"), 1);
  cleared("placement");
  select();
  ASSERT_EQ(editor::ReadTerrain(ed, "land.map"), 1);
  cleared("terrain");
  select();
  EXPECT_EQ(world::LoadUnitPlacementFile(world, "broken.plc", 0, nullptr), 0);
  cleared("failed read");
  select();
  ASSERT_EQ(world::LoadTerrainFile(world, "land.map", 0, nullptr), 1);
  cleared("script's terrain read");
}

// The watch: a file written after the editor's time is offered; No is not
// asked again until the next write; Yes reads it again and clears the
// flag; a reload that fails keeps the scene and is not asked again.
TEST_F(EditorFiles, TheWatchOffersFilesChangedOutsideInJapaneseInEveryEdition) {
  ReadMapMaster();
  ReadScene("scene.plc");
  ASSERT_EQ(Units(), 2);
  long base = long((ed.files.placementTime - 116444736000000000ull) / 10000000ull);
  ed.files.now = ed.files.placementTime;
  std::string question = test::Sjis("ユニット配置ファイルが外部から変更されました。更新しますか？");

  test::WriteFile("scene.plc", kOnePlane);
  SetWriteTime("scene.plc", base + 10);
  boxAnswers = {platform::kIdNo};
  editor::WatchSceneFiles(ed);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], question);
  EXPECT_EQ(Units(), 2);
  editor::WatchSceneFiles(ed);  // the same change: not asked again
  EXPECT_EQ(asked.size(), 1u);

  SetWriteTime("scene.plc", base + 20);
  ed.files.placementModified = 1;
  boxAnswers = {platform::kIdYes};
  editor::WatchSceneFiles(ed);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(Units(), 1);
  EXPECT_EQ(ed.files.placementModified, 0);
  EXPECT_EQ(ed.files.placementTime, TimeOf("scene.plc"));

  test::WriteFile("scene.plc", kBroken);
  SetWriteTime("scene.plc", base + 30);
  ed.files.placementModified = 1;
  boxAnswers = {platform::kIdYes};
  editor::WatchSceneFiles(ed);
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_EQ(Units(), 1);
  EXPECT_EQ(ed.files.placementModified, 1);
  EXPECT_EQ(ed.files.placementName, "scene.plc");
  editor::WatchSceneFiles(ed);
  EXPECT_EQ(asked.size(), 3u);

  // The terrain the same way, with its own question.
  test::WriteFile("land.map", "[{ID:\"HUT\",POS:{x:0,y:0,z:0}}]\r\n");
  ASSERT_EQ(editor::ReadTerrain(ed, "land.map"), 1);
  test::WriteFile("land.map", "[{ID:\"HUT\"},{ID:\"HUT\",POS:{x:5,y:0,z:0}}]\r\n");
  SetWriteTime("land.map", base + 40);
  ed.files.terrainModified = 1;
  boxAnswers = {platform::kIdYes};
  editor::WatchSceneFiles(ed);
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[3], test::Sjis("建物配置ファイルが外部から変更されました。更新しますか？"));
  EXPECT_EQ(world::CountMapObjects(world), 2);
  EXPECT_EQ(ed.files.terrainModified, 0);
}

// The edit state's entry: the world reads no start file in edit mode; the
// editor reads the placement it edits, with its paths and units.
TEST_F(EditorFiles, TheEditStateEntryReadsTheEditorsPlacement) {
  ReadScene("scene.plc");
  world.ResetWorld();
  ASSERT_EQ(Units(), 0);
  ed.files.placementModified = 1;
  ed.selection.Assign(std::vector<units::Unit*>{nullptr});
  world.state = world.nextState = world::WorldState::Start;
  world.stepCounter = 0;
  world.RunWorldFrame(nullptr);
  EXPECT_EQ(world.state, world::WorldState::Edit);
  EXPECT_EQ(Units(), 2);
  EXPECT_NE(units::FindPathPointByLabel(*world.pathPoints, "Ring"), nullptr);
  EXPECT_EQ(ed.files.placementModified, 0);
  EXPECT_TRUE(ed.selection.Units().empty());
}

// The edit dialog's combos offer the scene just read, not the one before
// it: the path field lists the new scene's path labels (its drop-down
// arrow shows) after the Unit Editor's open and after the edit state's
// entry at the end of a test run.
TEST_F(EditorFiles, TheDialogsChoicesAreTheSceneRead) {
  ASSERT_EQ(editor::OpenEditDialog(ed), 1);
  editor::ChooseEditorMode(ed, editor::EditorTool::Units);
  auto paths = [&] {
    std::vector<std::string> items;
    for (int row = 0; row < platform::GetItemCount(ed.dialog, editor::kEdPath); row++)
      items.push_back(platform::GetItemText(ed.dialog, editor::kEdPath, row));
    return items;
  };
  ReadScene("scene.plc");
  EXPECT_EQ(paths(), std::vector<std::string>{"Ring"}) << "opened in the Unit Editor";
  test::WriteFile("lane.plc", "[{UNIT_PATH:[{POS:{x:0,y:0,z:0},LABEL:\"Lane\"},{POS:{x:9,y:0,z:0}}]}]\r\n");
  ASSERT_EQ(editor::ReadUnitPlacement(ed, "lane.plc"), 1);
  EXPECT_EQ(paths(), std::vector<std::string>{"Lane"}) << "another scene opened";
  // F12 ends a test run: the world is reset, then the editor reads its
  // placement again.
  world.ResetWorld();
  world.state = world.nextState = world::WorldState::Start;
  world.stepCounter = 0;
  world.RunWorldFrame(nullptr);
  ASSERT_EQ(world.state, world::WorldState::Edit);
  EXPECT_EQ(paths(), std::vector<std::string>{"Lane"}) << "the edit state entered again";
  editor::CloseEditDialog(ed);
}

// The debug script: No or a cancelled chooser give 2 and leave the start
// file; a chosen file becomes it.
TEST_F(EditorFiles, ChooseDebugScriptSetsTheNextStartFile) {
  boxAnswers = {platform::kIdNo, platform::kIdYes, platform::kIdYes};
  fileAnswers = {"", "missions/run.spt"};
  EXPECT_EQ(editor::ChooseDebugScript(ed, nullptr), 2);
  EXPECT_EQ(editor::ChooseDebugScript(ed, nullptr), 2);
  EXPECT_STREQ(world.GetStartFileName(), "");
  EXPECT_EQ(editor::ChooseDebugScript(ed, nullptr), 1);
  EXPECT_STREQ(world.GetStartFileName(), "missions/run.spt");
  EXPECT_EQ(chooserTitles, (std::vector<std::string>{"Load Script-File", "Load Script-File"}));
}

// Overwrite-all with one name kept or none: the known file is asked about
// and written, the other's save command posted (its chooser follows it).
TEST_F(EditorFiles, OverwriteAllPostsTheSaveOfAFileWithoutAName) {
  std::vector<uint32_t> posted;
  ed.hooks.user = &posted;
  ed.hooks.postCommand = [](void* user, uint32_t id) { static_cast<std::vector<uint32_t>*>(user)->push_back(id); };
  EXPECT_EQ(editor::OverwriteAll(ed, nullptr), 0);
  EXPECT_EQ(posted, (std::vector<uint32_t>{editor::kCmdSaveUnitPlacement, editor::kCmdSaveTerrain}));
  EXPECT_TRUE(asked.empty());
  ReadScene("scene.plc");
  ed.files.placementModified = 1;
  posted.clear();
  boxAnswers = {platform::kIdYes};
  EXPECT_EQ(editor::OverwriteAll(ed, nullptr), 0);
  EXPECT_EQ(ed.files.placementModified, 0);
  EXPECT_EQ(posted, (std::vector<uint32_t>{editor::kCmdSaveTerrain}));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("\"scene.plc\""), std::string::npos);
}

// Overwrite-all with both names asks once and writes both; No writes none.
TEST_F(EditorFiles, OverwriteAllWritesBothKeptFiles) {
  ReadScene("scene.plc");
  ReadMapMaster();
  test::WriteFile("land.map", "[{ID:\"HUT\",POS:{x:0,y:0,z:0}}]\r\n");
  ASSERT_EQ(editor::ReadTerrain(ed, "land.map"), 1);
  ed.files.placementModified = ed.files.terrainModified = 1;
  boxAnswers = {platform::kIdNo};
  EXPECT_EQ(editor::OverwriteAll(ed, nullptr), 0);
  EXPECT_EQ(ed.files.placementModified + ed.files.terrainModified, 2);
  boxAnswers = {platform::kIdYes};
  EXPECT_EQ(editor::OverwriteAll(ed, nullptr), 1);
  EXPECT_EQ(ed.files.placementModified + ed.files.terrainModified, 0);
  EXPECT_NE(test::ReadFile("scene.plc").find("PLANE"), std::string::npos);
  EXPECT_NE(test::ReadFile("land.map").find("HUT"), std::string::npos);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[1].find("\"scene.plc\""), std::string::npos);
  EXPECT_NE(asked[1].find("\"land.map\""), std::string::npos);
}

}  // namespace

// The camera starts straight above the origin, high enough for 768 units
// of ground across the view at the world's scale; the step hands the world
// the editor's camera mode.
TEST_F(EditorFiles, TheCameraStartsAboveTheOriginAndTheStepLooksThroughIt) {
  EXPECT_NEAR(ed.camera.position.y, 1217.89f, 0.01f);
  EXPECT_EQ(ed.camera.position.x, 0.0f);
  EXPECT_EQ(ed.camera.position.z, 0.0f);
  EXPECT_FLOAT_EQ(ed.camera.angles.x, -1.5707964f);
  world.SetSystemScale(2.0f);
  ed.camera.angles.y = 1.0f;
  editor::ResetEditorCamera(ed);
  EXPECT_NEAR(ed.camera.position.y, 2435.78f, 0.02f);
  EXPECT_EQ(ed.camera.angles.y, 0.0f);
  world.camera.mode = 0;
  editor::UpdateEditor(ed, 0);
  EXPECT_EQ(world.camera.mode, 2);
}
