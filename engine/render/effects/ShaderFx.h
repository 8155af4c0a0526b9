#pragma once
// The effect layer: effect texts in our container syntax around plain GLSL,
// compiled by the GL driver.
//
// Container syntax (everything else is GLSL 1.20, compiled once per stage
// with TIRVANE_VERTEX or TIRVANE_FRAGMENT defined):
//   technique NAME { pass NAME { vertex = fn; fragment = fn; } }
//   sampler_state NAME { filter = nearest|linear|trilinear; wrap = repeat|clamp;
//                        anisotropy = N; lodbias = F; sampling = texture; }
//   ("sampling = texture": the texture keeps its own level-of-detail bias and
//   anisotropy, which the scene's texture detail sets, instead of the
//   sampler's)
// Uniform defaults are GLSL initialisers. Fragment programs write
// gl_FragData (the G-buffer program in the same text does). A technique validates when all its
// passes compile and link; the first that validates is used.
//
// Parameters are cached by name and uploaded when a pass is set (BeginPass)
// or committed (CommitPassParameters). Matrices are the engine's row-vector
// floats as they lie, which GLSL reads as the column-vector matrix. Arrays
// are clamped to their declared size. Each sampler gets a fixed texture unit
// at link, in declaration order from unit 0.
//
// Threads: the GL context's thread only. GL state: BeginPass makes the
// program current and binds the samplers' textures; EndPass unbinds them and
// makes program 0 current. Programs belong to the GL context that built them:
// after a change of context SetPassState fails and the programs are never
// used or deleted (the shader manager builds its variants anew).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/GLNameGeneration.h"
#include "foundation/math/MathLib.h"
#include "foundation/core/Refobj.h"

namespace TirvaneEngineAPI {
class IXContext;
}

// Kinds of effect (also the low half of a variant cache key).
enum ShaderTypes : uint32_t {
  SHADER_TRANS_FORWARD = 1,
  SHADER_GEN_SM = 2,
  SHADER_FIN_OUTPUT = 3,
  SHADER_GAUSS_BLUR = 4,
  SHADER_LIGHT_COLLECTION = 5,
  SHADER_STAR = 6,
  SHADER_DOWNSAMPLE = 7,
  SHADER_DOF = 9,
  SHADER_STEREO = 10,
  SHADER_GBUFFER = 11,
  SHADER_DEFF_SUN_LIGHT = 12,
  SHADER_DEFF_LIGHT = 13,
};

// Ids of the effect resources (type "SHADER").
namespace ShaderResource {
constexpr unsigned kParamsDef = 18074;        // "paramsdef.cgh"
constexpr unsigned kDeferredHeader = 117;     // "DefferredHeader.cgh"
constexpr unsigned kStructAndDefines = 18073; // "StructAndDefines.cgh"
constexpr unsigned kNormalMap = 18072;        // "normalmap.cgh"
constexpr unsigned kSunRendering = 18070;     // "SunRendering.cgh"
constexpr unsigned kDeferredLights = 119;     // "DefferredLights.cgh"
constexpr unsigned kGBuffer = 18137;
constexpr unsigned kGenSM = 18077;
constexpr unsigned kTransForward = 120;
constexpr unsigned kShadowMap = 18076;        // "shadowmap.cgh"
constexpr unsigned kSSAOHeader = 123;         // "SSAOHeader.cgh"
constexpr unsigned kSunEffect = 116;
constexpr unsigned kLightEffect = 118;
}  // namespace ShaderResource

// The include name of a header resource ("" for effect bodies).
const char* ShaderIncludeName(unsigned id);

// The largest assembled source.
constexpr size_t kMaxShaderSource = 65535;

// One parsed pass and technique of an effect text.
struct FxPass {
  std::string name, vertex, fragment;
  unsigned program = 0;
};
struct FxTechnique {
  std::string name;
  std::vector<FxPass> passes;
};
struct FxSamplerState {
  int filter = 2;  // 0 nearest, 1 linear, 2 trilinear
  bool repeat = true;
  float anisotropy = 1.0f;
  float lodBias = 0.0f;
  bool textureSampling = false;  // the texture's own bias and anisotropy hold
};

// The container parts of an effect text; `glsl` is the text with the
// container blocks blanked (line numbers kept). False with `error` set for
// a malformed block.
struct FxParsed {
  std::string glsl;
  std::vector<FxTechnique> techniques;
  std::map<std::string, FxSamplerState> samplers;
  std::string error;
};
bool ParseEffectText(std::string_view text, FxParsed& out);
// Compiles and links one pass of GLSL 1.20 source whose entry points are the
// pass's vertex and fragment names (a GL context must be current); the
// program name, or 0 with the compiler's log appended to logs.
unsigned LinkGlslPass(const std::string& glsl, const FxPass& pass, const char* effect, std::string& logs);

// What building effect programs has cost this process so far: stage
// compiles, links, programs taken from the program cache, passes skipped
// for a failure the cache noted, and the seconds each took (the GL calls
// only). The first-frame benchmark prints them.
struct EffectBuildTotals {
  int compiles = 0, links = 0, cacheLoads = 0, cacheStores = 0, knownFailures = 0;
  double compileSeconds = 0.0, linkSeconds = 0.0, cacheLoadSeconds = 0.0, cacheStoreSeconds = 0.0;
};
EffectBuildTotals& EffectBuildCosts();

class IShaderFx : public virtual Refobj {
 public:
  IShaderFx(ShaderTypes type, uint32_t stateMask, TirvaneEngineAPI::IXContext* context);
  ~IShaderFx() override;
  IShaderFx(const IShaderFx&) = delete;
  IShaderFx& operator=(const IShaderFx&) = delete;

  // GenerateSource, then BuildShader with it.
  virtual long CreateShader();
  // Compiles `source`, replacing the effect held so far; per class.
  virtual long BuildShader(const std::string& source) = 0;
  // The complete source of this variant (define block, then resources).
  virtual long GenerateSource(std::string& out) = 0;
  // Sets the first pass of the current technique and uploads the cached
  // parameters; E_FAIL without a built technique, when the programs belong
  // to an earlier GL context, or on a GL error.
  virtual long SetPassState();
  // Undoes SetPassState; nothing before a successful build.
  virtual void ReSetPassState();

  ShaderTypes GetType() const { return m_Type; }
  uint32_t GetStateMask() const { return m_StateMask; }
  bool IsBuilt() const { return m_bBuilt != 0; }
  // False once the GL context that compiled the programs is gone.
  bool ProgramsLive() const { return m_Programs.IsLive(); }
  bool HasEffect() const { return m_bEffect; }
  const FxTechnique* GetFirstValidatedTechnique();
  const FxTechnique* GetTechnique(const char* name) const;
  const FxTechnique* CurrentTechnique() const { return m_Technique; }
  int GetNumPass() const;
  const FxPass* GetPass(int index) const;
  TirvaneEngineAPI::IXContext* GetXContext() const { return m_pContext; }

  // Cached parameter setting; unknown names are ignored. A parameter is
  // known once the effect is built and the current pass's program uses it.
  bool HasParameter(const std::string& name) const;
  void SetFloats(const std::string& name, const float* v, int count);
  void SetFloat(const std::string& name, float v) { SetFloats(name, &v, 1); }
  void SetVector(const std::string& name, float x, float y, float z, float w);
  void SetInt(const std::string& name, int v);
  void SetMatrix(const std::string& name, const MATH_LIB::Matrixd& m) { SetMatrices(name, &m, 1); }
  // Writes `count` matrices from element 0, clamped to the declared size.
  // Returns how many were written.
  int SetMatrices(const std::string& name, const MATH_LIB::Matrixd* m, int count);
  // Binds a texture (0 unbinds) to a sampler; applied at pass set.
  void UseSampler(const std::string& name, unsigned texture);
  // The declared element count of an array parameter (1 for plain ones, 0
  // for unknown names).
  int ParameterSize(const std::string& name) const;
  int SamplerUnit(const std::string& name) const;

  // Appends resource `id` and a line feed to `text` (only the line feed for a
  // missing resource); the text stays within kMaxShaderSource.
  static void IncludeShaderHeader(unsigned id, std::string& text);
  // Writes no file (the shader-source dialog calls it after each compile).
  static void SaveShaderToText(const char* text, const char* path);

 protected:
  // Parses and compiles `source`; picks the technique and reads the
  // parameters of its first pass. E_FAIL when nothing could be parsed or no
  // technique validates (`m_Technique` then null). Leaves the built flag.
  long CompileEffect(const std::string& source, const char* file);
  void SetBuilt() { m_bBuilt = 1; }
  // Prints a GL error as the effect layer reports them; true when one was
  // pending.
  static bool ReportGLError(const char* file, const char* func, int line);

 private:
  struct Parameter {
    int location = -1;
    unsigned glType = 0;
    int size = 1;
    int unit = -1;  // samplers
    unsigned texture = 0;
    unsigned target = 0;
    FxSamplerState sampler;
    std::vector<float> values;
    std::vector<int> ints;
    bool dirty = false;
  };
  void DestroyEffect();
  void ReadParameters(unsigned program);
  void Upload(Parameter& p);
  void UploadDirty();
  Parameter* Find(const std::string& name);
  const Parameter* Find(const std::string& name) const;

  bool m_bEffect = false;
  int32_t m_bBuilt = 0;
  const FxTechnique* m_Technique = nullptr;
  TirvaneEngineAPI::IXContext* m_pContext;
  ShaderTypes m_Type;
  uint32_t m_StateMask;
  FxParsed m_Parsed;
  std::map<std::string, Parameter> m_Params;
  bool m_bPassSet = false;
  CGLNameGeneration m_Programs;  // of the passes' programs
};
