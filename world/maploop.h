// The map loop: walking the world until playerX becomes -1.
#pragma once

void runMapLoop();
void mapStep();
void movePlayer();
