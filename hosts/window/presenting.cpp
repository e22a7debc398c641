/*
 * Takes the machine's picture as XRGB pixels, scales it to the window surface, draws the signs
 * over it and shows the result. A surface in another pixel format gets the same work done in a
 * buffer of its own, converted at the end.
 */
#include "hosts/window/presenting.h"

#include "hosts/window/overlay.h"

void WindowPresenter::present(SDL_Window* window, const Machine& m, const WindowSigns& signs) {
  if (!window) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  // Returning here leaves windowChanged_ set, so presentIfChanged tries again.
  if (!surface || surface->w <= 0 || surface->h <= 0) return;
  const uint32_t* rgb = presenter_.present(m).data();
  // SDL's pitch is in bytes; the scaler wants whole pixels, so it has to divide by 4.
  bool direct = surface->format->format == SDL_PIXELFORMAT_XRGB8888 && surface->pitch % 4 == 0;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (direct) {
    // The usual case: scaled straight into the window's pixels.
    auto* pixels = static_cast<uint32_t*>(surface->pixels);
    scaler_.scale(rgb, pixels, surface->pitch / 4, surface->w, surface->h, aspect_, pixels_);
    // Has to follow scale, which both updates the rect the signs are placed by and overwrites
    // every visible pixel.
    drawSigns(pixels, surface->pitch / 4, surface->w, surface->h, signs);
  } else {
    scaled_.resize(static_cast<std::size_t>(surface->w) * surface->h);
    scaler_.scale(rgb, scaled_.data(), surface->w, surface->w, surface->h, aspect_, pixels_);
    drawSigns(scaled_.data(), surface->w, surface->w, surface->h, signs);
    SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_XRGB8888, scaled_.data(),
                      surface->w * 4, surface->format->format, surface->pixels, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window);
  windowChanged_ = false;
  lastPresent_ = std::chrono::steady_clock::now();
}

void WindowPresenter::drawSigns(uint32_t* pixels, int pitch, int w, int h, const WindowSigns& signs) {
  // The key help, when shown while paused, over the band.
  if (signs.paused) drawBand(pixels, pitch, w, h, scaler_.rect(), "Paused");
  if (signs.help) drawOverlay(pixels, pitch, w, h, scaler_.rect(), *signs.help, false);
}
