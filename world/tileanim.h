// The three-frame animation of the base tile, driven by the clock.
#pragma once

void tickTileAnimation();
