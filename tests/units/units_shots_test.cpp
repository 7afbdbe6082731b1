// units_shots_test.cpp -- gun shots and lasers: flight under the shot drop,
// range in steps, the damage amount rules, the hit search and the laser's
// fade and hit schedule.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "units/units_shots.h"
#include "units_typed_world.h"
#include "world/world_public.h"
#include "units/units_record.h"

namespace {

using units::UnitRecord;
using units::UnitType;
using units::Vec3;

// Fixture helpers place units and shots on the fixture's shared surface and advance a shot one
// step at a time; each test builds its own types with AddType.
struct ShotFixture : unitstest::TypedWorld {
  // Gives a freshly allocated unit a type, the surface, one team as both kept and printed team,
  // and a position; HP and hit box stay as allocated.
  UnitRecord* AddUnit(UnitType* type, const char* team, Vec3 at) {
    UnitRecord* unit = Record(world::AllocUnit(world));
    unit->type = type;
    unit->surface = &surface;
    units::SetUnitTeam(*unit, team);
    units::SetUnitPrintedTeam(*unit, team);
    unit->SetObjectPosition(at.x, at.y, at.z);
    return unit;
  }

  // A target of 1000 HP whose hit box is a 6-unit cube about its position.
  UnitRecord* AddVictim(UnitType* type, const char* team, Vec3 at) {
    UnitRecord* unit = AddUnit(type, team, at);
    unit->hp = unit->maxHp = 1000;
    unit->radius = 3;
    unit->hitBoxMin = {-3, -3, -3};
    unit->hitBoxMax = {3, 3, 3};
    return unit;
  }

  // A shot as the gun spawns it: owned, flying along its velocity.
  UnitRecord* Fire(UnitType* type, UnitRecord* owner, Vec3 at, Vec3 velocity) {
    // The owner may be null; the surface is attached after the spawn, as AddUnit does for other
    // units.
    UnitRecord* shot = Record(world::SpawnOwnedUnit(world, at, velocity, owner, type));
    shot->surface = &surface;
    return shot;
  }

  // One world step of a shot: its behaviour, then the age the step adds.
  void Step(UnitRecord& shot) {
    // Age is raised only after the update, so the first Step runs the behaviour at age 0 and every
    // hit or range check sees the age before the step.
    units::UpdateGunShotUnit(world, shot);
    units::UnitAge(shot)++;
  }
};

// [SECTION] Flight and range

TEST_F(ShotFixture, AShotFallsByTheDropEveryStep) {
  UnitType* gun = AddType("gun", units::kTypeGun);
  // At speed 4 this range gives 25000 steps, far beyond the 50 taken, so the shot is never marked
  // for removal here.
  gun->range[0] = 100000;
  UnitRecord* shot = Fire(gun, nullptr, Vec3{0, 500, 0}, Vec3{0, 0, 4});
  Vec3 expected{0, 500, 0};
  float vy = 0;
  // The vertical speed falls by kShotDrop before each move, so after step n the height is 500
  // minus kShotDrop times (1 + 2 + ... + n), while z gains 4.
  for (int step = 1; step <= 50; step++) {
    Step(*shot);
    vy -= units::kShotDrop;
    expected.y += vy;
    expected.z += 4;
    ASSERT_NEAR(shot->velocity.y, -units::kShotDrop * float(step), 1e-5);
  }
  EXPECT_FLOAT_EQ(shot->velocity.z, 4);
  Vec3 at = shot->GetObjectPosition();
  EXPECT_NEAR(at.y, expected.y, 1e-3);
  EXPECT_NEAR(at.z, expected.z, 1e-3);
  EXPECT_EQ(shot->removalMark, 0);
}

// The expected steps are the range over the speed with the fraction dropped: 3000/10 = 300, 25/10
// = 2, 25/4 = 6, -40/4 = -10. A zero or negative speed gives 0 for every class. A tiny speed
// saturates to INT_MAX or INT_MIN by the range's sign, and a range of 0 stays 0.
TEST(ShotRange, StepsAreTheRangeOverTheSpeedAndNeverDivideByZero) {
  units::UnitType type;
  type.range[0] = 3000;
  type.range[1] = 25;
  type.range[2] = 0;
  type.range[3] = -40;
  struct Case {
    float speed;
    int32_t steps[4];
  } cases[] = {
      {10.0f, {300, 2, 0, -4}}, {4.0f, {750, 6, 0, -10}},
      {0.0f, {0, 0, 0, 0}},                                                // no speed covers no range
      {-1.0f, {0, 0, 0, 0}},    {1e-30f, {INT_MAX, INT_MAX, 0, INT_MIN}},  // held to the int range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    int32_t steps[4];
    units::RangeInSteps(type, c.speed, steps);
    for (int k = 0; k < 4; k++) EXPECT_EQ(steps[k], c.steps[k]) << "class " << k;
  }
}

// The largest range, 55 over speed 10, gives 5 steps, so the shot survives the six updates at ages
// 0 to 5. It is marked by the update that sees age 6.
TEST_F(ShotFixture, AShotEndsOnceItsAgePassesTheLargestRange) {
  UnitType* gun = AddType("gun", units::kTypeGun);
  gun->range[0] = 30;
  gun->range[2] = 55;  // speed 10 (a hair more once falling): 5 steps
  UnitRecord* shot = Fire(gun, nullptr, Vec3{0, 500, 0}, Vec3{0, 0, 10});
  for (int age = 0; age <= 5; age++) {
    Step(*shot);
    ASSERT_EQ(shot->removalMark, 0) << "age " << age;
  }
  Step(*shot);  // age 6 > 5
  EXPECT_EQ(shot->removalMark, 1);
}

// Zero speed yields 0 range steps, but age 0 is not greater than 0, so the shot lives through its
// first step and starts to fall.
TEST_F(ShotFixture, AShotWithoutSpeedIsNeverDividedBy) {
  UnitType* gun = AddType("gun", units::kTypeGun);
  gun->range[0] = 3000;
  UnitRecord* shot = Fire(gun, nullptr, Vec3{0, 500, 0}, Vec3{0, 0, 0});
  Step(*shot);  // speed 0: no range in steps, but age 0 is not past it
  EXPECT_EQ(shot->removalMark, 0);
  Vec3 at = shot->GetObjectPosition();
  EXPECT_TRUE(std::isfinite(at.y));
  EXPECT_FLOAT_EQ(shot->velocity.y, -units::kShotDrop);
  // From then on it falls, and its speed gives it range again.
  Step(*shot);
  EXPECT_EQ(shot->removalMark, 0);
  // After two steps vy is -2 * kShotDrop, and the height has fallen by kShotDrop + 2 * kShotDrop.
  EXPECT_NEAR(shot->GetObjectPosition().y, 500 - 3 * units::kShotDrop, 1e-4);
}

// [SECTION] The damage amount

TEST_F(ShotFixture, DamageAmountRules) {
  UnitType* gun = AddType("gun", units::kTypeGun);
  UnitType* ownerType = AddType("owner", units::kTypePlane);
  UnitType* victimType = AddType("victim", units::kTypeShip);
  victimType->mode = 2;
  UnitRecord* owner = AddUnit(ownerType, "blue", {});
  UnitRecord* victim = AddVictim(victimType, "red", {});
  UnitRecord* other = AddVictim(victimType, "red", {});
  UnitRecord* shot = Fire(gun, owner, {}, {0, 0, 1});

  // The rows spell out the rules. The gun's class-2 damage is used when not negative; otherwise
  // the owner type's gun damage; otherwise, or with no owner, 4. A shot aimed at a unit other than
  // the victim deals 0, unless an event runs or the owner or victim has kUnitPlayer. A laser
  // returns its own damage even when negative.
  struct Case {
    const char* what;
    int32_t damage, gunDamage;
    bool withOwner;
    int eventMode;
    UnitRecord* target;
    uint32_t ownerFlags, victimFlags;
    bool laser;
    int32_t expected;
  } cases[] = {
      {"own damage", 30, 7, true, 0, nullptr, 0, 0, false, 30},
      {"negative: the owner's gun damage", -1, 7, true, 0, nullptr, 0, 0, false, 7},
      {"negative both: 4", -1, -1, true, 0, nullptr, 0, 0, false, 4},
      {"no owner: 4", -1, 7, false, 0, nullptr, 0, 0, false, 4},
      {"aimed at the victim", 30, 7, true, 0, victim, 0, 0, false, 30},
      {"aimed at another: nothing", 30, 7, true, 0, other, 0, 0, false, 0},
      {"aimed at another in an event", 30, 7, true, 1, other, 0, 0, false, 30},
      {"a player's shot hurts anyone", 30, 7, true, 0, other, units::kUnitPlayer, 0, false, 30},
      {"anyone hurts a player", 30, 7, true, 0, other, 0, units::kUnitPlayer, false, 30},
      {"a laser keeps its own damage", -3, 7, true, 0, nullptr, 0, 0, true, -3},
  };
  // One shot, owner and victim are reused, so every field a row depends on is rewritten before
  // each call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gun->damage[2] = c.damage;
    ownerType->gunDamage[2] = c.gunDamage;
    // The no-owner row clears the master; the next row sets it back.
    units::SetUnitMaster(*shot, c.withOwner ? owner : nullptr);
    world.eventMode = c.eventMode;
    owner->flags = c.ownerFlags;
    victim->flags = c.victimFlags;
    // A shot carries its own target; a laser goes by its owner's.
    shot->target = c.laser ? nullptr : c.target;
    owner->target = c.laser ? c.target : nullptr;
    EXPECT_EQ(units::WeaponDamageAmount(world, *shot, *victim, c.laser), c.expected);
  }
}

// [SECTION] The hit search

// Shots from a blue owner at red victims of 1000 HP.
struct HitFixture : ShotFixture {
  UnitType* gun = nullptr;
  UnitType* ownerType = nullptr;
  UnitType* victimType = nullptr;
  UnitRecord* owner = nullptr;

  // Class 0 gets range 3000 and damage 10. The owner sits 100 behind the origin on z, clear of the
  // shots flying along +z from it.
  void SetUp() override {
    gun = AddType("gun", units::kTypeGun);
    gun->range[0] = 3000;
    gun->damage[0] = 10;
    ownerType = AddType("owner", units::kTypePlane);
    victimType = AddType("victim", units::kTypePlane);
    owner = AddUnit(ownerType, "blue", Vec3{0, 100, -100});
  }
};

// From z = 15 at speed 10 the step sweeps to about 25. This crosses near's box (21 to 27) and
// far's (24 to 30). The blue unit at 26 shares the owner's team and is spared. Age 2 is set
// because ages 0 and 1 do no hit search.
TEST_F(HitFixture, AShotPassingTwoEnemiesHitsBothAndEnds) {
  UnitRecord* near = AddVictim(victimType, "red", Vec3{0, 100, 24});
  UnitRecord* far = AddVictim(victimType, "red", Vec3{0, 100, 27});
  UnitRecord* friendly = AddVictim(victimType, "blue", Vec3{0, 100, 26});
  UnitRecord* shot = Fire(gun, owner, Vec3{0, 100, 0}, Vec3{0, 0, 10});
  units::UnitAge(*shot) = 2;
  shot->SetObjectPosition(0, 100, 15);
  Step(*shot);
  EXPECT_EQ(shot->removalMark, 1);
  units::UnitEvent e{};
  EXPECT_EQ(units::PopHitEvent(*owner, &e, 0), 2);
  EXPECT_LT(near->hp, 1000);
  EXPECT_LT(far->hp, 1000);
  EXPECT_EQ(friendly->hp, 1000);
}

// The victim at z = 5 lies in the path during both early steps, yet nothing is hit or spent.
TEST_F(HitFixture, NoHitInTheFirstTwoStepsNorBeyondTheClassRange) {
  AddVictim(victimType, "red", Vec3{0, 100, 5});
  UnitRecord* shot = Fire(gun, owner, Vec3{0, 100, 0}, Vec3{0, 0, 10});
  Step(*shot);  // ages 0 and 1 pass through it
  shot->SetObjectPosition(0, 100, 0);
  Step(*shot);
  EXPECT_EQ(shot->removalMark, 0);
  // Class 0 reaches 300 steps at speed 10; past them the victim is safe.
  gun->range[1] = 100000;
  units::UnitAge(*shot) = 301;
  shot->SetObjectPosition(0, 100, 0);
  shot->velocity = {0, 0, 10};
  Step(*shot);
  EXPECT_EQ(shot->removalMark, 0);
  units::UnitEvent e{};
  EXPECT_EQ(units::PopHitEvent(*owner, &e, 0), 0);
}

// The sweep from 12 to 22 enters the wall's box (17 to 23). The wall loses nothing, but the owner
// still gets one event, with amount 0.
TEST_F(HitFixture, AnInertOrBarrierVictimStopsTheShotUnharmed) {
  UnitRecord* wall = AddVictim(victimType, "red", Vec3{0, 100, 20});
  wall->flags |= units::kUnitBarrier;
  UnitRecord* shot = Fire(gun, owner, Vec3{0, 100, 0}, Vec3{0, 0, 10});
  units::UnitAge(*shot) = 2;
  shot->SetObjectPosition(0, 100, 12);
  Step(*shot);
  EXPECT_EQ(shot->removalMark, 1);
  EXPECT_EQ(wall->hp, 1000);
  units::UnitEvent e{};
  ASSERT_EQ(units::PopHitEvent(*owner, &e, 0), 1);
  EXPECT_EQ(e.amount, 0);
}

TEST_F(HitFixture, AGunBurstWearsDownATargetWithinTheSpreadsBounds) {
  // Twenty shots at 10 a step from 150 away: a spread of at most 0.1 a step
  // on each axis and the drop keep every shot within the target's box.
  ownerType->gunType = gun;
  ownerType->gunPos[0] = {0, 0, 0};
  // Only gun position 0 holds a real point; the other three are set to kUndefinedPoint.
  for (int b = 1; b < 4; b++) ownerType->gunPos[b] = {units::kUndefinedPoint, 0, 0};
  gun->speed = 10;
  gun->gunPrecision = 0.2f;
  gun->range[0] = 400;
  owner->SetObjectPosition(0, 100, 0);
  // Eight seeds repeat the burst with different random spreads. Each round releases its shots and
  // target before the next.
  for (uint32_t seed = 0; seed < 8; seed++) {
    SCOPED_TRACE(seed);
    world.random.Seed(seed);
    UnitRecord* target = AddVictim(victimType, "red", Vec3{0, 100, 150});
    std::vector<UnitRecord*> shots;
    for (int i = 0; i < 20; i++) shots.push_back(units::Record(units::ShootGunForward(world, *owner)));
    // 40 steps at speed 10 cover the 400 range, well past the target 150 away. Shots already
    // marked are not stepped again.
    for (int step = 0; step < 40; step++)
      for (UnitRecord* shot : shots)
        if (!shot->removalMark) Step(*shot);
    for (UnitRecord* shot : shots) EXPECT_EQ(shot->removalMark, 1);
    units::UnitEvent e{};
    EXPECT_EQ(units::PopHitEvent(*owner, &e, 0), 20);
    // Each hit takes 10, give or take the damage's own spread of 20 %.
    EXPECT_LE(target->hp, 1000 - 20 * 8);
    EXPECT_GE(target->hp, 1000 - 20 * 12);
    // Reads with 1 until the result falls to 1 or below, so the next seed's count starts afresh.
    while (units::PopHitEvent(*owner, &e, 1) > 1) {
    }
    for (UnitRecord* shot : shots) world::ReleaseUnit(world, shot);
    world::ReleaseUnit(world, target);
  }
}

// At age 5, class 0 reaches only 1 step, so gun and beam shots neither harm the victim at 20 nor
// end. A grenade ignores that and hits. range[1] of 1000 (100 steps) keeps every shot alive.
TEST_F(HitFixture, AGrenadeIgnoresTheClassRangeAGunDoesNot) {
  gun->range[0] = 10;  // class 0: one step at speed 10
  gun->range[1] = 1000;
  struct Case {
    int32_t typeValue;
    bool hits;
  } cases[] = {{units::kTypeGun, false}, {units::kTypeBeam, false}, {units::kTypeGrenade, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeValue);
    gun->typeValue = c.typeValue;
    UnitRecord* victim = AddVictim(victimType, "red", Vec3{0, 100, 20});
    UnitRecord* shot = Fire(gun, owner, Vec3{0, 100, 0}, Vec3{0, 0, 10});
    units::UnitAge(*shot) = 5;
    shot->SetObjectPosition(0, 100, 12);
    Step(*shot);
    EXPECT_EQ(victim->hp < 1000, c.hits);
    EXPECT_EQ(shot->removalMark, c.hits ? 1 : 0);
    world::ReleaseUnit(world, shot);
    world::ReleaseUnit(world, victim);
  }
}

// The bystander at z = 20 lies in the sweep from 12 to 22, while the shot's target is 500 away.
// The bystander is spared only for a plain owner outside events, as in DamageAmountRules, yet the
// shot ends in all three cases.
TEST_F(HitFixture, AnAIShotHurtsOnlyItsTargetOutsideEvents) {
  UnitRecord* aimedAt = AddVictim(victimType, "red", Vec3{0, 100, 500});
  struct Case {
    uint32_t ownerFlags;
    int eventMode;
    bool hurt;
  } cases[] = {{0, 0, false}, {units::kUnitPlayer, 0, true}, {0, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.ownerFlags << " event " << c.eventMode);
    owner->flags = c.ownerFlags;
    world.eventMode = c.eventMode;
    UnitRecord* bystander = AddVictim(victimType, "red", Vec3{0, 100, 20});
    bystander->sceneNumber = c.eventMode;  // placed in the same scene as the shot
    UnitRecord* shot = Fire(gun, owner, Vec3{0, 100, 0}, Vec3{0, 0, 10});
    shot->target = aimedAt;
    units::UnitAge(*shot) = 2;
    shot->SetObjectPosition(0, 100, 12);
    Step(*shot);
    EXPECT_EQ(shot->removalMark, 1);  // the shot is spent either way
    EXPECT_EQ(bystander->hp < 1000, c.hurt);
    world::ReleaseUnit(world, shot);
    world::ReleaseUnit(world, bystander);
  }
  // The aimed-at unit is never inside a one-step sweep, so it keeps full HP.
  EXPECT_EQ(aimedAt->hp, 1000);
}

// The laser sits at its parent's local origin, scaled 100 along z, so the beam covers the victim
// 50 ahead. The age pushed is the one the update saw. The next burn, at 42, falls past the loop's
// end at 40.
TEST_F(HitFixture, ALaserBurnsEverySixthStepFromTwelveOn) {
  UnitType* laserType = AddType("laser", units::kTypeLaser);
  laserType->damage[0] = 10;
  owner->SetObjectPosition(0, 100, 0);
  UnitRecord* victim = AddVictim(victimType, "red", Vec3{0, 100, 50});
  UnitRecord* laser = Fire(laserType, owner, Vec3{0, 100, 0}, Vec3{0, 0, 1});
  units::SetUnitParent(*laser, owner);
  laser->SetObjectPosition(0, 0, 0);
  laser->SetObjectScale(1, 1, 100);  // the beam reaches 100 ahead
  std::vector<int32_t> burns;
  int32_t hp = victim->hp;
  for (int32_t age = 0; age <= 40; age++) {
    units::UpdateLaserUnit(world, *laser);
    units::UnitAge(*laser)++;
    if (victim->hp < hp) burns.push_back(age);
    hp = victim->hp;
  }
  EXPECT_EQ(burns, (std::vector<int32_t>{12, 18, 24, 30, 36}));
}

// [SECTION] Lasers

TEST(LaserAlpha, FadesInHoldsAndFadesOut) {
  struct Case {
    int32_t age;
    float before, after;
  } cases[] = {{0, 255, 16}, {1, 16, 32}, {14, 0, 240}, {15, 0, 255}, {59, 255, 255}, {60, 255, 247}, {90, 7, -1}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(units::LaserAlpha(c.age, c.before), c.after) << "age " << c.age;
}

TEST_F(ShotFixture, ALaserLivesUntilItsAlphaIsSpent) {
  UnitType* laserType = AddType("laser", units::kTypeLaser);
  UnitRecord* owner = AddUnit(AddType("owner", units::kTypeAaLaserFixed), "blue", {});
  UnitRecord* laser = Fire(laserType, owner, {}, {0, 0, 1});
  units::SetUnitParent(*laser, owner);
  int32_t age = 0;
  // The loop stops on the first pass after the laser is marked, leaving age one past the last
  // update.
  for (; age < 200 && !laser->removalMark; age++) {
    units::UpdateLaserUnit(world, *laser);
    units::UnitAge(*laser)++;
    float colour[4];
    // Colour components are read on a 0 to 1 scale, hence the factor 255 in the checks.
    laser->GetObjectColor(colour);
    if (age == 0) {
      EXPECT_NEAR(colour[3] * 255, 16, 1e-3);
    }
    if (age == 59) {
      EXPECT_NEAR(colour[3] * 255, 255, 1e-3);
    }
  }
  // Full until step 59, then 255 / 8: 32 more steps (the alpha below 1 at age
  // 91).
  EXPECT_EQ(age - 1, 91);
}

// The owner and target share x = 10, 50 apart along z. The laser, at the owner's local origin and
// spawned moving along +x, must turn its front to +z.
TEST_F(ShotFixture, ALaserAimsAtItsTargetFromItsParent) {
  UnitType* laserType = AddType("laser", units::kTypeLaser);
  UnitRecord* owner = AddUnit(AddType("owner", units::kTypeAaLaserFixed), "blue", Vec3{10, 0, 0});
  UnitRecord* target = AddUnit(AddType("target", units::kTypePlane), "red", Vec3{10, 0, 50});
  UnitRecord* laser = Fire(laserType, owner, {}, {1, 0, 0});
  units::SetUnitParent(*laser, owner);
  laser->SetObjectPosition(0, 0, 0);
  laser->target = target;
  units::UpdateLaserUnit(world, *laser);
  Vec3 front = laser->GetObjectWorldFront();
  EXPECT_NEAR(front.x, 0, 1e-5);
  EXPECT_NEAR(front.z, 1, 1e-5);
}

}  // namespace
