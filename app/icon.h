#pragma once

#include <cstdint>
#include <vector>

// The program's icon: a round dab of warm paint with a lit rim, drawn at any
// size as n x n RGBA bytes, rows top first. The window icon and the desktop
// icons installed with the program are both drawn from it.
std::vector<uint8_t> program_icon_rgba(int n);
