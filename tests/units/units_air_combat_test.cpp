// units_air_combat_test.cpp -- computer-driven fighters in a running world:
// unit types read from a unit master, the sample models, and the world's own
// frame stepping every unit, shot and effect as a game does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "script/script_public.h"
#include "test_support.h"
#include "units/units_services.h"
#include "units_demo_arena.h"
#include "world/world_local.h"
#include "units/units_record.h"

namespace {

using units::UnitRecord;
using units::UnitType;
using units::Vec3;

constexpr float kPi = 3.14159265f;

// Fighters with a twin gun and nothing on their weapon slots, one type per
// side; the sample fighter's model, scaled to the size of a 14-unit jet
// (the fight below was set up for targets of that size).
const char* kGunFighters = R"({
  GUNNER_BLUE:{NAME:"Blue gunner",TYPE:"PLANE",MODEL_FILE:"Demo\\Unit\\plane.x",SCALE:{x:2.4,y:2.4,z:2.4},
    HUD_NAME_FILE:"Demo\\Unit\\tag_blue.bmp",MODE:1,DEFENSE:200,SPEED:1.5,POWER:1.0,WEIGHT:12.0,STABILITY:3.0,
    MOBILITY:{pitch:70.0,yaw:20.0,roll:150.0},HEAD_POS:{x:0.0,y:1.0,z:4.0},
    RANGE:[2000,1500,1500,3000],LOCK_ON:[0.5,0.5,0.5,0.5],
    GUN_ID:["SHELL20"],GUN_POS:[{x:-1.2,y:-0.3,z:3.0},{x:1.2,y:-0.3,z:3.0}],GUN_CYCLE:8,GUN_PRECISION:0.02,
    GUN_DAMAGE:[10,10,10,6]},
  GUNNER_RED:{NAME:"Red gunner",TYPE:"PLANE",MODEL_FILE:"Demo\\Unit\\plane.x",SCALE:{x:2.4,y:2.4,z:2.4},
    HUD_NAME_FILE:"Demo\\Unit\\tag_red.bmp",MODE:1,DEFENSE:200,SPEED:1.5,POWER:1.0,WEIGHT:12.0,STABILITY:3.0,
    MOBILITY:{pitch:70.0,yaw:20.0,roll:150.0},HEAD_POS:{x:0.0,y:1.0,z:4.0},
    RANGE:[2000,1500,1500,3000],LOCK_ON:[0.5,0.5,0.5,0.5],
    GUN_ID:["SHELL20"],GUN_POS:[{x:-1.2,y:-0.3,z:3.0},{x:1.2,y:-0.3,z:3.0}],GUN_CYCLE:8,GUN_PRECISION:0.02,
    GUN_DAMAGE:[10,10,10,6]},
  SHELL20:{NAME:"20 mm gun shot",TYPE:"GUN",MODEL_FILE:"Demo\\Unit\\tracer.x",SPEED:30.0,
    DAMAGE:[-1,-1,-1,-1],RANGE:[1200,1200,1200,1200],ATTRIBUTE:["WEAPON","UNLISTED"]}
})";

class AirCombat : public unitstest::DemoUnitsFolder {
 protected:
  core::LogSystem log{"system.log", 0};
  core::FilePackageTable packages;
  render::GraphicsSystem gs;  // no device: models load, textures do not
  script::ScriptEngine se;    // compiles the master
  world::GameWorld world;
  int frameRate = 60;         // one step a frame

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DemoUnitsFolder::SetUp());
    ASSERT_TRUE(unitstest::StartWorld(log, packages, gs, world, &frameRate));
    ASSERT_EQ(units::ReadUnitMaster(*world.unitDatabase, Compile(kGunFighters)), 1);
  }

  const script::CScriptArray* Compile(const std::string& text) {
    se.ResetScriptEngine(nullptr, nullptr);
    std::string source = "extern object __data__=\r\n" + text + "\r\n;\r\n";
    EXPECT_EQ(se.LoadScriptMemory(source.c_str(), "master.txt"), 1) << se.GetErrorListText();
    script::CScriptValue* v = se.FindGlobal("__data__");
    return v && v->type == script::kValueCompound ? v->data.array : nullptr;
  }

  UnitRecord* Put(const char* key, const char* team, Vec3 at, float yaw, int32_t level) {
    UnitType* type = units::FindUnitTypeByKey(*world.unitDatabase, key);
    EXPECT_NE(type, nullptr);
    UnitRecord* u = Record(world::PutUnit(world, team, type, level, "", world::kPutNotPlayer, at, Vec3{0, yaw, 0}, nullptr));
    EXPECT_NE(u, nullptr);
    return u;
  }
};

// Two gun-only fighters of the finest LEVEL, 600 apart: one heading for the
// other's flank, the other flying across (the pair must turn to fight).
// Each keeps the other as its target, closes in and its gun finds the other
// within a minute of game time. Judged by the lock-on alone, a fighter
// without missiles lost its target in the step that chose it and never
// came round for a shot.
TEST_F(AirCombat, GunOnlyFightersHitEachOtherWithinAMinute) {
  UnitRecord* blue = Put("GUNNER_BLUE", "BLUE", {-300, 500, 0}, -kPi / 2, 10);
  UnitRecord* red = Put("GUNNER_RED", "RED", {300, 500, 0}, 0, 10);
  ASSERT_TRUE(blue && red && blue->model && red->model);
  ASSERT_TRUE(blue->type->gunType && !blue->weaponTypes[0]);
  const uint32_t blueLife = blue->spawnSerial, redLife = red->spawnSerial;
  int blueHitAt = -1, redHitAt = -1, targetSteps = 0;
  for (int step = 0; step < 3600 && (blueHitAt < 0 || redHitAt < 0); step++) {
    world.RunWorldFrame(nullptr);
    ASSERT_EQ(blue->spawnSerial, blueLife);
    ASSERT_EQ(red->spawnSerial, redLife);
    if (blueHitAt < 0 && blue->hp < blue->maxHp) blueHitAt = step;
    if (redHitAt < 0 && red->hp < red->maxHp) redHitAt = step;
    if (blue->target == red && red->target == blue) targetSteps++;
  }
  EXPECT_GE(blueHitAt, 0) << "red never hit blue";
  EXPECT_GE(redHitAt, 0) << "blue never hit red";
  // They held each other as targets for most of the fight.
  EXPECT_GT(targetSteps, std::max(blueHitAt, redHitAt) / 2);
}

}  // namespace
