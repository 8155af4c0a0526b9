// DefferredHeader.cgh: the full-screen vertex program, view rays and world
// positions from the G-buffer, the G-buffer samplers.
#ifndef TIRVANE_APP
#include "paramsdef.cgh"
#endif

varying vec2 vScreenUV;
varying vec3 vScreenPos;

#ifdef TIRVANE_VERTEX
void DefferredVS() {
  gl_Position = gViewProjXf_QUAD * gl_Vertex;
  vScreenUV = gl_MultiTexCoord0.xy;
  vScreenPos = gl_MultiTexCoord1.xyz;
}
#endif

vec3 ViewDir(vec3 screenPos) {
#ifdef bParallelProj
  return gParallelViewDir;
#else
  return normalize(screenPos - gViewPosWorld);
#endif
}

vec3 ReConstructWorldPos(vec3 screenPos, vec3 eye, float depth, mat4 mirror, out vec3 viewdir) {
  viewdir = ViewDir(screenPos);
#ifdef bParallelProj
  vec3 p = screenPos + gParallelViewDir * depth;
#else
  vec3 p = eye + viewdir * depth;
#endif
  return (mirror * vec4(p, 1.0)).xyz;
}

uniform sampler2D SamplerDiAlSpSh;
sampler_state SamplerDiAlSpSh { filter = nearest; wrap = repeat; lodbias = 0; }
uniform sampler2D SamplerEmAO;
sampler_state SamplerEmAO { filter = nearest; wrap = repeat; lodbias = 0; }
uniform sampler2D SamplerRefRs;
sampler_state SamplerRefRs { filter = nearest; wrap = repeat; lodbias = 0; }
uniform sampler2D SamplerNmDe;
sampler_state SamplerNmDe { filter = nearest; wrap = repeat; lodbias = 0; }
#ifdef bUseSRAA
uniform sampler2D SamplerAANmDe;
sampler_state SamplerAANmDe { filter = nearest; wrap = repeat; lodbias = 0; }
#endif
uniform sampler2D SamplerRefract;
sampler_state SamplerRefract { filter = nearest; wrap = repeat; lodbias = 0; }
