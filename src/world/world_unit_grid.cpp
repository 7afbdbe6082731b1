// world_unit_grid.cpp -- the unit grid: where the units stand while the
// world steps them, so the shots' hit search and the probes' unit search
// read the units near them instead of every slot (see UnitGrid).

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// By the cell's reciprocal: filing and searching share this mapping, and
// the slack of CellsOf covers its rounding, so a product serves as well as
// a quotient. The cell is the floor of the position in cells; the bounds
// are whole numbers, so the position itself is compared with them, and
// between them truncation is the floor (no call to floor).
[[gnu::always_inline]] inline int CellOf(float v, float origin, float perCell, int count) {
  float c = (v - origin) * perCell;
  if (!(c >= 0.0f)) return 0;  // below, or not a number
  if (c >= float(count - 1)) return count - 1;
  return int(c);
}

// The cells a box in x/z meets (clamped to the grid: cells at the border
// take everything beyond it). The box is widened a little so the float
// rounding of the searches' own tests can never reach past it. Inlined: a
// filing made in a call and copied out waited on its own stores.
// The widened box comes with the cells (bx0..bz1): two boxes that miss
// each other once widened meet no unit through one another, whatever cells
// they share.
[[gnu::always_inline]] inline UnitGrid::Placed CellsOf(const UnitGrid& g, float x0, float z0, float x1, float z1) {
  float slack = 1.0f + 1.0e-4f * std::max(std::max(std::fabs(x0), std::fabs(x1)), std::max(std::fabs(z0), std::fabs(z1)));
  UnitGrid::Placed f;
  f.bx0 = x0 - slack;
  f.bx1 = x1 + slack;
  f.bz0 = z0 - slack;
  f.bz1 = z1 + slack;
  f.x0 = CellOf(f.bx0, g.originX, g.perCell, g.columns);
  f.x1 = CellOf(f.bx1, g.originX, g.perCell, g.columns);
  f.z0 = CellOf(f.bz0, g.originZ, g.perCell, g.rows);
  f.z1 = CellOf(f.bz1, g.originZ, g.perCell, g.rows);
  return f;
}

// Whether two widened boxes meet (a unit filed by one may be near a search by the other).
[[gnu::always_inline]] inline bool BoxesMeet(const UnitGrid::Box& a, const UnitGrid::Box& b) {
  return a.bx0 <= b.bx1 && b.bx0 <= a.bx1 && a.bz0 <= b.bz1 && b.bz0 <= a.bz1;
}

// A vector's length (Vec3Length), without its square root for the zero
// vector (mostly a unit's pivot): the squares of zeros sum to +0, whose
// root is +0, the value returned.
[[gnu::always_inline]] inline float LengthUnlessZero(Vec3 v) {
  return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f ? 0.0f : platform::Vec3Length(v);
}

// A unit's square as the grid files it: false when the unit cannot be filed
// (its place or reach is no usable number, or it hangs in a chain the grid
// does not follow). The square holds the radius the searches test around
// the unit's place, and whatever the ray cast's bound of its model reaches
// (ObjectReach: more than the radius when a pivot comes before a scale).
// A part directly under a unit without parents of its own is filed by its
// root's place (`*root` its slot; 0 for a unit filed by its own): the
// square then holds the part's place and radius and its model's bound
// however the root turns, as the lengths along the chain bound them.
// The square also holds the radius around the unit's head point (its
// type's head position through its world matrix), which the missiles'
// sweep tests instead of its place.
bool SquareOf(const UnitGrid& g, units::Unit& unit, Vec3* p, float* r, uint32_t* root) {
  *root = 0;
  // The object's radius (GetObjectRadius), read in place while its bounds
  // stand: every unit is filed twice a step, and the call cost more than
  // the read.
  float reach = unit.boundsValid || !unit.model ? unit.radius : unit.GetObjectRadius();
  // How far the head may lie from the place: the head position and the
  // pivot, scaled along the unit's axes and turned (which keeps lengths).
  float head = 0.0f;
  if (unit.type) {
    const Vec3 s = unit.scale;
    head = (platform::Vec3Length(unit.type->headPos) + LengthUnlessZero(unit.storedPivot)) *
           std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  }
  render::DisplayObject* above = unit.GetObjectParent();
  units::Unit* up = units::GetUnitParent(unit);
  if (above || up) {
    // Only one unit up, the display's parent being the unit's own.
    if (!up || static_cast<render::DisplayObject*>(up) != above) return false;
    if (up->GetObjectParent() || units::GetUnitParent(*up) || !UnitIsLive(up)) return false;
    if (up->unitId <= 0 || size_t(up->unitId) >= g.filed.size()) return false;
    *root = uint32_t(up->unitId);
    *p = up->GetObjectWorldPosition();
    // The part's place is its position through the root's world matrix
    // (the root's pivot, then its scale and turn).
    const Vec3 s = up->scale;
    float most = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    float offset = (platform::Vec3Length(unit.position) + platform::Vec3Length(up->storedPivot)) * most;
    reach = offset * 1.001f + 0.01f + reach;
    head *= most;
  } else {
    *p = unit.GetObjectWorldPosition();
  }
  // (Not a number: the unit is handed to every search below.)
  if (head != 0.0f) reach += head * 1.001f + 0.01f;
  if (unit.model && (*root || !ObjectRadiusBoundsModel(unit))) {
    Vec3 centre;
    float model;
    if (!ObjectReach(unit, g.reachExtent, &centre, &model)) return false;
    // The ray cast's own test reaches a thousandth past the bound.
    reach = std::max(reach, model * 1.001f + 0.01f);
  }
  // A little over the radius: the ray cast's own test reaches a thousandth past it.
  *r = reach * 1.002f + 0.02f;
  return Fileable(p->x) && Fileable(p->z) && *r >= 0.0f && *r < kFarthestFiled;
}

// The segments (and the pad around them) the filed squares answer for.
bool WithinReachExtent(const UnitGrid& g, Vec3 a, Vec3 b, float pad) {
  float extent = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(b.x), std::fabs(b.y),
                           std::fabs(b.z)});
  return extent + pad <= g.reachExtent;
}

// The cells of a unit's square: false when it meets too many (the unit is
// handed to every search instead).
[[gnu::always_inline]] inline bool CellsOfSquare(const UnitGrid& g, Vec3 p, float r, UnitGrid::Placed* out) {
  *out = CellsOf(g, p.x - r, p.z - r, p.x + r, p.z + r);
  return int64_t(out->x1 - out->x0 + 1) * (out->z1 - out->z0 + 1) <= kMostCellsPerUnit;
}

// Where a unit goes: false when it is handed to every search instead.
bool PlaceOf(const UnitGrid& g, units::Unit& unit, UnitGrid::Placed* out, uint32_t* root) {
  Vec3 p;
  float r;
  return SquareOf(g, unit, &p, &r, root) && CellsOfSquare(g, p, r, out);
}

// Asks for the lines of a unit's record that the filing and the searches'
// first tests read (graphics, parent link, place, reach, id and type), so
// that several records' misses overlap: the records lie apart on the heap
// and nothing else fetches them ahead. Only a hint: nothing is read.
void PrefetchUnit(const units::Unit* unit) {
  const render::DisplayObject* object = unit;
  __builtin_prefetch(&object->model);
  __builtin_prefetch(&object->parent);
  __builtin_prefetch(&object->position);
  __builtin_prefetch(&object->radius);
  __builtin_prefetch(&unit->unitId);
  __builtin_prefetch(&unit->team);
}

bool SameCells(const UnitGrid::Cells& a, const UnitGrid::Cells& b) {
  return a.x0 == b.x0 && a.x1 == b.x1 && a.z0 == b.z0 && a.z1 == b.z1;
}

// A unit the AI may choose as a target (AutoSelectTarget's tests that only
// a new placement changes).
bool TargetCapable(const units::Unit& unit) {
  return unit.type && !unit.type->hudNameFile.empty() && !(unit.type->attributes & units::kAttrWeapon);
}

// The GridFilter bits of a unit's filing: the cell lists it joins besides
// `cells` (tests of its type, which only a noted change alters).
uint32_t KindsOf(const units::Unit& unit) {
  uint32_t kinds = 0;
  if (unit.type && !(unit.type->attributes & (units::kAttrWeapon | units::kAttrGhost)))
    kinds |= uint32_t(GridFilter::kStrikable);
  return kinds;
}

using Cell = UnitGrid::Cell;

// The cell's k-th slot (k below its count).
uint32_t& SlotAt(UnitGrid& g, Cell& cell, uint32_t k) {
  return k < Cell::kInPlace ? cell.slots[k] : g.spills[cell.spill - 1][k - Cell::kInPlace];
}

// A full cell's entry goes to its spill list (rare: out of line).
[[gnu::noinline]] void PushSpilled(UnitGrid& g, Cell& cell, uint32_t slot) {
  if (!cell.spill) {
    if (g.spillsUsed == g.spills.size()) g.spills.emplace_back();
    g.spills[g.spillsUsed].clear();
    cell.spill = ++g.spillsUsed;
  }
  g.spills[cell.spill - 1].push_back(slot);
  cell.count++;
}

// Filing pushes a unit onto up to three lists of each of its cells: the
// usual case, room in place, is inline.
[[gnu::always_inline]] inline void Push(UnitGrid& g, Cell& cell, uint32_t slot) {
  if (cell.count < Cell::kInPlace) cell.slots[cell.count++] = slot;
  else PushSpilled(g, cell, slot);
}

// A cell's order does not matter (Gather hands back slot order whatever it
// reads): the last entry takes the place of the one that goes, nothing
// moves down.
void Erase(UnitGrid& g, Cell& cell, uint32_t slot) {
  uint32_t k = 0;
  while (k < cell.count && SlotAt(g, cell, k) != slot) k++;
  if (k == cell.count) return;
  SlotAt(g, cell, k) = SlotAt(g, cell, cell.count - 1);
  if (--cell.count >= Cell::kInPlace) g.spills[cell.spill - 1].pop_back();
}

// Out of its root's list of parts.
void Unlink(UnitGrid& g, uint32_t slot) {
  UnitGrid::Filed& f = g.filed[slot];
  if (!f.root) return;
  uint32_t* at = &g.filed[f.root].firstPart;
  while (*at && *at != slot) at = &g.filed[*at].nextPart;
  if (*at) *at = f.nextPart;
  f.root = 0;
  f.nextPart = 0;
}

void Unfile(UnitGrid& g, uint32_t slot) {
  UnitGrid::Filed& f = g.filed[slot];
  for (int z = f.z0; z <= f.z1; z++)
    for (int x = f.x0; x <= f.x1; x++) {
      size_t i = size_t(z) * size_t(g.columns) + size_t(x);
      Erase(g, g.cells[i], slot);
      if (f.kinds & uint32_t(GridFilter::kStrikable)) Erase(g, g.strikeCells[i], slot);
      if (f.target) Erase(g, g.targetCells[i], slot);
    }
  if (f.target && f.x1 >= f.x0) g.targetsFiled--;
  f.x0 = f.z0 = 0;
  f.x1 = f.z1 = -1;
  f.target = false;
  f.kinds = 0;
  Unlink(g, slot);
}

// Files the slot in the cells of `f`; a part (`root` not 0) joins its root's list.
void File(UnitGrid& g, uint32_t slot, const UnitGrid::Placed& f, bool target, uint32_t kinds, uint32_t root) {
  UnitGrid::Filed& to = g.filed[slot];
  static_cast<UnitGrid::Cells&>(to) = f;
  g.boxes[slot] = f;
  to.target = target;
  to.kinds = kinds;
  if (root) {
    to.root = root;
    to.nextPart = g.filed[root].firstPart;
    g.filed[root].firstPart = slot;
  }
  if (target) g.targetsFiled++;
  for (int z = f.z0; z <= f.z1; z++)
    for (int x = f.x0; x <= f.x1; x++) {
      size_t i = size_t(z) * size_t(g.columns) + size_t(x);
      Push(g, g.cells[i], slot);
      if (kinds & uint32_t(GridFilter::kStrikable)) Push(g, g.strikeCells[i], slot);
      if (target) Push(g, g.targetCells[i], slot);
    }
}

void HandToEverySearch(UnitGrid& g, uint32_t slot) {
  if (g.filed[slot].always) return;
  g.filed[slot].always = true;
  g.always.push_back(slot);
}

void Refile(GameWorld& world, UnitGrid& g, units::Unit* unit, bool withParts = true) {
  int slot = unit->unitId;
  if (slot <= 0 || size_t(slot) >= g.filed.size()) return;  // slots made during the step are in `always`
  UnitGrid::Placed f;
  uint32_t root = 0;
  if (!UnitIsLive(unit)) {
    Unfile(g, uint32_t(slot));
  } else if (!PlaceOf(g, *unit, &f, &root)) {
    Unfile(g, uint32_t(slot));
    HandToEverySearch(g, uint32_t(slot));
  } else {
    bool target = TargetCapable(*unit);
    uint32_t kinds = KindsOf(*unit);
    UnitGrid::Filed& was = g.filed[size_t(slot)];
    if (!(SameCells(f, was) && was.target == target && was.kinds == kinds && was.root == root)) {
      Unfile(g, uint32_t(slot));
      File(g, uint32_t(slot), f, target, kinds, root);
    } else {
      // Within the same cells: only its box moves.
      g.boxes[size_t(slot)] = f;
    }
  }
  // The parts filed by its place follow it (each to its own square, or to
  // every search when it no longer hangs under a unit the grid files by).
  if (!withParts || !g.filed[size_t(slot)].firstPart) return;
  g.parts.clear();
  for (uint32_t p = g.filed[size_t(slot)].firstPart; p; p = g.filed[p].nextPart) g.parts.push_back(p);
  for (uint32_t p : g.parts)
    if (units::Unit* part = GetUnitSlot(world, int(p))) Refile(world, g, part, false);
    else Unfile(g, p);
}

// The units noted since the last read are filed where they are now.
void ReadMoveLog(GameWorld& world, UnitGrid& g) {
  if (g.log.moved.empty()) return;
  for (uint32_t slot : g.log.moved) {
    if (slot == 0) continue;
    units::Unit* unit = GetUnitSlot(world, int(slot));
    if (!unit) continue;
    unit->moveStamp = 0;  // the next move is noted again
    if (size_t(slot) >= g.filed.size()) {
      // A slot the pool grew while the grid was in use.
      g.filed.resize(size_t(slot) + 1);
      g.boxes.resize(size_t(slot) + 1);
    }
    Refile(world, g, unit);
  }
  g.log.moved.clear();
}

// BuildUnitGrid asks for the record this many places ahead of the one it reads.
constexpr size_t kPrefetchAhead = 8;
// The records of a list of candidates this short are asked for at once.
constexpr size_t kMostPrefetched = 8;

// The records of a list of target candidates this short are asked for at once.
constexpr size_t kMostTargetsPrefetched = 32;

// Up to this many cells a search asks for all at once (Gather).
constexpr int64_t kMostCellsBatched = 16;

// Up to this many candidates are put in order by insertion; more are
// marked in the grid's bits and read back (no comparisons at all).
constexpr size_t kMostInsertedInOrder = 24;

// The slots in ascending order, each once.
void InSlotOrder(UnitGrid& g, std::vector<uint32_t>* slots) {
  std::vector<uint32_t>& s = *slots;
  const size_t n = s.size();
  if (n <= kMostInsertedInOrder) {
    for (size_t i = 1; i < n; i++) {
      uint32_t v = s[i];
      size_t j = i;
      for (; j > 0 && s[j - 1] > v; j--) s[j] = s[j - 1];
      s[j] = v;
    }
    s.erase(std::unique(s.begin(), s.end()), s.end());
    return;
  }
  uint32_t highest = 0, lowest = UINT32_MAX;
  for (uint32_t v : s) {
    highest = std::max(highest, v);
    lowest = std::min(lowest, v);
  }
  std::vector<uint64_t>& bits = g.gathered;
  if (bits.size() <= size_t(highest >> 6)) bits.resize(size_t(highest >> 6) + 1, 0);
  for (uint32_t v : s) bits[v >> 6] |= uint64_t(1) << (v & 63);
  s.clear();
  // Each word read is left clear for the next search.
  for (size_t w = lowest >> 6; w <= size_t(highest >> 6); w++) {
    uint64_t word = bits[w];
    bits[w] = 0;
    while (word) {
      s.push_back(uint32_t(w * 64) + uint32_t(__builtin_ctzll(word)));
      word &= word - 1;
    }
  }
}

// A cell's slots after the others. Cells hold a unit or two: element by
// element, into the list's kept room, instead of a range insert's call and
// copy for each.
void Append(const UnitGrid& g, std::vector<uint32_t>* slots, const Cell& cell) {
  const uint32_t inPlace = std::min(cell.count, Cell::kInPlace);
  for (uint32_t k = 0; k < inPlace; k++) slots->push_back(cell.slots[k]);
  if (cell.count > Cell::kInPlace) {
    const std::vector<uint32_t>& spill = g.spills[cell.spill - 1];
    slots->insert(slots->end(), spill.begin(), spill.end());
  }
}

// The same, only the units whose filed box meets the search's `box`: a
// cell is much larger than a shot's step, and a unit passed over here is
// a record the search does not read.
void AppendMeeting(const UnitGrid& g, std::vector<uint32_t>* slots, const Cell& cell, const UnitGrid::Box& box) {
  const uint32_t inPlace = std::min(cell.count, Cell::kInPlace);
  for (uint32_t k = 0; k < inPlace; k++)
    if (BoxesMeet(g.boxes[cell.slots[k]], box)) slots->push_back(cell.slots[k]);
  if (cell.count > Cell::kInPlace)
    for (uint32_t slot : g.spills[cell.spill - 1])
      if (BoxesMeet(g.boxes[slot], box)) slots->push_back(slot);
}

// The candidates of the cells of the spans (g.spans: a first and last
// column for each row of `f`) that hold the units `need` asks for, with
// those handed to every search, ascending.
void Gather(UnitGrid& g, const UnitGrid::Placed& f, GridFilter need, std::vector<uint32_t>* slots, int64_t read) {
  const std::vector<Cell>& cells = need == GridFilter::kStrikable ? g.strikeCells : g.cells;
  if (read <= kMostCellsBatched) {
    // The cells lie apart in the grid and each entry's box apart in
    // `boxes`: every cell is asked for first, then every entry's box, so
    // their misses overlap instead of each waiting on the one before.
    for (int z = f.z0; z <= f.z1; z++) {
      const int32_t* span = &g.spans[size_t(z - f.z0) * 2];
      for (int x = span[0]; x <= span[1]; x++) __builtin_prefetch(&cells[size_t(z) * size_t(g.columns) + size_t(x)]);
    }
    for (int z = f.z0; z <= f.z1; z++) {
      const int32_t* span = &g.spans[size_t(z - f.z0) * 2];
      for (int x = span[0]; x <= span[1]; x++) Append(g, slots, cells[size_t(z) * size_t(g.columns) + size_t(x)]);
    }
    std::vector<uint32_t>& s = *slots;
    for (uint32_t slot : s) __builtin_prefetch(&g.boxes[slot]);
    size_t kept = 0;
    for (uint32_t slot : s)
      if (BoxesMeet(g.boxes[slot], f)) s[kept++] = slot;
    s.resize(kept);
  } else {
    for (int z = f.z0; z <= f.z1; z++) {
      const int32_t* span = &g.spans[size_t(z - f.z0) * 2];
      for (int x = span[0]; x <= span[1]; x++) AppendMeeting(g, slots, cells[size_t(z) * size_t(g.columns) + size_t(x)], f);
    }
  }
  if (!g.always.empty()) slots->insert(slots->end(), g.always.begin(), g.always.end());
  // The unit in its step as it is now (its own changes are not noted): a
  // shot stepping is no candidate of a search for what shots strike.
  const units::Unit* current = g.log.current;
  if (current && current->unitId > 0) {
    if (need == GridFilter::kAnyUnit || (KindsOf(*current) & uint32_t(need))) slots->push_back(uint32_t(current->unitId));
    // Its parts, filed by where it stood before its step.
    if (size_t(current->unitId) < g.filed.size())
      for (uint32_t p = g.filed[size_t(current->unitId)].firstPart; p; p = g.filed[p].nextPart)
        if (need == GridFilter::kAnyUnit || (g.filed[p].kinds & uint32_t(need))) slots->push_back(p);
  }
  InSlotOrder(g, slots);
}

void GatherTargets(UnitGrid& g, const UnitGrid::Cells& f, std::vector<uint32_t>* slots) {
  for (int z = f.z0; z <= f.z1; z++)
    for (int x = f.x0; x <= f.x1; x++) Append(g, slots, g.targetCells[size_t(z) * size_t(g.columns) + size_t(x)]);
  if (!g.always.empty()) slots->insert(slots->end(), g.always.begin(), g.always.end());
  const units::Unit* current = g.log.current;
  if (current && current->unitId > 0) {
    slots->push_back(uint32_t(current->unitId));
    if (size_t(current->unitId) < g.filed.size())
      for (uint32_t p = g.filed[size_t(current->unitId)].firstPart; p; p = g.filed[p].nextPart)
        if (g.filed[p].target) slots->push_back(p);
  }
  InSlotOrder(g, slots);
}


// g.spans for the rows of `f` (the box of the segment a-b padded by `pad`):
// the columns that hold a point within `pad` of the segment in x and in z
// (widened by the same slack as a box, and over the border cells' whole
// reach); the count of cells they hold. A unit whose centre lies within
// its radius plus `pad` of the segment is filed in one of them: the point
// of its filed square nearest the segment lies within `pad` of it.
int64_t SegmentSpans(UnitGrid& g, const UnitGrid::Cells& f, Vec3 a, Vec3 b, float pad) {
  const int rows = f.z1 - f.z0 + 1;
  g.spans.resize(size_t(rows) * 2);
  const double dz = double(b.z) - double(a.z), dx = double(b.x) - double(a.x);
  // Short segments and those along the rows read their whole box.
  if (rows < 3 || f.x1 - f.x0 < 2 || dz == 0.0) {
    for (int r = 0; r < rows; r++) {
      g.spans[size_t(r) * 2] = f.x0;
      g.spans[size_t(r) * 2 + 1] = f.x1;
    }
    return int64_t(f.x1 - f.x0 + 1) * rows;
  }
  const double slack = 1.0 + 1.0e-4 * std::max(std::max(std::fabs(double(a.x)), std::fabs(double(b.x))),
                                                std::max(std::fabs(double(a.z)), std::fabs(double(b.z))));
  const double w = double(pad) + slack;
  int64_t read = 0;
  for (int r = 0; r < rows; r++) {
    const int z = f.z0 + r;
    // The row's band of z (the border rows reach on without end), widened.
    double low = z == f.z0 ? -HUGE_VAL : double(g.originZ) + double(z) * double(g.cell) - w;
    double high = z == f.z1 ? HUGE_VAL : double(g.originZ) + double(z + 1) * double(g.cell) + w;
    // The part of the segment within the band, by its parameter.
    double t0 = (low - double(a.z)) / dz, t1 = (high - double(a.z)) / dz;
    if (t0 > t1) std::swap(t0, t1);
    t0 = std::max(t0, 0.0);
    t1 = std::min(t1, 1.0);
    int c0 = f.x1 + 1, c1 = f.x1;  // empty
    if (t0 <= t1) {
      double xa = double(a.x) + dx * t0, xb = double(a.x) + dx * t1;
      double lo = std::min(xa, xb) - w, hi = std::max(xa, xb) + w;
      c0 = std::max(f.x0, CellOf(float(lo), g.originX, g.perCell, g.columns));
      c1 = std::min(f.x1, CellOf(float(hi), g.originX, g.perCell, g.columns));
      if (c0 > c1) c0 = c1 + 1;
    }
    g.spans[size_t(r) * 2] = c0;
    g.spans[size_t(r) * 2 + 1] = c1;
    read += c1 - c0 + 1;
  }
  return read;
}

// The cells of what shots strike that the search of a unit filed as `f`
// is asked ahead for: false for a unit filed among what shots strike (an
// aircraft: its step seldom searches them) and for one meeting more than
// four cells. A shot's search reaches a step or two past where it was
// filed, less than a cell (the grid has about a unit to a cell), so the
// cells around its own are asked for too. Only hints follow from it.
bool StrikeSearchCells(const UnitGrid& g, const UnitGrid::Filed& f, UnitGrid::Cells* out) {
  if (f.kinds & uint32_t(GridFilter::kStrikable)) return false;
  if (f.x1 < f.x0 || int64_t(f.x1 - f.x0 + 1) * (f.z1 - f.z0 + 1) > 4) return false;
  out->x0 = std::max(f.x0 - 1, 0);
  out->z0 = std::max(f.z0 - 1, 0);
  out->x1 = std::min(f.x1 + 1, g.columns - 1);
  out->z1 = std::min(f.z1 + 1, g.rows - 1);
  return true;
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
  g.reachExtent = g.nextReachExtent;
  g.filed.assign(size_t(slots > 0 ? slots : 0), UnitGrid::Filed{});
  g.boxes.assign(size_t(slots > 0 ? slots : 0), UnitGrid::Box{});
  g.targetsFiled = 0;

  // The extent of the units' places sets the grid; a unit outside it (one
  // placed later, one that flies off) lands in a border cell.
  float lowX = 0, lowZ = 0, highX = 0, highZ = 0, farthest = 0;
  int live = 0;
  // Only the slots that may hold a unit: a free record notes no move, and
  // NoteUnitPlaced links the record of a slot handed out later. Each record
  // is read once: what the filing needs is kept in `placing`.
  g.placing.clear();
  g.order.clear();
  for (int slot = NextLiveUnitSlot(world, 1); slot < slots; slot = NextLiveUnitSlot(world, slot + 1))
    g.order.push_back(uint32_t(slot));
  for (size_t k = 0; k < g.order.size(); k++) {
    if (k + kPrefetchAhead < g.order.size()) PrefetchUnit(world.unitPool[g.order[k + kPrefetchAhead]]);
    const int slot = int(g.order[k]);
    units::Unit* unit = world.unitPool[uint32_t(slot)];
    // Written only when they change: a store to every record would dirty a
    // line of each, all written back to memory again.
    if (unit->moveLog != &g.log) unit->moveLog = &g.log;
    if (unit->moveStamp != 0) unit->moveStamp = 0;
    if (!UnitIsLive(unit)) continue;
    UnitGrid::Placing place{uint32_t(slot), {}, 0.0f, false, TargetCapable(*unit), KindsOf(*unit), 0};
    place.square = SquareOf(g, *unit, &place.p, &place.r, &place.root);
    g.placing.push_back(place);
    if (unit->GetObjectParent()) continue;
    // The extent counts every unit without a display parent, filed or not.
    Vec3 p = place.square ? place.p : unit->GetObjectWorldPosition();
    if (!Fileable(p.x) || !Fileable(p.z)) continue;
    if (std::isfinite(p.y)) farthest = std::max({farthest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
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
  g.perCell = 1.0f / g.cell;
  g.originX = lowX;
  g.originZ = lowZ;
  g.columns = std::max(1, int(std::ceil((highX - lowX) / g.cell)) + 1);
  g.rows = std::max(1, int(std::ceil((highZ - lowZ) / g.cell)) + 1);
  g.columns = std::min(g.columns, kMostCellsPerSide + 1);
  g.rows = std::min(g.rows, kMostCellsPerSide + 1);
  size_t cellCount = size_t(g.columns) * size_t(g.rows);
  if (g.cells.size() < cellCount) g.cells.resize(cellCount);
  if (g.targetCells.size() < cellCount) g.targetCells.resize(cellCount);
  if (g.strikeCells.size() < cellCount) g.strikeCells.resize(cellCount);
  for (size_t i = 0; i < cellCount; i++) {
    g.cells[i].count = g.cells[i].spill = 0;
    g.targetCells[i].count = g.targetCells[i].spill = 0;
    g.strikeCells[i].count = g.strikeCells[i].spill = 0;
  }
  g.spillsUsed = 0;

  for (const UnitGrid::Placing& place : g.placing) {
    UnitGrid::Placed f;
    if (place.square && CellsOfSquare(g, place.p, place.r, &f))
      File(g, place.slot, f, place.target, place.kinds, place.root);
    else HandToEverySearch(g, place.slot);
  }
  g.log.live = true;
  // The next filing answers for segments well past where the units are now
  // (a bound is the same function of the same fields whichever it is: the
  // searches' answers do not depend on it).
  g.nextReachExtent = std::max(1.0e5f, std::min(farthest * 4.0f, kFarthestFiled));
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

void PrefetchUnitFiling(GameWorld& world, int slot) {
  if (!world.unitGrid || !world.unitGrid->log.live || slot <= 0) return;
  const UnitGrid& g = *world.unitGrid;
  // Three stages, each on what the stage before asked for a unit ago, so
  // that nothing asked for is waited on: the filing two units after this
  // one; the cells of the one after it (its filing was asked for a unit
  // ago); the boxes and pool entries of the units in this one's cells
  // (asked for a unit ago), which its searches test first.
  const int after = NextLiveUnitSlot(world, slot + 1);
  if (size_t(after) < g.filed.size()) {
    const int further = NextLiveUnitSlot(world, after + 1);
    if (size_t(further) < g.filed.size()) __builtin_prefetch(&g.filed[size_t(further)]);
    // Its cells, which its re-filing reads and near which its searches
    // look.
    const UnitGrid::Filed& f = g.filed[size_t(after)];
    if (int64_t(f.x1 - f.x0 + 1) * (f.z1 - f.z0 + 1) <= 4)
      for (int z = f.z0; z <= f.z1; z++)
        for (int x = f.x0; x <= f.x1; x++) {
          size_t i = size_t(z) * size_t(g.columns) + size_t(x);
          __builtin_prefetch(&g.cells[i]);
          if (f.target) __builtin_prefetch(&g.targetCells[i]);
        }
    // The cells of what shots strike around a unit of a type that strikes
    // (a shot is not filed there, but its search reads them); a unit filed
    // there itself (an aircraft) seldom reads them in its step.
    UnitGrid::Cells reach;
    if (StrikeSearchCells(g, f, &reach))
      for (int z = reach.z0; z <= reach.z1; z++)
        for (int x = reach.x0; x <= reach.x1; x++)
          __builtin_prefetch(&g.strikeCells[size_t(z) * size_t(g.columns) + size_t(x)]);
  }
  if (size_t(slot) >= g.filed.size()) return;
  // A shot's search reads the boxes of the units in the cells of what shots
  // strike, then the pool entries of those whose box it meets.
  UnitGrid::Cells reach;
  if (!StrikeSearchCells(g, g.filed[size_t(slot)], &reach)) return;
  for (int z = reach.z0; z <= reach.z1; z++)
    for (int x = reach.x0; x <= reach.x1; x++) {
      const Cell& cell = g.strikeCells[size_t(z) * size_t(g.columns) + size_t(x)];
      const uint32_t inPlace = std::min(cell.count, Cell::kInPlace);
      for (uint32_t k = 0; k < inPlace; k++) {
        __builtin_prefetch(&g.boxes[cell.slots[k]]);
        __builtin_prefetch(&world.unitPool[cell.slots[k]]);
      }
    }
}

void RefileUnit(GameWorld& world, units::Unit* unit) {
  if (!world.unitGrid || !world.unitGrid->log.live || !unit) return;
  Refile(world, *world.unitGrid, unit);
}

void NoteUnitPlaced(GameWorld& world, int slot) {
  if (!world.unitGrid || !world.unitGrid->log.live || slot <= 0) return;
  UnitGrid& g = *world.unitGrid;
  g.log.notes++;
  units::Unit* unit = GetUnitSlot(world, slot);
  if (unit) {
    unit->moveLog = &g.log;
    unit->moveStamp = g.log.stamp;
  }
  g.log.moved.push_back(uint32_t(slot));
}

bool CollectUnitsNear(GameWorld& world, Vec3 a, Vec3 b, float pad, std::vector<uint32_t>* slots, GridFilter need) {
  slots->clear();
  if (!world.unitGrid || !world.unitGrid->log.live) return false;
  UnitGrid& g = *world.unitGrid;
  float x0 = std::min(a.x, b.x) - pad, x1 = std::max(a.x, b.x) + pad;
  float z0 = std::min(a.z, b.z) - pad, z1 = std::max(a.z, b.z) + pad;
  if (!Fileable(x0) || !Fileable(x1) || !Fileable(z0) || !Fileable(z1) || !(pad >= 0.0f)) return false;
  if (!WithinReachExtent(g, a, b, pad)) return false;
  ReadMoveLog(world, g);
  UnitGrid::Placed f = CellsOf(g, x0, z0, x1, z1);
  // A long slanted segment meets only a band of its box: each row reads the
  // columns its neighbourhood reaches there.
  int64_t read = SegmentSpans(g, f, a, b, pad);
  // Cells over much of the grid are read faster by walking every slot.
  if (read * 4 > int64_t(g.columns) * g.rows + 64) return false;
  Gather(g, f, need, slots, read);
  if (slots->size() <= kMostPrefetched)
    for (uint32_t slot : *slots) PrefetchUnit(world.unitPool[slot]);
  return true;
}

bool CollectTargetsNear(GameWorld& world, Vec3 centre, float reach, std::vector<uint32_t>* slots) {
  slots->clear();
  if (!world.unitGrid || !world.unitGrid->log.live) return false;
  UnitGrid& g = *world.unitGrid;
  float x0 = centre.x - reach, x1 = centre.x + reach, z0 = centre.z - reach, z1 = centre.z + reach;
  if (!Fileable(x0) || !Fileable(x1) || !Fileable(z0) || !Fileable(z1) || !(reach >= 0.0f)) return false;
  ReadMoveLog(world, g);
  UnitGrid::Placed f = CellsOf(g, x0, z0, x1, z1);
  if (g.targetsFiled == 0) f.x1 = f.z1 = -1;  // no cell holds a target: only those handed to every search
  else if (int64_t(f.x1 - f.x0 + 1) * (f.z1 - f.z0 + 1) * 2 > int64_t(g.columns) * g.rows + 64) return false;
  GatherTargets(g, f, slots);
  // The choice reads every candidate's record: a short list is asked for
  // at once, its pool entries first, so that the misses overlap.
  if (slots->size() <= kMostTargetsPrefetched) {
    for (uint32_t slot : *slots) __builtin_prefetch(&world.unitPool[slot]);
    for (uint32_t slot : *slots) PrefetchUnit(world.unitPool[slot]);
  }
  return true;
}

uint32_t UnitGridVersion(GameWorld& world) {
  if (!world.unitGrid) return 0;
  const UnitGrid& g = *world.unitGrid;
  // Each part only grows while the grid is in use.
  return g.version + g.log.notes;
}

bool UnitSearchesPlain(GameWorld& world) { return world.unitGridOff; }

}  // namespace world
