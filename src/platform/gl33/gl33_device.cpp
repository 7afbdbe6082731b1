// gl33_device.cpp -- the GL 3.3 device: context and back buffer, targets,
// render states, the fixed pipeline's program, drawing and presenting.
//
// Index
//  [SECTION] The fixed pipeline's and the sprites' shaders
//  [SECTION] State translation and defaults
//  [SECTION] Back buffer, fixed programs and draw set-up
//  [SECTION] Entries: device life, loss and present
//  [SECTION] Entries: scenes, targets and states
//  [SECTION] Entries: drawing
//  [SECTION] Shared helpers
//  [SECTION] The function table

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/gl33/gl33_local.h"
#include "platform/platform_ui_local.h"

namespace platform {

namespace {

// [SECTION] The fixed pipeline's and the sprites' shaders

// The fixed pipeline: one directional light with the material, linear fog on
// view depth, stage 0 texture modulated 1x, 2x or 4x. The lit vertex colour
// is the one output flat shading holds still (COLOR_VARYING); texture
// coordinates and fog depth always interpolate.
const char kFixedVertex[] = R"(
uniform mat4 u_world;
uniform mat4 u_view;
uniform mat4 u_proj;
uniform int u_lighting;
uniform int u_hasNormal;
uniform vec3 u_lightDir;
uniform vec4 u_lightDiffuse;
uniform vec4 u_lightAmbient;
uniform vec4 u_ambient;
uniform vec4 u_matAmbient;
uniform vec4 u_matEmissive;
COLOR_VARYING vec4 vColor;
out vec2 vUv;
out float vDepth;
void main() {
  vec4 viewPos = vec4(aPosition, 1.0) * u_world * u_view;
  gl_Position = TkwClip(viewPos * u_proj);
  vec4 c = aDiffuse;
  if (u_lighting != 0) {
    // The vertex colour is the diffuse material, as with colour vertices.
    float d = 0.0;
    if (u_hasNormal != 0) {
      vec3 n = normalize((vec4(aNormal, 0.0) * u_world).xyz);
      d = max(0.0, dot(n, -u_lightDir));
    }
    vec3 rgb = c.rgb * u_lightDiffuse.rgb * d + u_matAmbient.rgb * (u_ambient.rgb + u_lightAmbient.rgb) +
               u_matEmissive.rgb;
    c = vec4(clamp(rgb, 0.0, 1.0), c.a);
  }
  vColor = c;
  vUv = aTexCoord;
  vDepth = viewPos.z;
}
)";

// Stage 0 modulates the vertex colour by the texture, scaled by u_colorScale. Fog is linear in
// view depth, with f=1 at the start and 0 at the end. Example: a range of 10..110 at depth 60
// gives f=0.5, which is half fog colour.
const char kFixedFragment[] = R"(
uniform int u_textured;
uniform float u_colorScale;
uniform sampler2D u_tex;
uniform int u_fog;
uniform vec2 u_fogRange;
uniform vec3 u_fogColor;
COLOR_VARYING vec4 vColor;
in vec2 vUv;
in float vDepth;
void main() {
  vec4 c = vColor;
  if (u_textured != 0) {
    vec4 t = texture(u_tex, vUv);
    c = vec4(clamp(c.rgb * t.rgb * u_colorScale, 0.0, 1.0), c.a * t.a);
  }
  if (u_fog != 0) {
    float range = u_fogRange.y - u_fogRange.x;
    // An empty range fogs everything past its start instead of dividing by 0.
    float f = range > 0.0 ? clamp((u_fogRange.y - vDepth) / range, 0.0, 1.0) : (vDepth < u_fogRange.x ? 1.0 : 0.0);
    c.rgb = mix(u_fogColor, c.rgb, f);
  }
  oColor0 = c;
}
)";

// Overlay quads in pixels of target 0: x right, y down, whole pixels on
// pixel edges.
const char kSpriteVertex[] = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 3) in vec2 aUv;
layout(location = 7) in vec4 aCol;
uniform vec2 u_target;
out vec2 vUv;
out vec4 vCol;
void main() {
  gl_Position = vec4(aPos.x * 2.0 / u_target.x - 1.0, aPos.y * 2.0 / u_target.y - 1.0, 0.0, 1.0);
  vUv = aUv;
  vCol = aCol;
}
)";

// The scene's bloom and glare targets may be bound beside target 0 while
// text is drawn; an output the shader left unwritten is undefined and some
// drivers fill it with stray values, which the glare pass then spreads into
// coloured blobs. They get black at the quad's own alpha instead, so text
// covers the light under it as a sprite of glare rate 0 does.
const char kSpriteFragment[] = R"(#version 330 core
uniform sampler2D u_tex;
in vec2 vUv;
in vec4 vCol;
layout(location = 0) out vec4 oColor0;
layout(location = 1) out vec4 oColor1;
layout(location = 2) out vec4 oColor2;
void main() {
  oColor0 = texture(u_tex, vUv) * vCol;
  oColor1 = vec4(0.0, 0.0, 0.0, oColor0.a);
  oColor2 = oColor1;
}
)";

// [SECTION] State translation and defaults

GLenum BlendFactor(uint32_t f) {
  // Any factor that is not listed maps to GL_ONE.
  switch (f) {
    case kBlendZero: return GL_ZERO;
    case kBlendOne: return GL_ONE;
    case kBlendSrcColor: return GL_SRC_COLOR;
    case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha: return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha: return GL_DST_ALPHA;
    case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor: return GL_DST_COLOR;
    case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
  }
}

// Any type that is not listed draws as a triangle list.
GLenum PrimitiveMode(uint32_t type) {
  switch (type) {
    case kPrimPointList: return GL_POINTS;
    case kPrimLineList: return GL_LINES;
    case kPrimLineStrip: return GL_LINE_STRIP;
    case kPrimTriangleStrip: return GL_TRIANGLE_STRIP;
    case kPrimTriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

// Turns a primitive count into a vertex count. Example: 10 strip triangles need 12 vertices, 5
// line-strip segments need 6, and 4 list triangles need 12.
int VertexCount(uint32_t type, int primitives) {
  switch (type) {
    case kPrimPointList: return primitives;
    case kPrimLineList: return primitives * 2;
    case kPrimLineStrip: return primitives + 1;
    case kPrimTriangleStrip:
    case kPrimTriangleFan: return primitives + 2;
    default: return primitives * 3;
  }
}

// The offset is passed as a pointer because it is read relative to the bound array buffer.
void Attrib(int location, int size, GLenum type, bool normalized, int stride, int offset) {
  glEnableVertexAttribArray(GLuint(location));
  glVertexAttribPointer(GLuint(location), size, type, normalized ? GL_TRUE : GL_FALSE, stride,
                        reinterpret_cast<const void*>(uintptr_t(offset)));
}

// Points the bound VAO's attributes at the bound array buffer.
void SetupAttribs(uint32_t layout, int stride) {
  // All eight attributes are disabled first, so none from an earlier layout stays enabled on this
  // VAO.
  for (int i = 0; i < 8; i++) glDisableVertexAttribArray(GLuint(i));
  switch (layout) {
    // Mesh layout: position 0-12, normal 12-24, RGBA float colour 24-40, uv 40-48, tangent 48-60,
    // binormal 60-72 and four weights 72-88, which gives the stride of 88 in GfxLayoutStride.
    case kLayoutMesh:
      Attrib(kAttribPosition, 3, GL_FLOAT, false, stride, 0);
      Attrib(kAttribNormal, 3, GL_FLOAT, false, stride, 12);
      Attrib(kAttribColor, 4, GL_FLOAT, false, stride, 24);
      Attrib(kAttribTexCoord, 2, GL_FLOAT, false, stride, 40);
      Attrib(kAttribTangent, 3, GL_FLOAT, false, stride, 48);
      Attrib(kAttribBinormal, 3, GL_FLOAT, false, stride, 60);
      Attrib(kAttribBlendWeight, 4, GL_FLOAT, false, stride, 72);
      break;
    // Sprite layout: position at 0 (bytes 12-16 are not read), uv at 16 and float colour 24-40,
    // for a stride of 40.
    case kLayoutSprite:
      Attrib(kAttribPosition, 3, GL_FLOAT, false, stride, 0);
      Attrib(kAttribTexCoord, 2, GL_FLOAT, false, stride, 16);
      Attrib(kAttribColor, 4, GL_FLOAT, false, stride, 24);
      break;
    // Packed mesh layout: three weights at 12, normal at 24, and at 36 a 4-byte colour read as
    // B,G,R,A and normalised; uv at 40-48 fills the stride of 48.
    case kLayoutFvfMesh:
      Attrib(kAttribPosition, 3, GL_FLOAT, false, stride, 0);
      Attrib(kAttribBlendWeight, 3, GL_FLOAT, false, stride, 12);
      Attrib(kAttribNormal, 3, GL_FLOAT, false, stride, 24);
      Attrib(kAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, 36);
      Attrib(kAttribTexCoord, 2, GL_FLOAT, false, stride, 40);
      break;
    // Packed sprite layout: packed colour at 12 and uv at 16-24; GfxLayoutStride gives this layout
    // a stride of 40.
    case kLayoutFvfSprite:
      Attrib(kAttribPosition, 3, GL_FLOAT, false, stride, 0);
      Attrib(kAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, 12);
      Attrib(kAttribTexCoord, 2, GL_FLOAT, false, stride, 16);
      break;
    default: break;
  }
  // Attributes a layout lacks read as white colour and zero otherwise.
  glVertexAttrib4f(kAttribColor, 1, 1, 1, 1);
  glVertexAttrib4f(kAttribDiffuse, 1, 1, 1, 1);
}

// The separate alpha factors are used only when kRsSeparateAlphaBlendEnable is set; otherwise
// alpha blends with the colour factors.
void ApplyBlend(GfxDevice* dev) {
  if (dev->rs[kRsAlphaBlendEnable]) glEnable(GL_BLEND);
  else glDisable(GL_BLEND);
  GLenum src = BlendFactor(dev->rs[kRsSrcBlend]), dst = BlendFactor(dev->rs[kRsDestBlend]);
  if (dev->rs[kRsSeparateAlphaBlendEnable])
    glBlendFuncSeparate(src, dst, BlendFactor(dev->rs[kRsSrcBlendAlpha]), BlendFactor(dev->rs[kRsDestBlendAlpha]));
  else
    glBlendFunc(src, dst);
}

// Targets are stored top row first, so on-screen clockwise is GL's
// counter-clockwise: front faces are GL_CCW, and culling Direct3D's
// counter-clockwise faces culls GL's back faces.
void ApplyCull(GfxDevice* dev) {
  // kCullCW culls GL's front faces; any value other than kCullNone or kCullCW culls back faces.
  uint32_t cull = dev->rs[kRsCullMode];
  if (cull == kCullNone) {
    glDisable(GL_CULL_FACE);
    return;
  }
  glEnable(GL_CULL_FACE);
  glCullFace(cull == kCullCW ? GL_FRONT : GL_BACK);
}

// Pushes every raster state kept in rs, plus the viewport, into GL. DefaultStates and DrawSprites
// use it to bring GL back in line with the device. The depth test always uses LEQUAL, whatever rs
// holds.
void ApplyRasterState(GfxDevice* dev) {
  glFrontFace(GL_CCW);
  // A flat colour comes from the first vertex of each triangle as it was
  // submitted (strips: vertex i of triangle i; fans: the vertex after the
  // hub), as in Direct3D. The y flip into top-row-first targets happens in
  // clip space and reorders no vertex, so the flip does not change it.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  if (dev->rs[kRsZEnable]) glEnable(GL_DEPTH_TEST);
  else glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(dev->rs[kRsZWriteEnable] ? GL_TRUE : GL_FALSE);
  glPolygonMode(GL_FRONT_AND_BACK, dev->rs[kRsFillMode] == kFillWireframe ? GL_LINE : GL_FILL);
  ApplyCull(dev);
  ApplyBlend(dev);
  glViewport(dev->viewport.x, dev->viewport.y, dev->viewport.width, dev->viewport.height);
  glDepthRange(dev->viewport.minZ, dev->viewport.maxZ);
}

// Writes the sampler's stored state into its GL sampler object. A mip filter of none uses the
// plain min filter; point or linear picks the mipmap variant. Example: linear min with point mips
// gives GL_LINEAR_MIPMAP_NEAREST. Any address mode other than mirror or clamp repeats.
void ApplySampler(GfxDevice* dev, int s) {
  const uint32_t* st = dev->samp[s];
  auto address = [](uint32_t a) {
    return a == kAddressMirror ? GL_MIRRORED_REPEAT : a == kAddressClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  };
  GLuint so = dev->samplers[s];
  dev->stats.samplerStates++;
  glSamplerParameteri(so, GL_TEXTURE_WRAP_S, address(st[kSampAddressU]));
  glSamplerParameteri(so, GL_TEXTURE_WRAP_T, address(st[kSampAddressV]));
  bool magLinear = st[kSampMagFilter] == kFilterLinear;
  bool minLinear = st[kSampMinFilter] == kFilterLinear;
  GLenum min;
  if (st[kSampMipFilter] == kFilterNone) min = minLinear ? GL_LINEAR : GL_NEAREST;
  else if (st[kSampMipFilter] == kFilterPoint) min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  else min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  glSamplerParameteri(so, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(so, GL_TEXTURE_MIN_FILTER, GLint(min));
}

// The states a new or reset device starts with (Direct3D's defaults).
void DefaultStates(GfxDevice* dev) {
  // Every render state starts at zero, and the lines below set only those whose default differs.
  std::memset(dev->rs, 0, sizeof dev->rs);
  // The depth test is on only when the device has its own depth surface.
  dev->rs[kRsZEnable] = dev->params.autoDepthStencil ? 1 : 0;
  dev->rs[kRsFillMode] = kFillSolid;
  dev->rs[kRsShadeMode] = kShadeGouraud;
  dev->rs[kRsZWriteEnable] = 1;
  dev->rs[kRsSrcBlend] = kBlendOne;
  dev->rs[kRsDestBlend] = kBlendZero;
  dev->rs[kRsCullMode] = kCullCCW;
  dev->rs[kRsLighting] = 1;
  dev->rs[kRsFogTableMode] = 0;
  float fogEnd = 1.0f;
  // Float states are kept in rs as their bit patterns, so the fog end is 1.0f stored through
  // memcpy.
  std::memcpy(&dev->rs[kRsFogEnd], &fogEnd, 4);
  dev->rs[kRsSrcBlendAlpha] = kBlendOne;
  dev->rs[kRsDestBlendAlpha] = kBlendZero;
  for (int s = 0; s < kSamplerCount; s++) {
    dev->samp[s][kSampAddressU] = kAddressWrap;
    dev->samp[s][kSampAddressV] = kAddressWrap;
    // Sampler 0 starts as Direct3D's (point, no mips); the effect's other
    // textures are filtered.
    dev->samp[s][kSampMagFilter] = s == 0 ? kFilterPoint : kFilterLinear;
    dev->samp[s][kSampMinFilter] = s == 0 ? kFilterPoint : kFilterLinear;
    dev->samp[s][kSampMipFilter] = s == 0 ? kFilterNone : kFilterLinear;
    // Each sampler object is updated now, so GL matches samp before the first draw.
    ApplySampler(dev, s);
  }
  std::memset(dev->tss, 0, sizeof dev->tss);
  dev->tss[kTssColorOp] = kTopModulate;
  dev->tss[kTssColorArg1] = kTaTexture;
  dev->tss[kTssAlphaOp] = kTopModulate;
  dev->tss[kTssAlphaArg1] = kTaTexture;
  dev->world = dev->view = dev->proj = MatrixIdentity();
  dev->light = GfxLight{};
  dev->light.diffuse[0] = dev->light.diffuse[1] = dev->light.diffuse[2] = 1.0f;
  dev->light.direction = {0, 0, 1};
  dev->lightOn = false;
  dev->material = GfxMaterial{};
  // Bumping fixedChange makes both fixed programs re-upload everything, and bumping viewportSerial
  // makes them re-upload the pixel size.
  dev->fixedChange++;
  dev->viewport = {0, 0, dev->params.backBufferWidth, dev->params.backBufferHeight, 0.0f, 1.0f};
  dev->viewportSerial++;
  ApplyRasterState(dev);
}

// [SECTION] Back buffer, fixed programs and draw set-up

void HoldSurface(GfxSurface** slot, GfxSurface* s) {
  // The new surface gains its reference before the old one is released, so holding the same
  // surface again never drops its count to zero in between.
  if (s) s->refs++;
  if (*slot) gl33::ReleaseSurface(*slot);
  *slot = s;
}

// Creates the back buffer as a render-target texture, falling back to X8R8G8B8 for a format GL
// cannot hold. When autoDepthStencil is set, it also creates a depth surface, using D24S8 when
// none is named.
uint32_t MakeBackBuffer(GfxDevice* dev) {
  const GfxPresentParams& p = dev->params;
  uint32_t format = p.backBufferFormat;
  GlFormat f{};
  if (!GlFormatOf(format, &f)) format = kFmtX8R8G8B8;
  uint32_t r = gl33::CreateTexture(dev, p.backBufferWidth, p.backBufferHeight, 1, kUsageRenderTarget, format,
                                   kPoolDefault, &dev->backBuffer);
  if (r != kGfxOk) return r;
  dev->liveDefaultTextures--;  // the device's own target does not block Reset
  dev->backSurface = gl33::GetSurfaceLevel(dev->backBuffer, 0);
  if (p.autoDepthStencil) {
    r = gl33::CreateDepthStencilSurface(dev, p.backBufferWidth, p.backBufferHeight,
                                        p.depthStencilFormat ? p.depthStencilFormat : kFmtD24S8, &dev->backDepth);
    if (r != kGfxOk) return r;
  }
  // Target 0 becomes the back surface, the other targets are dropped, and depth becomes backDepth,
  // which is null without auto depth.
  HoldSurface(&dev->targets[0], dev->backSurface);
  for (int i = 1; i < kMaxTargets; i++) HoldSurface(&dev->targets[i], nullptr);
  HoldSurface(&dev->depth, dev->backDepth);
  dev->fboDirty = true;
  // blitFbo keeps the back buffer attached for reading, so BlitBackBuffer needs no set-up of its
  // own.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, dev->blitFbo);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dev->backBuffer->id, 0);
  // The draw framebuffer is left as dev->fbo; fboDirty makes the next draw attach the new targets.
  glBindFramebuffer(GL_FRAMEBUFFER, dev->fbo);
  return kGfxOk;
}

// Releases the device's holds on all targets and depth first, then its own references. The count
// increment undoes MakeBackBuffer's decrement before the texture is released.
void DropBackBuffer(GfxDevice* dev) {
  for (GfxSurface*& t : dev->targets) HoldSurface(&t, nullptr);
  HoldSurface(&dev->depth, nullptr);
  gl33::ReleaseSurface(dev->backSurface);
  gl33::ReleaseSurface(dev->backDepth);
  dev->backSurface = dev->backDepth = nullptr;
  if (dev->backBuffer) {
    dev->liveDefaultTextures++;
    gl33::ReleaseTexture(dev->backBuffer);
  }
  dev->backBuffer = nullptr;
}

// Brings the bound fixed program's uniforms up to the device's state.
void UpdateFixed(GfxDevice* dev, FixedProgram& f) {
  // The pixel-size uniform follows viewportSerial on its own, so a viewport change alone uploads
  // just this value.
  if (f.pixelSerial != dev->viewportSerial) {
    f.pixelSerial = dev->viewportSerial;
    glUniform2f(f.pixel, 1.0f / float(dev->viewport.width), 1.0f / float(dev->viewport.height));
    dev->stats.uniformUploads++;
  }
  // Each program keeps its own syncedChange, so switching between the flat and smooth programs
  // re-uploads the other one's state after any change.
  if (f.syncedChange == dev->fixedChange) return;
  f.syncedChange = dev->fixedChange;
  dev->stats.uniformUploads += 16;  // every glUniform* below
  UploadMatrix(f.world, dev->world);
  UploadMatrix(f.view, dev->view);
  UploadMatrix(f.proj, dev->proj);
  glUniform1i(f.lighting, dev->rs[kRsLighting] ? 1 : 0);
  // Normals are read only for the two mesh layouts; other layouts skip the diffuse term.
  glUniform1i(f.hasNormal, dev->layout == kLayoutFvfMesh || dev->layout == kLayoutMesh ? 1 : 0);
  Vec3 dir = Vec3Normalize(dev->light.direction);
  glUniform3f(f.lightDir, dir.x, dir.y, dir.z);
  static const float kZero[4] = {0, 0, 0, 0};
  // With the light off, its diffuse and ambient are uploaded as zero, which leaves material
  // ambient times global ambient plus emissive.
  glUniform4fv(f.lightDiffuse, 1, dev->lightOn ? dev->light.diffuse : kZero);
  glUniform4fv(f.lightAmbient, 1, dev->lightOn ? dev->light.ambient : kZero);
  uint32_t a = dev->rs[kRsAmbient];
  // The ambient state is packed ARGB. Example: 0x80FF4000 gives r=1.0, g≈0.25, b=0 and a≈0.5.
  glUniform4f(f.ambient, float((a >> 16) & 255) / 255.0f, float((a >> 8) & 255) / 255.0f, float(a & 255) / 255.0f,
              float(a >> 24) / 255.0f);
  glUniform4fv(f.matAmbient, 1, dev->material.ambient);
  glUniform4fv(f.matEmissive, 1, dev->material.emissive);
  glUniform1i(f.fog, dev->rs[kRsFogEnable] ? 1 : 0);
  float start, end;
  std::memcpy(&start, &dev->rs[kRsFogStart], 4);
  std::memcpy(&end, &dev->rs[kRsFogEnd], 4);
  glUniform2f(f.fogRange, start, end);
  uint32_t c = dev->rs[kRsFogColor];
  glUniform3f(f.fogColor, float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f, float(c & 255) / 255.0f);
  glUniform1i(f.textured, dev->stageTexture ? 1 : 0);
  uint32_t op = dev->tss[kTssColorOp];
  // Only modulate 2x and 4x scale the product; every other op uses 1.
  glUniform1f(f.colorScale, op == kTopModulate4x ? 4.0f : op == kTopModulate2x ? 2.0f : 1.0f);
}

// Everything a draw needs before the GL call: targets, program and its
// values, textures.
void PrepareDraw(GfxDevice* dev) {
  // With an effect set, the effect commits its own program and values, and the fixed pipeline is
  // skipped entirely.
  SyncFramebuffer(dev);
  if (dev->effect) {
    CommitEffect(dev->effect);
    return;
  }
  // The shade mode picks the program; both stay compiled.
  FixedProgram& f = dev->rs[kRsShadeMode] == kShadeFlat ? dev->fixedFlat : dev->fixed;
  BindProgram(dev, f.program);
  UpdateFixed(dev, f);
  // With no stage texture, unit kFixedUnit is unbound, and u_textured is 0 already.
  BindUnit(dev, kFixedUnit, dev->stageTexture ? dev->stageTexture->id : 0);
}

// Each buffer gets one VAO per layout, built the first time it is needed and never rebuilt; it
// always uses the layout's standard stride. A layout of 5 or above falls back to 0.
GLuint BufferVao(GfxDevice* dev, GfxBuffer* b) {
  uint32_t layout = dev->layout < 5 ? dev->layout : 0;
  GLuint& vao = b->vaos[layout];
  if (!vao) {
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, b->id);
    SetupAttribs(layout, GfxLayoutStride(layout));
  }
  return vao;
}

// Looks up the uniforms of a compiled fixed program and points its sampler
// at stage 0's unit.
void FindFixedUniforms(GfxDevice* dev, FixedProgram& f) {
  // A name the program lacks gives -1, and GL ignores glUniform calls at location -1.
  GLuint p = f.program;
  f.world = glGetUniformLocation(p, "u_world");
  f.view = glGetUniformLocation(p, "u_view");
  f.proj = glGetUniformLocation(p, "u_proj");
  f.pixel = glGetUniformLocation(p, "tkw_pixel");
  f.lighting = glGetUniformLocation(p, "u_lighting");
  f.hasNormal = glGetUniformLocation(p, "u_hasNormal");
  f.lightDir = glGetUniformLocation(p, "u_lightDir");
  f.lightDiffuse = glGetUniformLocation(p, "u_lightDiffuse");
  f.lightAmbient = glGetUniformLocation(p, "u_lightAmbient");
  f.ambient = glGetUniformLocation(p, "u_ambient");
  f.matAmbient = glGetUniformLocation(p, "u_matAmbient");
  f.matEmissive = glGetUniformLocation(p, "u_matEmissive");
  f.fog = glGetUniformLocation(p, "u_fog");
  f.fogRange = glGetUniformLocation(p, "u_fogRange");
  f.fogColor = glGetUniformLocation(p, "u_fogColor");
  f.textured = glGetUniformLocation(p, "u_textured");
  f.colorScale = glGetUniformLocation(p, "u_colorScale");
  f.sampler = glGetUniformLocation(p, "u_tex");
  BindProgram(dev, p);
  glUniform1i(f.sampler, kFixedUnit);
}

bool MakeFixedPrograms(GfxDevice* dev) {
  // Both fixed programs come from the same sources; the flat one only adds the TKW_FLAT define.
  // Compile errors from all three programs are gathered into one string.
  std::string version = "#version 330 core\n";
  std::string flat = version + "#define TKW_FLAT 1\n";
  std::string errors;
  dev->fixed.program = CompileProgram(version + kVertexPrelude + kFixedVertex,
                                      version + kFragmentPrelude + kFixedFragment, &errors);
  dev->fixedFlat.program =
      CompileProgram(flat + kVertexPrelude + kFixedVertex, flat + kFragmentPrelude + kFixedFragment, &errors);
  dev->spriteProgram = CompileProgram(kSpriteVertex, kSpriteFragment, &errors);
  // Any failure returns false, and CreateDevice then releases whatever was made.
  if (!dev->fixed.program || !dev->fixedFlat.program || !dev->spriteProgram) {
    SDL_Log("gl33: built-in programs failed: %s", errors.c_str());
    return false;
  }
  FindFixedUniforms(dev, dev->fixed);
  FindFixedUniforms(dev, dev->fixedFlat);
  ProfileName(dev, dev->fixed.program, "fixed");
  ProfileName(dev, dev->fixedFlat.program, "fixed (flat)");
  ProfileName(dev, dev->spriteProgram, "sprites");
  BindProgram(dev, dev->spriteProgram);
  // The sprite program's sampler is set to kSpriteUnit once, here; DrawSprites only binds the
  // texture.
  glUniform1i(glGetUniformLocation(dev->spriteProgram, "u_tex"), kSpriteUnit);
  dev->spriteTarget = glGetUniformLocation(dev->spriteProgram, "u_target");
  return true;
}

// [SECTION] Entries: device life, loss and present

void ReleaseDevice(GfxDevice* dev);

// The back buffer onto the window's framebuffer 0 of w x h pixels.
void BlitBackBuffer(GfxDevice* dev, int w, int h) {
  // A destination with y0=top and y1=0 flips the picture vertically. Example: h=600 with a 20-row
  // menu bar gives top=580, so the picture fills rows 0-580 and is stretched linearly to w.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, dev->blitFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The back buffer is stored top row first; the window's first row is its
  // bottom one. A menu bar keeps its rows at the top, above the picture.
  int top = std::max(h - MenuBarHeight(dev->window), 0);
  ProfileBegin(dev);
  glBlitFramebuffer(0, 0, dev->params.backBufferWidth, dev->params.backBufferHeight, 0, top, w, 0,
                    GL_COLOR_BUFFER_BIT, GL_LINEAR);
  ProfileEnd(dev, "present");
}

// Keeps the window's picture as presented (without the dialogs), w x h.
void KeepShownPicture(GfxDevice* dev, int w, int h) {
  // Copies window framebuffer 0 into shownTexture, which is reallocated whenever the drawable size
  // changes. The previous 2D binding is restored so that BindUnit's cached unitTexture still
  // matches GL.
  if (w <= 0 || h <= 0) return;
  if (!dev->shownFbo) glGenFramebuffers(1, &dev->shownFbo);
  if (!dev->shownTexture || dev->shownWidth != w || dev->shownHeight != h) {
    if (!dev->shownTexture) glGenTextures(1, &dev->shownTexture);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, dev->shownTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dev->shownFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dev->shownTexture, 0);
    dev->shownWidth = w;
    dev->shownHeight = h;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dev->shownFbo);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // The draw framebuffer is left as 0, the window.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

// Under a modal dialog the window shows the device's last presented
// picture; the back buffer has been cleared for the next frame by then.
void Backdrop(void* user, Window* window) {
  // The kept picture is used only when it matches the current drawable size; otherwise the back
  // buffer is blitted again.
  auto* dev = static_cast<GfxDevice*>(user);
  if (dev->window != window) return;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(SdlWindowOf(window), &w, &h);
  if (dev->shownFbo && dev->shownWidth == w && dev->shownHeight == h) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, dev->shownFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return;
  }
  BlitBackBuffer(dev, w, h);
}

// Requests a double-buffered GL 3.3 core context with no window depth buffer, since depth lives in
// the device's own surfaces. The context is deleted again if it cannot be made current or reports
// a version below 3.3.
uint32_t CreateDevice(Window* window, const GfxPresentParams& params, GfxDevice** out) {
  *out = nullptr;
  SDL_Window* sdl = SdlWindowOf(window);
  if (!sdl || params.backBufferWidth <= 0 || params.backBufferHeight <= 0) return kGfxErrInvalidCall;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GLContext context = SDL_GL_CreateContext(sdl);
  if (!context) return kGfxErrNotAvailable;
  if (SDL_GL_MakeCurrent(sdl, context) != 0 || epoxy_gl_version() < 33) {
    SDL_GL_DeleteContext(context);
    return kGfxErrNotAvailable;
  }
  // Swap interval 1 ties presents to the display's vertical sync.
  SDL_GL_SetSwapInterval(1);
  GfxDevice* dev = new GfxDevice;
  dev->window = window;
  dev->context = context;
  dev->params = params;
  StartProfile(dev);
  // These values stand if the queries fail. The simultaneous target count is capped at
  // kMaxTargets.
  GLint maxDraw = 1, maxSize = 2048;
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &maxDraw);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  dev->caps = {0xFFFE0300u, 0xFFFF0300u, std::min(int(maxDraw), kMaxTargets), int(maxSize)};

  glGenFramebuffers(1, &dev->fbo);
  glGenFramebuffers(1, &dev->blitFbo);
  glGenFramebuffers(2, dev->copyFbos);
  glBindFramebuffer(GL_FRAMEBUFFER, dev->fbo);
  glGenSamplers(kSamplerCount, dev->samplers);
  // Sampler unit u takes samplers[u], so sampler state applies whatever texture an effect binds
  // there.
  for (int u = 0; u < kSamplerCount; u++) glBindSampler(GLuint(u), dev->samplers[u]);
  // The fixed pipeline's stage 0 follows sampler 0.
  glBindSampler(kFixedUnit, dev->samplers[0]);
  // Sprite texels are sampled nearest and clamped, so whole-pixel quads copy texels exactly.
  glGenSamplers(1, &dev->spriteSampler);
  glSamplerParameteri(dev->spriteSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(dev->spriteSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(dev->spriteSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(dev->spriteSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindSampler(kSpriteUnit, dev->spriteSampler);

  // One stream buffer of kStreamBytes feeds DrawPrimitiveUP, with one VAO per layout, each built
  // at the layout's standard stride.
  glGenBuffers(1, &dev->streamVbo);
  glBindBuffer(GL_ARRAY_BUFFER, dev->streamVbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kStreamBytes), nullptr, GL_STREAM_DRAW);
  glGenVertexArrays(5, dev->streamVaos);
  for (uint32_t l = 0; l < 5; l++) {
    glBindVertexArray(dev->streamVaos[l]);
    glBindBuffer(GL_ARRAY_BUFFER, dev->streamVbo);
    dev->streamStride[l] = GfxLayoutStride(l);
    SetupAttribs(l, dev->streamStride[l]);
  }
  glGenVertexArrays(1, &dev->spriteVao);
  glGenBuffers(1, &dev->spriteVbo);
  glBindVertexArray(dev->spriteVao);
  glBindBuffer(GL_ARRAY_BUFFER, dev->spriteVbo);
  // These locations match the sprite shader: a 2-float position at 0, uv at 8 and a packed colour
  // at 16.
  Attrib(0, 2, GL_FLOAT, false, sizeof(GfxSpriteVertex), 0);
  Attrib(3, 2, GL_FLOAT, false, sizeof(GfxSpriteVertex), 8);
  Attrib(7, GL_BGRA, GL_UNSIGNED_BYTE, true, sizeof(GfxSpriteVertex), 16);
  glBindVertexArray(0);

  // Any failure releases the partly built device through ReleaseDevice and leaves *out null.
  if (!MakeFixedPrograms(dev) || MakeBackBuffer(dev) != kGfxOk) {
    ReleaseDevice(dev);
    return kGfxErrNotAvailable;
  }
  // Defaults come after the back buffer because the viewport takes its size, and ApplySampler
  // needs the sampler objects.
  DefaultStates(dev);
  SetUiBackdrop(Backdrop, dev);
  *out = dev;
  return kGfxOk;
}

void ReleaseDevice(GfxDevice* dev) {
  if (!dev) return;
  // The dialogs' drawing state lives in this GL context.
  ReleaseUiOverlay(dev->window);
  SetUiBackdrop(nullptr, nullptr);
  HoldSurface(&dev->targets[0], nullptr);
  // DropBackBuffer also releases targets[0]; the explicit release before it covers a target the
  // caller set.
  DropBackBuffer(dev);
  gl33::ReleaseTexture(dev->stageTexture);
  glDeleteProgram(dev->fixed.program);
  glDeleteProgram(dev->fixedFlat.program);
  glDeleteProgram(dev->spriteProgram);
  glDeleteVertexArrays(5, dev->streamVaos);
  glDeleteVertexArrays(1, &dev->spriteVao);
  glDeleteBuffers(1, &dev->streamVbo);
  glDeleteBuffers(1, &dev->spriteVbo);
  glDeleteSamplers(kSamplerCount, dev->samplers);
  glDeleteSamplers(1, &dev->spriteSampler);
  glDeleteFramebuffers(1, &dev->fbo);
  glDeleteFramebuffers(1, &dev->blitFbo);
  if (dev->shownFbo) glDeleteFramebuffers(1, &dev->shownFbo);
  if (dev->shownTexture) glDeleteTextures(1, &dev->shownTexture);
  glDeleteFramebuffers(2, dev->copyFbos);
  ReportProfile(dev);
  SDL_GL_MakeCurrent(SdlWindowOf(dev->window), nullptr);
  // The GL objects above are deleted while the context still exists; the context goes only after
  // them.
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(dev->context));
  // Textures still held elsewhere lose their device: releasing one later
  // only frees its record.
  for (GfxTexture* t : dev->textures) {
    t->dev = nullptr;
    t->id = 0;
  }
  for (GfxBuffer* b : dev->buffers) {
    b->dev = nullptr;
    b->id = 0;
    for (GLuint& vao : b->vaos) vao = 0;
  }
  delete dev;
}

// A lost device returns kGfxErrDeviceLost and moves lostState to 2. Otherwise it blits the back
// buffer to the window, keeps a copy when a menu bar exists, draws the dialogs over it and swaps.
uint32_t Present(GfxDevice* dev) {
  if (!dev) return kGfxErrInvalidCall;
  if (dev->lostState) {
    dev->lostState = 2;
    return kGfxErrDeviceLost;
  }
  SDL_Window* sdl = SdlWindowOf(dev->window);
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(sdl, &w, &h);
  dev->stats.framebufferChanges++;
  BlitBackBuffer(dev, w, h);
  // Backdrop falls back to blitting the back buffer when no picture of the right size has been
  // kept.
  if (MenuBarHeight(dev->window) > 0) KeepShownPicture(dev, w, h);
  // The program's own dialogs and menu, over the picture.
  ProfileBegin(dev);
  DrawUiOverlay(dev->window, w, h);
  ProfileEnd(dev, "dialogs");
  ProfileBegin(dev);
  SDL_GL_SwapWindow(sdl);
  ProfileEnd(dev, "swap");
  // The blit left the window bound, so the device's framebuffer is bound again. The swap has
  // handed over the frame, which restarts the flush count.
  glBindFramebuffer(GL_FRAMEBUFFER, dev->fbo);
  dev->drawsUnflushed = 0;
  ProfilePresent(dev);
  return kGfxOk;
}

uint32_t TestCooperativeLevel(GfxDevice* dev) {
  if (!dev) return kGfxErrInvalidCall;
  // Any lostState, whether 1 or 2, reports not-reset until Reset clears it.
  return dev->lostState ? kGfxErrDeviceNotReset : kGfxOk;
}

// Reset is refused while default-pool textures live. An error set by SimulateLoss is returned once
// and the device stays lost. Example: after SimulateLoss(dev, X), the first Reset returns X and
// the second rebuilds.
uint32_t Reset(GfxDevice* dev, const GfxPresentParams& params) {
  if (!dev) return kGfxErrInvalidCall;
  if (dev->liveDefaultTextures > 0) return kGfxErrInvalidCall;
  if (dev->resetError) {
    uint32_t r = dev->resetError;
    dev->resetError = 0;
    return r;
  }
  DropBackBuffer(dev);
  dev->params = params;
  uint32_t r = MakeBackBuffer(dev);
  if (r != kGfxOk) return r;
  // The stage texture is released, so the caller must set it again after a reset.
  gl33::ReleaseTexture(dev->stageTexture);
  dev->stageTexture = nullptr;
  DefaultStates(dev);
  dev->lostState = 0;
  return kGfxOk;
}

void SimulateLoss(GfxDevice* dev, uint32_t resetError) {
  if (!dev) return;
  dev->lostState = 1;
  dev->resetError = resetError;
}

// Always 512 MiB for a device, and 0 without one.
uint32_t GetAvailableTextureMem(GfxDevice* dev) {
  // GL core has no query for it; the figure only feeds the engine's own
  // estimate of what is left.
  return dev ? 512u << 20 : 0;
}

// [SECTION] Entries: scenes, targets and states

void BeginScene(GfxDevice*) {}
void EndScene(GfxDevice*) {}

// The scissor limits the clear to the viewport. Colour is cleared per bound target with
// glClearBufferfv. Depth writing is forced on for the clear and then restored from rs; the colour
// mask stays fully on afterwards. Depth and stencil are cleared only when a depth surface is
// bound.
void Clear(GfxDevice* dev, uint32_t flags, uint32_t colour, float z) {
  if (!dev) return;
  SyncFramebuffer(dev);
  dev->stats.clears++;
  const GfxViewport& v = dev->viewport;
  glEnable(GL_SCISSOR_TEST);
  glScissor(v.x, v.y, v.width, v.height);
  GLbitfield mask = 0;
  if (flags & kClearTarget) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The colour is packed ARGB, as with the ambient and fog states.
    float c[4] = {float((colour >> 16) & 255) / 255.0f, float((colour >> 8) & 255) / 255.0f,
                  float(colour & 255) / 255.0f, float(colour >> 24) / 255.0f};
    for (int i = 0; i < kMaxTargets; i++)
      if (dev->targets[i]) glClearBufferfv(GL_COLOR, i, c);
  }
  if ((flags & kClearZBuffer) && dev->depth) {
    glDepthMask(GL_TRUE);
    glClearDepth(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if ((flags & kClearStencil) && dev->depth) mask |= GL_STENCIL_BUFFER_BIT;
  ProfileBegin(dev);
  if (mask) glClear(mask);
  ProfileEnd(dev, "clear");
  glDepthMask(dev->rs[kRsZWriteEnable] ? GL_TRUE : GL_FALSE);
  glDisable(GL_SCISSOR_TEST);
}

// Clears a single bound target to a float colour within the viewport; an unbound or out-of-range
// index does nothing.
void ClearTargetColour(GfxDevice* dev, int index, const float* rgba) {
  if (!dev || index < 0 || index >= kMaxTargets || !dev->targets[index]) return;
  SyncFramebuffer(dev);
  dev->stats.clears++;
  const GfxViewport& v = dev->viewport;
  glEnable(GL_SCISSOR_TEST);
  glScissor(v.x, v.y, v.width, v.height);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  ProfileBegin(dev);
  glClearBufferfv(GL_COLOR, index, rgba);
  ProfileEnd(dev, "clear");
  glDisable(GL_SCISSOR_TEST);
}

void SetViewport(GfxDevice* dev, const GfxViewport& v) {
  if (!dev) return;
  dev->viewport = v;
  // viewportSerial makes the fixed programs upload the new pixel size at their next draw.
  dev->viewportSerial++;
  dev->stats.viewports++;
  glViewport(v.x, v.y, v.width, v.height);
  glDepthRange(v.minZ, v.maxZ);
}

GfxViewport GetViewport(GfxDevice* dev) { return dev ? dev->viewport : GfxViewport{}; }

uint32_t SetRenderTarget(GfxDevice* dev, int index, GfxSurface* s) {
  // The index must be below the device's target count, target 0 can never be null, and a surface
  // must belong to a render-target texture.
  if (!dev || index < 0 || index >= dev->caps.numSimultaneousRTs) return kGfxErrInvalidCall;
  if (index == 0 && !s) return kGfxErrInvalidCall;
  if (s && (!s->texture || !(s->texture->usage & kUsageRenderTarget))) return kGfxErrInvalidCall;
  HoldSurface(&dev->targets[index], s);
  dev->fboDirty = true;
  // Setting target 0 resets the viewport to the whole surface.
  if (index == 0) SetViewport(dev, {0, 0, s->width, s->height, 0.0f, 1.0f});
  return kGfxOk;
}

GfxSurface* GetRenderTarget(GfxDevice* dev, int index) {
  if (!dev || index < 0 || index >= kMaxTargets || !dev->targets[index]) return nullptr;
  // The returned surface carries an extra reference that the caller must release.
  dev->targets[index]->refs++;
  return dev->targets[index];
}

uint32_t SetDepthStencilSurface(GfxDevice* dev, GfxSurface* s) {
  // Only depth surfaces, or null, are accepted; the framebuffer is rebuilt at the next draw or
  // clear.
  if (!dev || (s && !s->depth)) return kGfxErrInvalidCall;
  HoldSurface(&dev->depth, s);
  dev->fboDirty = true;
  return kGfxOk;
}

GfxSurface* GetDepthStencilSurface(GfxDevice* dev) {
  if (!dev || !dev->depth) return nullptr;
  dev->depth->refs++;
  return dev->depth;
}

void SetTexture(GfxDevice* dev, int stage, GfxTexture* t) {
  // Only stage 0 exists. Setting the same texture again is ignored, and otherwise the new one
  // gains its reference before the old one is released.
  if (!dev || stage != 0 || dev->stageTexture == t) return;
  AddRefTexture(t);
  gl33::ReleaseTexture(dev->stageTexture);
  dev->stageTexture = t;
  dev->fixedChange++;
}

void SetRenderState(GfxDevice* dev, uint32_t state, uint32_t value) {
  // An unchanged value does nothing. States with a direct GL equivalent are applied now; every
  // other state (lighting, fog, ambient and the rest) reaches the fixed programs through
  // fixedChange.
  if (!dev || state >= 256 || dev->rs[state] == value) return;
  dev->rs[state] = value;
  switch (state) {
    case kRsZEnable:
      if (value) glEnable(GL_DEPTH_TEST);
      else glDisable(GL_DEPTH_TEST);
      dev->stats.renderStates++;
      break;
    case kRsZWriteEnable:
      glDepthMask(value ? GL_TRUE : GL_FALSE);
      dev->stats.renderStates++;
      break;
    case kRsFillMode:
      glPolygonMode(GL_FRONT_AND_BACK, value == kFillWireframe ? GL_LINE : GL_FILL);
      dev->stats.renderStates++;
      break;
    case kRsCullMode:
      ApplyCull(dev);
      dev->stats.renderStates++;
      break;
    case kRsShadeMode: break;  // picks the program at the next draw
    case kRsAlphaBlendEnable:
    case kRsSrcBlend:
    case kRsDestBlend:
    case kRsSeparateAlphaBlendEnable:
    case kRsSrcBlendAlpha:
    case kRsDestBlendAlpha:
      ApplyBlend(dev);
      dev->stats.renderStates++;
      break;
    default: dev->fixedChange++; break;
  }
}

uint32_t GetRenderState(GfxDevice* dev, uint32_t state) { return dev && state < 256 ? dev->rs[state] : 0; }

void SetSamplerState(GfxDevice* dev, int sampler, uint32_t type, uint32_t value) {
  // Sampler state types run 0..7, and a value equal to the stored one skips the GL calls.
  if (!dev || sampler < 0 || sampler >= kSamplerCount || type >= 8 || dev->samp[sampler][type] == value) return;
  dev->samp[sampler][type] = value;
  ApplySampler(dev, sampler);
}

uint32_t GetSamplerState(GfxDevice* dev, int sampler, uint32_t type) {
  return StoredSampler(dev, sampler, type);
}

void SetTextureStageState(GfxDevice* dev, int stage, uint32_t type, uint32_t value) {
  // Unlike the render states, there is no equality check here, so every call forces a
  // fixed-program upload.
  if (!dev || stage != 0 || type >= 8) return;
  dev->tss[type] = value;
  dev->fixedChange++;
}

void SetTransform(GfxDevice* dev, uint32_t which, const Matrix& m) {
  if (!dev) return;
  if (which == kTransformWorld) dev->world = m;
  else if (which == kTransformView) dev->view = m;
  else if (which == kTransformProjection) dev->proj = m;
  else return;
  dev->fixedChange++;
  // transformSerial lets CountDraw start a new object at every transform change.
  dev->transformSerial++;
}

void SetLight(GfxDevice* dev, int index, const GfxLight& light) {
  if (!dev || index != 0) return;
  dev->light = light;
  dev->fixedChange++;
}

void LightEnable(GfxDevice* dev, int index, bool on) {
  if (!dev || index != 0) return;
  dev->lightOn = on;
  dev->fixedChange++;
}

void SetMaterial(GfxDevice* dev, const GfxMaterial& m) {
  if (!dev) return;
  dev->material = m;
  dev->fixedChange++;
}

void SetVertexLayout(GfxDevice* dev, uint32_t layout) {
  // Layouts above kLayoutFvfSprite are rejected. fixedChange is bumped because u_hasNormal depends
  // on the layout.
  if (!dev || layout > kLayoutFvfSprite || dev->layout == layout) return;
  dev->layout = layout;
  dev->fixedChange++;
}

void SetStreamSource(GfxDevice* dev, GfxBuffer* b) {
  // Only a vertex buffer or null is accepted; an index buffer leaves the current source as it is.
  if (dev && (!b || !b->index)) dev->vertices = b;
}

void SetIndices(GfxDevice* dev, GfxBuffer* b) {
  if (dev && (!b || b->index)) dev->indices = b;
}

// [SECTION] Entries: drawing

void DrawPrimitive(GfxDevice* dev, uint32_t type, int start, int count) {
  // start counts vertices; count is in primitives and becomes a vertex count through VertexCount.
  if (!dev || !dev->vertices || count <= 0) return;
  PrepareDraw(dev);
  glBindVertexArray(BufferVao(dev, dev->vertices));
  dev->stats.vertexArrayBinds++;
  ProfileBegin(dev);
  glDrawArrays(PrimitiveMode(type), start, VertexCount(type, count));
  ProfileEnd(dev, "draw");
  CountDraw(dev, count, dev->vertices, false);
}

// What an indexed draw binds first: the pipeline's state, the vertex
// buffer's layout and the index buffer.
void BindIndexedDraw(GfxDevice* dev) {
  PrepareDraw(dev);
  glBindVertexArray(BufferVao(dev, dev->vertices));
  dev->stats.vertexArrayBinds++;
  // The element binding is recorded in the VAO that was just bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dev->indices->id);
}

void DrawIndexedPrimitive(GfxDevice* dev, uint32_t type, int baseVertex, int startIndex, int count) {
  if (!dev || !dev->vertices || !dev->indices || count <= 0) return;
  BindIndexedDraw(dev);
  ProfileBegin(dev);
  // Indices are 16-bit, so startIndex becomes a byte offset of twice its value. Example:
  // startIndex 300 reads from byte 600.
  glDrawElementsBaseVertex(PrimitiveMode(type), VertexCount(type, count), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(uintptr_t(startIndex) * 2), baseVertex);
  ProfileEnd(dev, "draw");
  CountDraw(dev, count, dev->vertices, false);
}

// Draws triangle-list runs from one index buffer in one call. The vectors are reused from the
// device between calls. Example: counts {4,0,2} with starts {0,12,30} give index counts {12,6},
// offsets {0,60} and 6 primitives.
void DrawIndexedRuns(GfxDevice* dev, int baseVertex, const int* startIndices, const int* counts, int runs) {
  if (!dev || !dev->vertices || !dev->indices || !startIndices || !counts || runs <= 0) return;
  std::vector<GLsizei>& indexCounts = dev->runCounts;
  std::vector<const void*>& offsets = dev->runOffsets;
  std::vector<GLint>& bases = dev->runBases;
  indexCounts.clear();
  offsets.clear();
  int primitives = 0;
  for (int i = 0; i < runs; i++) {
    if (counts[i] <= 0) continue;
    indexCounts.push_back(GLsizei(counts[i] * 3));
    offsets.push_back(reinterpret_cast<const void*>(uintptr_t(startIndices[i]) * 2));
    primitives += counts[i];
  }
  if (primitives == 0) return;
  bases.assign(indexCounts.size(), baseVertex);
  BindIndexedDraw(dev);
  ProfileBegin(dev);
  // A single run uses the plain call; more than one run uses the multi-draw with baseVertex
  // repeated for each.
  if (indexCounts.size() == 1)
    glDrawElementsBaseVertex(GL_TRIANGLES, indexCounts[0], GL_UNSIGNED_SHORT, offsets[0], baseVertex);
  else
    glMultiDrawElementsBaseVertex(GL_TRIANGLES, indexCounts.data(), GL_UNSIGNED_SHORT, offsets.data(),
                                  GLsizei(indexCounts.size()), bases.data());
  ProfileEnd(dev, "draw");
  CountDraw(dev, primitives, dev->vertices, false);
}

// A draw with no layout, or with more bytes than the stream buffer holds, is dropped.
void DrawPrimitiveUP(GfxDevice* dev, uint32_t type, int count, const void* data, int stride) {
  if (!dev || !data || count <= 0 || stride <= 0) return;
  uint32_t layout = dev->layout < 5 ? dev->layout : 0;
  if (layout == kLayoutNone) return;
  int vertices = VertexCount(type, count);
  size_t bytes = size_t(vertices) * size_t(stride);
  if (bytes > kStreamBytes) return;
  PrepareDraw(dev);
  // Each draw's vertices start at a multiple of the stride, so the stream
  // VAO's attribute pointers stay put and the draw names its first vertex.
  size_t offset = (dev->streamOffset + size_t(stride) - 1) / size_t(stride) * size_t(stride);
  glBindBuffer(GL_ARRAY_BUFFER, dev->streamVbo);
  // When the data does not fit after the offset, the buffer is orphaned with fresh storage and
  // writing starts again at 0.
  if (offset + bytes > kStreamBytes) {
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kStreamBytes), nullptr, GL_STREAM_DRAW);
    offset = 0;
  }
  // A copy handed to GL rather than a mapping: a driver that runs GL on a
  // thread of its own (see InitVideo) takes the copy along with the
  // draw, where a mapping would make this thread wait for that one.
  glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(bytes), data);
  dev->streamOffset = offset + bytes;
  glBindVertexArray(dev->streamVaos[layout]);
  dev->stats.vertexArrayBinds++;
  // A stride other than the one the VAO was last set up with points the attributes again.
  if (dev->streamStride[layout] != stride) {
    dev->streamStride[layout] = stride;
    SetupAttribs(layout, stride);
  }
  ProfileBegin(dev);
  glDrawArrays(PrimitiveMode(type), GLint(offset / size_t(stride)), vertices);
  ProfileEnd(dev, "stream");
  CountDraw(dev, count, nullptr, false);
}

// Splits each quad's four corners into the triangles 0,1,2 and 0,2,3. It sets its own state for
// the draw, then restores the device's state through ApplyRasterState. The viewport covers target
// 0 in full.
void DrawSprites(GfxDevice* dev, GfxTexture* texture, const GfxSpriteVertex* v, int quads) {
  if (!dev || !texture || !v || quads <= 0 || !dev->targets[0]) return;
  SyncFramebuffer(dev);
  std::vector<GfxSpriteVertex> triangles;
  triangles.reserve(size_t(quads) * 6);
  for (int q = 0; q < quads; q++) {
    const GfxSpriteVertex* c = v + q * 4;
    triangles.insert(triangles.end(), {c[0], c[1], c[2], c[0], c[2], c[3]});
  }
  int w = dev->targets[0]->width, h = dev->targets[0]->height;
  glViewport(0, 0, w, h);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_BLEND);
  // Colour is alpha-blended, while destination alpha is kept unchanged.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  BindProgram(dev, dev->spriteProgram);
  glUniform2f(dev->spriteTarget, float(w), float(h));
  BindUnit(dev, kSpriteUnit, texture->id);
  glBindVertexArray(dev->spriteVao);
  glBindBuffer(GL_ARRAY_BUFFER, dev->spriteVbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(triangles.size() * sizeof(GfxSpriteVertex)), triangles.data(),
               GL_STREAM_DRAW);
  ProfileBegin(dev);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(triangles.size()));
  ProfileEnd(dev, "sprites");
  ApplyRasterState(dev);
  // Its own state and the device's put back; the uniform; the vertex array.
  dev->stats.renderStates += 2;
  dev->stats.uniformUploads++;
  dev->stats.vertexArrayBinds++;
  CountDraw(dev, quads * 2, nullptr, true);
}

}  // namespace

// [SECTION] Shared helpers

// A software rasteriser starts on a target's draws only when they are
// flushed: by a change of target, a read, or the present. A long scene
// (a thousand units and their smoke) is handed over in pieces of this many
// draws, so its rasterising runs while the rest of it is still being
// issued instead of all of it after. Short scenes never reach it: each
// flush costs a round of waking the rasteriser's threads.
constexpr uint32_t kDrawsPerFlush = 128;

// Consecutive draws with the same transformSerial and the same source count as one object. A null
// source, as used by streamed draws, still compares equal to null.
void CountDraw(GfxDevice* dev, int primitives, const GfxBuffer* source, bool alone) {
  GfxFrameStats& s = dev->stats;
  s.drawCalls++;
  // Every kDrawsPerFlush draws without a change of target or a present, glFlush hands the batch
  // over.
  if (++dev->drawsUnflushed >= kDrawsPerFlush) {
    dev->drawsUnflushed = 0;
    glFlush();
  }
  s.primitives += uint32_t(primitives);
  if (primitives == 1) s.singlePrimitiveDraws++;
  if (alone || dev->drawsInObject == 0 || dev->objectTransform != dev->transformSerial ||
      dev->objectSource != source) {
    s.objects++;
    dev->drawsInObject = 0;
    dev->objectTransform = dev->transformSerial;
    dev->objectSource = source;
  }
  dev->drawsInObject++;
  s.maxDrawsPerObject = std::max(s.maxDrawsPerObject, dev->drawsInObject);
  // A DrawSprites batch closes its object: whatever follows starts anew.
  if (alone) dev->drawsInObject = 0;
}

// Skips the GL call when the program is already in use; the cache assumes every program change
// goes through here.
void BindProgram(GfxDevice* dev, GLuint program) {
  if (dev->currentProgram == program) return;
  dev->currentProgram = program;
  dev->stats.programBinds++;
  glUseProgram(program);
}

void BindUnit(GfxDevice* dev, int unit, GLuint texture, GLenum target) {
  // The unit becomes the active one even when it holds the texture already:
  // callers go on to upload to or set parameters of "the bound texture",
  // which GL takes from the active unit.
  if (dev->activeUnit != unit) {
    dev->activeUnit = unit;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  }
  if (dev->unitTexture[unit] == texture) return;
  dev->unitTexture[unit] = texture;
  dev->stats.textureBinds++;
  glBindTexture(target, texture);
}

// Rebuilds the attachments only after a target or depth change. Bound targets are drawn into, and
// empty slots get GL_NONE.
void SyncFramebuffer(GfxDevice* dev) {
  if (!dev->fboDirty) return;
  dev->fboDirty = false;
  dev->stats.framebufferChanges++;
  dev->drawsUnflushed = 0;  // the change hands over the previous target's draws
  glBindFramebuffer(GL_FRAMEBUFFER, dev->fbo);
  GLenum buffers[kMaxTargets];
  for (int i = 0; i < kMaxTargets; i++) {
    GfxSurface* s = dev->targets[i];
    AttachTexture(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), s ? s->texture : nullptr, s ? s->level : 0);
    buffers[i] = s ? GLenum(GL_COLOR_ATTACHMENT0 + i) : GL_NONE;
  }
  glDrawBuffers(kMaxTargets, buffers);
  GfxSurface* d = dev->depth;
  bool stencil = d && d->format == kFmtD24S8;
  // Detaching the combined point first removes both depth and stencil, so a depth-only surface
  // that follows a D24S8 one leaves no stencil attached.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  if (d)
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, d->depth);
}

void UploadMatrix(GLint location, const Matrix& m) {
  // Row-vector matrices: the shaders compute v * M, so GL takes them
  // transposed from its column-major view.
  glUniformMatrix4fv(location, 1, GL_TRUE, &m.m[0][0]);
}

uint32_t StoredSampler(GfxDevice* dev, int sampler, uint32_t type) {
  // An out-of-range sampler or type reads as 0.
  return dev && sampler >= 0 && sampler < kSamplerCount && type < 8 ? dev->samp[sampler][type] : 0;
}

int GfxLayoutStride(uint32_t layout) {
  switch (layout) {
    // These strides match the attribute offsets set in SetupAttribs; any other layout has stride
    // 0.
    case kLayoutMesh: return 88;
    case kLayoutSprite: return 40;
    case kLayoutFvfMesh: return 48;
    case kLayoutFvfSprite: return 40;
    default: return 0;
  }
}

// [SECTION] The function table

const GfxApi& Gl33Api() {
  // The table is built once, on the first call, and each later call returns the same table.
  static const GfxApi api = [] {
    GfxApi a{};
    a.CreateDevice = CreateDevice;
    a.ReleaseDevice = ReleaseDevice;
    a.Present = Present;
    a.TestCooperativeLevel = TestCooperativeLevel;
    a.Reset = Reset;
    a.SimulateLoss = SimulateLoss;
    a.GetAvailableTextureMem = GetAvailableTextureMem;
    a.BeginScene = BeginScene;
    a.EndScene = EndScene;
    a.Clear = Clear;
    a.ClearTargetColour = ClearTargetColour;
    a.SetViewport = SetViewport;
    a.GetViewport = GetViewport;
    a.SetRenderTarget = SetRenderTarget;
    a.GetRenderTarget = GetRenderTarget;
    a.SetDepthStencilSurface = SetDepthStencilSurface;
    a.GetDepthStencilSurface = GetDepthStencilSurface;
    a.CreateDepthStencilSurface = gl33::CreateDepthStencilSurface;
    a.ReleaseSurface = gl33::ReleaseSurface;
    a.GetRenderTargetData = gl33::GetRenderTargetData;
    a.CopyTargetTexture = gl33::CopyTargetTexture;
    a.CreateTargetLayers = gl33::CreateTargetLayers;
    a.GetTextureLayer = gl33::GetTextureLayer;
    a.GetSurfaceDesc = gl33::GetSurfaceDesc;
    a.CreateTexture = gl33::CreateTexture;
    a.ReleaseTexture = gl33::ReleaseTexture;
    a.GetLevelCount = gl33::GetLevelCount;
    a.GetLevelDesc = gl33::GetLevelDesc;
    a.GetSurfaceLevel = gl33::GetSurfaceLevel;
    a.LockRect = gl33::LockRect;
    a.UnlockRect = gl33::UnlockRect;
    a.SetTexture = SetTexture;
    a.SetRenderState = SetRenderState;
    a.GetRenderState = GetRenderState;
    a.SetSamplerState = SetSamplerState;
    a.GetSamplerState = GetSamplerState;
    a.SetTextureStageState = SetTextureStageState;
    a.SetTransform = SetTransform;
    a.SetLight = SetLight;
    a.LightEnable = LightEnable;
    a.SetMaterial = SetMaterial;
    a.SetVertexLayout = SetVertexLayout;
    a.CreateVertexBuffer = [](GfxDevice* d, int bytes, GfxBuffer** out) {
      return gl33::CreateBuffer(d, bytes, false, out);
    };
    a.CreateIndexBuffer = [](GfxDevice* d, int bytes, GfxBuffer** out) {
      return gl33::CreateBuffer(d, bytes, true, out);
    };
    a.LockBuffer = gl33::LockBuffer;
    a.UnlockBuffer = gl33::UnlockBuffer;
    a.ReleaseBuffer = gl33::ReleaseBuffer;
    a.SetStreamSource = SetStreamSource;
    a.SetIndices = SetIndices;
    a.DrawPrimitive = DrawPrimitive;
    a.DrawIndexedPrimitive = DrawIndexedPrimitive;
    a.DrawIndexedRuns = DrawIndexedRuns;
    a.DrawPrimitiveUP = DrawPrimitiveUP;
    a.DrawSprites = DrawSprites;
    a.CreateEffect = gl33::CreateEffect;
    a.ReleaseEffect = gl33::ReleaseEffect;
    a.GetParameterByName = gl33::GetParameterByName;
    a.SetTechnique = gl33::SetTechnique;
    a.SetFloat = gl33::SetFloat;
    a.SetVector = gl33::SetVector;
    a.SetMatrix = gl33::SetMatrix;
    a.SetEffectTexture = gl33::SetEffectTexture;
    a.GetParameterValue = gl33::GetParameterValue;
    a.GetEffectTexture = gl33::GetEffectTexture;
    a.Begin = gl33::Begin;
    a.BeginPass = gl33::BeginPass;
    a.CommitChanges = gl33::CommitChanges;
    a.EndPass = gl33::EndPass;
    a.End = gl33::End;
    a.CurrentPass = gl33::CurrentPass;
    a.GetFrameStats = [](GfxDevice* d) { return d ? d->stats : GfxFrameStats{}; };
    // Clearing the stats also restarts object grouping, so the next frame's first draw starts a
    // new object.
    a.ResetFrameStats = [](GfxDevice* d) {
      if (!d) return;
      d->stats = GfxFrameStats{};
      d->drawsInObject = 0;
      ProfileFrame(d);
    };
    return a;
  }();
  return api;
}

}  // namespace platform
