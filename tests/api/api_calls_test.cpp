// api_calls_test.cpp -- the calls built so far, run from game scripts: the
// vector calls against hand-computed values, compound arguments and their
// errors, refer arguments, the calls not yet available, the world's flow,
// screen, event and network-data words, and finish.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "api_fixture.h"
#include "units/units_public.h"

namespace {

using apitest::WorldFixture;

// [SECTION] Vector calls

struct VectorCase {
  const char* expression;  // a vector call's result
  float x, y, z;
};

// All cases run in one script: each case gets one object global, assigned in main, then read back
// by name. For the second cross product, (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) gives (-3, 6, -3).
// rot2dir of dir2rot((3,0,4)) returns that direction normalised to (0.6, 0, 0.8).
TEST(VectorCalls, VectorResultsMatchHandComputedValues) {
  const VectorCase cases[] = {
      {"vector_cross({x:1, y:0, z:0}, {x:0, y:1, z:0})", 0, 0, 1},
      {"vector_cross({x:1, y:2, z:3}, {x:4, y:5, z:6})", -3, 6, -3},
      {"vector_cross({x:2}, {y:3})", 0, 0, 6},  // missing members read 0
      {"vector_normalize({x:0, y:3, z:4})", 0, 0.6f, 0.8f},
      {"vector_normalize({x:-2.5})", -1, 0, 0},
      {"vector_normalize({})", 0, 0, 0},  // zero stays zero
      {"vector_rot2dir({})", 0, 0, 1},
      {"vector_rot2up({})", 0, 1, 0},
      {"vector_rot2dir({pitch:1.5707963})", 0, 1, 0},  // pitch up: nose up
      {"vector_rot2up({pitch:1.5707963})", 0, 0, -1},
      {"vector_rot2dir(vector_dir2rot({x:3, y:0, z:4}, {y:1}))", 0.6f, 0, 0.8f},
      {"vector_rot2dir(vector_dir2rot({x:-1, y:1, z:0}, {y:1}))", -0.70710677f, 0.70710677f, 0},
      {"vector_rot2up(vector_dir2rot({x:0, y:0, z:5}, {x:1}))", 1, 0, 0},
  };
  std::string script;
  int n = 0;
  // Globals v0, v1, ... come first, in case order, so the same counter names them again in main
  // and in the checks.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) script += "object v" + std::to_string(n++) + ";\r\n";
  script += "function main() {\r\n";
  n = 0;
  for (const VectorCase& c : cases) script += "  v" + std::to_string(n++) + " = " + c.expression + ";\r\n";
  script += "}\r\n";
  WorldFixture f;
  f.Run(script);
  // A runtime error stops main, so the objects after the failing call would never be assigned.
  ASSERT_EQ(f.RuntimeError(), "");
  n = 0;
  for (const VectorCase& c : cases) {
    std::string name = "v" + std::to_string(n++);
    script::CScriptArray* v = f.Object(name.c_str());
    ASSERT_NE(v, nullptr) << c.expression;
    EXPECT_NEAR(script::GetMemberFloat(v, "x"), c.x, 1e-5f) << c.expression;
    EXPECT_NEAR(script::GetMemberFloat(v, "y"), c.y, 1e-5f) << c.expression;
    EXPECT_NEAR(script::GetMemberFloat(v, "z"), c.z, 1e-5f) << c.expression;
    // A fresh object of exactly three members.
    EXPECT_EQ(WorldFixture::MemberCount(v), 3) << c.expression;
  }
}

// The dot product (1,2,3).(4,5,6) is 4 + 10 + 18 = 32, and the length of (2,3,6) is sqrt(49) = 7.
// Both are exact in float, so plain equality is used. A direction straight up gives a pitch of
// pi/2.
TEST(VectorCalls, NumberResultsAndRotations) {
  WorldFixture f;
  f.Run("float d0; float d1; float l0; float l1; float l2; object r0; object r1;\r\n"
        "function main() {\r\n"
        "  d0 = vector_dot({x:1, y:0, z:0}, {x:0, y:1, z:0});\r\n"
        "  d1 = vector_dot({x:1, y:2, z:3}, {x:4, y:5, z:6});\r\n"
        "  l0 = vector_length({x:3, y:4, z:0});\r\n"
        "  l1 = vector_length({});\r\n"
        "  l2 = vector_length({x:2, y:3, z:6});\r\n"
        "  r0 = vector_dir2rot({x:0, y:0, z:1}, {x:0, y:1, z:0});\r\n"
        "  r1 = vector_dir2rot({x:0, y:1, z:0}, {x:0, y:0, z:-1});\r\n"
        "}\r\n");
  ASSERT_EQ(f.RuntimeError(), "");
  EXPECT_EQ(f.Number("d0"), 0.0f);
  EXPECT_EQ(f.Number("d1"), 32.0f);
  EXPECT_EQ(f.Number("l0"), 5.0f);
  EXPECT_EQ(f.Number("l1"), 0.0f);
  EXPECT_EQ(f.Number("l2"), 7.0f);
  // Radians, members named as rotations, nothing converted to degrees.
  script::CScriptArray* r0 = f.Object("r0");
  ASSERT_NE(r0, nullptr);
  EXPECT_EQ(WorldFixture::MemberCount(r0), 3);
  EXPECT_NEAR(script::GetMemberFloat(r0, "pitch"), 0.0f, 1e-6f);
  EXPECT_NEAR(script::GetMemberFloat(r0, "yaw"), 0.0f, 1e-6f);
  EXPECT_NEAR(script::GetMemberFloat(r0, "roll"), 0.0f, 1e-6f);
  script::CScriptArray* r1 = f.Object("r1");
  ASSERT_NE(r1, nullptr);
  EXPECT_NEAR(script::GetMemberFloat(r1, "pitch"), 1.5707963f, 1e-5f);
}

// [SECTION] Compound arguments and errors

struct ErrorCase {
  const char* call;
  const char* text;  // UTF-8
};

// Each case gets its own fixture, since the error ends that script's run. The expected text names
// the call and, where the call takes more than one argument, which one. load_map_data's first
// argument wants an array; the others want an object.
TEST(CallErrors, ANumberWhereAnObjectIsExpectedRaisesTheCallsError) {
  const ErrorCase cases[] = {
      {"vector_length(5)", "vector_length関数の第1引数がオブジェクトではありません。"},
      {"vector_cross({x:1}, 2)", "vector_cross関数の第2引数がオブジェクトではありません。"},
      {"vector_dir2rot(\"x\", {y:1})", "vector_dir2rot関数の第1引数がオブジェクトではありません。"},
      {"out_area(1)", "out_area関数の第1引数がオブジェクトではありません。"},
      {"set_flight_area({x:1}, 3, 1.0)", "set_flight_area関数の第2引数がオブジェクトではありません。"},
      {"set_flight_area_center(0)", "set_flight_area_center関数の第1引数がオブジェクトではありません。"},
      {"set_fade_color(255)", "set_fade_color関数の第1引数がオブジェクトではありません。"},
      {"load_unit_master(5)", "load_unit_master関数の引数がオブジェクトではありません。"},
      {"load_map_data(5, 0, \"x\")", "load_map_data関数の第1引数が配列ではありません。"},
      {"vector_map_collision({}, 2)", "vector_map_collision関数の第2引数がオブジェクトではありません。"},
  };
  for (const ErrorCase& c : cases) {
    WorldFixture f;
    // The error stands at the call's line; nothing after it runs.
    f.Run(std::string("function main() {\r\n  print_log(\"before\");\r\n  ") + c.call +
          ";\r\n  print_log(\"after\");\r\n}\r\n");
    // The texts are kept as UTF-8 and converted with test::Sjis before the error is searched.
    std::string error = f.RuntimeError();
    EXPECT_NE(error.find(test::Sjis(c.text)), std::string::npos) << c.call << "\n" << error;
    EXPECT_NE(error.find(test::Sjis("start.rsp(4行目)")), std::string::npos) << c.call << "\n" << error;
    // The log shows the line before the call and lacks the one after, so the run stopped at the
    // call.
    std::string log = test::ReadFile("system.log");
    EXPECT_NE(log.find("before"), std::string::npos) << c.call;
    EXPECT_EQ(log.find("after"), std::string::npos) << c.call;
  }
}

// The centre is set to 7 first, so set_flight_area_center({}) is seen to write 0 rather than leave
// the field alone. The box runs from -100 to 100, so the origin is inside (0) and x = 500 is
// outside (-1).
TEST(CallErrors, AnEmptyObjectReadsAsTheZeroVector) {
  WorldFixture f;
  f.world.flightArea.center[0] = 7.0f;
  f.Run("int inside; int outside;\r\n"
        "function main() {\r\n"
        "  set_flight_area({x:-100, y:-100, z:-100}, {x:100, y:100, z:100}, 10.0);\r\n"
        "  inside = out_area({});\r\n"
        "  outside = out_area({x:500});\r\n"
        "  set_flight_area_center({});\r\n"
        "  set_fade_color({});\r\n"
        "}\r\n");
  ASSERT_EQ(f.RuntimeError(), "");
  EXPECT_EQ(f.Number("inside"), 0.0f);
  EXPECT_EQ(f.Number("outside"), -1.0f);
  EXPECT_EQ(f.world.flightArea.center[0], 0.0f);
  EXPECT_EQ(f.world.flightArea.margin, 10.0f);
  for (float c : f.world.fadeColour) EXPECT_EQ(c, 0.0f);
}

// Colours come in as 0..255 and are stored as 0..1, so 51 becomes 0.2. The light direction (0, -2,
// 0) is stored normalised, as y = -1.
TEST(EnvironmentCalls, TheEntrySettersFillTheirEntryAndRefuseAnEntryOutOfRange) {
  WorldFixture f;
  // sky_a.png is created, empty, in the working folder before the script names it.
  test::WriteFile("sky_a.png", "");
  f.Run("function main() {\r\n"
        "  set_fog_state(1, 100.0, 900.0, {r:255, g:51, b:0});\r\n"
        "  set_light_state(0, {x:0, y:-2, z:0}, {r:255, g:255, b:255}, {r:51, g:51, b:51});\r\n"
        "  set_sky_state(1, \"sky_a.png\", \"/sky_b.png\", 3);\r\n"
        "  set_shadow_state(1, 2);\r\n"
        "}\r\n");
  ASSERT_EQ(f.RuntimeError(), "");
  world::EnvironmentRecord& env = f.world.environment;
  EXPECT_EQ(env.fogNear[1], 100.0f);
  EXPECT_EQ(env.fogFar[1], 900.0f);
  EXPECT_NEAR(env.fogColour[1][1], 0.2f, 1e-6f);
  EXPECT_NEAR(env.lightDirection[0][1], -1.0f, 1e-6f);  // normalised
  EXPECT_NEAR(env.lightColourB[0][0], 0.2f, 1e-6f);
  EXPECT_EQ(env.shadow[1], 2);
  EXPECT_EQ(env.weather[1], 3);
  // Both sky files are found from the calling script's folder, a leading
  // slash from the working folder.
  char first[world::EnvironmentRecord::kSkyNameBytes], second[world::EnvironmentRecord::kSkyNameBytes];
  env.GetSkyTextureNames(1, first, second);
  EXPECT_NE(std::string(first).find("sky_a.png"), std::string::npos);
  EXPECT_NE(std::string(second).find("sky_b.png"), std::string::npos);

  // Fog entry 2, light entry -1 and sky entry 5 are each refused with a range error on the first
  // argument. Each runs in a fresh fixture because the error ends the run.
  for (const char* call : {"set_fog_state(2, 1.0, 2.0, {})", "set_light_state(-1, {}, {}, {})",
                           "set_sky_state(5, \"a\", \"b\", 0)"}) {
    WorldFixture g;
    g.Run(std::string("function main() {\r\n  ") + call + ";\r\n}\r\n");
    EXPECT_NE(g.RuntimeError().find(test::Sjis("関数の第1引数が範囲を超えています。")), std::string::npos) << call;
  }
  // A bare number where the colour object belongs raises the object error for the fourth argument
  // instead.
  WorldFixture h;
  h.Run("function main() {\r\n  set_fog_state(0, 1.0, 2.0, 7);\r\n}\r\n");
  EXPECT_NE(h.RuntimeError().find(test::Sjis("set_fog_state関数の第4引数がオブジェクトではありません。")),
            std::string::npos);
}

// The script declares its own systemcall lines with refer parameters. After the calls, every
// passed variable still holds its value, and rand(i) with i = 7 returns a value in 0..6.
TEST(CallErrors, ReferArgumentsThatTheCallDoesNotWriteKeepTheirValues) {
  WorldFixture f;
  // Declared here as a game might, with refer parameters.
  test::WriteFile("refer.rsp",
                  "systemcall rand(refer n);\r\n"
                  "systemcall print_log(refer text);\r\n"
                  "systemcall vector_length(refer v);\r\n"
                  "int i = 7; float x = 2.5; string s = \"kept\"; object o = {x:3, y:4};\r\n"
                  "int r; float l;\r\n"
                  "function main() { r = rand(i); print_log(s); rand(x); l = vector_length(o); }\r\n");
  // This file is set as the next script rather than run through Run, so frames are stepped here by
  // hand.
  ASSERT_EQ(f.world.SetNextScriptPath("refer.rsp"), 1);
  for (int i = 0; i < 3; i++) f.world.RunWorldFrame(nullptr);
  ASSERT_EQ(f.RuntimeError(), "");
  EXPECT_EQ(f.Number("i"), 7.0f);
  EXPECT_EQ(f.Number("x"), 2.5f);
  EXPECT_EQ(f.Text("s"), "kept");
  EXPECT_EQ(f.Number("l"), 5.0f);
  script::CScriptArray* o = f.Object("o");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(script::GetMemberFloat(o, "x"), 3.0f);
  EXPECT_GE(f.Number("r"), 0.0f);
  EXPECT_LT(f.Number("r"), 7.0f);
}

// [SECTION] Unit handles

// A handle names a unit only while its slot holds a live one: slot 0, an
// emptied slot, the slot count, a negative handle and a path point's handle
// all leave the call at its value for a bad handle.
TEST(UnitCalls, HandlesOfNoLiveUnitAreIgnored) {
  WorldFixture f;
  auto plane = std::make_unique<units::UnitType>();
  plane->key = plane->name = "plane";
  plane->defense = 100;
  auto missile = std::make_unique<units::UnitType>();
  missile->key = missile->name = "missile";
  missile->defense = 10;
  missile->attributes = units::kAttrWeapon;
  units::UnitType* planeType = plane.get();
  units::UnitType* missileType = missile.get();
  f.world.unitDatabase->types.push_back(std::move(plane));
  f.world.unitDatabase->types.push_back(std::move(missile));

  // Handles -1, 0, 1, 2, 3, the slot count and 268435456 each give one row, in that order in every
  // result string.
  int slots = world::CountUnitSlots(f.world);
  std::string rows;
  for (int handle : {-1, 0, 1, 2, 3, slots, 268435456}) rows += "  row(" + std::to_string(handle) + ");\r\n";
  f.ResetOnly("string hp = \"\"; string damage = \"\"; string weapon = \"\";\r\n"
        "function row(int h) {\r\n"
        "  hp += get_hp(h) + \",\"; damage += get_damage(h) + \",\"; weapon += is_weapon(h) + \",\";\r\n"
        "}\r\n"
        "function main() {\r\n" + rows + "}\r\n");  // the reset only: the units are placed after it
  f.world.freezeCountdown = 1000;  // and not stepped away for having no model
  units::Unit* a = world::PutUnit(f.world, "red", planeType, 1, "", 0, core::Vec3{}, core::Vec3{}, nullptr);
  units::Unit* b = world::PutUnit(f.world, "red", missileType, 1, "", 0, core::Vec3{}, core::Vec3{}, nullptr);
  units::Unit* c = world::PutUnit(f.world, "red", planeType, 1, "", 0, core::Vec3{}, core::Vec3{}, nullptr);
  ASSERT_TRUE(a && b && c);
  ASSERT_EQ(a->unitId, 1);
  ASSERT_EQ(b->unitId, 2);
  ASSERT_EQ(c->unitId, 3);
  // a has 60 of 100 hit points, so its damage reads 40. b is full at 30 of 30, so its damage is 0,
  // and it is the only weapon. Slot 3 is emptied, so handle 3 reads like a bad handle: hp -1,
  // damage 0, weapon 0.
  units::SetUnitHp(*a, 60, 100);
  units::SetUnitHp(*b, 30, 30);
  world::ResetUnitSlot(f.world, 3);
  ASSERT_NE(units::NewPathPoint(*f.world.pathPoints, 1, 1.0f, 1.0f, 1.0f), nullptr);
  // The two frames run main with the three units and the path point in place.
  for (int i = 0; i < 2; i++) f.world.RunWorldFrame(nullptr);

  ASSERT_EQ(f.RuntimeError(), "");
  EXPECT_EQ(f.Text("hp"), "-1,-1,60,30,-1,-1,-1,");
  EXPECT_EQ(f.Text("damage"), "0,0,40,0,0,0,0,");
  EXPECT_EQ(f.Text("weapon"), "0,0,0,1,0,0,0,");
}

// [SECTION] Other calls

TEST(OtherCalls, RandFollowsTheWorldsGeneratorAndNeverDividesByZero) {
  // rand with 0, a negative bound or 1 returns 0 yet still draws from the generator, as the three
  // Next calls show. So d and e are the fourth and fifth draws, reduced modulo their bounds.
  WorldFixture f;
  f.Run("int a; int b; int c; int d; int e;\r\n"
        "function main() { a = rand(0); b = rand(-5); c = rand(1); d = rand(32768); e = rand(1000); }\r\n");
  ASSERT_EQ(f.RuntimeError(), "");
  // The reset seeds the generator with 0: the sequence is the generator's.
  core::RandomGenerator expected;
  expected.Seed(0);
  EXPECT_EQ(f.Number("a"), 0.0f);
  expected.Next();
  EXPECT_EQ(f.Number("b"), 0.0f);
  expected.Next();
  EXPECT_EQ(f.Number("c"), 0.0f);
  expected.Next();
  EXPECT_EQ(f.Number("d"), float(expected.Next() % 32768));
  EXPECT_EQ(f.Number("e"), float(expected.Next() % 1000));
}

// pause_input(5) is kept as 1, and set_event_mode(7) as 1, as the checks show. fade_screen's two
// seconds become 120 steps, so each step moves the fade by 1/120.
TEST(OtherCalls, FlowWordsOfTheWorld) {
  WorldFixture f;
  f.Run("int p; int level; int mode;\r\n"
        "function main() {\r\n"
        "  pause_input(5); stop_timer(3); abort_replay(); set_event_hud(9);\r\n"
        "  level = get_game_level();\r\n"
        "  set_event_mode(7); mode = get_event_mode();\r\n"
        "  fade_screen(0.0, 1.0, 2.0);\r\n"
        "  p = pause(1);\r\n"
        "}\r\n");
  ASSERT_EQ(f.RuntimeError(), "");
  EXPECT_EQ(f.world.inputPaused, 1);
  EXPECT_EQ(f.world.timerStopped, 3);
  EXPECT_EQ(f.world.replayAborted, 1);
  EXPECT_EQ(f.world.eventHud, 9);
  EXPECT_EQ(f.world.paused, 1);
  EXPECT_EQ(f.Number("p"), 1.0f);
  EXPECT_EQ(f.Number("level"), 1.0f);
  EXPECT_EQ(f.Number("mode"), 1.0f);
  EXPECT_EQ(f.world.eventMode, 1);
  // From clear (1 - 0) to dark (1 - 1) over 120 steps.
  EXPECT_EQ(f.world.fade.target, 0.0f);
  EXPECT_FLOAT_EQ(f.world.fade.step, 1.0f / 120.0f);
}

// With zero time the fade is done at once: the target is 1 - 0.25 = 0.75, the step is 1, and the
// value is already 0.75.
TEST(OtherCalls, FadeScreenWithoutTimeTakesOneStep) {
  WorldFixture f;
  f.Run("function main() { fade_screen(1.0, 0.25, 0.0); }\r\n");
  EXPECT_EQ(f.world.fade.target, 0.75f);
  EXPECT_EQ(f.world.fade.step, 1.0f);
  EXPECT_EQ(f.world.fade.value, 0.75f);
}

// set_event_mode(0) reseeds with 0, so after three draws the next rand(32768) repeats the first.
TEST(OtherCalls, SetEventModeStartsTheChanceAgainFromSeedZero) {
  WorldFixture f;
  f.Run("int a; int b;\r\n"
        "function main() { a = rand(32768); rand(5); rand(5); set_event_mode(0); b = rand(32768); }\r\n");
  ASSERT_EQ(f.RuntimeError(), "");
  EXPECT_EQ(f.Number("a"), f.Number("b"));
  EXPECT_EQ(f.world.eventMode, 0);
}

// set_network_data returns the entry's former value: 0, then 42. Reading row 0, column 3 gives 43,
// the script's own write. Row 40 is out of range and reads 0.
TEST(OtherCalls, NetworkDataAndTheNetworkWorld) {
  WorldFixture f;
  f.Run("int old; int now; int again; int outside; int world;\r\n"
        "function main() {\r\n"
        "  old = set_network_data(3, 42); again = set_network_data(3, 43);\r\n"
        "  now = get_network_data(0, 3); outside = get_network_data(40, 3);\r\n"
        "  world = set_network_world(1);\r\n"
        "}\r\n");
  ASSERT_EQ(f.RuntimeError(), "");
  EXPECT_EQ(f.Number("old"), 0.0f);
  EXPECT_EQ(f.Number("again"), 42.0f);
  EXPECT_EQ(f.Number("now"), 43.0f);
  EXPECT_EQ(f.Number("outside"), 0.0f);
  // No session is open: the world refuses the network game.
  EXPECT_EQ(f.Number("world"), -1.0f);
  EXPECT_EQ(f.world.networkGame, 0);
}

// print_log returns a positive number, and the text appears in system.log.
TEST(OtherCalls, PrintLogWritesOneLine) {
  WorldFixture f;
  f.Run("int n;\r\nfunction main() { n = print_log(\"the script speaks\"); }\r\n");
  ASSERT_EQ(f.RuntimeError(), "");
  EXPECT_GT(f.Number("n"), 0.0f);
  EXPECT_NE(test::ReadFile("system.log").find("the script speaks"), std::string::npos);
}

// [SECTION] finish

TEST(Finish, AMissingFileRaisesItsErrorWithTheResolvedPath) {
  // The message carries the path resolved against the working folder, not the name as written.
  WorldFixture f;
  f.Run("function main() { finish(\"missing.rsp\", \"\"); }\r\n");
  std::string expected = test::Sjis("finish関数で指定された\"" + f.work.Path() + "/missing.rsp\"がオープンできません。");
  EXPECT_NE(f.RuntimeError().find(expected), std::string::npos) << f.RuntimeError();
}

// The first file is found and stored as the next start file even though the second fails, and no
// finish is requested.
TEST(Finish, TheNextScriptStaysStoredWhenTheSecondFileFails) {
  WorldFixture f;
  test::WriteFile("next.rsp", "function main() { }\r\n");
  f.Run("function main() { finish(\"next.rsp\", \"nothing.dat\"); }\r\n", 2);
  EXPECT_NE(f.RuntimeError().find(test::Sjis("nothing.dat\"がオープンできません。")), std::string::npos);
  EXPECT_EQ(std::string(f.world.GetStartFileName()), f.work.Path() + "/next.rsp");
  EXPECT_EQ(f.world.finishRequested, 0);
}

// A second file of "*" is not resolved against the folder and raises no error; it comes back
// unchanged.
TEST(Finish, AStarAsTheSecondFileIsStoredAsItIs) {
  WorldFixture f;
  test::WriteFile("next.rsp", "function main() { }\r\n");
  f.Run("function main() { finish(\"next.rsp\", \"*\"); }\r\n", 2);
  EXPECT_EQ(f.RuntimeError(), "");
  EXPECT_STREQ(f.world.GetNextUnitDataPath(), "*");
}

}  // namespace
