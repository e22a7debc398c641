// The map view: the world around the player, drawn into frameBuffer and
// shown with one page copy.
#pragma once

#include <cstddef>
#include <cstdint>

// Draws the view, shows it, and holds it for machine().walkPace frames.
void drawMapView();

// Lays the picture of the view into page (no flush, no copy, no wait).
void composeMapView(uint8_t* page);
