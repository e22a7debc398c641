// The world's data files: cell values, tile pictures and the minimap.
#pragma once

#include <cstdint>

// Loads "map\rpg.map" and "map\rpg.pmp" and builds the minimap.
void loadMapFiles();
// One pixel per cell, coloured by what the cell value means.
void buildMinimap();
// The minimap colour of a cell value.
uint8_t minimapColour(int16_t t);
