// world_local.h -- the world's internals shared between its files.
#pragma once

#include "units/units_services.h"
#include "world/world_public.h"

namespace world {

// ----------------------------------------------------------------------------
// world_frame.cpp
// ----------------------------------------------------------------------------

// 1 in the program's edit mode.
inline int InEditMode(const GameWorld& w) { return w.editorMode && *w.editorMode == 1; }
// The frame rate in use: 60, 30, 20 or 15.
inline int FrameRateOf(const GameWorld& w) { return w.frameRate && *w.frameRate > 0 ? *w.frameRate : 60; }

// ----------------------------------------------------------------------------
// world_pools.cpp
// ----------------------------------------------------------------------------

// Grows the unit pool by one block (260 slots), each new slot holding a
// reset record. False when memory is exhausted or the pool holds
// its limit (GameWorld::unitSlotLimit) already.
bool GrowUnitPool(GameWorld& world);
// A slot's record was freed: AllocUnit's search starts there at the latest.
void NoteUnitSlotFreed(GameWorld& world, int slot);
// The slot's record may hold a unit from now on (GameWorld::unitLiveBits).
void NoteUnitSlotLive(GameWorld& world, int slot);
// The slots of the live pool units that are `unit` or have it on their
// parent chain, ascending (a walk of the unit's display subtree).
void CollectUnitsUnder(GameWorld& world, units::Unit* unit, std::vector<uint32_t>* slots);
// Resets every slot and frees the effect pool (reset and shutdown).
void ClearUnitSlots(GameWorld& world);
void FreeEffectPool(GameWorld& world);
// The first block of 256 effect objects, when there is none.
void EnsureEffectPool(GameWorld& world);
// The engine sounds of the units nearest the camera.
void UpdateUnitEngineSounds(GameWorld& world, float fade);
// Frees every unit record and the pool itself (destruction).
void FreeUnitPool(GameWorld& world);
// Population records: each record's lists freed and given new ones.
void ResetPopulation(GameWorld& world);
void FreePopulation(GameWorld& world);

// ----------------------------------------------------------------------------
// world_flames.cpp
// ----------------------------------------------------------------------------

// The unit's slot flames dressed for its type, one at each engine point the
// type sets (placed units: glare 0.1; spawned ones: hidden, glare 0.25).
void DressEngineFlames(GameWorld& world, units::Unit& unit, bool spawned);
// The slot's flame and HUD sprites, made when first asked for and kept for
// the slot's later units; null for a slot out of the pool.
UnitSlotSprites* MakeSlotSprites(GameWorld& world, int slot);
// The slot's flames emptied (the slot's unit released or reset).
void ReleaseEngineFlames(GameWorld& world, int slot);
// Every step hides them; a unit whose engine turns with HP left lights them
// again, and the player's aircraft trails heat haze.
void HideEngineFlames(GameWorld& world, int slot);
void LightEngineFlames(GameWorld& world, units::Unit& unit);

}  // namespace world

namespace world {

// ----------------------------------------------------------------------------
// world_life.cpp: the seams to the parts of the game that are not built
// yet or belong to another file of the game floor. Each is the one place the
// world reaches that part through.
// ----------------------------------------------------------------------------

// Every trigger list emptied (reset, script failure).
inline void EmptyTriggerLists(GameWorld& world) { SetPathPointListed(world, nullptr, 0); }

// Every effect sound and the music and voice slots stopped.
void StopGameSounds(GameWorld& world);

// The recorder: one step of live input (with the player's position and the
// eye the step steers by) kept, or the recorded step played back over the
// live one, its eye into *eye; the index played, -1 past the recording (or
// without a recorder). A finished run kept for its replay.
void RecordStepInput(GameWorld& world, int step, const int32_t analog[4], Vec3 position, Vec3 eye);
int PlayStepInput(GameWorld& world, int step, int32_t analog[4], Vec3* eye);
void RecordFinishedRun(GameWorld& world);
void RewindRecorder(GameWorld& world, bool forPlayback);

// The network's share of a step (world_network.cpp): the received game
// messages applied first, the unit states and player data sent last; the
// world reset drops what is pending. The shot announcement of a spawn.
void ApplyNetworkMessages(GameWorld& world);
void DropNetworkMessages(GameWorld& world);
void AnnounceShot(GameWorld& world, units::Unit& shot, units::Unit* shooter);

// Effect objects, camera and weather of a step.
void StepEffects(GameWorld& world);

// ----------------------------------------------------------------------------
// The scene's steps and life cycle, each in its own file.
// ----------------------------------------------------------------------------

// world_effects.cpp: one step of every live effect object.
void UpdateEffectObjects(GameWorld& world);
// world_camera.cpp: once per run step (the camera mode's setter is public,
// world_camera.h).
void UpdateCamera(GameWorld& world);
// world_weather.cpp: the environment step (run and edit states); the effect
// textures, sun and flare (load); the rain, snow and clouds scattered
// (reset, environment reset); every one of them released (shutdown). The
// environment's defaults (ResetEnvironment) are public, world_environment.h.
void StepWeatherEffects(GameWorld& world);
void LoadEffectTextures(GameWorld& world);
void ScatterWeatherParticles(GameWorld& world);
void ReleaseWeatherObjects(GameWorld& world);

// ----------------------------------------------------------------------------
// world_units.cpp: what the world reads and does to a unit record.
// ----------------------------------------------------------------------------

units::UnitDatabase* NewUnitDatabase();
units::PathPointPool* NewPathPointPool();
void DeletePathPointPool(units::PathPointPool* pool);
// Every live path point detached (reset).
void DetachPathPoints(GameWorld& world);
void DeleteUnitDatabase(units::UnitDatabase* database);
void ReleaseAllUnitTypeResources(GameWorld& world);
void FreeSceneRecords(GameWorld& world);

// A slot's record holds a unit (model or surface, or a handle). Inline:
// the grid's filing and every walk of the pool ask it of each slot.
inline bool UnitIsLive(const units::Unit* unit) { return unit && (unit->unitId != 0 || unit->model || unit->surface); }

// NextUnitSlotFrom, inlined for the world's own walks of every slot (the
// step's loop, the grid's filing, the frame's sweeps): a call per slot
// cost more than the bit search.
inline int NextLiveUnitSlot(GameWorld& world, int slot) {
  const int count = int(world.unitPool.Count());
  if (slot < 1) slot = 1;
  if (slot >= count) return count;
  const std::vector<uint64_t>& bits = world.unitLiveBits;
  size_t at = size_t(slot) >> 6;
  uint64_t word = bits[at] & (~uint64_t(0) << (slot & 63));
  while (!word) {
    if (++at >= bits.size()) return count;
    word = bits[at];
  }
  int found = int(at * 64) + __builtin_ctzll(word);
  return found < count ? found : count;
}

// The unit grid: cells of a square grid in x/z, each listing the slots of the
// units whose place (padded by their radius) meets it, filed when the unit
// loop starts and re-filed after each unit's step. A search asks it for the
// slots near a box and still tests each; the slots come back ascending, and
// they are a superset of what a walk of every slot would accept: units
// placed, moved by others, parented or re-shaped since the grid was filed
// are in the move log, re-filed where they are when the next search reads
// it; the unit in its step, and units the grid cannot file (a parent, a
// place that is not a number, a very large radius) are handed to every
// search.
struct UnitGrid {
  // A cell's slots (in no order): the first few in the cell itself, the
  // cells lying one after another, so neighbouring cells share lines; the
  // rest in a list of `spills`.
  struct Cell {
    static constexpr uint32_t kInPlace = 6;
    uint32_t count = 0;
    uint32_t spill = 0;  // 1 + its list's index in `spills`; 0 for none
    uint32_t slots[kInPlace] = {};
  };
  units::UnitMoveLog log;
  float originX = 0, originZ = 0, cell = 1, perCell = 1;
  int columns = 0, rows = 0;
  std::vector<Cell> cells;
  // The same cells holding only the units of a GridFilter::kStrikable type,
  // as of their last filing (only noted changes alter a type, and a noted
  // unit is re-filed before a search), so a shot's search never reads the
  // other shots.
  std::vector<Cell> strikeCells;
  // The cells' slots past their own few: the first `spillsUsed` lists are
  // in use (each kept for its memory when the grid is filed again).
  std::vector<std::vector<uint32_t>> spills;
  uint32_t spillsUsed = 0;
  std::vector<uint32_t> always;      // slots handed to every search
  // The cells a square or a search meets; empty when x1 < x0.
  struct Cells {
    int32_t x0 = 0, z0 = 0, x1 = -1, z1 = -1;
  };
  // A square widened by the same slack as the cells it met: a search passes
  // over a unit of its cells whose box misses its own (widened alike)
  // without reading the unit's record.
  struct Box {
    float bx0 = 0, bz0 = 0, bx1 = -1, bz1 = -1;
  };
  // Where a square or a search lies: its cells and its box.
  struct Placed : Cells, Box {};
  struct Filed : Cells {
    bool always = false;                       // in `always`
    bool target = false;                       // in `targetCells` too
    uint32_t kinds = 0;                        // GridFilter bits: in `strikeCells` too
    // A part (a unit under a unit's display) is filed by the square of its
    // root's place, which holds it however the root turns; it is linked in
    // the root's list of parts and re-filed whenever the root is, and
    // handed to every search with the root while the root steps.
    uint32_t root = 0;       // the root whose list holds it (0: none)
    uint32_t nextPart = 0;   // the next in that list (0: the last)
    uint32_t firstPart = 0;  // as a root: the first part filed by its place
  };
  // Each slot's box as filed, apart from the rest of its filing: the
  // searches read only these of the units in their cells, a line holding
  // four of them.
  std::vector<Box> boxes;  // by slot
  // The same cells holding only the units the AI may choose as targets
  // (of a type with a HUD name that is not a weapon: what only a new
  // placement changes).
  std::vector<Cell> targetCells;
  int32_t targetsFiled = 0;          // units in `targetCells`
  std::vector<Filed> filed;          // by slot
  // Bumped whenever a search's candidates may have grown while it ran.
  uint32_t version = 0;
  // Gather's scratch: a bit per slot, all clear between searches; a long
  // list of candidates is marked here and read back in slot order.
  std::vector<uint64_t> gathered;
  // BuildUnitGrid's scratch: each live unit's filing as read from its record.
  struct Placing {
    uint32_t slot;
    Vec3 p;
    float r;
    bool square, target;
    uint32_t kinds;
    uint32_t root;
  };
  std::vector<Placing> placing;
  std::vector<uint32_t> order;  // BuildUnitGrid's scratch: the slots that may hold a unit
  std::vector<uint32_t> parts;  // Refile's scratch: a root's parts
  // The largest coordinate of a segment the filed squares answer for: a
  // model's bound grows with the segment's coordinates (the rounding of the
  // exact test's inverse), so the squares are filed for segments up to this
  // and a search beyond it walks every slot. Set at each filing from the
  // places of the last one.
  float reachExtent = 1.0e5f, nextReachExtent = 1.0e5f;
  // CollectUnitsNear's scratch: by row of the box, the first and last
  // column the segment's neighbourhood meets.
  std::vector<int32_t> spans;
};

// Files every live unit (the start of the unit loop) and puts the grid in use.
void BuildUnitGrid(GameWorld& world);
// Ends the grid's use: searches walk every slot again.
void CloseUnitGrid(GameWorld& world);
// The unit about to step (null after it), re-filed after its step.
void SetUnitGridCurrent(GameWorld& world, units::Unit* unit);
void RefileUnit(GameWorld& world, units::Unit* unit);
// Asks ahead for the filing of the slot the loop steps next and of those
// after it, stage by stage (their filings, cells, and the boxes of the
// units in their cells): a hint only, nothing changes.
void PrefetchUnitFiling(GameWorld& world, int slot);
// A unit placed in a slot while the grid is in use.
void NoteUnitPlaced(GameWorld& world, int slot);
// The slots vector_unit_collision would test whatever the segment (skip
// left out), ascending; then the same search among only those, while no
// unit has changed: several segments tested at one moment walk the pool
// once.
void CollectSegmentCandidates(GameWorld& world, units::Unit* skip, std::vector<uint32_t>* slots);
units::Unit* UnitCollisionAmong(GameWorld& world, const std::vector<uint32_t>& slots, Vec3* hit, float* distance,
                                Vec3 start, Vec3 end);
// world_map.cpp: where the model of a display object can lie, for segments
// whose coordinates reach at most `extent` in size: every point of it within
// `reach` of `centre`. An object without a parent whose radius bounds its
// model (ObjectRadiusBoundsModel) by that radius around its place; any other
// by its model's radius grown by the pivots, scales and places of the frames
// up its chain, around the chain's root. False when no bound can be trusted:
// the object is then always given its exact test.
bool ObjectReach(render::DisplayObject& object, float extent, Vec3* centre, float* reach);
// The object's radius (GetObjectRadius) bounds its model as the world matrix
// places it: the radius takes the pivot after the scale and the matrix
// before it, which come to the same only with no pivot or a scale of one.
inline bool ObjectRadiusBoundsModel(const render::DisplayObject& object) {
  const Vec3 s = object.scale, v = object.storedPivot;
  return (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) || (s.x == 1.0f && s.y == 1.0f && s.z == 1.0f);
}
// world_queries.cpp: the distance from p to the segment a-b.
float DistanceToSegment(core::Vec3 p, core::Vec3 a, core::Vec3 b);
// The slots marked as holding a model (GameWorld::unitModelSlots): one
// unit's added, or all renewed from the units.
void MarkUnitModel(GameWorld& world, units::Unit* unit);
void RenewUnitModelMarks(GameWorld& world);
// It has a model or a surface: it is stepped, drawn and targeted.
bool UnitHasGraphics(const units::Unit* unit);
// A unit type of the database by its master key, or null.
units::UnitType* FindTypeByKey(GameWorld& world, const char* key);
// Makes sure the type's graphics are loaded and gives them to the unit.
void LoadMasterModels(GameWorld& world, units::Unit* unit, units::UnitType* type);
int UnitEventFlag(const units::Unit* unit);
bool UnitHasLabel(const units::Unit* unit);
bool UnitMarkedDeleted(const units::Unit* unit);
Vec3 UnitPosition(const units::Unit* unit);
// One step of the unit's behaviour; false when it is gone.
bool StepUnit(GameWorld& world, units::Unit* unit);
// The slot's unit released (display object) and reset, its word -1.
void ResetUnitSlot(GameWorld& world, int slot);

}  // namespace world
