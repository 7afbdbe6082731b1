// render_object.cpp -- display objects: life cycle, content and surface
// shapes, placement, the parent and child links, matrices, points and
// bounds.
//
// Index
//  [SECTION] Life cycle and content
//  [SECTION] Surface shapes
//  [SECTION] Placement
//  [SECTION] Hierarchy
//  [SECTION] Matrices and points
//  [SECTION] Bounds

#include <cmath>
#include <cstring>
#include <new>

#include "render/render_local.h"

namespace render {

using namespace platform;
using core::Sjis;

namespace {

// More vertices than any surface may ask for (a disc's count comes from
// scripts): past it the request is cut, not allocated.
constexpr int kMaxSurfaceVertices = 65536;

// Bit 0 of c picks x, bit 1 picks y and bit 2 picks z from hi or lo. Counting c from 0 to 7 gives
// all eight corners of the box. For example, c = 5 (binary 101) gives (hi.x, lo.y, hi.z).
Vec3 Corner(const Vec3& lo, const Vec3& hi, int c) {
  return {(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z};
}

}  // namespace

// [SECTION] Life cycle and content

DisplayObject::DisplayObject() {
  // These fields are set before InitObject on purpose: it frees vertices unless they point at the
  // inline array, and it clears containers when non-null. Uninitialised values here would be freed
  // or written through.
  parent = firstChild = nextSibling = nullptr;
  vertices = inlineVertices;
  containers = nullptr;
  containerCapacity = 0;
  InitObject();
}

DisplayObject::~DisplayObject() {
  DestroyObject();
  delete[] containers;
}

// Resets every field to the state of a new object. The container table keeps its capacity and is
// only zeroed, so a pooled object reuses its memory.
void DisplayObject::InitObject() {
  // A heap array left by a shape is given back here too, so re-initialising
  // a pooled object never leaks it.
  if (vertices != inlineVertices) delete[] vertices;
  vertexCount = 4;
  vertices = inlineVertices;
  std::memset(static_cast<void*>(inlineVertices), 0, sizeof inlineVertices);
  matricesValid = inverseValid = cacheStored = cachedInverseValid = boundsValid = worldBoxValid = rotationValid = 0;
  modelBoundsOf = nullptr;
  modelBoundsSerial = 0;
  modelBoundsRadius = 0;
  counter = 0;
  // Leaves the old parent's child list before the pose is cleared, so no parent keeps this object
  // in its list.
  SetObjectParent(nullptr);
  model = nullptr;
  surface = nullptr;
  flags = 0;
  surfaceShape = 0;
  scale = {1, 1, 1};
  SetObjectPosition(0, 0, 0);
  SetObjectAngles(0, 0, 0);
  SetObjectPivot(0, 0, 0);
  shown = 0;
  if (containers)
    std::memset(static_cast<void*>(containers), 0, sizeof(ObjectContainerRecord) * size_t(containerCapacity));
  hitBoxMin = hitBoxMax = boxMin = boxMax = {0, 0, 0};
  worldBoxMin = worldBoxMax = {0, 0, 0};
  radius = 0;
  glareRate = 0;
  color[0] = color[1] = color[2] = color[3] = 1.0f;
  text = nullptr;
  textBuffer[0] = 0;
  localMatrix = frameMatrix = inverseWorld = cachedWorld = cachedInverseWorld = MatrixIdentity();
}

// Reuses the object in place through InitObject, rather than freeing its memory.
void DisplayObject::ReleaseObject() { InitObject(); }

// The table only grows. For example, with capacity 8 and a model needing 12, a new table of 12 is
// made. The first 8 records are copied over, and the last 4 stay value-initialised (zeroed). A
// need at or below the capacity returns the current table untouched.
ObjectContainerRecord* DisplayObject::ContainerTableFor(const CMesh& m) {
  const int need = m.RecordTableSize();
  if (containers && containerCapacity >= need) return containers;
  // With nothrow, a failed allocation gives null instead of throwing, and the code below handles
  // that case.
  ObjectContainerRecord* grown = new (std::nothrow) ObjectContainerRecord[size_t(need)]();
  if (containers) {
    // The records past the new model's own stay what they were, as in a
    // table that never had to grow.
    if (grown)
      std::memcpy(static_cast<void*>(grown), containers, sizeof(ObjectContainerRecord) * size_t(containerCapacity));
    // No model may keep bounds cached for the address given back.
    if (model && model->boundsRecords == containers) model->boundsRecords = kNoBoundsRecords;
    delete[] containers;
  }
  // Without memory no table is left: readers take the model's records.
  containers = grown;
  // Capacity is kept at 0 whenever containers is null, so later capacity checks never trust a
  // table that does not exist.
  containerCapacity = grown ? need : 0;
  return containers;
}

// Passing null hides the object and keeps its table for a later model.
void DisplayObject::SetObjectModel(CMesh* m) {
  // The records of the object's own pose (made ready while `model` is still
  // the one before). Without memory the object shows the model's own pose.
  if (m)
    if (ObjectContainerRecord* table = ContainerTableFor(*m)) m->CopyMeshRecords(table, containerCapacity);
  model = m;
  if (m) {
    shown = 1;
    // Clearing the model's cached records and bumping poseSerial makes every object's
    // GetObjectModelBounds, which compares the serial, rebuild its bounds.
    m->boundsRecords = kNoBoundsRecords;
    m->poseSerial++;
    inverseValid = matricesValid = worldBoxValid = boundsValid = 0;
  } else {
    shown = 0;
  }
}

// Returns the visibility held before the call. A holder of null clears the shape and returns 0
// without touching the vertices.
int DisplayObject::SetObjectSurface(GraphicsSystem& gs, TextureHolder* holder, uint32_t shape, int count) {
  surface = holder;
  if (!holder) {
    surfaceShape = 0;
    return 0;
  }
  surfaceShape = shape;
  // A count of zero or less keeps the current vertexCount. Larger counts are clamped, so 100000
  // becomes 65536.
  if (count > 0) vertexCount = count < kMaxSurfaceVertices ? count : kMaxSurfaceVertices;
  BuildSurfaceGeometry(gs, 0, 0, float(holder->width), float(holder->height));
  for (int i = 0; i < vertexCount; i++) {
    SurfaceVertex& v = vertices[i];
    // Holders that use an effect read the float colour channels. Otherwise the packed diffuse
    // value is set to opaque white.
    if (holder->HolderUsesEffect) v.r = v.g = v.b = v.a = 1.0f;
    else v.diffuse = 0xFFFFFFFFu;
  }
  int previous = shown;
  shown = 1;
  flags = kObjectSprite3D;
  return previous;
}

// Unlike SetObjectSurface, this sets shape 0 and leaves vertexCount alone. It resets only the
// first four vertices to depth 0 and opaque white.
int DisplayObject::SetObjectTexture(GraphicsSystem& gs, TextureHolder* holder) {
  surface = holder;
  surfaceShape = 0;
  if (!holder) return 0;
  for (int i = 0; i < 4; i++) {
    vertices[i].z = 0;
    vertices[i].diffuse = 0xFFFFFFFFu;
    vertices[i].r = vertices[i].g = vertices[i].b = vertices[i].a = 1.0f;
  }
  BuildSurfaceGeometry(gs, 0, 0, float(holder->width), float(holder->height));
  shown = 1;
  return 1;
}

// Vertices 0 and 2 are opposite quad corners, so their texture coordinates scaled by the texture
// size give the source rectangle. For example, width 256 and u = 0.25 give x0 = 64. Each output
// pointer may be null.
int DisplayObject::GetObjectSurfacePixelRect(float* x0, float* y0, float* x1, float* y1) const {
  if (!surface) return 0;
  float w = float(surface->width), h = float(surface->height);
  if (x0) *x0 = w * vertices[0].u;
  if (y0) *y0 = h * vertices[0].v;
  if (x1) *x1 = w * vertices[2].u;
  if (y1) *y1 = h * vertices[2].v;
  return 1;
}

bool DisplayObject::GetObjectVertex(int n, SurfaceVertex* out) const {
  // On an out-of-range index, out is left unchanged.
  if (n < 0 || n >= vertexCount) return false;
  *out = vertices[n];
  return true;
}

bool DisplayObject::SetObjectVertex(int n, const SurfaceVertex& vertex) {
  if (n < 0 || n >= vertexCount) return false;
  vertices[n] = vertex;
  return true;
}

// Returns the previous text pointer. With memmove, the new text may overlap textBuffer itself. At
// most 255 bytes are copied and then terminated, so the object owns its copy.
const char* DisplayObject::SetObjectText(const char* newText) {
  const char* previous = text;
  if (!newText) {
    text = nullptr;
    return previous;
  }
  size_t n = strnlen(newText, 255);
  std::memmove(textBuffer, newText, n);
  textBuffer[n] = 0;
  text = textBuffer;
  return previous;
}

int DisplayObject::SetObjectAnimation(const char* frameName, const char* set0, float time0, const char* set1,
                                      float time1, float weight) {
  if (!model) return 0;
  // The model may have been loaded anew with more containers since it was
  // set: the table grows first, so the pose never lands past its end.
  ObjectContainerRecord* table = containers ? ContainerTableFor(*model) : nullptr;
  int r = model->SetMeshAnimation(table, frameName, set0, time0, set1, time1, weight);
  // A new pose changes the box, radius and matrices derived from it, so all of them are rebuilt on
  // next use.
  inverseValid = matricesValid = worldBoxValid = boundsValid = 0;
  return r;
}

// [SECTION] Surface shapes

int DisplayObject::BuildSurfaceGeometry(GraphicsSystem& gs, float x0, float y0, float x1, float y1) {
  // Arguments are a pixel rectangle of the texture. Texture coordinates divide it by the texture
  // size. For example, width 256 with x0 = 0 and x1 = 128 gives u from 0 to 0.5. A size of 0 is
  // treated as 1 so the division stays finite.
  if (!surface) return 0;
  float width = surface->width > 0 ? float(surface->width) : 1.0f;
  float height = surface->height > 0 ? float(surface->height) : 1.0f;
  float tu0 = x0 / width, tv0 = y0 / height, tu1 = x1 / width, tv1 = y1 / height;
  float w = x1 - x0, h = y1 - y0;
  // Quad corners run top-left, top-right, bottom-right, bottom-left in texture space.
  // AlignObjectSurface and GetObjectSurfacePixelRect rely on this order.
  const float tu[4] = {tu0, tu1, tu1, tu0}, tv[4] = {tv0, tv0, tv1, tv1};
  // The heap array for shapes of more than four vertices.
  auto ensure = [&](int count, bool keepWhenSameSize) {
    // Any request of four or fewer returns to the inline array and resets vertexCount to 4,
    // dropping a larger heap array.
    if (count <= 4) {
      if (vertices != inlineVertices) delete[] vertices;
      vertices = inlineVertices;
      vertexCount = 4;
      return;
    }
    // keepWhenSameSize skips reallocation when the heap array already has this size, so fixed-size
    // shapes rebuilt in place keep vertex colours.
    if (keepWhenSameSize && vertices != inlineVertices && vertexCount == count) return;
    if (vertices != inlineVertices) delete[] vertices;
    // The new array is value-initialised, so every vertex starts zeroed, colours included.
    vertices = new SurfaceVertex[size_t(count)]();
    vertexCount = count;
  };
  auto quad = [&](const float (*pos)[3]) {
    ensure(4, false);
    for (int i = 0; i < 4; i++) {
      vertices[i].x = pos[i][0];
      vertices[i].y = pos[i][1];
      vertices[i].z = pos[i][2];
      vertices[i].u = tu[i];
      vertices[i].v = tv[i];
    }
  };
  auto setVertex = [&](int i, float x, float y, float z, float u, float v) {
    vertices[i].x = x;
    vertices[i].y = y;
    vertices[i].z = z;
    vertices[i].u = u;
    vertices[i].v = v;
  };
  switch (surfaceShape) {
    case kSurfaceQuad2D:
    case kSurfaceSprite: {
      // The quad spans w by h pixels of the source rectangle, with vertex 0 at the origin.
      const float p[4][3] = {{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}};
      quad(p);
      break;
    }
    case kSurfaceCentredSprite: {
      const float p[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
      quad(p);
      // The centred unit quad is stored as the plain sprite shape, so a later rebuild gives the
      // pixel-sized quad at the origin.
      surfaceShape = kSurfaceSprite;
      break;
    }
    case kSurfaceQuadXZ: {
      const float p[4][3] = {{0, 0, 0}, {w, 0, 0}, {w, 0, h}, {0, 0, h}};
      quad(p);
      break;
    }
    case kSurfaceCentredXZ: {
      const float p[4][3] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
      quad(p);
      surfaceShape = kSurfaceQuadXZ;
      break;
    }
    case kSurfaceQuadYZ: {
      const float p[4][3] = {{0, 0, 0}, {0, w, 0}, {0, w, h}, {0, 0, h}};
      quad(p);
      break;
    }
    case kSurfaceCentredYZ: {
      const float p[4][3] = {{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}};
      quad(p);
      surfaceShape = kSurfaceQuadYZ;
      break;
    }
    case kSurfaceDisc: {
      // The disc uses the vertexCount already set, for example by SetObjectSurface's count. Vertex
      // 0 sits at angle 0, and the rest alternate between +a and -a. For example, with n = 6,
      // vertices 1 and 2 sit at ±60 degrees.
      int n = vertexCount;
      ensure(n, false);
      setVertex(0, 1, 0, 0, 1, 0);
      for (int i = 1; i < n; i += 2) {
        float a = 2.0f * kPi * float(i) / float(n);
        setVertex(i, std::cos(a), std::sin(a), 0, std::cos(a), std::sin(a));
        if (i + 1 < n) setVertex(i + 1, std::cos(-a), std::sin(-a), 0, std::cos(-a), std::sin(-a));
      }
      break;
    }
    case kSurfaceCube:
      // This shape only logs a message. The vertex array and count stay as they were.
      Logf(gs.log, core::kLogInfo, "%s", Sjis("Error:SURFACE_6(正六面体)サーフェイスは現在未実装。\n"));
      break;
    case kSurfaceOctahedron: {
      // Twelve vertices: the top apex (0), the square ring closed back to its first corner (1 to
      // 5), the bottom apex (6) and the same ring reversed (7 to 11).
      ensure(12, true);
      // Texture edges 0 and 1 are moved one 256th inwards (1/256 and 255/256).
      auto tc = [](float t) { return t == 0 ? 1.0f / 256.0f : t == 1 ? 0.99609375f : t; };
      const float ring[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
      const float ringUv[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
      setVertex(0, 0, 1, 0, 0.5f, 0.5f);
      for (int i = 0; i < 5; i++) setVertex(1 + i, ring[i][0], 0, ring[i][1], tc(ringUv[i][0]), tc(ringUv[i][1]));
      setVertex(6, 0, -1, 0, 0, 0);
      for (int i = 0; i < 5; i++) setVertex(7 + i, ring[4 - i][0], 0, ring[4 - i][1], 0, 0);
      break;
    }
    case kSurfaceDoubleCone:
    case kSurfaceCone: {
      bool both = surfaceShape == kSurfaceDoubleCone;
      // A cone has 130 vertices: its apex plus 129 ring points, because k runs from 0 to 128 and
      // the first and last points coincide to close the ring. The double cone adds a lower apex at
      // 130 and the same ring reversed at 131 to 259.
      ensure(both ? 260 : 130, true);
      setVertex(0, 0, 1, 0, 0.5f, 0.5f);
      for (int k = 0; k <= 128; k++) {
        float a = float(k) * 2.0f * kPi / 128.0f;
        setVertex(1 + k, std::cos(a), 0, -std::sin(a), (std::cos(a) + 1) * 0.5f, (std::sin(a) + 1) * 0.5f);
      }
      if (both) {
        setVertex(130, 0, -1, 0, 0.5f, 0.5f);
        // The mirrored copy reverses the ring order for the lower half.
        for (int k = 0; k <= 128; k++) vertices[131 + k] = vertices[1 + 128 - k];
        vertices[130].x = vertices[130].z = 0;
      }
      break;
    }
    case kSurfaceCross: {
      ensure(8, true);
      const float p[8][3] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1},
                             {0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}};
      // Two crossed squares, one in the XZ plane and one in the YZ plane. i & 3 gives both squares
      // the same four texture corners.
      for (int i = 0; i < 8; i++) setVertex(i, p[i][0], p[i][1], p[i][2], tu[i & 3], tv[i & 3]);
      break;
    }
    case kSurfaceLensLeft:
    case kSurfaceLensRight: {
      // There are 16 strips, 17 steps per strip and 2 vertices per step (the strip's two edges),
      // which gives 16 × 17 × 2 = 544 vertices in strip order.
      ensure(544, true);
      // The sign of c shifts the warp centre left or right, depending on which lens shape is
      // chosen.
      float c = surfaceShape == kSurfaceLensLeft ? -0.14f : 0.14f;
      int i = 0;
      for (int s = 0; s < 16; s++) {
        float u = -1.0f + 0.125f * float(s);
        for (int j = 0; j <= 16; j++) {
          float t = -1.0f + 0.125f * float(j);
          for (float uu : {u, u + 0.125f}) {
            float xp = 0.8f * t - c;
            float r = std::sqrt(xp * xp + uu * uu);
            float k = (8.0f / (r + 8.0f)) / 0.925f;
            setVertex(i++, xp * k * k + c, uu * k * k, 0, 0.5f * t + 0.5f, 0.5f * uu + 0.5f);
          }
        }
      }
      break;
    }
    default: break;  // shapes 8, 9, 14, 15 and past 18 build nothing
  }
  // Reapplying the same scale refreshes the radius from the new vertices and marks the matrices
  // and bounds stale.
  SetObjectScale(scale.x, scale.y, scale.z);
  return 1;
}

// Chooses the pivot from the alignment flags and returns it. Right wins over left and bottom over
// top; with neither flag set, the axis is centred. The size comes from the texture-coordinate
// span. For example, width 256 with u from 0 to 0.5 gives pw = 128, so the centred pivot x is 64.
Vec3 DisplayObject::AlignObjectSurface(uint32_t alignFlags) {
  if (!surface) return {0, 0, 0};
  float pw = (vertices[1].u - vertices[0].u) * float(surface->width);
  float ph = (vertices[3].v - vertices[0].v) * float(surface->height);
  float hx = (alignFlags & kAlignRight) ? pw : (alignFlags & kAlignLeft) ? 0 : pw / 2;
  float vy = (alignFlags & kAlignBottom) ? ph : (alignFlags & kAlignTop) ? 0 : ph / 2;
  Vec3 p;
  // The second pivot coordinate goes on the axis the flat shape lies in: z for XZ quads, and y and
  // z for YZ quads.
  if (surfaceShape == kSurfaceQuadXZ) p = {hx, 0, vy};
  else if (surfaceShape == kSurfaceQuadYZ) p = {0, hx, vy};
  else p = {hx, vy, 0};
  SetObjectPivot(p.x, p.y, p.z);
  return p;
}

// [SECTION] Placement

void DisplayObject::SetObjectScale(float x, float y, float z) {
  scale = {x, y, z};
  if (surface) {
    Vec3 d = {vertices[2].x - vertices[0].x, vertices[2].y - vertices[0].y, vertices[2].z - vertices[0].z};
    // The radius is the scale's length times the quad diagonal from vertex 0 to vertex 2, plus
    // one.
    radius = Vec3Length(scale) * (Vec3Length(d) + 1.0f);
  }
  inverseValid = matricesValid = worldBoxValid = boundsValid = 0;
}

void DisplayObject::SetObjectPivot(float x, float y, float z) {
  // The pivot is stored negated, because UpdateObjectMatrices adds it as an offset that moves the
  // pivot point to the origin.
  storedPivot = {-x, -y, -z};
  inverseValid = matricesValid = worldBoxValid = boundsValid = 0;
}

void DisplayObject::SetObjectLookAt(const Vec3& direction, const Vec3* up) {
  Vec3 a;
  core::AnglesFromDirection(&a, direction, up);
  SetObjectAngles(a.x, a.y, a.z);
}

// A negative component keeps its current value, so (-1, -1, -1, 0.5) changes only alpha. Values
// above 1 are clamped to 1. When nothing changes, the vertex colours are left untouched.
void DisplayObject::SetObjectColor(float r, float g, float b, float a) {
  float in[4] = {r, g, b, a}, next[4];
  for (int i = 0; i < 4; i++) next[i] = in[i] < 0 ? color[i] : in[i];
  if (next[0] == color[0] && next[1] == color[1] && next[2] == color[2] && next[3] == color[3]) return;
  for (int i = 0; i < 4; i++) color[i] = next[i] > 1 ? 1 : next[i];
  if (surface && !surface->HolderUsesEffect) {
    // Each channel is truncated to a byte, so 0.5 becomes 127.
    uint32_t argb = uint32_t(color[3] * 255) << 24 | uint32_t(color[0] * 255) << 16 | uint32_t(color[1] * 255) << 8 |
                    uint32_t(color[2] * 255);
    for (int i = 0; i < vertexCount; i++) vertices[i].diffuse = argb;
  }
}

float DisplayObject::SetObjectGlareRate(float rate) {
  float previous = glareRate;
  glareRate = rate;
  return previous;
}

int DisplayObject::SetObjectVisible(int on) {
  int previous = shown;
  shown = on;
  return previous;
}

// The scale is returned by value and also written to copy when copy is non-null.
Vec3 DisplayObject::GetObjectScale(Vec3* copy) const {
  if (copy) *copy = scale;
  return scale;
}

void DisplayObject::GetObjectColor(float* out) const {
  if (out) std::memcpy(out, color, sizeof color);
}

// Returns 0 when this object or any ancestor is hidden.
int DisplayObject::IsObjectShown() const {
  // An iterative walk: the chain may be long and the answer is an AND.
  for (const DisplayObject* o = this; o; o = o->parent)
    if (!o->shown) return 0;
  return 1;
}

// [SECTION] Hierarchy

bool DisplayObject::IsObjectDescendant(const DisplayObject* object, const DisplayObject* other) {
  // The walk starts at object's parent, so an object never counts as its own descendant. The
  // result is true only when other is a strict ancestor of object.
  if (!other || !object) return false;
  for (const DisplayObject* o = object->parent; o; o = o->parent)
    if (o == other) return true;
  return false;
}

void DisplayObject::SetObjectParent(DisplayObject* newParent) {
  // Setting the same parent returns at once, so the object keeps its place among its siblings.
  if (newParent == this || newParent == parent) return;
  // The world box and inverse depend on the parent chain. The local matrices do not, so
  // matricesValid is left alone.
  boundsValid = worldBoxValid = inverseValid = 0;
  if (parent) {
    if (parent->firstChild == this) {
      parent->firstChild = nextSibling;
    } else {
      for (DisplayObject* s = parent->firstChild; s; s = s->nextSibling)
        if (s->nextSibling == this) {
          s->nextSibling = nextSibling;
          break;
        }
    }
    nextSibling = nullptr;
  }
  if (!newParent) {
    parent = nullptr;
    return;
  }
  // A cycle is refused: the object stays detached (it has already left its
  // old parent), so no list ever names it without its parent field agreeing.
  if (IsObjectDescendant(newParent, this)) {
    parent = nullptr;
    return;
  }
  if (!newParent->firstChild) {
    newParent->firstChild = this;
  } else {
    // New children are appended at the end of the list, which keeps child order equal to attach
    // order.
    DisplayObject* last = newParent->firstChild;
    while (last->nextSibling) last = last->nextSibling;
    last->nextSibling = this;
  }
  parent = newParent;
}

// [SECTION] Matrices and points

void DisplayObject::UpdateObjectRotation() const {
  // Yaw and pitch are negated before building the rotation. The rows are cached for
  // GetObjectFront, GetObjectUp and UpdateObjectMatrices.
  Matrix r = MatrixRotationYawPitchRoll(-angles.y, -angles.x, angles.z);
  for (int i = 0; i < 3; i++) rotationRows[i] = {r.m[i][0], r.m[i][1], r.m[i][2]};
  rotationValid = 1;
}

void DisplayObject::UpdateObjectMatrices() {
  if (!rotationValid) UpdateObjectRotation();
  // S x R x T written out: the rotation rows scaled, the position below.
  const float rowScale[3] = {scale.x, scale.y, scale.z};
  Matrix f = MatrixIdentity();
  for (int i = 0; i < 3; i++) {
    f.m[i][0] = rotationRows[i].x * rowScale[i];
    f.m[i][1] = rotationRows[i].y * rowScale[i];
    f.m[i][2] = rotationRows[i].z * rowScale[i];
  }
  f.m[3][0] = position.x;
  f.m[3][1] = position.y;
  f.m[3][2] = position.z;
  frameMatrix = f;
  // T(storedPivot) x F: the pivot row turned by F and added to F's position.
  localMatrix = f;
  // Only the rotation and scale of F act on the pivot, because TransformNormal ignores
  // translation. The pivot therefore scales and turns with the object.
  Vec3 p = Vec3TransformNormal(storedPivot, f);
  localMatrix.m[3][0] += p.x;
  localMatrix.m[3][1] += p.y;
  localMatrix.m[3][2] += p.z;
  matricesValid = 1;
}

Matrix DisplayObject::GetObjectFrameMatrix(Matrix* out) {
  if (!matricesValid) UpdateObjectMatrices();
  // The frame is composed up the chain without any pivot, so a parent's pivot moves only the
  // parent's own geometry, never its children.
  Matrix m = parent ? MatrixMultiply(frameMatrix, parent->GetObjectFrameMatrix()) : frameMatrix;
  if (out) *out = m;
  return m;
}

Matrix DisplayObject::GetObjectWorldMatrix(Matrix* out) {
  if (!matricesValid) UpdateObjectMatrices();
  // The world matrix is this object's pivoted local matrix times the parent's unpivoted frame
  // chain.
  Matrix m = parent ? MatrixMultiply(localMatrix, parent->GetObjectFrameMatrix()) : localMatrix;
  if (out) *out = m;
  return m;
}

// The offset is added to the final translation in world space, after every rotation and scale.
Matrix DisplayObject::GetObjectWorldMatrixOffset(Matrix* out, float x, float y, float z) {
  Matrix m = GetObjectWorldMatrix();
  m.m[3][0] += x;
  m.m[3][1] += y;
  m.m[3][2] += z;
  if (out) *out = m;
  return m;
}

Matrix DisplayObject::GetObjectInverseWorld(Matrix* out) {
  // Ancestors changing do not clear this object's inverseValid, so the current world matrix is
  // compared bit for bit with the one last inverted.
  if (parent) {
    // The inverse is a function of the matrix alone, so equal bits give
    // the inverse a fresh expansion would, the singular identity included.
    Matrix w = GetObjectWorldMatrix();
    if (!inverseValid || std::memcmp(&w, &inverseSource, sizeof w) != 0) {
      // A singular world matrix, such as one with a zero scale, falls back to the identity.
      if (!MatrixInverse(&inverseWorld, nullptr, w)) inverseWorld = MatrixIdentity();
      inverseSource = w;
      inverseValid = 1;
    }
  } else if (!inverseValid) {
    // With no parent, the world matrix changes only through this object's own setters, and those
    // shown clear inverseValid.
    Matrix w = GetObjectWorldMatrix();
    if (!MatrixInverse(&inverseWorld, nullptr, w)) inverseWorld = MatrixIdentity();
    inverseValid = 1;
  }
  if (out) *out = inverseWorld;
  return inverseWorld;
}

Vec3 DisplayObject::TransformPointToWorld(const Vec3& p) { return Vec3TransformCoord(p, GetObjectWorldMatrix()); }

Vec3 DisplayObject::TransformPointToLocal(const Vec3& p) { return Vec3TransformCoord(p, GetObjectInverseWorld()); }

Vec3 DisplayObject::TransformPointByCachedWorld(const Vec3& p) const { return Vec3TransformCoord(p, cachedWorld); }

// Uses the parent's full world matrix, pivot included.
Vec3 DisplayObject::TransformPointByParent(const Vec3& p) const { return Vec3TransformCoord(p, parent->GetObjectWorldMatrix()); }

// The front and up of the angles are the rotation's third and second rows
// (core::DirectionFromAngles spells out the same products).
Vec3 DisplayObject::GetObjectFront(Vec3* copy) const {
  if (!rotationValid) UpdateObjectRotation();
  if (copy) *copy = rotationRows[2];
  return rotationRows[2];
}

Vec3 DisplayObject::GetObjectUp(Vec3* copy) const {
  if (!rotationValid) UpdateObjectRotation();
  if (copy) *copy = rotationRows[1];
  return rotationRows[1];
}

Vec3 DisplayObject::GetObjectWorldFront(Vec3* copy) {
  // With a parent, the local z axis is carried through the whole chain and normalised. Without
  // one, the rotation row is used directly, ignoring this object's own scale.
  Vec3 f = parent ? Vec3Normalize(Vec3Subtract(TransformPointToWorld({0, 0, 1}), TransformPointToWorld({0, 0, 0})))
                  : GetObjectFront();
  if (copy) *copy = f;
  return f;
}

Vec3 DisplayObject::GetObjectWorldUp(Vec3* copy) {
  Vec3 u = parent ? Vec3Normalize(Vec3Subtract(TransformPointToWorld({0, 1, 0}), TransformPointToWorld({0, 0, 0})))
                  : GetObjectUp();
  if (copy) *copy = u;
  return u;
}

void DisplayObject::CacheObjectWorld() {
  // Stores a snapshot of the world matrix. Its inverse is rebuilt lazily in GetCachedInverseWorld.
  cachedWorld = GetObjectWorldMatrix();
  cacheStored = 1;
  cachedInverseValid = 0;
}

const Matrix& DisplayObject::GetCachedInverseWorld() {
  // The object's own inverse at the time of keeping would be the same
  // function of the same matrix.
  if (!cachedInverseValid) {
    if (!MatrixInverse(&cachedInverseWorld, nullptr, cachedWorld)) cachedInverseWorld = MatrixIdentity();
    cachedInverseValid = 1;
  }
  return cachedInverseWorld;
}

// Returns how far the world point p has moved since the snapshot, if it were fixed to the object.
// For example, with the object at x = 0 when cached and at x = 2 now, p = (5, 0, 0) maps to local
// x = 3. The cache maps that back to 3, so the motion is (2, 0, 0).
Vec3 DisplayObject::GetObjectPointMotion(const Vec3& p) {
  Vec3 q = TransformPointByCachedWorld(TransformPointToLocal(p));
  return Vec3Subtract(p, q);
}

// [SECTION] Bounds

void DisplayObject::UpdateObjectBounds() {
  // Without a model, the previous box and radius stay unchanged.
  if (boundsValid || !model) return;
  // Start values of ±1000000 make the first corner replace them. A model with no containers leaves
  // them in place.
  boxMin = {1000000, 1000000, 1000000};
  boxMax = {-1000000, -1000000, -1000000};
  radius = 0;
  // Here the pivot comes after the scale.
  Matrix sp = MatrixScaling(scale.x, scale.y, scale.z);
  sp.m[3][0] = storedPivot.x;
  sp.m[3][1] = storedPivot.y;
  sp.m[3][2] = storedPivot.z;
  // The object's own posed table is preferred, with the model's records used when the object has
  // none.
  const ObjectContainerRecord* table = containers ? containers : model->records;
  for (int n = 0; n < model->containerCount && n < kMeshMaxContainers; n++) {
    const ObjectContainerRecord& r = table[n];
    // Each container's box corners pass through its combined matrix, then through the object's
    // scale and pivot. The radius is the farthest transformed corner from the origin.
    Matrix m = MatrixMultiply(r.combined, sp);
    for (int c = 0; c < 8; c++) {
      Vec3 p = Vec3TransformCoord(Corner(r.boxMin, r.boxMax, c), m);
      radius = std::fmax(radius, Vec3Length(p));
      boxMin = {std::fmin(boxMin.x, p.x), std::fmin(boxMin.y, p.y), std::fmin(boxMin.z, p.z)};
      boxMax = {std::fmax(boxMax.x, p.x), std::fmax(boxMax.y, p.y), std::fmax(boxMax.z, p.z)};
    }
  }
  boundsValid = 1;
}

float DisplayObject::GetObjectRadius(float* out) {
  UpdateObjectBounds();
  if (out) *out = radius;
  return radius;
}

// Both outMax and outMax2 receive the maximum corner, which is also the return value.
Vec3 DisplayObject::GetObjectBox(Vec3* outMax, Vec3* outMin, Vec3* outMax2) {
  UpdateObjectBounds();
  if (outMax) *outMax = boxMax;
  if (outMin) *outMin = boxMin;
  if (outMax2) *outMax2 = boxMax;
  return boxMax;
}

void DisplayObject::GetObjectModelBounds(Vec3* outMax, Vec3* outMin) {
  // Objects sharing a model each have their own table, and the model keeps
  // the bounds of one table only: asked in turn, it would build them anew
  // for every object every time.
  if (modelBoundsOf != model || modelBoundsSerial != model->poseSerial) {
    // Passes the object's own table, so bounds reflect this object's pose rather than the model's
    // shared one.
    model->GetMeshBounds(&modelBoundsMax, &modelBoundsMin, nullptr, containers);
    modelBoundsRadius = model->boundsRadius;
    modelBoundsOf = model;
    modelBoundsSerial = model->poseSerial;
  }
  if (outMax) *outMax = modelBoundsMax;
  if (outMin) *outMin = modelBoundsMin;
}

// Builds an axis-aligned world box from the eight model-bound corners taken through the world
// matrix. Without a model, the last stored world box is returned as is.
Vec3 DisplayObject::GetObjectWorldBounds(Vec3* outMax, Vec3* outMin, Vec3* outMax2) {
  if (model && !worldBoxValid) {
    Vec3 lo, hi;
    GetObjectModelBounds(&hi, &lo);
    // The start values are the largest finite float, so the first corner always replaces them.
    worldBoxMin = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    worldBoxMax = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    Matrix w = GetObjectWorldMatrix();
    for (int c = 0; c < 8; c++) {
      Vec3 p = Vec3TransformCoord(Corner(lo, hi, c), w);
      worldBoxMin = {std::fmin(worldBoxMin.x, p.x), std::fmin(worldBoxMin.y, p.y), std::fmin(worldBoxMin.z, p.z)};
      worldBoxMax = {std::fmax(worldBoxMax.x, p.x), std::fmax(worldBoxMax.y, p.y), std::fmax(worldBoxMax.z, p.z)};
    }
    worldBoxValid = 1;
  }
  if (outMax) *outMax = worldBoxMax;
  if (outMin) *outMin = worldBoxMin;
  if (outMax2) *outMax2 = worldBoxMax;
  return worldBoxMax;
}

}  // namespace render
