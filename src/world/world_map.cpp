// world_map.cpp -- map objects: the definition and object tables, placing
// and removing objects with their children, the lookups the editor and the
// scene files use, and the world's segment tests over map objects and units.
//
// Index
//  [SECTION] Records and life cycle
//  [SECTION] Placing and removing
//  [SECTION] Lookups
//  [SECTION] Queries
//  [SECTION] Segments against the world

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "world_map_internal.h"

namespace world {

namespace {

constexpr size_t kFirstTableEntries = 256;
// Children placed within children, each of another definition (a
// definition met again on the way down is refused): a chain of them stops
// at this depth.
constexpr int kMaxChildDepth = 16;

}  // namespace

// [SECTION] Records and life cycle

MapObjectDefinition::MapObjectDefinition() {
  for (int i = 0; i < kMapConnectionPoints; i++) connectionPoints[i] = {kMapNoPoint, kMapNoPoint, kMapNoPoint};
  for (int i = 0; i < kMapAeroLights; i++) {
    aeroLightPos[i] = {};
    aeroLightType[i] = -1;
  }
}

MapObjectWorld::MapObjectWorld() {
  definitions.resize(kFirstTableEntries);
  objects.resize(kFirstTableEntries);
  aeroQueue = std::make_unique<AeroLightEntry[]>(kAeroLightQueueSize);
  root.world = this;
}

MapObjectWorld::~MapObjectWorld() {
  // Objects leave their parents before any of them is destroyed, so no
  // destructor walks a freed parent's child list.
  for (auto& object : objects)
    if (object) object->SetObjectParent(nullptr);
  ClearSpatialTree(*this);
  for (auto& definition : definitions)
    if (definition) ReleaseDefinitionResources(*this, *definition);
  ReleaseSkyLayers(*this);
  if (graphics) {
    boxTexture.ReleaseTexture(*graphics);
    for (render::TextureHolder& t : lightTextures) t.ReleaseTexture(*graphics);
  }
}

MapObjectWorld* NewMapObjectWorld() { return new MapObjectWorld(); }
void DeleteMapObjectWorld(MapObjectWorld* map) { delete map; }

MapObjectWorld& MapOf(GameWorld& world) {
  MapObjectWorld& map = *world.map;
  map.environment = &world.environment;
  if (world.graphics) map.graphics = world.graphics;
  return map;
}

bool SameMapFileName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

bool PassesMapFilter(const MapObject* object, int filter, bool landingBit) {
  if (landingBit && (filter & kMapFilterLanding) && !(object->attributes & kMapLanding)) return false;
  return (object->attributes & kMapGround) ? (filter & kMapFilterGround) != 0 : (filter & kMapFilterOthers) != 0;
}

void GetMapObjectBox(render::DisplayObject* object, Vec3* lo, Vec3* hi) {
  if (!object->model) {
    *lo = *hi = object->GetObjectWorldPosition();
    return;
  }
  // The world box follows the object's (and its parents') placement.
  object->worldBoxValid = 0;
  object->GetObjectWorldBounds(hi, lo, nullptr);
}

// [SECTION] Placing and removing

namespace {

// An object entry back to its unplaced state, its model released.
void ResetRemovedObject(MapObjectWorld& map, MapObject& object) {
  if (object.placed) map.placedCount--;
  object.ReleaseObject();
  static_cast<MapObjectPlacement&>(object) = MapObjectPlacement{};
}

// The entry a new object goes to: the first free one from searchStart on
// (wrapping), the table doubling once every entry was passed.
int TakeObjectEntry(MapObjectWorld& map) {
  int n = int(map.objects.size());
  int taken = -1;
  for (int k = 0; k < n; k++) {
    int i = (map.searchStart + k) % n;
    if (!map.objects[size_t(i)] || !map.objects[size_t(i)]->placed) {
      taken = i;
      break;
    }
  }
  if (taken < 0) {
    map.objects.resize(size_t(n) * 2);
    taken = n;
  }
  std::unique_ptr<MapObject>& entry = map.objects[size_t(taken)];
  if (!entry) {
    entry = std::make_unique<MapObject>();
  } else {
    ResetRemovedObject(map, *entry);
  }
  map.searchStart = taken + 1;
  return taken;
}

void CarryAeroLights(MapObject& object) {
  const MapObjectDefinition* d = object.definition;
  for (int i = 0; i < kMapAeroLights; i++)
    object.aeroLightWorld[i] = d ? object.TransformPointToWorld(d->aeroLightPos[i]) : Vec3{};
}

// What one placement carries down its children: the definitions on the
// way from the top object to the one being placed, and the objects made.
struct Placement {
  std::vector<const MapObjectDefinition*> ancestors;
  int made = 0;
  const MapObjectDefinition* top = nullptr;
};

// Logs `text` about `definition` the first time only (until the master is
// read again).
void ReportOnce(GameWorld& world, std::vector<const MapObjectDefinition*>& reported,
                const MapObjectDefinition* definition, const char* text) {
  if (std::find(reported.begin(), reported.end(), definition) != reported.end()) return;
  reported.push_back(definition);
  core::Logf(world.log, core::kLogError, "map object [%s]: %s\n", definition->name.c_str(), text);
}

MapObject* PlaceObject(GameWorld& world, Vec3 position, Vec3 rotation, MapObjectDefinition* definition,
                       MapObject* parent, Placement& placement) {
  if (!definition) return nullptr;
  MapObjectWorld& map = MapOf(world);
  if (int(placement.ancestors.size()) > kMaxChildDepth) {
    ReportOnce(world, map.reportedCrowds, definition, "children nested too deep, not placed");
    return nullptr;
  }
  if (placement.made >= kMostObjectsPerPlacement) {
    char text[128];
    std::snprintf(text, sizeof text, "one placement makes at most %d objects; the rest of its children are not placed",
                  kMostObjectsPerPlacement);
    ReportOnce(world, map.reportedCrowds, placement.top, text);
    return nullptr;
  }
  if (map.placedCount >= map.objectLimit) {
    if (!map.reportedFull)
      core::Logf(world.log, core::kLogError,
                 "map object [%s]: the map holds at most %d objects; it and the objects after it are not placed\n",
                 definition->name.c_str(), map.objectLimit);
    map.reportedFull = true;
    return nullptr;
  }
  render::CMesh* model = LoadMapDefinitionModel(world, definition);
  int index = TakeObjectEntry(map);
  placement.made++;
  map.placedCount++;
  MapObject* object = map.objects[size_t(index)].get();
  object->SetObjectModel(model);
  object->SetObjectScale(definition->scale.x, definition->scale.y, definition->scale.z);
  object->SetObjectPosition(position.x, position.y, position.z);
  object->SetObjectAngles(rotation.x, rotation.y, rotation.z);
  object->definition = definition;
  object->lightRate = definition->lightRate;
  object->attributes = definition->attributes;
  object->SetObjectGlareRate(definition->glareRate);
  object->placed = true;
  object->blinkPhase = index;
  // A child is attached before its lights are carried out, so they follow
  // the parent's placement too.
  if (parent) {
    object->SetObjectParent(parent);
    object->parentObject = parent;
  }
  CarryAeroLights(*object);
  AddToSpatialTree(world, object);
  // A child of a definition already on the way down would place the same
  // objects again inside themselves: it is refused, so a definition that
  // names itself (or a ring of them) places each once.
  placement.ancestors.push_back(definition);
  for (const MapChildEntry& child : definition->children) {
    if (!child.definition) continue;
    const auto& way = placement.ancestors;
    if (std::find(way.begin(), way.end(), child.definition) != way.end()) {
      ReportOnce(world, map.reportedCycles, child.definition,
                 "a child of itself (directly or through its children): that child is not placed");
      continue;
    }
    PlaceObject(world, child.position, child.rotation, child.definition, object, placement);
  }
  placement.ancestors.pop_back();
  return object;
}

}  // namespace

MapObject* CreateMapObject(GameWorld& world, Vec3 position, Vec3 rotation, MapObjectDefinition* definition) {
  Placement placement;
  placement.top = definition;
  return PlaceObject(world, position, rotation, definition, nullptr, placement);
}

MapObject* CreateMapObjectInEntry(GameWorld& world, int entry, Vec3 position, Vec3 rotation,
                                  MapObjectDefinition* definition) {
  MapObjectWorld& map = MapOf(world);
  if (entry < 0 || size_t(entry) >= map.objects.size() || GetObjectAt(world, entry))
    return CreateMapObject(world, position, rotation, definition);
  // The search for a free entry starts at the one wanted; where the next
  // placement searches from stays as it was.
  const int32_t searchStart = map.searchStart;
  map.searchStart = entry;
  MapObject* object = CreateMapObject(world, position, rotation, definition);
  map.searchStart = searchStart;
  return object;
}

int GetObjectEntry(GameWorld& world, const MapObject* object) {
  MapObjectWorld& map = MapOf(world);
  if (!object) return -1;
  // An object's blink offset is the entry it was placed in.
  const int at = object->blinkPhase;
  if (at >= 0 && size_t(at) < map.objects.size() && map.objects[size_t(at)].get() == object) return at;
  for (size_t i = 0; i < map.objects.size(); i++)
    if (map.objects[i].get() == object) return int(i);
  return -1;
}

MapObject* CreateMapObjectByName(GameWorld& world, Vec3 position, Vec3 rotation, const char* name) {
  MapObjectDefinition* definition = FindMapDefinition(world, name);
  if (!definition) {
    core::Logf(world.log, core::kLogError, "map object [%s]: no such definition\n", name ? name : "");
    return nullptr;
  }
  return CreateMapObject(world, position, rotation, definition);
}

void UpdateMapObjectAeroLights(MapObject* object) {
  if (object) CarryAeroLights(*object);
}

void RemoveMapObject(GameWorld& world, MapObject* object) {
  if (!object || !object->placed) return;
  MapObjectWorld& map = MapOf(world);
  for (auto& other : map.objects)
    if (other && other->placed && other->parentObject == object) RemoveMapObject(world, other.get());
  RemoveFromSpatialTree(map, object);
  ResetRemovedObject(map, *object);
}

void RemoveAllMapObjects(GameWorld& world) {
  MapObjectWorld& map = MapOf(world);
  for (auto& object : map.objects)
    if (object) object->SetObjectParent(nullptr);
  for (auto& object : map.objects)
    if (object && object->placed) ResetRemovedObject(map, *object);
  map.searchStart = 0;
  map.placedCount = 0;
  map.reportedFull = false;
  ClearSpatialTree(map);
}

// [SECTION] Lookups

MapObjectDefinition* FindMapDefinition(GameWorld& world, const char* name) {
  if (!name || !*name) return nullptr;
  MapObjectWorld& map = MapOf(world);
  for (auto& d : map.definitions)
    if (d && d->name == name) return d.get();
  for (auto& d : map.definitions)
    if (d && d->alias == name) return d.get();
  return nullptr;
}

int ListMapDefinitionNames(GameWorld& world, char* buffer) {
  MapObjectWorld& map = MapOf(world);
  int size = 0;
  for (auto& d : map.definitions) {
    if (!d || (d->attributes & kMapUnlisted)) continue;
    if (buffer) std::memcpy(buffer + size, d->name.c_str(), d->name.size() + 1);
    size += int(d->name.size()) + 1;
  }
  if (buffer) buffer[size] = 0;
  return size + 1;
}

int GetMapObjectDefinitionName(MapObject* object, char* buffer) {
  if (!object || !object->definition) return 0;
  const std::string& name = object->definition->name;
  if (buffer) std::memcpy(buffer, name.c_str(), name.size() + 1);
  return int(name.size()) + 1;
}

int GetObjectCapacity(GameWorld& world) { return int(MapOf(world).objects.size()); }

MapObject* GetObjectAt(GameWorld& world, int index) {
  MapObjectWorld& map = MapOf(world);
  if (index < 0 || size_t(index) >= map.objects.size()) return nullptr;
  MapObject* object = map.objects[size_t(index)].get();
  return object && object->placed ? object : nullptr;
}

MapObjectDefinition* GetObjectDefinition(MapObject* object) { return object ? object->definition : nullptr; }

MapObjectDefinition* SetMapObjectDefinition(MapObject* object, MapObjectDefinition* definition) {
  if (!object) return nullptr;
  MapObjectDefinition* previous = object->definition;
  object->definition = definition;
  object->lightRate = definition ? definition->lightRate : -1.0f;
  return previous;
}

int CountMapObjects(GameWorld& world) {
  int count = 0;
  for (auto& object : MapOf(world).objects)
    if (object && object->placed) count++;
  return count;
}

void SetMapView(GameWorld& world, Vec3 viewer, float drawRange) {
  MapObjectWorld& map = MapOf(world);
  map.viewer = viewer;
  map.drawRange = drawRange;
}

void SetMapQualityFlags(GameWorld& world, int flags) { MapOf(world).qualityFlags = flags; }

// [SECTION] Queries

Vec3 FindNearestMirrorMapObject(GameWorld& world, Vec3 point) {
  float best = 100000000.0f;
  Vec3 found{};
  for (auto& object : MapOf(world).objects) {
    if (!object || !object->placed || !(object->attributes & kMapMirrorMap)) continue;
    Vec3 p = object->GetObjectWorldPosition();
    float d = platform::Vec3Length(platform::Vec3Subtract(p, point));
    if (d < best) {
      best = d;
      found = p;
    }
  }
  return found;
}

bool MirrorMapObjectMayShow(GameWorld& world, const platform::Matrix& viewProjection) {
  for (auto& object : MapOf(world).objects) {
    if (!object || !object->placed || !(object->attributes & kMapMirrorMap)) continue;
    if (!object->GetObjectModel() || object->GetObjectFirstChild()) return true;
    Vec3 lo, hi;
    object->GetObjectWorldBounds(&hi, &lo, nullptr);
    // Each plane widened by a part in a thousand of w, so that rounding
    // never drops a box that touches the view.
    Vec3 corners[8];
    for (int c = 0; c < 8; c++) corners[c] = {(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z};
    if (!platform::PointsLeaveView(corners, 8, viewProjection, 0.001f, 1e-4f)) return true;
  }
  return false;
}

Vec3 SnapToConnectionPoint(GameWorld& world, MapObject* object, float largestDistance) {
  if (!object) return {};
  Vec3 own = object->GetObjectPosition();
  const MapObjectDefinition* d = object->definition;
  if (!d || !d->hasConnectionPoints) return own;
  auto isPoint = [](const Vec3& p) { return p.x != kMapNoPoint || p.y != kMapNoPoint || p.z != kMapNoPoint; };
  float best = largestDistance;
  Vec3 result = own;
  for (int i = 0; i < kMapConnectionPoints && isPoint(d->connectionPoints[i]); i++) {
    Vec3 mine = object->TransformPointToWorld(d->connectionPoints[i]);
    for (auto& other : MapOf(world).objects) {
      if (!other || !other->placed || other.get() == object) continue;
      const MapObjectDefinition* od = other->definition;
      if (!od || !od->hasConnectionPoints) continue;
      for (int j = 0; j < kMapConnectionPoints && isPoint(od->connectionPoints[j]); j++) {
        Vec3 theirs = other->TransformPointToWorld(od->connectionPoints[j]);
        Vec3 delta = platform::Vec3Subtract(theirs, mine);
        float distance = platform::Vec3Length(delta);
        if (distance < best) {
          best = distance;
          result = platform::Vec3Add(own, delta);
        }
      }
    }
  }
  return result;
}

// [SECTION] Segments against the world

int CastRayAgainstTerrain(GameWorld& world, Vec3* hit, Vec3* normal, Vec3 from, Vec3 to, int mode, int* onWater) {
  MapObject* object = RayCastMapObjects(world, from, to, mode, hit, normal);
  if (onWater) *onWater = object && (object->attributes & kMapWater) ? 1 : 0;
  return object != nullptr;
}

namespace {

// Up to this many units with a model, the unit ray cast walks them all.
constexpr size_t kGridlessModelSlots = 32;

// False when the segment passes farther than `reach` from `c`: an object
// without a parent whose bounding radius is `reach` and whose origin
// stands at `c` (read once for several segments).
bool SegmentMayReachCentre(float reach, const Vec3& c, const Vec3& from, const Vec3& to) {
  // A centre well outside the segment's box widened by the reach is
  // farther than the reach (the margin outgrows the distance's rounding);
  // the rest take the distance itself.
  float widened = (reach * 1.001f + 0.01f) * 1.01f + 1.0f +
                  1.0e-4f * std::max({std::fabs(c.x), std::fabs(c.y), std::fabs(c.z), std::fabs(from.x),
                                      std::fabs(from.y), std::fabs(from.z), std::fabs(to.x), std::fabs(to.y),
                                      std::fabs(to.z)});
  if (c.x < std::min(from.x, to.x) - widened || c.x > std::max(from.x, to.x) + widened ||
      c.z < std::min(from.z, to.z) - widened || c.z > std::max(from.z, to.z) + widened ||
      c.y < std::min(from.y, to.y) - widened || c.y > std::max(from.y, to.y) + widened)
    return false;
  float gap = DistanceToSegment(c, from, to);
  return !(gap > reach * 1.001f + 0.01f);
}

// Where a part (an object under a display parent, or one without whose
// radius does not bound its model) lies, for segments whose coordinates
// reach at most `extent` in size: every point of its model lies within
// `reach` of `centre`, the place of the root of its chain. Each frame
// on the way up moves a point by its pivot (the part's own only), scales it
// along its axes, turns it (which keeps lengths) and adds its position, so
// the model's radius grown frame by frame bounds it: read from the fields
// alone, no matrix made. The margin outgrows what the exact test's inverse
// may stray by at these coordinates (that grows with how far a frame's
// scales lie apart). False when no bound can be trusted (scales far apart,
// none at all, or not numbers): the part is then always tested.
bool PartReach(render::DisplayObject& object, float extent, Vec3* centre, float* reach) {
  // A table without a mesh in its first record sends the model's test to
  // its own records, which the radius below does not describe.
  if (object.containers && !object.containers[0].meshSlot) return false;
  object.GetObjectModelBounds(nullptr, nullptr);
  float bound = object.modelBoundsRadius, skew = 1.0f;
  const render::DisplayObject* o = &object;
  for (;;) {
    float x = std::fabs(o->scale.x), y = std::fabs(o->scale.y), z = std::fabs(o->scale.z);
    float most = std::max({x, y, z}), least = std::min({x, y, z});
    if (!(least > 0.0f) || !(most < 1.0e6f)) return false;
    skew *= most / least;
    if (!(skew <= 64.0f)) return false;
    if (o == &object) bound += platform::Vec3Length(o->storedPivot);
    bound *= most;
    if (!o->parent) break;
    bound += platform::Vec3Length(o->position);
    o = o->parent;
  }
  *centre = o->position;
  extent = std::max({extent, std::fabs(centre->x), std::fabs(centre->y), std::fabs(centre->z)});
  *reach = bound * 1.001f + 1.0e-5f * skew * extent + 0.01f;
  return std::isfinite(*reach) && std::isfinite(extent);
}

// The largest size of the coordinates of a segment's ends.
float SegmentExtent(const Vec3& from, const Vec3& to) {
  return std::max({std::fabs(from.x), std::fabs(from.y), std::fabs(from.z), std::fabs(to.x), std::fabs(to.y),
                   std::fabs(to.z)});
}

// False when the segment passes farther from the object than any point of
// its model can lie (ObjectReach). Saves the exact test for the objects the
// segment nears.
bool SegmentMayReach(render::DisplayObject& object, const Vec3& from, const Vec3& to) {
  Vec3 centre;
  float reach;
  return !ObjectReach(object, SegmentExtent(from, to), &centre, &reach) ||
         SegmentMayReachCentre(reach, centre, from, to);
}

}  // namespace

bool ObjectReach(render::DisplayObject& object, float extent, Vec3* centre, float* reach) {
  if (!object.parent && ObjectRadiusBoundsModel(object)) {
    *reach = object.GetObjectRadius();
    *centre = object.GetObjectWorldPosition();
    return true;
  }
  return PartReach(object, extent, centre, reach);
}

namespace {

// A unit the world's ray casts test: one with a model and not of a landing
// type, other than the unit skipped.
bool RayMayStrike(const units::Unit* unit, const units::Unit* skip) {
  if (!unit || unit == skip || !unit->model) return false;
  return !(unit->type && (unit->type->attributes & units::kAttrLanding));
}

// Calls `test` with the slots of the units with a model that the segment
// may reach (not `skip`, not a landing type), in slot order, until it
// returns true.
template <typename Test>
void ForEachUnitNearSegment(GameWorld& world, units::Unit* skip, const Vec3& from, const Vec3& to, Test&& test) {
  const uint32_t slots = uint32_t(CountUnitSlots(world));
  auto visit = [&](uint32_t i) {
    units::Unit* unit = world.unitPool[i];
    if (!RayMayStrike(unit, skip) || !SegmentMayReach(*unit, from, to)) return false;
    return test(*unit);
  };
  // While the step runs the units, the grid's units near the segment that
  // are marked as holding a model: the same slots the walk below would
  // test and reach, in the same order.
  // A short list is walked faster than the grid is asked.
  std::vector<uint32_t>& near = world.unitSearchSlots;
  if (world.unitModelSlots.size() > kGridlessModelSlots && CollectUnitsNear(world, from, to, 0.0f, &near)) {
    const std::vector<uint64_t>& marked = world.unitModelBits;
    for (uint32_t i : near) {
      if (i >= slots) break;
      if ((i >> 6) < marked.size() && (marked[i >> 6] >> (i & 63)) & 1 && visit(i)) return;
    }
  } else {
    for (uint32_t i : world.unitModelSlots) {
      if (i >= slots) break;
      if (visit(i)) return;
    }
  }
}

constexpr int kWorldRayMapFilter = kMapFilterGround | kMapFilterOthers | kMapFilterLanding;

// The nearest hit of a world cast so far: the map objects' first, then each
// unit's in slot order, a later one taken only when strictly nearer.
struct NearestHit {
  Vec3 from;
  Vec3 best{};
  float nearest = 0;
  bool found = false;

  NearestHit(GameWorld& world, Vec3 from_, Vec3 to) : from(from_) {
    Vec3 p;
    if (RayCastMapObjects(world, from, to, kWorldRayMapFilter, &p, nullptr)) Take(p);
  }
  void Take(const Vec3& p) {
    float d = platform::Vec3Length(platform::Vec3Subtract(p, from));
    if (!found || d < nearest) {
      best = p;
      nearest = d;
      found = true;
    }
  }
  int Give(Vec3* hit) const {
    if (found && hit) *hit = best;
    return found ? 1 : 0;
  }
};

}  // namespace

int CastRayAgainstWorld(GameWorld& world, units::Unit* skip, Vec3* hit, Vec3 from, Vec3 to) {
  NearestHit nearest(world, from, to);
  // This runs for every obstacle probe and ground fit: only the slots
  // marked as holding a model are read, in slot order (a unit with a model
  // is always a live one).
  ForEachUnitNearSegment(world, skip, from, to, [&](units::Unit& unit) {
    Vec3 p;
    if (unit.TestObjectHitSegment(world.graphics, &p, nullptr, from, to, 1)) nearest.Take(p);
    return false;
  });
  return nearest.Give(hit);
}

void CollectRayCandidates(GameWorld& world, units::Unit* skip, const Vec3* from, const Vec3* to, int count,
                          std::vector<RayCandidate>* candidates) {
  candidates->clear();
  if (count <= 0) return;
  // The grid is asked once, around the first segment: every point of
  // another lies within the largest difference of their ends (in x and in
  // z) of it, so a pad of that much (and a margin for its rounding)
  // gathers every unit near any of them.
  float pad = 0, span = 0, extent = 0;
  bool finite = true;
  for (int k = 0; k < count; k++) {
    for (float v : {from[k].x, from[k].y, from[k].z, to[k].x, to[k].y, to[k].z}) finite = finite && std::isfinite(v);
    pad = std::max({pad, std::fabs(from[k].x - from[0].x), std::fabs(from[k].z - from[0].z),
                    std::fabs(to[k].x - to[0].x), std::fabs(to[k].z - to[0].z)});
    span = std::max({span, std::fabs(from[k].x), std::fabs(from[k].z), std::fabs(to[k].x), std::fabs(to[k].z)});
    extent = std::max(extent, SegmentExtent(from[k], to[k]));
  }
  pad = pad * 1.001f + 1.0e-5f * span + 1.0e-6f;

  // The units the single cast would test, in slot order, each with its
  // place and reach read once for all the segments.
  const uint32_t slots = uint32_t(CountUnitSlots(world));
  auto take = [&](uint32_t i) {
    units::Unit* unit = world.unitPool[i];
    if (!RayMayStrike(unit, skip)) return;
    render::DisplayObject& object = *unit;
    RayCandidate c{unit, true, 0.0f, {}};
    c.bounded = ObjectReach(object, extent, &c.centre, &c.reach);
    candidates->push_back(c);
  };
  std::vector<uint32_t>& near = world.unitSearchSlots;
  // (The grid answers for the first segment's coordinates; the others' may
  // reach farther in y.)
  const bool filedFor = !world.unitGrid || extent <= world.unitGrid->reachExtent;
  if (finite && filedFor && world.unitModelSlots.size() > kGridlessModelSlots &&
      CollectUnitsNear(world, from[0], to[0], pad, &near)) {
    const std::vector<uint64_t>& marked = world.unitModelBits;
    for (uint32_t i : near) {
      if (i >= slots) break;
      if ((i >> 6) < marked.size() && (marked[i >> 6] >> (i & 63)) & 1) take(i);
    }
  } else {
    for (uint32_t i : world.unitModelSlots) {
      if (i >= slots) break;
      take(i);
    }
  }
}

int CastRayAmong(GameWorld& world, const std::vector<RayCandidate>& candidates, Vec3* hit, Vec3 from, Vec3 to) {
  NearestHit nearest(world, from, to);
  for (const RayCandidate& c : candidates) {
    if (c.bounded && !SegmentMayReachCentre(c.reach, c.centre, from, to)) continue;
    Vec3 p;
    if (c.unit->TestObjectHitSegment(world.graphics, &p, nullptr, from, to, 1)) nearest.Take(p);
  }
  return nearest.Give(hit);
}

bool SegmentHitsWorld(GameWorld& world, units::Unit* skip, Vec3 from, Vec3 to) {
  Vec3 p;
  if (RayCastMapObjects(world, from, to, kWorldRayMapFilter, &p, nullptr)) return true;
  bool found = false;
  ForEachUnitNearSegment(world, skip, from, to, [&](units::Unit& unit) {
    found = unit.TestObjectHitSegment(world.graphics, nullptr, nullptr, from, to, 1) != 0;
    return found;
  });
  return found;
}

}  // namespace world
