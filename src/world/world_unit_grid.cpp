// world_unit_grid.cpp -- the unit grid: where the units stand while the
// world steps them, so the shots' hit search and the probes' unit search
// read the units near them instead of every slot (see UnitGrid).

#include <algorithm>
#include <cmath>

#include "world/world_local.h"

namespace world {

namespace {

// About this many units to a cell on average; at most this many cells a side.
constexpr int kMostCellsPerSide = 256;
// A unit meeting more cells than this is handed to every search instead.
constexpr int kMostCellsPerUnit = 64;
// Beyond this the grid cannot place a coordinate finely enough to trust it.
constexpr float kFarthestFiled = 1.0e7f;

bool Fileable(float v) { return v > -kFarthestFiled && v < kFarthestFiled; }

int CellOf(float v, float origin, float cell, int count) {
  float c = std::floor((v - origin) / cell);
  if (!(c >= 0.0f)) return 0;  // below, or not a number
  if (c >= float(count - 1)) return count - 1;
  return int(c);
}

// The cells a box in x/z meets (clamped to the grid: cells at the border
// take everything beyond it). The box is widened a little so the float
// rounding of the searches' own tests can never reach past it.
UnitGrid::Filed CellsOf(const UnitGrid& g, float x0, float z0, float x1, float z1) {
  float slack = 1.0f + 1.0e-4f * std::max(std::max(std::fabs(x0), std::fabs(x1)), std::max(std::fabs(z0), std::fabs(z1)));
  UnitGrid::Filed f;
  f.x0 = CellOf(x0 - slack, g.originX, g.cell, g.columns);
  f.x1 = CellOf(x1 + slack, g.originX, g.cell, g.columns);
  f.z0 = CellOf(z0 - slack, g.originZ, g.cell, g.rows);
  f.z1 = CellOf(z1 + slack, g.originZ, g.cell, g.rows);
  return f;
}

// Where a unit goes: false when it is handed to every search instead.
bool PlaceOf(const UnitGrid& g, units::Unit& unit, UnitGrid::Filed* out) {
  if (unit.GetObjectParent() || unit.parent) return false;  // moves with its parent
  Vec3 p = unit.GetObjectWorldPosition();
  float r = unit.GetObjectRadius();
  if (!Fileable(p.x) || !Fileable(p.z) || !(r >= 0.0f) || !(r < kFarthestFiled)) return false;
  *out = CellsOf(g, p.x - r, p.z - r, p.x + r, p.z + r);
  return int64_t(out->x1 - out->x0 + 1) * (out->z1 - out->z0 + 1) <= kMostCellsPerUnit;
}

void Unfile(UnitGrid& g, uint32_t slot) {
  UnitGrid::Filed& f = g.filed[slot];
  for (int z = f.z0; z <= f.z1; z++)
    for (int x = f.x0; x <= f.x1; x++) {
      std::vector<uint32_t>& cell = g.cells[size_t(z) * size_t(g.columns) + size_t(x)];
      auto at = std::find(cell.begin(), cell.end(), slot);
      if (at != cell.end()) cell.erase(at);
    }
  f = UnitGrid::Filed{};
}

void File(UnitGrid& g, uint32_t slot, const UnitGrid::Filed& f) {
  g.filed[slot] = f;
  for (int z = f.z0; z <= f.z1; z++)
    for (int x = f.x0; x <= f.x1; x++) g.cells[size_t(z) * size_t(g.columns) + size_t(x)].push_back(slot);
}

bool SameCells(const UnitGrid::Filed& a, const UnitGrid::Filed& b) {
  return a.x0 == b.x0 && a.x1 == b.x1 && a.z0 == b.z0 && a.z1 == b.z1;
}

}  // namespace

void BuildUnitGrid(GameWorld& world) {
  if (!world.unitGrid) world.unitGrid = std::make_unique<UnitGrid>();
  UnitGrid& g = *world.unitGrid;
  const int slots = CountUnitSlots(world);
  g.log.live = false;
  g.log.current = nullptr;
  g.log.moved.clear();
  if (++g.log.stamp == 0) g.log.stamp = 1;
  g.always.clear();
  g.version++;
  g.filed.assign(size_t(slots > 0 ? slots : 0), UnitGrid::Filed{});

  // The extent of the units' places sets the grid; a unit outside it (one
  // placed later, one that flies off) lands in a border cell.
  float lowX = 0, lowZ = 0, highX = 0, highZ = 0;
  int live = 0;
  for (int slot = 1; slot < slots; slot++) {
    units::Unit* unit = world.unitPool[uint32_t(slot)];
    unit->moveLog = &g.log;
    if (!UnitIsLive(unit) || unit->GetObjectParent()) continue;
    Vec3 p = unit->GetObjectWorldPosition();
    if (!Fileable(p.x) || !Fileable(p.z)) continue;
    if (live++ == 0) {
      lowX = highX = p.x;
      lowZ = highZ = p.z;
    }
    lowX = std::min(lowX, p.x);
    highX = std::max(highX, p.x);
    lowZ = std::min(lowZ, p.z);
    highZ = std::max(highZ, p.z);
  }
  int side = int(std::ceil(std::sqrt(double(live))));
  side = std::clamp(side, 1, kMostCellsPerSide);
  float extent = std::max(std::max(highX - lowX, highZ - lowZ), 1.0f);
  g.cell = extent / float(side);
  g.originX = lowX;
  g.originZ = lowZ;
  g.columns = std::max(1, int(std::ceil((highX - lowX) / g.cell)) + 1);
  g.rows = std::max(1, int(std::ceil((highZ - lowZ) / g.cell)) + 1);
  g.columns = std::min(g.columns, kMostCellsPerSide + 1);
  g.rows = std::min(g.rows, kMostCellsPerSide + 1);
  size_t cellCount = size_t(g.columns) * size_t(g.rows);
  if (g.cells.size() < cellCount) g.cells.resize(cellCount);
  for (size_t i = 0; i < cellCount; i++) g.cells[i].clear();

  for (int slot = 1; slot < slots; slot++) {
    units::Unit* unit = world.unitPool[uint32_t(slot)];
    if (!UnitIsLive(unit)) continue;
    UnitGrid::Filed f;
    if (PlaceOf(g, *unit, &f)) File(g, uint32_t(slot), f);
    else g.always.push_back(uint32_t(slot));
  }
  g.log.live = true;
}

void CloseUnitGrid(GameWorld& world) {
  if (!world.unitGrid) return;
  world.unitGrid->log.live = false;
  world.unitGrid->log.current = nullptr;
  world.unitGrid->version++;
}

void SetUnitGridCurrent(GameWorld& world, units::Unit* unit) {
  if (world.unitGrid && world.unitGrid->log.live) world.unitGrid->log.current = unit;
}

void RefileUnit(GameWorld& world, units::Unit* unit) {
  if (!world.unitGrid || !world.unitGrid->log.live || !unit) return;
  UnitGrid& g = *world.unitGrid;
  int slot = unit->unitId;
  if (slot <= 0 || size_t(slot) >= g.filed.size()) return;
  UnitGrid::Filed f;
  if (!UnitIsLive(unit)) {
    Unfile(g, uint32_t(slot));
  } else if (!PlaceOf(g, *unit, &f)) {
    Unfile(g, uint32_t(slot));
    g.always.push_back(uint32_t(slot));
  } else if (!SameCells(f, g.filed[size_t(slot)])) {
    Unfile(g, uint32_t(slot));
    File(g, uint32_t(slot), f);
  }
}

void NoteUnitPlaced(GameWorld& world, int slot) {
  if (world.unitGrid && world.unitGrid->log.live && slot > 0) world.unitGrid->always.push_back(uint32_t(slot));
}

bool CollectUnitsNear(GameWorld& world, Vec3 a, Vec3 b, float pad, std::vector<uint32_t>* slots) {
  slots->clear();
  if (!world.unitGrid || !world.unitGrid->log.live) return false;
  const UnitGrid& g = *world.unitGrid;
  float x0 = std::min(a.x, b.x) - pad, x1 = std::max(a.x, b.x) + pad;
  float z0 = std::min(a.z, b.z) - pad, z1 = std::max(a.z, b.z) + pad;
  if (!Fileable(x0) || !Fileable(x1) || !Fileable(z0) || !Fileable(z1) || !(pad >= 0.0f)) return false;
  UnitGrid::Filed f = CellsOf(g, x0, z0, x1, z1);
  // A box over much of the grid is read faster by walking every slot.
  if (int64_t(f.x1 - f.x0 + 1) * (f.z1 - f.z0 + 1) * 4 > int64_t(g.columns) * g.rows + 64) return false;
  for (int z = f.z0; z <= f.z1; z++)
    for (int x = f.x0; x <= f.x1; x++) {
      const std::vector<uint32_t>& cell = g.cells[size_t(z) * size_t(g.columns) + size_t(x)];
      slots->insert(slots->end(), cell.begin(), cell.end());
    }
  slots->insert(slots->end(), g.always.begin(), g.always.end());
  slots->insert(slots->end(), g.log.moved.begin(), g.log.moved.end());
  if (g.log.current && g.log.current->unitId > 0) slots->push_back(uint32_t(g.log.current->unitId));
  std::sort(slots->begin(), slots->end());
  slots->erase(std::unique(slots->begin(), slots->end()), slots->end());
  return true;
}

uint32_t UnitGridVersion(GameWorld& world) {
  if (!world.unitGrid) return 0;
  const UnitGrid& g = *world.unitGrid;
  // Each part only grows while the grid is in use.
  return g.version + uint32_t(g.always.size()) + uint32_t(g.log.moved.size());
}

}  // namespace world
