// scene_unit_master_fuzz.cpp -- reads arbitrary bytes as a unit master, the
// way a game reads one (the file compiled as the value of one extern object
// and handed to load_unit_master), into a database of its own, then looks
// its types up every way the engine does: by key, alias and name, by index,
// the listed names, the system types and the references between types.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTKW4_FUZZ=ON -DTKW4_TESTS=OFF \
//       && cmake --build build-fuzz --target tkw4-fuzz-scene_unit_master
//   build-fuzz/tkw4-fuzz-scene_unit_master -max_total_time=600 CORPUS fuzz/corpus/scene_unit_master

#include <string>
#include <vector>

#include "scene_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scenefuzz;
  world::GameWorld& world = World();
  EmptyEngine(world);
  WriteFile("unit_master.txt", std::string(reinterpret_cast<const char*>(data), size));
  const script::CScriptArray* master = CompileDataFile(world, "__fuzz_unit_master", "unit_master.txt");
  if (!master) return 0;

  // A database for this input alone: types live as long as their database.
  units::UnitDatabase database;
  units::UnitDatabase* own = world.unitDatabase;
  world.unitDatabase = &database;
  Check(world::load_unit_master(world, master) == 1);

  int count = units::GetUnitTypeCount(database);
  for (int i = 0; i < count; i++) {
    units::UnitType* type = units::GetUnitTypeByIndex(database, i);
    if (!type) continue;
    Check(units::FindUnitTypeByKey(database, type->key.c_str()) != nullptr);
    units::FindUnitTypeByAlias(database, type->alias.c_str());
    units::FindUnitTypeByName(database, type->name.c_str());
    // References point into this database.
    for (const units::UnitType* weapon : type->weaponTypes)
      Check(!weapon || units::FindUnitTypeByKey(database, weapon->key.c_str()) == weapon);
    for (const units::ChildEntry& child : type->children)
      Check(!child.type || units::FindUnitTypeByKey(database, child.type->key.c_str()) == child.type);
    world::LoadMasterModels(world, nullptr, type);
  }
  Check(units::GetUnitTypeByIndex(database, count) == nullptr);
  int bytes = units::ListUnitTypeNames(database, nullptr);
  std::vector<char> names(size_t(bytes) + 1, 1);
  Check(units::ListUnitTypeNames(database, names.data()) == bytes && names[size_t(bytes) - 1] == 0);

  world.unitDatabase = own;
  world.systemYouType = world.noWeaponType = nullptr;
  for (units::UnitType*& dust : world.dustTypes) dust = nullptr;
  return 0;
}
