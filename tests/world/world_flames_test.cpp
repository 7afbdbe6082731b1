// world_flames_test.cpp -- what the world dresses a unit with when it is
// placed or spawned: the engine flames at the type's engine points, lit by
// the engine every step, the player aircraft's heat haze, the beam's
// dressing, and the simple flight of weather kind 5.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/core_public.h"
#include "test_support.h"
#include "world/world_local.h"
#include "units/units_record.h"

namespace {

using world::Vec3;

struct FlameWorld {
  test::ScopedWorkFolder work;
  core::LogSystem log{"system.log", core::kLogInfo};
  world::GameWorld world;
  // Stands in for a loaded surface: units with graphics are stepped.
  render::TextureHolder surface{};

  FlameWorld() {
    world.log = &log;
    world.LoadWorld();
  }

  units::UnitType* AddType(const char* key, int32_t typeValue, uint32_t attributes = 0) {
    auto type = std::make_unique<units::UnitType>();
    type->key = type->name = key;
    type->typeValue = typeValue;
    type->attributes = attributes;
    type->defense = 100;
    units::UnitType* raw = type.get();
    world.unitDatabase->types.push_back(std::move(type));
    return raw;
  }

  units::UnitRecord* Put(units::UnitType* type, uint32_t flags = world::kPutNotPlayer, Vec3 at = {}) {
    units::UnitRecord* u = Record(world::PutUnit(world, "blue", type, 1, "", flags, at, Vec3{}, nullptr));
    if (u) {
      u->surface = &surface;
      u->SetObjectVisible(1);  // as a model or a texture shows it
    }
    return u;
  }

  render::DisplayObject& Flame(const units::UnitRecord* u, int k) { return Flame(u->unitId, k); }
  render::DisplayObject& Flame(int slot, int k) { return world.slotSprites[size_t(slot)]->flames[k]; }

  // Effect objects handed out for a type: without a renderer they hold no
  // model and go straight back to the pool, but keep their type, and the
  // pool's ring hands out a fresh object each time.
  int MadeEffects(int type) {
    int n = 0;
    for (world::EffectObject* e : world.effectPool) n += e && e->type == type;
    return n;
  }
};

float Alpha(const render::DisplayObject& object) {
  float colour[4];
  object.GetObjectColor(colour);
  return colour[3];
}

// A placed unit's flames hang on it at the engine points its type sets; each
// step hides them and the engine lights them again: on while the engine
// turns with HP left, brighter up to a quarter of full rpm, longer on odd
// ticks. A released unit takes its flames with it.
TEST(EngineFlames, HangAtTheEnginePointsAndBurnWithTheEngine) {
  FlameWorld f;
  units::UnitType* tug = f.AddType("TUG", 0);  // no behaviour: the rpm stays as set
  tug->enginePos[0] = {0.0f, 0.5f, -4.0f};
  tug->enginePos[2] = {1.0f, 0.5f, -4.0f};
  units::UnitRecord* u = f.Put(tug);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(f.Flame(u, 0).GetObjectParent(), u);
  EXPECT_EQ(f.Flame(u, 2).GetObjectParent(), u);
  EXPECT_EQ(f.Flame(u, 1).GetObjectParent(), nullptr);  // no engine point
  EXPECT_EQ(f.Flame(u, 0).GetObjectPosition().z, -4.0f);
  EXPECT_FLOAT_EQ(f.Flame(u, 0).glareRate, 0.1f);

  struct Case {
    float rpm;
    int32_t hp;
    int step;
    bool lit;
    float alpha, length;
  };
  const Case cases[] = {
      {0.5f, 100, 0, true, 1.0f, 0.2f},     // even tick: rpm x 0.4
      {0.5f, 100, 1, true, 1.0f, 0.24f},    // odd tick: rpm x 0.48
      {0.1f, 100, 2, true, 0.4f, 0.04f},    // 4 x rpm below 1 sets the alpha
      {0.0f, 100, 3, false, 0.0f, 0.0f},    // the engine stopped
      {0.5f, 0, 4, false, 0.0f, 0.0f},      // no HP left
  };
  for (const Case& c : cases) {
    units::SetUnitEngineRpm(*u, c.rpm);
    u->hp = c.hp;
    f.world.stepCounter = c.step;
    f.world.StepWorld();
    ASSERT_EQ(world::GetUnitAt(f.world, u->unitId), u) << c.step;
    for (int k : {0, 2}) {
      EXPECT_EQ(f.Flame(u, k).IsObjectShown() != 0, c.lit) << c.step << " flame " << k;
      if (!c.lit) continue;
      EXPECT_FLOAT_EQ(Alpha(f.Flame(u, k)), c.alpha) << c.step;
      EXPECT_FLOAT_EQ(f.Flame(u, k).GetObjectScale().z, c.length) << c.step;
    }
    EXPECT_FALSE(f.Flame(u, 1).IsObjectShown() && f.Flame(u, 1).GetObjectParent()) << c.step;
  }

  // An invisible unit hides its flames with it.
  units::SetUnitEngineRpm(*u, 1.0f);
  u->hp = 100;
  f.world.StepWorld();
  EXPECT_TRUE(f.Flame(u, 0).IsObjectShown());
  u->SetObjectVisible(0);
  EXPECT_FALSE(f.Flame(u, 0).IsObjectShown());
  u->SetObjectVisible(1);

  const int slot = u->unitId;
  world::ReleaseMatchingUnits(f.world, u);
  EXPECT_EQ(f.Flame(slot, 0).GetObjectParent(), nullptr);
  EXPECT_FALSE(f.Flame(slot, 0).IsObjectShown());
  // The next unit of the slot, of a type without engines, shows none.
  units::UnitRecord* next = f.Put(f.AddType("CRATE", 0));
  ASSERT_EQ(next, u);
  units::SetUnitEngineRpm(*next, 1.0f);
  f.world.StepWorld();
  for (int k = 0; k < 4; k++) EXPECT_EQ(f.Flame(next, k).GetObjectParent(), nullptr) << k;
}

// Only the player's aircraft (or, during an event, every aircraft) trails
// heat haze behind its burning flames; a spawned unit's flames wait hidden
// for its engine.
TEST(EngineFlames, ThePlayersAircraftTrailsHeatHazeAndSpawnedFlamesWaitHidden) {
  FlameWorld f;
  units::UnitType* jet = f.AddType("JET", units::kTypePlane);
  jet->enginePos[0] = {0.0f, 0.0f, -5.0f};
  jet->power = 1.0f;
  units::UnitRecord* other = f.Put(jet, world::kPutNotPlayer, {0, 500, 0});
  ASSERT_NE(other, nullptr);
  other->velocity = {0, 0, 2};
  f.world.StepWorld();
  EXPECT_TRUE(f.Flame(other, 0).IsObjectShown());
  EXPECT_EQ(f.MadeEffects(world::kEffectHeat), 0);

  units::UnitRecord* player = f.Put(jet, world::kPutPlayer, {100, 500, 0});
  ASSERT_EQ(f.world.playerUnit, player);
  player->velocity = {0, 0, 2};
  f.world.StepWorld();
  EXPECT_EQ(f.MadeEffects(world::kEffectHeat), 1);
  f.world.eventMode = 1;
  other->sceneNumber = player->sceneNumber = 1;
  f.world.StepWorld();
  EXPECT_EQ(f.MadeEffects(world::kEffectHeat), 3);  // one more each
  // A standing or crawling aircraft leaves none: its sleeve would be a flat
  // disc widening round it.
  struct Case {
    Vec3 velocity;
    int made;
  } crawl[] = {{{0, 0, 0}, 0}, {{0, 0.05f, -0.05f}, 0}, {{0, 0, 0.1f}, 1}};
  for (const Case& c : crawl) {
    const int before = f.MadeEffects(world::kEffectHeat);
    player->velocity = c.velocity;
    units::SetUnitEngineRpm(*player, 0.5f);
    world::LightEngineFlames(f.world, *player);
    EXPECT_TRUE(f.Flame(player, 0).IsObjectShown()) << c.velocity.z;
    EXPECT_EQ(f.MadeEffects(world::kEffectHeat) - before, c.made) << c.velocity.z;
  }

  units::UnitType* missile = f.AddType("MISSILE", units::kTypeMissile, units::kAttrWeapon);
  missile->enginePos[0] = {0.0f, 0.0f, -1.0f};
  units::UnitRecord* shot = Record(world::SpawnOwnedUnit(f.world, {0, 500, 10}, {0, 0, 1}, other, missile));
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(f.Flame(shot, 0).GetObjectParent(), shot);
  EXPECT_FALSE(f.Flame(shot, 0).IsObjectShown());
  EXPECT_FLOAT_EQ(f.Flame(shot, 0).glareRate, 0.25f);
}

// The step hides only the flames of slots dressed or lit since their last
// hiding; every flame of every slot is shown or hidden as when the step
// hides the flames of all slots, through engines stopping and starting,
// units dying, released, placed again with or without engines, spawned
// missiles and a unit turned invisible; a slot recorded unlit shows none.
TEST(EngineFlames, HidingTheLitSlotsOnlyLeavesEveryFlameAsHidingAll) {
  FlameWorld lit, all;
  all.world.plainFlameHiding = true;
  struct Kind {
    const char* key;
    int32_t typeValue;
    uint32_t attributes;
    int engines;  // engine points 0..engines-1
  } kinds[] = {{"TUG", 0, 0, 2}, {"CRATE", 0, 0, 0}, {"QUAD", 0, 0, 4},
               {"MISSILE", units::kTypeMissile, units::kAttrWeapon, 1}};
  std::vector<units::UnitType*> types[2];
  FlameWorld* worlds[2] = {&lit, &all};
  for (int w = 0; w < 2; w++)
    for (const Kind& k : kinds) {
      units::UnitType* t = worlds[w]->AddType(k.key, k.typeValue, k.attributes);
      for (int e = 0; e < k.engines; e++) {
        t->enginePos[e] = {float(e), 0.5f, -4.0f};
        // An empty model stands in for a loaded flame: a placed unit's
        // flames show from their dressing on.
        t->fireModelFile[e] = "flame.x";
        t->subModels[e].holder = std::make_unique<render::CMesh>();
        t->subModels[e].tried = t->subModels[e].loaded = true;
      }
      types[w].push_back(t);
    }
  uint32_t seed = 7;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  std::vector<units::UnitRecord*> units[2];
  for (int i = 0; i < 16; i++)
    for (int w = 0; w < 2; w++)
      units[w].push_back(worlds[w]->Put(types[w][size_t(i % 3)], world::kPutNotPlayer, Vec3{float(i) * 20, 500, 0}));
  int shownSeen = 0, hiddenSeen = 0;
  for (int step = 0; step < 200; step++) {
    const uint32_t what = next(8), which = next(16);
    const float rpm = next(2) ? 0.5f : 0.0f;
    for (int w = 0; w < 2; w++) {
      units::UnitRecord*& u = units[w][which];
      FlameWorld& f = *worlds[w];
      if (!u || world::GetUnitAt(f.world, u->unitId) != u) {
        u = f.Put(types[w][which % 3], world::kPutNotPlayer, Vec3{float(which) * 20, 500, 0});
        if (u) units::SetUnitEngineRpm(*u, rpm);
        continue;
      }
      switch (what) {
        case 0: u->hp = 0; break;
        case 1: u->hp = 100; break;
        case 2: world::ReleaseMatchingUnits(f.world, u); break;
        case 3: world::SpawnOwnedUnit(f.world, u->GetObjectPosition(), {0, 0, 1}, u, types[w][3]); break;
        case 4: u->SetObjectVisible(step & 1); break;
        default: units::SetUnitEngineRpm(*u, rpm); break;
      }
    }
    lit.world.stepCounter = all.world.stepCounter = step;
    lit.world.StepWorld();
    all.world.StepWorld();
    ASSERT_EQ(lit.world.slotSprites.size(), all.world.slotSprites.size());
    for (size_t slot = 1; slot < lit.world.slotSprites.size(); slot++) {
      ASSERT_EQ(!lit.world.slotSprites[slot], !all.world.slotSprites[slot]) << slot;
      if (!lit.world.slotSprites[slot]) continue;
      for (int k = 0; k < 4; k++) {
        const int shown = lit.Flame(int(slot), k).IsObjectShown();
        ASSERT_EQ(shown, all.Flame(int(slot), k).IsObjectShown()) << "step " << step << " slot " << slot;
        (shown ? shownSeen : hiddenSeen)++;
        // The draw passes over a slot whose record holds it unlit.
        if (!lit.world.slotFlamesLit[slot]) {
          ASSERT_EQ(lit.Flame(int(slot), k).shown, 0) << "slot " << slot;
        }
      }
    }
  }
  EXPECT_GT(shownSeen, 100);
  EXPECT_GT(hiddenSeen, 100);
}

// A beam's surface runs forward from its back end, half see-through.
TEST(SpawnOwnedUnit, ABeamIsDressedAsABeam) {
  FlameWorld f;
  units::UnitType* gun = f.AddType("GUNNER", 0);
  units::UnitType* beam = f.AddType("BEAM", units::kTypeBeam, units::kAttrWeapon | units::kAttrLaser);
  units::UnitType* shell = f.AddType("SHELL", units::kTypeGun, units::kAttrWeapon | units::kAttrGun);
  units::UnitRecord* owner = f.Put(gun);
  units::UnitRecord* b = Record(world::SpawnOwnedUnit(f.world, {}, {0, 0, 1}, owner, beam));
  units::UnitRecord* s = Record(world::SpawnOwnedUnit(f.world, {}, {0, 0, 1}, owner, shell));
  ASSERT_TRUE(b && s);
  EXPECT_EQ(b->GetObjectPivot().z, -1.0f);
  EXPECT_FLOAT_EQ(Alpha(*b), 0.5f);
  EXPECT_EQ(s->GetObjectPivot().z, 0.0f);
  EXPECT_FLOAT_EQ(Alpha(*s), 1.0f);
}

// Units placed or spawned while the active weather is kind 5 fly the simple
// flight model.
TEST(PutUnit, WeatherKindFiveMakesSimpleFliers) {
  for (int kind : {0, 4, 5}) {
    FlameWorld f;
    f.world.environment.weather[0] = kind;
    units::UnitType* jet = f.AddType("JET", units::kTypePlane);
    units::UnitType* missile = f.AddType("MISSILE", units::kTypeMissile, units::kAttrWeapon);
    units::UnitRecord* u = f.Put(jet);
    units::UnitRecord* m = Record(world::SpawnOwnedUnit(f.world, {}, {0, 0, 1}, u, missile));
    ASSERT_TRUE(u && m);
    const bool simple = kind == world::kWeatherSimpleFlight;
    EXPECT_EQ((u->flags & units::kUnitSimple) != 0, simple) << kind;
    EXPECT_EQ((m->flags & units::kUnitSimple) != 0, simple) << kind;
  }
}

}  // namespace

// A slot's flame and HUD sprites are made when its unit first needs them:
// shots and units without engines or HUD images leave their slots bare (a
// battle's thousands of shot slots held ten display objects each), a unit
// with engines gets its flames, a unit the HUD shows gets its sprites when
// the HUD asks, and a slot keeps what it made for its later units.
TEST(SlotSprites, AreMadeWhenAUnitFirstNeedsThemAndKeptForTheSlot) {
  FlameWorld f;
  units::UnitType* plain = f.AddType("CRATE", 0);
  units::UnitType* tug = f.AddType("TUG", 0);
  tug->enginePos[1] = {0.0f, 0.5f, -4.0f};
  units::UnitType* tagged = f.AddType("TAGGED", 0);
  tagged->hudNameFile = "tag.bmp";

  units::UnitRecord* crate = f.Put(plain);
  ASSERT_NE(crate, nullptr);
  const int crateSlot = crate->unitId;
  EXPECT_EQ(f.world.slotSprites[size_t(crateSlot)], nullptr);
  EXPECT_EQ(world::GetSlotHudSprite(f.world, crateSlot, 0), nullptr);
  // An empty slot of the grown pool has none either.
  const int last = world::CountUnitSlots(f.world) - 1;
  EXPECT_EQ(f.world.slotSprites[size_t(last)], nullptr);
  EXPECT_EQ(world::GetSlotHudSprite(f.world, last, 0), nullptr);

  units::UnitRecord* engine = f.Put(tug);
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(f.world.slotSprites[size_t(engine->unitId)], nullptr);
  EXPECT_EQ(f.world.flameBlocks[size_t(engine->unitId)].sprite[1], &f.Flame(engine, 1));
  EXPECT_EQ(f.Flame(engine, 1).GetObjectParent(), engine);

  units::UnitRecord* shown = f.Put(tagged);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(f.world.slotSprites[size_t(shown->unitId)], nullptr);
  render::DisplayObject* marker = world::GetSlotHudSprite(f.world, shown->unitId, 0);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker, &f.world.slotSprites[size_t(shown->unitId)]->hud[0]);

  // The slot freed and taken by a plain unit keeps its sprites, flames let go.
  const int engineSlot = engine->unitId;
  render::DisplayObject* flames = &f.Flame(engine, 0);
  world::ReleaseUnit(f.world, engine);
  units::UnitRecord* again = f.Put(plain);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->unitId, engineSlot);
  EXPECT_EQ(&f.Flame(again, 0), flames);
  EXPECT_EQ(f.Flame(again, 1).GetObjectParent(), nullptr);
  EXPECT_EQ(world::GetSlotHudSprite(f.world, shown->unitId, 0), marker);
}
