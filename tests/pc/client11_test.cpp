// The functions rpgpc added in 1.1, against the game's own host: a program
// started by a machine that notes its colour registers at every frame, or
// by the headless game; and what needs no game, in this process.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <thread>
#include <vector>

#include "gfx/console.h"
#include "hosts/bare_machine.h"
#include "os/files/gamefiles.h"
#include "pc/romfont.h"
#include "pc/server.h"
#include "rpgpc/rpgpc.h"
#include "rpgpc/rpgpc_wire.h"
#include "rt/state.h"
#include "tests/pc/pc_support.h"

namespace {

// Runs a client program under a machine or the headless game, with a mode word choosing its task,
// and compares its report, screen and colour registers with the game's own operations or with
// values worked out here. The later tests make this process the client: a fake game puts its block
// and channel descriptors in the environment and answers from a thread, so it has to exist before
// rpgpc_attach is called. The loader tests give the same damaged files to the library and to the
// game's loader and compare the two messages.
const std::string client = std::string(RPG_PC_PROGRAMS) + "/client11";

class FrameMachine : public BareMachine {
 public:
  // Entry f belongs to frame f + 1. A register written after the last frame began is in no entry
  // and has to be read from dacRegisters().
  std::vector<std::array<uint8_t, 768>> frames;  // the registers as each frame began

 protected:
  void onFrame() override { frames.push_back(dacRegisters()); }
};

// The test palette of client11.c, some blue components above 63.
Bytes testPalette() {
  // Three bytes a register. Blue runs past the 6-bit range from register 200 on: 200 gives 64 and
  // 255 gives 64 + 55 * 3 = 229, so a loader has something to limit.
  Bytes rgb(768);
  for (int i = 0; i < 256; ++i) {
    rgb[3 * i] = static_cast<uint8_t>(i % 64);
    rgb[3 * i + 1] = static_cast<uint8_t>(i * 7 % 64);
    rgb[3 * i + 2] = static_cast<uint8_t>(i < 200 ? 63 - i % 64 : 64 + (i - 200) * 3);
  }
  return rgb;
}

Bytes paletteFile(const Bytes& rgb) {
  // The file keeps four bytes a colour, 1024 in all. The fourth stays 0.
  Bytes data(1024);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) data[4 * i + c] = rgb[3 * i + c];
  return imageFile(data);
}

// One client run and what it leaves behind: the machine keeps its frames, screen and registers for
// the test to read afterwards. dir is declared before m and so outlives it.
struct ClientRun {
  TempDir dir;
  FrameMachine m;
  std::string run(const std::string& mode) {
    m.openTrace(dir / "trace");
    // The client works in dir, which is why its report is found there.
    EXPECT_TRUE(m.runProgram({.file = client, .name = "fight", .arguments = {mode}, .directory = dir.path()}));
    return readText(dir / "report.txt");
  }
};

TEST(Rpgpc11, BulkColoursAndBothFadesAreTheGamesFrameByFrame) {
  ClientRun c;
  std::string report = c.run("fades");
  // The same steps with the game's own operations.
  FrameMachine game;
  // The game's operations below act on the machine set here, so it is set before them and taken
  // away again before game goes out of scope.
  setMachine(&game);
  resetProgramState();
  setGameDirectory(c.dir.path());
  writeFile(c.dir.path(), "palettes/test.pal", paletteFile(testPalette()));
  // The index is set once. The registers advance by themselves after three writes, so 768 writes
  // fill all 256.
  game.dacWriteIndex(0);
  for (uint8_t v : testPalette()) game.dacWrite(v);
  uint64_t start = game.frame();
  for (int k = 0; k < 7; ++k) game.waitRetraceStart();
  uint64_t waited = game.frame();
  fadeDown(100);
  fadeInPalette("palettes\\test");
  uint64_t faded = game.frame();
  // This fade comes after the last frame number is taken, so it shows only in the registers noted
  // frame by frame.
  fadeDown(1);
  setMachine(nullptr);

  // The client counted its own frames, and its three numbers must be the ones measured here.
  EXPECT_EQ(report, std::to_string(start) + " " + std::to_string(waited) + " " +
                        std::to_string(faded) + " -1\n");
  // The fade down by 100 takes 101 frames and the fade in 64, 165 together.
  EXPECT_EQ(faded - waited, 101u + 64u);
  // Equal lengths are required first, because the loop indexes both lists by the game's.
  ASSERT_EQ(c.m.frames.size(), game.frames.size());
  for (std::size_t f = 0; f < game.frames.size(); ++f)
    ASSERT_EQ(c.m.frames[f], game.frames[f]) << "frame " << f + 1;
  // What the last fade wrote after the final frame began is compared only here.
  EXPECT_EQ(c.m.dacRegisters(), game.dacRegisters());
}

TEST(Rpgpc11, BulkColoursBeyondTheLogArriveInOrderAndARangeIsChecked) {
  ClientRun c;
  std::string report = c.run("colours");
  std::array<uint8_t, 768> want{};
  for (int i = 0; i < 768; ++i) want[i] = static_cast<uint8_t>((i + 9) % 64);
  // Bytes 750 to 767 are registers 250 to 255, written again later with 40 to 57. If the order
  // were lost, the older values would show.
  for (int i = 0; i < 18; ++i) want[750 + i] = static_cast<uint8_t>(40 + i);
  EXPECT_EQ(c.m.dacRegisters(), want);
  // The refused range has six registers from 251, so its last would be 251 + 6 - 1 = 256.
  EXPECT_EQ(report, "-1 0\nregisters 251..256 are not within 0..255\n");
}

// Text as it should show: '#' for colour c, '.' for untouched.
std::string area(const uint8_t* screen, int x0, int y0, int w, int h, uint8_t c) {
  // A pixel of some other colour becomes '?', so a wrong colour differs from a missing dot. The
  // rectangle must lie within the 320 by 200 screen, as nothing is clipped here.
  std::string s;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) s += screen[y * 320 + x] == c ? '#' : screen[y * 320 + x] ? '?' : '.';
    s += '\n';
  }
  return s;
}

TEST(Rpgpc11, TextIsTheGamesFontInOneColourClippedAtTheEdges) {
  ClientRun c;
  c.run("text");
  const uint8_t* s = c.m.screen();
  // The dots are spelled out instead of taken from romFont8x8, so a wrong glyph in the table would
  // show too.
  EXPECT_EQ(area(s, 100, 96, 24, 8, 15),
            "##..##....##......##....\n"
            "##..##...........####...\n"
            "##..##...###.....####...\n"
            "######....##......##....\n"
            "##..##....##......##....\n"
            "##..##....##............\n"
            "##..##...####.....##....\n"
            "........................\n");
  // Every pixel, the other texts by the game's glyph table, clipped.
  Bytes want(64000, 0);
  // The expected drawing: eight columns a character, clipped pixel by pixel. A code above 127
  // draws nothing but keeps its cell, so the character after it does not move left.
  auto put = [&](int x, int y, const std::string& text, uint8_t colour) {
    for (std::size_t k = 0; k < text.size(); ++k) {
      // Unsigned, since 0xC4 in a signed char would be negative, pass the test for 127 and index
      // before the table.
      auto code = static_cast<unsigned char>(text[k]);
      if (code > 127) continue;
      for (int row = 0; row < 8; ++row)
        for (int bit = 0; bit < 8; ++bit) {
          // Bit 0 is the leftmost column, mask 0x80.
          int px = x + 8 * static_cast<int>(k) + bit, py = y + row;
          if ((romFont8x8[code * 8 + row] & (0x80 >> bit)) && px >= 0 && px < 320 && py >= 0 && py < 200)
            want[py * 320 + px] = colour;
        }
    }
  };
  put(100, 96, "Hi!", 15);
  put(-3, -2, "AB", 9);
  // "g" keeps columns 314 to 319 and rows 195 to 199. "q" would begin at 322 and is lost whole.
  put(314, 195, "gq", 200);
  put(40, 40, "\xC4\x7F", 33);
  EXPECT_EQ(Bytes(s, s + 64000), want);
  // 0xC4 takes columns 40 to 47 and leaves them blank, so code 127 starts at 48.
  EXPECT_NE(area(s, 48, 40, 8, 8, 33).find('#'), std::string::npos);  // code 127 is drawn
}

TEST(Rpgpc11, ThePictureAndPaletteLoadersFindTheGamesFilesAsItDoes) {
  ClientRun c;
  Bytes picture(64000);
  for (int i = 0; i < 64000; ++i) picture[i] = static_cast<uint8_t>(i * 7 / 3);
  writeFile(c.dir.path(), "battles/grass1.pic", imageFile(picture));
  writeFile(c.dir.path(), "palettes/rpg.pal", paletteFile(testPalette()));
  std::string report = c.run("files");
  // The first load returns its 64000 bytes. The second offers a block of 768, is refused, and
  // leaves the picture on the screen as it was.
  EXPECT_EQ(report, "64000 -1\nBad file mode: \"battles\\grass1.pic\": data part of 64000 bytes "
                    "does not fit a block of 768\n");
  EXPECT_EQ(Bytes(c.m.screen(), c.m.screen() + 64000), picture);
  Bytes want = testPalette();
  // Values above 63 are limited, not masked: a blue of 64 becomes 63, where masking would make it
  // 0.
  for (auto& v : want) v = std::min<uint8_t>(v, 63);
  EXPECT_EQ(Bytes(c.m.dacRegisters().begin(), c.m.dacRegisters().end()), want);
}

TEST(Rpgpc11, FramesAreTheNumbersOfTheGamesTrace) {
  TempDir dir;
  writeBattleGame(dir.path(), client);
  // Here the game starts the client, not runProgram with an argument, so the mode is left in a
  // file.
  writeFile(dir.path(), "mode", std::string("frames\n"));
  RunResult r = runHeadless(dir.path(), std::string(toTheMap) + "hold Right\nframes 400\nend\n");
  EXPECT_EQ(r.status, 0);
  uint64_t attach = eventFrame(r.trace, "attach \"fight\"");
  uint64_t detach = eventFrame(r.trace, "detach");
  ASSERT_NE(attach, noFrame) << r.trace;
  EXPECT_GT(attach, 0u);
  // The client reports the frame of its attach and then twice the frame three later, which is also
  // where the trace puts the detach.
  EXPECT_EQ(detach, attach + 3);
  EXPECT_EQ(readText(dir / "report.txt"), std::to_string(attach) + " " + std::to_string(attach + 3) +
                                              " " + std::to_string(attach + 3) + "\n");
}

// ---- In this process: no game needed.

TEST(Rpgpc11, TheLibraryIsTheHeadersVersion) {
  // Two decimal digits each for minor and patch: 1.1.0 would be 10100.
  EXPECT_EQ(rpgpc_version(), RPGPC_VERSION_MAJOR * 10000 + RPGPC_VERSION_MINOR * 100 + RPGPC_VERSION_PATCH);
  EXPECT_EQ(RPGPC_VERSION_MAJOR, 1);
}

// The font's licence binds what holds its glyphs: neither library, nor a C
// program linked with the static one, holds any two glyphs of it together.
TEST(Rpgpc11, NoLibraryNorProgramLinkedWithItHoldsTheGamesGlyphs) {
  for (const char* file : {RPGPC_STATIC_LIBRARY, RPGPC_SHARED_LIBRARY,
                           RPG_PC_PROGRAMS "/installed_picture-static"}) {
    SCOPED_TRACE(file);
    const std::string bytes = readText(file);
    // A file that could not be read would come back empty and pass every search below.
    ASSERT_GT(bytes.size(), 1000u);
    for (int code = ' '; code < 127; ++code) {
      // Sixteen bytes are two neighbouring glyphs. Eight alone could turn up by chance in a
      // binary.
      const std::string pair(reinterpret_cast<const char*>(romFont8x8 + code * 8), 16);
      EXPECT_EQ(bytes.find(pair), std::string::npos) << "the glyphs of " << code << " and " << code + 1;
    }
  }
  // The game's own table is found so: two glyphs in a row.
  const std::string game = readText(RPG_BINARY);
  // Without this hit, finding nothing above would prove little.
  EXPECT_NE(game.find(std::string(reinterpret_cast<const char*>(romFont8x8 + 'A' * 8), 16)),
            std::string::npos);
}

// A game that answers the attach with the given reply, or hangs up at once.
class FakeGame {
 public:
  // Leaves the environment ready for one rpgpc_attach. With no reply the game's end is closed
  // before the library ever writes. Otherwise a thread answers a single request and closes.
  explicit FakeGame(std::optional<rpgpc_reply> reply) {
    int fds[2];
    // SOCK_SEQPACKET keeps message boundaries, so one recv takes exactly one request.
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    block_ = memfd_create("block", 0);
    EXPECT_EQ(ftruncate(block_, sizeof(rpgpc_block)), 0);
    setenv(RPGPC_ENV, (std::to_string(block_) + "," + std::to_string(fds[1])).c_str(), 1);
    if (!reply) {
      close(fds[0]);
      return;
    }
    // The descriptor and the reply are copied into the thread, because the constructor's locals
    // are gone by the time it answers.
    game_ = std::thread([fd = fds[0], rp = *reply] {
      rpgpc_request rq{};
      // MSG_NOSIGNAL turns a client that has already closed its end into an error, where SIGPIPE
      // would end the test program.
      if (recv(fd, &rq, sizeof rq, 0) == sizeof rq) send(fd, &rp, sizeof rp, MSG_NOSIGNAL);
      close(fd);
    });
  }
  ~FakeGame() {
    // There is no thread in the hang-up case. A thread left joinable at destruction would
    // terminate the process.
    if (game_.joinable()) game_.join();
    unsetenv(RPGPC_ENV);
  }

 private:
  int block_ = -1;
  std::thread game_;
};

// A game from before the slot, in a thread: every request served on the
// channel (the slot's request refused, as any op it does not know), with a
// block of the given size; the ops it was sent. A block as large as today's
// is the shared file itself, as the game's is: the glyphs reach it.
class GameBeforeTheSlot {
 public:
  explicit GameBeforeTheSlot(std::size_t blockBytes) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    file_ = memfd_create("block", 0);
    EXPECT_EQ(ftruncate(file_, static_cast<off_t>(blockBytes)), 0);
    // A smaller file has no room for a whole rpgpc_block, so the server then works on the private
    // block_, and what it writes there does not reach the library.
    if (blockBytes == sizeof(rpgpc_block)) {
      void* p = mmap(nullptr, blockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file_, 0);
      EXPECT_NE(p, MAP_FAILED);
      if (p != MAP_FAILED) shared_ = static_cast<rpgpc_block*>(p);
    }
    setenv(RPGPC_ENV, (std::to_string(file_) + "," + std::to_string(fds[1])).c_str(), 1);
    // ops_ belongs to this thread until finish() has joined it, so no lock is needed.
    game_ = std::thread([this, fd = fds[0]] {
      BareMachine m;
      SiblingServer server(m, shared_ ? *shared_ : block_, "old");
      rpgpc_request rq{};
      // The loop ends when the library's end of the channel closes, so rpgpc_detach has to come
      // before finish().
      while (recv(fd, &rq, sizeof rq, 0) == sizeof rq) {
        ops_.push_back(rq.op);
        rpgpc_reply rp = server.serve(reinterpret_cast<const uint8_t*>(&rq), sizeof rq);
        send(fd, &rp, sizeof rp, MSG_NOSIGNAL);
      }
      close(fd);
    });
  }
  // To be called once, before the object goes, as the destructor does not join. The mapping is
  // released only after the join, since the server uses it until then.
  std::vector<uint32_t> finish() {
    game_.join();
    unsetenv(RPGPC_ENV);
    if (shared_) munmap(shared_, sizeof(rpgpc_block));
    close(file_);
    return ops_;
  }

 private:
  int file_ = -1;
  rpgpc_block* shared_ = nullptr;
  rpgpc_block block_{};
  std::vector<uint32_t> ops_;
  std::thread game_;
};

TEST(Rpgpc11, AGameWithoutTheSlotServesEverythingOnTheChannel) {
  // Its 1.0 block (no slot asked for), the block with the slot before the
  // font, or a block as large as today's.
  for (std::size_t bytes : {std::size_t{RPGPC_BLOCK_1_0_BYTES}, std::size_t{RPGPC_BLOCK_SLOT_BYTES},
                            sizeof(rpgpc_block)}) {
    SCOPED_TRACE(bytes);
    GameBeforeTheSlot game(bytes);
    ASSERT_EQ(rpgpc_attach(), 0) << rpgpc_error();
    for (int i = 0; i < 3; ++i) rpgpc_wait_retrace_start();
    EXPECT_EQ(rpgpc_frame(), 3u);
    rpgpc_detach();
    std::vector<uint32_t> ops = game.finish();
    std::vector<uint32_t> want = {RPGPC_OP_ATTACH, RPGPC_OP_WAIT_RETRACE_START,
                                  RPGPC_OP_WAIT_RETRACE_START, RPGPC_OP_WAIT_RETRACE_START,
                                  RPGPC_OP_SYNC, RPGPC_OP_DETACH};
    // A block with room for the slot makes the library ask for it right after the attach. The
    // refusal is not fatal: the waits still go over the channel, one request each.
    if (bytes >= RPGPC_BLOCK_SLOT_BYTES) want.insert(want.begin() + 1, RPGPC_OP_SLOT);
    EXPECT_EQ(ops, want);
  }
}

// The library draws with the glyphs the game writes into the block at the
// attach, and with no font of its own: alone, or attached to a game whose
// block has no font, nothing is drawn and the error says why.
TEST(Rpgpc11, TextIsDrawnOnlyWithTheGlyphsTheGameHandsOver) {
  // The whole screen expected with one glyph in colour 7 at the top, its left edge at the given
  // column. Comparing all 64000 bytes also catches stray dots.
  auto dotsOf = [](const uint8_t* glyph, int left) {
    Bytes screen(64000);
    for (int row = 0; row < 8; ++row)
      for (int bit = 0; bit < 8; ++bit)
        if (glyph[row] & (0x80 >> bit)) screen[row * 320 + left + bit] = 7;
    return screen;
  };
  const struct {
    std::size_t bytes;
    bool drawn;
  } cases[] = {{RPGPC_BLOCK_1_0_BYTES, false}, {RPGPC_BLOCK_SLOT_BYTES, false},
               {sizeof(rpgpc_block), true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.bytes);
    GameBeforeTheSlot game(k.bytes);
    ASSERT_EQ(rpgpc_attach(), 0) << rpgpc_error();
    rpgpc_draw_text(0, 0, "A", 7);
    Bytes shown(rpgpc_screen(), rpgpc_screen() + 64000);
    if (k.drawn) {
      EXPECT_EQ(shown, dotsOf(romFont8x8 + 'A' * 8, 0));
      // Another glyph in the block is drawn as it is there.
      auto* block = reinterpret_cast<rpgpc_block*>(rpgpc_screen());
      // A hollow box unlike the real A. The block begins with the screen, so the screen's address
      // is the block's. If the library drew from a copy made at the attach, the old A would appear
      // again.
      const uint8_t square[8] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
      std::memcpy(block->font + 'A' * 8, square, 8);
      // The first A would otherwise still stand at column 0 and spoil the comparison.
      std::memset(rpgpc_screen(), 0, 64000);
      rpgpc_draw_text(8, 0, "A", 7);
      EXPECT_EQ(Bytes(rpgpc_screen(), rpgpc_screen() + 64000), dotsOf(square, 8));
    } else {
      EXPECT_EQ(shown, Bytes(64000));
      EXPECT_NE(std::string(rpgpc_error()).find("hands over no glyphs"), std::string::npos)
          << rpgpc_error();
    }
    rpgpc_detach();
    game.finish();
  }
  // Nothing is attached any more, yet there is still a screen to read. The mode is set first, so a
  // blank screen means that the text drew nothing.
  rpgpc_set_mode();
  rpgpc_draw_text(0, 0, "A", 7);
  EXPECT_EQ(Bytes(rpgpc_screen(), rpgpc_screen() + 64000), Bytes(64000));
  EXPECT_NE(std::string(rpgpc_error()).find("not attached"), std::string::npos) << rpgpc_error();
}

TEST(Rpgpc11, AFailedAttachSaysWhyAndTheProgramGoesOn) {
  struct Case {
    const char* name;
    std::optional<std::string> env;  // RPGPC, when no fake game
    std::optional<rpgpc_reply> reply;
    bool fake;
    const char* error;
  };
  // The third field is the version of the wire, as the expected message for the 7 below shows.
  rpgpc_reply refused{RPGPC_OP_ATTACH, RPGPC_REFUSED, 0, {0, 0}, 0, 0};
  rpgpc_reply newer{RPGPC_OP_ATTACH, RPGPC_OK, 7, {0, 0}, 0, 0};
  // Status and version are acceptable here. Only the op is wrong, as it does not answer an attach.
  rpgpc_reply other{RPGPC_OP_SYNC, RPGPC_OK, 1, {0, 0}, 0, 0};
  const Case cases[] = {
      {"unset", std::nullopt, {}, false, "not started by the game: RPGPC is not set"},
      {"no numbers", "x,y", {}, false, "RPGPC is \"x,y\", not BLOCK,CHANNEL"},
      {"closed", "900,901", {}, false, "the screen block 900: Bad file descriptor"},
      {"hung up", {}, std::nullopt, true, "the connection to the game is lost: "},
      {"refused", {}, refused, true, "the game refused the attach"},
      {"newer", {}, newer, true, "the game speaks version 7 of the wire, this library 1"},
      {"out of turn", {}, other, true, "the connection to the game is lost: the game answered out of turn"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Built only for the cases that need a peer, and destroyed at the end of each pass, which
    // joins its thread before the next case sets the environment.
    std::optional<FakeGame> game;
    if (k.fake) {
      game.emplace(k.reply);
    } else if (k.env) {
      setenv(RPGPC_ENV, k.env->c_str(), 1);
    } else {
      unsetenv(RPGPC_ENV);
    }
    EXPECT_EQ(rpgpc_attach(), -1);
    // rfind from position 0 is a test for the beginning, so an entry may stop before the part the
    // system words, as "hung up" does.
    EXPECT_EQ(std::string(rpgpc_error()).rfind(k.error, 0), 0u) << rpgpc_error();
    EXPECT_FALSE(rpgpc_attached());
    unsetenv(RPGPC_ENV);
  }
}

// Image and palette files as the game reads them; every refusal also ends
// the game's own loader with the same message.
class Loaders : public testing::Test {
 protected:
  // The game's loader works on a global machine and game folder, so both are set for each test,
  // and the machine is taken away before m is destroyed.
  void SetUp() override {
    setMachine(&m);
    resetProgramState();
    setGameDirectory(dir.path());
  }
  void TearDown() override { setMachine(nullptr); }
  // The game's own loader on name: its console line ("" when it loads).
  std::string gameLoads(const std::string& name) {
    // One test loads many names on the same machine, and the text of the previous one must not be
    // taken for this one's.
    m.console.clear();
    // As large as the block the picture test gives the library, so both refuse the same file for
    // size with the same figures.
    std::vector<uint8_t> block(1024);
    // A refused file prints its message and then leaves by ProgramExit. Catching it lets the test
    // go on, and InDirectory restores the working folder while the exception unwinds.
    try {
      InDirectory here(dir.path());
      loadImageFile(name, block.data(), block.size());
    } catch (const ProgramExit&) {
    }
    return m.console;
  }
  TempDir dir;
  BareMachine m;
};

TEST_F(Loaders, GoodAndDamagedPicturesGiveTheDataOrTheGamesError) {
  Bytes data(100);
  for (int i = 0; i < 100; ++i) data[i] = static_cast<uint8_t>(200 - i);
  writeFile(dir.path(), "Art/Good.PIC", imageFile(data));
  writeFile(dir.path(), "pics/empty.pic", imageFile({}));
  writeFile(dir.path(), "pics/short.pic", Bytes{0xFD, 0, 0xA0});
  Bytes cut = imageFile(data);
  // Seven bytes of header and ten of data remain, hence "10 of 100 bytes" below.
  cut.resize(17);
  writeFile(dir.path(), "pics/cut.pic", cut);
  writeFile(dir.path(), "pics/large.pic", imageFile(Bytes(2000, 1)));
  std::filesystem::create_directories(dir / "pics/folder.pic");
  // Two files that differ only in case. 'A' (65) sorts before 'a' (97), so A.pic with its 2 is the
  // one to be found.
  writeFile(dir.path(), "both/a.pic", imageFile({1}));
  writeFile(dir.path(), "both/A.pic", imageFile({2}));

  struct Case {
    const char* name;
    int result;
    const char* error;  // after the game's message
  };
  const Case cases[] = {
      {"art\\good.pic", 100, ""},
      {"ART/GOOD.pic", 100, ""},
      {"pics\\empty.pic", 0, ""},
      {"both\\A.PIC", 1, ""},
      {"pics\\none.pic", -1, "File not found: \"pics\\none.pic\": No such file or directory"},
      {"none\\good.pic", -1, "Path not found: \"none\\good.pic\": a folder on the way does not exist"},
      {"..\\art\\good.pic", -1, "Path not found: "},
      {"\\art\\good.pic", -1, "Path not found: "},
      {"c:art\\good.pic", -1, "Path not found: "},
      {"pics\\.", -1, "Path not found: "},
      {"pics\\short.pic", -1, "Bad file mode: \"pics\\short.pic\": file ends inside the 7-byte header after 3 bytes"},
      {"pics\\cut.pic", -1, "Bad file mode: \"pics\\cut.pic\": data part ends after 10 of 100 bytes"},
      {"pics\\large.pic", -1, "Bad file mode: \"pics\\large.pic\": data part of 2000 bytes does not fit a block of 1024"},
      {"pics\\folder.pic", -1, "Path/File access error: \"pics\\folder.pic\": Is a directory"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> block(1024, 0xEE);
    int n;
    {
      // Names are resolved from the working folder, so the library needs the same one as the
      // game's loader. The braces end it before gameLoads enters it again.
      InDirectory here(dir.path());
      n = rpgpc_load_pic(k.name, block.data(), block.size());
    }
    EXPECT_EQ(n, k.result);
    std::string console = gameLoads(k.name);
    if (k.result >= 0) {
      EXPECT_EQ(console, "");
      if (k.result == 100) {
        EXPECT_EQ(Bytes(block.begin(), block.begin() + 100), data);
      }
      if (k.result == 1) {
        EXPECT_EQ(block[0], 2);  // the first spelling in byte order
      }
      // For the empty picture this is byte 0, so a load of nothing must write nothing.
      EXPECT_EQ(block[static_cast<std::size_t>(k.result)], 0xEE);  // nothing past the data
    } else {
      std::string error = rpgpc_error();
      EXPECT_EQ(error.rfind(k.error, 0), 0u) << error;
      // The part before the first colon, such as "File not found", is what the game prints before
      // " in module ".
      std::string message = error.substr(0, error.find(':'));
      EXPECT_EQ(console.find("\r\n" + message + " in module "), 0u) << console;
    }
  }
}

TEST_F(Loaders, PalettesAreTheGamesRegistersOrItsError) {
  std::vector<std::array<uint8_t, 3>> colours;
  // Green runs up to 191, so the limit of 63 is reached.
  for (int i = 0; i < 192; ++i)
    colours.push_back({static_cast<uint8_t>(i % 64), static_cast<uint8_t>(i), static_cast<uint8_t>(i / 3)});
  Bytes part = paletteData(colours);
  // 192 colours of four bytes each, a file shorter than a full palette.
  part.resize(768);
  writeFile(dir.path(), "palettes/short.pal", imageFile(part));
  writeFile(dir.path(), "palettes/long.pal", imageFile(Bytes(1025, 1)));
  InDirectory here(dir.path());
  uint8_t rgb[768];
  // Filled with a value no register can have, so the zeros expected from register 192 on must have
  // been written by the loader.
  std::memset(rgb, 0xEE, sizeof rgb);
  // The name comes without its extension and in another case than the file's.
  ASSERT_EQ(rpgpc_load_pal("PALETTES\\Short", rgb), 0) << rpgpc_error();
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) {
      int want = i < 192 ? std::min<int>(colours[i][c], 63) : 0;
      ASSERT_EQ(rgb[3 * i + c], want) << "register " << i << " component " << c;
    }
  EXPECT_EQ(rpgpc_load_pal("palettes\\long", rgb), -1);
  EXPECT_STREQ(rpgpc_error(),
               "Bad file mode: \"palettes\\long.pal\": data part of 1025 bytes does not fit a block of 1024");
  // The extension is added even to a name that already has it, so this looks for long.pal.pal.
  EXPECT_EQ(rpgpc_load_pal("palettes\\long.pal", rgb), -1);
  EXPECT_STREQ(rpgpc_error(), "File not found: \"palettes\\long.pal.pal\": No such file or directory");
}

TEST(Rpgpc11, ArgumentsOutOfRangeAreRefusedWithAReason) {
  uint8_t rgb[768] = {};
  struct Case {
    int first, count;
    const char* error;
  };
  // The last register named is first + count - 1, so a count of -1 from 3 reads as 3..1.
  for (const Case& k : {Case{-1, 2, "registers -1..0 are not within 0..255"},
                        Case{255, 2, "registers 255..256 are not within 0..255"},
                        Case{0, 257, "registers 0..256 are not within 0..255"},
                        Case{3, -1, "registers 3..1 are not within 0..255"}}) {
    EXPECT_EQ(rpgpc_set_colours(k.first, k.count, rgb), -1);
    EXPECT_STREQ(rpgpc_error(), k.error);
  }
  EXPECT_EQ(rpgpc_set_colours(0, 256, rgb), 0);
  // An empty range may start just past the last register, and then no colours are needed.
  EXPECT_EQ(rpgpc_set_colours(256, 0, nullptr), 0);
  EXPECT_EQ(rpgpc_fade_down(-1), -1);
  EXPECT_STREQ(rpgpc_error(), "a fade-down of -1 passes: the count is 0..127");
  // 127 is the largest count accepted.
  EXPECT_EQ(rpgpc_fade_down(127), 0);
}

}  // namespace
