// Shared vertex stage of every program except sh_distort.
//
// Conventions for every file in gpu/shaders:
// - GLSL 1.20. Files carry no #version line: the catalogue puts "#version 120"
//   in front of each stage it compiles.
// - A fragment file may begin with one or more lines
//       //#include lib_<something>.glsl
//   (nothing else before them, not even blank lines or comments); the catalogue
//   puts each named library's text in front of the file, in the order listed.
//   Libraries do not include other libraries.
// - Fragment stages read `varying vec2 vTexCoord;` (texture coordinate 0) and, if
//   they need it, `varying vec3 v;` (clip-space position); the vertex colour is
//   gl_Color; the result goes to gl_FragColor.
// - Sampler and uniform names are exactly those of the catalogue table in
//   gpu/catalogue.cpp; declare every listed uniform, even one the computation
//   does not use.

varying vec2 vTexCoord;
varying vec3 v;

void main() {
  vTexCoord = gl_MultiTexCoord0.xy;
  vec4 p = gl_ProjectionMatrix * (gl_ModelViewMatrix * gl_Vertex);
  v = p.xyz;
  gl_Position = p;
  gl_FrontColor = gl_Color;
}
