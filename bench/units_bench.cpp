// units_bench.cpp -- one fixed world step of 1,000 or 10,000 units (a small
// driver, one core). Four worlds: units on looping paths drawn as surfaces
// (state 800: curve walk, REACH at every point passed, facing; no ground
// fit) and with a model (ground fit: probe rays under the unit each step),
// every unit taking its update and, labelled, the world's NEAR trigger run,
// as the world step does; aircraft of two teams flying free under the
// aircraft behaviour and the flight model (targeting once a second, the
// state machine, obstacle probes every 16 steps, steering, lock-on, guns);
// and aircraft of two teams in combat: types of the unit master with the
// sample fighter's model, a HUD name and a gun, so targeting finds
// candidates and the guns fire. The aircraft keep their density: 250 apart
// on a square whatever their count. Each step ends with the frame's sweep
// of the units marked deleted (the shots that hit or ran out of range).
//
//   tkw4-bench-units                  every world at 1,000 and 10,000
//   tkw4-bench-units WORLD [COUNT [WARM [STEPS]]]  one world (surfaces,
//                                     ground, free, combat; `flying` is
//                                     `free`), WARM steps before the timing
//                                     (120); STEPS timed steps exactly, then
//                                     the world's state as a hash (two builds
//                                     compared side by side)
//
// Prints milliseconds per step, steps per second, nanoseconds per unit and
// the memory per unit (the record and what it holds on the heap). Each world
// steps until a few seconds of cpu have passed. Needs no device.

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "script/script_public.h"
#include "units/units_local.h"
#include "units/units_projectile.h"
#include "world/world_public.h"
#include "units/units_record.h"

namespace {

using Clock = std::chrono::steady_clock;
using units::UnitRecord;
using units::Vec3;

constexpr int kLoops = 10;
// Path-following units come in sets of a thousand, each on its own ten
// loops 1,500 apart, so 10,000 of them keep the density of 1,000.
constexpr int kUnitsPerLoopSet = 1000;
constexpr float kLoopSetSpacing = 1500.0f;
constexpr int kPointsPerLoop = 16;  // on-curve and control points alternating
constexpr int kDefaultWarmSteps = 120;
constexpr int kMostTimedSteps = 3000;
constexpr int kLeastTimedSteps = 20;
constexpr double kTimedCpuSeconds = 4.0;
constexpr int kTriggerNear = 11;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

size_t HeapInUse() { return mallinfo2().uordblks; }

// A box of side 2 (12 triangles).
std::string Box() {
  return "xof 0303txt 0032\nMesh {\n8;\n-1;-1;-1;,1;-1;-1;,1;1;-1;,-1;1;-1;,-1;-1;1;,1;-1;1;,1;1;1;,-1;1;1;;\n"
         "6;\n4;0,1,2,3;,4;7,6,5,4;,4;0,4,5,1;,4;1,5,6,2;,4;2,6,7,3;,4;3,7,4,0;;\n}\n";
}

// Fighters of two sides with a twin gun: the sample fighter's model, a HUD
// name, ranges that reach the neighbours.
const char* kFighters = R"({
  FIGHTER_BLUE:{NAME:"Blue fighter",TYPE:"PLANE",MODEL_FILE:"Demo\\Unit\\plane.x",SCALE:{x:2.4,y:2.4,z:2.4},
    HUD_NAME_FILE:"Demo\\Unit\\tag_blue.bmp",MODE:1,DEFENSE:300,SPEED:1.5,POWER:1.0,WEIGHT:12.0,STABILITY:3.0,
    MOBILITY:{pitch:70.0,yaw:20.0,roll:150.0},HEAD_POS:{x:0.0,y:1.0,z:4.0},
    RANGE:[1500,1500,1500,1500],LOCK_ON:[0.5,0.5,0.5,0.5],
    GUN_ID:["SHELL20"],GUN_POS:[{x:-1.2,y:-0.3,z:3.0},{x:1.2,y:-0.3,z:3.0}],GUN_CYCLE:8,GUN_PRECISION:0.02,
    GUN_DAMAGE:[10,10,10,6]},
  FIGHTER_RED:{NAME:"Red fighter",TYPE:"PLANE",MODEL_FILE:"Demo\\Unit\\plane.x",SCALE:{x:2.4,y:2.4,z:2.4},
    HUD_NAME_FILE:"Demo\\Unit\\tag_red.bmp",MODE:1,DEFENSE:300,SPEED:1.5,POWER:1.0,WEIGHT:12.0,STABILITY:3.0,
    MOBILITY:{pitch:70.0,yaw:20.0,roll:150.0},HEAD_POS:{x:0.0,y:1.0,z:4.0},
    RANGE:[1500,1500,1500,1500],LOCK_ON:[0.5,0.5,0.5,0.5],
    GUN_ID:["SHELL20"],GUN_POS:[{x:-1.2,y:-0.3,z:3.0},{x:1.2,y:-0.3,z:3.0}],GUN_CYCLE:8,GUN_PRECISION:0.02,
    GUN_DAMAGE:[10,10,10,6]},
  SHELL20:{NAME:"20 mm gun shot",TYPE:"GUN",MODEL_FILE:"Demo\\Unit\\tracer.x",SPEED:30.0,
    DAMAGE:[-1,-1,-1,-1],RANGE:[1200,1200,1200,1200],ATTRIBUTE:["WEAPON","UNLISTED"]}
})";

enum class Kind { Surfaces, Ground, Free, Combat };

// The unit master compiled into a value the database reads.
const script::CScriptArray* CompileMaster(script::ScriptEngine& se, const char* text) {
  se.ResetScriptEngine(nullptr, nullptr);
  std::string source = std::string("extern object __bench_master=\r\n") + text + "\r\n;\r\n";
  if (se.LoadScriptMemory(source.c_str(), "master.txt") != 1) {
    std::fprintf(stderr, "the master does not compile:\n%s\n", se.GetErrorListText().c_str());
    std::exit(1);
  }
  script::CScriptValue* v = se.FindGlobal("__bench_master");
  return v && v->type == script::kValueCompound ? v->data.array : nullptr;
}

struct Scene {
  world::GameWorld world;
  units::PathPointPool pool;
  render::TextureHolder surface;
  render::CMesh model;
  units::UnitType type;
  std::vector<units::PathPoint*> heads;
  std::vector<std::unique_ptr<UnitRecord>> own;
  std::vector<UnitRecord*> units;
  size_t bytesPerUnit = 0;
  bool inWorld = false;
  int count = 0;

  Scene(render::GraphicsSystem* gs, Kind kind, int n) : count(n) {
    const bool flying = kind == Kind::Free || kind == Kind::Combat;
    units::UnitType* sides[2] = {&type, &type};
    if (kind == Kind::Combat) {
      world.graphics = gs;
      world.unitDatabase->graphics = gs;
      script::ScriptEngine se;
      if (units::ReadUnitMaster(*world.unitDatabase, CompileMaster(se, kFighters)) != 1) {
        std::fprintf(stderr, "the fighters' master is not read\n");
        std::exit(1);
      }
      sides[0] = units::FindUnitTypeByKey(*world.unitDatabase, "FIGHTER_RED");
      sides[1] = units::FindUnitTypeByKey(*world.unitDatabase, "FIGHTER_BLUE");
      if (!sides[0] || !sides[1]) {
        std::fprintf(stderr, "the fighters' types are missing\n");
        std::exit(1);
      }
    }
    const int columns = int(std::ceil(std::sqrt(double(n))));
    type.typeValue = flying ? units::kTypePlane : units::kTypeVehicle;
    if (flying) {
      type.power = 1.0f;
      type.stability = 3.0f;
      type.weight = 12.0f;
      type.mobility = {1.5707963f, 0.34906584f, 3.1415926f};
      type.mode = 1;
      for (int c = 0; c < 4; c++) type.range[c] = 1500;
      type.defense = 300;
    }
    // Ten closed loops of radius 200 to 650 around the origin, and for
    // each further thousand path followers ten more around another centre.
    const int loopSets = flying ? 1 : (n + kUnitsPerLoopSet - 1) / kUnitsPerLoopSet;
    const int setColumns = int(std::ceil(std::sqrt(double(loopSets))));
    auto setCentre = [&](int set) {
      return Vec3{float(set % setColumns) * kLoopSetSpacing, 0, float(set / setColumns) * kLoopSetSpacing};
    };
    int id = 1;
    for (int loop = 0; loop < kLoops * loopSets; loop++) {
      float radius = 200.0f + 50.0f * float(loop % kLoops);
      Vec3 centre = setCentre(loop / kLoops);
      units::PathPoint* first = nullptr;
      units::PathPoint* prev = nullptr;
      for (int i = 0; i < kPointsPerLoop; i++) {
        units::PathPoint* p = units::NewPathPoint(pool, id++, 1, 1, 1);
        float a = 6.2831853f * float(i) / float(kPointsPerLoop);
        units::SetPathPointPosition(*p, centre.x + radius * std::cos(a), 10, centre.z + radius * std::sin(a));
        units::SetPathPointOnCurve(*p, i % 2);
        if (prev) {
          units::SetNextPathPoint(*prev, p);
          units::SetPrevPathPoint(*p, prev);
        } else {
          first = p;
        }
        prev = p;
      }
      units::SetNextPathPoint(*prev, first);
      units::SetPrevPathPoint(*first, prev);
      heads.push_back(first);
    }
    if (kind == Kind::Ground) model.BuildMeshFromX(*gs, Box().data(), int(Box().size()), 0);

    // The records made in the world's store count as heap too.
    auto inUse = [&] { return HeapInUse() + units::UnitRecordStoreBytes(world.unitRecords); };
    size_t before = inUse();
    for (int i = 0; i < n; i++) {
      // Placed through the world's pool when it has one; else the bench
      // keeps the records itself and steps them as the world step does.
      // Aircraft: two teams 250 apart on a square (8 by 8 km for 1,000)
      // at 300 to 1,300 high.
      float half = float(columns) * 125.0f;
      Vec3 at = flying ? Vec3{float(i % columns) * 250.0f - half, 300.0f + float(i % 11) * 100.0f,
                              float(i / columns) * 250.0f - half}
                       : setCentre(i / kUnitsPerLoopSet);
      UnitRecord* unit = Record(world::PutUnit(world, flying && i % 2 ? "blue" : "red", sides[i % 2], 5, i % 2 ? "convoy" : "",
                                  kind == Kind::Combat ? world::kPutNotPlayer : 0, at, {0, float(i % 8) * 0.785f, 0}, nullptr));
      if (!unit) {
        own.push_back(std::make_unique<UnitRecord>());
        unit = own.back().get();
        unit->unitId = i + 1;
        unit->type = &type;
        units::SetUnitLabel(*unit, i % 2 ? "convoy" : "");
        units::SetUnitTeam(*unit, "red");
      }
      if (kind == Kind::Combat && !unit->model) {
        std::fprintf(stderr, "the fighters have no model (Demo/Unit not found)\n");
        std::exit(1);
      }
      if (kind == Kind::Ground) unit->SetObjectModel(&model);
      else if (kind != Kind::Combat) unit->surface = &surface;
      if (flying) {
        unit->hp = unit->maxHp = 300;
        units::SetUnitState(*unit, units::kUnitStateIdle, 0);
        unit->velocity = units::Mul(unit->GetObjectWorldFront(), 1.2f);
        units.push_back(unit);
        continue;
      }
      const int inSet = i % kUnitsPerLoopSet;
      units::PathPoint* p = heads[size_t((i / kUnitsPerLoopSet) * kLoops + inSet % kLoops)];
      for (int k = 0; k < (inSet / kLoops) % kPointsPerLoop; k++) p = p->next;
      units::SetUnitPath(*unit, p, 0);
      units::SetUnitState(*unit, units::kUnitStateFollowPath, 0);
      unit->velocity = {0, 0, 0.5f + 0.01f * float(i % 50)};
      units.push_back(unit);
    }
    bytesPerUnit = (inUse() - before) / size_t(n);
    inWorld = own.empty();
  }

  // One world step (the world's own when it holds the units), then the
  // frame's sweep of the units marked deleted: spent shots leave the pool
  // as they do in the game, instead of piling up and stepping on.
  void Step() {
    if (inWorld) {
      const int slots = world::CountUnitSlots(world);
      world.StepWorld();
      world::ReleaseMarkedUnits(world, slots);
      return;
    }
    for (UnitRecord* unit : units) {
      if (!units::UpdateUnit(world, *unit)) continue;
      if (unit->label.Get()[0]) world::RunPathTriggers(world, kTriggerNear, unit, unit);
    }
  }
};

// The world's state after the run, by its bits: every live slot's place,
// speed and hit points (two builds that step alike print the same).
uint64_t WorldHash(world::GameWorld& world) {
  core::StateHash h;
  for (int slot = 1; slot < world::CountUnitSlots(world); slot++) {
    UnitRecord* u = units::Record(world::GetUnitAt(world, slot));
    if (!u) continue;
    h.Mix(slot);
    h.Mix(u->GetObjectPosition());
    h.Mix(u->velocity);
    h.Mix(u->hp);
  }
  return h.value;
}

void Run(const char* title, render::GraphicsSystem* gs, Kind kind, int n, int warmSteps = kDefaultWarmSteps,
         int fixedSteps = 0) {
  Scene scene(gs, kind, n);
  Vec3 start = scene.units[0]->GetObjectPosition();
  for (int i = 0; i < warmSteps; i++) scene.Step();
  Vec3 warm = scene.units[0]->GetObjectPosition();
  double cpu0 = bench::CpuSeconds();
  Clock::time_point t0 = Clock::now();
  int steps = 0;
  while (fixedSteps > 0 ? steps < fixedSteps
                        : steps < kMostTimedSteps &&
                              (steps < kLeastTimedSteps || bench::CpuSeconds() - cpu0 < kTimedCpuSeconds)) {
    scene.Step();
    steps++;
  }
  double wall = Seconds(t0, Clock::now());
  double cpu = bench::CpuSeconds() - cpu0;
  double perStep = cpu / steps;
  int alive = 0;
  for (UnitRecord* unit : scene.units) alive += unit->type != nullptr && unit->hp > 0;
  std::printf("%s (%s)\n", title, scene.inWorld ? "the world's step over its pool" : "the units' loop of the world step");
  std::printf("  %d units, %d steps: %.4f ms per step (cpu), %.4f ms (wall), %.0f steps/s, %.0f ns per unit\n", n,
              steps, perStep * 1e3, wall / steps * 1e3, 1.0 / perStep, perStep / n * 1e9);
  std::printf("  unit moved from (%.1f, %.1f, %.1f) to (%.1f, %.1f, %.1f) in the warm-up; %d of %d alive, %d slots\n",
              start.x, start.y, start.z, warm.x, warm.y, warm.z, alive, n, world::CountUnitSlots(scene.world));
  if (fixedSteps > 0) std::printf("  state after the steps: %016llx\n", (unsigned long long)WorldHash(scene.world));
  std::printf("  memory per unit: %zu bytes on the heap (the record %zu, of it the display object %zu), a pool slot %zu\n",
              scene.bytesPerUnit, sizeof(UnitRecord), sizeof(render::DisplayObject), sizeof(UnitRecord*));
  std::fflush(stdout);
}

// A work folder that sees the sample game's unit folder (the fighters'
// models), removed at the end.
struct WorkFolder {
  char folder[64] = "/tmp/tkw4-units-bench-XXXXXX";
  WorkFolder() {
    const char* root = std::getenv("TKW4_SOURCE_DIR");
    std::string games = std::string(root ? root : TKW4_SOURCE_ROOT) + "/games/Demo";
    if (!mkdtemp(folder) || chdir(folder) != 0 || symlink(games.c_str(), "Demo") != 0) {
      std::fprintf(stderr, "no work folder\n");
      std::exit(1);
    }
  }
  ~WorkFolder() {
    std::string clean = std::string("rm -rf ") + folder;
    if (chdir("/") != 0 || std::system(clean.c_str()) != 0) std::fprintf(stderr, "left %s\n", folder);
  }
};

}  // namespace

int main(int argc, char** argv) {
  WorkFolder work;
  core::LogSystem log("system.log", core::kLogInfo);
  core::FilePackageTable packages;
  render::GraphicsSystem gs;  // no device: models load, textures do not
  gs.log = &log;
  gs.packages = &packages;
  struct World {
    const char* name;
    Kind kind;
    const char* title;
  };
  const World worlds[] = {
      {"surfaces", Kind::Surfaces, "units as surfaces (path following, no ground fit):"},
      {"ground", Kind::Ground, "units with a model (path following and ground-fit probes):"},
      {"free", Kind::Free, "aircraft flying free (aircraft behaviour and flight model):"},
      {"combat", Kind::Combat, "aircraft in combat (HUD names and guns: targets found, guns fired):"},
  };
  std::string only = argc > 1 ? argv[1] : "";
  if (only == "flying") only = "free";
  int count = argc > 2 ? std::atoi(argv[2]) : 0;
  int warm = argc > 3 ? std::atoi(argv[3]) : kDefaultWarmSteps;
  int fixed = argc > 4 ? std::atoi(argv[4]) : 0;
  if (count < 0 || count > 50000) {
    std::fprintf(stderr, "a count from 1 to 50000\n");
    return 1;
  }
  bool any = false;
  for (const World& w : worlds) {
    if (!only.empty() && only != w.name) continue;
    any = true;
    if (count > 0) {
      Run(w.title, &gs, w.kind, count, warm < 0 ? 0 : warm, fixed);
    } else {
      Run(w.title, &gs, w.kind, 1000);
      Run(w.title, &gs, w.kind, 10000);
    }
  }
  if (!any) {
    std::fprintf(stderr, "worlds: surfaces, ground, free, combat\n");
    return 1;
  }
  return 0;
}
