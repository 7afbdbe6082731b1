// world_pools.cpp -- the unit and effect pools, placing and spawning units,
// the target finder, the population statistics and the engine-sound cache.
//
// Index
//  [SECTION] The unit pool
//  [SECTION] Placing units
//  [SECTION] Releasing units
//  [SECTION] The target finder
//  [SECTION] Population statistics
//  [SECTION] Engine sounds and the sound-name cache
//  [SECTION] The effect pool

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "sound/sound_public.h"
#include "world/world_local.h"

namespace world {

namespace {

constexpr uint32_t kUnitPoolGrowthBytes = 1024;  // with the 16 bytes every growth adds: 260 slots
constexpr int kDestroyedNamesFirst = 260;
constexpr const char* kSystemYou = "__SYSTEM__YOU";
constexpr const char* kSystemDustLabel = "__SYSTEM__DUST";

float Distance(Vec3 a, Vec3 b) {
  float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

int ClassOf(const units::UnitType* type) {
  int c = type ? type->mode : 0;
  return c < 0 ? 0 : c > 3 ? 3 : c;
}

// 1 when the unit stands on the other side of the player's team.
bool IsOtherTeamThanPlayer(GameWorld& world, const char* team) {
  return world.playerUnit && std::strcmp(world.playerUnit->team.Get(), team ? team : "") != 0;
}

// A beam: its surface runs forward from the muzzle (the pivot at the back
// end), the texture stretched across its width and repeated 64 times along
// it, drawn half see-through.
void DressBeam(GameWorld& world, units::Unit& beam) {
  beam.SetObjectPivot(0.0f, 0.0f, -1.0f);
  if (world.graphics && beam.surface) {
    const float w = float(beam.surface->width), h = float(beam.surface->height);
    beam.BuildSurfaceGeometry(*world.graphics, 0.0f, 0.0f, w, 64.0f * h);
  }
  beam.SetObjectColor(1.0f, 1.0f, 1.0f, 0.5f);
}

// True when `type` is the type of `unit` or of a unit it hangs under.
bool TypeOnParentChain(GameWorld& world, const units::Unit* unit, const units::UnitType* type) {
  for (const render::DisplayObject* o = unit; o; o = o->GetObjectParent()) {
    auto found = world.unitSlotOf.find(o);
    if (found == world.unitSlotOf.end()) break;
    if (world.unitPool[found->second]->type == type) return true;
  }
  return false;
}

void ReportChildCycle(GameWorld& world, const units::UnitType* type) {
  auto& told = world.reportedChildCycles;
  if (std::find(told.begin(), told.end(), type) != told.end()) return;
  told.push_back(type);
  core::Logf(world.log, core::kLogError,
             "unit type %s is a child of itself (directly or through its children): that child is not placed\n",
             type->key.c_str());
}

}  // namespace

// [SECTION] The unit pool

bool GrowUnitPool(GameWorld& world) {
  uint32_t oldCount = world.unitPool.Count();
  // Past the bound the pool stays as it is: AllocUnit refuses the unit.
  if (int64_t(oldCount) + GameWorld::kUnitPoolGrowth > int64_t(world.unitSlotLimit)) return false;
  if (!world.unitPool.GrowZeroed(world.unitPool.size + kUnitPoolGrowthBytes)) return false;
  uint32_t newCount = world.unitPool.Count();
  if (!world.unitRecords) world.unitRecords = units::NewUnitRecordStore();
  world.unitSlotOf.reserve(newCount);
  for (uint32_t slot = oldCount; slot < newCount; slot++) {
    world.unitPool[slot] = units::NewUnit(world.unitRecords);
    world.unitSlotOf[world.unitPool[slot]] = slot;
  }
  world.unitSlotWord.resize(newCount, -1);
  world.unitLiveBits.resize((size_t(newCount) + 63) / 64, 0);
  // Every slot may own flame and HUD sprites, made when its unit first
  // needs them (MakeSlotSprites).
  world.slotSprites.resize(newCount);
  world.flameBlocks.resize(newCount);
  world.slotFlamesLit.resize(newCount);
  return true;
}

UnitSlotSprites* MakeSlotSprites(GameWorld& world, int slot) {
  if (slot < 0 || size_t(slot) >= world.slotSprites.size()) return nullptr;
  std::unique_ptr<UnitSlotSprites>& sprites = world.slotSprites[size_t(slot)];
  if (!sprites) {
    // Kept for the slot's later units; the flame block points at them (the
    // pointers stay valid: each slot's sprites are their own block).
    sprites = std::make_unique<UnitSlotSprites>();
    for (int k = 0; k < 4; k++) world.flameBlocks[size_t(slot)].sprite[k] = &sprites->flames[k];
    // Whoever dresses the new flames, the next hiding reaches them.
    world.slotFlamesLit[size_t(slot)] = 1;
  }
  return sprites.get();
}

void FreeUnitPool(GameWorld& world) {
  // Children first lose their links, so no record outlives a parent it
  // points at while the pool is torn down.
  for (uint32_t slot = 0; slot < world.unitPool.Count(); slot++)
    if (world.unitPool[slot]) units::ResetUnit(*world.unitPool[slot]);
  for (uint32_t slot = 0; slot < world.unitPool.Count(); slot++) units::DeleteUnit(world.unitPool[slot]);
  units::DeleteUnitRecordStore(world.unitRecords);
  world.unitRecords = nullptr;
  world.unitPool.Free();
  world.unitSlotOf.clear();
  world.unitSlotWord.clear();
  world.unitLiveBits.clear();
  world.flameBlocks.clear();
  world.slotSprites.clear();
  world.slotFlamesLit.clear();
  world.playerUnit = world.focusUnit = world.targetUnit = nullptr;
  world.unitFreeHint = 1;
  world.unitRefusalLogged = false;
}

void ClearUnitSlots(GameWorld& world) {
  for (int slot = 0; slot < CountUnitSlots(world); slot++) ResetUnitSlot(world, slot);
  world.playerUnit = world.focusUnit = world.targetUnit = nullptr;
  world.unitRefusalLogged = false;
}

void NoteUnitSlotFreed(GameWorld& world, int slot) {
  if (slot > 0 && slot < world.unitFreeHint) world.unitFreeHint = slot;
  // The bit goes only with the unit: a record still holding one keeps it.
  if (slot > 0 && slot < CountUnitSlots(world) && !UnitIsLive(world.unitPool[uint32_t(slot)]))
    world.unitLiveBits[size_t(slot) >> 6] &= ~(uint64_t(1) << (slot & 63));
}

void NoteUnitSlotLive(GameWorld& world, int slot) {
  if (slot > 0 && slot < CountUnitSlots(world)) world.unitLiveBits[size_t(slot) >> 6] |= uint64_t(1) << (slot & 63);
}

int NextUnitSlotFrom(GameWorld& world, int slot) { return NextLiveUnitSlot(world, slot); }

int PrevUnitSlotFrom(GameWorld& world, int slot) {
  const int count = CountUnitSlots(world);
  if (slot >= count) slot = count - 1;
  if (slot < 1) return 0;
  const std::vector<uint64_t>& bits = world.unitLiveBits;
  size_t at = size_t(slot) >> 6;
  // The bits at and below `slot` in its word (slot 0's bit is never set).
  uint64_t word = bits[at] & (~uint64_t(0) >> (63 - (slot & 63)));
  while (!word) {
    if (at == 0) return 0;
    word = bits[--at];
  }
  return int(at * 64) + 63 - __builtin_clzll(word);
}

void CollectUnitsUnder(GameWorld& world, units::Unit* unit, std::vector<uint32_t>* slots) {
  slots->clear();
  if (!unit) return;
  // The unit's display subtree holds exactly the objects that have it on
  // their parent chain; of those, the pool's live units are kept.
  std::vector<const render::DisplayObject*> stack{unit};
  while (!stack.empty()) {
    const render::DisplayObject* object = stack.back();
    stack.pop_back();
    auto found = world.unitSlotOf.find(object);
    if (found != world.unitSlotOf.end() && found->second > 0 && UnitIsLive(world.unitPool[found->second]))
      slots->push_back(found->second);
    for (const render::DisplayObject* c = object->GetObjectFirstChild(); c; c = c->GetObjectNextSibling())
      stack.push_back(c);
  }
  std::sort(slots->begin(), slots->end());
}

int CountUnitSlots(GameWorld& world) { return int(world.unitPool.Count()); }

units::Unit* GetUnitSlot(GameWorld& world, int slot) {
  return slot >= 0 && slot < CountUnitSlots(world) ? world.unitPool[uint32_t(slot)] : nullptr;
}

units::Unit* GetUnitAt(GameWorld& world, int slot) {
  if (slot <= 0) return nullptr;
  units::Unit* unit = GetUnitSlot(world, slot);
  return unit && UnitIsLive(unit) ? unit : nullptr;
}

units::Unit* GetPlayerUnit(GameWorld& world) { return world.playerUnit; }

Vec3 GetPlayerUnitPosition(GameWorld& world) {
  return world.playerUnit ? world.playerUnit->GetObjectWorldPosition() : Vec3{};
}

units::Unit* AllocUnit(GameWorld& world) {
  // The lowest free slot: the search starts where the last one ended, since
  // every slot below that holds a unit until a release lowers the mark.
  int slot = world.unitFreeHint > 1 ? world.unitFreeHint : 1;
  for (;; slot++) {
    while (slot >= CountUnitSlots(world))
      if (!GrowUnitPool(world)) {
        // Every slot holds a unit: the next search starts at the end.
        world.unitFreeHint = CountUnitSlots(world);
        world.unitsRefused++;
        if (!world.unitRefusalLogged) {
          world.unitRefusalLogged = true;
          core::Logf(world.log, core::kLogError,
                     "unit pool full: it holds at most %d units; more are refused until some are released\n",
                     CountUnitSlots(world) - 1);
        }
        return nullptr;
      }
    if (!UnitIsLive(world.unitPool[uint32_t(slot)])) break;
  }
  world.unitFreeHint = slot + 1;
  units::Unit* unit = world.unitPool[uint32_t(slot)];
  // The slot is free: whatever a stale record still hangs under it is
  // released without announcing units that do not exist.
  ReleaseMatchingUnits(world, unit);
  ResetUnitSlot(world, slot);
  unit->unitId = slot;
  NoteUnitSlotLive(world, slot);
  NoteUnitPlaced(world, slot);
  if (world.networkGame) {
    SetUnitNetworkId(world, unit,
                     int32_t((uint32_t(world.networkOwnId) << 24) | (uint32_t(world.networkUnitCounter) & 0xFFFFFF)));
    world.networkUnitCounter = (world.networkUnitCounter + 1) & 0xFFFFFF;
  }
  return unit;
}

// [SECTION] Placing units

units::Unit* PutUnit(GameWorld& world, const char* team, units::UnitType* type, int level, const char* label,
                     uint32_t flags, Vec3 position, Vec3 angles, units::Unit* parent) {
  // 1. The player's own unit takes the chosen type.
  bool own = false;
  if (type && type->key == kSystemYou) {
    type = world.playerType;
    own = true;
  }
  if (!type) return nullptr;
  if (!team) team = "";

  // 2. A slot and the type's graphics.
  units::Unit* unit = AllocUnit(world);
  if (!unit) return nullptr;
  LoadMasterModels(world, unit, type);

  // 3. Hit points by the game level.
  int32_t hp = type->defense;
  if (flags & kPutPlayer) {
    if (world.gameLevel <= 0) hp *= 3;
    else if (world.gameLevel == 1) hp *= 2;
  }
  if (world.gameLevel == 0 && IsOtherTeamThanPlayer(world, team)) hp = hp * 3 / 4;
  if (flags & kPutNoHp) hp = 0;

  // 5. Motion, type and pose.
  units::SetUnitEngineRpm(*unit, 1.0f);
  unit->type = type;
  unit->SetObjectPosition(position.x, position.y, position.z);
  units::SetUnitHome(*unit, position);
  unit->SetObjectAngles(angles.x, angles.y, angles.z);
  Vec3 front{};
  core::DirectionFromAngles(&front, nullptr, angles);
  float speed = type->speed < 0.0f ? 0.0f : type->speed;
  const Vec3 velocity{front.x * speed, front.y * speed, front.z * speed};
  units::SetUnitVelocity(*unit, velocity);
  // Where it will be a second from now: the goal it flies for until its
  // behaviour picks one (else it would turn toward the world's origin).
  units::SetUnitSteeringPoint(*unit, Vec3{position.x + velocity.x * 60.0f, position.y + velocity.y * 60.0f,
                                          position.z + velocity.z * 60.0f});
  unit->SetObjectScale(type->scale.x, type->scale.y, type->scale.z);
  units::InitUnitHp(*unit, hp);

  // 4. The engine flames at the type's engine points.
  DressEngineFlames(world, *unit, false);

  // 6. Parent and owner.
  if (parent) {
    units::SetUnitParent(*unit, parent);
    units::Unit* owner = units::GetUnitMaster(*parent);
    units::SetUnitMaster(*unit, owner ? owner : parent);
  }

  // 7-8. Texts and flags; weather kind 5 flies without gravity or stalls.
  unit->flags = flags & (units::kUnitTarget | units::kUnitPlayer);
  if (GetWeatherKind(world) == kWeatherSimpleFlight) unit->flags |= units::kUnitSimple;
  if (type->attributes & units::kAttrObject) unit->flags |= units::kUnitInert;
  if (type->attributes & units::kAttrAlpha) unit->flags |= units::kUnitBlended;
  units::SetUnitTeam(*unit, team);
  units::SetUnitPrintedTeam(*unit, team);
  units::SetUnitGroup(*unit, "");
  unit->sceneNumber = world.eventMode;
  if (label) units::SetUnitLabel(*unit, label);
  if (type->attributes & units::kAttrInvisible) unit->SetObjectVisible(0);

  // 9. Level: enemies grow with the game level outside network games.
  if (!world.networkGame && IsOtherTeamThanPlayer(world, team)) level += 2 * world.gameLevel;
  level = level < 1 ? 1 : level > 10 ? 10 : level;

  // 10. A start countdown drawn from the game's generator.
  units::UnitPlacement placement;
  placement.level = (unit->flags & units::kUnitPlayer) ? -1 : level;
  placement.duckFlag = world.networkGame ? 0 : 1;
  placement.defensiveFlag = 1;
  placement.score = 10;
  placement.worldValue = Rand(world) % 60 + 20;
  units::ApplyUnitPlacement(*unit, placement);

  // 11. Weapons of the slots: each slot armed (its ammunition counted from
  // the payload), then its children put on the hard points. They wait there
  // loading, as a resupplied slot's do.
  for (int slot = 0; slot < units::kUnitWeaponSlots; slot++)
    units::SetWeapon(world, *unit, slot, own ? world.playerWeaponTypes[slot] : type->weaponTypes[slot]);
  for (int slot = 0; slot < units::kUnitWeaponSlots; slot++) units::SpawnWeaponSlot(world, *unit, slot, 0);
  world.unitSlotWord[size_t(unit->unitId)] = -1;

  // 12. The player and the camera's units.
  if (!(flags & kPutNotPlayer) && !IsEditingWorld(world)) {
    if (!world.playerUnit) world.playerUnit = unit;
    if (!world.focusUnit) world.focusUnit = unit;
    if (!world.targetUnit) world.targetUnit = unit;
    if (flags & kPutPlayer) {
      world.focusUnit = world.playerUnit = unit;
      units::SetUnitLevel(*unit, -1);
    }
  }

  // 13. The type's children, each attached; the first failure ends them.
  // A child of a type already on the unit's own chain would place the same
  // family inside itself again and again until the pool runs out: it is
  // refused (and told once a run) and the list goes on.
  if (!(flags & kPutNoChildren)) {
    for (const units::ChildEntry& child : type->children) {
      if (child.type && TypeOnParentChain(world, unit, child.type)) {
        ReportChildCycle(world, child.type);
        continue;
      }
      units::Unit* made = PutUnit(world, team, child.type, level, child.label.c_str(), flags & 0x40001,
                                  child.position, child.rotation, unit);
      if (!made) break;
      units::AttachToUnit(*unit, made);
    }
  }

  // 14-16. Statistics, the engine sound.
  if (!(flags & kPutNotCounted)) CountUnitIn(world, unit);
  if (!type->engineSoundFile.empty()) {
    int channel = CacheSoundName(world, type->engineSoundFile.c_str());
    if (channel >= 0) units::SetUnitSoundChannel(*unit, channel);
  }

  // 17. The APPEAR triggers.
  RunPathTriggers(world, kTriggerAppear, unit, unit);
  return unit;
}

units::Unit* PutUnitInSlot(GameWorld& world, int slot, const char* team, units::UnitType* type, int level,
                           const char* label, uint32_t flags, Vec3 position, Vec3 angles) {
  // The search for a free slot starts at the one wanted. Every slot below
  // the saved mark holds a unit (a free one wanted lies at or above it), so
  // the mark is given back as it was.
  const int mark = world.unitFreeHint;
  if (slot > 0 && slot < CountUnitSlots(world) && !UnitIsLive(world.unitPool[uint32_t(slot)]))
    world.unitFreeHint = slot;
  units::Unit* unit = PutUnit(world, team, type, level, label, flags, position, angles, nullptr);
  world.unitFreeHint = std::min(mark, world.unitFreeHint);
  return unit;
}

units::Unit* SpawnOwnedUnit(GameWorld& world, Vec3 position, Vec3 direction, units::Unit* owner,
                            units::UnitType* type) {
  if (!type) return nullptr;
  units::Unit* unit = AllocUnit(world);
  if (!unit) return nullptr;
  LoadMasterModels(world, unit, type);
  unit->SetObjectGlareRate(type->glareRate);
  unit->type = type;
  unit->SetObjectPosition(position.x, position.y, position.z);
  float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  Vec3 unitDirection = length > 0.0f ? Vec3{direction.x / length, direction.y / length, direction.z / length}
                                     : Vec3{0.0f, 0.0f, 1.0f};
  Vec3 angles{};
  core::AnglesFromDirection(&angles, unitDirection, nullptr);
  unit->SetObjectAngles(angles.x, angles.y, angles.z);
  units::SetUnitVelocity(*unit, direction);
  units::SetUnitMaster(*unit, owner);
  unit->SetObjectScale(type->scale.x, type->scale.y, type->scale.z);
  unit->sceneNumber = world.eventMode;
  if (owner) {
    units::SetUnitTeam(*unit, owner->team.Get());
    units::SetUnitPrintedTeam(*unit, units::GetUnitPrintedTeam(*owner));
  } else {
    units::SetUnitTeam(*unit, "");
    units::SetUnitPrintedTeam(*unit, "");
    unit->flags |= units::kUnitInert;
  }
  if (GetWeatherKind(world) == kWeatherSimpleFlight) unit->flags |= units::kUnitSimple;
  if (type->attributes & units::kAttrLaser) DressBeam(world, *unit);
  if (world.networkGame) AnnounceShot(world, *unit, owner);
  DressEngineFlames(world, *unit, true);
  if (!type->engineSoundFile.empty()) {
    int channel = CacheSoundName(world, type->engineSoundFile.c_str());
    if (channel >= 0) units::SetUnitSoundChannel(*unit, channel);
  }
  if (owner && units::HasUnitLabel(*owner)) RunPathTriggers(world, kTriggerAppear, unit, unit);
  return unit;
}

units::Unit* PutSystemDust(GameWorld& world, Vec3 position, Vec3 direction) {
  units::UnitType* dust = world.dustTypes[0];  // found by load_unit_master
  units::Unit* unit = PutUnit(world, "", dust, 0, kSystemDustLabel, 0, position, Vec3{}, nullptr);
  if (!unit) return nullptr;
  Vec3 angles{};
  core::AnglesFromDirection(&angles, direction, nullptr);
  unit->SetObjectAngles(angles.x, angles.y, angles.z);
  Vec3 moment{};
  units::GetUnitMoment(*unit, &moment, nullptr);
  moment.x = float(Rand(world) % 5 - 2);
  moment.y = float(Rand(world) % 5 - 2);
  units::SetUnitMoment(*unit, moment);
  RunPathTriggers(world, kTriggerAppear, unit, unit);
  return unit;
}

// [SECTION] Releasing units

void ReleaseMarkedUnits(GameWorld& world, int slots) {
  // Each record's id, graphics and mark are asked for this many live slots
  // ahead (a cursor of its own): after a step over thousands of units the
  // records have left the cache, and their misses then overlap instead of
  // each waiting on the one before. Only hints: a slot a release freed on
  // the way costs a line asked for and never read.
  constexpr int kSweepAhead = 16;
  int ahead = NextLiveUnitSlot(world, 1);
  for (int k = 0; k < kSweepAhead && ahead < slots; k++) {
    units::PrefetchUnitRemovalMark(world.unitPool[uint32_t(ahead)]);
    ahead = NextLiveUnitSlot(world, ahead + 1);
  }
  for (int slot = NextLiveUnitSlot(world, 1); slot < slots && slot < CountUnitSlots(world);
       slot = NextLiveUnitSlot(world, slot + 1)) {
    if (ahead < slots && ahead < CountUnitSlots(world)) {
      units::PrefetchUnitRemovalMark(world.unitPool[uint32_t(ahead)]);
      ahead = NextLiveUnitSlot(world, ahead + 1);
    }
    units::Unit* unit = GetUnitAt(world, slot);
    if (unit && UnitMarkedDeleted(unit)) ResetUnitSlot(world, slot);
  }
}

void ReleaseUnit(GameWorld& world, units::Unit* unit) {
  if (!unit) return;
  if (world.focusUnit == unit) world.focusUnit = nullptr;
  if (world.targetUnit == unit) world.targetUnit = nullptr;
  if (world.playerUnit == unit) world.playerUnit = nullptr;
  units::SetUnitParent(*unit, nullptr);
  int slot = unit->unitId;
  if (world.host.unitReleased) world.host.unitReleased(world.host.user, unit);
  ReleaseEngineFlames(world, slot);
  units::ResetUnit(*unit);
  if (slot > 0 && slot < CountUnitSlots(world)) {
    world.unitSlotWord[size_t(slot)] = -1;
    NoteUnitSlotFreed(world, slot);
  }
}

int ReleaseMatchingUnits(GameWorld& world, units::Unit* unit) {
  if (!unit) return 0;
  // Found first, released after, in slot order: releasing unlinks the
  // parent chains the search follows. Only the unit's own display subtree
  // is walked, not every slot: AllocUnit calls this for every unit made.
  std::vector<uint32_t> marked;
  CollectUnitsUnder(world, unit, &marked);
  int released = 0;
  for (uint32_t slot : marked) {
    if (world.networkGame) {
      world.announcedDeletions++;
      NotifyUnitDeleted(world, world.unitPool[slot]->networkId);
    }
    ReleaseUnit(world, world.unitPool[slot]);
    released++;
  }
  return released;
}

// [SECTION] The target finder

units::Unit* FindTarget(GameWorld& world, units::Unit* unit, units::Unit* current, int cone, int forward,
                        int weapon) {
  if (!unit) return nullptr;
  // Ranges by the candidate's class, from the current weapon.
  int32_t ranges[4] = {INT_MAX, INT_MAX, INT_MAX, INT_MAX};
  if (weapon) {
    const units::UnitType* weaponType = units::GetCurrentWeaponType(*unit);
    for (int c = 0; c < 4; c++) ranges[c] = weaponType ? weaponType->range[c] : 0;
  }
  int32_t largest = 0;
  for (int32_t r : ranges) largest = r > largest ? r : largest;

  Vec3 from = units::GetUnitHeadPos(*unit);
  float d0 = current ? Distance(from, units::GetUnitHeadPos(*current)) : (forward ? 0.0f : FLT_MAX);
  float limit = forward ? (cone ? FLT_MAX : float(largest)) : 0.0f;
  units::Unit* choice = nullptr;
  const char* ownTeam = unit->team.Get();

  for (int slot = NextLiveUnitSlot(world, 1); slot < CountUnitSlots(world); slot = NextLiveUnitSlot(world, slot + 1)) {
    units::Unit* c = GetUnitAt(world, slot);
    if (!c || !UnitHasGraphics(c) || (c->flags & units::kUnitInert) || !c->type) continue;
    if ((c->type->attributes & units::kAttrWeapon) || c->type->name.empty()) continue;
    if (ranges[ClassOf(c->type)] <= 0) continue;
    const char* team = units::GetUnitPrintedTeam(*c);
    if (!team[0] || std::strcmp(team, ownTeam) == 0) continue;
    Vec3 at = units::GetUnitHeadPos(*c);
    if (cone) {
      Vec3 local = unit->TransformPointToLocal(at);
      if (!(local.z > 0.0f) || std::fabs(local.x) / local.z > 0.38f || std::fabs(local.y) / local.z > 0.3f)
        continue;
    }
    float d = Distance(from, at);
    if (forward) {
      // Forward only a living unit is the next; backward the HP is not
      // looked at (the player's target test drops a dead one at once).
      if (units::GetUnitHp(*c) > 0 && d0 < d && d < limit) {
        choice = c;
        limit = d;
      }
    } else if (d < d0 && d > limit) {
      choice = c;
      limit = d;
    }
  }
  return choice;
}

// [SECTION] Population statistics

namespace {

// A type never counted: weapons and branch parts.
bool NeverCounted(const units::Unit* unit) {
  return !unit->type || (unit->type->attributes & (units::kAttrWeapon | units::kAttrBranch));
}

void GiveLists(PopulationRecord& record) {
  record.destroyedNames.assign(kDestroyedNamesFirst, nullptr);
  record.destroyedCounts.assign(kDestroyedNamesFirst, 0);
}

}  // namespace

PopulationRecord* FindNamedRecord(GameWorld& world, const char* team) {
  auto found = world.populationIndex.find(team ? team : "");
  return found == world.populationIndex.end() ? nullptr : &world.population[found->second];
}

void ResetPopulation(GameWorld& world) {
  for (PopulationRecord& record : world.population) {
    record = PopulationRecord{};
    GiveLists(record);
  }
  world.populationIndex.clear();
}

void FreePopulation(GameWorld& world) {
  world.population.clear();
  world.populationIndex.clear();
}

int CountUnitIn(GameWorld& world, units::Unit* unit) {
  if (!unit || NeverCounted(unit)) return 1;
  if ((unit->flags & (units::kUnitInert | units::kUnitCounted)) || unit->sceneNumber) return 0;
  const char* team = unit->team.Get();
  PopulationRecord* record = FindNamedRecord(world, team);
  if (!record) {
    // The first free record: the used ones come first.
    size_t free = world.populationIndex.size();
    if (free == world.population.size()) {
      world.population.emplace_back();
      GiveLists(world.population.back());
    }
    record = &world.population[free];
    record->used = true;
    record->team = team;
    world.populationIndex.emplace(record->team, uint32_t(free));
  }
  int c = ClassOf(unit->type);
  record->appeared[c]++;
  record->alive[c]++;
  if (unit->flags & units::kUnitTarget) {
    record->targetAppeared[c]++;
    record->targetAlive[c]++;
  }
  unit->flags |= units::kUnitCounted;
  return 1;
}

int CountUnitOut(GameWorld& world, units::Unit* unit) {
  if (!unit || NeverCounted(unit)) return 1;
  units::StopUnitEngineSound(world.sound, *unit);
  PopulationRecord* record = FindNamedRecord(world, unit->team.Get());
  if ((unit->flags & units::kUnitCounted) && record) {
    int c = ClassOf(unit->type);
    record->appeared[c]--;
    record->alive[c]--;
    if (unit->flags & units::kUnitTarget) {
      record->targetAppeared[c]--;
      record->targetAlive[c]--;
    }
    unit->flags &= ~uint32_t(units::kUnitCounted);
  }
  return 0;
}

int CountUnitDestroyed(GameWorld& world, units::Unit* unit) {
  if (!unit) return 1;
  // The weapons on its hard points go with it, every slot's, whether or not
  // the statistics count it: a wreck fires nothing and carries nothing.
  units::ReleaseWeaponChildren(world, *unit, -1);
  if (NeverCounted(unit)) return 1;
  units::StopUnitEngineSound(world.sound, *unit);
  PopulationRecord* record = FindNamedRecord(world, unit->team.Get());
  if (!(unit->flags & units::kUnitCounted) || !record) return 0;
  MarkRecorderDestruction(world, unit->unitId);
  int c = ClassOf(unit->type);
  record->destroyed[c]++;
  record->alive[c]--;
  if (unit->flags & units::kUnitTarget) {
    record->targetDestroyed[c]++;
    record->targetAlive[c]--;
  }
  unit->flags &= ~uint32_t(units::kUnitCounted);

  // The type's name in the destroyed-type list: its entry, or the first
  // empty one; both lists doubled when full.
  const char* name = unit->type->name.c_str();
  size_t entry = 0;
  while (entry < record->destroyedNames.size() && record->destroyedNames[entry] &&
         std::strcmp(record->destroyedNames[entry], name) != 0)
    entry++;
  if (entry == record->destroyedNames.size()) {
    size_t grown = record->destroyedNames.empty() ? size_t(kDestroyedNamesFirst) : record->destroyedNames.size() * 2;
    record->destroyedNames.resize(grown, nullptr);
    record->destroyedCounts.resize(grown, 0);
  }
  record->destroyedNames[entry] = name;
  record->destroyedCounts[entry]++;
  return 0;
}

// [SECTION] Engine sounds and the sound-name cache

void UpdateUnitEngineSounds(GameWorld& world, float fade) {
  int slots = CountUnitSlots(world);
  int eventOn = world.eventMode != 0;
  std::vector<float> distance(size_t(slots), FLT_MAX);
  float nearest[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  for (int slot = NextLiveUnitSlot(world, 1); slot < slots; slot = NextLiveUnitSlot(world, slot + 1)) {
    units::Unit* u = GetUnitAt(world, slot);
    if (!u || !UnitHasGraphics(u) || units::GetUnitEngineRpm(*u) <= 0.0f || !u->type ||
        u->type->engineSoundFile.empty() || UnitEventFlag(u) != eventOn || (u->flags & units::kUnitFrozen))
      continue;
    float d = Distance(world.camera.eye, u->GetObjectWorldPosition());
    distance[size_t(slot)] = d;
    // Keep the four smallest, in order.
    for (int k = 0; k < 4; k++)
      if (d < nearest[k]) {
        for (int m = 3; m > k; m--) nearest[m] = nearest[m - 1];
        nearest[k] = d;
        break;
      }
  }
  float limit = nearest[3];
  // The listener is the camera's eye; it moves with the unit it rides in the
  // cockpit and behind views, else by the camera's own drift. While the
  // screen is faded out past 1, or with no unit in focus, the sounds are
  // left as they are.
  units::Unit* focus = world.focusUnit;
  bool listening = fade <= 1.0f && focus;
  Vec3 listenerVelocity = world.camera.drift;
  if (focus && (world.camera.mode == 0 || world.camera.mode == 1)) listenerVelocity = units::UnitVelocity(*focus);
  for (int slot = NextLiveUnitSlot(world, 1); slot < slots; slot = NextLiveUnitSlot(world, slot + 1)) {
    units::Unit* u = GetUnitAt(world, slot);
    if (!u || !UnitHasGraphics(u)) continue;
    bool sounding = u->state != units::kUnitStateFinal && u->state != units::kUnitStateDestroyed &&
                    distance[size_t(slot)] < FLT_MAX && distance[size_t(slot)] <= limit;
    // The fade value ranks the volume: a fading screen quietens them all.
    if (!sounding) units::StopUnitEngineSound(world.sound, *u);
    else if (listening) units::UpdateEngineSound(world, *u, world.camera.eye, listenerVelocity, fade);
  }
}

int CacheSoundName(GameWorld& world, const char* fileName) {
  if (!fileName) fileName = "";
  int hit = -1;
  int oldest = 0;
  int32_t oldestAge = -1;
  for (int k = 0; k < GameWorld::kSoundCacheSlots; k++) {
    SoundCacheSlot& slot = world.soundCache[size_t(k)];
    if (hit < 0 && std::strcmp(slot.name, fileName) == 0 && slot.name[0]) {
      slot.age = 0;
      hit = k;
      continue;
    }
    slot.age++;
    if (slot.age > oldestAge) {
      oldestAge = slot.age;
      oldest = k;
    }
  }
  if (hit >= 0) return GameWorld::kSoundCacheFirstSlot + hit;

  SoundCacheSlot& slot = world.soundCache[size_t(oldest)];
  std::snprintf(slot.name, sizeof slot.name, "%s", fileName);
  // 0 when loaded; without a sound system nothing loads.
  int result = world.sound ? world.sound->LoadSoundEffect({GameWorld::kSoundCacheFirstSlot + oldest}, fileName, 8, 0) : 1;
  if (result != 0) {
    // A failed load is not kept as a hit: the next request tries again.
    slot.name[0] = 0;
    return -1;
  }
  slot.age = 0;
  return GameWorld::kSoundCacheFirstSlot + oldest;
}

// [SECTION] The effect pool

namespace {

void GrowEffectPool(GameWorld& world) {
  for (int i = 0; i < GameWorld::kEffectPoolGrowth; i++) world.effectPool.push_back(new EffectObject());
}

}  // namespace

void EnsureEffectPool(GameWorld& world) {
  if (world.effectPool.empty()) {
    GrowEffectPool(world);
    world.effectRing = 0;
  }
}

void FreeEffectPool(GameWorld& world) {
  for (EffectObject* e : world.effectPool) delete e;
  world.effectPool.clear();
  world.effectRing = 0;
}

EffectObject* AllocEffect(GameWorld& world) {
  if (world.reducedEffects) return nullptr;
  EnsureEffectPool(world);
  for (int pass = 0; pass < 2; pass++) {
    int count = int(world.effectPool.size());
    for (int tries = 0; tries < count; tries++) {
      world.effectRing = (world.effectRing + 1) % count;
      EffectObject* effect = world.effectPool[size_t(world.effectRing)];
      if (EffectIsLive(*effect)) continue;
      ResetEffectObject(*effect);
      return effect;
    }
    // All busy: 256 more, and the search goes on from the first of them.
    world.effectRing = count - 1;
    GrowEffectPool(world);
  }
  return nullptr;
}

int CountEffectSlots(GameWorld& world) { return int(world.effectPool.size()); }

}  // namespace world
