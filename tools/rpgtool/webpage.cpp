/*
 * Builds the files of a web page that plays one game, from a prebuilt page folder and a game
 * folder. Both folders are read whole into memory, the game's files are sorted into left out, run
 * by the page itself, or zipped, and the zipped ones become game.zip inside a copy of the page.
 * Nothing is written to disk here: the caller gets the finished tree with the lists of programs.
 * The checks count on fail not returning, since later steps use what they established.
 */
#include "tools/rpgtool/webpage.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "tools/rpgtool/basics.h"

namespace rpgtool {

namespace {

// Low byte first, as zip wants: 0x0800 goes out as 00 08. Bits above the 16th are dropped, so
// callers check ranges beforehand.
void put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// Negative window bits give a raw deflate stream without zlib's header and checksum, which is the
// form a zip entry holds. The buffer has deflateBound's size, so one call with Z_FINISH can take
// the whole file.
Bytes deflated(const TreeFile& f) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    fail(f.name, "cannot compress");
  Bytes out(deflateBound(&z, static_cast<uLong>(f.bytes.size())));
  z.next_in = const_cast<Bytef*>(f.bytes.data());
  z.avail_in = static_cast<uInt>(f.bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(z.total_out), out.end());
  deflateEnd(&z);
  if (rc != Z_STREAM_END) fail(f.name, "cannot compress");
  return out;
}

bool isScript(const TreeFile& f) { return f.bytes.size() >= 2 && f.bytes[0] == '#' && f.bytes[1] == '!'; }

// What the build leaves out of a page too: hidden files and the programs'
// sources (src/).
bool leftOut(const std::string& name) {
  // Only a src at the root counts: "src/a.c" is left out, "src2/a" and "maps/src/a" are not.
  if (name == "src" || name.compare(0, 4, "src/") == 0) return true;
  std::size_t at = 0;
  while (true) {
    // Looks at the first character of each path part: for "a/.git/x", at is 0, then 2, where the
    // dot is found.
    if (name[at] == '.') return true;
    at = name.find('/', at);
    if (at == std::string::npos) return false;
    ++at;
  }
}

std::string firstLine(const Bytes& b) {
  // At most 80 bytes, so a file without line breaks cannot flood the message.
  auto end = b.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(b.size(), 80));
  return std::string(b.begin(), std::find(b.begin(), end, '\n'));
}

std::string asText(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// Each file's local header and data go to out while its central entry gathers in directory, which
// is appended after the last file.
Bytes zipFiles(const std::vector<TreeFile>& files) {
  // A zip's sizes and offsets are 32 bits, its count 16 (no zip64 here).
  Bytes out, directory;
  for (const TreeFile& f : files) {
    // Checked before the casts to 32 bits below. The archive may hold at most 0xfffffff bytes,
    // just under 256 MiB, when another file is begun.
    if (f.bytes.size() > 0xffffffffu || out.size() > 0xfffffffu) fail(f.name, "too large for a zip");
    Bytes data = deflated(f);
    uint32_t crc = static_cast<uint32_t>(crc32(0, f.bytes.data(), static_cast<uInt>(f.bytes.size())));
    uint32_t offset = static_cast<uint32_t>(out.size());
    // One writer for both headers, so the fields they share cannot disagree.
    auto header = [&](Bytes& to, bool central) {
      put32(to, central ? 0x02014b50 : 0x04034b50);
      if (central) put16(to, (3 << 8) | 20);  // made on Unix: the modes below hold
      put16(to, 20);
      put16(to, 0x0800);  // names in UTF-8
      put16(to, 8);       // deflated
      put16(to, 0);       // 00:00
      put16(to, 0x21);    // 1 January 1980
      put32(to, crc);
      put32(to, static_cast<uint32_t>(data.size()));
      put32(to, static_cast<uint32_t>(f.bytes.size()));
      put16(to, static_cast<unsigned>(f.name.size()));
      put16(to, 0);
      if (central) {
        put16(to, 0);
        put16(to, 0);
        put16(to, 0);
        // The Unix mode sits in the upper 16 bits of the external attributes.
        put32(to, static_cast<uint32_t>(f.executable ? 0100755 : 0100644) << 16);
        put32(to, offset);
      }
      to.insert(to.end(), f.name.begin(), f.name.end());
    };
    header(out, false);
    out.insert(out.end(), data.begin(), data.end());
    header(directory, true);
  }
  if (files.size() > 0xffff) fail("game.zip", "more than 65535 files");
  // Taken before the directory is appended, as the end record must give where it starts.
  uint32_t at = static_cast<uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The count appears twice: entries on this disk and entries in all, the same for a single-part
  // zip.
  put16(out, static_cast<unsigned>(files.size()));
  put16(out, static_cast<unsigned>(files.size()));
  put32(out, static_cast<uint32_t>(directory.size()));
  put32(out, at);
  put16(out, 0);
  return out;
}

PageMaking makePage(const std::string& gameDir, const std::string& pageDir, bool withoutPrograms) {
  std::error_code ec;
  if (!std::filesystem::is_directory(pageDir, ec))
    fail(pageDir, "no prebuilt page here (the rpgtool package installs one; --page=DIR names a site of"
                  " tools/build-web.sh)");
  Tree page = readTree(pageDir);
  auto pageFile = [&](const char* name) -> const TreeFile* {
    for (const TreeFile& f : page.files)
      if (f.name == name) return &f;
    return nullptr;
  };
  // Also what lets programs.txt be dereferenced below without a null check.
  for (const char* needed : {"index.html", "page.js.gz", "rpg.js.gz", "rpg.wasm.gz", "programs.txt"})
    if (!pageFile(needed))
      fail(pageDir, std::string("no prebuilt page here (it has no ") + needed +
                        "): --page=DIR names a site of tools/build-web.sh");
  std::vector<std::string> linked;
  {
    std::string text = asText(pageFile("programs.txt")->bytes);
    std::size_t at = 0;
    // One program name a line; empty lines are skipped, and a last line without a line break still
    // counts.
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      if (end > at) linked.push_back(lower(text.substr(at, end - at)));
      at = end + 1;
    }
  }

  Tree game = readTree(gameDir);
  PageMaking made;
  std::vector<TreeFile> zipped;
  for (const TreeFile& f : game.files) {
    if (leftOut(f.name)) continue;
    if (f.executable) {
      bool top = f.name.find('/') == std::string::npos;
      bool standard = top && std::find(linked.begin(), linked.end(), lower(f.name)) != linked.end();
      // A script is never taken for the page's own program, even under a linked name: it is listed
      // as unlinked.
      if (standard && !isScript(f)) {
        made.ownNames.push_back(f.name);
        continue;
      }
      std::string why = isScript(f) ? "a script (" + firstLine(f.bytes) + ")" : "not one of the page's programs";
      // It still goes into the zip below; whether it stops the making is decided once all are
      // known, so the message can name every one.
      made.unlinked.push_back({f.name, why});
    }
    zipped.push_back(f);
  }
  if (!made.unlinked.empty() && !withoutPrograms) {
    std::string list;
    for (const PageProgram& p : made.unlinked) list += "\n  " + p.name + ": " + p.why;
    fail(gameDir, "the page cannot run " + std::string(made.unlinked.size() == 1 ? "this program" : "these programs") +
                      " of the game:" + list +
                      "\n(--without-programs makes the page all the same: where the game starts one, it says"
                      " \"Bad command or file name\" and goes on)");
  }
  if (zipped.empty()) fail(gameDir, "no game files here");

  // The page's files less its own game, its index naming the zip.
  const std::string empty = "<meta name=\"rpg-zip\" content=\"\">";
  for (const TreeFile& f : page.files) {
    // An old game.zip kept here would stand beside the new one under the same name.
    if (f.name == "game.data.gz" || f.name == "game-data.js.gz" || f.name == "game.zip") continue;
    TreeFile copy = f;
    if (f.name == "index.html") {
      std::string text = asText(f.bytes);
      std::size_t at = text.find(empty);
      if (at == std::string::npos) fail(pageDir + "/index.html", "not a page that plays a game's zip");
      text.replace(at, empty.size(), "<meta name=\"rpg-zip\" content=\"game.zip\">");
      copy.bytes.assign(text.begin(), text.end());
    }
    made.site.files.push_back(std::move(copy));
  }
  made.site.folders = page.folders;
  made.site.files.push_back({"game.zip", zipFiles(zipped), false});
  // game.zip was added last, and a Tree's files are kept sorted by name.
  std::sort(made.site.files.begin(), made.site.files.end(),
            [](const TreeFile& a, const TreeFile& b) { return a.name < b.name; });
  made.zipped = zipped.size();
  return made;
}

}  // namespace rpgtool
