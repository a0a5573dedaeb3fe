#pragma once

// Source text of a GLSL file of gpu/shaders, embedded at build time;
// nullptr when no such file was embedded.
const char* shader_source(const char* file_name);
