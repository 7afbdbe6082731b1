// api_set_units_test.cpp -- the unit setter calls run from game scripts:
// flags on a unit and its descendants (or the unit alone), targeting words
// and texts, team names and the statistics, one unit's state, transforms,
// parents (cycles refused), paths; bad handles, bad indexes and numbers
// where objects are expected for every call.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "api/api_args.h"
#include "api_fixture.h"
#include "units/units_public.h"
#include "units/units_record.h"

namespace {

using core::Vec3;

// A world with a plane and a missile type, and a family placed after the
// script's reset: root (1) <- child (2) <- grandchild (3), and a loner (4).
struct SetWorld : apitest::PlacingWorld {
  // Three unit types; AddType's last argument sets attributes, and only the missile carries
  // kAttrWeapon. The tank's 50 is the maxHp the grandchild still shows when set_hp leaves it
  // alone.
  units::UnitType* plane = AddType("plane", 100, 0);
  units::UnitType* missile = AddType("missile", 10, units::kAttrWeapon);
  units::UnitType* tank = AddType("tank", 50, 0);
  // These stay null until PlaceFamily runs, so tests read them only after placing.
  units::UnitRecord* root = nullptr;
  units::UnitRecord* child = nullptr;
  units::UnitRecord* grandchild = nullptr;
  units::UnitRecord* loner = nullptr;

  // Starts `text`, places the family, runs the script.
  void RunWith(const std::string& text) {
    // The family is placed between Start and Finish because the script's reset would otherwise
    // clear it. Tests that must change a unit or the world before the script runs call these three
    // steps themselves.
    Start(text);
    PlaceFamily();
    Finish();
  }
  // Placing order fixes the handles: root 1, child 2 under the root at local (0, 0, 5), grandchild
  // 3 (a tank) under the child at the default place, and loner 4 at (-3, 0, 0).
  void PlaceFamily() {
    root = Record(Place(plane, "root", nullptr, {10, 0, 0}));
    child = Record(Place(plane, "child", root, {0, 0, 5}));
    grandchild = Record(Place(tank, "grand", child));
    loner = Record(Place(plane, "loner", nullptr, {-3, 0, 0}));
    // A failing ASSERT here returns only from PlaceFamily, but gtest still marks the test as
    // failed.
    ASSERT_EQ(root->unitId, 1);
    ASSERT_EQ(loner->unitId, 4);
  }
  // The order matches the handles, so index i holds the unit with handle i + 1; the bad-handle
  // test relies on this in its messages.
  std::vector<units::UnitRecord*> Family() const { return {root, child, grandchild, loner}; }

  // Returns nullptr when no population record has that name, which the team tests use to show that
  // a name was never created.
  world::PopulationRecord* Team(const char* name) { return world::FindNamedRecord(world, name); }
};

// Compares each component within 1e-4, which leaves room for the degree-to-radian and frame
// conversions checked below.
void ExpectVec(const Vec3& v, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(v.x, x, 1e-4f) << what;
  EXPECT_NEAR(v.y, y, 1e-4f) << what;
  EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

// [SECTION] Flags

struct FlagCase {
  // Script name of the setter under test.
  const char* call;
  // Bit of UnitRecord::flags that the call is expected to change.
  uint32_t mask;
  bool inverse;  // the flag argument 0 sets the bit (set_active_unit)
  bool family;   // acts on the descendants too
};

// Each case is run in two fresh worlds: the first checks how far the flag spreads, and the second
// checks that clearing it from the child down leaves the root set.
TEST(SetUnitFlags, EachFlagReachesTheDescendantsUnlessUnitOnly) {
  const FlagCase cases[] = {
      {"set_target_flag", units::kUnitTarget, false, true},
      {"set_ignored", units::kUnitIgnored, false, true},
      {"set_barrier", units::kUnitBarrier, false, true},
      {"set_priority_target", units::kUnitPriorityTarget, false, true},
      {"set_priority_nontarget", units::kUnitPriorityNonTarget, false, true},
      {"set_active_unit", units::kUnitFrozen, true, true},
      {"set_key_unit", units::kUnitPlayerHitsOnly, false, false},
  };
  for (const FlagCase& c : cases) {
    // On for the root, then off again from the child down.
    std::string on = c.inverse ? "0" : "1", off = c.inverse ? "1" : "0";
    SetWorld f;
    // The second call uses handle 7, which names no placed unit, so it must leave the loner clear.
    f.RunWith(std::string("function main() {\r\n  ") + c.call + "(1, " + on + ");\r\n  " + c.call + "(7, " + on +
              ");\r\n}\r\n");
    ASSERT_EQ(f.RuntimeError(), "") << c.call;
    EXPECT_NE(f.root->flags & c.mask, 0u) << c.call;
    // For set_key_unit the case's family field is false, so the child and grandchild must stay
    // clear even though their root was set.
    EXPECT_EQ((f.child->flags & c.mask) != 0, c.family) << c.call;
    EXPECT_EQ((f.grandchild->flags & c.mask) != 0, c.family) << c.call;
    EXPECT_EQ(f.loner->flags & c.mask, 0u) << c.call;

    // A new world: the root's family is set first, then the child is cleared, and that clearing
    // reaches the grandchild but not the root.
    SetWorld g;
    g.Start(std::string("function main() {\r\n  ") + c.call + "(1, " + on + ");\r\n  " + c.call + "(2, " + off +
            ");\r\n}\r\n");
    g.PlaceFamily();
    g.Finish();
    EXPECT_NE(g.root->flags & c.mask, 0u) << c.call;
    EXPECT_EQ(g.child->flags & c.mask, 0u) << c.call;
    EXPECT_EQ(g.grandchild->flags & c.mask, 0u) << c.call;
  }
}

// The TARGET counts follow the flag: a unit made a target after it was
// counted enters them, and leaves them again, never going below zero.
TEST(SetUnitFlags, TargetFlagMovesCountedUnitsInAndOutOfTheTargetCounts) {
  // The world is built by hand so the child can be counted out between placing and running.
  SetWorld f;
  f.Start("function main() {\r\n"
          "  set_target_flag(4, 1); set_target_flag(4, 1);\r\n"  // twice: counted once
          "  set_target_flag(1, 1);\r\n"
          "  set_target_flag(1, 0);\r\n"
          "}\r\n");
  f.PlaceFamily();
  // The child stays uncounted, so the later set_target_flag(1, ...) on the root's family cannot
  // add it to any count.
  world::CountUnitOut(f.world, f.child);  // not counted: stays out
  f.Finish();
  ASSERT_EQ(f.RuntimeError(), "");
  world::PopulationRecord* red = f.Team("red");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->targetAlive[0], 1);  // the loner
  // The root and grandchild are added by set_target_flag(1, 1) and removed by set_target_flag(1,
  // 0), so only the loner remains in targetAppeared.
  EXPECT_EQ(red->targetAppeared[0], 1);
  EXPECT_EQ(red->alive[0], 3);  // root, grandchild, loner; the child was counted out
  // Toggling the target flag over the family does not set the counted bit on a unit that was
  // counted out.
  EXPECT_EQ(f.child->flags & units::kUnitCounted, 0u);
  // Destroying the loner leaves the counts at zero, not below.
  world::CountUnitDestroyed(f.world, f.loner);
  EXPECT_EQ(red->targetAlive[0], 0);
}

// [SECTION] Targeting words and texts

TEST(SetUnitTargeting, WordsLabelsJammingAndTargetOverTheFamily) {
  SetWorld f;
  // Several calls use out-of-range indexes or bad handles to show that they change nothing.
  f.RunWith("function main() {\r\n"
            "  set_duck(1, 5); set_duck(3, 0);\r\n"
            "  set_important(2, 1);\r\n"
            "  set_territory(1, {x:1, y:2, z:3});\r\n"
            "  set_defensive(1, 1); set_defensive(2, 0);\r\n"
            "  set_priority_mode(1, 1, 11); set_priority_mode(1, 3, 33);\r\n"
            "  set_priority_mode(1, 0, 99); set_priority_mode(1, 4, 99); set_priority_mode(1, -1, 99);\r\n"
            "  set_ignore_mode(2, 2, 22); set_ignore_mode(2, 4, 99); set_ignore_mode(2, 0, 99);\r\n"
            "  set_priority_label(1, \"a.b\"); set_ignore_label(2, \"enemy\");\r\n"
            "  set_exclusive_label(3, \"x\"); set_priority_label(1, \"longer text than before\");\r\n"
            "  set_jamming(2, 6);\r\n"
            "  set_target(1, 4); set_target(4, 9999); set_target(4, -1);\r\n"
            "}\r\n");
  ASSERT_EQ(f.RuntimeError(), "");
  // set_duck(1, 5) stores 1, so any non-zero argument is kept as 1. set_duck(3, 0) clears only the
  // grandchild, which has no descendants.
  EXPECT_EQ(f.root->duckFlag, 1);
  EXPECT_EQ(f.child->duckFlag, 1);
  EXPECT_EQ(f.grandchild->duckFlag, 0);
  // set_important(2, 1) starts at the child, so the root keeps 0.
  EXPECT_EQ(f.root->importantFlag, 0);
  EXPECT_EQ(f.child->importantFlag, 1);
  EXPECT_EQ(f.grandchild->importantFlag, 1);
  // Leaving the defence resets the first two territory values.
  EXPECT_EQ(f.root->defensiveFlag, 1);
  ExpectVec(f.root->territory, 1, 2, 3, "root territory");
  EXPECT_EQ(f.child->defensiveFlag, 0);
  // set_territory(1, ...) first gave the child (1, 2, 3); set_defensive(2, 0) then changed it to
  // (0, 300, 3), keeping only z.
  ExpectVec(f.child->territory, 0, 300, 3, "child territory");
  ExpectVec(f.loner->territory, 0, 0, 0, "loner territory");
  // Mode words 1..3 only; other indexes change nothing.
  for (units::UnitRecord* u : {f.root, f.child, f.grandchild}) {
    // Index 0 is refused, so it stays 0 even after set_priority_mode(1, 0, 99).
    EXPECT_EQ(u->classPriority[0], 0);
    EXPECT_EQ(u->classPriority[1], 11);
    EXPECT_EQ(u->classPriority[2], 0);
    EXPECT_EQ(u->classPriority[3], 33);
  }
  EXPECT_EQ(f.loner->classPriority[1], 0);
  // set_ignore_mode(2, 2, 22) starts at the child, so the root's word is untouched.
  EXPECT_EQ(f.root->classIgnore[2], 0);
  EXPECT_EQ(f.child->classIgnore[2], 22);
  EXPECT_EQ(f.child->classIgnore[0] + f.child->classIgnore[1] + f.child->classIgnore[3], 0);
  // The second, longer priority label replaces "a.b" on every family member; the grandchild is
  // checked here.
  EXPECT_STREQ(f.grandchild->priorityLabel.Get(), "longer text than before");
  // Labels set from the child down leave the root's label empty.
  EXPECT_STREQ(f.root->ignoreLabel.Get(), "");
  EXPECT_STREQ(f.grandchild->ignoreLabel.Get(), "enemy");
  EXPECT_STREQ(f.grandchild->exclusiveLabel.Get(), "x");
  EXPECT_STREQ(f.child->exclusiveLabel.Get(), "");
  // Jamming: the flags at the highest level.
  EXPECT_EQ(f.child->flightWords[4], 6u);
  EXPECT_EQ(f.child->flightWords[3], 8388607u);
  EXPECT_EQ(f.root->flightWords[4], 0u);
  // The target of the family; a bad other handle changes nothing.
  EXPECT_EQ(f.root->target, f.loner);
  EXPECT_EQ(f.grandchild->target, f.loner);
  EXPECT_EQ(f.loner->target, nullptr);
}

TEST(SetUnitTargeting, JammingZeroClearsAndDrawFlagAndColourReachTheFamily) {
  SetWorld f;
  f.Start("function main() {\r\n"
          "  set_jamming(1, 3); set_jamming(2, 0);\r\n"
          "  set_draw_flag(2, 0);\r\n"
          "  set_color(1, {r:255, g:51, b:0.9, a:127.5});\r\n"
          "}\r\n");
  f.PlaceFamily();
  // Every unit is made visible first, so a zero shown value can only come from set_draw_flag.
  for (units::UnitRecord* u : f.Family()) u->SetObjectVisible(1);
  f.Finish();
  ASSERT_EQ(f.RuntimeError(), "");
  // set_jamming(1, 3) reaches the root's family, and the later set_jamming(2, 0) zeroes both words
  // on the child and grandchild again.
  EXPECT_EQ(f.root->flightWords[4], 3u);
  EXPECT_EQ(f.child->flightWords[3] | f.child->flightWords[4], 0u);
  EXPECT_EQ(f.grandchild->flightWords[3] | f.grandchild->flightWords[4], 0u);
  // set_draw_flag(2, 0) starts at the child, so the root stays shown.
  EXPECT_NE(f.root->shown, 0);
  EXPECT_EQ(f.child->shown, 0);
  EXPECT_EQ(f.grandchild->shown, 0);
  // Members read as whole numbers.
  for (units::UnitRecord* u : {f.root, f.grandchild}) {
    // The stored colour is the truncated member divided by 255. For example, 255 gives 1.0 and 51
    // gives 0.2, while 0.9 truncates to 0 and 127.5 to 127, giving 127/255.
    float c[4];
    u->GetObjectColor(c);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 0.2f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 127.0f / 255.0f);
  }
}

// [SECTION] Teams and the statistics

TEST(SetUnitTeams, TeamNameMovesTheCountsAndLeavesUncountedUnitsOut) {
  // set_team_name acts on a family, while set_printed_name is checked here on the loner only.
  SetWorld f;
  f.Start("function main() {\r\n"
          "  set_team_name(1, \"blue\");\r\n"
          "  set_printed_name(4, \"shown\");\r\n"
          "}\r\n");
  // The grandchild is destroyed after placing but before the rename, so it has already left red's
  // counts.
  f.PlaceFamily();
  // A destroyed unit has left the counts: renaming its team must not bring
  // it back among the living.
  world::CountUnitDestroyed(f.world, f.grandchild);
  f.Finish();
  ASSERT_EQ(f.RuntimeError(), "");
  // The rename sets both the real team and the printed team on every family member, the destroyed
  // grandchild included.
  for (units::UnitRecord* u : {f.root, f.child, f.grandchild}) {
    EXPECT_STREQ(u->team.Get(), "blue");
    EXPECT_STREQ(u->printedTeam.Get(), "blue");
  }
  world::PopulationRecord* red = f.Team("red");
  world::PopulationRecord* blue = f.Team("blue");
  ASSERT_TRUE(red && blue);
  EXPECT_EQ(red->alive[0], 1);  // the loner
  EXPECT_EQ(blue->alive[0], 2);  // root and child; the destroyed grandchild not
  EXPECT_EQ(f.grandchild->flags & units::kUnitCounted, 0u);
  // The printed name alone leaves the real team and its counts.
  EXPECT_STREQ(f.loner->team.Get(), "red");
  EXPECT_STREQ(f.loner->printedTeam.Get(), "shown");
  EXPECT_EQ(f.Team("shown"), nullptr);
}

// The labelled units are those below the given unit whose type matches the given name; an unknown
// type name labels nothing.
TEST(SetUnitTeams, LabelChildLabelsDescendantsOfTheNamedTypeOnly) {
  SetWorld f;
  f.RunWith("function main() {\r\n"
            "  set_label_child(1, \"plane\", \"wing\");\r\n"
            "  set_label_child(1, \"nothing\", \"zzz\");\r\n"
            "  set_label_child(2, \"tank\", \"turret\");\r\n"
            "}\r\n");
  ASSERT_EQ(f.RuntimeError(), "");
  EXPECT_STREQ(f.root->label.Get(), "root");  // the unit itself is not a child
  // The grandchild is a tank, so set_label_child(1, "plane", ...) passes it by, and only
  // set_label_child(2, "tank", ...) renames it.
  EXPECT_STREQ(f.child->label.Get(), "wing");
  EXPECT_STREQ(f.grandchild->label.Get(), "turret");
  EXPECT_STREQ(f.loner->label.Get(), "loner");
}

// [SECTION] State of one unit

TEST(SetUnitState, HitPointsLabelScoreSectionAndType) {
  // set_hp sets both hp and maxHp for that unit alone; the other calls here also act on one unit.
  SetWorld f;
  f.RunWith("function main() {\r\n"
            "  set_hp(1, 1000000);\r\n"
            "  set_hp(2, 50);\r\n"
            "  set_hp(4, 40); set_hp(4, -1);\r\n"  // a negative hp fills to the max
            "  set_label(3, \"renamed\");\r\n"
            "  set_score(2, 77);\r\n"
            "  set_section(2, 123);\r\n"
            "  set_unit_id(4, \"tank\"); set_unit_id(3, \"nothing\");\r\n"
            "}\r\n");
  ASSERT_EQ(f.RuntimeError(), "");
  // 1000000 is held at 999998 for both hp and maxHp.
  EXPECT_EQ(f.root->hp, 999998);
  EXPECT_EQ(f.root->maxHp, 999998);
  EXPECT_EQ(f.child->hp, 50);
  EXPECT_EQ(f.child->maxHp, 50);
  EXPECT_EQ(f.grandchild->maxHp, 50);  // unit only: as placed
  // set_hp(4, -1) fills hp to the maxHp of 40 that the previous call set.
  EXPECT_EQ(f.loner->hp, 40);
  EXPECT_EQ(f.loner->maxHp, 40);
  EXPECT_STREQ(f.grandchild->label.Get(), "renamed");
  EXPECT_STREQ(f.child->label.Get(), "child");
  EXPECT_EQ(f.child->score, 77);
  // set_score(2, 77) leaves the root at the score it was placed with.
  EXPECT_EQ(f.root->score, 10);
  // set_section writes pendingState rather than state.
  EXPECT_EQ(f.child->pendingState, 123);
  // set_unit_id swaps the unit's type by name, and the unknown name "nothing" leaves the
  // grandchild a tank.
  EXPECT_EQ(f.loner->type, f.tank);
  EXPECT_EQ(f.grandchild->type, f.tank);
}

TEST(SetUnitState, MasterAndPylonTakeOnlyValidValues) {
  // Every call after the first valid set_master gives a value that names no live unit, and every
  // later set_pylon on the root uses a value the call refuses, so each result reflects the last
  // accepted value.
  SetWorld f;
  f.Start("function main() {\r\n"
          "  set_master(1, 4); set_master(1, 0); set_master(1, -1); set_master(1, 99999);\r\n"
          "  set_pylon(1, 3);\r\n"
          "  set_pylon(1, 4); set_pylon(1, -1); set_pylon(1, 1000000);\r\n"
          "  set_pylon(2, 0);\r\n"
          "}\r\n");
  f.PlaceFamily();
  // The child starts at slot 2, so ending at 0 proves that set_pylon(2, 0) acted.
  f.child->currentWeaponSlot = 2;
  f.Finish();
  ASSERT_EQ(f.RuntimeError(), "");
  EXPECT_EQ(f.root->master, f.loner);
  // Slot 3 is accepted, while 4, -1 and 1000000 are refused and leave it at 3.
  EXPECT_EQ(f.root->currentWeaponSlot, 3);
  EXPECT_EQ(f.child->currentWeaponSlot, 0);
}

TEST(SetUnitState, EngineLandingSpeedAndMotion) {
  SetWorld f;
  // The script's globals receive set_landing_rate's return values, so the test also checks what
  // the call returns.
  f.RunWith("float lr1; float lr2; float lr3; float lrBad;\r\n"
            "function main() {\r\n"
            "  set_engine_rpm(1, 1.5);\r\n"
            "  set_engine_rpm(2, 1000000000.0);\r\n"  // held to what the word stores
            "  lr1 = set_landing_rate(1, 0.25);\r\n"
            "  lr2 = set_landing_rate(2, 2.0);\r\n"
            "  lr3 = set_landing_rate(3, -1.0);\r\n"
            "  lrBad = set_landing_rate(-1, 0.5);\r\n"
            "  set_mov(4, {x:3, z:4});\r\n"
            "  set_speed(4, 10.0);\r\n"  // along the velocity
            "  set_speed_target(1, 5.0, 120.0);\r\n"
            "  set_moment(3, {pitch:90, yaw:-180, roll:45});\r\n"
            "}\r\n");
  ASSERT_EQ(f.RuntimeError(), "");
  // The rpm is stored scaled by 10000: 1.5 becomes 15000.
  EXPECT_EQ(f.root->engineRpm, 15000);
  EXPECT_EQ(f.child->engineRpm, 2147480064);  // 214748 x 10000 in float
  EXPECT_FLOAT_EQ(f.Number("lr1"), 0.25f);
  // The rate is held within 0..1 and returned held: 2.0 gives 1.0 and -1.0 gives 0.0.
  EXPECT_FLOAT_EQ(f.Number("lr2"), 1.0f);
  EXPECT_FLOAT_EQ(f.Number("lr3"), 0.0f);
  // A bad handle makes set_landing_rate return 0.
  EXPECT_FLOAT_EQ(f.Number("lrBad"), 0.0f);
  EXPECT_FLOAT_EQ(f.root->landingRate, 0.25f);
  EXPECT_FLOAT_EQ(f.child->landingRate, 1.0f);
  // set_speed keeps the direction of the velocity: (3, 0, 4) has length 5, so a speed of 10 gives
  // (6, 0, 8). It also sets speedTarget to 10.
  ExpectVec(f.loner->velocity, 6, 0, 8, "speed along the velocity");
  EXPECT_FLOAT_EQ(f.loner->speedTarget, 10.0f);
  EXPECT_FLOAT_EQ(f.root->speedTarget, 5.0f);
  // set_speed_target(1, 5.0, 120.0) stores 5 as the target and 2.0 as speedRate.
  EXPECT_FLOAT_EQ(f.root->speedRate, 2.0f);
  // Moment angles are given in degrees and stored in radians at 0.017453292 per degree.
  ExpectVec(f.grandchild->moment, 90 * 0.017453292f, -180 * 0.017453292f, 45 * 0.017453292f, "moment");
}

TEST(SetUnitState, PathFollowsAValidPointAndRunsReachOtherwiseClears) {
  SetWorld f;
  // The script's reset empties the path points: the point is made after it.
  f.Start("function main() {\r\n"
          "  set_path(1, 268435456);\r\n"
          "  set_path(2, 268435456); set_path(2, -1);\r\n"
          "  set_path(3, 268435456 + 999);\r\n"
          "}\r\n");
  // The new point sits at index 0, and the script names it by the handle 268435456.
  units::PathPoint* point = units::NewPathPoint(*f.world.pathPoints, 5, 1, 1, 1);
  ASSERT_EQ(units::GetPathPointAt(*f.world.pathPoints, 0), point);
  f.PlaceFamily();
  f.grandchild->state = 5;
  f.Finish(1);
  ASSERT_EQ(f.RuntimeError(), "");
  EXPECT_EQ(f.root->path, point);
  EXPECT_EQ(f.root->pendingState, units::kUnitStateFollowPath);
  // Clearing with -1 drops both the path and the follow-path state set by the first call.
  EXPECT_EQ(f.child->path, nullptr);
  EXPECT_EQ(f.child->pendingState, 0);
  // A handle naming no point clears the path and also resets the preset state.
  EXPECT_EQ(f.grandchild->path, nullptr);
  EXPECT_EQ(f.grandchild->pendingState, 0);
}

// [SECTION] Transforms

TEST(SetUnitTransform, PositionsRotationsScaleAndPivot) {
  SetWorld f;
  // Positions are applied in this order, so the child's position is set while the root still
  // stands at x 10.
  f.RunWith("function main() {\r\n"
            "  set_local_pos(4, {x:1, y:2, z:3});\r\n"
            "  set_pos(2, {x:11, y:0, z:0});\r\n"  // the root stands at x 10
            "  set_pos(1, {x:4, y:5, z:6});\r\n"
            "  set_rot(4, {pitch:10, yaw:90, roll:-30});\r\n"
            "  set_local_rot(3, {yaw:45});\r\n"
            "  set_scale(4, {x:2, y:3, z:4});\r\n"
            "  set_offset(4, {x:1, y:0, z:-1});\r\n"
            "  set_sprite_rect(4, {x:0, y:0}, {x:16, y:16});\r\n"  // no renderer: nothing
            "}\r\n");
  ASSERT_EQ(f.RuntimeError(), "");
  ExpectVec(f.loner->GetObjectPosition(), 1, 2, 3, "local position");
  // The root has no parent, so its local position is its world position.
  ExpectVec(f.root->GetObjectPosition(), 4, 5, 6, "root without parent");
  // The child's world position went through the root's frame as it stood.
  ExpectVec(f.child->GetObjectPosition(), 1, 0, 0, "child in the root's frame");
  // Rotation angles are given in degrees and read back in radians.
  ExpectVec(f.loner->GetObjectAngles(), 10 * 0.017453292f, 90 * 0.017453292f, -30 * 0.017453292f, "angles");
  ExpectVec(f.grandchild->GetObjectAngles(), 0, 45 * 0.017453292f, 0, "local angles");
  ExpectVec(f.loner->GetObjectScale(), 2, 3, 4, "scale");
  ExpectVec(f.loner->GetObjectPivot(), 1, 0, -1, "pivot");
}

// The root is turned before the script runs, so set_pos must undo the parent's rotation as well as
// its position.
TEST(SetUnitTransform, WorldPositionUnderATurnedParent) {
  SetWorld f;
  f.Start("function main() {\r\n  set_pos(2, {x:10, y:0, z:7});\r\n}\r\n");
  f.PlaceFamily();
  f.root->SetObjectAngles(0, 1.5707963f, 0);  // turned a quarter
  f.Finish();
  ASSERT_EQ(f.RuntimeError(), "");
  // The child's world position must read back exactly as given, which shows set_pos treated it as
  // a world place through the turned root.
  ExpectVec(f.child->GetObjectWorldPosition(), 10, 0, 7, "world position kept");
}

// [SECTION] Parents

TEST(SetUnitParent, AttachAtTheOriginDetachKeepingTheWorldPlace) {
  // set_parent(4, 1) attaches, while -1 and 0 detach.
  SetWorld f;
  f.Start("function main() {\r\n"
          "  set_parent(4, 1);\r\n"
          "  set_parent(2, -1);\r\n"
          "  set_parent(3, 0);\r\n"  // slot 0 holds no unit: detached as for -1
          "}\r\n");
  f.PlaceFamily();
  // Turning the root and the loner, and moving the grandchild, make the kept-or-reset checks below
  // meaningful.
  f.root->SetObjectAngles(0, 1.5707963f, 0);
  f.loner->SetObjectAngles(0.3f, 0.2f, 0.1f);
  f.grandchild->SetObjectPosition(1, 2, 3);
  // These are read before Finish runs the script, so they hold the world transforms from before
  // detaching.
  Vec3 grandWorld = f.grandchild->GetObjectWorldPosition();
  Vec3 childWorld = f.child->GetObjectWorldPosition();
  Vec3 childFront = f.child->GetObjectWorldFront();
  f.Finish();
  ASSERT_EQ(f.RuntimeError(), "");
  EXPECT_EQ(f.loner->parent, f.root);
  EXPECT_EQ(f.loner->GetObjectParent(), f.root);
  // Attaching puts the loner at its new parent's origin with zero angles, discarding its earlier
  // angles.
  ExpectVec(f.loner->GetObjectPosition(), 0, 0, 0, "at the parent's origin");
  ExpectVec(f.loner->GetObjectAngles(), 0, 0, 0, "aligned");
  EXPECT_EQ(f.child->parent, nullptr);
  EXPECT_EQ(f.child->GetObjectParent(), nullptr);
  // Detaching converts the child's transform so its world place and its front direction are as
  // before.
  ExpectVec(f.child->GetObjectWorldPosition(), childWorld.x, childWorld.y, childWorld.z, "where it stood");
  ExpectVec(f.child->GetObjectWorldFront(), childFront.x, childFront.y, childFront.z, "facing as it did");
  EXPECT_EQ(f.grandchild->parent, nullptr);
  // The grandchild had no parent left after detaching, so its local position is now the world
  // position it had before.
  ExpectVec(f.grandchild->GetObjectPosition(), grandWorld.x, grandWorld.y, grandWorld.z, "grandchild kept");
}

TEST(SetUnitParent, AParentThatWouldCloseALoopIsRefused) {
  SetWorld f;
  // Every set_parent here would make a unit its own ancestor, and each is refused without moving
  // or turning anything.
  f.Start("int isAnc;\r\n"
          "function main() {\r\n"
          "  set_parent(1, 1);\r\n"  // itself
          "  set_parent(1, 2);\r\n"  // its child
          "  set_parent(1, 3);\r\n"  // its grandchild
          "  set_parent(2, 3);\r\n"
          "  isAnc = is_ancestor(3, 1);\r\n"
          "}\r\n");
  f.PlaceFamily();
  // Non-zero angles on the root let the test see that a refused call left its rotation as it was.
  f.root->SetObjectAngles(0.1f, 0.2f, 0.3f);
  f.Finish();
  ASSERT_EQ(f.RuntimeError(), "");
  EXPECT_EQ(f.root->parent, nullptr);
  EXPECT_EQ(f.root->GetObjectParent(), nullptr);
  ExpectVec(f.root->GetObjectPosition(), 10, 0, 0, "root unmoved");
  ExpectVec(f.root->GetObjectAngles(), 0.1f, 0.2f, 0.3f, "root unturned");
  EXPECT_EQ(f.child->parent, f.root);
  ExpectVec(f.child->GetObjectPosition(), 0, 0, 5, "child unmoved");
  EXPECT_EQ(f.grandchild->parent, f.child);
  // is_ancestor(3, 1) takes the descendant first and the ancestor second, returning 1 here.
  EXPECT_EQ(f.Number("isAnc"), 1.0f);
  // Walks up the tree end.
  EXPECT_EQ(units::GetUnitRoot(f.grandchild), f.grandchild);
  EXPECT_NE(units::MatchLabelPath(*f.grandchild, "root.child.grand", 0), nullptr);
}

// [SECTION] Read back by the script

// A game script sets and reads back through the other calls: HP and damage,
// the world place through transform, the tree through is_ancestor.
TEST(SetUnitReadBack, ScriptSeesWhatItSet) {
  // The calls run in order, so each read sees the tree or hp as the preceding lines left it.
  SetWorld f;
  f.RunWith("int hp; int damage; int anc; int notAnc; object at; object local;\r\n"
            "function main() {\r\n"
            "  set_hp(4, 80);\r\n"
            "  add_damage(4, 30);\r\n"
            "  hp = get_hp(4);\r\n"
            "  damage = get_damage(4);\r\n"
            "  set_parent(4, 2);\r\n"
            "  anc = is_ancestor(4, 1);\r\n"
            "  set_parent(2, -1);\r\n"
            "  notAnc = is_ancestor(4, 1);\r\n"
            "  set_pos(4, {x:7, y:8, z:9});\r\n"
            "  at = transform(4, {});\r\n"
            "  local = inv_transform(2, {x:7, y:8, z:9});\r\n"
            "}\r\n");
  ASSERT_EQ(f.RuntimeError(), "");
  // set_hp(4, 80) followed by add_damage(4, 30) leaves get_hp at 50 and get_damage at 30.
  EXPECT_EQ(f.Number("hp"), 50.0f);
  EXPECT_EQ(f.Number("damage"), 30.0f);
  // Once the loner is under the child, the root is its ancestor; detaching the child cuts that
  // link, so notAnc is 0.
  EXPECT_EQ(f.Number("anc"), 1.0f);
  EXPECT_EQ(f.Number("notAnc"), 0.0f);
  ASSERT_NE(f.Object("at"), nullptr);
  // transform with an empty object maps the loner's origin into world space, which is the place
  // set_pos gave it.
  ExpectVec(api::ReadVector(f.Object("at")), 7, 8, 9, "world place read back");
  Vec3 local = f.loner->GetObjectPosition();
  // The loner's parent is the child, so inv_transform through the child gives back the loner's own
  // local position.
  ExpectVec(api::ReadVector(f.Object("local")), local.x, local.y, local.z, "local place read back");
}

// [SECTION] Bad handles and bad arguments

struct UnitSnapshot {
  // Every field the unit setters can change, as one text, so two snapshots compare equal only when
  // none of them changed.
  std::string text;
  explicit UnitSnapshot(units::UnitRecord& u) {
    char buffer[1024];
    Vec3 p = u.GetObjectPosition(), a = u.GetObjectAngles(), s = u.GetObjectScale(), o = u.GetObjectPivot();
    float c[4];
    u.GetObjectColor(c);
    // snprintf stops at the buffer size, and the texts are appended afterwards so that their
    // length does not count against it.
    std::snprintf(buffer, sizeof buffer,
                  "flags %x duck %d def %d imp %d target %p master %p parent %p pm %d %d %d im %d %d %d "
                  "jam %u %u shown %d colour %g %g %g %g hp %d/%d slot %d score %d state %d/%d type %p rpm %d "
                  "land %g speed %g %g vel %g %g %g mom %g %g %g terr %g %g %g path %p pos %g %g %g "
                  "rot %g %g %g scale %g %g %g pivot %g %g %g",
                  u.flags, u.duckFlag, u.defensiveFlag, u.importantFlag, (void*)u.target, (void*)u.master,
                  (void*)u.parent, u.classPriority[1], u.classPriority[2], u.classPriority[3], u.classIgnore[1],
                  u.classIgnore[2], u.classIgnore[3], u.flightWords[3], u.flightWords[4], u.shown, c[0], c[1],
                  c[2], c[3], u.hp, u.maxHp, u.currentWeaponSlot, u.score, u.state, u.pendingState, (void*)u.type,
                  u.engineRpm, u.landingRate, u.speedTarget, u.speedRate, u.velocity.x, u.velocity.y,
                  u.velocity.z, u.moment.x, u.moment.y, u.moment.z, u.territory.x, u.territory.y, u.territory.z,
                  (void*)u.path, p.x, p.y, p.z, a.x, a.y, a.z, s.x, s.y, s.z, o.x, o.y, o.z);
    text = buffer;
    // The six text fields, joined with "|".
    text += std::string(" texts ") + u.label.Get() + "|" + u.team.Get() + "|" + u.printedTeam.Get() + "|" +
            u.priorityLabel.Get() + "|" + u.ignoreLabel.Get() + "|" + u.exclusiveLabel.Get();
  }
};

// Every unit call with H for the unit handle; the other unit arguments name
// live units, P a live path point.
const char* const kUnitCalls[] = {
    "set_target_flag(H, 1)",
    "set_ignored(H, 1)",
    "set_barrier(H, 1)",
    "set_priority_target(H, 1)",
    "set_priority_nontarget(H, 1)",
    "set_key_unit(H, 1)",
    "set_active_unit(H, 0)",
    "set_duck(H, 0)",
    "set_defensive(H, 0)",
    "set_important(H, 1)",
    "set_target(H, 4)",
    "set_priority_mode(H, 1, 5)",
    "set_ignore_mode(H, 2, 5)",
    "set_priority_label(H, \"p\")",
    "set_ignore_label(H, \"i\")",
    "set_exclusive_label(H, \"e\")",
    "set_jamming(H, 3)",
    "set_draw_flag(H, 0)",
    "set_color(H, {r:1, g:2, b:3, a:4})",
    "set_team_name(H, \"blue\")",
    "set_printed_name(H, \"blue\")",
    "set_label_child(H, \"plane\", \"x\")",
    "set_hp(H, 5)",
    "set_label(H, \"x\")",
    "set_master(H, 4)",
    "set_pylon(H, 2)",
    "set_score(H, 7)",
    "set_section(H, 3)",
    "set_unit_id(H, \"tank\")",
    "set_engine_rpm(H, 2.0)",
    "set_landing_rate(H, 0.5)",
    "set_speed(H, 3.0)",
    "set_speed_target(H, 3.0, 60.0)",
    "set_mov(H, {x:1})",
    "set_moment(H, {yaw:10})",
    "set_territory(H, {x:1, y:2, z:3})",
    "set_path(H, P)",
    "set_parent(H, 4)",
    "set_animation(H, \"a\", \"b\", 1.0, \"c\", 0.0, 1.0)",
    "set_local_pos(H, {x:5})",
    "set_pos(H, {x:5})",
    "set_local_rot(H, {yaw:10})",
    "set_rot(H, {yaw:10})",
    "set_scale(H, {x:2})",
    "set_offset(H, {x:2})",
    "set_sprite_rect(H, {x:0}, {x:8, y:8})",
};

// Replaces every occurrence of key with value. The search resumes after the inserted text, so a
// value that contains key is not scanned again; for example, Fill("f(H, H)", 'H', "-1") gives
// "f(-1, -1)".
std::string Fill(std::string text, char key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, 1, value);
  return text;
}

TEST(SetUnitBadArguments, EveryCallIgnoresHandlesThatNameNoLiveUnit) {
  // The 46 must match the table, so a call added to kUnitCalls also needs this count raised.
  const size_t count = sizeof kUnitCalls / sizeof kUnitCalls[0];
  ASSERT_EQ(count, 46u);
  int slots = 0;
  {
    // A separate world with only the family placed gives the slot count the test expects after the
    // fifth unit is freed.
    SetWorld probe;
    probe.PlaceFamily();
    slots = world::CountUnitSlots(probe.world);
  }
  // Slot 5 is freed below; slot 0 never holds a unit.
  for (int handle : {-1, 0, 5, slots, slots + 1000, 268435456}) {
    SetWorld f;
    // The point is made before Start, yet set_path's P still names it through 268435456; each call
    // is meant to fail on the handle alone.
    units::PathPoint* point = units::NewPathPoint(*f.world.pathPoints, 5, 1, 1, 1);
    ASSERT_NE(point, nullptr);
    std::string globals, body;
    for (size_t i = 0; i < count; i++) {
      std::string call = Fill(Fill(kUnitCalls[i], 'H', std::to_string(handle)), 'P', "268435456");
      // Every result starts at -7, so a changed value shows that the call ran and returned.
      globals += "float r" + std::to_string(i) + " = -7.0;\r\n";
      body += "  r" + std::to_string(i) + " = " + call + ";\r\n";
    }
    std::string script = globals + "function main() {\r\n" + body + "}\r\n";
    f.Start(script);
    f.PlaceFamily();
    // A fifth unit is placed and then its slot is reset, so handle 5 names a slot that held a unit
    // but is no longer live.
    units::UnitRecord* freed = Record(f.Place(f.plane));
    ASSERT_EQ(freed->unitId, 5);
    world::ResetUnitSlot(f.world, 5);
    ASSERT_EQ(world::CountUnitSlots(f.world), slots);
    std::vector<std::string> before;
    // Snapshots are taken after freeing and before the script, so they catch any change the calls
    // make.
    for (units::UnitRecord* u : f.Family()) before.push_back(UnitSnapshot(*u).text);
    world::PopulationRecord before_red = *f.Team("red");
    f.Finish(1);
    ASSERT_EQ(f.RuntimeError(), "") << handle;
    for (size_t i = 0; i < f.Family().size(); i++)
      EXPECT_EQ(UnitSnapshot(*f.Family()[i]).text, before[i]) << "handle " << handle << " unit " << i + 1;
    // set_team_name(H, "blue") with a bad handle must not create a blue population record.
    EXPECT_EQ(f.Team("blue"), nullptr) << handle;
    EXPECT_EQ(f.Team("red")->alive[0], before_red.alive[0]) << handle;
    // No call may bring a unit back into the freed slot.
    EXPECT_EQ(world::GetUnitAt(f.world, 5), nullptr) << handle;
    for (size_t i = 0; i < count; i++) {
      // set_landing_rate returns 0 for a bad handle, as in the landing test, while every other
      // call is expected to return 1.
      bool landing = std::string(kUnitCalls[i]).find("set_landing_rate") == 0;
      EXPECT_EQ(f.Number(("r" + std::to_string(i)).c_str()), landing ? 0.0f : 1.0f)
          << "handle " << handle << ": " << kUnitCalls[i];
    }
  }
}

// These handles name no live unit, so the values preset before the script must stay.
TEST(SetUnitBadArguments, BadOtherHandlesChangeNothing) {
  SetWorld f;
  f.Start("function main() {\r\n"
          "  set_target(1, -1); set_target(1, 0); set_target(1, 99999); set_target(1, 268435456);\r\n"
          "  set_master(2, -1); set_master(2, 0); set_master(2, 99999); set_master(2, 268435456);\r\n"
          "}\r\n");
  f.PlaceFamily();
  // Preset before Finish so that a refused call would show up as a change away from the loner.
  f.root->target = f.loner;
  f.child->master = f.loner;
  f.Finish();
  ASSERT_EQ(f.RuntimeError(), "");
  EXPECT_EQ(f.root->target, f.loner);
  // The child had no target, and none of the calls gives it one.
  EXPECT_EQ(f.child->target, nullptr);
  EXPECT_EQ(f.child->master, f.loner);
}

struct ErrorCase {
  const char* call;
  // The text is converted with test::Sjis before it is searched for in the error.
  const char* text;  // UTF-8
};

// Each case runs in a fresh world: a log line comes before and after the bad call, and the root's
// snapshot is compared around the run.
TEST(SetUnitBadArguments, NumbersWhereObjectsAreExpectedRaiseTheCallsErrorBeforeActing) {
  const ErrorCase cases[] = {
      {"set_color(1, 255)", "set_color関数の第2引数がオブジェクトではありません。"},
      {"set_mov(1, 3)", "set_mov関数の第2引数がオブジェクトではありません。"},
      {"set_moment(1, 3)", "set_moment関数の引数がオブジェクトではありません。"},
      {"set_territory(1, 3)", "set_territory関数の第2引数がオブジェクトではありません。"},
      {"set_local_pos(1, 3)", "set_local_pos関数の第2引数がオブジェクトではありません。"},
      {"set_pos(1, \"x\")", "set_pos関数の第2引数がオブジェクトではありません。"},
      {"set_local_rot(1, 3)", "set_local_rot関数の第2引数がオブジェクトではありません。"},
      {"set_rot(1, 3)", "set_rot関数の第2引数がオブジェクトではありません。"},
      {"set_scale(1, 3)", "set_scale関数の第2引数がオブジェクトではありません。"},
      {"set_offset(1, 3)", "set_offset関数の第2引数がオブジェクトではありません。"},
      {"set_sprite_rect(1, 3, {x:1})", "set_sprite_rect関数の第2引数がオブジェクトではありません。"},
      {"set_sprite_rect(1, {x:1}, 3)", "set_sprite_rect関数の第3引数がオブジェクトではありません。"},
      // Raised for a bad handle too: the argument is checked first.
      {"set_mov(-1, 3)", "set_mov関数の第2引数がオブジェクトではありません。"},
  };
  for (const ErrorCase& c : cases) {
    SetWorld f;
    // The script's lines are CRLF-terminated, so the error's line number counts them as written.
    f.Start(std::string("function main() {\r\n  print_log(\"before\");\r\n  ") + c.call +
            ";\r\n  print_log(\"after\");\r\n}\r\n");
    f.PlaceFamily();
    std::string before = UnitSnapshot(*f.root).text;
    f.Finish();
    std::string error = f.RuntimeError();
    // The error must contain the call's message for the wrong argument.
    EXPECT_NE(error.find(test::Sjis(c.text)), std::string::npos) << c.call << "\n" << error;
    // The error also names the script file start.rsp together with a line number.
    EXPECT_NE(error.find(test::Sjis("start.rsp(4行目)")), std::string::npos) << c.call << "\n" << error;
    std::string log = test::ReadFile("system.log");
    // The absence of "after" in system.log shows that the error ended the script at the bad call.
    EXPECT_EQ(log.find("after"), std::string::npos) << c.call;
    // The root's snapshot is unchanged, so the call raised its error without acting, even for the
    // handle-1 calls aimed at the root.
    EXPECT_EQ(UnitSnapshot(*f.root).text, before) << c.call;
  }
}

}  // namespace
