// Screen transitions, each paced by the vertical retrace.
#pragma once

// The curtain: the screen rolls up to uncover the picture in frameBuffer
// (220 frames).
void curtainTransition();
// Black 16 x 16 squares at random places while the palette fades (301 frames).
void squaresTransition();
// A black disc closing in on the centre while the palette fades (260 frames).
void circleTransition();
