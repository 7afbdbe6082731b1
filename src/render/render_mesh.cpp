// render_mesh.cpp -- CMesh poses and queries: frame matrices, the
// animation controller with its two blended tracks, records, bounds,
// colours, levels of detail, collision triangles and texture layers.

#include <cmath>

#include "render/render_local.h"

namespace render {

using namespace platform;

// ----------------------------------------------------------------------------
// Animation controller
// ----------------------------------------------------------------------------

namespace {

// Components are stored x, y, z, w, with w last, unlike the animation keys.
struct Quat {
  float x, y, z, w;
};

Quat Slerp(Quat a, Quat b, float t) {
  // The dot product is the cosine of the angle between the quaternions.
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (d < 0) {  // the shorter way round
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  float ka = 1 - t, kb = t;
  // Close to 1 the sine of the angle is tiny, so the plain linear weights are kept instead; the
  // result is renormalised either way.
  if (d < 0.9995f) {
    float angle = std::acos(d), s = std::sin(angle);
    ka = std::sin((1 - t) * angle) / s;
    kb = std::sin(t * angle) / s;
  }
  Quat q = {a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb, a.w * ka + b.w * kb};
  float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (len > 0) q = {q.x / len, q.y / len, q.z / len, q.w / len};
  return q;
}

// The two keys around `ticks` and the fraction between them.
bool Bracket(const std::vector<XAnimationKey>& keys, double ticks, const XAnimationKey** a, const XAnimationKey** b,
             float* t) {
  // No keys returns false, so Sample treats that key kind as missing.
  if (keys.empty()) return false;
  *a = *b = &keys.front();
  *t = 0;
  // Ticks at or before the first key clamp to it with t = 0.
  if (ticks <= keys.front().time) return true;
  for (size_t i = 0; i + 1 < keys.size(); i++) {
    if (ticks <= keys[i + 1].time) {
      *a = &keys[i];
      *b = &keys[i + 1];
      // With keys at 0 and 100 and ticks of 25, t = 0.25. Two keys at the same time give t = 0.
      double span = double(keys[i + 1].time) - double(keys[i].time);
      *t = span > 0 ? float((ticks - keys[i].time) / span) : 0.0f;
      return true;
    }
  }
  *a = *b = &keys.back();
  return true;
}

// One frame's pose from one track: scale, rotation and translation, or a
// whole matrix when the keys are matrices.
struct FramePose {
  // has marks a pose that some track filled; isMatrix means m holds the whole pose.
  bool has = false, isMatrix = false;
  Vec3 s = {1, 1, 1}, t = {0, 0, 0};
  Quat r = {0, 0, 0, 1};
  Matrix m = {};
};

FramePose Sample(const AnimationTrackKeys& anim, double ticks) {
  FramePose p;
  p.has = true;
  const XAnimation& k = anim.keys;
  const XAnimationKey *a, *b;
  float t;
  // Matrix keys take precedence: when present, scale, position and rotation keys are ignored and
  // the matrix is lerped element by element.
  if (Bracket(k.matrices, ticks, &a, &b, &t)) {
    p.isMatrix = true;
    for (int i = 0; i < 16; i++) (&p.m.m[0][0])[i] = a->values[i] + (b->values[i] - a->values[i]) * t;
    return p;
  }
  // Missing kinds: scale 1, no rotation, the frame's own translation.
  p.t = {anim.bind.m[3][0], anim.bind.m[3][1], anim.bind.m[3][2]};
  // Scale keys, when present, replace the default scale of 1.
  if (Bracket(k.scales, ticks, &a, &b, &t))
    for (int i = 0; i < 3; i++) (&p.s.x)[i] = a->values[i] + (b->values[i] - a->values[i]) * t;
  if (Bracket(k.positions, ticks, &a, &b, &t))
    for (int i = 0; i < 3; i++) (&p.t.x)[i] = a->values[i] + (b->values[i] - a->values[i]) * t;
  if (Bracket(k.rotations, ticks, &a, &b, &t)) {
    // Keys store w first.
    Quat qa = {a->values[1], a->values[2], a->values[3], a->values[0]};
    Quat qb = {b->values[1], b->values[2], b->values[3], b->values[0]};
    p.r = Slerp(qa, qb, t);
  }
  return p;
}

Matrix PoseMatrix(const FramePose& p) {
  // The product is scaling × rotation × translation, the same multiplication order as
  // UpdateFrameMatrices' local × parent.
  if (p.isMatrix) return p.m;
  Matrix m = MatrixMultiply(MatrixScaling(p.s.x, p.s.y, p.s.z), MatrixRotationQuaternion(p.r.x, p.r.y, p.r.z, p.r.w));
  return MatrixMultiply(m, MatrixTranslation(p.t.x, p.t.y, p.t.z));
}

}  // namespace

int AnimationController::FindSet(const char* name) const {
  // A null name or no match gives -1; with duplicate names the first set wins.
  if (!name) return -1;
  for (size_t i = 0; i < sets.size(); i++)
    if (sets[i].name == name) return int(i);
  return -1;
}

void AnimationController::AdvanceTime() {
  // Each track samples its set into poses[k]. Frames that neither track touches get no target and
  // keep their matrix.
  FramePose poses[2][kMeshMaxFrames];
  MeshFrame* targets[kMeshMaxFrames] = {};
  for (int k = 0; k < 2; k++) {
    const Track& track = tracks[k];
    if (!track.enabled || track.set < 0) continue;
    const AnimationSetData& set = sets[size_t(track.set)];
    double ticks = track.position * ticksPerSecond;
    double periodTicks = set.period * ticksPerSecond;
    // Sets loop: a time past the end starts over (the end itself is kept).
    if (periodTicks > 0 && (ticks > periodTicks || ticks < 0)) {
      // With a period of 100 ticks, 250 ticks gives 50 and −30 gives 70.
      ticks = std::fmod(ticks, periodTicks);
      if (ticks < 0) ticks += periodTicks;
    }
    for (const AnimationTrackKeys& anim : set.animations) {
      // Frames outside the table are skipped.
      if (anim.frameIndex < 0 || anim.frameIndex >= kMeshMaxFrames) continue;
      poses[k][anim.frameIndex] = Sample(anim, ticks);
      targets[anim.frameIndex] = anim.frame;
    }
  }
  for (int f = 0; f < kMeshMaxFrames; f++) {
    if (!targets[f]) continue;
    const FramePose& a = poses[0][f];
    const FramePose& b = poses[1][f];
    // Two SRT poses blend by t = w1 / (w0 + w1): weights 0.25 and 0.75 give t = 0.75. A zero total
    // weight gives 0.5. Scale and translation are lerped and rotation slerped.
    if (a.has && b.has && !a.isMatrix && !b.isMatrix) {
      float w0 = tracks[0].weight, w1 = tracks[1].weight;
      float t = w0 + w1 > 0 ? w1 / (w0 + w1) : 0.5f;
      FramePose m;
      m.s = Vec3Add(a.s, Vec3Scale(Vec3Subtract(b.s, a.s), t));
      m.t = Vec3Add(a.t, Vec3Scale(Vec3Subtract(b.t, a.t), t));
      m.r = Slerp(a.r, b.r, t);
      targets[f]->transformationMatrix = PoseMatrix(m);
    } else if (a.has && b.has) {
      float w0 = tracks[0].weight, w1 = tracks[1].weight;
      float t = w0 + w1 > 0 ? w1 / (w0 + w1) : 0.5f;
      Matrix ma = PoseMatrix(a), mb = PoseMatrix(b), m;
      for (int i = 0; i < 16; i++) (&m.m[0][0])[i] = (&ma.m[0][0])[i] * (1 - t) + (&mb.m[0][0])[i] * t;
      targets[f]->transformationMatrix = m;
    } else {
      // Only one track touched this frame, so its pose is used as it is.
      targets[f]->transformationMatrix = PoseMatrix(a.has ? a : b);
    }
  }
}

// ----------------------------------------------------------------------------
// Frames and animation
// ----------------------------------------------------------------------------

void CMesh::UpdateFrameMatrices(MeshFrame* frame, const Matrix* parentMatrix) {
  // Siblings in a loop, children by recursion: depth is the hierarchy's.
  for (MeshFrame* f = frame; f; f = f->sibling) {
    // combined = local × parent; root frames use their local matrix alone.
    Matrix combined = parentMatrix ? MatrixMultiply(f->transformationMatrix, *parentMatrix) : f->transformationMatrix;
    for (MeshContainer* c = f->meshContainer; c; c = c->next) {
      if (c->index < 0 || c->index >= kMeshMaxContainers) continue;
      ObjectContainerRecord& r = records[c->index];
      r.frameName = f->name;
      r.combined = combined;
      // A singular matrix gets an identity inverse instead.
      if (!MatrixInverse(&r.inverseCombined, nullptr, combined)) r.inverseCombined = MatrixIdentity();
      r.meshSlot = &c->mesh;
    }
    // Every skin is scanned for bones that follow this frame, so each frame costs a comparison per
    // bone of every container.
    for (int n = 0; n < containerCount; n++) {
      MeshSkinInfo* skin = containers[n] ? containers[n]->skinInfo : nullptr;
      if (!skin) continue;
      for (size_t b = 0; b < skin->boneFrames.size(); b++)
        if (skin->boneFrames[b] == f) skin->skinning[b] = MatrixMultiply(skin->offsets[b], combined);
    }
    if (f->firstChild) UpdateFrameMatrices(f->firstChild, &combined);
  }
}

int CMesh::SetMeshAnimation(ObjectContainerRecord* target, const char* frameName, const char* set0, float time0,
                            const char* set1, float time1, float weight) {
  AnimationController* ac = animationController;
  if (!ac) return 0;
  // The weight is clamped to [0, 1] and goes to track 0; track 1 gets 1 − weight.
  weight = weight < 0 ? 0 : weight > 1 ? 1 : weight;
  bool oneFrame = frameName && *frameName;
  // With a frame name, every frame's matrix is saved to frameCopies first. After AdvanceTime, all
  // other frames get their saved matrix back, so only the named frame takes the new pose.
  if (oneFrame)
    for (int i = 0; i < frameCount; i++) frameCopies[i]->transformationMatrix = frames[i]->transformationMatrix;
  // Both tracks are switched off and come back only for sets whose names match. If set0 and set1
  // name the same set, both tracks play it.
  ac->tracks[0].enabled = ac->tracks[1].enabled = false;
  bool matched = false;
  for (size_t i = 0; i < ac->sets.size(); i++) {
    const std::string& name = ac->sets[i].name;
    if (set0 && name == set0) {
      ac->tracks[0] = {int(i), true, weight, 0};
      matched = true;
    }
    if (set1 && name == set1) {
      ac->tracks[1] = {int(i), true, 1 - weight, 0};
      matched = true;
    }
  }
  if (matched) {
    // Both times are fractions of one period: that of the controller's last
    // set, whichever sets the tracks play. Scripts time their animations by
    // it; a model's sets are usually made one length.
    const double period = ac->sets.back().period;
    // With a period of 2 s, time0 = 0.5 puts track 0 at 1 s.
    if (ac->tracks[0].enabled) ac->tracks[0].position = double(time0) * period;
    if (ac->tracks[1].enabled) ac->tracks[1].position = double(time1) * period;
    ac->AdvanceTime();
    if (oneFrame)
      for (int i = 0; i < frameCount; i++)
        if (std::strcmp(frames[i]->name, frameName) != 0)
          frames[i]->transformationMatrix = frameCopies[i]->transformationMatrix;
  }
  // Frame matrices are recomputed even when no set matched.
  UpdateFrameMatrices(rootFrame, nullptr);
  // A new pose: no cached bounds are trusted, whatever table they came from.
  boundsRecords = kNoBoundsRecords;
  poseSerial++;
  if (target) {
    // The shared records, just refreshed, are copied into the caller's table.
    CopyMeshRecords(target);
    // The table's own copy of the skinning matrices.
    bool skinned = false;
    for (int n = 0; n < containerCount; n++) skinned |= containers[n] && containers[n]->skinInfo;
    if (skinned) {
      if (!poseStore) poseStore = new MeshPoseStore;
      // The store keeps one entry per distinct table pointer.
      std::vector<std::vector<Matrix>>& pose = poseStore->poses[target];
      pose.resize(size_t(containerCount));
      for (int n = 0; n < containerCount; n++) {
        MeshSkinInfo* skin = containers[n] ? containers[n]->skinInfo : nullptr;
        if (!skin) continue;
        pose[size_t(n)] = skin->skinning;
        // The table's bone pointers refer to this per-table copy, so posing another table does not
        // change them.
        target[n].boneMatrices = pose[size_t(n)].data();
      }
    }
  }
  return 1;
}

// ----------------------------------------------------------------------------
// Records and bounds
// ----------------------------------------------------------------------------

int CMesh::CopyMeshRecords(ObjectContainerRecord* destination, int capacity) const {
  // Copies records up to the first one lacking a frame name or mesh, at most capacity of them. The
  // result is always 1.
  for (int n = 0; n < kMeshMaxContainers && n < capacity; n++) {
    const ObjectContainerRecord& r = records[n];
    if (!r.frameName || !r.meshSlot || !*r.meshSlot) break;
    destination[n] = r;
  }
  return 1;
}

int CMesh::RecordTableSize() const {
  // Load fills one record for each container and none past them.
  if (containerCount <= 1) return 1;
  return containerCount < kMeshMaxContainers ? containerCount : kMeshMaxContainers;
}

Vec3 CMesh::GetMeshBounds(Vec3* outMax, Vec3* outMin, Vec3* outMax2, const ObjectContainerRecord* table) {
  const ObjectContainerRecord* use = table ? table : records;
  // Bounds are cached by table pointer. Asking with a different table, or with null after a table,
  // recomputes them from the eight corners of each container's box moved by its combined matrix.
  if (boundsRecords != table) {
    // The start values stay when nothing has a mesh, giving a minimum of 1e6 and a maximum of
    // -1e6.
    Vec3 lo = {1000000, 1000000, 1000000}, hi = {-1000000, -1000000, -1000000};
    float radius = 0;
    for (int n = 0; n < containerCount; n++) {
      const ObjectContainerRecord& r = use[n];
      if (!r.meshSlot) continue;
      for (int c = 0; c < 8; c++) {
        Vec3 p = {(c & 1) ? r.boxMax.x : r.boxMin.x, (c & 2) ? r.boxMax.y : r.boxMin.y,
                  (c & 4) ? r.boxMax.z : r.boxMin.z};
        p = Vec3TransformCoord(p, r.combined);
        // The radius is the distance from the model's origin to the farthest transformed corner.
        radius = std::fmax(radius, Vec3Length(p));
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
      }
    }
    boundsMin = lo;
    boundsMax = hi;
    boundsRadius = radius;
    boundsRecords = table;
  }
  if (outMax) *outMax = boundsMax;
  if (outMin) *outMin = boundsMin;
  if (outMax2) *outMax2 = boundsMax;
  return boundsMax;
}

float CMesh::GetMeshRadius(const ObjectContainerRecord* table) {
  GetMeshBounds(nullptr, nullptr, nullptr, table);
  return boundsRadius;
}

int CMesh::GetMeshFaceCount(int n) const {
  // A negative n sums the counts over all containers.
  if (n < 0) {
    int sum = 0;
    for (int i = 0; i < containerCount; i++) sum += GetMeshFaceCount(i);
    return sum;
  }
  if (n >= containerCount || !records[n].meshSlot || !*records[n].meshSlot) return 0;
  return (*records[n].meshSlot)->FaceCount();
}

int CMesh::GetMeshVertexCount(int n) const {
  if (n < 0) {
    int sum = 0;
    for (int i = 0; i < containerCount; i++) sum += GetMeshVertexCount(i);
    return sum;
  }
  if (n >= containerCount || !records[n].meshSlot || !*records[n].meshSlot) return 0;
  return (*records[n].meshSlot)->VertexCount();
}

int CMesh::TransformPointByFrame(Vec3* out, const char* frameName, const Vec3& point) const {
  *out = point;
  if (!frameName) return 0;
  // Container records are searched first, then the bones of container 0's skin, using its current
  // skinning matrices.
  for (int n = 0; n < kMeshMaxContainers; n++) {
    const ObjectContainerRecord& r = records[n];
    if (!r.meshSlot) break;
    if (r.frameName && std::strcmp(r.frameName, frameName) == 0) {
      *out = Vec3TransformCoord(point, r.combined);
      return 1;
    }
  }
  MeshSkinInfo* skin = containerCount > 0 && containers[0] ? containers[0]->skinInfo : nullptr;
  if (skin)
    for (size_t b = 0; b < skin->boneFrames.size(); b++)
      if (skin->boneFrames[b] && std::strcmp(skin->boneFrames[b]->name, frameName) == 0) {
        *out = Vec3TransformCoord(point, skin->skinning[b]);
        return 1;
      }
  return 0;
}

void CMesh::PickMeshLod(int n, int budget) {
  if (n < 0) {
    for (int i = 0; i < containerCount; i++) PickMeshLod(i, budget);
    return;
  }
  if (n >= containerCount || n >= kMeshMaxContainers) return;
  // A budget of 0 or less uses the container's own vertex count. Up to 100 prefers level 1, up to
  // 400 level 0. A budget of 250 picks lodMeshes[n][0] when it exists. Otherwise the slot is null
  // and collision falls back to meshSlot.
  if (budget <= 0) budget = vertexCounts[n];
  MeshBuffer** chosen = nullptr;
  if (budget <= 100 && lodMeshes[n][1]) chosen = &lodMeshes[n][1];
  else if (budget <= 400 && lodMeshes[n][0]) chosen = &lodMeshes[n][0];
  records[n].chosenMeshSlot = chosen;
}

void CMesh::FreeCollisionTriangles(int n) {
  delete[] collisionTriangles[n];
  delete[] collisionNormals[n];
  delete[] collisionEdges[n];
  collisionTriangles[n] = nullptr;
  collisionNormals[n] = nullptr;
  collisionEdges[n] = nullptr;
}

void CMesh::BuildCollisionTriangles(int n, bool useChosen) {
  ObjectContainerRecord& r = records[n];
  MeshBuffer** slot = useChosen && r.chosenMeshSlot && *r.chosenMeshSlot ? r.chosenMeshSlot : r.meshSlot;
  r.collisionMeshSlot = slot;
  FreeCollisionTriangles(n);
  triangleCounts[n] = 0;
  if (!slot || !*slot) return;
  const MeshBuffer& mesh = **slot;
  int faces = mesh.FaceCount(), vertices = mesh.VertexCount();
  // Arrays are sized by face count (at least 1), but only faces whose indices all lie within the
  // vertices are kept. triangleCounts holds the kept count.
  collisionTriangles[n] = new CollisionTriangle[size_t(faces ? faces : 1)];
  collisionNormals[n] = new Vec3[size_t(faces ? faces : 1)];
  collisionEdges[n] = new Vec3[size_t(faces ? faces : 1)];
  int kept = 0;
  for (int f = 0; f < faces; f++) {
    int i0 = mesh.indices[size_t(f) * 3], i1 = mesh.indices[size_t(f) * 3 + 1], i2 = mesh.indices[size_t(f) * 3 + 2];
    if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
    CollisionTriangle& t = collisionTriangles[n][kept];
    t.p[0] = mesh.Position(i0);
    t.p[1] = mesh.Position(i1);
    t.p[2] = mesh.Position(i2);
    // normal = (p2 − p1) × (p0 − p1), normalised; the stored edge runs from p1 to p0.
    collisionNormals[n][kept] =
        Vec3Normalize(Vec3Cross(Vec3Subtract(t.p[2], t.p[1]), Vec3Subtract(t.p[0], t.p[1])));
    collisionEdges[n][kept] = Vec3Normalize(Vec3Subtract(t.p[0], t.p[1]));
    kept++;
  }
  triangleCounts[n] = kept;
}

// ----------------------------------------------------------------------------
// Colour and posed vertices
// ----------------------------------------------------------------------------

int CMesh::SetMeshColor(float r, float g, float b, float a) {
  float in[4] = {r, g, b, a};
  bool changed = false;
  // A negative channel leaves that channel as it was: SetMeshColor(-1, -1, -1, 0.5) changes only
  // alpha.
  for (int i = 0; i < 4; i++)
    if (in[i] >= 0 && in[i] != color[i]) {
      color[i] = in[i];
      changed = true;
    }
  // Vertex colours are rebaked only when something changed and shadersAtLoad is false.
  if (!changed || shadersAtLoad) return 1;
  ApplyVertexColours();
  return 1;
}

bool CMesh::SubsetColour(int n, uint32_t attribId, float out[4]) const {
  // Out-of-range n or a container with no materials gives white and false. An attribId past the
  // table uses material 0.
  if (n < 0 || n >= kMeshMaxContainers || materialCounts[n] == 0) {
    out[0] = out[1] = out[2] = out[3] = 1.0f;
    return false;
  }
  const float* d = materials[n][attribId < kMeshMaxMaterials ? attribId : 0].diffuse;
  for (int i = 0; i < 4; i++) out[i] = d[i] > 0 ? (d[i] < 1 ? d[i] : 1) : 0;  // a NaN becomes 0
  return true;
}

void CMesh::ApplyVertexColours() {
  // Bakes material diffuse × mesh colour into every vertex of the main mesh and both levels, then
  // marks them dirty. 88-byte meshes get plain white float4 colours.
  for (int n = 0; n < containerCount; n++) {
    if (!records[n].meshSlot || !*records[n].meshSlot) continue;
    MeshBuffer* meshes[3] = {*records[n].meshSlot, lodMeshes[n][0], lodMeshes[n][1]};
    for (MeshBuffer* mesh : meshes) {
      if (!mesh) continue;
      for (const MeshSubset& s : mesh->subsets) {
        float c[4] = {1, 1, 1, 1};
        if (mesh->stride != 88) {
          const float* d = materials[n][s.attribId < kMeshMaxMaterials ? s.attribId : 0].diffuse;
          if (materialCounts[n] == 0) d = c;  // nothing to multiply: plain white
          for (int i = 0; i < 4; i++) {
            float k = d[i] * color[i];
            c[i] = k > 0 ? (k < 1 ? k : 1) : 0;  // a NaN from a damaged file becomes 0
          }
        }
        // A colour of (1, 0.5, 0, 1) packs to 0xFFFF7F00, since 0.5 × 255 truncates to 127.
        uint32_t argb = uint32_t(c[3] * 255) << 24 | uint32_t(c[0] * 255) << 16 | uint32_t(c[1] * 255) << 8 |
                        uint32_t(c[2] * 255);
        // A vertex shared by two subsets ends with the colour of the later subset.
        for (uint32_t f = s.faceStart; f < s.faceStart + s.faceCount; f++)
          for (int k = 0; k < 3; k++) {
            size_t v = mesh->indices[size_t(f) * 3 + size_t(k)];
            if (mesh->stride == 88) std::memcpy(&mesh->vertices[v * 88 + kMeshColourOffset], c, 16);
            else std::memcpy(&mesh->vertices[v * 48 + kMeshDiffuseOffset48], &argb, 4);
          }
      }
      mesh->dirty = true;
    }
  }
}

bool CMesh::GetPosedVertices(int n, const ObjectContainerRecord* table, Vec3* out, int capacity, int* count) const {
  *count = 0;
  // The caller's table is used only if its first record has a mesh; otherwise the shared records
  // are used.
  const ObjectContainerRecord* use = table && table[0].meshSlot ? table : records;
  if (n < 0 || n >= containerCount || !use[n].meshSlot || !*use[n].meshSlot) return false;
  const MeshBuffer& mesh = **use[n].meshSlot;
  int total = mesh.VertexCount();
  // When capacity is too small, false is returned, out is untouched and count stays 0.
  if (capacity < total) return false;
  const Matrix* bones = use[n].boneMatrices;
  // Every vertex first gets the rigid transform by combined. Skinned subsets then overwrite their
  // vertices with the weighted sum of bone transforms.
  for (int v = 0; v < total; v++) out[v] = Vec3TransformCoord(mesh.Position(v), use[n].combined);
  if (mesh.skinned && bones) {
    for (const MeshSubset& s : mesh.subsets) {
      for (uint32_t v = s.vertexStart; v < s.vertexStart + s.vertexCount; v++) {
        float w[4];
        if (mesh.stride == 88) {
          std::memcpy(w, mesh.Floats(int(v), kMeshWeightOffset88), 16);
        } else {
          std::memcpy(w, mesh.Floats(int(v), kMeshWeightOffset48), 12);
          // The 48-byte layout stores three weights, and the fourth is the remainder: 0.5, 0.3 and
          // 0.1 leave 0.1.
          w[3] = 1 - w[0] - w[1] - w[2];
        }
        Vec3 p = mesh.Position(int(v)), sum = {0, 0, 0};
        bool any = false;
        for (int i = 0; i < 4; i++) {
          if (s.boneId[i] == kNoBone || w[i] == 0) continue;
          sum = Vec3Add(sum, Vec3Scale(Vec3TransformCoord(p, bones[s.boneId[i]]), w[i]));
          any = true;
        }
        // A vertex with no usable bone keeps its rigid position.
        if (any) out[v] = sum;
      }
    }
  }
  *count = total;
  return true;
}

// ----------------------------------------------------------------------------
// Texture layers
// ----------------------------------------------------------------------------

int CMesh::SetLayer(TextureHolder* (*layer)[kMeshMaxMaterials], int n, int m, TextureHolder* holder) {
  // A negative n, or then a negative m, applies the holder to every container or material. An
  // index out of range returns 0.
  if (n < 0) {
    for (int i = 0; i < containerCount; i++) SetLayer(layer, i, m, holder);
    return 1;
  }
  if (n >= containerCount || n >= kMeshMaxContainers) return 0;
  if (m < 0) {
    for (int j = 0; j < materialCounts[n]; j++) SetLayer(layer, n, j, holder);
    return 1;
  }
  if (m >= materialCounts[n]) return 0;
  layer[n][m] = holder;
  return 1;
}

TextureHolder* CMesh::GetLayer(TextureHolder* const (*layer)[kMeshMaxMaterials], int n, int m) const {
  // Any index out of range gives null.
  if (n < 0 || m < 0 || n >= containerCount || n >= kMeshMaxContainers || m >= materialCounts[n]) return nullptr;
  return layer[n][m];
}

const char* CMesh::GetMeshTextureName(int n, int m) const {
  // Any index out of range gives null.
  if (n < 0 || m < 0 || n >= containerCount || n >= kMeshMaxContainers || m >= materialCounts[n]) return nullptr;
  return textureNames[n][m];
}

}  // namespace render
