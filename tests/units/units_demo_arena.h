// units_demo_arena.h -- a running world with a unit master of the test's own
// read, in a work folder holding the sample game's unit files: the ground of
// the tests that scatter fighters and hold the world's searches against the
// walk of every slot.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "script/script_public.h"
#include "test_support.h"
#include "units/units_record.h"
#include "units/units_services.h"
#include "world/world_local.h"

namespace unitstest {

inline constexpr const char* kIdleScript =
    "function main() {\r\n"
    "  while (1) { __system_interrupt__(1, \"wait\"); }\r\n"
    "}\r\n";

// A small generator of the test's own: the scenes, not the worlds, use it.
struct Lcg {
  uint32_t state;
  uint32_t Next() { return state = state * 1664525u + 1013904223u; }
  float Range(float lo, float hi) { return lo + (hi - lo) * float(Next() >> 8) / 16777216.0f; }
};

// A work folder with the sample game's unit files and a start script that
// only waits: the game's threads run, the units are the test's.
class DemoUnitsFolder : public ::testing::Test {
 protected:
  test::ScopedWorkFolder work;

  void SetUp() override {
    namespace fs = std::filesystem;
    const char* root = std::getenv("TKW4_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    fs::create_directories("Demo/Unit");
    for (const auto& entry : fs::directory_iterator(fs::path(root) / "games" / "Demo" / "Unit"))
      fs::copy_file(entry.path(), fs::path("Demo/Unit") / entry.path().filename());
    test::WriteFile("start.rsp", kIdleScript);
  }
};

// Wires a world to its log, packages and graphics (no device: models load,
// textures do not), loads it and runs its first frame on the folder's idle
// start script: true when it then runs, stepping its units each frame.
inline bool StartWorld(core::LogSystem& log, core::FilePackageTable& packages, render::GraphicsSystem& gs,
                       world::GameWorld& world, int* frameRate) {
  gs.log = &log;
  gs.packages = &packages;
  world.log = &log;
  world.scriptEngine.log = &log;
  world.scriptEngine.pools.log = &log;
  world.graphics = &gs;
  world.unitDatabase->graphics = &gs;
  world.frameRate = frameRate;
  world.LoadWorld();
  if (world.SetNextScriptPath("start.rsp") != 1) return false;
  world.RunWorldFrame(nullptr);  // the reset: the run state from the next frame
  return world.state == world::WorldState::Run;
}

// A running world (no device: models load, textures do not) with `master`
// read as its unit master.
struct DemoArena {
  core::LogSystem log{"system.log", 0};
  core::FilePackageTable packages;
  render::GraphicsSystem gs;
  script::ScriptEngine se;
  world::GameWorld world;
  int frameRate = 60;

  explicit DemoArena(const char* master) {
    EXPECT_TRUE(StartWorld(log, packages, gs, world, &frameRate));
    se.ResetScriptEngine(nullptr, nullptr);
    std::string source = "extern object __data__=\r\n" + std::string(master) + "\r\n;\r\n";
    EXPECT_EQ(se.LoadScriptMemory(source.c_str(), "master.txt"), 1) << se.GetErrorListText();
    script::CScriptValue* v = se.FindGlobal("__data__");
    EXPECT_TRUE(v && v->type == script::kValueCompound);
    EXPECT_EQ(units::ReadUnitMaster(*world.unitDatabase, v->data.array), 1);
  }

  units::UnitRecord* Put(const char* key, const char* team, units::Vec3 at, float yaw) {
    units::UnitType* type = units::FindUnitTypeByKey(*world.unitDatabase, key);
    EXPECT_NE(type, nullptr);
    return Record(
        world::PutUnit(world, team, type, 10, "", world::kPutNotPlayer, at, units::Vec3{0, yaw, 0}, nullptr));
  }
};

}  // namespace unitstest
