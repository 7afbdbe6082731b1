// scene_terrain_fuzz.cpp -- reads arbitrary bytes as a terrain file (".map")
// through the scene loader (LoadTerrainFile: the wrapper compile and the
// placement of the objects with their children), writes the placed objects
// as the editor saves them, reads that file back and writes it again: the
// two written texts must be the same.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTKW4_FUZZ=ON -DTKW4_TESTS=OFF \
//       && cmake --build build-fuzz --target tkw4-fuzz-scene_terrain
//   build-fuzz/tkw4-fuzz-scene_terrain -max_total_time=600 CORPUS fuzz/corpus/scene_terrain

#include <string>

#include "scene_fuzz_support.h"

namespace {

// The definitions of the sample games' terrains, with children, aliases,
// aero lights and one that names itself.
const char* kMaster = R"({
  HORIZON:{SCALE:{x:100,y:1,z:100},ATTRIBUTE:["GROUND","UNLISTED"]},
  GROUND:{ATTRIBUTE:["GROUND"]},
  RUNWAY:{ALIAS:"Runway",ATTRIBUTE:["GROUND","LANDING"],AERO_LIGHT:[{POS:{x:0,y:1,z:0},TYPE:0}],
          CHILD:[{ID:"TOWER",POS:{x:20,y:0,z:0},ROT:{y:90}}]},
  TOWER:{ALIAS:"tower",CHILD:[{ID:"HOUSE",POS:{x:2}}]},
  HANGAR:{CONNECTION_POS:[{x:1,y:0,z:0}]},
  HOUSE:{},
  TREE:{SCALE:{x:1.5,y:1.5,z:1.5}},
  SEA:{ATTRIBUTE:["WATER","GROUND"]},
  FLOOR:{ATTRIBUTE:["GROUND"]},
  WALLS:{},
  PILLAR:{CHILD:[{ID:"PILLAR",POS:{y:4}}]},
  DAIS:{ALIAS:"Dais"},
  HILLS:{ATTRIBUTE:["GROUND","MEMORY"]}
})";

bool LoadMaster() {
  using namespace scenefuzz;
  world::GameWorld& world = World();
  WriteFile("map_master.txt", kMaster);
  const script::CScriptArray* master = CompileDataFile(world, "__fuzz_map_master", "map_master.txt");
  Check(master && world::load_map_master(world, master) == 1);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scenefuzz;
  static bool ready = LoadMaster();
  (void)ready;
  world::GameWorld& world = World();
  CheckRoundTrip(
      data, size, ".map",
      [&](const char* path) {
        EmptyEngine(world);
        return world::LoadTerrainFile(world, path, 0, nullptr) == 1;
      },
      [&] { return world::BuildMapFileText(world); });
  return 0;
}
