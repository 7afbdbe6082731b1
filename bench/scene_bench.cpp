// scene_bench.cpp -- loading large scenes (a small driver, one core): a
// placement file of N units read through the wrapper compile and placed by
// put_group, and a terrain file of N map objects read and placed.
//
//   tkw4-bench-scene [units N] [map N]     (default: units 20000, map 20000)
//
// Prints the seconds of each stage (compile and records, placing), the unit
// slots the pool grew to, the units placed and refused, and the process's
// peak resident memory. Run it under `/usr/bin/time -v` for the same figure
// from outside. Needs no device; writes its files to a fresh folder under
// /tmp and removes them.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_support.h"
#include "core/core_public.h"
#include "platform/platform_public.h"
#include "world/world_local.h"
#include "world/world_scene_files.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

long PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// Four kinds: two plain, a tank with a turret child, a gun site with two
// turrets.
const char* kMaster =
    "{\r\n"
    " PLANE:{NAME:\"Plane\",TYPE:\"PLANE\",DEFENSE:100},\r\n"
    " SHIP:{NAME:\"Ship\",TYPE:\"SHIP\",DEFENSE:500},\r\n"
    " TURRET:{NAME:\"Turret\",ATTRIBUTE:[\"UNLISTED\"]},\r\n"
    " TANK:{NAME:\"Tank\",DEFENSE:200,CHILD:[{ID:\"TURRET\",POS:{x:0,y:2,z:0}}]},\r\n"
    " SITE:{NAME:\"Site\",CHILD:[{ID:\"TURRET\",POS:{x:-3,y:0,z:0}},{ID:\"TURRET\",POS:{x:3,y:0,z:0}}]}\r\n"
    "}\r\n";

// N placements in the written form: one in ten a tank, one in twenty a gun
// site, the rest planes and ships of two teams.
std::string Placements(int n) {
  std::string text = "[\r\n";
  char line[256];
  for (int i = 0; i < n; i++) {
    const char* id = i % 20 == 0 ? "SITE" : i % 10 == 0 ? "TANK" : i % 2 ? "PLANE" : "SHIP";
    std::snprintf(line, sizeof line,
                  "\t{\r\n\t\tID:\"%s\",\r\n\t\tGROUP:\"G%d\",\r\n\t\tPOS:{\r\n\t\t\tx:%d.000000,\r\n\t\t\ty:0.000000,"
                  "\r\n\t\t\tz:%d.000000\r\n\t\t},\r\n\t\tLABEL:\"U%d\",\r\n\t\tTEAM:\"%s\",\r\n\t\tLEVEL:2\r\n\t}%s\r\n",
                  id, i % 8, (i % 300) * 10, (i / 300) * 10, i, i % 2 ? "RED" : "BLUE", i + 1 < n ? "," : "");
    text += line;
  }
  return text + "]\r\n";
}

const char* kMapMaster = "{GROUND:{ATTRIBUTE:[\"GROUND\"]},HUT:{ALIAS:\"Hut\"},TOWER:{}}\r\n";

std::string Terrain(int n) {
  std::string text = "[\r\n";
  char line[160];
  for (int i = 0; i < n; i++) {
    const char* id = i % 3 == 0 ? "GROUND" : i % 3 == 1 ? "HUT" : "TOWER";
    std::snprintf(line, sizeof line, "\t{\r\n\t\tID:\"%s\",\r\n\t\tPOS:{\r\n\t\t\tx:%d.000000,\r\n\t\t\ty:0.000000,"
                  "\r\n\t\t\tz:%d.000000\r\n\t\t}\r\n\t}%s\r\n",
                  id, (i % 300) * 20, (i / 300) * 20, i + 1 < n ? "," : "");
    text += line;
  }
  return text + "]\r\n";
}

// A master object compiled from a file of the folder.
const script::CScriptArray* Compile(world::GameWorld& world, const char* global, const char* file) {
  script::ScriptEngine& se = world.scriptEngine;
  std::string text = std::string("extern object ") + global + "=\r\n#include \"" + file + "\"\r\n;\r\n";
  if (se.LoadScriptMemory(text.c_str(), global) != 1) {
    std::fprintf(stderr, "%s does not compile:\n%s\n", file, se.GetErrorListText().c_str());
    std::exit(1);
  }
  return script::FollowRefer(se.FindGlobal(global))->data.array;
}

// The pool alone grown to the slots a placement took: the share of the
// load that is making slot records and their sprites.
void RunPool(int slots) {
  world::GameWorld world;
  auto t0 = Clock::now();
  while (world::CountUnitSlots(world) < slots && world::GrowUnitPool(world)) {
  }
  auto t1 = Clock::now();
  std::printf("  of which growing the pool to %d slots alone: %.3f s\n", world::CountUnitSlots(world),
              Seconds(t0, t1));
}

// The slots the pool grew to.
int RunUnits(int n) {
  world::GameWorld world;
  core::LogSystem log("system.log", core::kLogInfo);
  world.log = &log;
  bench::WriteFile("unit_master.txt", kMaster);
  world::load_unit_master(world, Compile(world, "__bench_master", "unit_master.txt"));
  bench::WriteFile("scene.plc", Placements(n));

  auto t0 = Clock::now();
  int read = world::LoadUnitPlacementFile(world, "scene.plc", 0, nullptr);
  auto t1 = Clock::now();
  int placed = world::put_group(world, nullptr, world::kSceneTextureFlags, 1);
  auto t2 = Clock::now();
  int records = 0;
  for (const units::PlacementRecord* r : world.unitDatabase->placements) records += r != nullptr;
  std::printf("placement of %d units: read %d, %d records, %.3f s compiling and reading\n", n, read, records,
              Seconds(t0, t1));
  std::printf("  put_group: %d units placed in %.3f s; %d unit slots; total %.3f s\n", placed, Seconds(t1, t2),
              world::CountUnitSlots(world), Seconds(t0, t2));
  std::printf("  peak resident memory so far: %ld MB\n", PeakMegabytes());
  // The same load again into the pool grown by the first: the load's own
  // work, without making the slot records.
  world.ResetWorld();
  auto t3 = Clock::now();
  world::LoadUnitPlacementFile(world, "scene.plc", 0, nullptr);
  int again = world::put_group(world, nullptr, world::kSceneTextureFlags, 1);
  auto t4 = Clock::now();
  std::printf("  again after a reset (the pool already grown): %d units in %.3f s\n", again, Seconds(t3, t4));
  return world::CountUnitSlots(world);
}

void RunMap(int n) {
  world::GameWorld world;
  core::LogSystem log("system.log", core::kLogInfo);
  world.log = &log;
  bench::WriteFile("map_master.txt", kMapMaster);
  world::load_map_master(world, Compile(world, "__bench_maps", "map_master.txt"));
  bench::WriteFile("scene.map", Terrain(n));
  auto t0 = Clock::now();
  int read = world::LoadTerrainFile(world, "scene.map", 0, nullptr);
  auto t1 = Clock::now();
  std::printf("terrain of %d objects: read %d, %d placed in %.3f s\n", n, read, world::CountMapObjects(world),
              Seconds(t0, t1));
  std::printf("  peak resident memory so far: %ld MB\n", PeakMegabytes());
}

}  // namespace

int main(int argc, char** argv) {
  int units = -1, objects = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string what = argv[i];
    if (what == "units") units = std::atoi(argv[i + 1]);
    else if (what == "map") objects = std::atoi(argv[i + 1]);
  }
  if (units < 0 && objects < 0) units = objects = 20000;

  char folder[] = "/tmp/tkw4-scene-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) {
    std::fprintf(stderr, "no work folder\n");
    return 1;
  }
  if (units >= 0) RunPool(RunUnits(units));
  if (objects >= 0) RunMap(objects);
  std::string clean = std::string("rm -rf ") + folder;
  if (chdir("/") != 0 || std::system(clean.c_str()) != 0) std::fprintf(stderr, "left %s\n", folder);
  return 0;
}
