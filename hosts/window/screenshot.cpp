/*
 * Saves the machine's screen as a PNG under a name made of the local time and a running number. It
 * finds a free name, converts the pixels to RGB bytes and writes them, and on failure removes the
 * folders it had to make.
 */
#include "hosts/window/screenshot.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "hosts/present.h"
#include "os/png.h"

bool writeScreenshot(const Machine& m, const std::string& folder, int& number, Screenshot& shot,
                     std::string& why) {
  char stamp[32];
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // The default folder is made at the first picture; the folders made for
  // one that fails go with it.
  std::vector<std::filesystem::path> made;
  std::error_code ec;
  // Walks up from folder to the first ancestor that exists, so made lists the missing ones deepest
  // first.
  for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, ec) && !ec; p = p.parent_path())
    made.push_back(p);
  std::filesystem::create_directories(folder, ec);
  struct stat st {};
  do {
    // The caller's number moves on even when the write fails later.
    shot.name = std::string("rpg-") + stamp + "-" + std::to_string(++number);
    shot.path = folder + "/" + shot.name + ".png";
  } while (stat(shot.path.c_str(), &st) == 0);
  std::vector<uint32_t> rgb(pageBytes);
  screenPixels(m, PixelOrder::xrgb, rgb.data());
  std::vector<uint8_t> bytes(pageBytes * 3);
  for (int i = 0; i < pageBytes; ++i) {
    bytes[i * 3] = static_cast<uint8_t>(rgb[i] >> 16);
    bytes[i * 3 + 1] = static_cast<uint8_t>(rgb[i] >> 8);
    bytes[i * 3 + 2] = static_cast<uint8_t>(rgb[i]);
  }
  if (writeRgbPng(shot.path, screenWidth, screenHeight, bytes.data(), &why)) return true;
  // Deepest first, so a parent is empty by its turn; remove leaves a folder that holds anything.
  for (const auto& p : made) std::filesystem::remove(p, ec);  // each only when empty
  return false;
}
