// editor_dialog_test.cpp -- the edit dialog headless: the edit values into
// its controls and back, the option and number texts, the mode radios with
// what each mode shows, the definition lists from the masters, the command
// combo and the thumbnail's pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/core_public.h"
#include "editor/editor_local.h"
#include "platform/platform_ui.h"
#include "test_support.h"
#include "units/units_paths.h"
#include "world/world_local.h"
#include "world/world_map.h"
#include "units/units_record.h"

namespace {

using namespace editor;
using platform::Dialog;

// Two listed types (one without an alias: it has no row), an unlisted one.
const char* kUnitMaster =
    "{PLANE:{ALIAS:\"Falcon\",NAME:\"Plane\"},TANK:{ALIAS:\"Lancer\",NAME:\"Tank\"},"
    "HIDDEN:{ALIAS:\"Ghost\",ATTRIBUTE:[\"UNLISTED\"]},BARE:{NAME:\"Bare\"}}\r\n";
const char* kMapMaster = "{HOUSE:{},TREE:{},LAMP:{ATTRIBUTE:[\"UNLISTED\"]}}\r\n";

class EditDialog : public ::testing::Test {
 protected:
  test::ScopedWorkFolder work;
  test::MessageBoxRecorder unexpectedBoxes;
  std::unique_ptr<core::LogSystem> log = std::make_unique<core::LogSystem>("system.log", core::kLogInfo);
  world::GameWorld world;
  EditorState ed;
  int editMode = 1;

  void SetUp() override {
    world.log = log.get();
    world.editorMode = &editMode;
    script::ScriptEngine& se = world.scriptEngine;
    test::WriteFile("units.txt", kUnitMaster);
    test::WriteFile("map.txt", kMapMaster);
    ASSERT_EQ(se.LoadScriptMemory("extern object __u=\r\n#include \"units.txt\"\r\n;\r\n"
                                  "extern object __m=\r\n#include \"map.txt\"\r\n;\r\n",
                                  "masters"),
              1)
        << se.GetErrorListText();
    ASSERT_EQ(world::load_unit_master(world, script::FollowRefer(se.FindGlobal("__u"))->data.array), 1);
    ASSERT_EQ(world::LoadMapMaster(world, script::FollowRefer(se.FindGlobal("__m"))->data.array), 1);
    InitEditor(ed, world, nullptr);
    world.state = world::WorldState::Edit;
    ASSERT_EQ(OpenEditDialog(ed), 1);
    ASSERT_NE(ed.dialog, nullptr);
  }
  void TearDown() override { world.ResetWorld(); }

  Dialog* d() { return ed.dialog; }
  std::string Text(int control) { return platform::GetControlText(d(), control); }
  std::vector<std::string> Items(int control) {
    std::vector<std::string> items;
    for (int row = 0; row < platform::GetItemCount(d(), control); row++)
      items.push_back(platform::GetItemText(d(), control, row));
    return items;
  }
  units::UnitRecord* Put(const char* type, const char* team, const char* label, const char* group) {
    units::UnitType* t = units::FindUnitTypeByKey(*world.unitDatabase, type);
    units::UnitRecord* u = Record(world::PutUnit(world, team, t, 1, label, 0, {0, 0, 0}, {0, 0, 0}, nullptr));
    if (u) u->group.Set(group);
    return u;
  }
};

// The dialog starts at the left edge below the frame counter and the mode
// title, the 2D layer's top 48 rows of 768 (here, with no window, 768
// pixels high); the app's edit-mode tests place it in a real window.
TEST_F(EditDialog, OpensBelowTheCornerTextsWithTheDefaultsAndNoMode) {
  int x = -1, y = -1;
  ASSERT_TRUE(platform::GetDialogPosition(d(), &x, &y));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 48);
  EXPECT_EQ(ed.tool, EditorTool::None);
  EXPECT_EQ(Text(kEdTeam), "Friend");
  EXPECT_EQ(Text(kEdGroup), "Group0");
  EXPECT_EQ(Text(kEdCoverage), "40");
  EXPECT_EQ(Text(kEdScaleX), "1.000");
  EXPECT_TRUE(platform::IsChecked(d(), kEdConnectionPoint));
  EXPECT_FALSE(platform::IsChecked(d(), kEdScaleVariation));
  EXPECT_TRUE(platform::IsChecked(d(), kEdActiveScript));
  EXPECT_EQ(platform::GetDialogCaption(d()), test::Sjis("未選択（ラジオボタンを選択してください）"));
  // Reading the untouched dialog keeps the defaults.
  ReadEditDialog(ed);
  EXPECT_EQ(ed.edit.team, "Friend");
  EXPECT_EQ(ed.edit.group, "Group0");
  EXPECT_EQ(ed.edit.coverage, 40);
  EXPECT_EQ(ed.edit.connectionPoint, 1);
  EXPECT_EQ(ed.edit.activeScript, 1);
  EXPECT_FLOAT_EQ(ed.edit.scale.y, 1.0f);
}

TEST_F(EditDialog, FillsFromTheEditValuesAndReadsThemBack) {
  EditValues& v = ed.edit;
  v.position = {1.5f, -2.25f, 1000.125f};
  v.rotation = {0.0f, 1.5707963f, -0.7853982f};
  v.scale = {2.0f, 0.5f, 3.0f};
  v.team = "Enemy";
  v.label = "Leader";
  v.group = "GroupHard";
  v.pathLabel = "Route";
  v.options = kOptionTarget | kOptionBarrier;
  v.level = 7;
  v.command = units::kTriggerIdAppear;
  v.operand1 = "TANK";
  v.operand2 = "3";
  v.script = "print(1);\r\nprint(2);\r\n";
  v.activeScript = 0;
  v.coverage = 65;
  v.connectionPoint = 0;
  v.scaleVariation = 1;
  FillEditDialog(ed);
  EXPECT_EQ(Text(kEdPosX + 2), "1000.125");
  EXPECT_EQ(Text(kEdRotX + 1), "90.000");
  EXPECT_EQ(Text(kEdRotX + 2), "-45.000");
  EXPECT_EQ(Text(kEdOption), "TARGET,BARRIER");
  EXPECT_EQ(Text(kEdLevel), "7");
  EXPECT_EQ(Text(kEdCommand), "05:ID_APPEAR");
  EXPECT_EQ(platform::GetSelectedItem(d(), kEdCommand), 5);

  EditValues before = v;
  v = EditValues{};
  ReadEditDialog(ed);
  EXPECT_FLOAT_EQ(v.position.x, before.position.x);
  EXPECT_FLOAT_EQ(v.position.y, before.position.y);
  EXPECT_FLOAT_EQ(v.position.z, before.position.z);
  // 90 degrees read back as the placement files turn degrees.
  EXPECT_FLOAT_EQ(v.rotation.y, 90.0f * 0.017453292f);
  EXPECT_NEAR(v.rotation.y, 1.5707963f, 1e-6f);
  EXPECT_NEAR(v.rotation.z, -0.7853982f, 1e-6f);
  EXPECT_FLOAT_EQ(v.scale.z, 3.0f);
  EXPECT_EQ(v.team, "Enemy");
  EXPECT_EQ(v.label, "Leader");
  EXPECT_EQ(v.group, "GroupHard");
  EXPECT_EQ(v.pathLabel, "Route");
  EXPECT_EQ(v.options, kOptionTarget | kOptionBarrier);
  EXPECT_EQ(v.level, 7);
  EXPECT_EQ(v.command, units::kTriggerIdAppear);
  EXPECT_EQ(v.operand1, "TANK");
  EXPECT_EQ(v.operand2, "3");
  EXPECT_EQ(v.script, before.script);
  EXPECT_EQ(v.activeScript, 0);
  EXPECT_EQ(v.coverage, 65);
  EXPECT_EQ(v.connectionPoint, 0);
  EXPECT_EQ(v.scaleVariation, 1);
}

TEST_F(EditDialog, CombosOfferTheFixedChoicesAndTheSceneOnesOnce) {
  ASSERT_NE(Put("PLANE", "Red", "Leader", "Wing"), nullptr);
  ASSERT_NE(Put("TANK", "Friend", "Leader", "GroupEasy"), nullptr);
  ASSERT_NE(Put("TANK", "", "", ""), nullptr);
  ChooseEditorMode(ed, EditorTool::Units);
  EXPECT_EQ(Items(kEdTeam), (std::vector<std::string>{"Friend", "Enemy", "Red"}));
  EXPECT_EQ(Items(kEdLabel), (std::vector<std::string>{"Player", "Friend", "Enemy", "Leader"}));
  EXPECT_EQ(Items(kEdGroup),
            (std::vector<std::string>{"GroupPlayer", "GroupFriend", "GroupEasy", "GroupNormal", "GroupHard", "Wing"}));
  EXPECT_EQ(Items(kEdOption), (std::vector<std::string>{"PLAYER", "TARGET"}));
  std::vector<std::string> commands = Items(kEdCommand);
  ASSERT_EQ(commands.size(), size_t(units::kTriggerCommandCount));
  EXPECT_EQ(commands[0], "00:NOP");
  EXPECT_EQ(commands[6], "06:ID_DISAP");
}

TEST_F(EditDialog, OptionTextFromBitsBothWays) {
  const struct {
    int32_t bits;
    const char* text;
  } kCases[] = {
      {0, ""},
      {kOptionTarget, "TARGET"},
      {kOptionPlayer, "PLAYER"},
      {kOptionTarget | kOptionPlayer, "TARGET,PLAYER"},
      {kOptionIgnored, "IGNORED"},
      {kOptionBarrier | kOptionPlayer, "PLAYER,BARRIER"},
      {kOptionTarget | kOptionPlayer | kOptionIgnored | kOptionBarrier, "TARGET,PLAYER,IGNORED,BARRIER"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(OptionTextFromBits(c.bits), c.text) << c.bits;
    EXPECT_EQ(OptionBitsFromText(c.text), c.bits) << c.text;
  }
  // Bits outside the four words are not shown.
  EXPECT_EQ(OptionTextFromBits(0x10 | kOptionTarget), "TARGET");
  // Typed texts: any order, any case, other words ignored.
  const struct {
    const char* text;
    int32_t bits;
  } kTyped[] = {
      {"player, target", kOptionTarget | kOptionPlayer},
      {"Barrier", kOptionBarrier},
      {"TARGETPLAYER", kOptionTarget | kOptionPlayer},
      {"NOTHING,TARG", 0},
      {nullptr, 0},
  };
  for (const auto& c : kTyped) EXPECT_EQ(OptionBitsFromText(c.text), c.bits) << (c.text ? c.text : "(null)");
}

TEST(EditDialogTexts, NumberTextsReadBadNumbersAsZero) {
  const struct {
    const char* text;
    float value;
  } kFloats[] = {
      {"12.5", 12.5f},
      {"  -3", -3.0f},
      {"+.25", 0.25f},
      {"1e3", 1000.0f},
      {"12abc", 12.0f},  // the number the text begins with
      {"", 0.0f},
      {"abc", 0.0f},
      {"-", 0.0f},
      // Not finite or not decimal: a NaN or infinite position would go
      // into the scene and its saved file.
      {"nan", 0.0f},
      {"-inf", 0.0f},
      {"infinity", 0.0f},
      {"1e39", 0.0f},
      {"1e999", 0.0f},
      {"0x10", 0.0f},
      // Only the first 22 characters count.
      {"1234567890123456789012345", 1234567890123456789012.0f},
  };
  for (const auto& c : kFloats) {
    float v = FloatFromText(c.text);
    EXPECT_TRUE(std::isfinite(v)) << c.text;
    EXPECT_FLOAT_EQ(v, c.value) << c.text;
  }
  const struct {
    const char* text;
    int32_t value;
  } kInts[] = {
      {"42", 42},          {" -7", -7},
      {"3.9", 3},          {"", 0},
      {"x1", 0},           {"2147483647", 2147483647},
      {"2147483648", 0},   {"-2147483649", 0},
      {"99999999999999", 0},  // 14 digits: beyond an int
      // Only the first 14 characters count: 1 followed by 13 blanks.
      {"1             9", 1},
  };
  for (const auto& c : kInts) EXPECT_EQ(IntFromText(c.text), c.value) << c.text;
  // A value shown as zero has no minus; a zero typed with one reads as 0.
  const struct {
    float value;
    const char* text;
  } kShown[] = {{90.0f, "90.000"}, {-1.5f, "-1.500"},   {0.0f, "0.000"},     {-0.0f, "0.000"},
                {-0.0004f, "0.000"}, {0.0004f, "0.000"}, {-0.0006f, "-0.001"}, {-1e-30f, "0.000"}};
  for (const auto& c : kShown) EXPECT_EQ(TextFromFloat(c.value), c.text) << c.value;
  for (const char* zero : {"-0", "-0.000", " -0.0", "-.0"}) {
    EXPECT_EQ(FloatFromText(zero), 0.0f) << zero;
    EXPECT_FALSE(std::signbit(FloatFromText(zero))) << zero;
  }
}

TEST_F(EditDialog, CoverageAndCommandAreKeptInRange) {
  const struct {
    const char* coverage;
    int32_t read;
  } kCoverages[] = {{"5", 20}, {"150", 100}, {"20", 20}, {"100", 100}, {"64", 64}, {"abc", 20}, {"-40", 20}};
  for (const auto& c : kCoverages) {
    platform::SetControlText(d(), kEdCoverage, c.coverage);
    ReadEditDialog(ed);
    EXPECT_EQ(ed.edit.coverage, c.read) << c.coverage;
  }
  // A command typed past the table would index the 39 trigger lists.
  const struct {
    const char* command;
    int32_t read;
  } kCommands[] = {{"05:ID_APPEAR", 5}, {"38", 38}, {"39:X", 0}, {"99", 0}, {"-1", 0}, {"NOP", 0}};
  for (const auto& c : kCommands) {
    platform::SetControlText(d(), kEdCommand, c.command);
    ReadEditDialog(ed);
    EXPECT_EQ(ed.edit.command, c.read) << c.command;
  }
  ed.edit.command = 400;
  FillEditDialog(ed);
  EXPECT_EQ(Text(kEdCommand), "00:NOP");
}

// What each mode shows, greys and calls itself.
TEST_F(EditDialog, TheRadiosChooseTheModeAndWhatTheDialogShows) {
  const struct {
    int radio;
    EditorTool mode;
    const char* caption;
    const char* box;
    std::vector<int> shown, hidden;
    bool rotation, scale;
  } kModes[] = {
      {kEdUnitRadio, EditorTool::Units, "ユニット編集ダイアログ", "Unit Information",
       {kEdUnitList, kEdThumbnail, kEdLabel, kEdTeam, kEdGroup, kEdOption, kEdPath, kEdLevel},
       {kEdModelList, kEdCoverage, kEdCommand, kEdScript, kEdEditOutside}, true, false},
      {kEdPathRadio, EditorTool::Paths, "パス編集ダイアログ", "Path Information",
       {kEdLabel, kEdCommand, kEdOperand1, kEdOperand2, kEdActiveScript, kEdScript, kEdEditOutside},
       {kEdUnitList, kEdThumbnail, kEdTeam, kEdModelList, kEdConnectionPoint}, false, false},
      {kEdMapRadio, EditorTool::Map, "マップ編集ダイアログ", "Map Information",
       {kEdModelList, kEdThumbnail, kEdCoverage, kEdConnectionPoint, kEdScaleVariation},
       {kEdUnitList, kEdLabel, kEdTeam, kEdCommand, kEdScript}, true, true},
  };
  for (const auto& m : kModes) {
    ASSERT_TRUE(platform::UserSetCheck(d(), m.radio, true));
    EXPECT_EQ(ed.tool, m.mode);
    EXPECT_EQ(platform::GetDialogCaption(d()), test::Sjis(m.caption));
    EXPECT_EQ(Text(kEdModeGroup), m.box);
    for (int c : m.shown) EXPECT_TRUE(platform::IsControlShown(d(), c)) << int(m.mode) << " " << c;
    for (int c : m.hidden) {
      EXPECT_FALSE(platform::IsControlShown(d(), c)) << int(m.mode) << " " << c;
      // A hidden control takes no user action.
      EXPECT_FALSE(platform::UserPress(d(), c)) << int(m.mode) << " " << c;
    }
    EXPECT_TRUE(platform::IsControlEnabled(d(), kEdPosX + 2));
    EXPECT_EQ(platform::IsControlEnabled(d(), kEdRotX + 1), m.rotation);
    EXPECT_EQ(platform::IsControlEnabled(d(), kEdScaleX), m.scale);
    for (int other : {kEdUnitRadio, kEdPathRadio, kEdMapRadio})
      EXPECT_EQ(platform::IsChecked(d(), other), other == m.radio);
  }
  ChooseEditorMode(ed, EditorTool::None);
  EXPECT_EQ(ed.tool, EditorTool::None);
  EXPECT_FALSE(platform::IsChecked(d(), kEdMapRadio));
  EXPECT_FALSE(platform::IsControlEnabled(d(), kEdPosX));
  EXPECT_FALSE(platform::IsControlShown(d(), kEdModelList));
}

TEST_F(EditDialog, ARadioEmptiesTheOtherModesSelections) {
  units::UnitRecord* unit = Put("TANK", "Friend", "", "");
  ASSERT_NE(unit, nullptr);
  // A selection holds one tool's objects: each kind is picked in turn.
  auto fill = [&](EditorTool kind) {
    if (kind == EditorTool::Units) ed.selection.Assign(std::vector<units::Unit*>{unit});
    // Only compared, never read.
    if (kind == EditorTool::Paths)
      ed.selection.Assign(std::vector<units::PathPoint*>{reinterpret_cast<units::PathPoint*>(unit)});
    if (kind == EditorTool::Map)
      ed.selection.Assign(std::vector<world::MapObject*>{reinterpret_cast<world::MapObject*>(unit)});
  };
  const struct {
    EditorTool mode;
    size_t units, points, objects;
  } kCases[] = {{EditorTool::Units, 1, 0, 0}, {EditorTool::Paths, 0, 1, 0}, {EditorTool::Map, 0, 0, 1}, {EditorTool::None, 0, 0, 0}};
  for (const auto& c : kCases)
    for (EditorTool kind : {EditorTool::Units, EditorTool::Paths, EditorTool::Map}) {
      fill(kind);
      ChooseEditorMode(ed, c.mode);
      EXPECT_EQ(ed.selection.Units().size(), kind == EditorTool::Units ? c.units : 0u) << int(c.mode);
      EXPECT_EQ(ed.selection.PathPoints().size(), kind == EditorTool::Paths ? c.points : 0u) << int(c.mode);
      EXPECT_EQ(ed.selection.MapObjects().size(), kind == EditorTool::Map ? c.objects : 0u) << int(c.mode);
    }
  // Without a dialog the mode and the selections follow all the same.
  CloseEditDialog(ed);
  EXPECT_EQ(platform::FindOpenDialog(kEditDialogResource), nullptr);
  fill(EditorTool::Units);
  ChooseEditorMode(ed, EditorTool::Paths);
  EXPECT_EQ(ed.tool, EditorTool::Paths);
  EXPECT_TRUE(ed.selection.Units().empty());
  fill(EditorTool::Paths);
  ChooseEditorMode(ed, EditorTool::Paths);
  EXPECT_EQ(ed.selection.PathPoints().size(), 1u);
}

// The numbers shown belong to the selected object: once none is shown (a
// mode switch, the edit state entered again after a test run) they are
// zero again, not the last object's.
TEST_F(EditDialog, TheNumbersGoWhenTheObjectShownGoes) {
  units::UnitRecord* unit = Put("TANK", "Friend", "", "");
  ASSERT_NE(unit, nullptr);
  unit->SetObjectPosition(5, 6, 7);
  unit->SetObjectAngles(0, 0.5f, 0);
  const struct {
    const char* what;
    void (*leave)(EditorState& ed);
  } kCases[] = {{"a mode switch", [](EditorState& ed) { ChooseEditorMode(ed, EditorTool::Paths); }},
                {"the edit state entered again (F12)", [](EditorState& ed) { EnterEditState(ed); }}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ChooseEditorMode(ed, EditorTool::Units);
    ASSERT_EQ(SelectUnit(ed, unit, 0), 1);
    EXPECT_EQ(Text(kEdPosX), "5.000");
    EXPECT_EQ(Text(kEdRotX + 1), "28.648");
    c.leave(ed);
    for (int axis = 0; axis < 3; axis++) {
      EXPECT_EQ(Text(kEdPosX + axis), "0.000") << axis;
      EXPECT_EQ(Text(kEdRotX + axis), "0.000") << axis;
    }
    EXPECT_EQ(ed.edit.position.x, 0.0f);
  }
}

TEST_F(EditDialog, TheListsHoldTheListedDefinitionsAndChooseThem) {
  EXPECT_EQ(Items(kEdUnitList), (std::vector<std::string>{"Falcon", "Lancer"}));
  EXPECT_EQ(Items(kEdModelList), (std::vector<std::string>{"HOUSE", "TREE"}));
  ASSERT_TRUE(platform::UserSetCheck(d(), kEdUnitRadio, true));
  ASSERT_TRUE(platform::UserSelectRows(d(), kEdUnitList, {1, 0}));
  EXPECT_EQ(ed.edit.unitNames, (std::vector<std::string>{"Falcon", "Lancer"}));
  // The first row names the definition.
  ASSERT_NE(ed.edit.unitType, nullptr);
  EXPECT_EQ(ed.edit.unitType->key, "PLANE");
  // No texture without a renderer: a blank thumbnail.
  std::vector<uint32_t> pixels = {1};
  int w = -1, h = -1;
  ASSERT_TRUE(platform::GetControlPicture(d(), kEdThumbnail, &pixels, &w, &h));
  EXPECT_TRUE(pixels.empty());
  EXPECT_EQ(w, 0);

  ASSERT_TRUE(platform::UserSetCheck(d(), kEdMapRadio, true));
  // Leaving the Unit Editor clears the definition, not the names.
  EXPECT_EQ(ed.edit.unitType, nullptr);
  EXPECT_EQ(ed.edit.unitNames.size(), 2u);
  ASSERT_TRUE(platform::UserSelectRows(d(), kEdModelList, {1}));
  EXPECT_EQ(ed.edit.modelNames, (std::vector<std::string>{"TREE"}));
  ASSERT_NE(ed.edit.model, nullptr);
  EXPECT_EQ(ed.edit.model->name, "TREE");

  // Filled again (a new master read at the edit state's entry), the chosen
  // rows stay chosen and a row whose name went is gone.
  ed.edit.modelNames = {"HOUSE"};
  FillEditDialogLists(ed);
  EXPECT_TRUE(platform::IsItemSelected(d(), kEdModelList, 0));
  EXPECT_FALSE(platform::IsItemSelected(d(), kEdModelList, 1));
  EXPECT_TRUE(platform::IsItemSelected(d(), kEdUnitList, 0));
  EXPECT_TRUE(platform::IsItemSelected(d(), kEdUnitList, 1));
}

TEST_F(EditDialog, TheCommandArmsTheScriptAndOffersItsOperands) {
  ASSERT_NE(Put("PLANE", "Red", "Leader", ""), nullptr);
  ASSERT_NE(Put("TANK", "Red", "Scout", ""), nullptr);
  ASSERT_TRUE(platform::UserSetCheck(d(), kEdPathRadio, true));
  // A type command offers the unit type keys.
  ASSERT_TRUE(platform::UserSelectRows(d(), kEdCommand, {units::kTriggerIdAppear}));
  EXPECT_TRUE(platform::IsChecked(d(), kEdActiveScript));
  EXPECT_EQ(Items(kEdOperand1), (std::vector<std::string>{"PLANE", "TANK", "HIDDEN", "BARE"}));
  // Any other, the labels of the scene's units.
  ASSERT_TRUE(platform::UserSelectRows(d(), kEdCommand, {units::kTriggerReach}));
  EXPECT_EQ(Items(kEdOperand1), (std::vector<std::string>{"Leader", "Scout"}));
  ASSERT_TRUE(platform::UserSelectRows(d(), kEdCommand, {0}));
  EXPECT_FALSE(platform::IsChecked(d(), kEdActiveScript));
  ASSERT_TRUE(platform::UserTypeText(d(), kEdCommand, "12"));
  EXPECT_TRUE(platform::IsChecked(d(), kEdActiveScript));
}

TEST_F(EditDialog, ApplyReadsCancelAndTheCloseBoxTakeBackTheTyping) {
  ASSERT_TRUE(platform::UserSetCheck(d(), kEdUnitRadio, true));
  ASSERT_TRUE(platform::UserTypeText(d(), kEdTeam, "Blue"));
  ASSERT_TRUE(platform::UserTypeText(d(), kEdPosX, "5"));
  EXPECT_EQ(ed.edit.team, "Friend");  // nothing read until Apply
  ASSERT_TRUE(platform::UserPress(d(), kEdApply));
  EXPECT_EQ(ed.edit.team, "Blue");
  EXPECT_FLOAT_EQ(ed.edit.position.x, 5.0f);
  ASSERT_TRUE(platform::UserTypeText(d(), kEdTeam, "Green"));
  ASSERT_TRUE(platform::UserPress(d(), kEdCancel));
  EXPECT_EQ(Text(kEdTeam), "Blue");
  ASSERT_TRUE(platform::UserTypeText(d(), kEdTeam, "Green"));
  ASSERT_TRUE(platform::UserClose(d()));
  EXPECT_FALSE(platform::IsDialogEnded(d()));  // the tool window stays
  EXPECT_EQ(Text(kEdTeam), "Blue");
  // The connection-point check box is taken at once.
  ASSERT_TRUE(platform::UserSetCheck(d(), kEdMapRadio, true));
  ASSERT_TRUE(platform::UserSetCheck(d(), kEdConnectionPoint, false));
  EXPECT_EQ(ed.edit.connectionPoint, 0);
}

// A field left holding text the reader takes for another number (or none)
// shows that number; a number spelled in full stays as typed. Apply then
// uses exactly what the fields show.
TEST_F(EditDialog, AFieldLeftShowsTheNumberItWillBeReadAs) {
  const struct {
    int radio;  // the mode whose field it is
    int control;
    const char* typed;
    std::string shown;
  } kCases[] = {
      {kEdUnitRadio, kEdPosX, "abc", "0.000"},
      {kEdUnitRadio, kEdPosX + 1, "12abc", "12.000"},
      {kEdUnitRadio, kEdPosX + 2, "1.23456", "1.23456"},  // kept: rounding it would move the unit
      {kEdUnitRadio, kEdRotX, "  7 ", "  7 "},
      {kEdUnitRadio, kEdRotX + 1, "-0", "0.000"},
      {kEdUnitRadio, kEdRotX + 2, "1e39", "0.000"},
      {kEdUnitRadio, kEdLevel, "3.9", "3"},
      {kEdUnitRadio, kEdLevel, "99999999999999", "0"},
      {kEdUnitRadio, kEdLevel, "-12", "-12"},
      {kEdUnitRadio, kEdOption, "player,junk", "PLAYER"},
      {kEdUnitRadio, kEdOption, "TARGET", "TARGET"},
      {kEdUnitRadio, kEdTeam, "Blue", "Blue"},  // a name is used as typed
      {kEdMapRadio, kEdScaleX, "0x10", "0.000"},
      {kEdMapRadio, kEdScaleX + 1, "", "0.000"},
      {kEdMapRadio, kEdScaleX + 2, "1e3", "1e3"},
      {kEdMapRadio, kEdCoverage, "150", "100"},
      {kEdMapRadio, kEdCoverage, "abc", "20"},
      {kEdMapRadio, kEdCoverage, "64", "64"},
      {kEdPathRadio, kEdCommand, "5", "05:ID_APPEAR"},
      {kEdPathRadio, kEdCommand, "77:X", "00:NOP"},
  };
  for (const auto& c : kCases) {
    if (!platform::IsChecked(d(), c.radio)) {
      // What the last mode's fields show is what its Apply reads.
      ASSERT_TRUE(platform::UserPress(d(), kEdApply));
      const EditValues applied = ed.edit;
      ReadEditDialog(ed);
      for (int axis = 0; axis < 3; axis++) {
        EXPECT_EQ((&applied.position.x)[axis], (&ed.edit.position.x)[axis]) << axis;
        EXPECT_EQ((&applied.rotation.x)[axis], (&ed.edit.rotation.x)[axis]) << axis;
        EXPECT_EQ((&applied.scale.x)[axis], (&ed.edit.scale.x)[axis]) << axis;
      }
      EXPECT_EQ(applied.level, ed.edit.level);
      EXPECT_EQ(applied.options, ed.edit.options);
      EXPECT_EQ(applied.coverage, ed.edit.coverage);
      ASSERT_TRUE(platform::UserSetCheck(d(), c.radio, true));
    }
    ASSERT_TRUE(platform::UserTypeText(d(), c.control, c.typed)) << c.control;
    ASSERT_TRUE(platform::UserLeaveText(d(), c.control));
    EXPECT_EQ(Text(c.control), c.shown) << c.control << " " << c.typed;
  }
  ASSERT_TRUE(platform::UserPress(d(), kEdApply));
  EXPECT_EQ(ed.edit.command, 0);
}

// The dialog acts only in the edit state with no mouse button held: during
// a test run, or while a drag or a turn goes on over the view, Apply reads
// nothing and a radio leaves the mode (and shows it still).
TEST_F(EditDialog, ItActsOnlyInTheEditStateWithNoButtonHeld) {
  struct Case {
    world::WorldState state;
    EditorKey held;  // Count: none
    bool acts;
  } cases[] = {
      {world::WorldState::Edit, EditorKey::Count, true},
      {world::WorldState::Run, EditorKey::Count, false},
      {world::WorldState::Start, EditorKey::Count, false},
      {world::WorldState::Edit, EditorKey::MouseLeft, false},
      {world::WorldState::Edit, EditorKey::MouseRight, false},
      {world::WorldState::Edit, EditorKey::MouseMiddle, false},
  };
  int32_t keys[kEditorKeyCount] = {};
  ed.input.keys = keys;
  for (const Case& c : cases) {
    const std::string what = std::to_string(int(c.state)) + " " + std::to_string(int(c.held));
    world.state = world::WorldState::Edit;
    for (int32_t& k : keys) k = 0;
    ChooseEditorMode(ed, EditorTool::Units);
    ed.edit.team = "Friend";
    FillEditDialog(ed);
    world.state = c.state;
    if (c.held != EditorKey::Count) keys[int(c.held)] = kEditorPressed | kEditorHeld;
    ASSERT_TRUE(platform::UserTypeText(d(), kEdTeam, "Blue"));
    ASSERT_TRUE(platform::UserPress(d(), kEdApply));
    EXPECT_EQ(ed.edit.team, c.acts ? "Blue" : "Friend") << what;
    ASSERT_TRUE(platform::UserSetCheck(d(), kEdMapRadio, true));
    EXPECT_EQ(ed.tool, c.acts ? EditorTool::Map : EditorTool::Units) << what;
    EXPECT_EQ(platform::IsChecked(d(), kEdMapRadio), c.acts) << what;
    EXPECT_EQ(platform::IsChecked(d(), kEdUnitRadio), !c.acts) << what;
  }
  ed.input.keys = nullptr;
}

TEST(EditDialogLife, TheDialogGoesWithItsEditor) {
  {
    EditorState ed;
    ASSERT_EQ(OpenEditDialog(ed), 1);
    EXPECT_EQ(platform::FindOpenDialog(kEditDialogResource), ed.dialog);
    EXPECT_EQ(platform::GetDialogUser(ed.dialog), &ed);
  }
  // None is left whose procedure would reach an editor that is gone.
  EXPECT_EQ(platform::FindOpenDialog(kEditDialogResource), nullptr);
}

TEST(EditDialogTexts, TheThumbnailTakesTheNearestPixels) {
  // 2 x 2: blue, green / red, white (blue, green, red bytes).
  const uint8_t bgr[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  std::vector<uint32_t> argb = ThumbnailFromPixels(bgr, sizeof bgr, 2, 2);
  ASSERT_EQ(argb.size(), size_t(kThumbnailSize * kThumbnailSize));
  EXPECT_EQ(argb[0], 0xFF0000FFu);
  EXPECT_EQ(argb[31], 0xFF0000FFu);
  EXPECT_EQ(argb[32], 0xFF00FF00u);
  EXPECT_EQ(argb[size_t(kThumbnailSize) * 63], 0xFFFF0000u);
  EXPECT_EQ(argb.back(), 0xFFFFFFFFu);
  // A 256 x 1 strip: the thumbnail's columns step 4 pixels, from the middle.
  std::vector<uint8_t> strip(256 * 3);
  for (int x = 0; x < 256; x++) strip[size_t(x) * 3] = uint8_t(x);
  argb = ThumbnailFromPixels(strip.data(), strip.size(), 256, 1);
  ASSERT_EQ(argb.size(), size_t(kThumbnailSize * kThumbnailSize));
  EXPECT_EQ(argb[0] & 0xFF, 2u);
  EXPECT_EQ(argb[63] & 0xFF, 254u);
  EXPECT_EQ(argb[size_t(kThumbnailSize) * 40 + 10] & 0xFF, 42u);
  // Fewer pixels than the size says: no thumbnail, nothing read past them.
  EXPECT_TRUE(ThumbnailFromPixels(bgr, sizeof bgr - 1, 2, 2).empty());
  EXPECT_TRUE(ThumbnailFromPixels(bgr, sizeof bgr, 0, 2).empty());
  EXPECT_TRUE(ThumbnailFromPixels(nullptr, 12, 2, 2).empty());
}

}  // namespace
