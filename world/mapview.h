// The map view: the world around the player, drawn into frameBuffer and
// shown with one page copy.
#pragma once

#include <cstddef>
#include <cstdint>

// Draws the view, shows it, and holds it for state.walkPace frames.
void drawMapView();

// Lays the picture of the view into page (no flush, no copy, no wait).
void composeMapView(uint8_t* page);

// Held by a map step around its drawings: the tile sheet is checked for
// change at the step's first view instead of at each (nothing changes it in
// between). A view drawn outside a step checks for itself. The views of a
// scrolling step are drawn from the step's grid of cells, composited once.
struct StepDrawings {
  explicit StepDrawings(bool scrolls = false);
  ~StepDrawings();
  StepDrawings(const StepDrawings&) = delete;
  StepDrawings& operator=(const StepDrawings&) = delete;
};
