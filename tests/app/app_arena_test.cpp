// app_arena_test.cpp -- the sword-action sample game (games/Arena) run
// headless from input files: the start script hands over to the world
// script, which loads the arena, places the fighter and the six balls and
// reports them; the fighter's model carries every animation set the actor
// plays and the blade's frame, and plays a set from the first step; the
// keys reach the actor's pad; the world script reports strikes, destroyed
// balls and hits; and a fight driven by the keys walks to the nearest ball,
// jumps and strikes it down; a recorded fight replays to the same path, HP
// and script output though the replay shows another camera. No compile or
// run-time error, no unit ever holds a value that is not finite, and each
// run ends when its input file closes the window (or the world ends it).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/app_local.h"
#include "input/input_public.h"
#include "render/render_local.h"  // the model's animation controller
#include "test_support.h"
#include "units/units_sword.h"
#include "world/world_local.h"
#include "app_games_folder.h"
#include "units/units_record.h"

namespace {

using apptest::GamesFolder;
using test::SteadyClock;

bool Finite(const core::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The type values of the sword-action units.
constexpr int kTypeSworder = 50;
constexpr int kTypeBallFirst = 51;  // BALL
constexpr int kTypeBallLast = 55;   // BALL_EVIL

// Every animation set the actor's behaviour selects.
const char* const kActorSets[] = {
    "AnimationSet_pose", "AnimationSet_walk",   "AnimationSet_run",    "AnimationSet_jump",  "AnimationSet_back",
    "AnimationSet_side_r", "AnimationSet_side_l", "AnimationSet_td",   "AnimationSet_guard", "AnimationSet_guard2",
    "AnimationSet_at1",  "AnimationSet_at2",    "AnimationSet_at3",    "AnimationSet_at4",   "AnimationSet_at5",
    "AnimationSet_at6",  "AnimationSet_at7",    "AnimationSet_run_a",  "AnimationSet_td_a",  "AnimationSet_dmg",
    "AnimationSet_dmg2",
};

// What the step hook saw.
struct ArenaWatch {
  int steps = 0;
  int badSteps = 0;
  std::string firstBad;
  int actors = 0;          // SWORDER units in the pool (last step)
  int balls = 0;           // ball units (last step)
  std::string playerType;  // the player unit's type key
  std::string playing;     // the set track 0 of the player's model plays (last step)
  std::set<std::string> played;  // every set it played
  int missingSets = 0;     // of kActorSets, sets the player's model lacks
  std::string firstMissing;
  bool bladeFrame = false;        // WING_NAME[0] and [1] are frames of the model
  core::Vec3 bladeBase{}, bladeTip{};  // WING_POS[0] and [1] through their frames (model space)
  std::vector<core::Vec3> position;    // the player's position each step
  std::vector<int> hp;                 // and its HP
  std::string wrongPeriods;            // sets whose period is not one second
  std::string ballProblems;            // balls without a model or a radius
  std::string masterProblems;          // references of the master that did not resolve
  // The pad as the actor reads it each step: buttons 8 (attack), 9 (jump)
  // and 12 (guard) held, and the stick's axes 0 and 1.
  struct Pad {
    bool attack, jump, guard;
    float x, y;
  };
  std::vector<Pad> pad;
  // Called each step after the checks: a test's own changes to the world.
  void (*poke)(world::GameWorld& world, int step) = nullptr;
  std::vector<std::string> windowTexts;  // every message window's text shown, once
  std::vector<int> worldStep;            // the world's step counter
};

// The master's references the behaviours follow: the actor's trail type,
// the silver balls' guns and marks, the balls' merge and piece types.
std::string CheckMaster(world::GameWorld& world) {
  std::string problems;
  const units::UnitDatabase& db = *world.unitDatabase;
  auto type = [&](const char* key) { return units::FindUnitTypeByKey(db, key); };
  struct Ref {
    const char* key;
    int slot;  // -1: the gun type, else the weapon type of that slot
    const char* expected;
  };
  const Ref refs[] = {
      {"HERO", -1, "TRAIL"},        {"BALL", 1, "BALL_LARGE"},  {"BALL", 3, "PIECE"},
      {"BALL_SILVER", -1, "BEAM"},  {"BALL_SILVER", 0, "MARK"}, {"SILVER_LASER", -1, "LASER"},
      {"SILVER_LASER", 0, "MARK"},  {"BALL_LARGE", 3, "PIECE"},
  };
  for (const Ref& r : refs) {
    units::UnitType* t = type(r.key);
    units::UnitType* to = t ? (r.slot < 0 ? t->gunType : t->weaponTypes[r.slot]) : nullptr;
    if (!to || to != type(r.expected)) problems += std::string(r.key) + " -> " + r.expected + "; ";
  }
  return problems;
}
ArenaWatch* gArena = nullptr;

using apptest::Labelled;

// A ball left to wander in its first steps is held where it was placed:
// its height and its own turns stay the behaviour's, its ground position
// and ground speed are pinned to its home.
void HoldBall(units::UnitRecord* ball) {
  if (!ball || ball->state > 2) return;
  core::Vec3 at = ball->GetObjectPosition();
  ball->SetObjectPosition(ball->home.x, at.y, ball->home.z);
  ball->velocity.x = ball->velocity.z = 0.0f;
}

void WatchArena(void* user) {
  auto* engine = static_cast<app::Engine*>(user);
  ArenaWatch& w = *gArena;
  w.steps++;
  world::GameWorld& world = engine->world;
  int actors = 0, balls = 0;
  bool bad = false;
  for (int slot = 1; slot < world::CountUnitSlots(world); slot++) {
    units::UnitRecord* u = Record(world::GetUnitAt(world, slot));
    if (!u || !u->type) continue;
    int type = u->type->typeValue;
    if (type == kTypeSworder) actors++;
    if (type >= kTypeBallFirst && type <= kTypeBallLast) balls++;
    const char* field = nullptr;
    if (!Finite(u->velocity)) field = "velocity";
    else if (!Finite(u->GetObjectPosition()) || !Finite(u->GetObjectWorldPosition())) field = "position";
    else if (!Finite(u->GetObjectAngles())) field = "angles";
    if (field && !bad) {
      bad = true;
      if (w.firstBad.empty())
        w.firstBad = std::string(u->label.Get()) + " (type " + std::to_string(type) + ", state " +
                     std::to_string(u->state) + "): " + field + " at step " + std::to_string(w.steps);
    }
  }
  if (bad) w.badSteps++;
  w.actors = actors;
  w.balls = balls;
  if (w.steps == 10) {
    w.masterProblems = CheckMaster(world);
    // A ball's size is the largest x of its model's box.
    for (int slot = 1; slot < world::CountUnitSlots(world); slot++) {
      units::UnitRecord* u = Record(world::GetUnitAt(world, slot));
      if (!u || !u->type || u->type->typeValue < kTypeBallFirst || u->type->typeValue > kTypeBallLast) continue;
      core::Vec3 high{}, low{};
      if (!u->model) w.ballProblems += std::string(u->label.Get()) + ": no model; ";
      else if (u->model->GetMeshBounds(&high, &low, nullptr, nullptr), high.x < 0.3f || high.x > 1.0f)
        w.ballProblems += std::string(u->label.Get()) + ": radius " + std::to_string(high.x) + "; ";
    }
  }
  {
    int32_t held[input::kLogicalButtonCount];
    float axes[3], more[3];
    world::GetStepInput(world, held, nullptr, nullptr, axes, more);
    w.pad.push_back({held[8] != 0, held[9] != 0, held[12] != 0, axes[0], axes[1]});
  }
  apptest::CollectWindowTexts(*engine, &w.windowTexts);
  w.worldStep.push_back(world::GetStepCounter(world));
  if (w.poke) w.poke(world, w.steps);
  units::UnitRecord* player = Record(world.playerUnit);
  if (!player || !player->type) return;
  w.playerType = player->type->key;
  w.position.push_back(player->GetObjectWorldPosition());
  w.hp.push_back(player->hp);
  render::CMesh* model = player->model;
  if (!model || !model->animationController) return;
  const render::AnimationController& ac = *model->animationController;
  w.playing = ac.tracks[0].enabled && ac.tracks[0].set >= 0 ? ac.sets[size_t(ac.tracks[0].set)].name : "";
  if (!w.playing.empty()) w.played.insert(w.playing);
  w.missingSets = 0;
  w.wrongPeriods.clear();
  for (const char* set : kActorSets) {
    int found = ac.FindSet(set);
    if (found < 0) {
      if (w.firstMissing.empty()) w.firstMissing = set;
      w.missingSets++;
    } else if (std::fabs(ac.sets[size_t(found)].period - 1.0) > 1e-6) {
      // The behaviour plays a set at (animation time / 60) of its period:
      // a period of 60 steps keeps a key's time the step it shows.
      w.wrongPeriods += std::string(set) + " ";
    }
  }
  const units::UnitType& type = *player->type;
  w.bladeFrame = model->TransformPointByFrame(&w.bladeBase, type.wingName[0].c_str(), type.wingPos[0]) == 1 &&
                 model->TransformPointByFrame(&w.bladeTip, type.wingName[1].c_str(), type.wingPos[1]) == 1;
}

const char* kSettings = "{VER:20130331,SCREEN:{MODE:\"WINDOW\",WIDTH:160,HEIGHT:120},FPS:0}";

// The Arena in a work folder, run on an input file.
struct ArenaRun {
  test::ScopedWorkFolder work;
  test::MessageBoxRecorder boxes;
  ArenaWatch watch;
  std::string out;
  int exitCode = -1;

  explicit ArenaRun(const std::string& drive, void (*poke)(world::GameWorld&, int) = nullptr) {
    watch.poke = poke;
    test::WriteFile("tkw4.dat", kSettings);
    std::filesystem::create_directory_symlink(GamesFolder() / "Arena", "Arena");
    gArena = &watch;
    exitCode = apptest::RunGame("arena.rsp", drive, WatchArena, nullptr, &out);
    gArena = nullptr;
  }
};

// Keys of the keyboard's default assignment: the arrows drive the stick
// (axes 0 and 1), Z is button 8 (attack), X button 9 (jump), A button 12
// (guard, walk).
constexpr int kKeyUp = 200;
constexpr int kKeyDown = 208;
constexpr int kKeyLeft = 203;
constexpr int kKeyRight = 205;
constexpr int kKeyAttack = 44;
constexpr int kKeyJump = 45;
constexpr int kKeyGuard = 30;

std::string Key(int frame, int code, bool down) {
  return "at " + std::to_string(frame) + " 0 key " + std::to_string(code) + (down ? " down\n" : " up\n");
}

// The game found by its start file's name among the working folder's game
// folders starts, its scripts compile and run without error, and the
// world script places and reports the fighter and the six balls; the
// fighter's model plays an animation set and holds every set the actor
// uses, with the blade's frame; the run ends at "close".
// Every ball held where it was placed: a fighter left alone is then not
// tackled by one that wanders near him.
void HoldEveryBall(world::GameWorld& world, int) {
  for (const char* label : {"Ball1", "Ball2", "Speedy", "Sparky", "Silver", "Evil"}) HoldBall(Labelled(world, label));
}

TEST(ArenaGame, StartsPlacesTheFighterAndTheBallsAndEndsAtClose) {
  ArenaRun run("keyboard\nat 300 close\n", HoldEveryBall);
  EXPECT_EQ(run.exitCode, 0);
  for (const test::RecordedBox& box : run.boxes.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
  EXPECT_EQ(test::ReadFile("CompileError.txt"), "");
  EXPECT_FALSE(std::filesystem::exists("RuntimeError.txt"));
  const std::string& out = run.out;
  EXPECT_NE(out.find("Arena: the start script is running."), std::string::npos) << out;
  EXPECT_NE(out.find("Arena: loaded the arena (Map/arena.map)."), std::string::npos) << out;
  EXPECT_NE(out.find("Arena: placed 7 units (Unit/arena.plc): the fighter (unit "), std::string::npos) << out;
  for (const char* ball : {"the ball Ball1 (unit", "the ball Ball2 (unit", "the speed ball Speedy (unit",
                           "the electric ball Sparky (unit", "the silver ball Silver (unit", "the evil ball Evil (unit"})
    EXPECT_NE(out.find(ball), std::string::npos) << ball << "\n" << out;
  EXPECT_EQ(out.find("(unit -1"), std::string::npos) << "a unit was not found by its label\n" << out;
  EXPECT_NE(out.find("Arena: the fighter takes its stance (AnimationSet_pose)."), std::string::npos) << out;
  // Closed by the input file, before the two minutes were up.
  EXPECT_EQ(out.find("Arena: the world ends the game."), std::string::npos) << out;

  const ArenaWatch& w = run.watch;
  ASSERT_GE(w.steps, 290);
  EXPECT_LE(w.steps, 310);
  EXPECT_EQ(w.badSteps, 0) << w.firstBad;
  EXPECT_EQ(w.playerType, "HERO");
  EXPECT_EQ(w.actors, 1);
  EXPECT_EQ(w.balls, 6);

  // The model: a set plays, every set the actor selects is there, and the
  // blade runs from the guard to the tip about a metre forward of it.
  EXPECT_EQ(w.playing.rfind("AnimationSet_", 0), 0u) << w.playing;
  EXPECT_EQ(w.missingSets, 0) << w.firstMissing;
  EXPECT_EQ(w.wrongPeriods, "");
  EXPECT_TRUE(w.bladeFrame);
  float dx = w.bladeTip.x - w.bladeBase.x, dy = w.bladeTip.y - w.bladeBase.y, dz = w.bladeTip.z - w.bladeBase.z;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 1.01f, 0.02f);

  // The types the behaviours reach through the master, and the balls'
  // sizes.
  EXPECT_EQ(w.masterProblems, "");
  EXPECT_EQ(w.ballProblems, "");

  // The fighter stands on the floor where it was put, whole (the balls
  // held: how they wander depends on every unit placed before them and on
  // the camera's mount, which the world script places too).
  ASSERT_FALSE(w.position.empty());
  EXPECT_NEAR(w.position.back().x, 0.0f, 0.5f);
  EXPECT_NEAR(w.position.back().y, 0.0f, 0.3f);
  EXPECT_NEAR(w.position.back().z, 12.0f, 0.5f);
  EXPECT_EQ(w.hp.front(), w.hp.back());
  EXPECT_GT(w.hp.back(), 0);
}

// The keys the README names reach the actor's pad through the keyboard's
// default map: Z, X and A hold buttons 8, 9 and 12; the arrows push the
// stick (right and down positive), each alone and two together.
TEST(ArenaGame, TheKeysDriveTheActorsButtonsAndStick) {
  std::string drive = "keyboard\n";
  drive += Key(60, kKeyAttack, true) + Key(80, kKeyAttack, false);
  drive += Key(100, kKeyJump, true) + Key(120, kKeyJump, false);
  drive += Key(140, kKeyGuard, true) + Key(160, kKeyGuard, false);
  drive += Key(180, kKeyRight, true) + Key(200, kKeyRight, false);
  drive += Key(220, kKeyLeft, true) + Key(240, kKeyLeft, false);
  drive += Key(260, kKeyDown, true) + Key(280, kKeyDown, false);
  drive += Key(300, kKeyUp, true) + Key(300, kKeyRight, true) + Key(320, kKeyUp, false) + Key(320, kKeyRight, false);
  drive += "at 360 close\n";
  ArenaRun run(drive);
  const std::vector<ArenaWatch::Pad>& pad = run.watch.pad;
  ASSERT_GE(pad.size(), 340u);
  // The frame in the middle of each hold (the world's steps trail the
  // input's frames by at most a few).
  struct Expect {
    int step;
    bool attack, jump, guard;
    float x, y;
  };
  const Expect table[] = {
      {40, false, false, false, 0, 0},  {70, true, false, false, 0, 0},  {110, false, true, false, 0, 0},
      {150, false, false, true, 0, 0},  {190, false, false, false, 1, 0}, {230, false, false, false, -1, 0},
      {270, false, false, false, 0, 1}, {310, false, false, false, 1, -1}, {340, false, false, false, 0, 0},
  };
  for (const Expect& e : table) {
    SCOPED_TRACE(e.step);
    const ArenaWatch::Pad& p = pad[size_t(e.step)];
    EXPECT_EQ(p.attack, e.attack);
    EXPECT_EQ(p.jump, e.jump);
    EXPECT_EQ(p.guard, e.guard);
    EXPECT_NEAR(p.x, e.x, 0.05f);
    EXPECT_NEAR(p.y, e.y, 0.05f);
  }
}


// Blows dealt from outside the script, as the behaviours deal them:
// Ball1 struck twice and then at HP 0, the speed ball released at once,
// the fighter hit once.
void DealBlows(world::GameWorld& world, int step) {
  // The balls stay where they were put, out of the fighter's reach, so
  // that only these blows happen.
  for (const char* label : {"Ball1", "Ball2", "Speedy", "Sparky", "Silver", "Evil"}) HoldBall(Labelled(world, label));
  units::UnitRecord* ball = Labelled(world, "Ball1");
  if (ball && (step == 100 || step == 130)) ball->hp -= 1;
  if (ball && step == 160) ball->hp = 0;
  if (step == 200)
    if (units::UnitRecord* speedy = Labelled(world, "Speedy")) speedy->removalMark = 1;
  if (step == 220 && world.playerUnit) units::Record(world.playerUnit)->hp -= 1;
}

// The world script's watch thread reports each change once: strikes with
// the HP before and after, a ball at HP 0 and a released ball as destroyed
// (counted), a hit on the fighter; the ten-second report counts the balls
// left.
TEST(ArenaGame, TheWorldScriptReportsStrikesDestroyedBallsAndHitsOnTheFighter) {
  ArenaRun run("keyboard\nat 660 close\n", DealBlows);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists("RuntimeError.txt"));
  const std::string& out = run.out;
  auto count = [&out](const std::string& text) {
    int n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) n++;
    return n;
  };
  EXPECT_EQ(count(": the ball Ball1 was struck: HP 3 -> 2."), 1) << out;
  EXPECT_EQ(count(": the ball Ball1 was struck: HP 2 -> 1."), 1) << out;
  EXPECT_EQ(count(": the ball Ball1 was destroyed (1 of 6)."), 1) << out;
  EXPECT_EQ(count(": the speed ball Speedy was destroyed (2 of 6)."), 1) << out;
  EXPECT_EQ(count(": the fighter was hit: HP 16 -> 15."), 1) << out;
  EXPECT_EQ(count("was struck"), 2) << out;
  EXPECT_EQ(count("was destroyed"), 2) << out;
  EXPECT_NE(out.find("Arena: step 601: the fighter is at (0, 0, 12), HP 15; 4 balls left."), std::string::npos) << out;
  // In step order.
  EXPECT_LT(out.find("HP 3 -> 2."), out.find("HP 2 -> 1."));
  EXPECT_LT(out.find("Ball1 was destroyed"), out.find("Speedy was destroyed"));
}

// [SECTION] The camera keeps the fighter in view

// How the camera saw the fighter, step by step: the nearest the eye came
// to his chest and the widest angle between the view's direction and the
// line to him.
struct CameraWatch {
  float nearest = 1e9f;
  float widest = 0.0f;  // degrees
  int widestStep = -1;
  int nearestStep = -1;
  float feet = 0.0f;  // the widest angle to his feet, degrees
  int feetStep = -1;
  int hiddenSteps = 0;  // steps with something of the arena between the eye and his chest
  int firstHidden = -1;
  core::Vec3 spot{};  // where a test holds him
};

// Degrees between the view's direction d and the line from the eye to p.
float AngleFromView(const core::Vec3& eye, const core::Vec3& d, const core::Vec3& p) {
  core::Vec3 to{p.x - eye.x, p.y - eye.y, p.z - eye.z};
  float far = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
  float dl = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (far <= 0.0f || dl <= 0.0f) return 0.0f;
  float cosine = (to.x * d.x + to.y * d.y + to.z * d.z) / (far * dl);
  return std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine))) * 57.29578f;
}
CameraWatch* gCamera = nullptr;

void WatchTheCamera(world::GameWorld& world, int step) {
  for (const char* label : {"Ball1", "Ball2", "Speedy", "Sparky", "Silver", "Evil"}) HoldBall(Labelled(world, label));
  units::UnitRecord* hero = Labelled(world, "Hero");
  if (!hero || step < 5) return;
  const core::Vec3 feet = hero->GetObjectWorldPosition();
  core::Vec3 chest = feet;
  chest.y += 1.0f;
  core::Vec3 eye = world.camera.eye, d = world.camera.direction;
  core::Vec3 to{chest.x - eye.x, chest.y - eye.y, chest.z - eye.z};
  float far = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
  CameraWatch& c = *gCamera;
  if (far < c.nearest) {
    c.nearest = far;
    c.nearestStep = step;
  }
  const float degrees = AngleFromView(eye, d, chest);
  if (degrees > c.widest) {
    c.widest = degrees;
    c.widestStep = step;
  }
  const float down = AngleFromView(eye, d, feet);
  if (down > c.feet) {
    c.feet = down;
    c.feetStep = step;
  }
  core::Vec3 hit;
  if (world::CastRayAgainstTerrain(world, &hit, nullptr, eye, chest, world::kMapFilterGround | world::kMapFilterOthers)) {
    if (c.firstHidden < 0) c.firstHidden = step;
    c.hiddenSteps++;
  }
}

// The fighter runs about the arena with the balls held away: up, left,
// then a long run back toward the camera (which backs away slower than he
// runs) and on into the south-east corner. The camera never loses him: he
// stays near the middle of the view and never closer than a stride to
// the eye.
// The Arena run on the input with `poke` watching the camera each step; at
// least `steps` steps run, with no error.
CameraWatch RunWatchingTheCamera(const std::string& drive, void (*poke)(world::GameWorld&, int), int steps) {
  CameraWatch camera;
  gCamera = &camera;
  ArenaRun run(drive, poke);
  gCamera = nullptr;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists("RuntimeError.txt"));
  EXPECT_GE(run.watch.steps, steps);
  return camera;
}

TEST(ArenaGame, TheCameraKeepsTheFighterInViewWhileHeRuns) {
  std::string drive = "keyboard\n";
  drive += Key(60, kKeyUp, true) + Key(160, kKeyUp, false);
  drive += Key(160, kKeyLeft, true) + Key(260, kKeyLeft, false);
  drive += Key(260, kKeyDown, true) + Key(760, kKeyDown, false);
  drive += Key(760, kKeyRight, true) + Key(1000, kKeyRight, false);
  drive += "at 1100 close\n";
  const CameraWatch camera = RunWatchingTheCamera(drive, WatchTheCamera, 1000);
  EXPECT_GT(camera.nearest, 1.0f) << "at step " << camera.nearestStep;
  EXPECT_LT(camera.widest, 15.0f) << "at step " << camera.widestStep;
  // His feet never leave the picture (its half height is 20 degrees): near
  // the eye, at chest height, the floor under him would be out of sight.
  EXPECT_LT(camera.feet, 20.0f) << "at step " << camera.feetStep;
  EXPECT_EQ(camera.hiddenSteps, 0) << "from step " << camera.firstHidden;
}

// The fighter stands where a pillar comes between him and the camera, then
// walks round it: the camera comes in front of the pillar at once and keeps
// him in sight, whole, at a distance.
void BehindThePillar(world::GameWorld& world, int step) {
  // The step he is put there and the next two are the camera's to catch up.
  if (step < 100 || step > 102) WatchTheCamera(world, step);
  units::UnitRecord* hero = Labelled(world, "Hero");
  if (!hero) return;
  // At step 100 he is put 2.5 beyond the pillar at (10, 10) on the line
  // from the camera's eye, and held there for a while.
  core::Vec3& spot = gCamera->spot;
  if (step == 100) {
    const core::Vec3 eye = world.camera.eye;
    float dx = 10.0f - eye.x, dz = 10.0f - eye.z;
    float l = std::sqrt(dx * dx + dz * dz);
    spot = core::Vec3{10.0f + dx / l * 2.5f, 0.0f, 10.0f + dz / l * 2.5f};
  }
  if (step >= 100 && step < 400) {
    hero->SetObjectPosition(spot.x, 0.0f, spot.z);
    hero->velocity = core::Vec3{};
  }
}

TEST(ArenaGame, APillarNeverHidesTheFighterFromTheCamera) {
  std::string drive = "keyboard\n";
  drive += Key(420, kKeyLeft, true) + Key(560, kKeyLeft, false);
  drive += "at 700 close\n";
  const CameraWatch camera = RunWatchingTheCamera(drive, BehindThePillar, 650);
  EXPECT_EQ(camera.hiddenSteps, 0) << "from step " << camera.firstHidden;
  EXPECT_GT(camera.nearest, 2.0f) << "at step " << camera.nearestStep;
  EXPECT_LT(camera.feet, 20.0f) << "at step " << camera.feetStep;
}

// [SECTION] The end of the fight

// Blows from outside the script at step 300, as the fight deals them:
// every ball struck down, or the fighter.
void StrikeDownEveryBall(world::GameWorld& world, int step) {
  for (const char* label : {"Ball1", "Ball2", "Speedy", "Sparky", "Silver", "Evil"}) {
    units::UnitRecord* ball = Labelled(world, label);
    HoldBall(ball);
    if (ball && step == 300) units::ApplyDamage(world, ball, units::kKillDamage, 0, nullptr, nullptr);
  }
}
void StrikeDownTheFighter(world::GameWorld& world, int step) {
  for (const char* label : {"Ball1", "Ball2", "Speedy", "Sparky", "Silver", "Evil"}) HoldBall(Labelled(world, label));
  if (step == 300 && world.playerUnit)
    units::ApplyDamage(world, world.playerUnit, units::kKillDamage, 0, nullptr, nullptr);
}

using apptest::Count;

// The last ball destroyed: the world stands still under the result with
// the score and a menu; the down arrow and Z choose "Quit", which ends the
// game with exit code 0 before the input file would close the window.
TEST(ArenaEnding, AWinShowsTheResultAndQuitEndsTheGame) {
  ArenaRun run("keyboard\n"
               "at 450 0 key 208 down\nat 452 0 key 208 up\n"
               "at 500 0 key 44 down\nat 502 0 key 44 up\n"
               "at 1200 close\n",
               StrikeDownEveryBall);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists("RuntimeError.txt"));
  const std::string& out = run.out;
  EXPECT_NE(out.find(": VICTORY. Every ball is destroyed. Score 600: 6 of 6 balls destroyed in 0:05."), std::string::npos)
      << out;
  EXPECT_EQ(Count(out, "was destroyed"), 6u) << out;
  const ArenaWatch& w = run.watch;
  EXPECT_TRUE(apptest::Shown(w.windowTexts, "VICTORY\nEvery ball is destroyed.\nScore 600: 6 of 6 balls destroyed in 0:05."))
      << out;
  EXPECT_TRUE(apptest::Shown(w.windowTexts, "Play again\nQuit")) << out;
  EXPECT_EQ(w.worldStep[440], w.worldStep[340]);  // standing still
  apptest::ExpectQuitEndedTheRun(out, ": the fighter quits; the world ends the game.", "Arena: the world is running.",
                                 w.steps, 600);
}

// The fighter struck down: he is shown on the floor for two seconds, then
// the result; Z on "Play again" starts the world script afresh, the
// fighter whole where he began, and the new fight goes on to the close.
TEST(ArenaEnding, ALossShowsTheFighterDownThenPlayAgainStartsAFreshFight) {
  ArenaRun run("keyboard\n"
               "at 520 0 key 44 down\nat 522 0 key 44 up\n"
               "at 1000 close\n",
               StrikeDownTheFighter);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists("RuntimeError.txt"));
  const std::string& out = run.out;
  EXPECT_NE(out.find(": DEFEAT. The fighter is down. Score 0: 0 of 6 balls destroyed in 0:05."), std::string::npos)
      << out;
  const ArenaWatch& w = run.watch;
  EXPECT_TRUE(apptest::Shown(w.windowTexts, "DEFEAT\nThe fighter is down.\nScore 0: 0 of 6 balls destroyed in 0:05."))
      << out;
  EXPECT_NE(out.find(": the fighter fights again."), std::string::npos) << out;
  EXPECT_EQ(Count(out, "Arena: the world is running."), 2u) << out;
  EXPECT_GE(w.steps, 990);
  ASSERT_FALSE(w.hp.empty());
  EXPECT_EQ(w.hp.back(), 16);
  EXPECT_NEAR(w.position.back().z, 12.0f, 0.5f);
  EXPECT_EQ(Count(out, "DEFEAT"), 1u) << out;
}


// The input for a fight: the fighter walks straight at the nearest ball
// (Ball1, seven units ahead with the camera behind the fighter) and stops
// a stride short of it, jumps high (the jump button held past 11 steps)
// and strikes from the air, and from its landing on strikes once every 18
// steps: a landing cut, then strokes of the chain. Frames are the main
// loop's; the keys are those of the keyboard's default map.
std::string FightDrive() {
  std::string drive = "keyboard\n";
  drive += Key(60, kKeyUp, true) + Key(106, kKeyUp, false);
  drive += Key(115, kKeyJump, true) + Key(130, kKeyJump, false);
  drive += Key(140, kKeyAttack, true) + Key(142, kKeyAttack, false);
  for (int f = 185; f < 800; f += 18) drive += Key(f, kKeyAttack, true) + Key(f + 2, kKeyAttack, false);
  drive += "at 900 close\n";
  return drive;
}

// Ball1 held at its place until the fighter has landed beside it (a ball
// wanders off in its first seconds); from then on the fight is the
// behaviours' own.
void HoldBall1UntilTheFight(world::GameWorld& world, int step) {
  if (step < 180) HoldBall(Labelled(world, "Ball1"));
}

// The fighter, driven by the keys, walks to Ball1, jumps, and strikes it
// again and again until it is destroyed; the world script reports each
// strike; the actor's model plays the sets of each move; no value ever
// turns non-finite.
TEST(ArenaGame, TheFighterWalksToTheNearestBallJumpsAndStrikesItDown) {
  ArenaRun run(FightDrive(), HoldBall1UntilTheFight);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(test::ReadFile("CompileError.txt"), "");
  EXPECT_FALSE(std::filesystem::exists("RuntimeError.txt"));
  const ArenaWatch& w = run.watch;
  EXPECT_EQ(w.badSteps, 0) << w.firstBad;
  ASSERT_GE(w.position.size(), 800u);
  // Straight toward Ball1 at (0, 0.5, 5), stopping short of it.
  EXPECT_NEAR(w.position[110].x, 0.0f, 0.2f);
  EXPECT_LT(w.position[110].z, 7.0f);
  EXPECT_GT(w.position[110].z, 5.8f);
  // Off the ground in the jump, and down again.
  float highest = 0;
  for (size_t i = 110; i < 180; i++) highest = std::fmax(highest, w.position[i].y);
  EXPECT_GT(highest, 2.0f);
  EXPECT_NEAR(w.position[200].y, 0.0f, 0.05f);
  // The sets of the walk, the jump, the air stroke, the landing and the
  // strokes on the ground.
  std::string played;
  for (const std::string& set : w.played) played += set + " ";
  for (const char* set : {"AnimationSet_pose", "AnimationSet_run", "AnimationSet_jump", "AnimationSet_at7",
                          "AnimationSet_td_a", "AnimationSet_at1"})
    EXPECT_EQ(w.played.count(set), 1u) << set << " (played: " << played << ")";
  // The strokes landed, one at a time, until the ball was gone.
  const std::string& out = run.out;
  size_t first = out.find(": the ball Ball1 was struck: HP 3 -> 2.");
  size_t second = out.find(": the ball Ball1 was struck: HP 2 -> 1.");
  size_t gone = out.find(": the ball Ball1 was destroyed (1 of 6).");
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos) << out;
  ASSERT_NE(gone, std::string::npos) << out;
  EXPECT_LT(first, second);
  EXPECT_LT(second, gone);
}

// The arena is deterministic: the same input file plays the same fight,
// step for step (the fighter's path and HP, every ball's report), with the
// balls left to their own wandering from the first step.
TEST(ArenaGame, TheSameInputPlaysTheSameFight) {
  std::vector<core::Vec3> path[2];
  std::vector<int> hp[2];
  std::string out[2];
  for (int i = 0; i < 2; i++) {
    ArenaRun run(FightDrive());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.watch.badSteps, 0) << run.watch.firstBad;
    path[i] = run.watch.position;
    hp[i] = run.watch.hp;
    out[i] = run.out;
  }
  ASSERT_GE(path[0].size(), 800u);
  ASSERT_EQ(path[0].size(), path[1].size());
  for (size_t n = 0; n < path[0].size(); n++) {
    ASSERT_EQ(path[0][n].x, path[1][n].x) << "step " << n;
    ASSERT_EQ(path[0][n].y, path[1][n].y) << "step " << n;
    ASSERT_EQ(path[0][n].z, path[1][n].z) << "step " << n;
  }
  EXPECT_EQ(hp[0], hp[1]);
  EXPECT_EQ(out[0], out[1]);
}

// [SECTION] A recorded fight replayed under another camera

// The fight's input: the fighter walks at Ball1, jumps and strikes, then
// walks right, back and left and strikes again. The stick moves it
// relative to the camera's eye, so the camera decides the path.
std::string TurningFightDrive() {
  std::string drive = "keyboard\n";
  drive += Key(60, kKeyUp, true) + Key(100, kKeyUp, false);
  drive += Key(110, kKeyJump, true) + Key(125, kKeyJump, false);
  drive += Key(135, kKeyAttack, true) + Key(137, kKeyAttack, false);
  drive += Key(180, kKeyRight, true) + Key(220, kKeyRight, false);
  drive += Key(230, kKeyDown, true) + Key(230, kKeyLeft, true) + Key(270, kKeyDown, false);
  drive += Key(300, kKeyLeft, false);
  for (int f = 310; f < 360; f += 18) drive += Key(f, kKeyAttack, true) + Key(f + 2, kKeyAttack, false);
  drive += "at 2000 close\n";
  return drive;
}

// What the hook saw in the recorded run (0) and in its replay (1), by the
// step within the run.
struct TwoRuns {
  static constexpr int kSteps = 420;  // the recorded run's length
  std::vector<core::Vec3> path[2];
  std::vector<int> hp[2];
  std::set<int> modes[2];  // the camera modes each run showed
};
TwoRuns* gTwoRuns = nullptr;

// The recorded run is shown from behind the fighter and its replay in
// fly-by (and whatever the director picks after it), over the world
// script's own camera. The recorded run ends with a replay request after
// kSteps steps, the replay with the end of the game after as many.
void RecordBehindReplayInFlyBy(world::GameWorld& world, int step) {
  TwoRuns& r = *gTwoRuns;
  const int run = world.playback ? 1 : 0;
  const int wanted = run == 0 ? 1 : 2;
  if (world.camera.mode == 30 || (run == 0 && world.camera.mode != wanted)) world::SetCameraMode(world, wanted);
  r.modes[run].insert(world.camera.mode);
  if (units::UnitRecord* hero = Labelled(world, "Hero")) {
    r.path[run].push_back(hero->GetObjectWorldPosition());
    r.hp[run].push_back(hero->hp);
  }
  if (step == TwoRuns::kSteps && run == 0) {
    world.SetNextUnitDataPath("*");
    world.RequestFinish();
  }
  if (step == 2 * TwoRuns::kSteps && run == 1) {
    world.ClearStartFiles();
    world.RequestFinish();
  }
}

// A recorded fight replays to the same fighter path, HP and script output,
// step by step, though the replay shows it from another camera than the
// one the fighter was steered by.
TEST(ArenaGame, ARecordedFightReplaysTheSameUnderAnotherCamera) {
  TwoRuns runs;
  gTwoRuns = &runs;
  ArenaRun run(TurningFightDrive(), RecordBehindReplayInFlyBy);
  gTwoRuns = nullptr;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.watch.badSteps, 0) << run.watch.firstBad;
  EXPECT_FALSE(std::filesystem::exists("RuntimeError.txt"));
  ASSERT_EQ(run.watch.steps, 2 * TwoRuns::kSteps);
  EXPECT_EQ(runs.modes[0], std::set<int>{1});
  EXPECT_EQ(runs.modes[1].count(1), 0u);
  EXPECT_EQ(runs.modes[1].count(2), 1u);

  // The fighter went somewhere, and turned on the way.
  const std::vector<core::Vec3>& path = runs.path[0];
  ASSERT_GE(path.size(), 400u);
  float spread = 0;
  for (const core::Vec3& p : path) spread = std::fmax(spread, std::fabs(p.x - path.front().x));
  EXPECT_GT(spread, 1.0f);

  ASSERT_EQ(runs.path[1].size(), path.size());
  for (size_t n = 0; n < path.size(); n++) {
    ASSERT_EQ(runs.path[1][n].x, path[n].x) << "step " << n;
    ASSERT_EQ(runs.path[1][n].y, path[n].y) << "step " << n;
    ASSERT_EQ(runs.path[1][n].z, path[n].z) << "step " << n;
  }
  EXPECT_EQ(runs.hp[1], runs.hp[0]);

  // The world script's lines: the recorded run's, then the replay's.
  const std::string& out = run.out;
  const std::string start = "Arena: the world is running.";
  size_t first = out.find(start);
  ASSERT_NE(first, std::string::npos) << out;
  size_t second = out.find(start, first + 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_EQ(out.substr(second), out.substr(first, second - first));
}

}  // namespace
