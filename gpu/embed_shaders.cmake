# Writes every *.glsl file of DIR into OUT as a table of (file name, source text).
file(GLOB files ${DIR}/*.glsl)
list(SORT files)
set(body "// Generated from gpu/shaders at build time. Do not edit.\n#include \"gpu/shader_sources.h\"\n#include <cstring>\n\nnamespace {\nstruct entry { const char* name; const char* text; };\nconst entry table[] = {\n")
foreach(f ${files})
  get_filename_component(name ${f} NAME)
  file(READ ${f} text)
  # A raw string literal keeps the source as written; the delimiter cannot occur in GLSL.
  string(APPEND body "  {\"${name}\", R\"glsl__(${text})glsl__\"},\n")
endforeach()
string(APPEND body "  {nullptr, nullptr}\n};\n}\n\nconst char* shader_source(const char* file_name) {\n  for (const entry* e = table; e->name; ++e)\n    if (std::strcmp(e->name, file_name) == 0) return e->text;\n  return nullptr;\n}\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
