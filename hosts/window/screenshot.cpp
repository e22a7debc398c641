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
  std::error_code missing;
  std::filesystem::create_directories(folder, missing);  // the default folder at the first picture
  struct stat st {};
  do {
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
  return writeRgbPng(shot.path, screenWidth, screenHeight, bytes.data(), &why);
}
