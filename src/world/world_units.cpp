// world_units.cpp -- what the world reads and does to a unit record, in one
// place: the seam between the world's loops and the units' record.

#include <algorithm>
#include <cstring>

#include "world/world_local.h"

namespace world {

units::UnitDatabase* NewUnitDatabase() { return new units::UnitDatabase(); }
void DeleteUnitDatabase(units::UnitDatabase* database) { delete database; }
units::PathPointPool* NewPathPointPool() { return new units::PathPointPool(); }
void DeletePathPointPool(units::PathPointPool* pool) { delete pool; }
void DetachPathPoints(GameWorld& world) { units::DetachAllPathPoints(*world.pathPoints); }

void ReleaseAllUnitTypeResources(GameWorld& world) { units::ReleaseUnitTypeResources(*world.unitDatabase, nullptr); }

void FreeSceneRecords(GameWorld& world) {
  units::FreePlacementRecords(*world.unitDatabase);
  units::FreePathPointRecords(*world.unitDatabase);
}

units::UnitType* FindTypeByKey(GameWorld& world, const char* key) {
  return units::FindUnitTypeByKey(*world.unitDatabase, key);
}

void LoadMasterModels(GameWorld& world, units::Unit* unit, units::UnitType* type) {
  if (!type) type = world.noWeaponType;
  if (!type) return;
  units::UnitDatabase& db = *world.unitDatabase;
  if (unit) {
    // A record given graphics holds a unit: its slot is walked from now on.
    int slot = unit->unitId;
    if (slot <= 0) {
      auto found = world.unitSlotOf.find(unit);
      slot = found != world.unitSlotOf.end() ? int(found->second) : 0;
    }
    NoteUnitSlotLive(world, slot);
  }
  // A model when the type names one, else its texture as a surface: a
  // cross of quads for mounted types, a centred sprite for large ones.
  // Without a unit only the graphics are loaded (a group made ready).
  if (render::CMesh* model = units::PrepareUnitTypeModel(db, *type)) {
    if (unit) {
      unit->SetObjectModel(model);
      MarkUnitModel(world, unit);
    }
  } else if (render::TextureHolder* texture = units::FindUnitTypeTexture(db, *type); texture && db.graphics && unit) {
    if (type->attributes & units::kAttrMounted) unit->SetObjectSurface(*db.graphics, texture, render::kSurfaceCross, 1);
    else if (type->attributes & units::kAttrNearfuse)
      unit->SetObjectSurface(*db.graphics, texture, render::kSurfaceCentredSprite, 1);
    else unit->SetObjectTexture(*db.graphics, texture);
  }
  if (unit) unit->SetObjectGlareRate(type->glareRate);
}

void MarkUnitModel(GameWorld& world, units::Unit* unit) {
  if (unit->unitId <= 0) return;
  size_t slot = size_t(unit->unitId);
  std::vector<uint64_t>& bits = world.unitModelBits;
  if (bits.size() <= (slot >> 6)) bits.resize((slot >> 6) + 1, 0);
  if (bits[slot >> 6] & (uint64_t(1) << (slot & 63))) return;  // in the list already
  bits[slot >> 6] |= uint64_t(1) << (slot & 63);
  std::vector<uint32_t>& slots = world.unitModelSlots;
  slots.insert(std::lower_bound(slots.begin(), slots.end(), uint32_t(slot)), uint32_t(slot));
}

void RenewUnitModelMarks(GameWorld& world) {
  uint32_t slots = uint32_t(CountUnitSlots(world));
  world.unitModelSlots.clear();
  world.unitModelBits.assign((size_t(slots) >> 6) + 1, 0);
  // Each record's model is asked for this many live slots ahead (a cursor
  // of its own): the records lie apart and out of the cache, and their
  // misses then overlap instead of each waiting on the one before.
  constexpr int kSweepAhead = 16;
  uint32_t ahead = uint32_t(NextLiveUnitSlot(world, 1));
  for (int k = 0; k < kSweepAhead && ahead < slots; k++) {
    if (const units::Unit* u = world.unitPool[ahead]) __builtin_prefetch(&u->model);
    ahead = uint32_t(NextLiveUnitSlot(world, int(ahead) + 1));
  }
  for (uint32_t i = uint32_t(NextLiveUnitSlot(world, 1)); i < slots; i = uint32_t(NextLiveUnitSlot(world, int(i) + 1))) {
    if (ahead < slots) {
      if (const units::Unit* u = world.unitPool[ahead]) __builtin_prefetch(&u->model);
      ahead = uint32_t(NextLiveUnitSlot(world, int(ahead) + 1));
    }
    units::Unit* unit = world.unitPool[i];
    if (unit && unit->model) {
      world.unitModelSlots.push_back(i);
      world.unitModelBits[i >> 6] |= uint64_t(1) << (i & 63);
    }
  }
}

bool UnitHasGraphics(const units::Unit* unit) { return unit && (unit->model || unit->surface); }
int UnitEventFlag(const units::Unit* unit) { return unit->sceneNumber != 0; }
bool UnitHasLabel(const units::Unit* unit) { return units::HasUnitLabel(*unit); }
bool UnitMarkedDeleted(const units::Unit* unit) { return units::IsUnitMarkedForRemoval(*unit); }
Vec3 UnitPosition(const units::Unit* unit) { return const_cast<units::Unit*>(unit)->GetObjectWorldPosition(); }

bool StepUnit(GameWorld& world, units::Unit* unit) {
  if (!UnitHasGraphics(unit)) return true;  // placed without graphics: it stands still
  int slot = unit->unitId;
  bool goesOn = units::UpdateUnit(world, *unit) != 0;
  // A unit whose life ran out reset its own record: its slot is free.
  if (!UnitIsLive(unit)) NoteUnitSlotFreed(world, slot);
  return goesOn;
}

void ResetUnitSlot(GameWorld& world, int slot) {
  units::Unit* unit = GetUnitSlot(world, slot);
  if (!unit) return;
  if (world.focusUnit == unit) world.focusUnit = nullptr;
  if (world.targetUnit == unit) world.targetUnit = nullptr;
  if (world.playerUnit == unit) world.playerUnit = nullptr;
  if (world.host.unitReleased) world.host.unitReleased(world.host.user, unit);
  ReleaseEngineFlames(world, slot);
  units::ResetUnit(*unit);
  world.unitSlotWord[size_t(slot)] = -1;
  NoteUnitSlotFreed(world, slot);
}

}  // namespace world
