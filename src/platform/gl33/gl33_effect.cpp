// gl33_effect.cpp -- effects: a GLSL source with named passes compiled into
// one program per pass, and parameters that keep their values across passes.
//
// An effect source is one GLSL text whose first line is its "#version".
// Lines of the form
//   //! technique NAME
//   //! pass NAME vertex=FUNCTION fragment=FUNCTION
// name the technique and list its passes in order; each pass is compiled as
// a vertex shader (TKW_VERTEX defined, main calling the vertex function) and
// a fragment shader (TKW_FRAGMENT defined). Parameters are the top-level
// "uniform TYPE NAME;" declarations of types float, vec2, vec3, vec4, mat4
// and sampler2D; they are declared whatever the preprocessor switches say,
// so an effect knows the same parameters in every configuration. An array
// "uniform TYPE NAME[N];" (not of samplers, N below 100) is the N
// parameters NAME0 to NAME{N-1}, one an element.
//
// Varyings are declared with VARYING (out in the vertex stage, in in the
// fragment stage); colour varyings, the ones flat shading holds at the
// first vertex's value, with COLOR_VARYING. A source that uses COLOR_VARYING
// gets a second program per pass, compiled with TKW_FLAT defined, where
// those varyings are flat; draws use it while the shade mode is flat.
//
// A line
//   //! zero NAME [ALSO ...]
// names a float parameter whose value 0 lets the passes leave work out
// (up to kMaxZeroParams such lines): a pass that reads NAME, or any ALSO
// parameter, draws while NAME is 0 with a lean twin compiled with
// TKW_ZERO_NAME defined (with every such define whose parameter is 0 at
// that draw). The source must shade the same with and without
// TKW_ZERO_NAME while NAME is 0 -- or, where NAME stands for what an ALSO
// parameter holds (0: the bound texture is a known constant), whoever sets
// NAME answers for that; the twin only spares a rasteriser that runs every
// lane through a loop or branch, or a texture fetch, the code it cannot
// skip.

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/gl33/gl33_local.h"

namespace platform {

// What every vertex shader of the device starts with: the attributes at
// their fixed locations, the clip helper and the varying keywords.
extern const char kVertexPrelude[] = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aTexCoord;
layout(location = 4) in vec3 aTangent;
layout(location = 5) in vec3 aBinormal;
layout(location = 6) in vec4 aBlendWeight;
layout(location = 7) in vec4 aDiffuse;
// 1 / viewport width and height.
uniform vec2 tkw_pixel;
// From Direct3D's clip space to GL's: depth 0..1 becomes -1..1, y is flipped
// because every target is stored top row first, and positions move half a
// pixel so that whole pixel coordinates are pixel centres.
vec4 TkwClip(vec4 p) {
  return vec4(p.x + p.w * tkw_pixel.x, p.w * tkw_pixel.y - p.y, p.z * 2.0 - p.w, p.w);
}
#define VARYING out
#ifdef TKW_FLAT
#define COLOR_VARYING flat out
#else
#define COLOR_VARYING out
#endif
)";

extern const char kFragmentPrelude[] = R"(
layout(location = 0) out vec4 oColor0;
layout(location = 1) out vec4 oColor1;
layout(location = 2) out vec4 oColor2;
#define VARYING in
#ifdef TKW_FLAT
#define COLOR_VARYING flat in
#else
#define COLOR_VARYING in
#endif
)";


namespace {

bool ParamTypeOf(const std::string& word, ParamType* type) {
  if (word == "float") *type = ParamType::Float;
  else if (word == "vec2") *type = ParamType::Vec2;
  else if (word == "vec3") *type = ParamType::Vec3;
  else if (word == "vec4") *type = ParamType::Vec4;
  else if (word == "mat4") *type = ParamType::Mat4;
  else if (word == "sampler2D" || word == "sampler2DArray") *type = ParamType::Sampler;
  else return false;
  return true;
}

int ParamFloats(ParamType t) {
  switch (t) {
    case ParamType::Float: return 1;
    case ParamType::Vec2: return 2;
    case ParamType::Vec3: return 3;
    case ParamType::Vec4: return 4;
    case ParamType::Mat4: return 16;
    default: return 0;
  }
}

using PassLine = EffectPassLine;

struct ZeroLine {
  std::string name;
  std::vector<std::string> also;
};

// Reads the annotations and the parameter declarations.
void ScanSource(const std::string& text, std::string* technique, std::vector<PassLine>* passes,
                std::vector<EffectParam>* params, std::vector<ZeroLine>* zeroLines) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "//!") {
      std::string kind;
      words >> kind;
      if (kind == "technique") {
        words >> *technique;
      } else if (kind == "pass") {
        PassLine p;
        words >> p.name;
        std::string item;
        while (words >> item) {
          if (item.rfind("vertex=", 0) == 0) p.vertex = item.substr(7);
          if (item.rfind("fragment=", 0) == 0) p.fragment = item.substr(9);
        }
        passes->push_back(p);
      } else if (kind == "zero") {
        ZeroLine z;
        words >> z.name;
        std::string also;
        while (words >> also) z.also.push_back(also);
        if (!z.name.empty()) zeroLines->push_back(z);
      }
    } else if (first == "uniform") {
      std::string type, name;
      words >> type >> name;
      if (!name.empty() && name.back() == ';') name.pop_back();
      ParamType t;
      if (name.empty() || name.rfind("tkw_", 0) == 0 || !ParamTypeOf(type, &t)) continue;
      // NAME[N]: the elements are the parameters NAME0 to NAME{N-1}.
      int elements = 0;
      const size_t open = name.find('[');
      if (open != std::string::npos) {
        if (t == ParamType::Sampler || name.back() != ']' || open == 0) continue;
        const std::string count = name.substr(open + 1, name.size() - open - 2);
        if (count.empty() || count.size() > 2 || count.find_first_not_of("0123456789") != std::string::npos) continue;
        elements = std::stoi(count);
        if (elements <= 0) continue;
        name.resize(open);
      }
      for (int k = 0; k < std::max(elements, 1); k++) {
        EffectParam p;
        p.name = elements ? name + std::to_string(k) : name;
        p.glName = elements ? name + "[" + std::to_string(k) + "]" : name;
        p.type = t;
        bool known = false;
        for (const EffectParam& q : *params) known = known || q.name == p.name;
        if (!known) params->push_back(p);
      }
    }
  }
}

EffectParam* ParamOf(GfxEffect* e, int handle) {
  if (!e || handle <= 0 || handle > int(e->params.size())) return nullptr;
  return &e->params[size_t(handle - 1)];
}

// Whether a parameter already holds these values, bit for bit (a negative
// zero or a NaN is a change). Setting the same values again sends nothing:
// every program either holds them or is behind and catches up at its next
// commit, and the driver keeps its copies of the program's state.
bool SameBits(const float* held, const float* values, int n) {
  return std::memcmp(held, values, sizeof(float) * size_t(n)) == 0;
}

void Touch(GfxEffect* e, EffectParam* p) {
  p->serial++;
  e->change++;
}

// Compiles one pass (smooth or flat colours) and looks its parameters up;
// `samplers` gets the sampler parameters the pass uses. False with the
// compiler's words added to `log`.
bool BuildPass(GfxDevice* dev, const std::vector<EffectParam>& params, const std::string& version,
               const std::string& body, const PassLine& line, bool flat, const std::string& zeroDefine,
               EffectProgram* out, std::vector<int>* samplers, std::string* log) {
  std::string head = version + (flat ? "#define TKW_FLAT 1\n" : "") + zeroDefine;
  std::string vs = head + "#define TKW_VERTEX 1\n" + kVertexPrelude + "#line 2\n" + body + "\nvoid main() { " +
                   line.vertex + "(); }\n";
  std::string fs = head + "#define TKW_FRAGMENT 1\n" + kFragmentPrelude + "#line 2\n" + body +
                   "\nvoid main() { " + line.fragment + "(); }\n";
  std::string passLog;
  GLuint program = CompileProgram(vs, fs, &passLog);
  if (!program) {
    *log += "pass " + line.name + (flat ? " (flat)" : "") + (zeroDefine.empty() ? "" : " (lean)") + ": " + passLog;
    return false;
  }
  EffectProgram& p = *out;
  p.name = line.name;
  p.program = program;
  ProfileName(dev, program, line.name + (flat ? " (flat)" : "") + (zeroDefine.empty() ? "" : " (lean)"));
  p.pixelLocation = glGetUniformLocation(program, "tkw_pixel");
  BindProgram(dev, program);
  for (size_t i = 0; i < params.size(); i++) {
    GLint loc = glGetUniformLocation(program, params[i].glName.c_str());
    p.location.push_back(loc);
    p.synced.push_back(0);
    if (params[i].type == ParamType::Sampler && loc >= 0) {
      glUniform1i(loc, params[i].unit);
      samplers->push_back(int(i));
    }
  }
  return true;
}

// The current pass's lean twin for the zero parameters that are 0 now,
// built on first use; null when none is 0, the pass has no twin for them
// or it would not build.
EffectProgram* LeanTwin(GfxEffect* e, bool flat) {
  const size_t pass = size_t(e->current);
  if (e->zeros.empty() || e->passZeros[pass] == 0) return nullptr;
  uint32_t mask = 0;
  for (size_t z = 0; z < e->zeros.size(); z++)
    if ((e->passZeros[pass] >> z & 1u) && e->params[size_t(e->zeros[z].handle - 1)].value[0] == 0.0f)
      mask |= 1u << z;
  if (mask == 0) return nullptr;
  std::vector<EffectProgram>& list = e->leanPasses[pass];
  if (list.empty()) list.resize(size_t(2) << e->zeros.size());
  EffectProgram& twin = list[size_t(mask) * 2 + (flat ? 1 : 0)];
  if (twin.failed) return nullptr;
  if (!twin.program) {
    std::string defines;
    for (size_t z = 0; z < e->zeros.size(); z++)
      if (mask >> z & 1u) defines += e->zeros[z].define;
    std::string log;
    // The pass binds its samplers and, from now on, those a twin reads that
    // it does not (binding more costs nothing).
    std::vector<int> samplers;
    if (!BuildPass(e->dev, e->params, e->version, e->body, e->passLines[pass], flat, defines, &twin, &samplers,
                   &log)) {
      SDL_Log("gl33: a lean twin draws as its full pass: %s", log.c_str());
      twin = EffectProgram{};
      twin.failed = true;
    }
    std::vector<int>& bound = e->passSamplers[pass];
    for (int i : samplers)
      if (std::find(bound.begin(), bound.end(), i) == bound.end()) bound.push_back(i);
    if (twin.failed) return nullptr;
  }
  return &twin;
}

}  // namespace

GLuint CompileProgram(const std::string& vertex, const std::string& fragment, std::string* errors) {
  auto compile = [errors](GLenum kind, const std::string& text) -> GLuint {
    GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[4096] = {};
      glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
      if (errors) *errors += std::string(kind == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + log;
      glDeleteShader(shader);
      return 0;
    }
    return shader;
  };
  GLuint vs = compile(GL_VERTEX_SHADER, vertex);
  GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragment) : 0;
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
    if (errors) *errors += std::string("link: ") + log;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

void CommitEffect(GfxEffect* e) {
  if (!e || e->current < 0) return;
  GfxDevice* dev = e->dev;
  // The shade mode picks the pass's program; each keeps its own uniforms,
  // so a switch catches the other one up below.
  bool flat = dev->rs[kRsShadeMode] == kShadeFlat && !e->flatPasses.empty();
  EffectProgram* lean = LeanTwin(e, flat);
  EffectProgram& p = lean ? *lean : flat ? e->flatPasses[size_t(e->current)] : e->passes[size_t(e->current)];
  BindProgram(dev, p.program);
  if (p.pixelSerial != dev->viewportSerial) {
    p.pixelSerial = dev->viewportSerial;
    glUniform2f(p.pixelLocation, 1.0f / float(dev->viewport.width), 1.0f / float(dev->viewport.height));
    dev->stats.uniformUploads++;
  }
  if (p.syncedChange != e->change) {
    p.syncedChange = e->change;
    for (size_t i = 0; i < e->params.size(); i++) {
      const EffectParam& param = e->params[i];
      GLint loc = p.location[i];
      if (loc < 0 || p.synced[i] == param.serial) continue;
      p.synced[i] = param.serial;
      if (param.type != ParamType::Sampler) dev->stats.uniformUploads++;
      switch (param.type) {
        case ParamType::Float: glUniform1f(loc, param.value[0]); break;
        case ParamType::Vec2: glUniform2fv(loc, 1, param.value); break;
        case ParamType::Vec3: glUniform3fv(loc, 1, param.value); break;
        case ParamType::Vec4: glUniform4fv(loc, 1, param.value); break;
        case ParamType::Mat4: glUniformMatrix4fv(loc, 1, GL_TRUE, param.value); break;
        case ParamType::Sampler: break;
      }
    }
  }
  for (int i : e->passSamplers[size_t(e->current)]) {
    const EffectParam& param = e->params[size_t(i)];
    BindUnit(dev, param.unit, param.texture ? param.texture->id : 0,
             param.texture ? param.texture->target : GL_TEXTURE_2D);
  }
}

namespace gl33 {

uint32_t CreateEffect(GfxDevice* dev, const char* text, int length, GfxEffect** out, std::string* errors) {
  *out = nullptr;
  if (!dev || !text || length <= 0) return kGfxErrInvalidCall;
  std::string source(text, size_t(length));
  size_t firstEnd = source.find('\n');
  if (source.rfind("#version", 0) != 0 || firstEnd == std::string::npos) {
    if (errors) *errors = "the effect source does not begin with #version\n";
    return kGfxErrInvalidCall;
  }
  std::string version = source.substr(0, firstEnd + 1);
  std::string body = source.substr(firstEnd + 1);

  GfxEffect* e = new GfxEffect;
  e->dev = dev;
  std::vector<PassLine>& passLines = e->passLines;
  std::vector<ZeroLine> zeroLines;
  ScanSource(body, &e->technique, &passLines, &e->params, &zeroLines);
  e->version = version;
  e->body = body;
  // A zero line naming no float parameter leaves every pass as it is.
  for (const ZeroLine& line : zeroLines) {
    ZeroParam z;
    for (size_t i = 0; i < e->params.size(); i++) {
      if (e->params[i].name == line.name && e->params[i].type == ParamType::Float) z.handle = int(i) + 1;
      for (const std::string& also : line.also)
        if (e->params[i].name == also) z.also.push_back(int(i) + 1);
    }
    if (!z.handle || int(e->zeros.size()) >= kMaxZeroParams) continue;
    z.define = "#define TKW_ZERO_" + line.name + " 1\n";
    e->zeros.push_back(z);
  }
  if (passLines.empty()) {
    if (errors) *errors = "the effect source names no pass\n";
    delete e;
    return kGfxErrInvalidCall;
  }
  // Texture units in declaration order: the first sampler is unit 0, which
  // follows the device's sampler 0 states.
  int unit = 0;
  for (EffectParam& p : e->params)
    if (p.type == ParamType::Sampler) p.unit = unit++;

  // Both variants are built here, once: a draw only ever picks one.
  bool flatColours = body.find("COLOR_VARYING") != std::string::npos;
  std::string log;
  for (const PassLine& line : passLines) {
    EffectProgram p;
    std::vector<int> samplers;
    if (!BuildPass(dev, e->params, version, body, line, false, "", &p, &samplers, &log)) continue;
    e->passes.push_back(p);
    e->passSamplers.push_back(samplers);
    // The flat twin differs only in interpolation, so it uses the same
    // samplers; its own list is not kept.
    std::vector<int> unused;
    if (flatColours) {
      EffectProgram twin;
      if (BuildPass(dev, e->params, version, body, line, true, "", &twin, &unused, &log))
        e->flatPasses.push_back(twin);
    }
    // A pass unaffected by a zero parameter has nothing to leave out for
    // it: draws keep the full pass whatever its value.
    uint32_t affected = 0;
    for (size_t z = 0; z < e->zeros.size(); z++) {
      bool reads = p.location[size_t(e->zeros[z].handle - 1)] >= 0;
      for (int also : e->zeros[z].also) reads = reads || p.location[size_t(also - 1)] >= 0;
      if (reads) affected |= 1u << z;
    }
    e->passZeros.push_back(affected);
    e->leanPasses.emplace_back();
  }
  if (!log.empty()) {
    if (errors) *errors = log;
    ReleaseEffect(e);
    return kGfxErrInvalidCall;
  }
  *out = e;
  return kGfxOk;
}

void ReleaseEffect(GfxEffect* e) {
  if (!e) return;
  if (e->dev->effect == e) e->dev->effect = nullptr;
  std::vector<std::vector<EffectProgram>*> lists = {&e->passes, &e->flatPasses};
  for (std::vector<EffectProgram>& twins : e->leanPasses) lists.push_back(&twins);
  for (std::vector<EffectProgram>* list : lists)
    for (EffectProgram& p : *list) {
      if (!p.program) continue;
      if (e->dev->currentProgram == p.program) BindProgram(e->dev, 0);
      glDeleteProgram(p.program);
    }
  for (EffectParam& p : e->params) ReleaseTexture(p.texture);
  delete e;
}

int GetParameterByName(GfxEffect* e, const char* name) {
  if (!e || !name) return 0;
  for (size_t i = 0; i < e->params.size(); i++)
    if (e->params[i].name == name) return int(i) + 1;
  return 0;
}

uint32_t SetTechnique(GfxEffect* e, const char* name) {
  return e && name && e->technique == name ? kGfxOk : kGfxErrInvalidCall;
}

void SetFloat(GfxEffect* e, int handle, float value) {
  EffectParam* p = ParamOf(e, handle);
  if (!p || p->type == ParamType::Sampler) return;
  if (SameBits(p->value, &value, 1)) return;
  p->value[0] = value;
  Touch(e, p);
}

void SetVector(GfxEffect* e, int handle, const float* values, int count) {
  EffectParam* p = ParamOf(e, handle);
  if (!p || p->type == ParamType::Sampler) return;
  int n = std::min(count, ParamFloats(p->type));
  if (p->type == ParamType::Mat4) e->dev->transformSerial++;
  if (n <= 0 || SameBits(p->value, values, n)) return;
  std::memcpy(p->value, values, sizeof(float) * size_t(n));
  Touch(e, p);
}

void SetMatrix(GfxEffect* e, int handle, const Matrix& m) {
  EffectParam* p = ParamOf(e, handle);
  if (!p || p->type != ParamType::Mat4) return;
  // A matrix set again starts an object in the counters all the same.
  e->dev->transformSerial++;
  if (SameBits(p->value, &m.m[0][0], 16)) return;
  std::memcpy(p->value, m.m, sizeof m.m);
  Touch(e, p);
}

void SetEffectTexture(GfxEffect* e, int handle, GfxTexture* texture) {
  EffectParam* p = ParamOf(e, handle);
  if (!p || p->type != ParamType::Sampler) return;
  if (p->texture == texture) return;
  AddRefTexture(texture);
  ReleaseTexture(p->texture);
  p->texture = texture;
  Touch(e, p);
}

int GetParameterValue(GfxEffect* e, int handle, float* out) {
  EffectParam* p = ParamOf(e, handle);
  if (!p) return 0;
  if (p->type == ParamType::Sampler) {
    out[0] = p->texture ? 1.0f : 0.0f;
    return 1;
  }
  int n = ParamFloats(p->type);
  std::memcpy(out, p->value, sizeof(float) * size_t(n));
  return n;
}

GfxTexture* GetEffectTexture(GfxEffect* e, int handle) {
  EffectParam* p = ParamOf(e, handle);
  return p ? p->texture : nullptr;
}

uint32_t Begin(GfxEffect* e, int* passes) {
  if (!e) return kGfxErrInvalidCall;
  if (passes) *passes = int(e->passes.size());
  return kGfxOk;
}

uint32_t BeginPass(GfxEffect* e, int pass) {
  if (!e || pass < 0 || pass >= int(e->passes.size())) return kGfxErrInvalidCall;
  if (e->dev->effect && e->dev->effect != e) e->dev->effect->current = -1;
  e->current = pass;
  e->dev->effect = e;
  CommitEffect(e);
  return kGfxOk;
}

uint32_t CommitChanges(GfxEffect* e) {
  if (!e || e->current < 0) return kGfxErrInvalidCall;
  CommitEffect(e);
  return kGfxOk;
}

uint32_t EndPass(GfxEffect* e) {
  if (!e) return kGfxErrInvalidCall;
  e->current = -1;
  if (e->dev->effect == e) e->dev->effect = nullptr;
  return kGfxOk;
}

uint32_t End(GfxEffect* e) { return EndPass(e); }

int CurrentPass(GfxEffect* e) { return e ? e->current : -1; }

}  // namespace gl33

}  // namespace platform
