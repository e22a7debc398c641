// The map view drawn pixel by pixel, exactly as the drawing rules read: the
// yardstick that the fast drawing is compared with and measured against.
#pragma once

#include <cstdint>

// Lays the picture of the view into page, as composeMapView does.
void composeMapViewReference(uint8_t* page);
