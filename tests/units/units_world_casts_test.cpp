// units_world_casts_test.cpp -- the world's unit casts (the obstacle probes'
// and the ground fit's) on worlds of fighters carrying parts (display
// children: weapons on their wings, parts of parts), against the plain walk
// that gives every unit with a model its exact segment test: the same hit,
// point and miss, whatever the parts' places, turns, scales and pivots.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "script/script_public.h"
#include "test_support.h"
#include "units/units_record.h"
#include "units/units_services.h"
#include "units_demo_arena.h"
#include "world/world_local.h"

namespace {

using units::UnitRecord;
using units::UnitType;
using units::Vec3;

const char* kMaster = R"({
  CAST_FIGHTER:{NAME:"Fighter",TYPE:"PLANE",MODEL_FILE:"Demo\\Unit\\plane.x",SCALE:{x:2.4,y:2.4,z:2.4},
    MODE:1,DEFENSE:60,SPEED:1.5},
  CAST_PART:{NAME:"Part",TYPE:"PLANE",MODEL_FILE:"Demo\\Unit\\missile.x",MODE:1,DEFENSE:10,SPEED:0.0}
})";

using unitstest::Lcg;

struct Arena : unitstest::DemoArena {
  std::vector<UnitRecord*> parts;

  Arena() : DemoArena(kMaster) {}

  UnitRecord* Put(const char* key, Vec3 at, float yaw) { return DemoArena::Put(key, "BLUE", at, yaw); }

  // A part on `parent` at a random place, turn, scale and pivot: most as a
  // weapon hangs under a wing (scale 1, turned a little), some scaled
  // unevenly, shrunk or grown, some with scales too far apart to bound.
  UnitRecord* Attach(Lcg& random, UnitRecord* parent) {
    UnitRecord* part = Put("CAST_PART", Vec3{0, 0, 0}, 0);
    if (!part) return nullptr;
    units::SetUnitParent(*part, parent);
    part->SetObjectPosition(random.Range(-4, 4), random.Range(-1.5f, 0.5f), random.Range(-3, 3));
    part->SetObjectAngles(random.Range(-0.3f, 0.3f), random.Range(-3.1f, 3.1f), random.Range(-0.5f, 0.5f));
    uint32_t kind = random.Next() % 8;
    if (kind == 1) part->SetObjectScale(random.Range(0.3f, 3), random.Range(0.3f, 3), random.Range(0.3f, 3));
    else if (kind == 2) part->SetObjectScale(0.05f, 0.05f, 0.05f);
    else if (kind == 3) part->SetObjectScale(6, 6, 6);
    else if (kind == 4) part->SetObjectScale(1, 200, 1);  // no bound: always tested
    if (random.Next() % 3 == 0) part->SetObjectPivot(random.Range(-2, 2), random.Range(-2, 2), random.Range(-2, 2));
    parts.push_back(part);
    return part;
  }

  // `count` fighters over a square of `side`, each with two parts, some of
  // them carrying a part of their own; a few fighters grown or squashed
  // (their parts stretch with them).
  void Scatter(uint32_t seed, int count, float side) {
    Lcg random{seed};
    for (int i = 0; i < count; i++) {
      Vec3 at{random.Range(-side / 2, side / 2), random.Range(400, 430), random.Range(-side / 2, side / 2)};
      UnitRecord* fighter = Put("CAST_FIGHTER", at, random.Range(-3.1f, 3.1f));
      ASSERT_NE(fighter, nullptr);
      fighter->SetObjectAngles(random.Range(-0.6f, 0.6f), random.Range(-3.1f, 3.1f), random.Range(-1.5f, 1.5f));
      if (i % 9 == 0) fighter->SetObjectScale(5, 1.5f, 3);
      for (int k = 0; k < 2; k++) {
        UnitRecord* part = Attach(random, fighter);
        ASSERT_NE(part, nullptr);
        if (random.Next() % 4 == 0) {
          ASSERT_NE(Attach(random, part), nullptr);
        }
      }
    }
  }
};

// The plain walk: every unit with a model (not the one skipped, not of a
// landing type) given its exact test in slot order, the first of the
// nearest hits kept.
int WalkEveryUnit(world::GameWorld& world, units::Unit* skip, Vec3* hit, Vec3 from, Vec3 to) {
  bool found = false;
  float nearest = 0;
  for (int slot = 1; slot < world::CountUnitSlots(world); slot++) {
    units::Unit* unit = world::GetUnitAt(world, slot);
    if (!unit || unit == skip || !unit->GetObjectModel()) continue;
    if (unit->type && (unit->type->attributes & units::kAttrLanding)) continue;
    Vec3 p;
    if (!unit->TestObjectHitSegment(world.graphics, &p, nullptr, from, to, 1)) continue;
    float d = platform::Vec3Length(platform::Vec3Subtract(p, from));
    if (!found || d < nearest) {
      *hit = p;
      nearest = d;
      found = true;
    }
  }
  return found ? 1 : 0;
}

// The single cast and the first-hit question against the walk; `walked`
// gets the walk's count.
void CheckCast(world::GameWorld& world, units::Unit* skip, Vec3 from, Vec3 to, int i, int* walked) {
  Vec3 plain{-1, -1, -1}, cast{-1, -1, -1};
  *walked = WalkEveryUnit(world, skip, &plain, from, to);
  ASSERT_EQ(world::CastRayAgainstWorld(world, skip, &cast, from, to), *walked) << "segment " << i;
  ASSERT_EQ(world::SegmentHitsWorld(world, skip, from, to), *walked != 0) << "segment " << i;
  if (*walked) {
    EXPECT_EQ(std::memcmp(&plain, &cast, sizeof cast), 0) << "segment " << i;
  }
}

// Tries as the ground fit makes them: the segment, and `count - 1` others
// shifted from it by up to `shift` each way.
void ShiftedTries(Vec3 from, Vec3 to, int count, float shift, Lcg& random, Vec3* tryFrom, Vec3* tryTo) {
  tryFrom[0] = from;
  tryTo[0] = to;
  for (int k = 1; k < count; k++) {
    Vec3 d{random.Range(-shift, shift), random.Range(-shift, shift), random.Range(-shift, shift)};
    tryFrom[k] = {from.x + d.x, from.y + d.y, from.z + d.z};
    tryTo[k] = {to.x + d.x, to.y + d.y, to.z + d.z};
  }
}

// The units gathered once for all the tries; each try cast among them
// answers as its own walk does.
void CheckTries(world::GameWorld& world, units::Unit* skip, const Vec3* tryFrom, const Vec3* tryTo, int count,
                std::vector<world::RayCandidate>* candidates, int i) {
  world::CollectRayCandidates(world, skip, tryFrom, tryTo, count, candidates);
  for (int k = 0; k < count; k++) {
    Vec3 hitA{-1, -1, -1}, hitB{-1, -1, -1};
    int own = WalkEveryUnit(world, skip, &hitA, tryFrom[k], tryTo[k]);
    ASSERT_EQ(world::CastRayAmong(world, *candidates, &hitB, tryFrom[k], tryTo[k]), own)
        << "segment " << i << " try " << k;
    if (own) {
      EXPECT_EQ(std::memcmp(&hitA, &hitB, sizeof hitA), 0) << "segment " << i << " try " << k;
    }
  }
}

class WorldCastsAmongParts : public unitstest::DemoUnitsFolder {};

// Segments aimed at parts (through them, grazing them, passing just by),
// at fighters and through open air, cast through the grid and by the walk of
// the model slots: the single cast, the first-hit question and the ground
// fit's tries among units gathered once all answer as the plain walk does.
TEST_F(WorldCastsAmongParts, CastsStrikeWhatEachExactTestStrikes) {
  for (bool grid : {true, false}) {
    SCOPED_TRACE(grid ? "through the grid" : "walking the model slots");
    Arena a;
    a.Scatter(grid ? 71 : 72, 120, 1500.0f);
    a.Scatter(grid ? 73 : 74, 15, 40.0f);  // a crowd: parts of several fighters on one segment
    if (grid) world::BuildUnitGrid(a.world);
    Lcg random{grid ? 75u : 76u};
    const int slots = world::CountUnitSlots(a.world);
    std::vector<world::RayCandidate> candidates;
    int struckParts = 0, missed = 0;
    for (int i = 0; i < 4000; i++) {
      UnitRecord* part = a.parts[random.Next() % a.parts.size()];
      Vec3 c = part->GetObjectWorldPosition();
      float reach = i % 4 == 0 ? 1.0f : i % 4 == 1 ? 6.0f : i % 4 == 2 ? 20.0f : 300.0f;
      Vec3 from{c.x + random.Range(-reach, reach), c.y + random.Range(-reach, reach), c.z + random.Range(-reach, reach)};
      Vec3 to{c.x - (from.x - c.x) + random.Range(-2, 2), c.y - (from.y - c.y) + random.Range(-2, 2),
              c.z - (from.z - c.z) + random.Range(-2, 2)};
      if (i % 13 == 0) to = from;  // a segment of no length
      if (i % 17 == 0) {           // from open air, straight down
        from = {random.Range(-750, 750), 440, random.Range(-750, 750)};
        to = {from.x, 390, from.z};
      }
      units::Unit* skip = i % 3 == 0 ? nullptr : world::GetUnitAt(a.world, 1 + int(random.Next() % uint32_t(slots - 1)));
      int walked = 0;
      ASSERT_NO_FATAL_FAILURE(CheckCast(a.world, skip, from, to, i, &walked));
      // The ground fit's tries: this segment and others shifted from it.
      Vec3 tryFrom[4], tryTo[4];
      ShiftedTries(from, to, 4, 3.0f, random, tryFrom, tryTo);
      ASSERT_NO_FATAL_FAILURE(CheckTries(a.world, skip, tryFrom, tryTo, 4, &candidates, i));
      if (!walked) {
        missed++;
      } else if (part != skip && part->TestObjectHitSegment(a.world.graphics, nullptr, nullptr, from, to, 1)) {
        struckParts++;
      }
    }
    EXPECT_GT(struckParts, 500);  // the table strikes parts, not only empty air
    EXPECT_GT(missed, 500);
    if (grid) world::CloseUnitGrid(a.world);
  }
}

// Fighters without a parent, grown two to three times and turned about a
// pivot far from their origin (the world matrix takes the pivot before the
// scale, so the model lies farther off than their radius says): segments
// through the far side of their models, cast through the grid and by the
// walk of the model slots, single and as tries gathered once, strike what
// each fighter's exact test strikes.
TEST_F(WorldCastsAmongParts, GrownFightersTurnedAboutAFarPivotAreStruckOnTheirFarSide) {
  for (bool grid : {true, false}) {
    SCOPED_TRACE(grid ? "through the grid" : "walking the model slots");
    Arena a;
    Lcg random{grid ? 81u : 82u};
    std::vector<UnitRecord*> fighters;
    for (int i = 0; i < 80; i++) {
      Vec3 at{random.Range(-800, 800), random.Range(400, 430), random.Range(-800, 800)};
      UnitRecord* fighter = a.Put("CAST_FIGHTER", at, 0);
      ASSERT_NE(fighter, nullptr);
      fighter->SetObjectAngles(random.Range(-0.6f, 0.6f), random.Range(-3.1f, 3.1f), random.Range(-1.5f, 1.5f));
      float s = random.Range(2, 3);
      if (i % 4 == 0) fighter->SetObjectScale(s, random.Range(2, 3), random.Range(2, 3));
      else fighter->SetObjectScale(s, s, s);
      fighter->SetObjectPivot(random.Range(-25, 25), random.Range(-25, 25), random.Range(-25, 25));
      fighters.push_back(fighter);
    }
    if (grid) world::BuildUnitGrid(a.world);
    std::vector<world::RayCandidate> candidates;
    int struck = 0, beyondRadius = 0;
    for (int i = 0; i < 3000; i++) {
      UnitRecord* fighter = fighters[random.Next() % fighters.size()];
      // A point of the model (about its middle, or out on it), where the
      // world matrix puts it.
      Vec3 local{random.Range(-3, 3), random.Range(-1, 1), random.Range(-4, 4)};
      Vec3 c = fighter->TransformPointToWorld(local);
      float reach = i % 3 == 0 ? 2.0f : i % 3 == 1 ? 10.0f : 40.0f;
      Vec3 from{c.x + random.Range(-reach, reach), c.y + random.Range(-reach, reach), c.z + random.Range(-reach, reach)};
      Vec3 to{2 * c.x - from.x, 2 * c.y - from.y, 2 * c.z - from.z};
      units::Unit* skip = i % 4 == 0 ? world::GetUnitAt(a.world, 1 + int(random.Next() % 80)) : nullptr;
      int walked = 0;
      ASSERT_NO_FATAL_FAILURE(CheckCast(a.world, skip, from, to, i, &walked));
      if (walked) {
        struck++;
        Vec3 at = fighter->GetObjectWorldPosition();
        if (world::DistanceToSegment(at, from, to) > fighter->GetObjectRadius() * 1.001f + 0.01f) beyondRadius++;
      }
      Vec3 tryFrom[3], tryTo[3];
      ShiftedTries(from, to, 3, 2.0f, random, tryFrom, tryTo);
      ASSERT_NO_FATAL_FAILURE(CheckTries(a.world, skip, tryFrom, tryTo, 3, &candidates, i));
    }
    EXPECT_GT(struck, 500);
    EXPECT_GT(beyondRadius, 200);  // hits the radius alone would have passed over
    if (grid) world::CloseUnitGrid(a.world);
  }
}

// Parts filed by their roots' places, over several steps of moves while the
// grid is in use: roots moved, turned, grown and given pivots by others
// (noted) and in their own steps (not noted until their step ends), parts
// moved, grown, turned, taken off and hung on other roots. Each step's
// segments find through the grid what the walk of every slot finds: the
// unit casts, the tries gathered once, the probes' unit search; the grid
// hands every unit whose place comes within its radius of a segment.
TEST_F(WorldCastsAmongParts, PartsFollowTheirRootsThroughTheGrid) {
  Arena a;
  a.Scatter(91, 100, 1200.0f);
  a.Scatter(92, 12, 40.0f);  // a crowd
  std::vector<UnitRecord*> roots;
  for (int slot = 1; slot < world::CountUnitSlots(a.world); slot++) {
    UnitRecord* u = Record(world::GetUnitAt(a.world, slot));
    if (u && !u->GetObjectParent()) roots.push_back(u);
  }
  world::BuildUnitGrid(a.world);
  const world::UnitGrid& g = *a.world.unitGrid;
  int filedParts = 0;
  for (UnitRecord* part : a.parts) filedParts += g.filed[size_t(part->unitId)].root ? 1 : 0;
  EXPECT_GT(filedParts, int(a.parts.size()) / 2);  // filed by their roots, not handed to every search
  Lcg random{93};
  std::vector<world::RayCandidate> candidates;
  std::vector<uint32_t> near;
  int struck = 0, found = 0;
  auto shake = [&](UnitRecord* u, bool root) {
    switch (random.Next() % 6) {
      case 0: {
        Vec3 p = u->GetObjectPosition();
        float step = root ? 25.0f : 3.0f;
        u->SetObjectPosition(p.x + random.Range(-step, step), p.y + random.Range(-step, step) * 0.2f,
                             p.z + random.Range(-step, step));
        break;
      }
      case 1: u->SetObjectAngles(random.Range(-1, 1), random.Range(-3.1f, 3.1f), random.Range(-1.5f, 1.5f)); break;
      case 2: u->SetObjectScale(random.Range(0.5f, 4), random.Range(0.5f, 4), random.Range(0.5f, 4)); break;
      case 3: u->SetObjectPivot(random.Range(-6, 6), random.Range(-6, 6), random.Range(-6, 6)); break;
      default: break;
    }
  };
  auto search = [&](int count) {
    for (int i = 0; i < count; i++) {
      UnitRecord* part = a.parts[random.Next() % a.parts.size()];
      Vec3 c = part->TransformPointToWorld({random.Range(-1, 1), random.Range(-1, 1), random.Range(-2, 2)});
      float reach = i % 3 == 0 ? 2.0f : i % 3 == 1 ? 8.0f : 60.0f;
      Vec3 from{c.x + random.Range(-reach, reach), c.y + random.Range(-reach, reach), c.z + random.Range(-reach, reach)};
      Vec3 to{2 * c.x - from.x, 2 * c.y - from.y, 2 * c.z - from.z};
      units::Unit* skip = i % 3 == 0 ? roots[random.Next() % roots.size()] : nullptr;
      int walked = 0;
      ASSERT_NO_FATAL_FAILURE(CheckCast(a.world, skip, from, to, i, &walked));
      if (walked) {
        struck++;
      }
      Vec3 tryFrom[2] = {from, {from.x + 1, from.y - 1, from.z}}, tryTo[2] = {to, {to.x + 1, to.y - 1, to.z}};
      ASSERT_NO_FATAL_FAILURE(CheckTries(a.world, skip, tryFrom, tryTo, 2, &candidates, i));
      Vec3 hitA{}, normalA{}, hitB{}, normalB{};
      int grid = world::FindUnitOnSegment(a.world, skip, from, to, &hitA, &normalA);
      int walk = world::FindUnitOnSegmentEverywhere(a.world, skip, from, to, &hitB, &normalB);
      ASSERT_EQ(grid, walk) << "segment " << i;
      found += walk >= 0 ? 1 : 0;
      if (world::CollectUnitsNear(a.world, from, to, 0.0f, &near)) {
        for (UnitRecord* u : a.parts) {
          if (!(world::DistanceToSegment(u->GetObjectWorldPosition(), from, to) <= u->GetObjectRadius())) continue;
          ASSERT_TRUE(std::binary_search(near.begin(), near.end(), uint32_t(u->unitId))) << "segment " << i;
        }
      }
    }
  };
  for (int step = 0; step < 6; step++) {
    SCOPED_TRACE(step);
    // Others' moves, noted.
    for (int k = 0; k < 40; k++) shake(roots[random.Next() % roots.size()], true);
    for (int k = 0; k < 40; k++) {
      UnitRecord* part = a.parts[random.Next() % a.parts.size()];
      if (random.Next() % 10 == 0) {
        // Taken off where it hangs (placed anew, as a launch places it), or
        // hung on another root.
        Vec3 at = part->GetObjectWorldPosition();
        units::SetUnitParent(*part, random.Next() % 2 ? nullptr : roots[random.Next() % roots.size()]);
        if (!part->GetObjectParent()) part->SetObjectPosition(at.x, at.y, at.z);
      } else {
        shake(part, false);
      }
    }
    search(150);
    // Roots in their own steps: searches while they move unnoted, then filed.
    for (int k = 0; k < 15; k++) {
      UnitRecord* root = roots[random.Next() % roots.size()];
      world::SetUnitGridCurrent(a.world, root);
      for (int n = 0; n < 3; n++) shake(root, true);
      search(10);
      world::RefileUnit(a.world, root);
      world::SetUnitGridCurrent(a.world, nullptr);
    }
    search(100);
  }
  EXPECT_GT(struck, 300);
  EXPECT_GT(found, 800);
  world::CloseUnitGrid(a.world);
}

}  // namespace
