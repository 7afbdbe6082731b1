// app_demo_flight_test.cpp -- the sample game flown headless from an input
// file: the keyboard opens the throttle on the runway, pulls the stick back
// and fires the gun; the player's Falcon leaves the ground and climbs while
// the enemy's aircraft, gunship, ground and sea units act on their own.
// Every unit's state is checked after every world step: no NaN or infinity
// ever appears.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_local.h"
#include "test_support.h"
#include "units/units_flight.h"
#include "world/world_local.h"
#include "app_games_folder.h"
#include "units/units_record.h"

namespace {

using test::SteadyClock;

using apptest::GamesFolder;

bool Finite(const core::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// What the step hook saw.
struct Watch {
  void (*previous)(void* user) = nullptr;
  int steps = 0;
  int badSteps = 0;           // steps with a unit holding a value that is not finite
  std::string firstBad;       // the first such unit and field
  std::vector<float> height;  // the player's height after each step
  std::vector<float> speed;   // and its speed (world units a step)
  std::vector<int> state;     // and its state
  std::vector<float> pitch;   // and its pitch angle
  std::vector<float> blend;   // the environment's blend toward entry 1
  std::vector<float> fov;     // the camera's field of view (radians)
  std::vector<int> cameraMode;
  std::vector<int> gearShown;  // the player's landing-gear legs shown, after each step
  std::vector<int> sparrows;   // the player's missiles ready on slot 0
  std::vector<int> gunHeat;    // the player's gun heat (it rises with every round fired)
  int enemyMoved = 0;
  int refusedLights = 0;      // light requests the full pool refused
  int mostLights = 0;         // the most spot lights live at once
  std::vector<int> worldStep;           // the world's step counter
  std::vector<std::string> windowTexts;  // every message window's text shown, once
  int firstWindowStep[2] = {-1, -1};     // the first hook call showing each of two words
  const char* windowWords[2] = {nullptr, nullptr};
  // Called each step after the checks: a test's own changes to the world.
  void (*poke)(world::GameWorld& world, int step) = nullptr;
};
Watch* gWatch = nullptr;

// Runs once per world step, after the units' steps and the scripts' slice.
void CheckStep(void* user) {
  auto* engine = static_cast<app::Engine*>(user);
  Watch& w = *gWatch;
  w.steps++;
  world::GameWorld& world = engine->world;
  bool bad = false;
  for (int slot = 1; slot < world::CountUnitSlots(world); slot++) {
    units::UnitRecord* u = Record(world::GetUnitAt(world, slot));
    if (!u) continue;
    const char* field = nullptr;
    if (!Finite(u->velocity)) field = "velocity";
    else if (!Finite(u->moment)) field = "moment";
    else if (!Finite(u->control) || !std::isfinite(u->throttle)) field = "controls";
    else if (!Finite(u->GetObjectPosition()) || !Finite(u->GetObjectWorldPosition())) field = "position";
    else if (!Finite(u->GetObjectAngles())) field = "angles";
    else if (!std::isfinite(units::GetStallFactor(*u)) || !std::isfinite(u->gearContactRate)) field = "flight words";
    else if (!Finite(u->steeringPoint) || !Finite(u->aimPoint)) field = "steering";
    if (field && !bad) {
      bad = true;
      if (w.firstBad.empty())
        w.firstBad = std::string(u->label.Get()) + " (type " + std::to_string(u->type ? u->type->typeValue : -1) +
                     ", state " + std::to_string(u->state) + "): " + field + " at step " + std::to_string(w.steps);
    }
  }
  if (bad) w.badSteps++;
  w.refusedLights = world.refusedLights;
  int lights = 0;
  for (int32_t life : world.spotLights.lifetime) lights += life != 0;
  w.mostLights = std::max(w.mostLights, lights);
  w.worldStep.push_back(world::GetStepCounter(world));
  apptest::CollectWindowTexts(*engine, &w.windowTexts);
  for (int n = 0; n < 2; n++) {
    if (!w.windowWords[n] || w.firstWindowStep[n] >= 0) continue;
    for (const std::string& text : w.windowTexts)
      if (text.find(w.windowWords[n]) != std::string::npos) w.firstWindowStep[n] = w.steps;
  }
  if (w.poke) w.poke(world, w.steps);
  w.blend.push_back(world.environment.GetEnvironmentBlend());
  w.fov.push_back(world.camera.fov);
  w.cameraMode.push_back(world.camera.mode);
  if (units::UnitRecord* player = Record(world.playerUnit)) {
    w.height.push_back(player->GetObjectWorldPosition().y);
    const core::Vec3& v = player->velocity;
    w.speed.push_back(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    w.state.push_back(player->state);
    w.pitch.push_back(player->GetObjectAngles().x);
    w.sparrows.push_back(player->ammo[0][0]);
    w.gunHeat.push_back(player->gunHeat);
    int shown = 0;
    for (int slot = 1; slot < world::CountUnitSlots(world); slot++) {
      units::UnitRecord* u = Record(world::GetUnitAt(world, slot));
      if (u && u->parent == player && u->type && u->type->key == "TIRE" && u->IsObjectShown()) shown++;
    }
    w.gearShown.push_back(shown);
  }
  if (w.previous) w.previous(user);
}

const char* kSettings = "{VER:20130331,SCREEN:{MODE:\"WINDOW\",WIDTH:160,HEIGHT:120},FPS:0}";

// The sample game in a work folder, run on an input file; the step hook
// watches every step.
struct DemoRun {
  test::ScopedWorkFolder work;
  test::MessageBoxRecorder boxes;
  Watch watch;
  std::string out;
  int exitCode = -1;

  explicit DemoRun(const std::string& drive, const char* settings = kSettings,
                   void (*poke)(world::GameWorld&, int) = nullptr, const char* word0 = nullptr,
                   const char* word1 = nullptr) {
    watch.poke = poke;
    watch.windowWords[0] = word0;
    watch.windowWords[1] = word1;
    test::WriteFile("tkw4.dat", settings);
    std::filesystem::create_directory_symlink(GamesFolder() / "Demo", "Demo");
    std::filesystem::create_directory_symlink(GamesFolder() / "Corvane", "Corvane");
    apptest::LinkSystemScripts();
    gWatch = &watch;
    exitCode = apptest::RunGame("demo.rsp", drive, CheckStep, &watch.previous, &out);
    gWatch = nullptr;
  }
};

// Keys of the keyboard's default assignment: C opens the throttle (the
// throttle axis pushed forward), the down arrow pulls the stick back, X
// holds the gun trigger.
constexpr int kKeyThrottle = 46;
constexpr int kKeyPullUp = 208;
constexpr int kKeyGun = 45;

TEST(DemoFlight, ThePlayerTakesOffClimbsAndFiresWithNoUnitEverHoldingANaN) {
  std::string drive = "keyboard\n";
  drive += "at 20 0 key " + std::to_string(kKeyThrottle) + " down\n";
  drive += "at 420 0 key " + std::to_string(kKeyPullUp) + " down\n";
  drive += "at 470 0 key " + std::to_string(kKeyPullUp) + " up\n";
  drive += "at 700 0 key " + std::to_string(kKeyGun) + " down\n";
  drive += "at 760 0 key " + std::to_string(kKeyGun) + " up\n";
  drive += "at 1500 close\n";
  DemoRun run(drive);
  EXPECT_EQ(run.exitCode, 0);
  for (const test::RecordedBox& box : run.boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
  EXPECT_EQ(test::ReadFile("CompileError.txt"), "");
  EXPECT_FALSE(std::filesystem::exists("RuntimeError.txt"));

  const Watch& w = run.watch;
  ASSERT_GE(w.steps, 1490);
  EXPECT_EQ(w.badSteps, 0) << w.firstBad;
  ASSERT_GE(w.height.size(), 1400u);

  // On its tires before the throttle opens: it neither sinks nor rises.
  EXPECT_NEAR(w.height[10], 1.25f, 0.3f);
  // Rolling: the speed grows along the runway.
  EXPECT_GT(w.speed[400], w.speed[100]);
  // Airborne and climbing after the pull, alive and in flight.
  EXPECT_GT(w.height[900], 30.0f);
  EXPECT_GT(w.height[900], w.height[500]);
  EXPECT_EQ(w.state[900], 0);
  // The script saw the take-off.
  EXPECT_NE(run.out.find(": the Falcon took off."), std::string::npos) << run.out;
  // The gear: its three legs shown on the runway, folded away in the climb.
  ASSERT_EQ(w.gearShown.size(), w.height.size());
  EXPECT_EQ(w.gearShown[10], 3);
  EXPECT_EQ(w.gearShown[400], 3);
  EXPECT_EQ(w.gearShown[900], 0);
  EXPECT_NE(run.out.find(": the Falcon's gear is up."), std::string::npos) << run.out;
  for (size_t i = 1; i < w.gearShown.size(); i++) {
    // Up only above 20, and never up on the ground.
    if (w.gearShown[i] == 0) {
      ASSERT_GT(w.height[i], 20.0f) << i;
    }
  }
}

// The whole two minutes of the sample game flown hard: rolls both ways,
// loops, gun bursts, both Sparrows, weapon switches, then a dive into the
// ground. Every unit's state stays finite through every step, the crash
// and the falling wreck included, until the world ends the game.
TEST(DemoFlight, TwoMinutesOfHardFlyingAndACrashKeepEveryUnitFinite) {
  std::string drive = "keyboard\n";
  auto key = [&](int frame, int code, bool down) {
    drive += "at " + std::to_string(frame) + " 0 key " + std::to_string(code) + (down ? " down\n" : " up\n");
  };
  key(20, kKeyThrottle, true);
  key(420, kKeyPullUp, true);
  key(480, kKeyPullUp, false);
  for (int f = 900; f < 5400; f += 600) {
    key(f, f % 1200 ? 203 : 205, true);  // roll left or right
    key(f + 90, f % 1200 ? 203 : 205, false);
    key(f + 150, kKeyPullUp, true);  // and pull through
    key(f + 330, kKeyPullUp, false);
    key(f + 360, kKeyGun, true);
    key(f + 420, kKeyGun, false);
    key(f + 450, 44, true);  // Z: a Sparrow
    key(f + 452, 44, false);
    key(f + 500, 31, true);  // S: the next weapon slot
    key(f + 502, 31, false);
  }
  key(5600, 200, true);  // push over into a dive until the ground
  drive += "at 7300 close\n";
  DemoRun run(drive);
  EXPECT_EQ(run.exitCode, 0);
  const Watch& w = run.watch;
  // The keys go on after the loss and answer the result's menu, so the run
  // may end there, before the close.
  EXPECT_GE(w.steps, 900);
  EXPECT_EQ(w.badSteps, 0) << w.firstBad;
  // The Falcon was lost, and the game said so.
  EXPECT_NE(run.out.find(": MISSION FAILED. The Falcon is lost."), std::string::npos) << run.out;
  // It flew, and the loss ended it: wrecked or falling.
  float highest = 0;
  for (float h : w.height) highest = std::max(highest, h);
  EXPECT_GT(highest, 100.0f);
  ASSERT_FALSE(w.state.empty());
  EXPECT_GE(w.state.back(), units::kUnitStateFinal) << run.out;
}

// [SECTION] The end of the game

// Blows from outside the script at step 300, as the fight deals them: the
// Falcon shot down, or every RED aircraft.
void DownTheFalcon(world::GameWorld& world, int step) {
  if (step == 300 && world.playerUnit)
    units::ApplyDamage(world, world.playerUnit, units::kKillDamage, 0, nullptr, nullptr);
}
void DownTheRedAircraft(world::GameWorld& world, int step) {
  if (step != 300) return;
  for (const char* label : {"Raven1", "Kite1", "Hornet1", "Bandit1"})
    if (units::UnitRecord* u = apptest::Labelled(world, label))
      units::ApplyDamage(world, u, units::kKillDamage, 0, nullptr, nullptr);
}

using apptest::Count;

// Shot down: the wreck is shown for three seconds, then the world stands
// still under the result (with the score) and a menu; the down arrow and Z
// choose "Quit", which ends the game with exit code 0 before the input
// file would close the window.
TEST(DemoEnding, ALossShowsTheWreckThenTheResultAndQuitEndsTheGame) {
  DemoRun run("keyboard\n"
              "at 700 0 key 208 down\nat 702 0 key 208 up\n"
              "at 760 0 key 44 down\nat 762 0 key 44 up\n"
              "at 1500 close\n",
              kSettings, DownTheFalcon, "MISSION FAILED");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists("RuntimeError.txt"));
  const std::string& out = run.out;
  EXPECT_NE(out.find(": MISSION FAILED. The Falcon is lost. Score 0: 0 of 7 RED units downed in 0:05."),
            std::string::npos)
      << out;
  const Watch& w = run.watch;
  // The result came after the wreck had been shown, in the still shot.
  ASSERT_GE(w.firstWindowStep[0], 0) << out;
  EXPECT_GE(w.firstWindowStep[0], 300 + 175);
  EXPECT_LE(w.firstWindowStep[0], 300 + 200);
  EXPECT_EQ(w.cameraMode[size_t(w.firstWindowStep[0]) - 1], 19);
  EXPECT_TRUE(apptest::Shown(w.windowTexts, "MISSION FAILED\nThe Falcon is lost.\nScore 0: 0 of 7 RED units downed in 0:05."))
      << out;
  EXPECT_TRUE(apptest::Shown(w.windowTexts, "Play again\nQuit")) << out;
  // The world stood still under the result.
  const int shown = w.firstWindowStep[0];
  EXPECT_EQ(w.worldStep[size_t(shown) + 100], w.worldStep[size_t(shown)]);
  apptest::ExpectQuitEndedTheRun(out, ": the pilot quits; the world ends the game.", "Demo: the world is running.",
                                 w.steps, 800);
}

// Every RED aircraft down: the result at once, with the points of the
// four (whoever downed them); Z on "Play again" starts the world script
// afresh, with the Falcon whole on the runway and the clock from 0, and
// the new game goes on until the window is closed.
TEST(DemoEnding, AWinShowsTheResultAndPlayAgainStartsAFreshGame) {
  DemoRun run("keyboard\n"
              "at 500 0 key 44 down\nat 502 0 key 44 up\n"
              "at 1500 close\n",
              kSettings, DownTheRedAircraft, "MISSION COMPLETE", "Play again");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists("RuntimeError.txt"));
  const std::string& out = run.out;
  EXPECT_NE(out.find(": MISSION COMPLETE. Every RED aircraft is down. Score 1000: 4 of 7 RED units downed in 0:05."),
            std::string::npos)
      << out;
  const Watch& w = run.watch;
  ASSERT_GE(w.firstWindowStep[0], 0) << out;
  EXPECT_LE(w.firstWindowStep[0], 310);
  EXPECT_GE(w.firstWindowStep[1], 0) << out;
  EXPECT_NE(out.find(": the pilot plays again."), std::string::npos) << out;
  EXPECT_EQ(Count(out, "Demo: the world is running."), 2u) << out;
  // The new game: the Falcon whole on the runway, the world's steps from 0,
  // the game going on to the close.
  EXPECT_GE(w.steps, 1490);
  ASSERT_EQ(w.worldStep.size(), w.state.size());
  EXPECT_LT(w.worldStep.back(), 1000);
  EXPECT_EQ(w.state.back(), 0);
  EXPECT_NEAR(w.height.back(), 1.25f, 0.3f);
  EXPECT_EQ(Count(out, "MISSION COMPLETE"), 1u) << out;
}

// A game of one aircraft written here, flown from an input file: level
// flight at 1,000 high, the throttle key held. The speed each step is worked
// out in the test from the flight rules for level flight (drag 1/600 of the
// speed, thrust (t x POWER) / 600 with t = throttle + 1, full throttle
// t = POWER + 1, the step's gain held to POWER / 240), from the throttle the
// step really saw; height and pitch stay where they were.
const char* kFlyMaster =
    "{JET:{ALIAS:\"Jet\",NAME:\"Jet\",TYPE:\"PLANE\",MODEL_FILE:\"Demo\\\\Unit\\\\plane.x\",MODE:1,DEFENSE:100,"
    "SPEED:2.0,POWER:2.0,WEIGHT:10.0,STABILITY:3.0,MOBILITY:{pitch:60.0,yaw:20.0,roll:120.0}}}";
const char* kFlyPlacement =
    "[{ID:\"JET\",POS:{x:0,y:1000,z:0},LABEL:\"Jet1\",TEAM:\"BLUE\",LEVEL:1,OPTION:[\"PLAYER\"]}]";

struct FlyWatch {
  std::vector<float> speed, height, pitch, throttle;
};
FlyWatch* gFly = nullptr;

void WatchJet(void* user) {
  auto* engine = static_cast<app::Engine*>(user);
  units::UnitRecord* jet = Record(engine->world.playerUnit);
  if (!jet || !gFly) return;
  const core::Vec3& v = jet->velocity;
  gFly->speed.push_back(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
  gFly->height.push_back(jet->GetObjectWorldPosition().y);
  gFly->pitch.push_back(jet->GetObjectAngles().x);
  gFly->throttle.push_back(jet->throttle);
}

TEST(DemoFlight, AnAircraftOfItsOwnTypeFliesLevelAtTheSpeedTheRulesGive) {
  test::ScopedWorkFolder work;
  test::WriteFile("tkw4.dat", kSettings);
  std::filesystem::create_directory_symlink(GamesFolder() / "Demo", "Demo");
  test::WriteFile("Fly/fly.rsp",
                  "systemcall finish(string next, string replay);\r\n"
                  "function main() { finish(\"world.script\", \"\"); }\r\n");
  test::WriteFile("Fly/world.script",
                  std::string("systemcall load_unit_master(object master);\r\n"
                              "systemcall load_unit_data(array placements, int options, string source, int listPaths);\r\n"
                              "object master = ") + kFlyMaster + ";\r\narray placements = " + kFlyPlacement +
                      ";\r\nfunction main() { load_unit_master(master); load_unit_data(placements, 0, \"\", 1);"
                      " while (1) { __system_interrupt__(1, \"wait\"); } }\r\n");
  test::WriteFile("drive.txt", "keyboard\nat 30 0 key " + std::to_string(kKeyThrottle) + " down\nat 330 close\n");
  test::ScopedEnv input("TKW4_INPUT_SCRIPT", "drive.txt");
  FlyWatch fly;
  {
    app::Engine engine;
    SteadyClock clock;
    engine.clock.source = SteadyClock::Read;
    engine.clock.user = &clock;
    engine.world.host.updateFlightHud = WatchJet;
    gFly = &fly;
    std::string arg = "fly.rsp";
    char* argv[] = {const_cast<char*>("tkw4"), arg.data()};
    app::WinMain(engine, 2, argv);
    gFly = nullptr;
  }
  ASSERT_GE(fly.speed.size(), 300u);
  EXPECT_EQ(test::ReadFile("CompileError.txt"), "");

  const float power = 2.0f;
  int full = 0;
  for (size_t i = 1; i < fly.speed.size(); i++) {
    SCOPED_TRACE(i);
    float s = fly.speed[i - 1];
    float t = fly.throttle[i] + 1.0f;
    if (t > 1.0f) t = (t - 1.0f) * power + 1.0f;
    float expected = s - s / 600.0f + t * power / 600.0f;
    if (expected > s + power / 60.0f * 0.25f) expected = s + power / 60.0f * 0.25f;
    ASSERT_NEAR(fly.speed[i], expected, 1e-4f);
    ASSERT_NEAR(fly.height[i], 1000.0f, 0.01f);
    ASSERT_NEAR(fly.pitch[i], 0.0f, 1e-5f);
    if (fly.throttle[i] == 1.0f) full++;
  }
  // The key held the throttle fully open for most of the flight, and the
  // jet sped up from its placed 2.0.
  EXPECT_GT(full, 250);
  EXPECT_GT(fly.speed.back(), 2.5f);
}

// The tower's menu answered with the keys: down to "Hold on the runway",
// Z decides. Z is the missile key too, but while the menu waits the Falcon
// holds its fire: both Sparrows stay on their hard points. The throttle
// key then does nothing for ten seconds: the Falcon stays put, and is
// cleared for take-off afterwards.
TEST(DemoFlight, HoldingOnTheRunwayAtTheTowersCallKeepsTheThrottleShut) {
  DemoRun run("keyboard\n"
              "at 150 0 key 208 down\nat 151 0 key 208 up\n"
              "at 180 0 key 44 down\nat 181 0 key 44 up\n"
              "at 200 0 key " + std::to_string(kKeyThrottle) + " down\n"
              "at 1000 close\n");
  EXPECT_NE(run.out.find(": the pilot answered: Hold on the runway."), std::string::npos) << run.out;
  const Watch& w = run.watch;
  ASSERT_GE(w.speed.size(), 990u);
  size_t cleared = run.out.find(": the Falcon is cleared for take-off.");
  ASSERT_NE(cleared, std::string::npos);
  // Held: still at the release, then rolling once cleared.
  for (size_t i = 200; i < 760; i++) ASSERT_LT(w.speed[i], 0.05f) << i;
  EXPECT_GT(w.speed[980], 0.2f);
  for (size_t i = 0; i < w.sparrows.size(); i++) ASSERT_EQ(w.sparrows[i], 2) << i;
}

// Waved off with X (the gun key) while the menu waits: no round is fired.
// Once the menu is gone the keys fire again: Z launches a Sparrow.
TEST(DemoFlight, TheTowersMenuTakesItsKeysWithoutAShotAndFireReturnsAfterIt) {
  DemoRun run("keyboard\n"
              "at 150 0 key " + std::to_string(kKeyGun) + " down\nat 152 0 key " + std::to_string(kKeyGun) + " up\n"
              "at 300 0 key 44 down\nat 302 0 key 44 up\n"
              "at 400 close\n");
  EXPECT_NE(run.out.find(": the pilot waved the tower off."), std::string::npos) << run.out;
  const Watch& w = run.watch;
  ASSERT_GE(w.sparrows.size(), 390u);
  for (size_t i = 0; i < 290; i++) ASSERT_EQ(w.gunHeat[i], 0) << i;
  EXPECT_EQ(w.sparrows[290], 2);
  EXPECT_EQ(w.sparrows.back(), 1);
}

// Nothing pressed: the Falcon waits on the runway on its tires (placed at
// the height they hold it at), taking no harm from the ground, while its
// engine idles.
TEST(DemoFlight, AFalconLeftAloneRestsOnItsTires) {
  DemoRun run("keyboard\nat 300 close\n");
  const Watch& w = run.watch;
  ASSERT_GE(w.height.size(), 290u);
  EXPECT_EQ(w.badSteps, 0) << w.firstBad;
  for (size_t i = 5; i < w.height.size(); i++) {
    ASSERT_NEAR(w.height[i], 1.25f, 0.05f) << i;
    ASSERT_LT(w.speed[i], 0.05f) << i;
    ASSERT_EQ(w.state[i], 0) << i;
  }
  EXPECT_EQ(run.out.find("the Falcon was hit"), std::string::npos) << run.out;
}

// The world script packs the Demo's sounds into a package in the working
// folder, mounts it, reads a renamed entry that only the package holds, then
// takes its entries out and deletes it: nothing of it is left behind.
TEST(DemoFlight, TheWorldScriptPacksMountsReadsAndRemovesAPackage) {
  DemoRun run("keyboard\nat 300 close\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(test::ReadFile("CompileError.txt"), "");
  EXPECT_FALSE(std::filesystem::exists("RuntimeError.txt"));
  const std::string& out = run.out;
  EXPECT_NE(out.find("Demo: packed Demo/Se into demo_sounds.pac; mounted it; read Packed/chime.wav from it into "
                     "sound slot 104 (found: 1)."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Demo: removed the package's entries and deleted demo_sounds.pac; Packed/chime.wav is found: 0."),
            std::string::npos)
      << out;
  EXPECT_FALSE(std::filesystem::exists("demo_sounds.pac"));
  // The entry was read from the package: the sound system opened it.
  std::string log = test::ReadFile("system.log");
  EXPECT_EQ(log.find("Packed/chime.wav]"), std::string::npos) << log;
  EXPECT_EQ(log.find("demo_sounds.pac\""), std::string::npos) << log;
}

}  // namespace

// The mission thread of the sample game, left to run its two minutes: the
// chase camera follows the Falcon, then the player's view returns; the weather
// blends from the clear day to the overcast one, the Falcon's position and
// state are reported from the getters, and the effect volume is stored in
// the options file, where a fresh read of it finds it.
// The Falcon waits on the runway, kept whole against the RED side's fire,
// and the Hornet, which comes down on it in the end, is shot down first: so
// the game lasts its two minutes.
void KeepTheFalconWhole(world::GameWorld& world, int step) {
  units::UnitRecord* falcon = Record(world.playerUnit);
  if (falcon && falcon->hp > 0) falcon->hp = 600;
  if (step == 6000)
    if (units::UnitRecord* hornet = apptest::Labelled(world, "Hornet1"))
      units::ApplyDamage(world, hornet, units::kKillDamage, 0, nullptr, nullptr);
}

TEST(DemoFlight, TheMissionOpensTheViewBringsTheWeatherInAndSavesAnOption) {
  DemoRun run("at 7300 close\n", kSettings, KeepTheFalconWhole);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(test::ReadFile("CompileError.txt"), "");
  EXPECT_FALSE(std::filesystem::exists("RuntimeError.txt"));
  const Watch& w = run.watch;
  ASSERT_GE(w.steps, 7000);
  EXPECT_EQ(w.badSteps, 0) << w.firstBad;
  const std::string& out = run.out;

  // The opening: three seconds of the slow orbit round the Falcon (not the
  // chase camera, whose collision test starts below the runway for an
  // aircraft on its wheels), handed back before the orbit would end and
  // the director choose; then the player's view, the cockpit (35 degrees)
  // as these settings have it.
  EXPECT_EQ(w.cameraMode[10], 24);
  EXPECT_EQ(w.cameraMode[170], 24);
  EXPECT_EQ(w.cameraMode[250], 0);
  EXPECT_NEAR(w.fov[400], 0.6109f, 1e-3f);
  for (size_t i = 0; i < 400; i++) ASSERT_GE(w.cameraMode[i], 0) << i;
  EXPECT_NE(out.find("Demo: mission: the camera circles the Falcon."), std::string::npos) << out;
  EXPECT_NE(out.find("Demo: mission: step 181: the camera goes back to the player's view."), std::string::npos)
      << out;

  // The weather: clear for twenty seconds, then a steady blend to overcast.
  EXPECT_FLOAT_EQ(w.blend[60 * 19], 0.0f);
  EXPECT_GT(w.blend[60 * 66], 0.45f);
  EXPECT_LT(w.blend[60 * 66], 0.6f);
  EXPECT_FLOAT_EQ(w.blend[60 * 112], 1.0f);
  for (size_t i = 1; i < w.blend.size(); i++) ASSERT_GE(w.blend[i], w.blend[i - 1]) << "step " << i;
  EXPECT_NE(out.find(": overcast, fog from 350 to 2400."), std::string::npos) << out;

  // The Falcon's state from the getters: on the runway, whole.
  EXPECT_NE(out.find("Demo: mission: step 601: the Falcon is at (0, 1, -892), 1 units a second, HP 600 (100%), heading 0"),
            std::string::npos)
      << out;

  // The option: read, set and saved; the file holds it for the next start.
  EXPECT_NE(out.find("Demo: mission: the effect volume was 100%, is now 90%; saved the options to tkw4.dat."),
            std::string::npos)
      << out;
  std::string saved = test::ReadFile("tkw4.dat");
  EXPECT_NE(saved.find("SE_VOLUME:-300"), std::string::npos) << saved;

  // The head-on pair: the Lancer's gun brings the Bandit down, no weapon
  // but a gun being aboard either.
  EXPECT_NE(out.find(": the Lancer shot the Bandit down with its gun."), std::string::npos) << out;
  // The two minutes up: the result with the score kept (the Bandit's 300
  // at least) over a world standing still, and the menu.
  const size_t timeUp = out.find("Demo: step 7200: TIME UP. The Falcon flew its two minutes. Score ");
  ASSERT_NE(timeUp, std::string::npos) << out;
  EXPECT_EQ(out.find(" RED units downed in 2:00.", timeUp), out.find('\n', timeUp) - 26) << out.substr(timeUp);
  EXPECT_EQ(out.find("Score 0:", timeUp), std::string::npos) << out.substr(timeUp);
  EXPECT_TRUE(apptest::Shown(w.windowTexts, "Play again\nQuit"));
  EXPECT_EQ(w.worldStep.back(), w.worldStep[7250]);
  // Every light the fight and the engines asked for found a slot.
  EXPECT_EQ(w.refusedLights, 0);
  EXPECT_GT(w.mostLights, 0);
  EXPECT_EQ(test::ReadFile("system.log").find("The spot-light pool is full"), std::string::npos);
}

// Settings that ask for the view from behind ("VIEW_MODE", the default of a
// fresh settings file): after the opening the Demo hands the camera to that
// view.
TEST(DemoFlight, AfterTheOpeningTheViewIsTheOneTheSettingsAskFor) {
  DemoRun run("keyboard\nat 300 close\n",
              "{VER:20130331,SCREEN:{MODE:\"WINDOW\",WIDTH:160,HEIGHT:120},VIEW_MODE:\"BEHIND\",FPS:0}");
  const Watch& w = run.watch;
  ASSERT_GE(w.cameraMode.size(), 290u);
  EXPECT_EQ(w.cameraMode[10], 24);
  EXPECT_EQ(w.cameraMode[250], 1);
}
