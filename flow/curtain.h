// The curtain: the screen rolls up to uncover the picture in frameBuffer.
#pragma once

void curtainTransition();
