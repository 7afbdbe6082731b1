// gl33_local.h -- the OpenGL 3.3 device's records, shared by its files.
#pragma once

#include <epoxy/gl.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/platform_gfx.h"
#include "platform/platform_local.h"

namespace platform {

// [gl33_texture.cpp]

// A texture: the GL object, its levels' sizes and, for lockable pools, a
// copy of every level in the texture's own format (top row first).
struct GfxTexture {
  GfxDevice* dev = nullptr;
  int refs = 1;                 // ReleaseTexture and surfaces drop it
  GLuint id = 0;
  int width = 0, height = 0, levels = 1;
  uint32_t format = kFmtA8R8G8B8;
  uint32_t usage = 0;
  uint32_t pool = kPoolManaged;
  std::vector<std::vector<uint8_t>> cpu;  // per level; empty for render targets
  GLenum target = GL_TEXTURE_2D;          // GL_TEXTURE_2D_ARRAY for a set of layers
  int layers = 0;                         // of a GL_TEXTURE_2D_ARRAY
  // A render target that is one layer of an array: the array (held with a
  // reference) and the layer; null for a texture of its own.
  GfxTexture* array = nullptr;
  int layer = 0;
  // Whether level 0 makes a complete colour target for CopyTargetTexture:
  // 0 not asked yet, 1 yes, 2 no. Asking GL waits for a driver's GL thread
  // to catch up, so it is asked once.
  uint8_t copyAttachable = 0;
};

// A surface: one level of a texture (holding a texture reference), or a
// depth buffer of its own.
struct GfxSurface {
  int refs = 1;
  GfxTexture* texture = nullptr;  // colour surface
  int level = 0;
  GLuint depth = 0;               // depth renderbuffer
  int width = 0, height = 0;
  uint32_t format = 0;
  GfxDevice* dev = nullptr;
};

struct GfxBuffer {
  GfxDevice* dev = nullptr;
  GLuint id = 0;
  bool index = false;
  int bytes = 0;
  std::vector<uint8_t> shadow;  // what Lock hands out; Unlock uploads it
  GLuint vaos[5] = {};          // per layout, made on first use (vertex buffers)
};

// How a colour format is stored and uploaded in GL.
struct GlFormat {
  GLenum internal, format, type;
  int bytes;  // bytes per pixel of the data handed over
};
bool GlFormatOf(uint32_t format, GlFormat* out);
std::vector<uint8_t>& TextureLevelData(GfxTexture* t, int level);
void LevelSize(const GfxTexture* t, int level, int* w, int* h);
void AddRefTexture(GfxTexture* t);
// Attaches level `level` of `t` (null: none) to a framebuffer's attachment.
void AttachTexture(GLenum framebuffer, GLenum attachment, const GfxTexture* t, int level);

// [gl33_effect.cpp]

enum class ParamType { Float, Vec2, Vec3, Vec4, Mat4, Sampler };

struct EffectParam {
  std::string name;
  std::string glName;  // the program's name for it: NAME[k] for an array's element
  ParamType type = ParamType::Float;
  float value[16] = {};
  GfxTexture* texture = nullptr;  // held with a reference
  uint32_t serial = 1;            // bumped by every set
  int unit = -1;                  // texture unit of a sampler
};

struct EffectProgram {
  std::string name;
  GLuint program = 0;
  std::vector<GLint> location;    // per parameter, -1 when unused
  std::vector<uint32_t> synced;   // serial last sent, per parameter
  uint32_t syncedChange = 0;      // effect change count last fully synced
  GLint pixelLocation = -1;       // tkw_pixel
  uint32_t pixelSerial = 0;       // viewport serial last sent
  bool failed = false;            // a lean twin that would not build
};

// A "//! zero NAME [ALSO...]" line: the float parameter NAME, whose value 0
// lets the passes leave work out, and the bit it has in a twin's mask. A
// pass is affected when it reads NAME or any of the ALSO parameters (a
// texture whose contents the zero value stands for, say).
struct ZeroParam {
  int handle = 0;                    // of NAME
  std::vector<int> also;             // handles of the ALSO parameters
  std::string define;                // "#define TKW_ZERO_NAME 1\n"
};

// The source and pass lines an effect keeps to build twins on first use.
struct EffectPassLine {
  std::string name, vertex, fragment;
};

// An effect: its parameters with their values, one program per pass, and
// per pass a twin whose colour varyings are flat (used while the shade mode
// is flat). The twins are made with the passes and live as long; a source
// that declares no COLOR_VARYING has none (flatPasses empty), as flat
// shading could change nothing in it. With zero parameters ("//! zero
// NAME"), each pass that is affected by some of them has lean twins, smooth
// and flat, one per set of those parameters that are 0 at a draw; each is
// compiled on the first draw that wants it (a rasteriser compiles its code
// for the draw's state then anyway) and kept. A twin that fails to build is
// logged once and the full pass draws in its place.
struct GfxEffect {
  GfxDevice* dev = nullptr;
  std::string technique;
  std::vector<EffectParam> params;
  std::vector<EffectProgram> passes;
  std::vector<EffectProgram> flatPasses;  // empty, or one per pass
  std::vector<ZeroParam> zeros;           // at most kMaxZeroParams
  std::vector<uint32_t> passZeros;        // per pass, the zero bits that affect it
  // Per pass, 2 entries per zero mask (smooth, flat), empty until the pass
  // first draws lean; an entry's program 0 is not built yet, `failed` is
  // one that would not build.
  std::vector<std::vector<EffectProgram>> leanPasses;
  std::string version, body;                   // for the twins built later
  std::vector<EffectPassLine> passLines;
  std::vector<std::vector<int>> passSamplers;  // sampler parameters each pass uses
  uint32_t change = 1;  // bumped by every parameter set
  int current = -1;     // pass begun, -1 none
};
constexpr int kMaxZeroParams = 8;

// [gl33_device.cpp]

// A program of the fixed pipeline with its uniform locations. There are two,
// the same code with smooth and with flat vertex colours; each keeps its own
// uniforms, so each remembers how far it caught up with the device.
struct FixedProgram {
  GLuint program = 0;
  GLint world = -1, view = -1, proj = -1, pixel = -1;
  GLint lighting = -1, lightDir = -1, lightDiffuse = -1, lightAmbient = -1, ambient = -1;
  GLint matDiffuse = -1, matAmbient = -1, matEmissive = -1;
  GLint fog = -1, fogRange = -1, fogColor = -1;
  GLint textured = -1, colorScale = -1, sampler = -1, hasNormal = -1;
  uint32_t pixelSerial = 0;   // viewport serial last sent
  uint32_t syncedChange = 0;  // fixed-state change count last sent
};

// A bench aid, off unless TKW4_GL_PROFILE is set when the device is made:
// every draw, clear and copy (and the present's blit, dialogs and swap) is
// finished on its own (glFinish before and after) and its time and the
// samples it wrote are added up per target size and program, from the
// first ResetFrameStats on; the device's release prints the table per frame
// to stderr. With TKW4_GL_PROFILE_FRAMES=N the frames are counted at each
// present instead (the engine itself never resets the counters) and the
// table is printed once N frames are in. It slows drawing many times over:
// its figures are shares, not frame times. Beside the wall time it keeps
// the process's CPU time (the rasteriser's threads included), which other
// work on a shared machine moves far less.
struct DrawProfile {
  struct Entry {
    double ms = 0, cpuMs = 0;
    uint64_t draws = 0, samples = 0;
  };
  bool on = false;
  bool armed = false;  // counting since the first ResetFrameStats
  int frames = 0;      // ResetFrameStats calls while armed
  int listFrame = 0;   // the frame whose draws are listed one by one, 0 none
  int reportAt = 0;    // frames counted at each present, table printed after this many (0: off)
  GLuint query = 0;
  std::chrono::steady_clock::time_point start;
  double cpuStart = 0;  // process CPU seconds at ProfileBegin
  std::unordered_map<GLuint, std::string> names;  // program -> pass name
  std::map<std::string, Entry> entries;
};

constexpr int kMaxTargets = 4;
// Units 0 to 16 are the effect's samplers (in declaration order); the
// device's own two come after them. GL 3.3 binds at least 48 units, of
// which one program may read 16: no pass reads more than ten.
constexpr int kSamplerCount = 20;
constexpr int kFixedUnit = 19;   // fixed pipeline's stage 0
constexpr int kSpriteUnit = 18;  // DrawSprites
constexpr size_t kStreamBytes = 8u << 20;

struct GfxDevice {
  Window* window = nullptr;
  void* context = nullptr;  // SDL_GLContext
  GfxPresentParams params{};
  GfxCaps caps{};

  // The back buffer: a render-target texture, its surface and depth.
  GfxTexture* backBuffer = nullptr;
  GfxSurface* backSurface = nullptr;
  GfxSurface* backDepth = nullptr;

  // Current targets (each held with a reference) and the framebuffer
  // object they are attached to.
  GfxSurface* targets[kMaxTargets] = {};
  GfxSurface* depth = nullptr;
  GLuint fbo = 0;
  bool fboDirty = true;
  GfxViewport viewport{};
  uint32_t viewportSerial = 1;

  // Stored states (Direct3D numbering).
  uint32_t rs[256] = {};
  uint32_t samp[kSamplerCount][8] = {};
  uint32_t tss[8] = {};
  GLuint samplers[kSamplerCount] = {};
  GLuint spriteSampler = 0;
  GLuint unitTexture[kSamplerCount] = {};  // what each unit has bound
  int activeUnit = -1;

  Matrix world{}, view{}, proj{};
  GfxLight light{};
  bool lightOn = false;
  GfxMaterial material{};
  uint32_t fixedChange = 1;  // bumped by every change the fixed programs read
  GfxTexture* stageTexture = nullptr;  // held with a reference

  uint32_t layout = kLayoutNone;
  GfxBuffer* vertices = nullptr;
  GfxBuffer* indices = nullptr;
  GLuint streamVbo = 0;
  GLuint streamVaos[5] = {};
  size_t streamOffset = 0;

  GfxEffect* effect = nullptr;  // effect whose pass is begun
  GLuint currentProgram = 0;

  FixedProgram fixed;      // smooth (Gouraud) vertex colours
  FixedProgram fixedFlat;  // the first vertex's colour over the whole triangle
  GLuint spriteProgram = 0, spriteVao = 0, spriteVbo = 0;
  GLint spriteTarget = -1;
  GLuint blitFbo = 0;            // reads the back buffer for Present
  // The picture last presented on a window with a menu bar (the editor's),
  // kept for a modal dialog to be drawn over: the back buffer itself is
  // cleared for the next frame right after the present.
  GLuint shownFbo = 0, shownTexture = 0;
  int shownWidth = 0, shownHeight = 0;
  GLuint copyFbos[2] = {};       // CopyTargetTexture's source and destination
  int streamStride[5] = {};      // stride each stream VAO is set up for

  // Counters (GetFrameStats). An object lasts while neither a transform
  // (transformSerial, bumped by every world, view or projection set and
  // every matrix parameter set) nor the vertex buffer changes.
  GfxFrameStats stats;
  uint32_t transformSerial = 1;
  uint32_t objectTransform = 0;      // transformSerial of the current object
  const GfxBuffer* objectSource = nullptr;  // its vertex buffer (null: streamed)
  uint32_t drawsInObject = 0;        // 0: the next draw starts an object
  // Draws since the last framebuffer change or flush (CountDraw).
  uint32_t drawsUnflushed = 0;

  // DrawIndexedRuns' arrays for GL (index counts, byte offsets, base
  // vertices), kept between calls.
  std::vector<GLsizei> runCounts;
  std::vector<const void*> runOffsets;
  std::vector<GLint> runBases;

  int liveDefaultTextures = 0;  // render targets alive (Reset refuses then)
  // Every texture made on the device: a texture released after the device
  // (a holder that outlives the renderer's teardown) must not reach back
  // into it, so the device's release orphans them.
  std::unordered_set<GfxTexture*> textures;
  std::unordered_set<GfxBuffer*> buffers;  // likewise for vertex and index buffers
  DrawProfile profile;
  int lostState = 0;            // 0 fine, 1 lost (Present fails), 2 not reset
  uint32_t resetError = 0;
};

// gl33_device.cpp
// Counts a draw of `primitives` from `source` (null: streamed from memory);
// `alone` makes it an object of its own whatever changed.
void CountDraw(GfxDevice* dev, int primitives, const GfxBuffer* source, bool alone);
void BindProgram(GfxDevice* dev, GLuint program);
void BindUnit(GfxDevice* dev, int unit, GLuint texture, GLenum target = GL_TEXTURE_2D);
void SyncFramebuffer(GfxDevice* dev);
GLuint CompileProgram(const std::string& vertex, const std::string& fragment, std::string* errors);
void UploadMatrix(GLint location, const Matrix& m);
uint32_t StoredSampler(GfxDevice* dev, int sampler, uint32_t type);

// gl33_profile.cpp (all do nothing unless the profile is on)
void StartProfile(GfxDevice* dev);
void ProfileName(GfxDevice* dev, GLuint program, const std::string& name);
void ProfileBegin(GfxDevice* dev);
void ProfileEnd(GfxDevice* dev, const char* what);
void ProfileFrame(GfxDevice* dev);
void ProfilePresent(GfxDevice* dev);
void ReportProfile(GfxDevice* dev);

// gl33_effect.cpp
// The preludes of every vertex and fragment shader the device compiles. A
// shader source that defines TKW_FLAT before them gets its COLOR_VARYING
// declarations flat.
extern const char kVertexPrelude[];
extern const char kFragmentPrelude[];
// Sends the effect's changed parameters to the current pass's program.
void CommitEffect(GfxEffect* effect);

// gl33_texture.cpp
void DestroyBuffer(GfxBuffer* b);

// The entries of the table, by file.
namespace gl33 {
// gl33_texture.cpp
uint32_t CreateTexture(GfxDevice* dev, int width, int height, int levels, uint32_t usage, uint32_t format,
                       uint32_t pool, GfxTexture** out);
void ReleaseTexture(GfxTexture* t);
int GetLevelCount(GfxTexture* t);
void GetLevelDesc(GfxTexture* t, int level, int* w, int* h, uint32_t* format);
GfxSurface* GetSurfaceLevel(GfxTexture* t, int level);
uint32_t LockRect(GfxTexture* t, int level, GfxLockedRect* out);
void UnlockRect(GfxTexture* t, int level);
uint32_t CreateDepthStencilSurface(GfxDevice* dev, int width, int height, uint32_t format, GfxSurface** out);
void ReleaseSurface(GfxSurface* s);
void GetSurfaceDesc(GfxSurface* s, int* w, int* h, uint32_t* format);
uint32_t GetRenderTargetData(GfxDevice* dev, GfxSurface* src, GfxSurface* dst);
uint32_t CopyTargetTexture(GfxDevice* dev, GfxTexture* src, GfxTexture* dst);
uint32_t CreateTargetLayers(GfxDevice* dev, int width, int height, int layers, uint32_t format,
                            GfxTexture** array, GfxTexture** views);
int GetTextureLayer(GfxTexture* t, GfxTexture** array);
uint32_t CreateBuffer(GfxDevice* dev, int bytes, bool index, GfxBuffer** out);
void* LockBuffer(GfxBuffer* b);
void UnlockBuffer(GfxBuffer* b);
void ReleaseBuffer(GfxBuffer* b);
// gl33_effect.cpp
uint32_t CreateEffect(GfxDevice* dev, const char* text, int length, GfxEffect** out, std::string* errors);
void ReleaseEffect(GfxEffect* e);
int GetParameterByName(GfxEffect* e, const char* name);
uint32_t SetTechnique(GfxEffect* e, const char* name);
void SetFloat(GfxEffect* e, int handle, float value);
void SetVector(GfxEffect* e, int handle, const float* values, int count);
void SetMatrix(GfxEffect* e, int handle, const Matrix& m);
void SetEffectTexture(GfxEffect* e, int handle, GfxTexture* texture);
int GetParameterValue(GfxEffect* e, int handle, float* out);
GfxTexture* GetEffectTexture(GfxEffect* e, int handle);
uint32_t Begin(GfxEffect* e, int* passes);
uint32_t BeginPass(GfxEffect* e, int pass);
uint32_t CommitChanges(GfxEffect* e);
uint32_t EndPass(GfxEffect* e);
uint32_t End(GfxEffect* e);
int CurrentPass(GfxEffect* e);
}  // namespace gl33

}  // namespace platform
