// world_pools_test.cpp -- the unit and effect pools, placing units (HP by
// game level, level clamp, player and camera units, children), releasing
// units and their descendants, the target finder, the population
// statistics and the engine-sound cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/core_public.h"
#include "sound/sound_public.h"
#include "test_support.h"
#include "world/world_local.h"
#include "world_test_files.h"
#include "units/units_record.h"

namespace {

using worldtest::TinyWav;
using world::Vec3;

struct PoolFixture {
  test::ScopedWorkFolder work;
  core::LogSystem log{"system.log", core::kLogInfo};
  world::GameWorld world;
  // Stands in for a loaded surface: units with graphics are the ones that
  // are stepped and targeted. Never drawn here.
  render::TextureHolder surface{};

  PoolFixture() { world.log = &log; }

  units::UnitType* AddType(const char* key, int32_t defense, int mode = 0, uint32_t attributes = 0) {
    auto type = std::make_unique<units::UnitType>();
    type->key = key;
    type->name = key;
    type->defense = defense;
    type->mode = mode;
    type->attributes = attributes;
    units::UnitType* raw = type.get();
    world.unitDatabase->types.push_back(std::move(type));
    return raw;
  }

  units::UnitRecord* Put(const char* team, units::UnitType* type, Vec3 at = {}, uint32_t flags = 0, int level = 1) {
    units::UnitRecord* u = Record(world::PutUnit(world, team, type, level, "", flags, at, Vec3{}, nullptr));
    if (u) u->surface = &surface;
    return u;
  }
};

TEST(UnitPool, GrowsBy260SlotsAndNeverHandsOutSlot0) {
  PoolFixture f;
  EXPECT_EQ(world::CountUnitSlots(f.world), 0);
  units::UnitRecord* first = Record(world::AllocUnit(f.world));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->unitId, 1);
  EXPECT_EQ(world::CountUnitSlots(f.world), 260);
  EXPECT_EQ(world::GetUnitAt(f.world, 0), nullptr);
  for (int i = 2; i <= 259; i++) ASSERT_EQ(world::AllocUnit(f.world)->unitId, i);
  EXPECT_EQ(world::CountUnitSlots(f.world), 260);
  EXPECT_EQ(world::AllocUnit(f.world)->unitId, 260);
  EXPECT_EQ(world::CountUnitSlots(f.world), 520);
  for (int i = 261; i <= 519; i++) world::AllocUnit(f.world);
  world::AllocUnit(f.world);
  EXPECT_EQ(world::CountUnitSlots(f.world), 780);

  // A released slot is the next one handed out.
  world::ReleaseUnit(f.world, world::GetUnitAt(f.world, 17));
  EXPECT_EQ(world::GetUnitAt(f.world, 17), nullptr);
  EXPECT_EQ(world::AllocUnit(f.world)->unitId, 17);
}

TEST(UnitPool, NetworkIdsNumberThisPeersUnitsAndAFreeSlotAnnouncesNothing) {
  PoolFixture f;
  f.world.networkGame = 1;
  f.world.networkOwnId = 3;
  f.world.networkUnitCounter = 0xFFFFFF;
  EXPECT_EQ(world::AllocUnit(f.world)->networkId, (3 << 24) | 0xFFFFFF);
  EXPECT_EQ(world::AllocUnit(f.world)->networkId, 3 << 24);  // the counter wraps in 24 bits
  // Taking free slots announces no deletion: only live units are released.
  EXPECT_EQ(f.world.announcedDeletions, 0);
  units::UnitType* type = f.AddType("tank", 10);
  units::UnitRecord* parent = f.Put("red", type);
  units::UnitRecord* child = Record(world::PutUnit(f.world, "red", type, 1, "", 0, Vec3{}, Vec3{}, parent));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(world::ReleaseMatchingUnits(f.world, parent), 2);
  EXPECT_EQ(f.world.announcedDeletions, 2);
}

// The network-id look-up answers what a walk of every slot answers (the
// lowest live slot holding the id) while units come and go, ids repeat
// after the counter is zeroed, copies take ids given by other peers, and
// the index outgrows the pool and is made again.
TEST(UnitPool, TheNetworkIdLookUpMeetsTheLowestLiveHolderAsTheWalkDoes) {
  PoolFixture f;
  f.world.networkGame = 1;
  f.world.networkOwnId = 3;
  auto walk = [&](int32_t id) -> units::Unit* {
    if (id == -1) return nullptr;
    for (int slot = 1; slot < world::CountUnitSlots(f.world); slot++) {
      units::Unit* u = world::GetUnitAt(f.world, slot);
      if (u && u->networkId == id) return u;
    }
    return nullptr;
  };
  uint32_t mix = 12345;
  auto next = [&](uint32_t n) {
    mix ^= mix << 13;
    mix ^= mix >> 17;
    mix ^= mix << 5;
    return mix % n;
  };
  std::vector<int32_t> asked = {-1, 0, 0x05000001, 0x05000002, int32_t(3u << 24)};
  for (int round = 0; round < 8000; round++) {
    int slots = world::CountUnitSlots(f.world);
    switch (next(8)) {
      case 0:
      case 1:
      case 2: {
        if (next(100) == 0) f.world.networkUnitCounter = 0;  // own ids repeat from here
        units::Unit* u = world::AllocUnit(f.world);
        if (u) asked.push_back(u->networkId);
        break;
      }
      case 3:
      case 4:
      case 5: {  // release a live unit, if the slot holds one
        units::Unit* u = world::GetUnitAt(f.world, 1 + int(next(uint32_t(std::max(slots - 1, 1)))));
        if (u) world::ReleaseUnit(f.world, u);
        break;
      }
      case 6: {  // a copy takes another peer's id: a small range, so ids repeat
        units::Unit* u = world::GetUnitAt(f.world, 1 + int(next(uint32_t(std::max(slots - 1, 1)))));
        if (!u) break;
        world::SetUnitNetworkId(f.world, u, int32_t(0x05000000u | (1 + next(6))));
        break;
      }
      default: {  // the latest ids asked, and a few never given
        for (size_t k = asked.size() > 40 ? asked.size() - 40 : 0; k < asked.size(); k++)
          ASSERT_EQ(world::FindUnitByNetworkId(f.world, asked[k]), walk(asked[k])) << "round " << round << " id " << asked[k];
        for (int32_t id : {-1, 0x05000001, 0x05000006, 0x7F000000})
          ASSERT_EQ(world::FindUnitByNetworkId(f.world, id), walk(id)) << "round " << round << " id " << id;
        break;
      }
    }
  }
  // The index was made again at least once: far more ids were given than
  // the pool has records.
  EXPECT_GT(int(asked.size()), 2 * world::CountUnitSlots(f.world) + 64);
  for (int32_t id : asked) ASSERT_EQ(world::FindUnitByNetworkId(f.world, id), walk(id)) << id;
}

// Times `text` stands in the log so far.
int LogCount(const std::string& text) {
  std::string log = test::ReadFile("system.log");
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
  return n;
}

// However a slot was freed, the next unit takes the lowest free slot: the
// search for it starts past the slots known to be taken, and every way of
// freeing one moves that start back.
TEST(UnitPool, TheLowestFreeSlotIsTakenWhicheverWayItWasFreed) {
  struct Case {
    const char* how;
    void (*free)(world::GameWorld& world, units::UnitRecord* unit);
  };
  const Case cases[] = {
      {"ReleaseUnit", [](world::GameWorld& w, units::UnitRecord* u) { world::ReleaseUnit(w, u); }},
      {"ReleaseMatchingUnits", [](world::GameWorld& w, units::UnitRecord* u) { world::ReleaseMatchingUnits(w, u); }},
      {"ResetUnitSlot", [](world::GameWorld& w, units::UnitRecord* u) { world::ResetUnitSlot(w, u->unitId); }},
      // A unit whose life runs out resets its own record in its step.
      {"its own step",
       [](world::GameWorld& w, units::UnitRecord* u) {
         u->lifeTimer = 1;
         EXPECT_FALSE(world::StepUnit(w, u));
       }},
  };
  for (const Case& c : cases) {
    PoolFixture f;
    for (int i = 1; i <= 300; i++) ASSERT_EQ(world::AllocUnit(f.world)->unitId, i);
    for (int slot : {200, 7, 280}) {
      units::UnitRecord* u = Record(world::GetUnitAt(f.world, slot));
      u->surface = &f.surface;
      c.free(f.world, u);
      ASSERT_EQ(world::GetUnitAt(f.world, slot), nullptr) << c.how;
    }
    EXPECT_EQ(world::AllocUnit(f.world)->unitId, 7) << c.how;
    EXPECT_EQ(world::AllocUnit(f.world)->unitId, 200) << c.how;
    EXPECT_EQ(world::AllocUnit(f.world)->unitId, 280) << c.how;
    EXPECT_EQ(world::AllocUnit(f.world)->unitId, 301) << c.how;
    // After a reset the pool fills from slot 1 again.
    f.world.ResetWorld();
    EXPECT_EQ(world::AllocUnit(f.world)->unitId, 1) << c.how;
  }
}

// The units under a unit are found through its display children: a unit
// hung under another by any link (child, weapon, a sprite between them) is
// released with it, other display objects under it are passed over, and a
// free record's stale children go when its slot is taken again.
TEST(UnitPool, ReleasingAUnitTakesEveryUnitUnderIt) {
  PoolFixture f;
  units::UnitType* type = f.AddType("tank", 10);
  units::UnitRecord* top = f.Put("red", type);
  units::UnitRecord* other = f.Put("red", type);
  units::UnitRecord* child = Record(world::PutUnit(f.world, "red", type, 1, "", 0, Vec3{}, Vec3{}, top));
  render::DisplayObject between;  // not a unit: walked through, not counted
  between.SetObjectParent(child);
  units::UnitRecord* below = f.Put("red", type);
  below->SetObjectParent(&between);
  std::vector<uint32_t> family;
  world::CollectUnitsUnder(f.world, top, &family);
  EXPECT_EQ(family, (std::vector<uint32_t>{uint32_t(top->unitId), uint32_t(child->unitId),
                                           uint32_t(below->unitId)}));
  EXPECT_EQ(world::ReleaseMatchingUnits(f.world, top), 3);
  EXPECT_NE(world::GetUnitAt(f.world, other->unitId), nullptr);
  between.SetObjectParent(nullptr);

  // A stale child under a free record: released when the slot is taken.
  units::UnitRecord* parent = f.Put("blue", type);
  int parentSlot = parent->unitId;
  units::UnitRecord* stale = f.Put("blue", type);
  stale->SetObjectParent(parent);
  units::ResetUnit(*parent);  // the record freed behind the pool's back
  world::NoteUnitSlotFreed(f.world, parentSlot);
  EXPECT_EQ(world::AllocUnit(f.world)->unitId, parentSlot);
  EXPECT_EQ(world::GetUnitAt(f.world, stale->unitId), nullptr);
}

// The pool stops at its limit: AllocUnit, PutUnit and SpawnOwnedUnit give
// null, the refusal is logged once however many follow, and a release makes
// room again. put_group reports its own refusals in one line (scene tests).
TEST(UnitPool, StopsAtItsLimitAndLogsTheRefusalOnce) {
  PoolFixture f;
  f.world.unitSlotLimit = 2 * world::GameWorld::kUnitPoolGrowth;
  units::UnitType* type = f.AddType("tank", 10);
  for (int i = 1; i < 520; i++) ASSERT_NE(world::AllocUnit(f.world), nullptr) << i;
  EXPECT_EQ(world::AllocUnit(f.world), nullptr);
  EXPECT_EQ(f.Put("red", type), nullptr);
  EXPECT_EQ(world::SpawnOwnedUnit(f.world, Vec3{}, Vec3{0, 0, 1}, nullptr, type), nullptr);
  EXPECT_EQ(world::CountUnitSlots(f.world), 520);
  EXPECT_EQ(f.world.unitsRefused, 3);
  EXPECT_EQ(LogCount("unit pool full: it holds at most 519 units"), 1);

  world::ReleaseUnit(f.world, world::GetUnitAt(f.world, 100));
  EXPECT_EQ(world::AllocUnit(f.world)->unitId, 100);
  EXPECT_EQ(world::AllocUnit(f.world), nullptr);
  EXPECT_EQ(LogCount("unit pool full"), 1);
  // Emptied by a reset, the pool fills again and a new refusal is logged.
  f.world.ResetWorld();
  for (int i = 1; i < 520; i++) ASSERT_NE(world::AllocUnit(f.world), nullptr);
  EXPECT_EQ(world::AllocUnit(f.world), nullptr);
  EXPECT_EQ(LogCount("unit pool full"), 2);
}

TEST(EffectPool, MakesBlocksOf256AndNoneInReducedEffectsMode) {
  PoolFixture f;
  world::EffectObject* first = world::AllocEffect(f.world);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(world::CountEffectSlots(f.world), 256);
  render::CMesh placeholder;  // any model makes an object busy
  for (world::EffectObject* e : f.world.effectPool) e->SetObjectModel(&placeholder);
  world::EffectObject* next = world::AllocEffect(f.world);
  EXPECT_EQ(world::CountEffectSlots(f.world), 512);
  EXPECT_EQ(next, f.world.effectPool[256]);
  EXPECT_EQ(next->alpha, 255);
  f.world.reducedEffects = 1;
  EXPECT_EQ(world::AllocEffect(f.world), nullptr);
  for (world::EffectObject* e : f.world.effectPool) e->ReleaseObject();
}

TEST(PutUnit, HitPointsAndLevelFollowTheGameLevel) {
  struct Case {
    int gameLevel;
    const char* team;
    uint32_t flags;
    int level;
    int hp;
    int unitLevel;
  };
  const Case cases[] = {
      {0, "red", world::kPutPlayer, 3, 225, -1},  // x 3, then another team than the player's x 3 / 4
      {0, "blue", world::kPutPlayer, 3, 300, -1},  // the player's team
      {0, "red", 0, 3, 75, 3},                    // game level 0 adds nothing to the level
      {1, "red", world::kPutPlayer, 3, 200, -1},
      {1, "red", 0, 3, 100, 5},                   // + 2 x game level for enemies
      {2, "red", 0, 5, 100, 9},
      {2, "red", 0, 9, 100, 10},                  // clamped to 10
      {2, "blue", 0, 0, 100, 1},                  // clamped to 1
      {1, "red", world::kPutNoHp, 3, 0, 5},
  };
  for (const Case& c : cases) {
    PoolFixture f;
    units::UnitType* type = f.AddType("fighter", 100);
    f.world.gameLevel = 1;
    units::UnitRecord* player = f.Put("blue", type, {}, world::kPutPlayer);
    ASSERT_EQ(f.world.playerUnit, player);
    f.world.gameLevel = c.gameLevel;
    units::UnitRecord* u = f.Put(c.team, type, {}, c.flags | world::kPutNotPlayer, c.level);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->hp, c.hp) << c.gameLevel << c.team << c.flags;
    EXPECT_EQ(u->maxHp, c.hp);
    EXPECT_EQ(u->level, c.unitLevel) << c.gameLevel << c.team << c.level;
  }
}

// A type that names itself as a child (twice), or a ring of two types,
// places each family once: the repeated child is refused and logged once a
// run, and the type's other children still come.
TEST(PutUnit, AChildOfItsOwnTypeIsRefusedAndToldOnce) {
  PoolFixture f;
  units::UnitType* turret = f.AddType("turret", 5);
  units::UnitType* loop = f.AddType("loop", 50);
  loop->children.push_back({"loop", loop, Vec3{0, 1, 0}, Vec3{}, "again"});
  loop->children.push_back({"turret", turret, Vec3{0, 2, 0}, Vec3{}, "gun"});
  loop->children.push_back({"loop", loop, Vec3{0, 3, 0}, Vec3{}, "again"});
  units::UnitType* a = f.AddType("ringA", 10);
  units::UnitType* b = f.AddType("ringB", 10);
  a->children.push_back({"ringB", b, Vec3{}, Vec3{}, "b"});
  b->children.push_back({"ringA", a, Vec3{}, Vec3{}, "a"});
  auto live = [&] {
    int n = 0;
    for (int slot = 1; slot < world::CountUnitSlots(f.world); slot++) n += world::GetUnitAt(f.world, slot) != nullptr;
    return n;
  };
  for (int i = 0; i < 3; i++) ASSERT_NE(f.Put("blue", loop, {}, world::kPutNotPlayer), nullptr);
  EXPECT_EQ(live(), 6);  // three of each: the loop and its turret
  ASSERT_NE(f.Put("red", a, {}, world::kPutNotPlayer), nullptr);
  EXPECT_EQ(live(), 8);  // A and its B, whose A is refused
  std::string log = test::ReadFile("system.log");
  for (const char* key : {"loop", "ringA"}) {
    const std::string line = std::string("unit type ") + key + " is a child of itself";
    size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << key;
  }
}

TEST(PutUnit, TheFirstUnitBecomesPlayerAndCameraUnitsAndChildrenFollow) {
  PoolFixture f;
  EXPECT_EQ(world::PutUnit(f.world, "blue", nullptr, 1, "", 0, Vec3{}, Vec3{}, nullptr), nullptr);
  units::UnitType* turret = f.AddType("turret", 5);
  units::UnitType* ship = f.AddType("ship", 50);
  ship->speed = 2.0f;
  ship->children.push_back({"turret", turret, Vec3{0, 3, 0}, Vec3{}, "gun"});
  ship->children.push_back({"missing", nullptr, Vec3{}, Vec3{}, "none"});
  ship->children.push_back({"turret", turret, Vec3{0, 4, 0}, Vec3{}, "never"});

  // Not the player: flag 0x40.
  units::UnitRecord* buoy = f.Put("blue", turret, {}, world::kPutNotPlayer);
  EXPECT_EQ(f.world.playerUnit, nullptr);
  units::UnitRecord* u = Record(world::PutUnit(f.world, "blue", ship, 1, "flagship", 0, Vec3{1, 2, 3}, Vec3{}, nullptr));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(f.world.playerUnit, u);
  EXPECT_EQ(f.world.focusUnit, u);
  EXPECT_EQ(f.world.targetUnit, u);
  EXPECT_STREQ(u->label.Get(), "flagship");
  EXPECT_FLOAT_EQ(u->velocity.z, 2.0f);  // the front at zero angles
  // Until its behaviour picks a goal it steers for where it will be a
  // second on, not for the origin.
  const Vec3 goal = units::GetUnitSteeringPoint(*u);
  EXPECT_EQ(goal.x, 1.0f);
  EXPECT_EQ(goal.y, 2.0f);
  EXPECT_EQ(goal.z, 123.0f);
  EXPECT_EQ(u->score, 10);
  // The first child is placed under it; the failing second ends the list.
  units::UnitRecord* gun = Record(world::GetUnitAt(f.world, u->unitId + 1));
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(gun->parent, u);
  EXPECT_EQ(gun->master, u);
  EXPECT_STREQ(gun->label.Get(), "gun");
  EXPECT_EQ(world::GetUnitAt(f.world, u->unitId + 2), nullptr);
  (void)buoy;

  // Released with its descendants; the world's references cleared.
  EXPECT_EQ(world::ReleaseMatchingUnits(f.world, u), 2);
  EXPECT_EQ(f.world.playerUnit, nullptr);
  EXPECT_EQ(world::GetUnitAt(f.world, gun->unitId), nullptr);
}

// Forward only living units are chosen; backward HP is not looked at, so a
// wreck nearer than the current target is the next one back.
TEST(FindTarget, NearestLivingBeyondOrFarthestNearer) {
  PoolFixture f;
  units::UnitType* type = f.AddType("tank", 10);
  units::UnitRecord* me = f.Put("blue", type);
  units::UnitRecord* a = f.Put("red", type, {0, 0, 100});
  units::UnitRecord* dead = f.Put("red", type, {0, 0, 150});
  units::UnitRecord* b = f.Put("red", type, {0, 0, 200});
  f.Put("blue", type, {0, 0, 120});  // a friend
  f.Put("", type, {0, 0, 130});      // no printed team
  dead->hp = 0;

  EXPECT_EQ(world::FindTarget(f.world, me, nullptr, 0, 1, 0), a);
  EXPECT_EQ(world::FindTarget(f.world, me, a, 0, 1, 0), b);  // the dead one is skipped
  EXPECT_EQ(world::FindTarget(f.world, me, b, 0, 1, 0), nullptr);
  // Backward: the farthest nearer than the current target, dead or alive.
  EXPECT_EQ(world::FindTarget(f.world, me, nullptr, 0, 0, 0), b);
  EXPECT_EQ(world::FindTarget(f.world, me, b, 0, 0, 0), dead);
  EXPECT_EQ(world::FindTarget(f.world, me, dead, 0, 0, 0), a);
  EXPECT_EQ(world::FindTarget(f.world, me, a, 0, 0, 0), nullptr);

  // The cone keeps to what lies in front; weapon ranges by class.
  units::UnitRecord* behind = f.Put("red", type, {0, 0, -50});
  EXPECT_EQ(world::FindTarget(f.world, me, nullptr, 0, 0, 0), b);
  EXPECT_EQ(world::FindTarget(f.world, me, nullptr, 1, 1, 0), a);
  EXPECT_EQ(world::FindTarget(f.world, me, nullptr, 0, 1, 0), behind);
  units::UnitType* missile = f.AddType("missile", 1, 0, units::kAttrWeapon);
  missile->range[0] = 150;
  me->weaponTypes[0] = missile;
  EXPECT_EQ(world::FindTarget(f.world, me, a, 0, 1, 1), nullptr);  // b lies beyond the range
  missile->range[0] = 0;
  EXPECT_EQ(world::FindTarget(f.world, me, nullptr, 0, 1, 1), nullptr);
}

TEST(Population, CountsInOutAndDestroyedByTeamAndClass) {
  PoolFixture f;
  units::UnitType* tank = f.AddType("tank", 10, 2);
  units::UnitType* shot = f.AddType("shot", 1, 0, units::kAttrWeapon);
  units::UnitRecord* t1 = f.Put("red", tank, {}, world::kPutTarget | world::kPutNotPlayer);
  units::UnitRecord* t2 = f.Put("red", tank, {}, world::kPutNotPlayer);
  units::UnitRecord* s = f.Put("red", shot, {}, world::kPutNotPlayer);
  world::PopulationRecord* red = world::FindNamedRecord(f.world, "red");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->appeared[2], 2);
  EXPECT_EQ(red->alive[2], 2);
  EXPECT_EQ(red->targetAppeared[2], 1);
  EXPECT_EQ(world::CountUnitIn(f.world, s), 1);  // a weapon is never counted
  EXPECT_EQ(red->appeared[0], 0);
  EXPECT_EQ(world::FindNamedRecord(f.world, "blue"), nullptr);

  // In and out again: as before.
  world::CountUnitOut(f.world, t2);
  EXPECT_EQ(red->appeared[2], 1);
  world::CountUnitIn(f.world, t2);
  world::CountUnitIn(f.world, t2);  // already counted: nothing
  EXPECT_EQ(red->appeared[2], 2);
  EXPECT_EQ(red->alive[2], 2);

  // A destroyed TARGET unit moves one count from target alive to target
  // destroyed; two of one type give one name entry with count 2.
  world::CountUnitDestroyed(f.world, t1);
  EXPECT_EQ(red->targetAlive[2], 0);
  EXPECT_EQ(red->targetDestroyed[2], 1);
  world::CountUnitDestroyed(f.world, t2);
  world::CountUnitDestroyed(f.world, t2);  // no longer counted: nothing
  EXPECT_EQ(red->destroyed[2], 2);
  EXPECT_EQ(red->alive[2], 0);
  EXPECT_STREQ(red->destroyedNames[0], "tank");
  EXPECT_EQ(red->destroyedCounts[0], 2);
  EXPECT_EQ(red->destroyedNames[1], nullptr);
  EXPECT_EQ(red->destroyedNames.size(), 260u);

  // A reset frees the records.
  world::ResetPopulation(f.world);
  EXPECT_EQ(world::FindNamedRecord(f.world, "red"), nullptr);
}

// A destroyed unit lets the weapons on its hard points go, every slot's:
// the slots are emptied and each child's display object is released (it
// shows nothing and is no longer stepped); the unit itself stays, a wreck.
// The same holds for a destroyed unit the statistics never count (a BRANCH
// part standing on its own).
TEST(Population, ADestroyedUnitLetsItsWeaponChildrenGo) {
  struct Case {
    const char* what;
    uint32_t attributes;
  };
  for (const Case& c : {Case{"counted", 0}, Case{"never counted", units::kAttrBranch}}) {
    SCOPED_TRACE(c.what);
    PoolFixture f;
    units::UnitType* missile = f.AddType("missile", 1, 0, units::kAttrWeapon);
    missile->typeValue = units::kTypeMissile;
    missile->reloadTime = 1;
    units::UnitType* carrier = f.AddType("carrier", 100, 1, c.attributes);
    for (int slot : {0, 2}) {
      carrier->payload[slot] = 2;
      carrier->weaponTypes[slot] = missile;
    }
    carrier->weaponPos[0][0] = {-1, 0, 0};
    carrier->weaponPos[0][1] = {1, 0, 0};
    carrier->weaponPos[2][0] = {0, -1, 0};
    units::UnitRecord* unit = f.Put("red", carrier, {}, world::kPutNotPlayer);
    ASSERT_NE(unit, nullptr);
    std::vector<units::UnitRecord*> children;
    for (auto& slot : unit->weaponChildren)
      for (units::UnitRecord* child : slot)
        if (child) {
          child->surface = &f.surface;  // stepped as a shown unit
          children.push_back(child);
        }
    ASSERT_EQ(children.size(), 3u);

    world::CountUnitDestroyed(f.world, unit);
    for (auto& slot : unit->weaponChildren)
      for (units::UnitRecord* child : slot) EXPECT_EQ(child, nullptr);
    for (units::UnitRecord* child : children) {
      EXPECT_EQ(child->surface, nullptr);
      EXPECT_EQ(child->model, nullptr);
    }
    EXPECT_NE(unit->unitId, 0);
    EXPECT_EQ(unit->surface, &f.surface);
  }
}

TEST(SoundCache, KeepsSixteenNamesLeastRecentlyUsedAndForgetsFailedLoads) {
  PoolFixture f;
  worldtest::TestSound started(&f.log);
  ASSERT_EQ(started.Start(), 0);
  sound::SoundSystem& sound = started.sound;
  f.world.sound = &sound;
  for (int i = 0; i < 17; i++) test::WriteFile("e" + std::to_string(i) + ".wav", TinyWav());

  for (int i = 0; i < 16; i++) EXPECT_EQ(world::CacheSoundName(f.world, ("e" + std::to_string(i) + ".wav").c_str()), 48 + i);
  EXPECT_EQ(world::CacheSoundName(f.world, "e0.wav"), 48);  // a hit
  // Names compare with case: "E0.wav" (the same file to the file layer) is
  // a miss and takes the least recently used slot (e1's), the seventeenth
  // name the next one (e2's).
  EXPECT_EQ(world::CacheSoundName(f.world, "E0.wav"), 49);
  EXPECT_EQ(world::CacheSoundName(f.world, "e16.wav"), 50);
  EXPECT_EQ(world::CacheSoundName(f.world, "e0.wav"), 48);

  // A failed load keeps no name: asking again tries again instead of
  // answering with a silent slot.
  EXPECT_EQ(world::CacheSoundName(f.world, "missing.wav"), -1);
  test::WriteFile("missing.wav", TinyWav());
  int slot = world::CacheSoundName(f.world, "missing.wav");
  EXPECT_GE(slot, 48);
  EXPECT_LE(slot, 63);
  f.world.sound = nullptr;
}

}  // namespace
