// The programs linked into the page (the build makes page_programs.cpp).
#pragma once

// Hands them to the launcher (rt/linkedprograms.h).
void linkPagePrograms();
