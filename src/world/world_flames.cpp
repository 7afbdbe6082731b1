// world_flames.cpp -- the engine flames every unit slot owns: dressed for
// the unit's type when the unit is placed or spawned, hidden at the start of
// every world step and lit again by the unit's engine, with the player
// aircraft's heat haze trailing behind them.

#include "world/world_local.h"

namespace world {

namespace {

constexpr float kPlacedFlameGlare = 0.1f;   // PutUnit's flames
constexpr float kSpawnedFlameGlare = 0.25f; // a missile's or shot's flames
// The heat haze behind a burning flame: its width, and the length is the
// unit's speed (one step of its flight). Slower than kHeatHazeSpeed a step
// the sleeve would be a flat disc widening round a standing or taxiing
// aircraft, so none is made.
constexpr float kHeatHazeSize = 0.5f;
constexpr float kHeatHazeSpeed = 0.1f;

// The slot's flames; made only when `make` (a unit with engines needs
// them), else null until then.
render::DisplayObject* SlotFlames(GameWorld& world, int slot, bool make = false) {
  if (slot <= 0 || slot >= int(world.slotSprites.size())) return nullptr;
  if (!world.slotSprites[size_t(slot)] && make) MakeSlotSprites(world, slot);
  if (!world.slotSprites[size_t(slot)]) return nullptr;
  return world.slotSprites[size_t(slot)]->flames;
}

// Marks the slot's flames as possibly shown, for HideEngineFlames.
void MarkFlamesLit(GameWorld& world, int slot) {
  if (slot > 0 && size_t(slot) < world.slotFlamesLit.size()) world.slotFlamesLit[size_t(slot)] = 1;
}

bool HasEngines(const units::UnitType& type) {
  for (int k = 0; k < 4; k++)
    if (units::IsDefinedPoint(type.enginePos[k])) return true;
  return false;
}

}  // namespace

void DressEngineFlames(GameWorld& world, units::Unit& unit, bool spawned) {
  render::DisplayObject* flames = SlotFlames(world, unit.unitId, unit.type && HasEngines(*unit.type));
  if (!flames || !unit.type) return;
  units::UnitType& type = *unit.type;
  // A flame given a model is shown until hidden.
  MarkFlamesLit(world, unit.unitId);
  for (int k = 0; k < 4; k++) {
    render::DisplayObject& flame = flames[k];
    flame.ReleaseObject();
    if (!units::IsDefinedPoint(type.enginePos[k])) continue;
    // The flame hangs on the unit at its engine point, so it follows every
    // turn of the unit (and of the unit's own parents) without a step of
    // its own. The record of a slot lives as long as the slot, so the link
    // never outlives its parent.
    flame.SetObjectModel(units::GetUnitTypeSubModel(*world.unitDatabase, type, k));
    flame.SetObjectParent(&unit);
    flame.SetObjectPosition(type.enginePos[k].x, type.enginePos[k].y, type.enginePos[k].z);
    flame.SetObjectGlareRate(spawned ? kSpawnedFlameGlare : kPlacedFlameGlare);
    // A spawned unit's engine lights them only once it burns.
    if (spawned) flame.SetObjectVisible(0);
  }
}

void ReleaseEngineFlames(GameWorld& world, int slot) {
  render::DisplayObject* flames = SlotFlames(world, slot);
  if (!flames) return;
  for (int k = 0; k < 4; k++) flames[k].ReleaseObject();
}

void HideEngineFlames(GameWorld& world, int slot) {
  // A slot whose flames were neither dressed nor lit since they were last
  // hidden has every flame hidden already.
  if (slot > 0 && size_t(slot) < world.slotFlamesLit.size()) {
    if (!world.slotFlamesLit[size_t(slot)] && !world.plainFlameHiding) return;
    world.slotFlamesLit[size_t(slot)] = 0;
  }
  render::DisplayObject* flames = SlotFlames(world, slot);
  if (!flames) return;
  for (int k = 0; k < 4; k++) flames[k].SetObjectVisible(0);
}

void LightEngineFlames(GameWorld& world, units::Unit& unit) {
  render::DisplayObject* flames = SlotFlames(world, unit.unitId, unit.type && HasEngines(*unit.type));
  if (!flames || !unit.type) return;
  const float rpm = units::GetUnitEngineRpm(unit);
  if (!(rpm > 0.0f) || units::GetUnitHp(unit) <= 0) return;
  MarkFlamesLit(world, unit.unitId);
  units::UnitType& type = *unit.type;
  const float brightness = rpm * 4.0f < 1.0f ? rpm * 4.0f : 1.0f;
  // The flame flickers between two lengths on alternate 1/60 s ticks.
  const int tick = world.stepCounter * FrameRateOf(world) / 60;
  const float length = rpm * ((tick & 1) ? 0.48f : 0.4f);
  // The player's aircraft (any aircraft during an event) leaves heat haze.
  const Vec3 v = units::UnitVelocity(unit);
  const bool haze = type.typeValue == units::kTypePlane && (&unit == world.playerUnit || world.eventMode != 0) &&
                    v.x * v.x + v.y * v.y + v.z * v.z >= kHeatHazeSpeed * kHeatHazeSpeed;
  for (int k = 0; k < 4; k++) {
    const Vec3& point = type.enginePos[k];
    if (!units::IsDefinedPoint(point)) continue;
    render::DisplayObject& flame = flames[k];
    flame.SetObjectVisible(1);
    flame.SetObjectScale(1.0f, 1.0f, length);
    flame.SetObjectColor(-1.0f, -1.0f, -1.0f, brightness);
    flame.SetObjectPosition(point.x, point.y, point.z);
    if (haze) {
      // The haze starts where the plume ends, so it trails the flame rather
      // than wrapping it.
      Vec3 tip = point;
      if (render::CMesh* model = flame.GetObjectModel()) {
        Vec3 low{};
        model->GetMeshBounds(nullptr, &low, nullptr, nullptr);
        if (low.z < 0.0f) tip.z += low.z * length;
      }
      const Vec3 at = unit.TransformPointToWorld(tip);
      const Vec3 behind{-v.x, -v.y, -v.z};
      CreateHeat(world, at, behind, unit.GetObjectWorldUp(), kHeatHazeSize, nullptr);
    }
  }
}

}  // namespace world
