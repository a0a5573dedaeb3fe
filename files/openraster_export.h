#pragma once

#include <string>

#include "files/project_io.h"

// Writes the painting as an OpenRaster file at `path`: each layer read back
// unlit with its paint thickness as alpha (16-bit RGBA PNGs), the picture as
// shown (16-bit RGB), a thumbnail of it, and the stack with each layer's
// name, visibility, opacity and blend style. The archive is built in memory and
// written safely. False with a reason; the file at `path` is then untouched.
bool save_openraster_file(const std::string& path, project_state& s, std::string& error);

// The name a layer is given in the file, counted from the bottom: "Layer 1", ...
std::string ora_layer_name(size_t index);
