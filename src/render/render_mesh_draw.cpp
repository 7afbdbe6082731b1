// render_mesh_draw.cpp -- drawing a CMesh: pass choice by the render
// target's kind, the five texture layers, plain and skinned containers on
// the effect path and the fixed-function path.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "render/render_local.h"

namespace render {

using namespace platform;

namespace {

// Meshes of more faces are not searched face by face for one nearer than
// the fog's end: they are lit whatever their distance unless their box
// lies past it.
constexpr int kMaxFogTestFaces = 1024;

// A mesh's distinct positions and its faces' corners among them (see
// MeshBuffer::corners), for a mesh of faces few enough to be searched.
void TakeCorners(MeshBuffer* mesh) {
  mesh->corners.clear();
  mesh->faceCorners.clear();
  mesh->cornersBad = false;
  if (mesh->FaceCount() > kMaxFogTestFaces) return;
  const int count = mesh->VertexCount();
  // Alike by their bits: a position placed once answers as each copy would.
  struct Bits {
    uint32_t x, y, z;
    bool operator==(const Bits&) const = default;
  };
  struct Hash {
    size_t operator()(const Bits& b) const {
      return size_t(b.x) * 0x9E3779B1u ^ size_t(b.y) * 0x85EBCA77u ^ size_t(b.z) * 0xC2B2AE3Du;
    }
  };
  std::unordered_map<Bits, uint16_t, Hash> seen;
  std::vector<uint16_t> cornerOf(static_cast<size_t>(count));
  for (int v = 0; v < count; v++) {
    const Vec3 p = mesh->Position(v);
    Bits b;
    std::memcpy(&b, &p, sizeof b);
    auto [at, added] = seen.try_emplace(b, uint16_t(mesh->corners.size()));
    if (added) mesh->corners.push_back(p);
    cornerOf[size_t(v)] = at->second;
  }
  const size_t corners = size_t(mesh->FaceCount()) * 3;
  mesh->faceCorners.resize(corners);
  for (size_t i = 0; i < corners; i++) {
    const uint16_t v = mesh->indices[i];
    if (v >= count) {
      mesh->cornersBad = true;
      return;
    }
    mesh->faceCorners[i] = cornerOf[v];
  }
}

// Sends a mesh's tables to the device when they are new or changed.
bool UploadMesh(GraphicsSystem& gs, MeshBuffer* mesh) {
  const GfxApi& g = gs.Gfx();
  if ((mesh->vb || mesh->ib) && (mesh->owner != &gs || mesh->device != gs.GetDevice())) {
    // Made on another device (or one that is gone): let those go.
    const GfxApi& old = mesh->owner ? mesh->owner->Gfx() : g;
    if (mesh->vb) old.ReleaseBuffer(mesh->vb);
    if (mesh->ib) old.ReleaseBuffer(mesh->ib);
    mesh->vb = mesh->ib = nullptr;
  }
  if (!mesh->vb || !mesh->ib) {
    if (mesh->vertices.empty() || mesh->indices.empty()) return false;
    if (g.CreateVertexBuffer(gs.GetDevice(), int(mesh->vertices.size()), &mesh->vb) != 0) return false;
    if (g.CreateIndexBuffer(gs.GetDevice(), int(mesh->indices.size() * 2), &mesh->ib) != 0) {
      g.ReleaseBuffer(mesh->vb);
      mesh->vb = nullptr;
      return false;
    }
    mesh->owner = &gs;
    mesh->device = gs.GetDevice();
    mesh->dirty = true;
  }
  if (mesh->dirty) {
    const int count = mesh->VertexCount();
    mesh->boxMin = mesh->boxMax = count > 0 ? mesh->Position(0) : Vec3{};
    for (int v = 1; v < count; v++) {
      const Vec3 p = mesh->Position(v);
      mesh->boxMin = {std::min(mesh->boxMin.x, p.x), std::min(mesh->boxMin.y, p.y), std::min(mesh->boxMin.z, p.z)};
      mesh->boxMax = {std::max(mesh->boxMax.x, p.x), std::max(mesh->boxMax.y, p.y), std::max(mesh->boxMax.z, p.z)};
    }
    TakeCorners(mesh);
    if (void* p = g.LockBuffer(mesh->vb)) {
      std::memcpy(p, mesh->vertices.data(), mesh->vertices.size());
      g.UnlockBuffer(mesh->vb);
    }
    if (void* p = g.LockBuffer(mesh->ib)) {
      std::memcpy(p, mesh->indices.data(), mesh->indices.size() * 2);
      g.UnlockBuffer(mesh->ib);
    }
    mesh->dirty = false;
  }
  return true;
}

// Whether every pixel a mesh (sent, its box taken) can draw under `world`
// lies at or past the fog's end of the current 3D camera: its box, or else
// each of its triangles, wholly beyond the end or wholly outside one side
// of the view. The margins (a hundredth of the fog's range and of each
// side) hold the device's own rounding of the same transforms.
bool WhollyInFog(GraphicsSystem& gs, const MeshBuffer& mesh, const Matrix& world) {
  float start = 0.0f, end = 0.0f;
  gs.GetFog(&start, &end, nullptr);
  if (!(end > start) || !(gs.GetCameraFov() > 0.0f)) return false;
  const float past = end + 0.01f * (end - start);
  const float zSign = gs.IsMirrorMode() ? -1.0f : 1.0f;
  const Matrix toView = MatrixMultiply(world, gs.GetViewMatrix());
  const Matrix toClip = MatrixMultiply(toView, gs.GetProjection());
  auto outside = [&](const Vec3& p) {
    const Vec4 c = Vec3Transform(p, toClip);
    const float m = 0.01f * std::fabs(c.w);
    uint32_t code = 0;
    if (c.x > c.w + m) code |= 1u;
    if (c.x < -c.w - m) code |= 2u;
    if (c.y > c.w + m) code |= 4u;
    if (c.y < -c.w - m) code |= 8u;
    if (c.z < -m) code |= 16u;
    if (zSign * Vec3Transform(p, toView).z > past) code |= 32u;
    return code;
  };
  const Vec3& lo = mesh.boxMin;
  const Vec3& hi = mesh.boxMax;
  uint32_t box = ~0u;
  for (int i = 0; i < 8; i++) box &= outside({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
  if (box) return true;
  if (mesh.FaceCount() > kMaxFogTestFaces) return false;
  // Kept between draws (drawing is the main thread's alone). A vertex on
  // the screen and short of the end answers at once: a mesh in view is
  // the common case, and answering it "no" costs at most a lit draw.
  static std::vector<uint8_t> codes;
  codes.resize(size_t(mesh.VertexCount()));
  for (size_t v = 0; v < codes.size(); v++)
    if (!(codes[v] = uint8_t(outside(mesh.Position(int(v)))))) return false;
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const uint16_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
    if (a >= codes.size() || b >= codes.size() || c >= codes.size()) return false;
    if (!(codes[a] & codes[b] & codes[c])) return false;
  }
  return true;
}

// Which of a mesh's faces can produce a fragment when drawn under `world`
// into the bound target: none when its picture under the current camera
// holds no pixel centre, else, where the mesh is small enough to tell,
// face by face (a subset draw of faces that each produce none is left out).
// The device moves positions half a pixel so that whole window coordinates
// u = (x / w + 1) * width / 2 and v = (1 - y / w) * height / 2 are pixel
// centres; a triangle makes a fragment only where it covers one. First the
// mesh's box: no centre across or down the viewport within its projected
// rectangle. Then, for a box of a few pixels and a mesh of at most 1,024
// faces, each triangle: culled by its winding whatever its corners'
// rounding, or its own rectangle, and where that holds centres, the
// triangle itself, holding none. Worked in double: the box in the
// world grown by a hundred thousandth of the coordinates' size for the
// device's float transforms (each vertex's place widened by a fifth of
// that), and every rectangle by a fiftieth of a pixel for its subpixel
// snapping. A box that reaches the eye's plane (w not above zero at every
// corner) is drawn.
constexpr double kSmallBoxPixels = 16.0;
// A triangle's rectangle holding more centres than this is taken to cover one.
constexpr int kMostCentresTested = 64;
// The face by face tests' allowance for the device's float rounding, of
// the coordinates' size (the box's is 1e-5).
constexpr double kFaceSlack = 2e-6;

struct WindowPoint {
  double u, v;
};

// The length of (u, v). The places tested lie within a few pixels of a
// box's picture: no square overflows, and std::hypot's care costs more
// than the faces' whole test.
double Length(double u, double v) { return std::sqrt(u * u + v * v); }

// The distance from p to the segment a-b.
double DistanceToSegment(WindowPoint p, WindowPoint a, WindowPoint b) {
  const double eu = b.u - a.u, ev = b.v - a.v;
  const double length2 = eu * eu + ev * ev;
  double t = length2 > 0.0 ? ((p.u - a.u) * eu + (p.v - a.v) * ev) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return Length(p.u - (a.u + t * eu), p.v - (a.v + t * ev));
}

// Whether the triangle a-b-c draws no pixel: the device culls it whatever
// its corners' rounding (`culled` > 0: the device culls on-screen clockwise
// triangles, of positive area in window coordinates; < 0: counter-clockwise
// ones), or no pixel centre (the whole window coordinates within the
// viewport) lies within `margin` of it, inside it or near an edge. A
// triangle of no area is its edges. Each corner may lie up to `margin`
// from where it is given.
bool TriangleMissesCentres(WindowPoint a, WindowPoint b, WindowPoint c, double margin, int culled, int width,
                           int height) {
  const double area = (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
  if (culled != 0) {
    // Corners moved by up to `margin` change twice the area by at most
    // this (the cross product of two edges, each moved by up to twice it).
    const double ab = Length(b.u - a.u, b.v - a.v), ac = Length(c.u - a.u, c.v - a.v);
    const double change = 2.0 * margin * (ab + ac) + 4.0 * margin * margin + 1e-9 * (1.0 + std::fabs(area));
    if (culled > 0 ? area > change : area < -change) return true;
  }
  const double u0 = std::max(std::ceil(std::min({a.u, b.u, c.u}) - margin), 0.0);
  const double u1 = std::min(std::floor(std::max({a.u, b.u, c.u}) + margin), double(width - 1));
  const double v0 = std::max(std::ceil(std::min({a.v, b.v, c.v}) - margin), 0.0);
  const double v1 = std::min(std::floor(std::max({a.v, b.v, c.v}) + margin), double(height - 1));
  if (u0 > u1 || v0 > v1) return true;
  if ((u1 - u0 + 1.0) * (v1 - v0 + 1.0) > kMostCentresTested) return false;
  for (double v = v0; v <= v1; v += 1.0)
    for (double u = u0; u <= u1; u += 1.0) {
      const WindowPoint p{u, v};
      if (area != 0.0) {
        // Inside: on the same side of every edge as the third corner.
        const double e0 = (b.u - a.u) * (p.v - a.v) - (b.v - a.v) * (p.u - a.u);
        const double e1 = (c.u - b.u) * (p.v - b.v) - (c.v - b.v) * (p.u - b.u);
        const double e2 = (a.u - c.u) * (p.v - c.v) - (a.v - c.v) * (p.u - c.u);
        if (area > 0.0 ? (e0 >= 0.0 && e1 >= 0.0 && e2 >= 0.0) : (e0 <= 0.0 && e1 <= 0.0 && e2 <= 0.0)) return false;
      }
      if (DistanceToSegment(p, a, b) <= margin || DistanceToSegment(p, b, c) <= margin ||
          DistanceToSegment(p, c, a) <= margin)
        return false;
    }
  return true;
}

enum class Coverage {
  kNone,    // the mesh draws nothing
  kSome,    // it may draw: no answer face by face
  kByFace,  // the faces flagged may draw (at least one), the others draw nothing
};

Coverage CoverageOf(GraphicsSystem& gs, const MeshBuffer& mesh, const Matrix& world, std::vector<uint8_t>* drawsFace) {
  const GfxViewport port = gs.Gfx().GetViewport(gs.GetDevice());
  if (port.width <= 0 || port.height <= 0) return Coverage::kSome;
  const Vec3& lo = mesh.boxMin;
  const Vec3& hi = mesh.boxMax;
  const Matrix view = gs.GetViewMatrix();
  const Matrix& projection = gs.GetProjection();
  double wlo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, whi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  double size = 1.0;
  for (int i = 0; i < 3; i++) size = std::max(size, std::fabs(double(view.m[3][i])));
  for (int c = 0; c < 8; c++) {
    const double p[3] = {c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z};
    for (int i = 0; i < 3; i++) {
      const double v = p[0] * world.m[0][i] + p[1] * world.m[1][i] + p[2] * world.m[2][i] + world.m[3][i];
      wlo[i] = std::min(wlo[i], v);
      whi[i] = std::max(whi[i], v);
      size = std::max(size, std::fabs(v));
    }
  }
  const double grow = 1e-5 * size;
  for (int i = 0; i < 3; i++) {
    wlo[i] -= grow;
    whi[i] += grow;
  }
  double clip[4][4];  // view then projection, in double
  for (int r = 0; r < 4; r++)
    for (int k = 0; k < 4; k++) {
      double sum = 0.0;
      for (int j = 0; j < 4; j++) sum += double(view.m[r][j]) * double(projection.m[j][k]);
      clip[r][k] = sum;
    }
  const double halfW = 0.5 * port.width, halfH = 0.5 * port.height;
  double ulo = HUGE_VAL, uhi = -HUGE_VAL, vlo = HUGE_VAL, vhi = -HUGE_VAL;
  for (int c = 0; c < 8; c++) {
    const double p[3] = {c & 1 ? whi[0] : wlo[0], c & 2 ? whi[1] : wlo[1], c & 4 ? whi[2] : wlo[2]};
    double q[4];
    for (int k = 0; k < 4; k++) q[k] = p[0] * clip[0][k] + p[1] * clip[1][k] + p[2] * clip[2][k] + clip[3][k];
    if (!(q[3] > 0.0)) return Coverage::kSome;
    const double u = (q[0] / q[3] + 1.0) * halfW;
    const double v = (1.0 - q[1] / q[3]) * halfH;
    ulo = std::min(ulo, u);
    uhi = std::max(uhi, u);
    vlo = std::min(vlo, v);
    vhi = std::max(vhi, v);
  }
  // No centre k + 0.5 of the viewport's pixels in a..b widened by `extra`.
  auto noCentre = [](double a, double b, double extra, int count) {
    const double margin = 0.02 + extra + 1e-5 * (std::fabs(a) + std::fabs(b) + count);
    a = std::max(a - margin, 0.0);
    b = std::min(b + margin, double(count - 1));
    // A whole number in a..b is the one at or under b, when a..b is not
    // empty (nor a NaN); then both lie in 0..count - 1, so the floor of b
    // is its int.
    if (!(b >= a)) return true;
    return double(int(b)) < a;
  };
  if (noCentre(ulo, uhi, 0.0, port.width) || noCentre(vlo, vhi, 0.0, port.height)) return Coverage::kNone;
  if (!(uhi - ulo <= kSmallBoxPixels && vhi - vlo <= kSmallBoxPixels) || mesh.FaceCount() > kMaxFogTestFaces)
    return Coverage::kSome;
  // Each vertex's window place and how far the device's rounding (`grow`
  // on each world axis) may move it.
  double full[4][4];  // world, view and projection
  for (int r = 0; r < 4; r++)
    for (int k = 0; k < 4; k++) {
      double sum = 0.0;
      for (int j = 0; j < 4; j++) sum += double(world.m[r][j]) * clip[j][k];
      full[r][k] = sum;
    }
  // Face by face the allowance is closer: the vertex transform's three float
  // products of four terms each round by a few parts in ten million of the
  // coordinates' size, a fifth of the box's hundred thousandth.
  const double fine = kFaceSlack * size;
  double reach[4] = {};  // per clip coordinate, `fine` times the world's rows
  for (int k = 0; k < 4; k++)
    reach[k] = fine * (std::fabs(clip[0][k]) + std::fabs(clip[1][k]) + std::fabs(clip[2][k]));
  // The faces the device culls: a triangle it culls draws nothing wherever it lies.
  const uint32_t cullMode = gs.Gfx().GetRenderState(gs.GetDevice(), kRsCullMode);
  const int culled = cullMode == kCullCW ? 1 : cullMode == kCullCCW ? -1 : 0;
  struct Place {
    double u, v, du, dv;
  };
  static std::vector<Place> places;  // the main thread's alone, kept
  if (mesh.cornersBad) return Coverage::kSome;
  const size_t count = mesh.corners.size();
  places.resize(count);
  for (size_t i = 0; i < count; i++) {
    const Vec3& p = mesh.corners[i];
    double q[4];
    for (int k = 0; k < 4; k++)
      q[k] = p.x * full[0][k] + p.y * full[1][k] + p.z * full[2][k] + full[3][k];
    const double w = q[3] - reach[3];
    if (!(w > 0.0)) return Coverage::kSome;
    // Two divisions, not four: a rounding of one part in 1e16 more is far
    // inside the allowance.
    const double inverse = 1.0 / q[3], overW = 1.0 / w;
    const double x = q[0] * inverse, y = q[1] * inverse;
    places[i] = {(x + 1.0) * halfW, (1.0 - y) * halfH, halfW * (reach[0] + std::fabs(x) * reach[3]) * overW,
                         halfH * (reach[1] + std::fabs(y) * reach[3]) * overW};
  }
  // A first look for most faces of a small far model: corners that lie in
  // one column of the grid between centres, each clear of its sides by
  // more than any face's allowance across (the widest corner's place, the
  // allowance for the coordinates' size at the largest of them), make a
  // face with no centre across, as noCentre would find; likewise rows. A
  // corner near a side, or far off, takes a mark of its own that matches
  // no other corner's, and its faces are tested in full.
  double duMost = 0.0, dvMost = 0.0, uMost = 0.0, vMost = 0.0;
  for (size_t i = 0; i < count; i++) {
    duMost = std::max(duMost, places[i].du);
    dvMost = std::max(dvMost, places[i].dv);
    uMost = std::max(uMost, std::fabs(places[i].u));
    vMost = std::max(vMost, std::fabs(places[i].v));
  }
  // A billionth over: the same sums rounded in another order.
  const double clearU = 0.02 + duMost + 1e-5 * (2.0 * uMost + port.width) + 1e-9;
  const double clearV = 0.02 + dvMost + 1e-5 * (2.0 * vMost + port.height) + 1e-9;
  struct Cell {
    int32_t column, row;
  };
  static std::vector<Cell> cells;  // the main thread's alone, kept
  const bool firstLook = gs.LooksAtFaceCellsFirst();
  cells.resize(firstLook ? count : 0);
  auto cellOf = [](double x, double clear, size_t corner) {
    const int32_t own = INT32_MIN + int32_t(corner);  // below every column of a place under a million
    if (!(std::fabs(x) < 1e6)) return own;
    const double floor = std::floor(x);
    return x - floor > clear && floor + 1.0 - x > clear ? int32_t(floor) : own;
  };
  for (size_t i = 0; i < cells.size(); i++)
    cells[i] = {cellOf(places[i].u, clearU, i), cellOf(places[i].v, clearV, i)};
  drawsFace->assign(mesh.indices.size() / 3, 0);
  bool any = false;
  for (size_t i = 0; i + 2 < mesh.faceCorners.size(); i += 3) {
    const uint16_t a = mesh.faceCorners[i], b = mesh.faceCorners[i + 1], c = mesh.faceCorners[i + 2];
    if (firstLook && ((cells[a].column == cells[b].column && cells[b].column == cells[c].column) ||
                      (cells[a].row == cells[b].row && cells[b].row == cells[c].row)))
      continue;
    const Place &pa = places[a], &pb = places[b], &pc = places[c];
    const double du = std::max({pa.du, pb.du, pc.du}), dv = std::max({pa.dv, pb.dv, pc.dv});
    const double ulo = std::min({pa.u, pb.u, pc.u}), uhi = std::max({pa.u, pb.u, pc.u});
    const double vlo = std::min({pa.v, pb.v, pc.v}), vhi = std::max({pa.v, pb.v, pc.v});
    if (noCentre(ulo, uhi, du, port.width) || noCentre(vlo, vhi, dv, port.height)) continue;
    // Its rectangle holds centres: each is tested against the triangle
    // itself, grown by how far its corners may move (a triangle whose
    // corners each move at most r lies within r of the one they left).
    const double margin = 0.02 + Length(du, dv) +
                          kFaceSlack * (std::fabs(ulo) + std::fabs(uhi) + std::fabs(vlo) + std::fabs(vhi) +
                                        port.width + port.height);
    if (!TriangleMissesCentres({pa.u, pa.v}, {pb.u, pb.v}, {pc.u, pc.v}, margin, culled, port.width, port.height)) {
      (*drawsFace)[i / 3] = 1;
      any = true;
    }
  }
  return any ? Coverage::kByFace : Coverage::kNone;
}

// Whether a face of faces first .. first + count - 1 may draw.
bool AnyFaceDraws(const std::vector<uint8_t>& drawsFace, uint32_t first, uint32_t count) {
  if (size_t(first) + count > drawsFace.size()) return true;
  for (uint32_t f = first; f < first + count; f++)
    if (drawsFace[f]) return true;
  return false;
}

void SetWorld(GraphicsSystem& gs, int slot, const Matrix& m) {
  const GfxApi& g = gs.Gfx();
  if (gs.GetEffect()) g.SetMatrix(gs.GetEffect(), gs.Handles().world[slot], m);
  else if (slot == 0) g.SetTransform(gs.GetDevice(), kTransformWorld, m);
}

}  // namespace

int CMesh::DrawMesh(GraphicsSystem& gs, const Matrix* worldIn, const ObjectContainerRecord* table) {
  if (!gs.GetDevice() || containerCount <= 0) return 0;
  const ObjectContainerRecord* use = table && table[0].meshSlot ? table : records;
  if (!use[0].meshSlot || !*use[0].meshSlot) return 0;
  const GfxApi& g = gs.Gfx();
  GfxDevice* dev = gs.GetDevice();
  Matrix world = worldIn ? *worldIn : MatrixIdentity();
  bool effectPath = shadersAtLoad && gs.GetEffect();
  // 2. Blending and addressing from the first diffuse texture.
  TextureHolder* first = diffuseTextures[0][0];
  uint32_t firstFlags = first ? first->flags : 0;
  gs.SetBlendMode(firstFlags & 0x38000u);
  gs.SetTextureAddressing(firstFlags & 0xC0000u);
  // 3. Layers and the pass.
  int pass;
  uint32_t target = gs.GetTargetFlags();
  if (effectPath) {
    gs.SetMirrorRate((loadFlags & kMeshMirror) && !gs.IsMirrorMode() ? 1.0f : 0.0f);
    gs.BindBumpTexture(bumpTextures[0][0] ? bumpTextures[0][0]->texture : nullptr);
    gs.BindSpecularTexture(specularTextures[0][0] ? specularTextures[0][0]->texture : nullptr);
    gs.BindLightTexture(lightTextures[0][0] ? lightTextures[0][0]->texture : gs.GetBlackTexture()->texture);
    gs.BindHeatTexture(heatTexture ? heatTexture->texture : nullptr);
  }
  bool lit = (gs.GetRenderFlags() & kRenderLighting) != 0;
  if (target & kTargetSmallCopy) pass = SHADER_PASS_SMALL_COPY;
  else if (target & kTargetBloomCopy) pass = SHADER_PASS_BLOOM_COPY;
  else if (target & kTargetGlareCopy) pass = SHADER_PASS_GLARE_COPY;
  else if (target & kTargetHeatCopy) pass = SHADER_PASS_HEAT_COPY;
  else if (target & kTargetShadowMap) {
    if (firstFlags & 0x38000u) return 1;  // blended models cast no shadow
    pass = SHADER_PASS_3DMESH_SHADOWMAP;
  } else if (lit && (loadFlags & kMeshMirror)) {
    pass = SHADER_PASS_3DMESH_MIRROR;
  } else {
    pass = lit ? SHADER_PASS_3DMESH : SHADER_PASS_3DSPRITE;
  }
  gs.BeginScenePass(1, pass);
  const bool cull = gs.CullsSubPixelDraws() && !(gs.GetRenderFlags() & kRenderWireframe);
  const bool fogTest = effectPath && gs.GetFogCut() && (gs.GetRenderFlags() & kRenderFog) && (pass == SHADER_PASS_3DMESH || pass == SHADER_PASS_3DMESH_MIRROR);
  // The subset colour in effect: white (the object colour alone) until a
  // coloured subset draws.
  static constexpr float kWhite[4] = {1, 1, 1, 1};
  float sentColour[4] = {1, 1, 1, 1};
  // 4. Containers.
  for (int n = 0; n < containerCount; n++) {
    const ObjectContainerRecord& r = use[n];
    if (!r.meshSlot) continue;
    MeshBuffer* mesh = r.chosenMeshSlot && *r.chosenMeshSlot ? *r.chosenMeshSlot : *r.meshSlot;
    if (!mesh || mesh->subsets.empty()) continue;
    bool animated = animationController != nullptr || (loadFlags & kMeshHierarchy);
    Matrix base = animated ? MatrixMultiply(r.combined, world) : world;
    bool skinned = mesh->skinned && r.boneMatrices;
    if (skinned && !effectPath) {
      // The fixed pipeline blends no matrices here: the vertices are posed
      // on the processor and drawn straight from memory.
      std::vector<Vec3> posed(size_t(mesh->VertexCount()));
      int count = 0;
      if (!GetPosedVertices(n, use, posed.data(), int(posed.size()), &count)) continue;
      SetWorld(gs, 0, world);
      std::vector<uint8_t> expanded;
      for (const MeshSubset& s : mesh->subsets) {
        TextureHolder* tex = diffuseTextures[n][s.attribId < kMeshMaxMaterials ? s.attribId : 0];
        gs.BindTexture(tex ? tex->texture : nullptr);
        expanded.assign(size_t(s.faceCount) * 3 * 48, 0);
        for (uint32_t i = 0; i < s.faceCount * 3; i++) {
          uint16_t v = mesh->indices[size_t(s.faceStart) * 3 + i];
          std::memcpy(&expanded[size_t(i) * 48], &mesh->vertices[size_t(v) * 48], 48);
          std::memcpy(&expanded[size_t(i) * 48], &posed[v], 12);
        }
        gs.BeginScenePass(1, pass);
        if (s.faceCount) g.DrawPrimitiveUP(dev, kPrimTriangleList, int(s.faceCount), expanded.data(), 48);
      }
      continue;
    }
    if (!UploadMesh(gs, mesh)) continue;
    // Lines reach pixels whose centres they miss: wireframe is drawn.
    static std::vector<uint8_t> drawsFace;  // the main thread's alone, kept
    const Coverage cover = cull && !skinned ? CoverageOf(gs, *mesh, base, &drawsFace) : Coverage::kSome;
    if (cover == Coverage::kNone) {
      gs.CountSubPixelCull();
      continue;
    }
    g.SetStreamSource(dev, mesh->vb);
    g.SetIndices(dev, mesh->ib);
    // Only the lit mesh passes have the fogged twin; a skinned mesh's
    // vertices move with its bones.
    if (fogTest) gs.SetWhollyInFog(!skinned && WhollyInFog(gs, *mesh, base));
    if (!skinned)
      for (int slot = 0; slot < 5; slot++) SetWorld(gs, slot, base);
    auto textureOf = [&](const MeshSubset& s) {
      TextureHolder* tex = diffuseTextures[n][s.attribId < kMeshMaxMaterials ? s.attribId : 0];
      return tex ? tex->texture : nullptr;
    };
    // The material colour of a subset, on the effect path sent with its
    // draw (its vertices are white); the fixed path has it in its vertices.
    auto colourOf = [&](const MeshSubset& s, float out[4]) {
      if (effectPath) SubsetColour(n, s.attribId, out);
      else out[0] = out[1] = out[2] = out[3] = 1.0f;
    };
    const size_t subsets = mesh->subsets.size();
    for (size_t i = 0; i < subsets;) {
      const MeshSubset& s = mesh->subsets[i];
      if (skinned) {
        // Up to four blend matrices; unused places get the world matrix
        // with no weight.
        for (int k = 0; k < 5; k++) {
          uint32_t bone = k < 4 ? s.boneId[k] : kNoBone;
          bool valid = bone != kNoBone && bone < boneCounts[n];
          SetWorld(gs, k, valid ? MatrixMultiply(r.boneMatrices[bone], world) : base);
        }
      }
      GfxTexture* texture = textureOf(s);
      float colour[4];
      colourOf(s, colour);
      // The subsets after it that go on in the index table with the same
      // texture and colour share every state it draws with: one call draws
      // their faces in the same order (a skinned subset has blend matrices
      // of its own).
      uint32_t faces = s.faceCount;
      size_t next = i + 1;
      if (!skinned && gs.MergesSubsets())
        for (; next < subsets; next++) {
          const MeshSubset& t = mesh->subsets[next];
          float other[4];
          colourOf(t, other);
          if (t.faceStart != s.faceStart + faces || textureOf(t) != texture ||
              std::memcmp(other, colour, sizeof colour) != 0)
            break;
          faces += t.faceCount;
        }
      i = next;
      // A draw of faces that each draw nothing is left out.
      if (cover == Coverage::kByFace && !AnyFaceDraws(drawsFace, s.faceStart, faces)) {
        gs.CountSubPixelCull();
        continue;
      }
      gs.BindTexture(texture);
      if (std::memcmp(colour, sentColour, sizeof colour) != 0) {
        gs.SetSubsetColorParameter(colour);
        std::memcpy(sentColour, colour, sizeof colour);
      }
      gs.BeginScenePass(1, pass);
      if (!faces) continue;
      // Where only some of the faces can make a fragment, the runs of those
      // that can are drawn, in order, by one call: the faces left out draw
      // nothing, and the device neither shades their vertices nor sets them
      // up (a far model in a shadow map covers a pixel or two with a
      // handful of its hundreds of faces).
      if (cover == Coverage::kByFace && gs.DrawsFaceRuns() && size_t(s.faceStart) + faces <= drawsFace.size()) {
        static std::vector<int> runStarts, runCounts;  // the main thread's alone, kept
        runStarts.clear();
        runCounts.clear();
        for (uint32_t f = s.faceStart, end = s.faceStart + faces; f < end;) {
          if (!drawsFace[f]) {
            f++;
            continue;
          }
          uint32_t last = f + 1;
          while (last < end && drawsFace[last]) last++;
          runStarts.push_back(int(f) * 3);
          runCounts.push_back(int(last - f));
          f = last;
        }
        if (runCounts.size() != 1 || uint32_t(runCounts[0]) != faces) {
          g.DrawIndexedRuns(dev, 0, runStarts.data(), runCounts.data(), int(runCounts.size()));
          continue;
        }
      }
      g.DrawIndexedPrimitive(dev, kPrimTriangleList, 0, int(s.faceStart) * 3, int(faces));
    }
  }
  if (fogTest) gs.SetWhollyInFog(false);
  // The next drawable sees the object colour alone.
  if (std::memcmp(sentColour, kWhite, sizeof kWhite) != 0) gs.SetSubsetColorParameter(nullptr);
  return 1;
}

}  // namespace render
