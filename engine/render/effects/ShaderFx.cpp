#include "render/effects/ShaderFx.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "render/EngineResources.h"
#include "render/HWCapability.h"
#include "render/effects/ProgramCache.h"

namespace {

constexpr long kFail = static_cast<long>(static_cast<int32_t>(0x80004005));

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Blanks text[from, to) keeping line breaks, so compiler lines stay right.
void Blank(std::string& text, size_t from, size_t to) {
  for (size_t i = from; i < to && i < text.size(); ++i)
    if (text[i] != '\n') text[i] = ' ';
}

// The position after the brace that closes the one at `open`, or npos.
size_t MatchBrace(std::string_view text, size_t open) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// "key = value;" pairs of a block body.
std::vector<std::pair<std::string, std::string>> Assignments(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find(';', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view item = body.substr(start, end - start);
    size_t eq = item.find('=');
    if (eq != std::string_view::npos) out.emplace_back(Trim(item.substr(0, eq)), Trim(item.substr(eq + 1)));
    start = end + 1;
  }
  return out;
}

// The next container keyword at a word start outside comments, from `from`.
size_t FindKeyword(std::string_view text, std::string_view word, size_t from) {
  for (size_t i = from; i + word.size() <= text.size(); ++i) {
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      i = text.find('\n', i);
      if (i == std::string_view::npos) return i;
      continue;
    }
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      i = text.find("*/", i + 2);
      if (i == std::string_view::npos) return i;
      ++i;
      continue;
    }
    if (text.compare(i, word.size(), word) == 0 && (i == 0 || !IsWordChar(text[i - 1])) &&
        (i + word.size() == text.size() || !IsWordChar(text[i + word.size()])))
      return i;
  }
  return std::string_view::npos;
}

// Name and body of "keyword NAME { body }" at `at`; false when malformed.
bool ReadBlock(std::string_view text, size_t at, size_t keywordLength, std::string& name, std::string_view& body,
               size_t& end) {
  size_t open = text.find('{', at);
  if (open == std::string_view::npos) return false;
  name = Trim(text.substr(at + keywordLength, open - at - keywordLength));
  end = MatchBrace(text, open);
  if (end == std::string_view::npos || name.empty()) return false;
  body = text.substr(open + 1, end - open - 2);
  return true;
}

bool ParseTechnique(std::string_view body, FxTechnique& technique, std::string& error) {
  size_t at = 0;
  while ((at = FindKeyword(body, "pass", at)) != std::string_view::npos) {
    FxPass pass;
    std::string_view passBody;
    size_t end = 0;
    if (!ReadBlock(body, at, 4, pass.name, passBody, end)) {
      error = "malformed pass in technique " + technique.name;
      return false;
    }
    for (auto& [key, value] : Assignments(passBody)) {
      if (key == "vertex") pass.vertex = value;
      if (key == "fragment") pass.fragment = value;
    }
    if (pass.vertex.empty() || pass.fragment.empty()) {
      error = "pass " + pass.name + " of technique " + technique.name + " names no vertex or fragment function";
      return false;
    }
    technique.passes.push_back(pass);
    at = end;
  }
  return true;
}

FxSamplerState ParseSampler(std::string_view body) {
  FxSamplerState state;
  for (auto& [key, value] : Assignments(body)) {
    if (key == "filter") state.filter = value == "nearest" ? 0 : value == "linear" ? 1 : 2;
    if (key == "wrap") state.repeat = value != "clamp";
    if (key == "anisotropy") state.anisotropy = std::strtof(value.c_str(), nullptr);
    if (key == "lodbias") state.lodBias = std::strtof(value.c_str(), nullptr);
    if (key == "sampling") state.textureSampling = value == "texture";
  }
  return state;
}

// The text that heads a stage's source: the stage and its entry function.
std::string StageHead(GLenum stage, const std::string& entry) {
  return std::string("#version 120\n#define ") + (stage == GL_VERTEX_SHADER ? "TIRVANE_VERTEX" : "TIRVANE_FRAGMENT") +
         " 1\n#define " + entry + " main\n#line 1\n";
}

// Compiles one stage; 0 on failure (the log is appended to logs; `said` is
// set when the driver gave a log of its own, so the failure is the texts').
GLuint CompileStage(GLenum stage, const std::string& glsl, const std::string& entry, const char* effect,
                    std::string& logs, bool& said) {
  const std::string head = StageHead(stage, entry);
  const char* parts[] = {head.c_str(), glsl.c_str()};
  const double start = Now();
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 2, parts, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  EffectBuildTotals& costs = EffectBuildCosts();
  ++costs.compiles;
  costs.compileSeconds += Now() - start;
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    said = shader != 0 && log.c_str()[0] != '\0';
    logs += std::string(effect) + ": " + (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " program " + entry +
            " does not compile:\n" + log.c_str() + "\n";
    glDeleteShader(shader);
    shader = 0;
  }
  return shader;
}

// A linked program of the pass: from the program cache of an earlier run
// where the driver allows it, else compiled and linked (and then cached).
GLuint LinkPass(const std::string& glsl, const FxPass& pass, const char* effect, std::string& logs) {
  CProgramCache& cache = CProgramCache::Instance();
  std::string key;
  if (cache.Available()) {
    std::string vertex = StageHead(GL_VERTEX_SHADER, pass.vertex) + glsl;
    std::string fragment = StageHead(GL_FRAGMENT_SHADER, pass.fragment) + glsl;
    key = cache.Key(vertex, fragment);
    const double start = Now();
    bool failed = false;
    std::string failure;
    GLuint cached = cache.Load(key, &failed, &failure);
    EffectBuildTotals& costs = EffectBuildCosts();
    costs.cacheLoadSeconds += Now() - start;
    if (cached) {
      ++costs.cacheLoads;
      return cached;
    }
    if (failed) {
      ++costs.knownFailures;
      logs += failure;
      return 0;
    }
  }
  const size_t logged = logs.size();
  bool said = false;
  GLuint vs = CompileStage(GL_VERTEX_SHADER, glsl, pass.vertex, effect, logs, said);
  GLuint fs = vs ? CompileStage(GL_FRAGMENT_SHADER, glsl, pass.fragment, effect, logs, said) : 0;
  GLuint program = 0;
  if (vs && fs) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    if (!key.empty()) CProgramCache::MarkRetrievable(program);
    const double start = Now();
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    ++EffectBuildCosts().links;
    EffectBuildCosts().linkSeconds += Now() - start;
    if (!ok) {
      GLint length = 0;
      glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
      std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
      glGetProgramInfoLog(program, length, nullptr, log.data());
      said = log.c_str()[0] != '\0';
      logs += std::string(effect) + ": pass " + pass.name + " does not link:\n" + log.c_str() + "\n";
      glDeleteProgram(program);
      program = 0;
    }
  }
  if (program && !key.empty()) {
    const double start = Now();
    if (cache.Store(key, program)) ++EffectBuildCosts().cacheStores;
    EffectBuildCosts().cacheStoreSeconds += Now() - start;
  } else if (!program && !key.empty() && said) {
    // The driver's own verdict on these texts: later builds skip them.
    cache.StoreFailure(key, logs.substr(logged));
  }
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  return program;
}

bool IsSamplerType(GLenum type) {
  return type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE || type == GL_SAMPLER_1D || type == GL_SAMPLER_3D ||
         type == GL_SAMPLER_2D_SHADOW;
}

int FloatsOf(GLenum type) {
  switch (type) {
    case GL_FLOAT: return 1;
    case GL_FLOAT_VEC2: return 2;
    case GL_FLOAT_VEC3: return 3;
    case GL_FLOAT_VEC4: return 4;
    case GL_FLOAT_MAT3: return 9;
    case GL_FLOAT_MAT4: return 16;
    default: return 0;
  }
}

const char* const kIncludeNames[][2] = {
    {"18074", "paramsdef.cgh"},      {"117", "DefferredHeader.cgh"}, {"18073", "StructAndDefines.cgh"},
    {"18072", "normalmap.cgh"},      {"18070", "SunRendering.cgh"},  {"119", "DefferredLights.cgh"},
    {"18076", "shadowmap.cgh"},      {"123", "SSAOHeader.cgh"},      {"113", "DofFinal.cgh"},
};

}  // namespace

EffectBuildTotals& EffectBuildCosts() {
  static EffectBuildTotals totals;
  return totals;
}

unsigned LinkGlslPass(const std::string& glsl, const FxPass& pass, const char* effect, std::string& logs) {
  return LinkPass(glsl, pass, effect, logs);
}

const char* ShaderIncludeName(unsigned id) {
  const std::string key = std::to_string(id);
  for (const auto& entry : kIncludeNames)
    if (key == entry[0]) return entry[1];
  return "";
}

bool ParseEffectText(std::string_view text, FxParsed& out) {
  out = FxParsed{};
  out.glsl.assign(text);
  bool ok = true;
  for (std::string_view keyword : {std::string_view("technique"), std::string_view("sampler_state")}) {
    size_t at = 0;
    while (ok && (at = FindKeyword(text, keyword, at)) != std::string_view::npos) {
      std::string name;
      std::string_view body;
      size_t end = 0;
      if (!ReadBlock(text, at, keyword.size(), name, body, end)) {
        out.error = "malformed " + std::string(keyword) + " block";
        ok = false;
        break;
      }
      if (keyword == "technique") {
        FxTechnique technique;
        technique.name = name;
        ok = ParseTechnique(body, technique, out.error);
        out.techniques.push_back(technique);
      } else {
        out.samplers[name] = ParseSampler(body);
      }
      Blank(out.glsl, at, end);
      at = end;
    }
  }
  return ok;
}

IShaderFx::IShaderFx(ShaderTypes type, uint32_t stateMask, TirvaneEngineAPI::IXContext* context)
    : m_pContext(context), m_Type(type), m_StateMask(stateMask) {}

IShaderFx::~IShaderFx() { DestroyEffect(); }

void IShaderFx::DestroyEffect() {
  const bool live = m_Programs.IsLive();
  for (FxTechnique& technique : m_Parsed.techniques)
    for (FxPass& pass : technique.passes)
      if (pass.program && live) glDeleteProgram(pass.program);
  m_Parsed = FxParsed{};
  m_Params.clear();
  m_Technique = nullptr;
  m_bEffect = false;
}

long IShaderFx::CreateShader() {
  std::string source;
  GenerateSource(source);
  return BuildShader(source);
}

bool IShaderFx::ReportGLError(const char* file, const char* func, int line) {
  GLenum error = glGetError();
  const bool any = error != GL_NO_ERROR;
  while (error != GL_NO_ERROR) {
    char text[32];
    std::snprintf(text, sizeof text, "GL error 0x%04x", error);
    std::printf("%s , At File %s , At Func : %s ,At Line : %d \n ", text, file, func, line);
    error = glGetError();
  }
  return any;
}

long IShaderFx::CompileEffect(const std::string& source, const char* file) {
  DestroyEffect();
  m_bBuilt = 0;
  FxParsed parsed;
  if (!ParseEffectText(source, parsed)) {
    std::printf("%s: %s\n", file, parsed.error.c_str());
    return kFail;
  }
  m_Parsed = std::move(parsed);
  m_bEffect = true;
  m_Programs.Renew();
  m_Technique = GetFirstValidatedTechnique();
  if (!m_Technique) return kFail;
  ReadParameters(m_Technique->passes.front().program);
  ReportGLError(file, "BuildShader", __LINE__);
  return 0;
}

const FxTechnique* IShaderFx::GetFirstValidatedTechnique() {
  const FxTechnique* chosen = nullptr;
  std::string logs;  // the compiler's listings, printed when nothing validates
  char label[64];
  std::snprintf(label, sizeof label, "effect %u", static_cast<unsigned>(m_Type));
  for (FxTechnique& technique : m_Parsed.techniques) {
    bool valid = !technique.passes.empty();
    for (FxPass& pass : technique.passes) {
      if (valid && !pass.program) pass.program = LinkPass(m_Parsed.glsl, pass, label, logs);
      valid = valid && pass.program != 0;
    }
    if (valid) {
      chosen = &technique;
      break;
    }
  }
  if (chosen)
    std::printf("%s: Use technique %s.subtype %p\n", label, chosen->name.c_str(),
                reinterpret_cast<void*>(static_cast<uintptr_t>(m_StateMask)));
  else
    std::fputs(logs.c_str(), stdout);
  return chosen;
}

const FxTechnique* IShaderFx::GetTechnique(const char* name) const {
  const size_t length = name ? std::strlen(name) : 0;
  for (const FxTechnique& technique : m_Parsed.techniques)
    if (technique.name.compare(0, length, name ? name : "") == 0) return &technique;
  return nullptr;
}

int IShaderFx::GetNumPass() const { return m_Technique ? static_cast<int>(m_Technique->passes.size()) : 0; }

const FxPass* IShaderFx::GetPass(int index) const {
  if (!m_Technique || m_Technique->passes.empty()) return nullptr;
  if (index < 1) return &m_Technique->passes.front();
  return index < GetNumPass() ? &m_Technique->passes[static_cast<size_t>(index)] : nullptr;
}

void IShaderFx::ReadParameters(unsigned program) {
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  int nextUnit = 0;
  glUseProgram(program);
  for (GLint i = 0; i < count; ++i) {
    char name[256];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
    std::string key = name;
    if (key.compare(0, 3, "gl_") == 0) continue;
    if (const size_t bracket = key.find('['); bracket != std::string::npos) key.resize(bracket);
    Parameter p;
    p.location = glGetUniformLocation(program, key.c_str());
    p.glType = type;
    p.size = size;
    if (IsSamplerType(type)) {
      p.unit = nextUnit++;
      p.target = type == GL_SAMPLER_CUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
      glUniform1i(p.location, p.unit);
      if (auto state = m_Parsed.samplers.find(key); state != m_Parsed.samplers.end()) p.sampler = state->second;
    }
    m_Params[key] = p;
  }
  glUseProgram(0);
}

IShaderFx::Parameter* IShaderFx::Find(const std::string& name) {
  auto it = m_Params.find(name);
  return it == m_Params.end() ? nullptr : &it->second;
}
const IShaderFx::Parameter* IShaderFx::Find(const std::string& name) const {
  auto it = m_Params.find(name);
  return it == m_Params.end() ? nullptr : &it->second;
}

bool IShaderFx::HasParameter(const std::string& name) const { return Find(name) != nullptr; }
int IShaderFx::ParameterSize(const std::string& name) const {
  const Parameter* p = Find(name);
  return p ? p->size : 0;
}
int IShaderFx::SamplerUnit(const std::string& name) const {
  const Parameter* p = Find(name);
  return p ? p->unit : -1;
}

void IShaderFx::SetFloats(const std::string& name, const float* v, int count) {
  Parameter* p = Find(name);
  const int per = p ? FloatsOf(p->glType) : 0;
  if (!per || count <= 0) return;
  const int elements = std::min(p->size, (count + per - 1) / per);
  p->values.assign(static_cast<size_t>(elements * per), 0.0f);
  std::copy(v, v + std::min(count, elements * per), p->values.begin());
  p->dirty = true;
  if (m_bPassSet) Upload(*p);
}

void IShaderFx::SetVector(const std::string& name, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  Parameter* p = Find(name);
  if (p) SetFloats(name, v, std::min(4, FloatsOf(p->glType)));
}

void IShaderFx::SetInt(const std::string& name, int v) {
  Parameter* p = Find(name);
  if (!p || p->unit >= 0) return;
  if (p->glType == GL_FLOAT) return SetFloat(name, static_cast<float>(v));
  p->ints.assign(1, v);
  p->dirty = true;
  if (m_bPassSet) Upload(*p);
}

int IShaderFx::SetMatrices(const std::string& name, const MATH_LIB::Matrixd* m, int count) {
  Parameter* p = Find(name);
  if (!p || p->glType != GL_FLOAT_MAT4 || count <= 0) return 0;
  const int written = std::min(count, p->size);
  p->values.resize(static_cast<size_t>(written) * 16);
  for (int i = 0; i < written; ++i) std::copy(m[i].ptr(), m[i].ptr() + 16, p->values.begin() + i * 16);
  p->dirty = true;
  if (m_bPassSet) Upload(*p);
  return written;
}

void IShaderFx::UseSampler(const std::string& name, unsigned texture) {
  Parameter* p = Find(name);
  if (!p || p->unit < 0) return;
  p->texture = texture;
  p->dirty = true;
  if (m_bPassSet) Upload(*p);
}

void IShaderFx::Upload(Parameter& p) {
  p.dirty = false;
  if (p.unit >= 0) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(p.unit));
    glBindTexture(p.target, p.texture);
    if (p.texture) {
      const FxSamplerState& s = p.sampler;
      const GLint mag = s.filter == 0 ? GL_NEAREST : GL_LINEAR;
      // A trilinear sampler on a texture without mipmaps (the water's and
      // the probes' maps, render targets) filters linearly: a mipmap filter
      // would leave it incomplete, and it would sample black.
      GLint level1 = 0;
      if (s.filter >= 2)
        glGetTexLevelParameteriv(p.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : p.target, 1,
                                 GL_TEXTURE_WIDTH, &level1);
      const GLint min = s.filter == 0 ? GL_NEAREST
                        : s.filter == 1 || level1 == 0 ? GL_LINEAR
                                                       : GL_LINEAR_MIPMAP_LINEAR;
      const GLint wrap = s.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
      glTexParameteri(p.target, GL_TEXTURE_MAG_FILTER, mag);
      glTexParameteri(p.target, GL_TEXTURE_MIN_FILTER, min);
      glTexParameteri(p.target, GL_TEXTURE_WRAP_S, wrap);
      glTexParameteri(p.target, GL_TEXTURE_WRAP_T, wrap);
      if (!s.textureSampling) {
        glTexParameterf(p.target, GL_TEXTURE_LOD_BIAS, s.lodBias);
        if (s.anisotropy > 1.0f && AnisotropicFilteringAllowed())
          glTexParameterf(p.target, GL_TEXTURE_MAX_ANISOTROPY_EXT, s.anisotropy);
      }
    }
    glActiveTexture(GL_TEXTURE0);
    return;
  }
  if (!p.ints.empty() && p.glType == GL_INT) {
    glUniform1i(p.location, p.ints[0]);
    return;
  }
  const int per = FloatsOf(p.glType);
  if (!per || p.values.empty()) return;
  const GLsizei n = static_cast<GLsizei>(p.values.size() / static_cast<size_t>(per));
  switch (p.glType) {
    case GL_FLOAT: glUniform1fv(p.location, n, p.values.data()); break;
    case GL_FLOAT_VEC2: glUniform2fv(p.location, n, p.values.data()); break;
    case GL_FLOAT_VEC3: glUniform3fv(p.location, n, p.values.data()); break;
    case GL_FLOAT_VEC4: glUniform4fv(p.location, n, p.values.data()); break;
    case GL_FLOAT_MAT3: glUniformMatrix3fv(p.location, n, GL_FALSE, p.values.data()); break;
    case GL_FLOAT_MAT4: glUniformMatrix4fv(p.location, n, GL_FALSE, p.values.data()); break;
    default: break;
  }
}

void IShaderFx::UploadDirty() {
  for (auto& [name, p] : m_Params)
    if (p.dirty) Upload(p);
}

long IShaderFx::SetPassState() {
  const FxPass* pass = GetPass(0);
  if (!pass || !m_Programs.IsLive()) return kFail;
  glUseProgram(pass->program);
  m_bPassSet = true;
  UploadDirty();
  return ReportGLError("IShaderFx.cpp", "IShaderFx::SetPassState", __LINE__) ? kFail : 0;
}

void IShaderFx::ReSetPassState() {
  if (!m_bBuilt || !m_bPassSet) return;
  for (auto& [name, p] : m_Params) {
    if (p.unit < 0 || !p.texture) continue;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(p.unit));
    glBindTexture(p.target, 0);
    p.dirty = true;  // bound again at the next pass set
  }
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
  m_bPassSet = false;
}

void IShaderFx::IncludeShaderHeader(unsigned id, std::string& text) {
  std::span<const unsigned char> bytes = FindEngineResource("SHADER", static_cast<int>(id & 0xFFFFu));
  const size_t room = kMaxShaderSource > text.size() ? kMaxShaderSource - text.size() : 0;
  const size_t take = std::min(bytes.size(), room > 0 ? room - 1 : 0);
  text.append(reinterpret_cast<const char*>(bytes.data()), take);
  if (room > 0) text.push_back('\n');
}

void IShaderFx::SaveShaderToText(const char*, const char*) {}
