// scene_placement_fuzz.cpp -- reads arbitrary bytes as a placement file
// (".plc") through the scene loader (LoadUnitPlacementFile: the wrapper
// compile and the record reader), writes the records as the editor saves
// them, reads that file back and writes it again: the two written texts
// must be the same.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTKW4_FUZZ=ON -DTKW4_TESTS=OFF \
//       && cmake --build build-fuzz --target tkw4-fuzz-scene_placement
//   build-fuzz/tkw4-fuzz-scene_placement -max_total_time=600 CORPUS fuzz/corpus/scene_placement

#include <string>

#include "scene_fuzz_support.h"

namespace {

// The unit types the sample games' placements name.
const char* kMaster = R"({
  FALCON:{NAME:"Falcon",TYPE:"PLANE"}, RAVEN:{NAME:"Raven",TYPE:"PLANE"}, HORNET:{NAME:"Hornet"},
  TANK:{NAME:"Tank"}, AAGUN:{NAME:"Gun"}, CORVETTE:{NAME:"Corvette"}, HERO:{NAME:"Hero"},
  BALL:{}, BALL_ELECTRIC:{}, BALL_EVIL:{}, BALL_SILVER:{}, BALL_SPEED:{}
})";

bool LoadMaster() {
  using namespace scenefuzz;
  world::GameWorld& world = World();
  WriteFile("unit_master.txt", kMaster);
  const script::CScriptArray* master = CompileDataFile(world, "__fuzz_unit_master", "unit_master.txt");
  Check(master && world::load_unit_master(world, master) == 1);
  return true;
}

std::string Written(world::GameWorld& world) {
  std::string text;
  scenefuzz::Check(units::BuildUnitPlacementText(*world.unitDatabase, &text));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scenefuzz;
  static bool ready = LoadMaster();
  (void)ready;
  world::GameWorld& world = World();
  CheckRoundTrip(
      data, size, ".plc",
      [&](const char* path) {
        EmptyEngine(world);
        world::FreeSceneRecords(world);
        return world::LoadUnitPlacementFile(world, path, 0, nullptr) == 1;
      },
      [&] { return Written(world); });
  return 0;
}
