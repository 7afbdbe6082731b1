// scene_map_master_fuzz.cpp -- reads arbitrary bytes as a map master, the
// way a game reads one (the file compiled as the value of one extern
// object), places its first definitions with their children (rings of
// definitions and crowded placements included), lists them, writes the
// placed objects as a terrain and reads that terrain back.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTKW4_FUZZ=ON -DTKW4_TESTS=OFF \
//       && cmake --build build-fuzz --target tkw4-fuzz-scene_map_master
//   build-fuzz/tkw4-fuzz-scene_map_master -max_total_time=600 CORPUS fuzz/corpus/scene_map_master

#include <string>
#include <vector>

#include "scene_fuzz_support.h"

namespace {

constexpr int kDefinitionsPlaced = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scenefuzz;
  world::GameWorld& world = World();
  EmptyEngine(world);
  WriteFile("map_master.txt", std::string(reinterpret_cast<const char*>(data), size));
  const script::CScriptArray* master = CompileDataFile(world, "__fuzz_map_master", "map_master.txt");
  if (!master) return 0;
  Check(world::load_map_master(world, master) == 1);

  // The first definitions placed, each a bounded number of objects.
  int placed = 0;
  for (auto& definition : world.map->definitions) {
    if (!definition || placed == kDefinitionsPlaced) continue;
    int before = world::CountMapObjects(world);
    Check(world::CreateMapObject(world, {float(placed), 0, 0}, {0, 0.5f, 0}, definition.get()) != nullptr);
    int made = world::CountMapObjects(world) - before;
    Check(made >= 1 && made <= world::kMostObjectsPerPlacement);
    placed++;
  }
  world::BuildSpatialTree(world);
  int bytes = world::ListMapDefinitionNames(world, nullptr);
  std::vector<char> names(size_t(bytes) + 1, 1);
  Check(world::ListMapDefinitionNames(world, names.data()) == bytes && names[size_t(bytes) - 1] == 0);
  world::RayCastMapObjects(world, {-10, 5, -10}, {10, -5, 10}, world::kMapFilterGround | world::kMapFilterOthers,
                           nullptr, nullptr);

  // What was placed is written as a terrain that reads back.
  std::string terrain = world::BuildMapFileText(world);
  WriteFile("placed.map", terrain);
  EmptyEngine(world);
  Check(world::LoadTerrainFile(world, "placed.map", 0, nullptr) == 1);
  return 0;
}
