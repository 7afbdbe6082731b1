// render_bench.cpp -- CPU cost of the renderer's draw path: one frame of
// 5,000 textured 2D sprites and 500 meshes of 1,000 triangles, issued
// through GraphicsSystem and the device layer, against the same GL calls
// issued bare. Prints microseconds of CPU per draw call for both and their
// ratio. Runs headless (SDL's offscreen driver) unless a display is chosen.

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "render_bare_frame.h"
#include "platform/platform_public.h"
#include "render/render_public.h"

namespace {

using namespace platform;
using bench::GfxBareFrame;
using bench::Gl33DrawBareFrame;

// Each frame issues kSprites + kMeshes = 5,500 draw calls, and the timed total over kFrames is
// 110,000.
constexpr int kSprites = 5000;
constexpr int kMeshes = 500;
constexpr int kTriangles = 1000;
constexpr int kTextures = 8;
constexpr int kFrames = 20;

// Ten four-byte fields make 40 bytes, the stride Gl33DrawBareFrame assumes; four of them give its
// 160 bytes per sprite.
struct SpriteVertex {
  float x, y, z;
  uint32_t diffuse;
  float u, v;
  float r, g, b, a;
};

// 22 floats, 88 bytes per vertex.
struct MeshVertex {
  float p[3], n[3], c[4], uv[2], t[3], b[3], w[4];
};

// CPU time of the calling thread only, in microseconds: seconds times 1e6 plus nanoseconds over
// 1e3.
double ThreadCpuMicros() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

}  // namespace

int main() {
  // With overwrite 0, a value already in the environment wins, so a display driver can still be
  // chosen from outside.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("TKW4_MSGBOX", "1", 0);
  render::GraphicsSystem gs;
  // Each step runs only if the one before succeeded; any failure ends the run with status 1.
  if (!gs.CreateDirect3D() || !gs.CreateMainWindow("bench", false, 0, 0, 640, 480) || !gs.InitDevice(1)) {
    std::fprintf(stderr, "no device\n");
    return 1;
  }
  const GfxApi& api = gs.Gfx();
  GfxDevice* dev = gs.GetDevice();

  std::vector<render::TextureHolder> textures(kTextures);
  std::vector<GfxTexture*> raw;
  for (int i = 0; i < kTextures; i++) {
    // Each texture differs in bits 8 to 15: i = 7 gives 0xFF000000 | 210 << 8 = 0xFF00D200.
    textures[size_t(i)].CreateFilledTexture(gs, 16, 16, 0xFF000000u | uint32_t(i * 30) << 8, 0);
    raw.push_back(textures[size_t(i)].texture);
  }
  std::vector<SpriteVertex> sprites(size_t(kSprites) * 4);
  for (int i = 0; i < kSprites; i++) {
    // 100 sprites per row, 10 apart: x runs from -500 to 490 and y over 50 rows from -300 to 190,
    // each quad 8 wide.
    float x = float(i % 100) * 10 - 500, y = float(i / 100) * 10 - 300;
    SpriteVertex* v = &sprites[size_t(i) * 4];
    v[0] = {x, y, 0, 0xFFFFFFFFu, 0, 0, 1, 1, 1, 1};
    v[1] = {x + 8, y, 0, 0xFFFFFFFFu, 1, 0, 1, 1, 1, 1};
    v[2] = {x + 8, y + 8, 0, 0xFFFFFFFFu, 1, 1, 1, 1, 1, 1};
    v[3] = {x, y + 8, 0, 0xFFFFFFFFu, 0, 1, 1, 1, 1, 1};
  }
  // One mesh of 1,000 triangles: a strip of quads, indexed.
  std::vector<MeshVertex> mesh;
  std::vector<uint16_t> indices;
  // 500 quads, 25 per row in 20 rows, two triangles each; 2,000 vertices keep every index within
  // uint16_t.
  for (int q = 0; q < kTriangles / 2; q++) {
    float x = float(q % 25), y = float(q / 25);
    uint16_t base = uint16_t(mesh.size());
    for (int k = 0; k < 4; k++)
      mesh.push_back({{x + float(k & 1), y + float(k >> 1), 0}, {0, 0, -1}, {1, 1, 1, 1}, {0, 0}, {1, 0, 0}, {0, 1, 0},
                      {1, 0, 0, 0}});
    // With k & 1 as x and k >> 1 as y, the two triangles share the edge from vertex 1 to vertex 2.
    for (int k : {0, 1, 2, 2, 1, 3}) indices.push_back(uint16_t(base + k));
  }
  GfxBuffer* vb = nullptr;
  GfxBuffer* ib = nullptr;
  api.CreateVertexBuffer(dev, int(mesh.size() * sizeof(MeshVertex)), &vb);
  // Two bytes per uint16_t index.
  api.CreateIndexBuffer(dev, int(indices.size() * 2), &ib);
  std::memcpy(api.LockBuffer(vb), mesh.data(), mesh.size() * sizeof(MeshVertex));
  api.UnlockBuffer(vb);
  std::memcpy(api.LockBuffer(ib), indices.data(), indices.size() * 2);
  api.UnlockBuffer(ib);
  std::vector<Matrix> worlds(kSprites + kMeshes);
  // Offsets cycle through i % 7 and i % 5; z = 40 places every draw ahead of the camera set below.
  for (size_t i = 0; i < worlds.size(); i++) worlds[i] = MatrixTranslation(float(i % 7), float(i % 5), 40.0f);

  render::TextureHolder target;
  target.CreateRenderTarget(gs, 640, 480, kFmtA8R8G8B8);
  gs.SetCamera3D({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f);

  // Sets per draw the state that the bare path sets itself: texture, blend and addressing from the
  // holder's flags, world matrix, then the pass.
  auto engineFrame = [&]() {
    gs.SetRenderTarget(&target, 0, 0);
    gs.SetDrawMode(2);
    for (int i = 0; i < kSprites; i++) {
      render::TextureHolder* t = &textures[size_t(i % kTextures)];
      gs.BindTextureToEffect(0, t);
      gs.SetBlendMode(t->flags & 0x38000);
      gs.SetTextureAddressing(t->flags & 0xC0000);
      api.SetMatrix(gs.GetEffect(), gs.Handles().world[0], worlds[size_t(i)]);
      gs.BeginScenePass(1, render::SHADER_PASS_2DSPRITE);
      api.DrawPrimitiveUP(dev, kPrimTriangleFan, 2, &sprites[size_t(i) * 4], sizeof(SpriteVertex));
    }
    gs.SetDrawMode(0);
    api.SetStreamSource(dev, vb);
    api.SetIndices(dev, ib);
    for (int i = 0; i < kMeshes; i++) {
      render::TextureHolder* t = &textures[size_t(i % kTextures)];
      api.SetMatrix(gs.GetEffect(), gs.Handles().world[0], worlds[size_t(kSprites + i)]);
      gs.BindTextureToEffect(0, t);
      gs.SetBlendMode(t->flags & 0x38000);
      gs.BeginScenePass(1, render::SHADER_PASS_3DMESH);
      api.DrawIndexedPrimitive(dev, kPrimTriangleList, 0, 0, kTriangles);
    }
    gs.BeginScenePass(0, 0);
  };
  // Aggregate order follows GfxBareFrame's fields; the bare path picks textures by i % kTextures,
  // matching engineFrame.
  GfxBareFrame bare{gs.GetEffect(), render::SHADER_PASS_2DSPRITE, render::SHADER_PASS_3DMESH, raw.data(), kTextures,
                    sprites.data(), kSprites, vb, ib, kMeshes, kTriangles, worlds.data()};

  // Warm-up (makes the mesh's vertex array, compiles lazily built state),
  // then frames alternating the two paths; each frame's GPU work is
  // finished outside the timing by a read-back.
  engineFrame();
  Gl33DrawBareFrame(dev, bare);
  uint8_t pixel[3];
  double engine = 0, raw_ = 0;
  for (int f = 0; f < kFrames; f++) {
    // The read-back finishes the previous frame's GPU work before the clock starts, so neither
    // path is charged for it.
    target.ReadTexturePixels(gs, pixel, 0, 0, 1, 1);
    double t0 = ThreadCpuMicros();
    engineFrame();
    double t1 = ThreadCpuMicros();
    target.ReadTexturePixels(gs, pixel, 0, 0, 1, 1);
    double t2 = ThreadCpuMicros();
    Gl33DrawBareFrame(dev, bare);
    double t3 = ThreadCpuMicros();
    engine += t1 - t0;
    raw_ += t3 - t2;
  }
  target.ReadTexturePixels(gs, pixel, 0, 0, 1, 1);
  // Per-draw figures divide the summed CPU time by all draws: 20 frames times 5,500 gives 110,000.
  double draws = double(kFrames) * (kSprites + kMeshes);
  std::printf("draw calls per frame: %d (%d sprites, %d meshes of %d triangles), %d frames\n", kSprites + kMeshes,
              kSprites, kMeshes, kTriangles, kFrames);
  std::printf("engine layer: %.3f us CPU per draw call\n", engine / draws);
  std::printf("bare GL:      %.3f us CPU per draw call\n", raw_ / draws);
  std::printf("ratio:        %.2f\n", engine / raw_);
  // The layer's own cost is the difference between the two totals, spread over the same draw
  // count.
  std::printf("layer's own:  %.3f us per draw call\n", (engine - raw_) / draws);

  target.ReleaseTexture(gs);
  for (render::TextureHolder& t : textures) t.ReleaseTexture(gs);
  api.ReleaseBuffer(vb);
  api.ReleaseBuffer(ib);
  return 0;
}
