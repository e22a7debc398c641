// Esc on the map: the status screen program "stats".
#pragma once

void openStatusScreen();
