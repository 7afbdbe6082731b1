// world_scene_files_test.cpp -- scene files: terrain and placement files read
// through the wrapper compile, groups put from the placement records, live
// paths from the path-point records, the system types of the unit master and
// the scene written back and read again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "core/core_public.h"
#include "test_support.h"
#include "world/world_local.h"
#include "units/units_record.h"

namespace {

using units::PathPoint;

// Three types: a plane, a tank with a turret child, and a dust type under
// the fallback key only.
const char* kMaster =
    "{\r\n"
    " PLANE:{NAME:\"Plane\"},\r\n"
    " TURRET:{NAME:\"Turret\"},\r\n"
    " TANK:{NAME:\"Tank\",CHILD:[{ID:\"TURRET\",POS:{x:0,y:2,z:0},LABEL:\"Top\"}]},\r\n"
    " __SYSTEM__YOU:{NAME:\"You\"},\r\n"
    " __SYSTEM__DUST:{NAME:\"Dust\"},\r\n"
    " __SYSTEM__DUST_03:{NAME:\"Dust 3\"},\r\n"
    " __SYSTEM__NO_WEAPON:{NAME:\"None\"}\r\n"
    "}\r\n";

// Two grouped units, one without a group on a looping path, the path's
// last point LOOP and an ACTIVE point with a script.
const char* kPlacements =
    "[\r\n"
    " {ID:\"PLANE\",GROUP:\"AIR\",POS:{x:10,y:50,z:0},LABEL:\"P1\",TEAM:\"RED\",PATH:\"Ring\",LEVEL:3,"
    "OPTION:[\"TARGET\"]},\r\n"
    " {ID:\"TANK\",GROUP:\"LAND\",POS:{x:-5,y:0,z:7},ROT:{y:90},LABEL:\"T1\",TEAM:\"BLUE\"},\r\n"
    " {ID:\"PLANE\",POS:{x:0,y:80,z:0},LABEL:\"Free\",OPTION:[\"BARRIER\"]},\r\n"
    " {UNIT_PATH:[\r\n"
    "  {POS:{x:0,y:50,z:0},LABEL:\"Ring\",OPTION:[\"OFF_CURVE\"]},\r\n"
    "  {POS:{x:100,y:50,z:0},LABEL:\"Gate\",COMMAND:\"PASTTIME\",OPE:[\"\",\"5\"],SCRIPT:`\r\nint passed;`,"
    "OPTION:[\"ON_CURVE\",\"ACTIVE\"]},\r\n"
    "  {POS:{x:100,y:50,z:100},OPTION:[\"OFF_CURVE\"]},\r\n"
    "  {POS:{x:0,y:50,z:100},OPTION:[\"ON_CURVE\",\"LOOP\"]}\r\n"
    " ]}\r\n"
    "]\r\n";

class SceneFiles : public ::testing::Test {
 protected:
  test::ScopedWorkFolder work;
  test::MessageBoxRecorder boxes;
  std::unique_ptr<core::LogSystem> log = std::make_unique<core::LogSystem>("system.log", core::kLogInfo);
  render::CMesh placeholder;  // any model makes a unit one the scene shows
  world::GameWorld world;
  // The owner window of the boxes: the recorder answers before anything
  // would touch it.
  platform::Window* window = reinterpret_cast<platform::Window*>(&placeholder);

  void SetUp() override {
    world.log = log.get();
    // The path points' scripts include the system headers.
    test::WriteFile("zadazorad/script/system.inc", "// system\r\n");
    test::WriteFile("zadazorad/script/mission.inc", "// mission\r\n");
    ReadMaster(kMaster);
  }
  void TearDown() override {
    world.ResetWorld();  // the units let go of the placeholder
  }

  void ReadMaster(const char* text) {
    test::WriteFile("master.txt", text);
    script::ScriptEngine& se = world.scriptEngine;
    ASSERT_EQ(se.LoadScriptMemory("extern object __master=\r\n#include \"master.txt\"\r\n;\r\n", "master"), 1)
        << se.GetErrorListText();
    script::CScriptValue* master = se.FindGlobal("__master");
    ASSERT_EQ(world::load_unit_master(world, script::FollowRefer(master)->data.array), 1);
    se.ReleaseGlobal(master);  // the types keep no part of the object
  }
  units::UnitDatabase& Db() { return *world.unitDatabase; }
  int Records() {
    int n = 0;
    for (units::PlacementRecord* r : Db().placements) n += r != nullptr;
    return n;
  }
  int PathRecords() {
    int n = 0;
    for (units::PathPointRecord* r : Db().pathPoints) n += r != nullptr;
    return n;
  }
  units::UnitRecord* UnitLabelled(const char* label) {
    for (int slot = 1; slot < world::CountUnitSlots(world); slot++) {
      units::UnitRecord* u = Record(world::GetUnitAt(world, slot));
      if (u && std::string(u->label.Get()) == label) return u;
    }
    return nullptr;
  }
  int Listed(int list) {
    int n = 0;
    for (PathPoint* p : world.triggerLists.lists[size_t(list)]) n += p != nullptr;
    return n;
  }
  PathPoint* Point(const char* label) { return units::FindPathPointByLabel(*world.pathPoints, label); }
  std::string Log() {
    log.reset();
    std::string text = test::ReadFile("system.log");
    log = std::make_unique<core::LogSystem>("system.log", core::kLogInfo);
    world.log = log.get();
    return text;
  }
};

// The include line escapes the name: backslashes (and a quote) in a name
// still reach the file. The log names both stages.
TEST_F(SceneFiles, APlacementFileNamedWithBackslashesIsRead) {
  test::WriteFile("Scene's/one.plc", kPlacements);
  EXPECT_EQ(world::LoadUnitPlacementFile(world, "Scene's\\one.plc", 0, window), 1);
  EXPECT_EQ(Records(), 3);
  EXPECT_EQ(PathRecords(), 4);
  EXPECT_TRUE(boxes.Boxes().empty());
  std::string log = Log();
  size_t interpret = log.find(test::Sjis("ユニット配置ファイル解釈処理開始"));
  ASSERT_NE(interpret, std::string::npos);
  EXPECT_NE(log.find(test::Sjis("ユニット配置ファイル取込処理開始"), interpret), std::string::npos);
  // The global was given back: the same kind of file reads again.
  EXPECT_EQ(world.FindScriptGlobal("__system_unitdata"), nullptr);
  EXPECT_EQ(world::LoadUnitPlacementFile(world, "Scene's/one.plc", 0, nullptr), 1);
  EXPECT_EQ(Records(), 6);
}

TEST_F(SceneFiles, ATerrainFileIsReadThroughItsOwnGlobal) {
  test::WriteFile("map_master.txt", "{GROUND:{ATTRIBUTE:[\"GROUND\"]},HUT:{ALIAS:\"Hut\"}}\r\n");
  script::ScriptEngine& se = world.scriptEngine;
  ASSERT_EQ(se.LoadScriptMemory("extern object __maps=\r\n#include \"map_master.txt\"\r\n;\r\n", "maps"), 1);
  ASSERT_EQ(world::load_map_master(world, script::FollowRefer(se.FindGlobal("__maps"))->data.array), 1);
  test::WriteFile("maps/a.map", "[{ID:\"GROUND\",POS:{x:0,y:0,z:0}},{ID:\"Hut\",POS:{x:5,y:0,z:5}}]\r\n");
  EXPECT_EQ(world::LoadTerrainFile(world, "maps\\a.map", 0, window), 1);
  EXPECT_EQ(world::CountMapObjects(world), 2);
  EXPECT_EQ(world::LoadTerrainFile(world, "maps/a.map", 0, window), 1);
  EXPECT_EQ(world::CountMapObjects(world), 2);  // replaced, not added to
  // Saved under a name without extension: ".map" is added.
  EXPECT_EQ(world::SaveMapFile(world, "maps/saved"), 1);
  EXPECT_NE(test::ReadFile("maps/saved.map").find("HUT"), std::string::npos) << test::ReadFile("maps/saved.map");
  EXPECT_TRUE(boxes.Boxes().empty());
  std::string log = Log();
  EXPECT_NE(log.find(test::Sjis("地形ファイル解釈処理開始")), std::string::npos);
  EXPECT_NE(log.find(test::Sjis("地形ファイル取込処理開始")), std::string::npos);
}

// A file that does not compile: 0, one "CompileError" box with every error
// (given a window), the error file, and the scene as it was. A good file
// read after it is read (the old errors do not count against it).
TEST_F(SceneFiles, ABrokenFileIsReportedAndTheWorldGoesOn) {
  test::WriteFile("good.plc", kPlacements);
  ASSERT_EQ(world::LoadUnitPlacementFile(world, "good.plc", 0, nullptr), 1);
  test::WriteFile("broken.map", "[\r\n{ID:\"A\",POS:{x:1,y:}}\r\n");
  EXPECT_EQ(world::LoadTerrainFile(world, "broken.map", 0, window), 0);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, "CompileError");
  EXPECT_NE(boxes.Boxes()[0].text.find("broken.map("), std::string::npos) << boxes.Boxes()[0].text;
  EXPECT_EQ(boxes.Boxes()[0].text, test::ReadFile("CompileError.txt"));
  // Shown and written, the errors leave the engine's list with the rest of
  // the failed compile.
  EXPECT_EQ(world.scriptEngine.errors.count, 0);
  EXPECT_EQ(Records(), 3);

  // Without a window nothing is shown.
  test::WriteFile("broken.plc", "[{ID:\"PLANE\",POS:{x:1 y:2}}\r\n");
  EXPECT_EQ(world::LoadUnitPlacementFile(world, "broken.plc", 0, nullptr), 0);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(Records(), 3);

  EXPECT_EQ(world::LoadUnitPlacementFile(world, "good.plc", 0, window), 1);
  EXPECT_EQ(Records(), 6);
  EXPECT_EQ(world::put_group(world, "AIR", world::kSceneTextureFlags, 1), 2);
}

// Every position in a compile error names the file where it lies: the
// wrapper's own lines (an unclosed "[" is found at the wrapper's ";") name
// the file read, not a file of its last name in the working folder, and an
// error inside an included file (or an include that fails there) names
// that file by its real path.
TEST_F(SceneFiles, CompileErrorsNameTheFileWhereTheyLie) {
  const std::string root = work.Path();
  test::WriteFile("Demo/Unit/typo.plc", "[");
  test::WriteFile("sub/x.plc", "[\r\n#include \"missing.inc\"\r\n]\r\n");
  test::WriteFile("sub/y.map", "[\r\n#include \"inner/z.inc\"\r\n]\r\n");
  test::WriteFile("sub/inner/z.inc", "{ID:\"A\",POS:{x:1,y:}}\r\n");
  struct Case {
    const char* open;
    bool terrain;
    const char* named;  // every position names this file (below the working folder)
    const char* wrong;  // and never this one
  };
  for (const Case& c : {Case{"Demo/Unit/typo.plc", false, "/Demo/Unit/typo.plc(", "/typo.plc("},
                        Case{"Demo\\Unit\\typo.plc", false, "/Demo/Unit/typo.plc(", "/typo.plc("},
                        Case{"sub/x.plc", false, "/sub/x.plc(", "/x.plc("},
                        Case{"sub/y.map", true, "/sub/inner/z.inc(", "/z.inc("}}) {
    SCOPED_TRACE(c.open);
    const size_t shown = boxes.Boxes().size();
    EXPECT_EQ(c.terrain ? world::LoadTerrainFile(world, c.open, 0, window)
                        : world::LoadUnitPlacementFile(world, c.open, 0, window),
              0);
    ASSERT_EQ(boxes.Boxes().size(), shown + 1);
    const std::string& text = boxes.Boxes().back().text;
    EXPECT_EQ(boxes.Boxes().back().caption, "CompileError");
    EXPECT_NE(text.find(root + c.named), std::string::npos) << text;
    EXPECT_EQ(text.find(root + c.wrong), std::string::npos) << text;
    // Each error's position (its line's start) is a file that is there.
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 2;
      const size_t open = line.find('(');
      ASSERT_NE(open, std::string::npos) << line;
      EXPECT_TRUE(platform::PathExists(line.substr(0, open).c_str())) << line;
    }
  }
  // The include's "missing.inc" is looked for beside sub/x.plc.
  EXPECT_NE(boxes.Boxes()[2].text.find(root + "/sub/missing.inc"), std::string::npos) << boxes.Boxes()[2].text;
  // The engine's folder is as it was: a file named from the working folder
  // still reads.
  test::WriteFile("good.plc", kPlacements);
  EXPECT_EQ(world::LoadUnitPlacementFile(world, "good.plc", 0, window), 1);
  EXPECT_EQ(Records(), 3);
}

// The size limit of a scene file holds for every file it pulls in: a
// 20-byte placement including a 3 GB file (sparse), a terrain whose include
// includes one, refused at once without a byte of it read, with the box a
// file too large gets, naming the included file and the limit; the scene
// stays. A script's own include of such a file (a script's read of a scene
// or an object file goes through one) fails the same way, as fast.
TEST_F(SceneFiles, AnIncludedFilePastTheSizeLimitIsRefusedUnread) {
  auto sparse = [](const char* name, uint64_t size) {
    int fd = ::open(name, O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0) << name;
    ::close(fd);
  };
  const std::string root = work.Path();
  test::WriteFile("good.plc", kPlacements);
  ASSERT_EQ(world::LoadUnitPlacementFile(world, "good.plc", 0, nullptr), 1);
  test::WriteFile("Demo/Unit/big.plc", "#include \"huge.bin\"");
  sparse("Demo/Unit/huge.bin", uint64_t(3) << 30);
  test::WriteFile("Maps/outer.map", "[\r\n#include \"parts/inner.inc\"\r\n]\r\n");
  test::WriteFile("Maps/parts/inner.inc", "#include \"../edge.bin\"\r\n");
  sparse("Maps/edge.bin", world::kMostSceneFileBytes + 1);
  struct Case {
    const char* open;
    bool terrain;
    const char* refused;
  };
  for (const Case& c : {Case{"Demo/Unit/big.plc", false, "/Demo/Unit/huge.bin"},
                        Case{"Maps/outer.map", true, "/Maps/edge.bin"}}) {
    SCOPED_TRACE(c.open);
    const size_t shown = boxes.Boxes().size();
    int result = -2;
    const double seconds = test::SecondsTaken([&] {
      result = c.terrain ? world::LoadTerrainFile(world, c.open, 0, window)
                         : world::LoadUnitPlacementFile(world, c.open, 1, window);
    });
    EXPECT_EQ(result, 0);
    EXPECT_LT(seconds, 1.0);
    ASSERT_EQ(boxes.Boxes().size(), shown + 1);
    const test::RecordedBox& box = boxes.Boxes().back();
    EXPECT_EQ(box.text, test::Sjis("ファイル\"") + root + c.refused + test::Sjis("\"は大きすぎるため読み込みません（64 MBまで）。"));
    EXPECT_EQ(box.caption, core::kEngineCaption);
    EXPECT_EQ(box.flags, unsigned(platform::kMbOk | platform::kMbIconWarning));
    EXPECT_EQ(Records(), 3);
    EXPECT_EQ(world.scriptEngine.errors.count, 0);
  }
  EXPECT_NE(Log().find(root + "/Maps/edge.bin"), std::string::npos);

  script::ScriptEngine& se = world.scriptEngine;
  int compiled = -1;
  const double seconds = test::SecondsTaken(
      [&] { compiled = se.LoadScriptMemory("extern object o=\r\n#include \"Demo/Unit/huge.bin\"\r\n;\r\n", "s"); });
  EXPECT_EQ(compiled, 0);
  EXPECT_LT(seconds, 1.0);
  EXPECT_NE(se.GetErrorListText().find(test::Sjis("（64 MBまで）")), std::string::npos) << se.GetErrorListText();
  EXPECT_NE(se.GetErrorListText().find(root + "/Demo/Unit/huge.bin"), std::string::npos);
  se.fileRefusal.clear();
}

// A file that compiles but leaves no data object in the global: -1, and a
// warning box captioned with the engine's name when a window is given.
TEST_F(SceneFiles, AFileWithoutItsDataObjectGivesMinusOne) {
  test::WriteFile("odd.map", "[1]; extern int __system_mapdata\r\n");
  EXPECT_EQ(world::LoadTerrainFile(world, "odd.map", 0, window), -1);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, test::Sjis("マップ配置データ[__system_mapdata]が存在しません。"));
  EXPECT_EQ(boxes.Boxes()[0].caption, "Tarnwick4.22");
  EXPECT_EQ(boxes.Boxes()[0].flags, unsigned(platform::kMbOk | platform::kMbIconWarning));

  test::WriteFile("odd.plc", "[1]; extern int __system_unitdata\r\n");
  EXPECT_EQ(world::LoadUnitPlacementFile(world, "odd.plc", 0, window), -1);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[1].text, test::Sjis("ユニット配置データ[__system_unitdata]が存在しません。"));
  EXPECT_EQ(world::LoadUnitPlacementFile(world, "odd.plc", 0, nullptr), -1);
  EXPECT_EQ(boxes.Boxes().size(), 2u);
}

// put_group with no group puts every record: a record without a group
// names its unit's group, children count, a path puts the unit on it.
TEST_F(SceneFiles, PutGroupPlacesRecordsWithTheirGroupsAndPaths) {
  test::WriteFile("one.plc", kPlacements);
  ASSERT_EQ(world::LoadUnitPlacementFile(world, "one.plc", 0, nullptr), 1);
  ASSERT_EQ(world::CreatePathsFromPoints(world, 1, 1), 4);
  EXPECT_EQ(world::put_group(world, "", 0x7800, 1), 4);  // plane, tank and turret, plane
  EXPECT_EQ(Db().loadFlags & 0x207800u, 0x7800u);

  units::UnitRecord* p1 = UnitLabelled("P1");
  units::UnitRecord* t1 = UnitLabelled("T1");
  units::UnitRecord* loose = UnitLabelled("Free");
  ASSERT_TRUE(p1 && t1 && loose);
  EXPECT_STREQ(units::GetUnitGroup(*p1), "AIR");
  EXPECT_STREQ(units::GetUnitGroup(*t1), "LAND");
  EXPECT_STREQ(units::GetUnitGroup(*loose), "__SYSTEM_UNIT_PLACED__");
  EXPECT_STREQ(units::GetUnitPathLabel(*p1), "Ring");
  EXPECT_EQ(units::GetUnitPath(*p1), Point("Ring"));
  EXPECT_EQ(p1->state, units::kUnitStateFollowPath);
  EXPECT_EQ(units::GetUnitPath(*t1), nullptr);
  EXPECT_TRUE(p1->flags & units::kUnitTarget);
  EXPECT_TRUE(loose->flags & units::kUnitBarrier);
  EXPECT_FALSE(p1->flags & units::kUnitFrozen);
  EXPECT_NEAR(t1->GetObjectAngles().y, 1.5707963f, 1e-5f);

  // One group, frozen: only its units, the child frozen with its parent.
  world.ResetWorld();
  ASSERT_EQ(world::LoadUnitPlacementFile(world, "one.plc", 0, nullptr), 1);
  EXPECT_EQ(world::put_group(world, "LAND", world::kSceneTextureFlags, 0), 2);
  ASSERT_NE(UnitLabelled("T1"), nullptr);
  EXPECT_EQ(UnitLabelled("P1"), nullptr);
  units::UnitRecord* top = UnitLabelled("Top");
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(UnitLabelled("T1")->flags & units::kUnitFrozen);
  EXPECT_TRUE(top->flags & units::kUnitFrozen);
  EXPECT_EQ(world::put_group(world, "NOBODY", world::kSceneTextureFlags, 1), 0);
  EXPECT_EQ(world::load_group(world, nullptr), 0);
}

// A placement larger than the unit pool: the units that fit are placed,
// the rest refused, and the load logs one line with their number (not one
// per unit, and not the pool's own line besides).
TEST_F(SceneFiles, PutGroupPastThePoolsLimitLogsOneLine) {
  world.unitSlotLimit = 2 * world::GameWorld::kUnitPoolGrowth;
  std::string text = "[\r\n";
  for (int i = 0; i < 300; i++) text += "{ID:\"PLANE\",POS:{x:" + std::to_string(i) + "}},\r\n";
  text += "{ID:\"TANK\"},{ID:\"TANK\"}]\r\n";
  test::WriteFile("crowd.plc", text);
  ASSERT_EQ(world::LoadUnitPlacementFile(world, "crowd.plc", 0, nullptr), 1);
  EXPECT_EQ(world::put_group(world, nullptr, world::kSceneTextureFlags, 1), 304);  // the tanks with their turrets
  EXPECT_EQ(world::put_group(world, nullptr, world::kSceneTextureFlags, 1), 215);
  EXPECT_EQ(world::CountUnitSlots(world), 520);
  std::string log = Log();
  EXPECT_NE(log.find("put_group []: 87 placements left out: the unit pool holds at most 519 units"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("unit pool full"), std::string::npos) << log;
  // A second load past the limit has its own line.
  EXPECT_EQ(world::put_group(world, "", world::kSceneTextureFlags, 1), 0);
  log = Log();
  EXPECT_NE(log.find("put_group []: 302 placements left out"), std::string::npos) << log;

  // The pool full between a tank and its turret: the tank is placed, the
  // next left out. The log counts the placements left out as the records
  // do (one), and the turret apart.
  world.ResetWorld();
  text = "[\r\n";
  for (int i = 0; i < 518; i++) text += "{ID:\"PLANE\",POS:{x:" + std::to_string(i) + "}},\r\n";
  text += "{ID:\"TANK\"},{ID:\"TANK\"}]\r\n";
  test::WriteFile("edge.plc", text);
  world.recordsLeftOut = 0;
  ASSERT_EQ(world::LoadUnitPlacementFile(world, "edge.plc", 0, nullptr), 1);
  EXPECT_EQ(world::put_group(world, nullptr, world::kSceneTextureFlags, 1), 519);
  EXPECT_EQ(world.recordsLeftOut, 1);
  log = Log();
  EXPECT_NE(log.find("put_group []: 1 placements left out: the unit pool holds at most 519 units"), std::string::npos)
      << log;
  EXPECT_NE(log.find("put_group []: 1 units under placed units not made"), std::string::npos) << log;
  EXPECT_EQ(log.find("put_group []: 2 "), std::string::npos) << log;
}

// A LOOP closes the chain; a ring of next links without LOOP is still
// walked once. Active points are listed; the script of a point compiles.
TEST_F(SceneFiles, LoopPathsCloseAndRingsAreWalkedOnce) {
  test::WriteFile("one.plc", kPlacements);
  ASSERT_EQ(world::LoadUnitPlacementFile(world, "one.plc", 0, nullptr), 1);
  units::UnitDatabase& db = Db();
  // A ring of three records linked round without a LOOP.
  units::PathPointRecord* ring[3];
  for (int i = 0; i < 3; i++) {
    int k = units::SetPathPointRecord(db, -1, {float(i), 0, 500}, "", ("R" + std::to_string(i)).c_str(), "", 0,
                                      nullptr, 0, "", "");
    ring[i] = db.pathPoints[size_t(k)];
  }
  for (int i = 0; i < 3; i++) ring[i]->next = ring[(i + 1) % 3];

  EXPECT_EQ(world::CreatePathsFromPoints(world, 1, 1), 7);
  EXPECT_EQ(world.scriptEngine.errors.count, 0) << world.scriptEngine.GetErrorListText();
  PathPoint* first = Point("Ring");
  ASSERT_NE(first, nullptr);
  PathPoint* last = first->next->next->next;
  EXPECT_EQ(last->next, first);
  EXPECT_EQ(first->prev, last);
  EXPECT_EQ(Point("Gate")->active, 1);
  EXPECT_EQ(Listed(units::kTriggerAuto), 1);
  // Each ring record made one point.
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(ring[i]->livePoint, nullptr);
    EXPECT_EQ(ring[i]->livePoint, Point(("R" + std::to_string(i)).c_str()));
  }
  EXPECT_EQ(Point("R0")->next, Point("R1"));
  EXPECT_EQ(Point("R1")->next, Point("R2"));
}

// An error in a point's script is shown at once in the error window, with
// the edition's hint to report the error file (outside edit mode).
TEST_F(SceneFiles, ACompileErrorInAPathScriptIsShownWithTheEditionsHint) {
  std::string shown;
  world.host.user = &shown;
  world.host.showErrorWindow = [](void* user, const char* text) { *static_cast<std::string*>(user) = text; };
  units::SetPathPointRecord(Db(), -1, {0, 0, 0}, "bad.plc", "Bad", "\r\nint a = ;", units::kPathActive, nullptr, 0,
                            "", "");
  EXPECT_EQ(world::CreatePathsFromPoints(world, 1, 0), 1);
  EXPECT_NE(shown.find("Bad("), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with(test::Sjis(core::kEdition.compileErrorHint))) << shown;
  // Without compiling there is nothing to show.
  shown.clear();
  world.ResetWorld();
  units::SetPathPointRecord(Db(), -1, {0, 0, 0}, "bad.plc", "Bad", "\r\nint a = ;", 0, nullptr, 0, "", "");
  EXPECT_EQ(world::CreatePathsFromPoints(world, 0, 0), 1);
  EXPECT_EQ(shown, "");
}

// The scene saved and read back gives the same records, the ACTIVE option
// of its path points included (else the reloaded triggers would be dead).
TEST_F(SceneFiles, ASavedSceneReadsBackTheSame) {
  world.gameLevel = 0;  // levels placed as recorded
  test::WriteFile("one.plc", kPlacements);
  ASSERT_EQ(world::LoadUnitPlacementFile(world, "one.plc", 0, nullptr), 1);
  ASSERT_EQ(world::CreatePathsFromPoints(world, 0, 0), 4);
  ASSERT_EQ(world::put_group(world, nullptr, world::kSceneTextureFlags, 1), 4);
  for (int slot = 1; slot < world::CountUnitSlots(world); slot++)
    if (units::UnitRecord* u = Record(world::GetUnitAt(world, slot))) u->SetObjectModel(&placeholder);
  // Units that have moved away are saved where they stand.
  UnitLabelled("T1")->SetObjectPosition(-6, 0, 9);

  EXPECT_EQ(world::SaveScene(world, "saved"), 1);  // ".plc" added
  std::string saved = test::ReadFile("saved.plc");
  ASSERT_FALSE(saved.empty());

  world.ResetWorld();
  ASSERT_EQ(world::LoadUnitPlacementFile(world, "saved.plc", 0, nullptr), 1);
  ASSERT_EQ(Records(), 3);  // the child turret is its tank's, not a record
  ASSERT_EQ(PathRecords(), 4);
  const units::PlacementRecord* tank = nullptr;
  const units::PlacementRecord* loose = nullptr;
  for (const units::PlacementRecord* r : Db().placements) {
    if (r && r->label == "T1") tank = r;
    if (r && r->label == "Free") loose = r;
  }
  ASSERT_TRUE(tank && loose);
  EXPECT_EQ(tank->type->key, "TANK");
  EXPECT_EQ(tank->group, "LAND");
  EXPECT_EQ(tank->team, "BLUE");
  EXPECT_FLOAT_EQ(tank->position.x, -6.0f);
  EXPECT_FLOAT_EQ(tank->position.z, 9.0f);
  EXPECT_NEAR(tank->rotation.y, 1.5707963f, 1e-5f);
  // Read without a GROUP, written without one (placed, it is in the placed
  // units' group again).
  EXPECT_EQ(loose->group, "");
  EXPECT_EQ(loose->options, uint32_t(units::kPlaceBarrier));

  // The path comes back whole: its order, curve flags, trigger, script,
  // its ACTIVE point and the loop.
  ASSERT_EQ(world::CreatePathsFromPoints(world, 1, 1), 4);
  PathPoint* ring = Point("Ring");
  ASSERT_NE(ring, nullptr);
  PathPoint* gate = ring->next;
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->label, "Gate");
  EXPECT_EQ(gate->onCurve, 1);
  EXPECT_EQ(gate->active, 1);
  EXPECT_EQ(gate->triggerCommand, uint32_t(units::kTriggerPastTime));
  EXPECT_STREQ(units::GetPathPointOperand(*gate, 1), "5");
  EXPECT_EQ(gate->eventScript, "int passed;");
  EXPECT_EQ(ring->active, 0);
  EXPECT_EQ(ring->prev, gate->next->next);
  EXPECT_EQ(Listed(units::kTriggerAuto), 1);

  // Saved again unchanged, the file keeps its bytes.
  world::put_group(world, nullptr, world::kSceneTextureFlags, 1);
  for (int slot = 1; slot < world::CountUnitSlots(world); slot++)
    if (units::UnitRecord* u = Record(world::GetUnitAt(world, slot))) u->SetObjectModel(&placeholder);
  EXPECT_EQ(world::SaveScene(world, "again.plc"), 1);
  EXPECT_EQ(test::ReadFile("again.plc"), saved);
}

// Units and map objects that went to NaN or infinity are saved as finite
// values, so the saved scene and terrain read back; the log names them. An
// empty scene saves as an empty one that reads back too.
TEST_F(SceneFiles, NonFinitePositionsAndEmptyScenesSaveAndReadBack) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(world::SaveScene(world, "empty.plc"), 1);
  EXPECT_EQ(world::LoadUnitPlacementFile(world, "empty.plc", 0, nullptr), 1);
  EXPECT_EQ(Records(), 0);

  test::WriteFile("one.plc", kPlacements);
  ASSERT_EQ(world::LoadUnitPlacementFile(world, "one.plc", 0, nullptr), 1);
  ASSERT_EQ(world::put_group(world, nullptr, world::kSceneTextureFlags, 1), 4);
  for (int slot = 1; slot < world::CountUnitSlots(world); slot++)
    if (units::UnitRecord* u = Record(world::GetUnitAt(world, slot))) u->SetObjectModel(&placeholder);
  UnitLabelled("P1")->SetObjectPosition(nan, inf, -inf);
  UnitLabelled("T1")->SetObjectAngles(0, nan, inf);
  EXPECT_EQ(world::SaveScene(world, "odd.plc"), 1);
  world.ResetWorld();
  ASSERT_EQ(world::LoadUnitPlacementFile(world, "odd.plc", 0, window), 1) << test::ReadFile("odd.plc");
  EXPECT_TRUE(boxes.Boxes().empty());
  ASSERT_EQ(Records(), 3);
  for (const units::PlacementRecord* r : Db().placements) {
    if (!r) continue;
    for (float v : {r->position.x, r->position.y, r->position.z, r->rotation.x, r->rotation.y, r->rotation.z})
      EXPECT_TRUE(std::isfinite(v)) << r->label;
    if (r->label == "P1") {
      EXPECT_EQ(r->position.x, 0.0f);
      EXPECT_EQ(r->position.y, FLT_MAX);
      EXPECT_EQ(r->position.z, -FLT_MAX);
    }
    if (r->label == "T1") {
      EXPECT_EQ(r->rotation.y, 0.0f);
    }
  }
  std::string log = Log();
  EXPECT_NE(log.find("placement [PLANE P1] (element 0): non-finite POS.x, POS.y, POS.z written"), std::string::npos)
      << log;
  EXPECT_NE(log.find("placement [TANK T1] (element 1): non-finite ROT.y, ROT.z written"), std::string::npos) << log;

  // The terrain: an object gone to infinity is written at the largest float.
  script::ScriptEngine& se = world.scriptEngine;
  test::WriteFile("maps.txt", "{HUT:{}}\r\n");
  ASSERT_EQ(se.LoadScriptMemory("extern object __maps=\r\n#include \"maps.txt\"\r\n;\r\n", "maps"), 1);
  ASSERT_EQ(world::load_map_master(world, script::FollowRefer(se.FindGlobal("__maps"))->data.array), 1);
  world::MapObject* hut = world::CreateMapObjectByName(world, {inf, nan, 1}, {nan, 0, -inf}, "HUT");
  ASSERT_NE(hut, nullptr);
  EXPECT_EQ(world::SaveMapFile(world, "odd.map"), 1);
  ASSERT_EQ(world::LoadTerrainFile(world, "odd.map", 0, window), 1) << test::ReadFile("odd.map");
  ASSERT_EQ(world::CountMapObjects(world), 1);
  world::MapObject* back = nullptr;
  for (int i = 0; i < world::GetObjectCapacity(world) && !back; i++) back = world::GetObjectAt(world, i);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetObjectPosition().x, FLT_MAX);
  EXPECT_EQ(back->GetObjectPosition().y, 0.0f);
  EXPECT_EQ(back->GetObjectAngles().x, 0.0f);
  EXPECT_TRUE(std::isfinite(back->GetObjectAngles().z));
  log = Log();
  EXPECT_NE(log.find("map object [HUT] (element 0): non-finite POS.x, POS.y, ROT.x, ROT.z written"),
            std::string::npos)
      << log;
  EXPECT_TRUE(boxes.Boxes().empty());
}

// The system types: found by key, the first dust type falling back to
// the plain dust key, missing ones null; the dust unit uses the first.
TEST_F(SceneFiles, SystemTypesAreFoundInTheUnitMaster) {
  ASSERT_NE(world.systemYouType, nullptr);
  EXPECT_EQ(world.systemYouType->key, "__SYSTEM__YOU");
  ASSERT_NE(world.dustTypes[0], nullptr);
  EXPECT_EQ(world.dustTypes[0]->key, "__SYSTEM__DUST");
  EXPECT_EQ(world.dustTypes[1], nullptr);
  ASSERT_NE(world.dustTypes[3], nullptr);
  EXPECT_EQ(world.dustTypes[3]->key, "__SYSTEM__DUST_03");
  ASSERT_NE(world.noWeaponType, nullptr);
  units::UnitRecord* dust = Record(world::PutSystemDust(world, {1, 2, 3}, {0, 0, 1}));
  ASSERT_NE(dust, nullptr);
  EXPECT_EQ(dust->type, world.dustTypes[0]);

  // A numbered first dust type wins over the plain one.
  ReadMaster("{__SYSTEM__DUST_00:{NAME:\"Dust 0\"}}\r\n");
  ASSERT_NE(world.dustTypes[0], nullptr);
  EXPECT_EQ(world.dustTypes[0]->key, "__SYSTEM__DUST_00");
  // The database keeps the types read before: still found.
  EXPECT_NE(world.noWeaponType, nullptr);
  world.SetWorldDefaults();
  EXPECT_EQ(world.noWeaponType, nullptr);
}

// The reset flag empties the world first; the records are read with the
// scene's texture layers and the TEXTURE_MODE quality bits.
TEST_F(SceneFiles, AResetLoadStartsFromAnEmptyWorldWithTheTextureBits) {
  test::WriteFile("one.plc", kPlacements);
  ASSERT_EQ(world::LoadUnitPlacementFile(world, "one.plc", 0, nullptr), 1);
  ASSERT_EQ(world::put_group(world, nullptr, world::kSceneTextureFlags, 1), 4);
  ASSERT_EQ(world::LoadUnitPlacementFile(world, "one.plc", 1, nullptr), 1);
  EXPECT_EQ(Records(), 3);  // the records of before went with the reset
  EXPECT_EQ(UnitLabelled("P1"), nullptr);

  core::SettingsBlock settings;
  core::ResetSettings(&settings);
  world.settings = &settings;
  const struct {
    int mode;
    uint32_t flags;
  } cases[] = {{0, 0x207802}, {1, 0x207882}, {2, 0x207902}, {3, 0x207802}};
  for (const auto& c : cases) {
    settings.textureMode = c.mode;
    ASSERT_EQ(world::LoadUnitPlacementFile(world, "one.plc", 0, nullptr), 1);
    EXPECT_EQ(Db().loadFlags, c.flags) << c.mode;
  }
  world.settings = nullptr;
}

TEST_F(SceneFiles, ExtensionsAreAddedOnlyWhenMissing) {
  EXPECT_EQ(world::SaveScene(world, "plain"), 1);
  EXPECT_TRUE(platform::PathExists("plain.plc"));
  EXPECT_EQ(world::SaveScene(world, "named.txt"), 1);
  EXPECT_TRUE(platform::PathExists("named.txt"));
  EXPECT_FALSE(platform::PathExists("named.txt.plc"));
  EXPECT_EQ(world::SaveScene(world, "dir.d/plain"), 0);  // no such folder: nothing written
  EXPECT_FALSE(platform::PathExists("dir.d/plain"));
}

// An object scaled away from its definition keeps its scale through a save
// and a read; objects at their definition's scale are written without one
// (and so follow the master), and a file without SCALE reads as before.
TEST_F(SceneFiles, AnObjectsOwnScaleIsWrittenAndReadBack) {
  script::ScriptEngine& se = world.scriptEngine;
  test::WriteFile("maps.txt", "{HUT:{SCALE:{x:2,y:2,z:2}},POST:{}}\r\n");
  ASSERT_EQ(se.LoadScriptMemory("extern object __maps=\r\n#include \"maps.txt\"\r\n;\r\n", "maps"), 1);
  ASSERT_EQ(world::load_map_master(world, script::FollowRefer(se.FindGlobal("__maps"))->data.array), 1);
  test::WriteFile("old.map",
                  "[{ID:\"HUT\",POS:{x:1,y:0,z:0},SCALE:{x:3,y:1,z:0.5}},{ID:\"HUT\",POS:{x:2,y:0,z:0}},"
                  "{ID:\"POST\",POS:{x:3,y:0,z:0}}]\r\n");
  auto scales = [&] {
    std::vector<std::pair<float, platform::Vec3>> out;  // by x position
    for (int i = 0; i < world::GetObjectCapacity(world); i++)
      if (world::MapObject* o = world::GetObjectAt(world, i)) out.push_back({o->GetObjectPosition().x, o->scale});
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return out;
  };
  auto expectScales = [&](const char* when, platform::Vec3 first) {
    auto got = scales();
    ASSERT_EQ(got.size(), 3u) << when;
    EXPECT_EQ(got[0].second.x, first.x) << when;
    EXPECT_EQ(got[0].second.y, first.y) << when;
    EXPECT_EQ(got[0].second.z, first.z) << when;
    EXPECT_EQ(got[1].second.x, 2.0f) << when;  // the definition's
    EXPECT_EQ(got[1].second.z, 2.0f) << when;
    EXPECT_EQ(got[2].second.y, 1.0f) << when;
  };
  ASSERT_EQ(world::LoadTerrainFile(world, "old.map", 0, window), 1);
  expectScales("read", {3, 1, 0.5f});
  ASSERT_EQ(world::SaveMapFile(world, "again.map"), 1);
  std::string text = test::ReadFile("again.map");
  size_t first = text.find("SCALE");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("SCALE", first + 1), std::string::npos) << text;  // only the scaled hut
  ASSERT_EQ(world::LoadTerrainFile(world, "again.map", 0, window), 1) << text;
  expectScales("read back", {3, 1, 0.5f});

  // Scaled after placing (as the map editor does), then saved and read.
  for (int i = 0; i < world::GetObjectCapacity(world); i++)
    if (world::MapObject* o = world::GetObjectAt(world, i); o && o->GetObjectPosition().x == 1.0f)
      o->SetObjectScale(4, 5, 6);
  ASSERT_EQ(world::SaveMapFile(world, "scaled.map"), 1);
  ASSERT_EQ(world::LoadTerrainFile(world, "scaled.map", 0, window), 1);
  expectScales("scaled in place", {4, 5, 6});
  EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
