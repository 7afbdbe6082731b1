// units_grid_test.cpp -- the world's unit grid against the walk of every
// slot: the probes' unit search on a scattered world, units moved or placed
// after the grid was filed, and whole fights run with the grid and without
// it, step for step the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/script_public.h"
#include "test_support.h"
#include "units/units_combat.h"
#include "units/units_services.h"
#include "units_demo_arena.h"
#include "world/world_local.h"
#include "units/units_record.h"

namespace {

using units::UnitRecord;
using units::UnitType;
using units::Vec3;

const char* kFighters = R"({
  GRID_BLUE:{NAME:"Blue",TYPE:"PLANE",MODEL_FILE:"Demo\\Unit\\plane.x",SCALE:{x:2.4,y:2.4,z:2.4},
    HUD_NAME_FILE:"Demo\\Unit\\tag_blue.bmp",MODE:1,DEFENSE:60,SPEED:1.5,POWER:1.0,WEIGHT:12.0,STABILITY:3.0,
    MOBILITY:{pitch:70.0,yaw:20.0,roll:150.0},HEAD_POS:{x:0.0,y:1.0,z:4.0},
    RANGE:[1500,1500,1500,1500],LOCK_ON:[0.5,0.5,0.5,0.5],
    GUN_ID:["GRID_SHELL"],GUN_POS:[{x:-1.2,y:-0.3,z:3.0},{x:1.2,y:-0.3,z:3.0}],GUN_CYCLE:8,GUN_PRECISION:0.02,
    GUN_DAMAGE:[10,10,10,6]},
  GRID_RED:{NAME:"Red",TYPE:"PLANE",MODEL_FILE:"Demo\\Unit\\plane.x",SCALE:{x:2.4,y:2.4,z:2.4},
    HUD_NAME_FILE:"Demo\\Unit\\tag_red.bmp",MODE:1,DEFENSE:60,SPEED:1.5,POWER:1.0,WEIGHT:12.0,STABILITY:3.0,
    MOBILITY:{pitch:70.0,yaw:20.0,roll:150.0},HEAD_POS:{x:0.0,y:1.0,z:4.0},
    RANGE:[1500,1500,1500,1500],LOCK_ON:[0.5,0.5,0.5,0.5],
    GUN_ID:["GRID_SHELL"],GUN_POS:[{x:-1.2,y:-0.3,z:3.0},{x:1.2,y:-0.3,z:3.0}],GUN_CYCLE:8,GUN_PRECISION:0.02,
    GUN_DAMAGE:[10,10,10,6]},
  GRID_CARRIER:{NAME:"Carrier",TYPE:"PLANE",MODEL_FILE:"Demo\\Unit\\plane.x",SCALE:{x:20.0,y:20.0,z:20.0},
    MODE:1,DEFENSE:600,SPEED:0.0,ATTRIBUTE:["LARGE"]},
  GRID_SHELL:{NAME:"Shell",TYPE:"GUN",MODEL_FILE:"Demo\\Unit\\tracer.x",SPEED:30.0,
    DAMAGE:[-1,-1,-1,-1],RANGE:[1200,1200,1200,1200],ATTRIBUTE:["WEAPON","UNLISTED"]}
})";

using unitstest::Lcg;

// A running world with the fighters' master read.
struct Arena : unitstest::DemoArena {
  explicit Arena(const char* master = kFighters) : DemoArena(master) {}

  // `count` fighters of two teams scattered over a square of `side`.
  void Scatter(uint32_t seed, int count, float side) {
    Lcg random{seed};
    for (int i = 0; i < count; i++) {
      Vec3 at{random.Range(-side / 2, side / 2), random.Range(400, 700), random.Range(-side / 2, side / 2)};
      ASSERT_NE(Put(i % 2 ? "GRID_RED" : "GRID_BLUE", i % 2 ? "RED" : "BLUE", at, random.Range(-3.1f, 3.1f)),
                nullptr);
    }
  }

  // What the step leaves of every unit: slot, place, speed, hit points,
  // target, by their bits.
  uint64_t Hash() {
    core::StateHash h;
    for (int slot = 1; slot < world::CountUnitSlots(world); slot++) {
      UnitRecord* u = Record(world::GetUnitAt(world, slot));
      if (!u) continue;
      h.Mix(slot);
      h.Mix(u->GetObjectPosition());
      h.Mix(u->velocity);
      h.Mix(u->hp);
      h.Mix(u->target ? u->target->unitId : 0);
    }
    return h.value;
  }
  // The units below their full hit points.
  int CountHurt() {
    int hurt = 0;
    for (int slot = 1; slot < world::CountUnitSlots(world); slot++)
      if (UnitRecord* u = Record(world::GetUnitAt(world, slot)); u && u->type && u->hp < u->maxHp) hurt++;
    return hurt;
  }
};

// Steps two arenas together `steps` times (`each` after every step): the
// count of steps after which their hashes first differ (0: before any),
// -1 when they never do.
int FirstStepApart(Arena& a, Arena& b, int steps, const std::function<void()>& each = {}) {
  if (a.Hash() != b.Hash()) return 0;
  for (int step = 0; step < steps; step++) {
    a.world.RunWorldFrame(nullptr);
    b.world.RunWorldFrame(nullptr);
    if (a.Hash() != b.Hash()) return step + 1;
    if (each) each();
  }
  return -1;
}

// The distance from p to the segment from a to b in x and z.
float FlatDistanceToSegment(Vec3 p, Vec3 a, Vec3 b) {
  const double dx = double(b.x) - a.x, dz = double(b.z) - a.z, len = dx * dx + dz * dz;
  double t = len > 0 ? ((double(p.x) - a.x) * dx + (double(p.z) - a.z) * dz) / len : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return float(std::hypot(a.x + dx * t - p.x, a.z + dz * t - p.z));
}

class UnitGridSearch : public unitstest::DemoUnitsFolder {};

// Segments of every length and place over a scattered world (crowded in
// places, so several units lie on one segment and the lowest slot must win)
// find the same unit, point and normal through the grid as by the walk; the
// unit ray cast strikes the same face.
TEST_F(UnitGridSearch, SegmentSearchFindsWhatTheWalkFinds) {
  Arena a;
  a.Scatter(7, 400, 3000.0f);
  // A tight cluster: ties between near units on one segment.
  a.Scatter(8, 40, 60.0f);
  world::BuildUnitGrid(a.world);
  Lcg random{99};
  int found = 0, answered = 0;
  std::vector<uint32_t> near;
  struct Ray {
    UnitRecord* skip;
    Vec3 from, to, hit;
    int found;
  };
  std::vector<Ray> rays;
  for (int i = 0; i < 3000; i++) {
    float reach = i % 3 == 0 ? 5.0f : i % 3 == 1 ? 60.0f : 900.0f;
    Vec3 from{random.Range(-1600, 1600), random.Range(380, 720), random.Range(-1600, 1600)};
    if (i % 5 == 0) from = {random.Range(-40, 40), random.Range(380, 720), random.Range(-40, 40)};
    Vec3 to{from.x + random.Range(-reach, reach), from.y + random.Range(-reach, reach) * 0.2f,
            from.z + random.Range(-reach, reach)};
    if (i % 7 == 0) to = from;  // a segment of no length
    if (i % 4 == 3) {            // through a unit's body
      Vec3 c = world::GetUnitAt(a.world, 1 + int(random.Next() % 400))->GetObjectPosition();
      from = {c.x - 30, c.y + 0.3f, c.z - 20};
      to = {c.x + 30, c.y + 0.2f, c.z + 20};
    }
    UnitRecord* skip = Record(world::GetUnitAt(a.world, 1 + int(random.Next() % 400)));
    answered += world::CollectUnitsNear(a.world, from, to, 5.0f, &near) ? 1 : 0;
    Vec3 hitA{}, normalA{}, hitB{}, normalB{};
    int grid = world::FindUnitOnSegment(a.world, skip, from, to, &hitA, &normalA);
    int walk = world::FindUnitOnSegmentEverywhere(a.world, skip, from, to, &hitB, &normalB);
    ASSERT_EQ(grid, walk) << "segment " << i;
    if (walk >= 0) {
      found++;
      EXPECT_EQ(std::memcmp(&hitA, &hitB, sizeof hitA), 0);
      EXPECT_EQ(std::memcmp(&normalA, &normalB, sizeof normalA), 0);
    }
    // The unit ray cast (models' faces) through the grid, checked below
    // against its walk once the grid is closed.
    Ray ray{skip, from, to, {}, 0};
    ray.found = world::CastRayAgainstWorld(a.world, skip, &ray.hit, from, to);
    // Whether anything is hit, stopping at the first: the cast's answer.
    ASSERT_EQ(world::SegmentHitsWorld(a.world, skip, from, to), ray.found != 0) << "segment " << i;
    rays.push_back(ray);
  }
  EXPECT_GT(found, 200);      // the table reaches units, not only empty air
  EXPECT_GT(answered, 1500);  // and the grid answered most of it
  world::CloseUnitGrid(a.world);
  int struck = 0;
  for (const Ray& ray : rays) {
    Vec3 hit{};
    int walked = world::CastRayAgainstWorld(a.world, ray.skip, &hit, ray.from, ray.to);
    ASSERT_EQ(ray.found, walked);
    ASSERT_EQ(world::SegmentHitsWorld(a.world, ray.skip, ray.from, ray.to), walked != 0);
    if (walked) {
      struck++;
      EXPECT_EQ(std::memcmp(&hit, &ray.hit, sizeof hit), 0);
    }
  }
  EXPECT_GT(struck, 100);
}

// The AI's choice of target through the grid's widening squares equals the
// walk's over a scattered world of two teams: units with the halving rules
// (priority label, class priority, TARGET priority, the player at higher
// game levels), labels, ties at equal whole distances, and units far off.
TEST_F(UnitGridSearch, TargetChoiceIsTheWalksChoice) {
  Arena a;
  a.Scatter(11, 300, 6000.0f);
  a.Scatter(12, 30, 40.0f);  // a crowd: equal whole distances, the earlier slot wins
  UnitRecord* far = a.Put("GRID_RED", "RED", Vec3{40000, 500, -40000}, 0);
  ASSERT_NE(far, nullptr);
  Lcg random{5};
  for (int slot = 1; slot < world::CountUnitSlots(a.world); slot++) {
    UnitRecord* u = Record(world::GetUnitAt(a.world, slot));
    if (!u) continue;
    uint32_t r = random.Next() >> 8;
    if (r % 7 == 0) u->flags |= units::kUnitTarget;
    if (r % 11 == 0) u->label.Set("ACE");
    if (r % 13 == 0) u->flags |= units::kUnitPriorityTarget;
    if (r % 17 == 0) u->priorityLabel.Set("ACE");
    if (r % 19 == 0) u->classPriority[1] = 1;
    if (r % 23 == 0) u->hp = 0;
  }
  a.world.playerUnit = world::GetUnitAt(a.world, 3);
  for (int level : {0, 2}) {
    a.world.gameLevel = level;
    int chosen = 0;
    for (int slot = 1; slot < world::CountUnitSlots(a.world); slot++) {
      UnitRecord* u = Record(world::GetUnitAt(a.world, slot));
      if (!u) continue;
      // Walk, then grid; the unit chooses in this step of its second.
      u->lockWord = 0;
      units::UnitAge(*u) = slot % 60;
      units::AutoSelectTarget(a.world, *u);
      UnitRecord* walked = u->target;
      world::BuildUnitGrid(a.world);
      units::UnitAge(*u) = slot % 60;
      units::AutoSelectTarget(a.world, *u);
      world::CloseUnitGrid(a.world);
      ASSERT_EQ(u->target, walked) << "slot " << slot << " level " << level;
      chosen += walked ? 1 : 0;
    }
    EXPECT_GT(chosen, 250);
  }
  // The far unit, alone on its side of the world, still finds the nearest enemy.
  EXPECT_NE(far->target, nullptr);
}

// Units the grid filed elsewhere are still found where they are now: one
// moved by someone other than the stepping unit, one re-parented, one placed
// after the filing, and the stepping unit itself (re-filed only after its
// step).
// A unit grown after its bounds were last measured is filed by its new
// radius, whether the grid is filed after the growth or notes it later: a
// segment that passes it within the new radius and far outside the old one
// finds it through the grid as the walk does.
TEST_F(UnitGridSearch, UnitsGrownSinceTheirBoundsWereMeasuredAreFiledByTheirNewRadius) {
  for (bool grownBeforeFiling : {true, false}) {
    SCOPED_TRACE(grownBeforeFiling ? "grown before the filing" : "grown after the filing");
    Arena a;
    a.Scatter(3, 200, 4000.0f);
    UnitRecord* grown = Record(world::GetUnitAt(a.world, 50));
    const float radius = grown->GetObjectRadius();
    ASSERT_GT(radius, 0.0f);
    // Beside the segment by twice the old radius (and the search's pad).
    const Vec3 from{5000, 500, 5000}, to{5000, 500, 5010};
    grown->SetObjectPosition(5000 + 2 * radius + 10, 500, 5005);
    if (!grownBeforeFiling) {
      world::BuildUnitGrid(a.world);
      ASSERT_EQ(world::FindUnitOnSegment(a.world, nullptr, from, to, nullptr, nullptr), -1);
    }
    grown->SetObjectScale(grown->scale.x * 10, grown->scale.y * 10, grown->scale.z * 10);
    if (grownBeforeFiling) world::BuildUnitGrid(a.world);
    EXPECT_EQ(world::FindUnitOnSegment(a.world, nullptr, from, to, nullptr, nullptr), 50);
    world::CloseUnitGrid(a.world);
    EXPECT_EQ(world::FindUnitOnSegment(a.world, nullptr, from, to, nullptr, nullptr), 50);
  }
}

TEST_F(UnitGridSearch, UnitsMovedOrPlacedAfterTheFilingAreFound) {
  Arena a;
  a.Scatter(3, 200, 4000.0f);
  world::BuildUnitGrid(a.world);
  const Vec3 from{5000, 500, 5000}, to{5000, 500, 5010};  // beyond every unit
  ASSERT_EQ(world::FindUnitOnSegment(a.world, nullptr, from, to, nullptr, nullptr), -1);

  UnitRecord* moved = Record(world::GetUnitAt(a.world, 50));
  moved->SetObjectPosition(5000, 500, 5005);
  EXPECT_EQ(world::FindUnitOnSegment(a.world, nullptr, from, to, nullptr, nullptr), 50);
  moved->SetObjectPosition(0, 500, 0);

  UnitRecord* stepping = Record(world::GetUnitAt(a.world, 60));
  world::SetUnitGridCurrent(a.world, stepping);
  stepping->SetObjectPosition(5000, 500, 5005);
  EXPECT_EQ(world::FindUnitOnSegment(a.world, nullptr, from, to, nullptr, nullptr), 60);
  world::SetUnitGridCurrent(a.world, nullptr);
  world::RefileUnit(a.world, stepping);
  EXPECT_EQ(world::FindUnitOnSegment(a.world, nullptr, from, to, nullptr, nullptr), 60);
  stepping->SetObjectPosition(0, 500, 0);
  world::RefileUnit(a.world, stepping);

  UnitRecord* placed = a.Put("GRID_RED", "RED", Vec3{5000, 500, 5002}, 0);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(world::FindUnitOnSegment(a.world, nullptr, from, to, nullptr, nullptr), placed->unitId);
  world::CloseUnitGrid(a.world);
  EXPECT_EQ(world::FindUnitOnSegment(a.world, nullptr, from, to, nullptr, nullptr), placed->unitId);
}

// Two worlds, one with the grid and one without, fight the same scattered
// fight: every unit's place, speed, hit points and target agree after every
// step (shots, hits, kills, wrecks and debris included).
TEST_F(UnitGridSearch, FightsWithAndWithoutTheGridStayTheSame) {
  Arena gridded, walked;
  walked.world.unitGridOff = true;
  gridded.Scatter(21, 160, 2500.0f);
  walked.Scatter(21, 160, 2500.0f);
  ASSERT_EQ(FirstStepApart(gridded, walked, 900), -1);
  EXPECT_GT(gridded.CountHurt(), 10);  // the guns hit: the shots' search ran on real targets
}

// The walk of the slots that may hold a unit meets every slot a walk of all
// slots finds live, in order, whatever placed or freed them: a fight (shots
// made and spent every step, kills, wrecks), units released, reset and
// marked deleted by hand, and slots handed out again after that; emptied,
// the pool walks nothing.
TEST_F(UnitGridSearch, LiveSlotWalkMeetsEveryLiveUnit) {
  Arena a;
  a.Scatter(31, 120, 2000.0f);
  auto live = [&a] {
    std::vector<int> slots;
    for (int slot = 0; slot < world::CountUnitSlots(a.world); slot++)
      if (world::GetUnitAt(a.world, slot)) slots.push_back(slot);
    return slots;
  };
  auto walked = [&a] {
    std::vector<int> slots;
    const int count = world::CountUnitSlots(a.world);
    for (int slot = world::NextUnitSlotFrom(a.world, 0); slot < count; slot = world::NextUnitSlotFrom(a.world, slot + 1)) {
      EXPECT_GT(slot, 0);
      if (world::GetUnitAt(a.world, slot)) slots.push_back(slot);
    }
    return slots;
  };
  auto visits = [&a] {
    int n = 0;
    const int count = world::CountUnitSlots(a.world);
    for (int slot = world::NextUnitSlotFrom(a.world, 0); slot < count; slot = world::NextUnitSlotFrom(a.world, slot + 1)) n++;
    return n;
  };
  // The model marks' bits say what their list says, slot by slot.
  auto marksAgree = [&a] {
    const std::vector<uint32_t>& list = a.world.unitModelSlots;
    const std::vector<uint64_t>& bits = a.world.unitModelBits;
    for (uint32_t slot = 0; slot < uint32_t(world::CountUnitSlots(a.world)) + 64; slot++) {
      bool bit = (slot >> 6) < bits.size() && ((bits[slot >> 6] >> (slot & 63)) & 1);
      if (bit != std::binary_search(list.begin(), list.end(), slot)) return false;
    }
    return true;
  };
  ASSERT_EQ(walked(), live());
  Lcg random{77};
  int most = 0;
  for (int step = 0; step < 600; step++) {
    a.world.RunWorldFrame(nullptr);
    std::vector<int> now = live();
    ASSERT_EQ(walked(), now) << "step " << step;
    ASSERT_TRUE(marksAgree()) << "step " << step;
    most = std::max(most, int(now.size()));
    if (step % 50 == 25) {
      // Freed by hand in each of the world's ways, then slots handed out again.
      std::vector<int> held = live();
      for (int k = 0; k < 6 && !held.empty(); k++) {
        int slot = held[random.Next() % held.size()];
        units::Unit* u = world::GetUnitAt(a.world, slot);
        if (!u) continue;
        if (k % 3 == 0) world::ReleaseUnit(a.world, u);
        else if (k % 3 == 1) world::ResetUnitSlot(a.world, slot);
        else Record(u)->removalMark = 1;
      }
      ASSERT_EQ(walked(), live()) << "released at step " << step;
      for (int k = 0; k < 4; k++)
        ASSERT_NE(a.Put(k % 2 ? "GRID_RED" : "GRID_BLUE", k % 2 ? "RED" : "BLUE",
                        Vec3{random.Range(-900, 900), 500, random.Range(-900, 900)}, 0),
                  nullptr);
      ASSERT_EQ(walked(), live()) << "placed at step " << step;
      ASSERT_TRUE(marksAgree()) << "placed at step " << step;
    }
  }
  EXPECT_GT(world::CountUnitSlots(a.world), 200);  // shots grew the pool past the fighters
  // Spent shots leave the walk: it visits about as many slots as hold units,
  // not every slot the pool grew to.
  EXPECT_LE(visits(), most + 64);
  world::ClearUnitSlots(a.world);
  EXPECT_EQ(visits(), 0);
}

// Many segments tested at one moment against the units gathered once
// strike what the walk of every unit strikes, at the same point and
// distance: large units and the player's aircraft block, other fighters
// and shots do not, ties go to the earlier slot.
TEST_F(UnitGridSearch, SegmentsAmongGatheredUnitsStrikeWhatTheWalkStrikes) {
  Arena a;
  a.Scatter(41, 200, 3000.0f);
  Lcg random{43};
  for (int i = 0; i < 30; i++)
    ASSERT_NE(a.Put("GRID_CARRIER", i % 2 ? "RED" : "BLUE",
                    Vec3{random.Range(-1500, 1500), random.Range(400, 700), random.Range(-1500, 1500)}, 0),
              nullptr);
  a.world.playerUnit = world::GetUnitAt(a.world, 5);
  for (int step = 0; step < 20; step++) a.world.RunWorldFrame(nullptr);  // shots in the air
  std::vector<uint32_t> gathered;
  world::CollectSegmentCandidates(a.world, nullptr, &gathered);
  EXPECT_GE(gathered.size(), 20u);
  EXPECT_LT(gathered.size(), 60u);  // the fighters and shots are left out
  int struck = 0;
  for (int i = 0; i < 3000; i++) {
    Vec3 from{random.Range(-1600, 1600), random.Range(380, 720), random.Range(-1600, 1600)};
    Vec3 to{random.Range(-1600, 1600), random.Range(380, 720), random.Range(-1600, 1600)};
    if (i % 3 == 0) {  // through a unit, often a carrier or the player
      units::Unit* u = world::GetUnitAt(a.world, i % 2 ? 5 : 201 + int(random.Next() % 30));
      ASSERT_NE(u, nullptr);
      Vec3 c = u->GetObjectWorldPosition();
      from = {c.x - 200, c.y + random.Range(-3, 3), c.z - 150};
      to = {c.x + 200, c.y + random.Range(-3, 3), c.z + 150};
    }
    Vec3 hitA{}, hitB{};
    float distanceA = -1, distanceB = -1;
    units::Unit* walked = world::vector_unit_collision(a.world, nullptr, &hitA, &distanceA, from, to);
    units::Unit* among = world::UnitCollisionAmong(a.world, gathered, &hitB, &distanceB, from, to);
    ASSERT_EQ(walked, among) << "segment " << i;
    EXPECT_EQ(std::memcmp(&hitA, &hitB, sizeof hitA), 0);
    EXPECT_EQ(std::memcmp(&distanceA, &distanceB, sizeof distanceA), 0);
    struck += walked ? 1 : 0;
  }
  EXPECT_GT(struck, 300);
}

// A probe's tries (segments close together, shifted a little or spread
// apart) cast among the units gathered once for all of them give what each
// try's own cast gives, through the grid and on a world small enough to be
// walked: the same hit, point and miss, ties in a crowd included; the
// gathering holds every unit each try's own search reads.
TEST_F(UnitGridSearch, TriesAmongOnceGatheredUnitsHitWhatEachCastHits) {
  struct World {
    uint32_t seed;
    int count;
    float side;
  };
  for (const World& w : {World{51, 400, 3000.0f}, World{52, 20, 300.0f}}) {
    SCOPED_TRACE(w.count);
    Arena a;
    a.Scatter(w.seed, w.count, w.side);
    a.Scatter(w.seed + 100, 40, 60.0f);  // a crowd: several units on one try
    const int units = w.count + 40;
    world::BuildUnitGrid(a.world);
    Lcg random{w.seed + 7};
    std::vector<world::RayCandidate> candidates;
    std::vector<uint32_t> near;
    int struck = 0, missed = 0;
    for (int i = 0; i < 1500; i++) {
      Vec3 c = world::GetUnitAt(a.world, 1 + int(random.Next() % uint32_t(units)))->GetObjectPosition();
      Vec3 from{c.x + random.Range(-6, 6), c.y + 20, c.z + random.Range(-6, 6)};
      Vec3 to{from.x + random.Range(-2, 2), c.y - 20, from.z + random.Range(-2, 2)};
      if (i % 4 == 1) {  // long and slanted, over many cells
        to = {from.x + random.Range(-900, 900), c.y + random.Range(-5, 5), from.z + random.Range(-900, 900)};
      } else if (i % 4 == 2) {  // from open air
        from = {random.Range(-w.side / 2, w.side / 2), random.Range(380, 720), random.Range(-w.side / 2, w.side / 2)};
        to = {from.x, from.y - 40, from.z};
      }
      // The ground fit's small shifts, or tries spread several units apart
      // (each on a side of the first).
      const float spread = i % 3 == 0 ? 0.01f : i % 3 == 1 ? 8.0f : 150.0f;
      Vec3 tryFrom[5], tryTo[5];
      for (int k = 0; k < 5; k++) {
        Vec3 shift{random.Range(-spread, spread), random.Range(-spread, spread), random.Range(-spread, spread)};
        if (k == 0) shift = {};
        tryFrom[k] = {from.x + shift.x, from.y + shift.y, from.z + shift.z};
        tryTo[k] = {to.x + shift.x, to.y + shift.y, to.z + shift.z};
      }
      if (i % 11 == 0) tryTo[4] = tryFrom[4];  // a try of no length
      UnitRecord* skip = i % 2 ? Record(world::GetUnitAt(a.world, 1 + int(random.Next() % uint32_t(units)))) : nullptr;
      world::CollectRayCandidates(a.world, skip, tryFrom, tryTo, 5, &candidates);
      for (int k = 0; k < 5; k++) {
        // Every unit that comes within its radius of the try, seen from
        // above, is among them.
        for (int slot = 1; slot <= units; slot++) {
          units::Unit* u = world::GetUnitAt(a.world, slot);
          if (u == skip) continue;
          if (!(FlatDistanceToSegment(u->GetObjectWorldPosition(), tryFrom[k], tryTo[k]) <=
                u->GetObjectRadius() + 0.5f))
            continue;
          ASSERT_TRUE(std::any_of(candidates.begin(), candidates.end(),
                                  [u](const world::RayCandidate& c) { return c.unit == u; }))
              << "probe " << i << " try " << k << " slot " << slot;
          near.push_back(uint32_t(slot));
        }
        Vec3 hitA{-1, -1, -1}, hitB{-1, -1, -1};
        int own = world::CastRayAgainstWorld(a.world, skip, &hitA, tryFrom[k], tryTo[k]);
        int among = world::CastRayAmong(a.world, candidates, &hitB, tryFrom[k], tryTo[k]);
        ASSERT_EQ(own, among) << "probe " << i << " try " << k;
        EXPECT_EQ(std::memcmp(&hitA, &hitB, sizeof hitA), 0) << "probe " << i << " try " << k;
        (own ? struck : missed)++;
      }
    }
    EXPECT_GT(struck, 500);  // the table reaches units, not only empty air
    EXPECT_GT(missed, 1000);
    EXPECT_GT(near.size(), 3000u);
    world::CloseUnitGrid(a.world);
  }
}

// A try with a coordinate out of the grid's range (not finite) is cast among
// every unit with a model, as its own cast walks them.
TEST_F(UnitGridSearch, TriesOutOfTheGridsRangeAreCastAmongEveryUnit) {
  Arena a;
  a.Scatter(61, 100, 400.0f);
  world::BuildUnitGrid(a.world);
  Vec3 c = world::GetUnitAt(a.world, 7)->GetObjectPosition();
  const float nan = std::nanf("");
  const Vec3 tryFrom[3] = {{c.x - 500, c.y, c.z}, {c.x, c.y + 20, c.z}, {nan, c.y, c.z}};
  const Vec3 tryTo[3] = {{c.x + 500, c.y, c.z}, {c.x, c.y - 20, c.z}, {c.x, c.y, c.z}};
  std::vector<world::RayCandidate> candidates;
  world::CollectRayCandidates(a.world, nullptr, tryFrom, tryTo, 3, &candidates);
  EXPECT_GE(candidates.size(), 100u);
  for (int k = 0; k < 3; k++) {
    Vec3 hitA{}, hitB{};
    ASSERT_EQ(world::CastRayAgainstWorld(a.world, nullptr, &hitA, tryFrom[k], tryTo[k]),
              world::CastRayAmong(a.world, candidates, &hitB, tryFrom[k], tryTo[k]));
    EXPECT_EQ(std::memcmp(&hitA, &hitB, sizeof hitA), 0);
  }
  EXPECT_EQ(world::CastRayAmong(a.world, candidates, nullptr, tryFrom[1], tryTo[1]), 1);
  world::CloseUnitGrid(a.world);
}

// The grid's answers near segments of every length and slant over a fight
// (shots in the air, so the lists run from a few slots to many): ascending,
// each slot once, and every unit whose centre lies within its radius and
// the pad of the segment seen from above is in. Asked for the units a shot can strike, the grid leaves out exactly the
// WEAPON and GHOST units it filed (the units handed to every search stay);
// a unit retyped and noted is filed by its new type; the unit in its step
// is in by its type as it is at the search, changed in the step unnoted.
TEST_F(UnitGridSearch, FilteredCandidatesAreTheStrikableOnesInSlotOrder) {
  Arena a;
  a.Scatter(51, 300, 3000.0f);
  for (int step = 0; step < 30; step++) a.world.RunWorldFrame(nullptr);
  world::BuildUnitGrid(a.world);
  // A unit the grid cannot file is handed to every search, whatever its type.
  UnitRecord* parent = Record(world::GetUnitAt(a.world, 1));
  UnitRecord* child = Record(world::GetUnitAt(a.world, 2));
  units::SetUnitParent(*child, parent);
  auto strikable = [](units::Unit* u) {
    return u && u->type && !(u->type->attributes & (units::kAttrWeapon | units::kAttrGhost));
  };
  auto ascending = [](const std::vector<uint32_t>& v) {
    for (size_t i = 1; i < v.size(); i++)
      if (!(v[i - 1] < v[i])) return false;
    return true;
  };
  Lcg random{53};
  std::vector<uint32_t> all, hit;
  int shots = 0, longLists = 0, asked = 0, near = 0;
  for (int i = 0; i < 400; i++) {
    float reach = i % 4 == 0 ? 10.0f : i % 4 == 1 ? 80.0f : i % 4 == 2 ? 400.0f : 1200.0f;
    Vec3 from{random.Range(-1700, 1700), 500, random.Range(-1700, 1700)};
    Vec3 to{from.x + random.Range(-reach, reach), 500, from.z + random.Range(-reach, reach)};
    float pad = i % 8 == 7 ? random.Range(100, 300) : random.Range(0, 50);  // wide pads: long lists
    bool answered = world::CollectUnitsNear(a.world, from, to, pad, &all);
    ASSERT_EQ(world::CollectUnitsNear(a.world, from, to, pad, &hit, world::GridFilter::kStrikable), answered);
    if (!answered) continue;
    asked++;
    ASSERT_TRUE(ascending(all)) << "box " << i;
    ASSERT_TRUE(ascending(hit)) << "box " << i;
    longLists += all.size() > 40 ? 1 : 0;
    // Every unit near the segment is among the candidates.
    for (int slot = 1; slot < world::CountUnitSlots(a.world); slot++) {
      units::Unit* u = world::GetUnitAt(a.world, slot);
      if (!u) continue;
      Vec3 c = u->GetObjectWorldPosition();
      float gap = world::DistanceToSegment(Vec3{c.x, 0, c.z}, Vec3{from.x, 0, from.z}, Vec3{to.x, 0, to.z});
      if (!(gap <= u->GetObjectRadius() + pad)) continue;
      near++;
      ASSERT_TRUE(std::binary_search(all.begin(), all.end(), uint32_t(slot))) << "box " << i << " slot " << slot;
    }
    // The filtered list is the full one without its filed WEAPON/GHOST units.
    std::vector<uint32_t> expected;
    for (uint32_t slot : all) {
      units::Unit* u = world::GetUnitAt(a.world, int(slot));
      if (strikable(u) || u == child) expected.push_back(slot);
      else shots++;
    }
    ASSERT_EQ(hit, expected) << "box " << i;
  }
  EXPECT_GT(asked, 300);
  EXPECT_GT(near, 300);      // units lay near the segments
  EXPECT_GT(shots, 100);     // shots were there to leave out
  EXPECT_GT(longLists, 5);  // and long lists were put in order too

  // A shot given a fighter's type, the change noted: a shot search finds it.
  int shot = 0;
  for (int slot = 1; slot < world::CountUnitSlots(a.world) && !shot; slot++)
    if (units::Unit* u = world::GetUnitAt(a.world, slot); u && u->type && (u->type->attributes & units::kAttrWeapon))
      shot = slot;
  ASSERT_GT(shot, 0);
  units::Unit* retyped = world::GetUnitAt(a.world, shot);
  Vec3 at = retyped->GetObjectWorldPosition();
  world::CollectUnitsNear(a.world, at, at, 1.0f, &hit, world::GridFilter::kStrikable);
  EXPECT_FALSE(std::binary_search(hit.begin(), hit.end(), uint32_t(shot)));
  retyped->type = units::FindUnitTypeByKey(*a.world.unitDatabase, "GRID_RED");
  retyped->NoteMoved();
  ASSERT_TRUE(world::CollectUnitsNear(a.world, at, at, 1.0f, &hit, world::GridFilter::kStrikable));
  EXPECT_TRUE(std::binary_search(hit.begin(), hit.end(), uint32_t(shot)));

  // The unit in its step, far from every cell's units: a shot is in the
  // full list only; retyped in its step (no note), by the type it has now.
  int other = 0;
  for (int slot = 1; slot < world::CountUnitSlots(a.world) && !other; slot++)
    if (units::Unit* u = world::GetUnitAt(a.world, slot); u && slot != shot && u->type &&
                                                           (u->type->attributes & units::kAttrWeapon))
      other = slot;
  ASSERT_GT(other, 0);
  units::Unit* stepping = world::GetUnitAt(a.world, other);
  UnitType* shellType = stepping->type;
  world::SetUnitGridCurrent(a.world, stepping);
  const Vec3 away{90000, 500, 90000};
  struct Case {
    UnitType* type;
    bool strikable;
  } cases[] = {{shellType, false},
               {units::FindUnitTypeByKey(*a.world.unitDatabase, "GRID_BLUE"), true},
               {nullptr, false},
               {shellType, false}};
  for (const Case& c : cases) {
    stepping->type = c.type;
    ASSERT_TRUE(world::CollectUnitsNear(a.world, away, away, 1.0f, &all));
    ASSERT_TRUE(world::CollectUnitsNear(a.world, away, away, 1.0f, &hit, world::GridFilter::kStrikable));
    EXPECT_TRUE(std::binary_search(all.begin(), all.end(), uint32_t(other)));
    EXPECT_EQ(std::binary_search(hit.begin(), hit.end(), uint32_t(other)), c.strikable) << c.strikable;
  }
  world::SetUnitGridCurrent(a.world, nullptr);
  world::CloseUnitGrid(a.world);
}

// Crowds far past what a cell holds in itself: units leave and join them
// one at a time (each move noted, so the next search re-files it), and
// every search still hands back, in slot order and each once, every unit
// near its segment, of every kind of list (all units, strikable ones, the
// AI's targets); the segment search finds what the walk finds.
TEST_F(UnitGridSearch, CrowdedCellsKeepEveryUnitAsUnitsLeaveAndJoin) {
  Arena a;
  a.Scatter(61, 150, 3000.0f);
  a.Scatter(62, 40, 12.0f);  // forty in one cell or a few: slots 151 to 190
  const int firstCrowded = 151, crowded = 191;
  ASSERT_NE(world::GetUnitAt(a.world, crowded - 1), nullptr);
  ASSERT_EQ(world::GetUnitAt(a.world, crowded), nullptr);
  world::BuildUnitGrid(a.world);
  Lcg random{63};
  std::vector<uint32_t> all, strikable, targets;
  int near = 0, lefts = 0, joins = 0;
  for (int round = 0; round < 300; round++) {
    // One crowd unit leaves for somewhere else, or one joins (back) in.
    int slot = firstCrowded + int(random.Next() % uint32_t(crowded - firstCrowded));
    if (round % 9 == 8) slot = 1 + int(random.Next() % uint32_t(firstCrowded - 1));
    UnitRecord* u = Record(world::GetUnitAt(a.world, slot));
    ASSERT_NE(u, nullptr);
    if (random.Next() % 3 == 0) {
      u->SetObjectPosition(random.Range(-1400, 1400), 500, random.Range(-1400, 1400));
      lefts++;
    } else {
      u->SetObjectPosition(random.Range(-6, 6), random.Range(400, 700), random.Range(-6, 6));
      joins++;
    }
    for (int i = 0; i < 4; i++) {
      const bool atCrowd = i < 3;
      Vec3 from = atCrowd ? Vec3{random.Range(-30, 30), 500, random.Range(-30, 30)}
                          : Vec3{random.Range(-1500, 1500), 500, random.Range(-1500, 1500)};
      Vec3 to{from.x + random.Range(-40, 40), 500, from.z + random.Range(-40, 40)};
      const float pad = random.Range(0, 20);
      ASSERT_TRUE(world::CollectUnitsNear(a.world, from, to, pad, &all)) << "round " << round;
      ASSERT_TRUE(world::CollectUnitsNear(a.world, from, to, pad, &strikable, world::GridFilter::kStrikable));
      ASSERT_TRUE(world::CollectTargetsNear(a.world, from, pad + 40.0f, &targets));
      for (const std::vector<uint32_t>* list : {&all, &strikable, &targets})
        for (size_t k = 1; k < list->size(); k++) ASSERT_LT((*list)[k - 1], (*list)[k]) << "round " << round;
      for (int s = 1; s < world::CountUnitSlots(a.world); s++) {
        units::Unit* unit = world::GetUnitAt(a.world, s);
        if (!unit) continue;
        Vec3 c = unit->GetObjectWorldPosition();
        float gap = world::DistanceToSegment(Vec3{c.x, 0, c.z}, Vec3{from.x, 0, from.z}, Vec3{to.x, 0, to.z});
        if (!(gap <= unit->GetObjectRadius() + pad)) continue;
        near++;
        ASSERT_TRUE(std::binary_search(all.begin(), all.end(), uint32_t(s))) << "round " << round << " slot " << s;
        ASSERT_TRUE(std::binary_search(strikable.begin(), strikable.end(), uint32_t(s))) << "round " << round;
        ASSERT_TRUE(std::binary_search(targets.begin(), targets.end(), uint32_t(s))) << "round " << round;
      }
      Vec3 hitA{}, hitB{}, normalA{}, normalB{};
      int grid = world::FindUnitOnSegment(a.world, nullptr, from, to, &hitA, &normalA);
      ASSERT_EQ(grid, world::FindUnitOnSegmentEverywhere(a.world, nullptr, from, to, &hitB, &normalB));
      if (grid >= 0) {
        EXPECT_EQ(std::memcmp(&hitA, &hitB, sizeof hitA), 0);
      }
    }
  }
  world::CloseUnitGrid(a.world);
  EXPECT_GT(near, 3000);  // the crowd's searches met many units at once
  EXPECT_GT(lefts, 60);
  EXPECT_GT(joins, 120);
}


// Fighters whose head point lies far ahead of their place (a missile's sweep
// tests the head, not the place), carrying missiles, and a large ship.
const char* kMissileFighters = R"({
  HEAD_BLUE:{NAME:"Blue",TYPE:"PLANE",MODEL_FILE:"Demo\\Unit\\plane.x",SCALE:{x:2.4,y:2.4,z:2.4},
    HUD_NAME_FILE:"Demo\\Unit\\tag_blue.bmp",MODE:1,DEFENSE:200,SPEED:1.5,POWER:1.0,WEIGHT:12.0,STABILITY:3.0,
    MOBILITY:{pitch:70.0,yaw:20.0,roll:150.0},HEAD_POS:{x:3.0,y:1.0,z:30.0},
    RANGE:[2000,1500,1500,3000],LOCK_ON:[0.5,0.5,0.5,0.5],
    WEAPON_ID:["HEAD_DART"],WEAPON_POS:[[{x:-1.28,y:-0.3,z:-0.4},{x:1.28,y:-0.3,z:-0.4}]],PAYLOAD:[2]},
  HEAD_RED:{NAME:"Red",TYPE:"PLANE",MODEL_FILE:"Demo\\Unit\\plane.x",SCALE:{x:2.4,y:2.4,z:2.4},
    HUD_NAME_FILE:"Demo\\Unit\\tag_red.bmp",MODE:1,DEFENSE:200,SPEED:1.5,POWER:1.0,WEIGHT:12.0,STABILITY:3.0,
    MOBILITY:{pitch:70.0,yaw:20.0,roll:150.0},HEAD_POS:{x:0.0,y:-2.0,z:-25.0},
    RANGE:[2000,1500,1500,3000],LOCK_ON:[0.5,0.5,0.5,0.5],
    WEAPON_ID:["HEAD_DART"],WEAPON_POS:[[{x:-1.28,y:-0.3,z:-0.4},{x:1.28,y:-0.3,z:-0.4}]],PAYLOAD:[2]},
  HEAD_SHIP:{NAME:"Ship",TYPE:"PLANE",MODEL_FILE:"Demo\\Unit\\plane.x",SCALE:{x:12.0,y:12.0,z:12.0},
    MODE:1,DEFENSE:600,SPEED:0.0,HEAD_POS:{x:0.0,y:0.0,z:6.0},ATTRIBUTE:["LARGE"]},
  HEAD_DART:{NAME:"Dart",TYPE:"MISSILE",MODEL_FILE:"Demo\\Unit\\missile.x",SPEED:8.0,POWER:12.0,STABILITY:3.0,
    MOBILITY:{pitch:120.0,yaw:120.0,roll:0.0},DAMAGE:[80,80,80,60],RANGE:[1500,1200,1200,1200],
    LOCK_ON:[0.6,0.3,0.3,0.2],BLAST:10.0,ATTRIBUTE:["WEAPON","UNLISTED","AUTOLOCK"]}
})";

struct HeadArena : Arena {
  HeadArena() : Arena(kMissileFighters) {}
};

// Missiles swept close to the heads of fighters whose heads lie far from
// their places (scaled, given pivots, turned), and of large ships: through
// the grid the same unit is struck, or none, with the same result, as by the
// walk of every slot.
TEST_F(UnitGridSearch, MissilesStrikeThroughTheGridWhatTheWalkStrikes) {
  HeadArena gridded, walked;
  walked.world.unitGridOff = true;
  for (HeadArena* a : {&gridded, &walked}) {
    Lcg random{71};
    for (int i = 0; i < 200; i++) {
      const char* key = i % 10 == 9 ? "HEAD_SHIP" : i % 2 ? "HEAD_RED" : "HEAD_BLUE";
      Vec3 at{random.Range(-1500, 1500), random.Range(400, 700), random.Range(-1500, 1500)};
      UnitRecord* u = a->Put(key, i % 2 ? "RED" : "BLUE", at, random.Range(-3.1f, 3.1f));
      ASSERT_NE(u, nullptr);
      u->SetObjectAngles(random.Range(-1.0f, 1.0f), u->GetObjectAngles().y, random.Range(-1.0f, 1.0f));
      if (i % 3 == 0) u->SetObjectPivot(random.Range(-8, 8), random.Range(-8, 8), random.Range(-8, 8));
      if (i % 4 == 0) u->SetObjectScale(random.Range(0.5f, 4), random.Range(0.5f, 4), random.Range(0.5f, 4));
    }
  }
  ASSERT_EQ(gridded.Hash(), walked.Hash());
  const int fighters = world::CountUnitSlots(gridded.world) - 1;
  Lcg random{73};
  int struck = 0, farHeads = 0;
  for (int i = 0; i < 600; i++) {
    int slot = 1 + int(random.Next() % uint32_t(fighters));
    units::Unit* target = world::GetUnitAt(gridded.world, slot);
    if (!target || !target->type || (target->type->attributes & units::kAttrWeapon)) continue;
    const Vec3 head = units::GetUnitHeadPos(*target), place = target->GetObjectWorldPosition();
    const float radius = target->GetObjectRadius(), step = random.Range(1, 14);
    // Up to the head, onto it or past it by a little; now and then far off.
    const float spread = i % 5 == 0 ? 3.0f * radius : 0.5f;
    const Vec3 to{head.x + random.Range(-spread, spread), head.y + random.Range(-spread, spread),
                  head.z + random.Range(-1.5f * step, 0.5f * step)};
    const Vec3 from{to.x, to.y, to.z - step};
    int results[2];
    uint64_t hashes[2];
    int k = 0;
    for (HeadArena* a : {&gridded, &walked}) {
      if (a == &gridded) world::BuildUnitGrid(a->world);
      UnitRecord* missile = a->Put("HEAD_DART", i % 2 ? "BLUE" : "RED", to, 0);
      ASSERT_NE(missile, nullptr);
      missile->velocity = {0, 0, step};
      results[k] = units::SweepHitUnits(a->world, *missile, from, to, 1.0f + float(i % 3));
      world::CloseUnitGrid(a->world);
      world::ReleaseUnit(a->world, missile);
      hashes[k++] = a->Hash();
    }
    ASSERT_EQ(results[0], results[1]) << "sweep " << i << " at slot " << slot;
    ASSERT_EQ(hashes[0], hashes[1]) << "sweep " << i << " at slot " << slot;
    if (results[0] >= 3) {
      struck++;
      // Struck where its place, by its radius alone, lies out of the sweep's reach.
      if (platform::Vec3Length(platform::Vec3Subtract(place, to)) > radius + 1.5f * step + 2.0f) farHeads++;
    }
  }
  EXPECT_GT(struck, 50);
  EXPECT_GT(farHeads, 40);  // most of them by a head far from the place
}

// Two worlds, one with the grid and one without, fight with missiles as well
// as guns: every unit agrees after every step.
TEST_F(UnitGridSearch, MissileFightsWithAndWithoutTheGridStayTheSame) {
  HeadArena gridded, walked;
  walked.world.unitGridOff = true;
  for (HeadArena* a : {&gridded, &walked}) {
    Lcg random{81};
    for (int i = 0; i < 120; i++) {
      Vec3 at{random.Range(-600, 600), random.Range(400, 700), random.Range(-600, 600)};
      ASSERT_NE(a->Put(i % 2 ? "HEAD_RED" : "HEAD_BLUE", i % 2 ? "RED" : "BLUE", at, random.Range(-3.1f, 3.1f)),
                nullptr);
    }
  }
  int missiles = 0;
  ASSERT_EQ(FirstStepApart(gridded, walked, 600, [&] {
              for (int slot = 1; slot < world::CountUnitSlots(gridded.world); slot++)
                if (UnitRecord* u = Record(world::GetUnitAt(gridded.world, slot));
                    u && u->type && u->type->typeValue == units::kTypeMissile && !u->parent)
                  missiles++;
            }),
            -1);
  EXPECT_GT(missiles, 200);  // missiles flew, free of their carriers, step after step
  EXPECT_GT(gridded.CountHurt(), 10);
}

}  // namespace
