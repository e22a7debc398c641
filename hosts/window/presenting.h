// The PC's picture in the window: its pixels (hosts/present.h) scaled
// into the window's surface with the window's signs over them, presented
// when the screen, the colour registers or the window changed.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/present.h"
#include "hosts/window/picture.h"
#include "hosts/window/window_options.h"

// Over the picture in the window only: the PC's screen stays as it is.
struct WindowSigns {
  const std::vector<std::string>* help = nullptr;  // the key help, when shown
  bool paused = false;
};

class WindowPresenter {
 public:
  WindowPresenter(bool aspect, PixelMode pixels) : aspect_(aspect), pixels_(pixels) {}

  // The window needs the picture again: shown, resized, a sign changed.
  void windowChanged() { windowChanged_ = true; }
  bool windowHasChanged() const { return windowChanged_; }
  void present(SDL_Window* window, const Machine& m, const WindowSigns& signs);
  void presentIfChanged(SDL_Window* window, const Machine& m, const WindowSigns& signs) {
    if (windowChanged_ || presenter_.changed(m)) present(window, m, signs);
  }

  uint64_t presented() const { return presenter_.presented(); }
  std::chrono::steady_clock::time_point lastPresent() const { return lastPresent_; }
  // Where the picture lies in the window.
  PictureRect rect() const { return scaler_.rect(); }

 private:
  void drawSigns(uint32_t* pixels, int pitch, int w, int h, const WindowSigns& signs);

  bool aspect_;
  PixelMode pixels_;
  Presenter presenter_{PixelOrder::xrgb};
  PictureScaler scaler_;
  std::vector<uint32_t> scaled_;
  bool windowChanged_ = true;
  std::chrono::steady_clock::time_point lastPresent_;
};
