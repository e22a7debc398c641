// The game's page in Debian's chromium, headless, driven through the
// DevTools protocol (puppeteer-core): the demo tour's script in the page
// gives the native runner's dumps and trace; after a reload the slot
// screen shows the tour's save; real key events walk the hero; a key
// without a code (as phones send) takes the menu; F12 downloads the
// picture as the native dump shows it; F9 and a hidden page stop the
// game's frames; F10 held fast-forwards the intro; a still title asks for no drawing; the page sends at
// most 540 kB before its title; on a phone, touch alone plays a new game
// from the title onto the map, walks and saves; a game's zip plays from the
// address (the tour as natively, its saves after a reload), the Open button
// and a drop, each game's saves its own; a zip that could leave its folder
// is refused, and a program the page has not is said on the page once.
//
//   node page_test.cjs --site DIR --site-c DIR --site-broken DIR --native DIR --scripts DIR
//                      --zips DIR --site-made DIR [--chromium PATH]
//   node page_test.cjs --site DIR --bench RUNS   (the page's benchmark, no test)
//   node page_test.cjs --url URL --figures RUNS  (the page's figures from a server, no test)
//
// --native holds the native runs: tour/ and slots/ (their dumps) and
// tour.trace, slots.trace; --scripts the scripts tour.script and
// slots.script, served to the page; --site-c, served at /c/, a site whose
// battle program is rpgpc's example, for battle.script and native/battle;
// --site-broken, at /broken/, the demo game without its title picture;
// --zips, at /zips/: island.zip, the demo game's data in a folder island/
// with a game.toml naming it "Island"; other.zip, the same data named
// "Other", no folder; cinema-sh.zip, the data with a shell program
// "cinema"; escape.zip, the data and a file "../escape.txt".
// --site-made, at /made/, the page rpgtool page made of the first site
// and the demo game's data named "Made".
// RPG_PAGE_TESTS, a regular expression, runs only the tests it matches.
// Ends with "N passed, N failed".
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');

function options() {
  const o = { chromium: '/usr/bin/chromium' };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const need of o.figures ? ['url'] : o.bench ? ['site'] : ['site', 'site-c', 'site-broken', 'native', 'scripts', 'zips', 'site-made']) {
    if (!o[need]) throw new Error('--' + need + ' is needed');
  }
  return o;
}

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.json': 'application/json', '.data': 'application/octet-stream', '.script': 'text/plain',
  '.zip': 'application/zip',
};

// The site at /, the scripts at /scripts/, the others at /c/ and
// /broken/, on 127.0.0.1 only.
function serve(site, scripts, others = {}) {
  const server = http.createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    const other = Object.keys(others).find((prefix) => url.startsWith(prefix));
    const [root, rel] = url.startsWith('/scripts/') ? [scripts, url.slice(9)]
      : other ? [others[other], url.slice(other.length) || 'index.html']
      : [site, url.slice(1) || 'index.html'];
    const file = path.resolve(root, rel);
    if (!file.startsWith(path.resolve(root) + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function launch(chromium, profile) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  // Chromium's sandbox cannot start as root; anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, headless: true, userDataDir: profile, args,
    defaultViewport: { width: 960, height: 800 } });
}

async function openPage(browser, url, log) {
  const page = await browser.newPage();
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push('page error: ' + e.message));
  await page.goto(url);
  return page;
}

async function until(page, test, what, ms, ...args) {
  try {
    await page.waitForFunction(test, { timeout: ms, polling: 50 }, ...args);
  } catch (e) {
    const state = await page.evaluate(() => JSON.stringify({ state: rpg.state, status: rpg.status, message: rpg.message }));
    throw new Error('waiting for ' + what + ': ' + state);
  }
}

// A headless script in the page, to its end: its trace and dumps, what the
// browser keeps, the game and the page's note.
async function runScript(browser, base, script, log, query = '') {
  const page = await openPage(browser, base + '/index.html?script=/scripts/' + script + query, log);
  await until(page, () => window.rpg && (rpg.state === 'ended' || rpg.state === 'failed'), 'the end of ' + script, 120000);
  const result = await page.evaluate(async () => {
    const dumps = {};
    for (const name of rpg.dumps()) dumps[name] = rpg.dump(name);
    let kept = {};
    try { kept = await rpg.kept(); } catch (e) { }
    return { state: rpg.state, status: rpg.status, message: rpg.message, trace: rpg.trace(), dumps, kept,
      game: rpg.game, missing: rpg.missing, note: document.getElementById('note').hidden ? '' : document.getElementById('note').textContent };
  });
  await page.close();
  return result;
}

function check(ok, text, failures) {
  if (!ok) failures.push(text);
}

// The page's run against the native one of the same script.
function compare(run, nativeDir, name, failures) {
  check(run.state === 'ended' && run.status === 0, name + ': ended with ' + run.state + ' ' + run.status + ' ' + run.message, failures);
  const trace = fs.readFileSync(path.join(nativeDir, name + '.trace'), 'utf8');
  if (run.trace !== trace) {
    const a = trace.split('\n'), b = run.trace.split('\n');
    let i = 0;
    while (i < a.length && a[i] === b[i]) ++i;
    failures.push(name + ': the trace differs at line ' + (i + 1) + ': native "' + a[i] + '", page "' + b[i] + '"');
  }
  const dumps = fs.readdirSync(path.join(nativeDir, name)).filter((f) => f.endsWith('.screen')).map((f) => f.slice(0, -7));
  check(dumps.length > 0, name + ': the native run made no dumps', failures);
  check(Object.keys(run.dumps).length === dumps.length, name + ': ' + Object.keys(run.dumps).length + ' dumps in the page, ' + dumps.length + ' native', failures);
  for (const d of dumps) {
    const native = fs.readFileSync(path.join(nativeDir, name, d + '.screen'));
    const page = run.dumps[d] === undefined || run.dumps[d] === null ? null : Buffer.from(run.dumps[d], 'base64');
    if (!page) failures.push(name + ': no dump ' + d + ' in the page');
    else if (native.length !== 64768 || !native.equals(page)) {
      let first = 0;
      while (first < native.length && native[first] === page[first]) ++first;
      failures.push(name + ': dump ' + d + ' differs' + (first < 64000 ? ' at pixel ' + first : ' in colour value ' + (first - 64000)));
    }
  }
}

// A PNG's pixels as RGB, with its size.
function decodePng(bytes) {
  if (!bytes.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]))) throw new Error('not a PNG');
  let width = 0, height = 0;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error('not 8-bit RGB without interlace');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const row = width * 3, rgb = Buffer.alloc(row * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (row + 1)];
    for (let x = 0; x < row; ++x) {
      const v = raw[y * (row + 1) + 1 + x];
      const a = x >= 3 ? rgb[y * row + x - 3] : 0, b = y ? rgb[(y - 1) * row + x] : 0;
      const c = x >= 3 && y ? rgb[(y - 1) * row + x - 3] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      rgb[y * row + x] = (v + predictor) & 255;
    }
  }
  return { width, height, rgb };
}

// A dump's 64000 indices through its 768 register values, as RGB.
function dumpRgb(screen) {
  const rgb = Buffer.alloc(64000 * 3);
  for (let i = 0; i < 64000; ++i) {
    for (let c = 0; c < 3; ++c) {
      const v = screen[64000 + screen[i] * 3 + c] & 63;
      rgb[i * 3 + c] = (v << 2) | (v >> 4);
    }
  }
  return rgb;
}

async function traceLines(page) {
  return (await page.evaluate(() => rpg.trace())).split('\n');
}

// Presses a key until the game takes it (its key event in the trace).
async function pressTaken(page, key, text, failures) {
  for (let tries = 0; tries < 8; ++tries) {
    const before = (await traceLines(page)).filter((l) => l.includes(' key ' + text)).length;
    await page.keyboard.press(key);
    for (let t = 0; t < 20; ++t) {
      await new Promise((r) => setTimeout(r, 100));
      if ((await traceLines(page)).filter((l) => l.includes(' key ' + text)).length > before) return;
    }
  }
  failures.push('the game never took the key ' + key);
}

function lastView(lines) {
  const views = lines.filter((l) => / view /.test(l));
  if (!views.length) return null;
  const w = views[views.length - 1].split(' ');
  return { x: Number(w[2]), y: Number(w[3]) };
}

// A new page taken by its keys from the title to a new game's question of
// the intro.
async function atTheIntroQuestion(browser, base, log, failures) {
  const page = await openPage(browser, base + '/index.html?trace=1', log);
  await until(page, () => window.rpg && / title/.test(rpg.trace()), 'the title', 30000);
  await pressTaken(page, 'Enter', '"\\x0D"', failures);
  await until(page, () => / slot-screen/.test(rpg.trace()), 'the slot screen', 30000);
  await pressTaken(page, 'Enter', '"\\x0D"', failures);
  await until(page, () => / start /.test(rpg.trace()), 'the game start', 30000);
  return page;
}

async function walk(browser, base, log, failures) {
  const page = await atTheIntroQuestion(browser, base, log, failures);
  await pressTaken(page, 'n', '"n"', failures);
  await until(page, () => / view /.test(rpg.trace()), 'the map', 30000);
  // The fade-in, then the map reads the keyboard port.
  await new Promise((r) => setTimeout(r, 1500));
  const from = lastView(await traceLines(page));
  const still = await page.evaluate(() => rpg.canvas());
  // East along the road, a cell or two.
  await page.keyboard.down('ArrowRight');
  await until(page, (x) => rpg.trace().split('\n').some((l) => l.includes(' view ' + (x + 1) + ' ')),
    'a step east', 10000, from ? from.x : 0).catch((e) => failures.push(e.message));
  await page.keyboard.up('ArrowRight');
  await new Promise((r) => setTimeout(r, 500));
  const to = lastView(await traceLines(page));
  const moved = await page.evaluate(() => rpg.canvas());
  check(from && to && to.x > from.x && to.y === from.y, 'the hero did not walk east: from ' + JSON.stringify(from) + ' to ' + JSON.stringify(to), failures);
  // The map scrolled under him: much of the canvas is another picture.
  const a = Buffer.from(still, 'base64'), b = Buffer.from(moved, 'base64');
  let changed = 0;
  for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++changed;
  const share = changed / (a.length / 4);
  check(a.length === b.length && share > 0.1, 'the canvas did not show the walk (' + Math.round(share * 100) + '% of it changed)', failures);
  // Nothing but the walk came between: no program ran.
  const lines = await traceLines(page);
  check(!lines.some((l) => / exec "(fight|villages)/.test(l)), 'a battle or village came in the way of the walk', failures);
  await page.close();
}

// A key event as a phone's keyboard sends it: its key and text, no code.
async function phoneKey(cdp, key, text) {
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key, text, unmodifiedText: text });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key });
}

// The title, still once its palette has faded in, from a fresh page.
async function stillTitle(browser, base, log) {
  const page = await openPage(browser, base + '/index.html?trace=1', log);
  await until(page, () => window.rpg && / title/.test(rpg.trace()), 'the title', 30000);
  // Two looks a few frames apart with nothing presented between.
  let presented = -1;
  for (let tries = 0; tries < 100; ++tries) {
    const now = await page.evaluate(() => rpg.presented);
    if (now === presented) break;
    presented = now;
    await new Promise((r) => setTimeout(r, 200));
  }
  return page;
}

// The page's own keys and the phones' keys: a key without a code takes the
// title's menu; F12 gives the native title dump as a download.
async function pageKeys(browser, base, o, log, failures) {
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'rpg-downloads-'));
  try {
    const page = await stillTitle(browser, base, log);
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.keyboard.press('F12');
    let shot = null;
    for (let t = 0; t < 100 && !shot; ++t) {
      shot = fs.readdirSync(downloads).find((f) => /^rpg-\d{8}-\d{6}-1\.png$/.test(f)) || null;
      if (!shot) await new Promise((r) => setTimeout(r, 100));
    }
    if (!shot) {
      failures.push('F12 gave no picture: ' + fs.readdirSync(downloads).join(' '));
    } else {
      const png = decodePng(fs.readFileSync(path.join(downloads, shot)));
      const title = dumpRgb(fs.readFileSync(path.join(o.native, 'tour', '01-title.screen')));
      check(png.width === 320 && png.height === 200, 'the picture is ' + png.width + ' x ' + png.height, failures);
      check(png.rgb.equals(title), 'the picture is not the native dump of the title', failures);
      const traced = (await traceLines(page)).some((l) => l.endsWith(' dump "' + shot.slice(0, -4) + '"'));
      check(traced, 'the screenshot is not traced as the dump ' + shot, failures);
    }
    // Enter as a phone's keyboard sends it: Begin, the slot screen.
    await phoneKey(cdp, 'Enter', '\r');
    await until(page, () => / slot-screen/.test(rpg.trace()), 'the slot screen after a key without a code', 10000)
      .catch((e) => failures.push(e.message));
    await page.close();
  } finally {
    fs.rmSync(downloads, { recursive: true, force: true });
  }
}

// The game's frames stop while paused by F9 and while the page is hidden,
// and go on after; a still title asks for no drawing.
async function standingStill(browser, base, log, failures) {
  const page = await stillTitle(browser, base, log);
  const frame = () => page.evaluate(() => rpg.frame);
  const frames = async (what) => {
    const from = await frame();
    await until(page, (f) => rpg.frame > f + 70, what, 10000, from).catch((e) => failures.push(e.message));
  };
  // Still: over two seconds of the game's frames, no picture to draw.
  const drawn = await page.evaluate(() => rpg.drawn);
  const from = await frame();
  await until(page, (f) => rpg.frame >= f + 140, 'two seconds of frames', 10000, from).catch((e) => failures.push(e.message));
  const asked = await page.evaluate(() => rpg.drawn) - drawn;
  check(asked <= 10, 'a still title asked for ' + asked + ' animation frames in two seconds of the game', failures);
  const standsStill = async (what) => {
    await new Promise((r) => setTimeout(r, 100));
    const at = await frame();
    await new Promise((r) => setTimeout(r, 600));
    const later = await frame();
    check(later === at, what + ': the game ran ' + (later - at) + ' frames', failures);
  };
  await page.keyboard.press('F9');
  check(await page.evaluate(() => !document.getElementById('pausedSign').hidden), 'F9 shows no sign', failures);
  await standsStill('paused by F9');
  await page.keyboard.press('F9');
  await frames('the frames after F9 again');
  // Hidden as a tab behind others is.
  const hide = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await hide(true);
  await standsStill('hidden');
  await hide(false);
  await frames('the frames when shown again');
  await page.close();
}

// The game's frames over n of the display's refreshes (animation frames).
function framesOverRefreshes(page, n) {
  return page.evaluate((count) => new Promise((resolve) => {
    let from = null, left = count;
    const tick = () => {
      if (from === null) from = rpg.frame;
      if (left-- > 0) requestAnimationFrame(tick);
      else resolve(rpg.frame - from);
    };
    requestAnimationFrame(tick);
  }), n);
}

// A new game's intro: while F10 is held the game runs more than twice its
// frames over as many of the display's refreshes as without it, and shows
// its sign; let go, the sign goes.
async function fastIntro(browser, base, log, failures) {
  const page = await atTheIntroQuestion(browser, base, log, failures);
  await pressTaken(page, 'y', '"y"', failures);
  await until(page, () => / attach "cinema"/.test(rpg.trace()), 'the intro', 30000);
  const sign = () => page.evaluate(() => !document.getElementById('fastSign').hidden);
  const plain = await framesOverRefreshes(page, 30);
  await page.keyboard.down('F10');
  const shown = await sign();
  const fast = await framesOverRefreshes(page, 30);
  await page.keyboard.up('F10');
  const gone = !(await sign());
  const lines = await traceLines(page);
  check(!lines.some((l) => / view /.test(l)), 'the intro ended before the frames were counted', failures);
  check(plain > 0 && fast > 2 * plain, 'over 30 refreshes the game ran ' + plain + ' frames, ' + fast +
    ' with F10 held', failures);
  check(shown && gone, 'the fast sign: ' + (shown ? '' : 'not ') + 'shown while held, ' +
    (gone ? '' : 'not ') + 'gone after', failures);
  await page.close();
}

// From a server that compresses nothing, as python3 -m http.server: the
// bytes on the wire (headers too) until the title shows.
async function bytesBeforeTitle(browser, base, log, failures) {
  const page = await browser.newPage();
  page.on('console', (m) => log.push(m.text()));
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  let bytes = 0;
  const requests = [];
  cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
  cdp.on('Network.requestWillBeSent', (e) => requests.push(e.request.url.replace(base, '')));
  await page.goto(base + '/index.html?trace=1');
  await until(page, () => window.rpg && / title/.test(rpg.trace()), 'the title', 30000);
  const before = bytes;
  check(before > 0 && before <= 540000, before + ' bytes before the title (' + requests.join(' ') + ')', failures);
  await page.close();
}

// A touch on the pad's button until the game shows it took it: its key in
// the trace, or the trace line wanted.
async function tapTaken(page, selector, seen, failures) {
  const count = () => page.evaluate((s) => rpg.trace().split('\n').filter((l) => l.includes(s)).length, seen);
  for (let tries = 0; tries < 8; ++tries) {
    const before = await count();
    const [x, y] = await centre(page, selector);
    await page.touchscreen.tap(x, y);
    for (let t = 0; t < 20; ++t) {
      await new Promise((r) => setTimeout(r, 100));
      if (await count() > before) return;
    }
  }
  failures.push('the game never took the touch on ' + selector);
}

async function centre(page, selector) {
  return page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  }, selector);
}

// On a phone (a portrait screen, touch only): the pad below the picture,
// which takes the whole width; taps take a new game from the title onto
// the map, a held arrow walks and slides to another, Esc opens the status
// screen, and the save there is kept.
async function touchPlay(browser, base, log, failures) {
  const context = await browser.createBrowserContext();  // no saves kept yet
  try {
    const page = await context.newPage();
    page.on('console', (m) => log.push(m.text()));
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    await page.goto(base + '/index.html?trace=1');
    await until(page, () => window.rpg && / title/.test(rpg.trace()), 'the title', 30000);
    const shape = await page.evaluate(() => {
      const frame = document.getElementById('frame').getBoundingClientRect();
      const pad = document.getElementById('dpad').getBoundingClientRect();
      return { shown: !document.getElementById('touch').hidden, width: frame.width, page: innerWidth,
        below: pad.top >= frame.bottom, gestures: getComputedStyle(document.getElementById('frame')).touchAction +
          ' ' + getComputedStyle(document.getElementById('dpad')).touchAction };
    });
    check(shape.shown && shape.width === shape.page && shape.below && shape.gestures === 'none none',
      'the pad and the picture: ' + JSON.stringify(shape), failures);
    const key = (name) => ' key ' + name;
    await tapTaken(page, '#keys .enter', key('"\\x0D"'), failures);
    await until(page, () => / slot-screen/.test(rpg.trace()), 'the slot screen', 30000);
    await tapTaken(page, '#keys .enter', key('"\\x0D"'), failures);
    await until(page, () => / start /.test(rpg.trace()), 'the game start', 30000);
    await tapTaken(page, '#keys [data-key="n"]', key('"n"'), failures);
    await until(page, () => / view /.test(rpg.trace()), 'the map', 30000);
    await new Promise((r) => setTimeout(r, 1500));
    // East while held, then west once the finger slides onto the other arrow.
    const from = lastView(await traceLines(page));
    const [rx, ry] = await centre(page, '#dpad .right');
    await page.touchscreen.touchStart(rx, ry);
    await until(page, (x) => rpg.trace().split('\n').some((l) => l.includes(' view ' + (x + 1) + ' ')),
      'a step east', 10000, from ? from.x : 0).catch((e) => failures.push(e.message));
    const east = lastView(await traceLines(page));
    const [lx, ly] = await centre(page, '#dpad .left');
    await page.touchscreen.touchMove(lx, ly);
    await until(page, (x) => rpg.trace().split('\n').some((l) => l.includes(' view ' + (x - 1) + ' ')),
      'a step west after the slide', 10000, east ? east.x : 0).catch((e) => failures.push(e.message));
    await page.touchscreen.touchEnd();
    check(from && east && east.x > from.x && east.y === from.y, 'the hero did not walk east: from ' +
      JSON.stringify(from) + ' to ' + JSON.stringify(east), failures);
    // The status screen, and the save to slot 2 there.
    await tapTaken(page, '#keys [data-key="Escape"]', ' attach "stats"', failures);
    for (const button of ['#dpad .down', '#keys .enter', '#dpad .down', '#keys .enter']) {
      await tapTaken(page, button, key(button.includes('down') ? '"\\x00P"' : '"\\x0D"'), failures);
    }
    await until(page, async () => (await rpg.kept())['saves/2.sav'] !== undefined, 'the save in slot 2', 10000)
      .catch((e) => failures.push(e.message));
    await page.close();
  } finally {
    await context.close();
  }
}

// The page's walking benchmark, runs times on fresh pages: each run's
// figures, and the load time (the page's start to the game's).
async function bench(browser, base, runs) {
  for (let i = 0; i < runs; ++i) {
    const log = [];
    const page = await openPage(browser, base + '/index.html?bench=2000', log);
    await until(page, () => window.rpg && rpg.state !== 'loading' && rpg.state !== 'running', 'the benchmark', 120000);
    const r = await page.evaluate(() => ({ bench: rpg.bench, loadedMs: rpg.loadedMs }));
    console.log(JSON.stringify(Object.assign({ run: i + 1, loadedMs: r.loadedMs }, r.bench)));
    await page.close();
  }
}

// The figures of a phone-like visit (a 390 x 844 screen at 3x density,
// touch), runs times each on fresh pages, from the server at url: the
// bytes on the wire before the title and the time to the first picture
// (as served, and on a "Fast 3G" network: 1.6 Mbit/s down, 150 ms), and
// at 1x and 6x CPU the wake-ups a second and the main thread's share on a
// still title; 20 s of walking in real time (?walk=1, the arrow held): the
// pictures the game presented, those the canvas never took, the display's
// refreshes more than two apart, the main thread's share; and the walking
// benchmark's frames and canvas drawings. One JSON line a measurement.
async function figures(browser, url, runs) {
  const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const visit = async (query, setup) => {
    const page = await browser.newPage();
    await page.setViewport(phone);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Performance.enable');
    let bytes = 0;
    cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
    // Every timer and animation frame the page's scripts are woken by.
    await page.evaluateOnNewDocument(() => {
      const counts = window.wakeUps = { timers: 0, frames: 0 };
      const setTimer = window.setTimeout, frame = window.requestAnimationFrame;
      window.setTimeout = function (f, ...rest) {
        return setTimer.call(this, typeof f === 'function' ? function () { ++counts.timers; return f.apply(this, arguments); } : f, ...rest);
      };
      window.requestAnimationFrame = function (f) { return frame.call(this, (t) => { ++counts.frames; f(t); }); };
    });
    if (setup) await setup(cdp);
    await page.goto(url + '/index.html' + query);
    return { page, cdp, bytes: () => bytes };
  };
  const title = (page) => until(page, () => window.rpg && / title/.test(rpg.trace()), 'the title', 120000);
  const walkSeconds = 20;
  const taskSeconds = async (cdp) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  for (let run = 1; run <= runs; ++run) {
    {
      const { page, bytes } = await visit('?trace=1');
      await title(page);
      const r = await page.evaluate(() => ({ loadedMs: rpg.loadedMs, pictureMs: rpg.pictureMs }));
      console.log(JSON.stringify(Object.assign({ run, what: 'load', bytesBeforeTitle: bytes() }, r)));
      await page.close();
    }
    {
      const { page } = await visit('?trace=1', (cdp) => cdp.send('Network.emulateNetworkConditions',
        { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 }));
      await title(page);
      const r = await page.evaluate(() => ({ loadedMs: rpg.loadedMs, pictureMs: rpg.pictureMs }));
      console.log(JSON.stringify(Object.assign({ run, what: 'load on Fast 3G' }, r)));
      await page.close();
    }
    for (const cpu of [1, 6]) {
      const { page, cdp } = await visit('?trace=1', (c) => c.send('Emulation.setCPUThrottlingRate', { rate: cpu }));
      await title(page);
      await new Promise((r) => setTimeout(r, 1000));
      const seconds = 5;
      const before = await page.evaluate(() => Object.assign({ frame: rpg.frame }, wakeUps));
      const task = await taskSeconds(cdp);
      await new Promise((r) => setTimeout(r, seconds * 1000));
      const after = await page.evaluate(() => Object.assign({ frame: rpg.frame }, wakeUps));
      const busy = (await taskSeconds(cdp)) - task;
      console.log(JSON.stringify({ run, what: 'still title', cpu,
        timersPerSecond: (after.timers - before.timers) / seconds, framesPerSecond: (after.frames - before.frames) / seconds,
        pcFramesPerSecond: (after.frame - before.frame) / seconds, mainThreadShare: busy / seconds }));
      await page.close();
    }
    for (const cpu of [1, 6]) {
      const { page, cdp } = await visit('?walk=1', (c) => c.send('Emulation.setCPUThrottlingRate', { rate: cpu }));
      await until(page, () => window.rpg && rpg.state === 'running' && rpg.presented > 0, 'the walk', 120000);
      await new Promise((r) => setTimeout(r, 2000));
      await page.keyboard.down('ArrowRight');
      await new Promise((r) => setTimeout(r, 1000));
      const counts = () => page.evaluate(() => ({ frame: rpg.frame, presented: rpg.presented, drawn: rpg.drawn, unshown: rpg.unshown }));
      const before = await counts();
      const task = await taskSeconds(cdp);
      // The display's refreshes meanwhile, as the page's animation frames start.
      const starts = await page.evaluate((ms) => new Promise((resolve) => {
        const at = [];
        const tick = (t) => {
          at.push(t);
          if (t - at[0] < ms) requestAnimationFrame(tick);
          else resolve(at);
        };
        requestAnimationFrame(tick);
      }), walkSeconds * 1000);
      const after = await counts();
      const busy = (await taskSeconds(cdp)) - task;
      await page.keyboard.up('ArrowRight');
      const gaps = starts.slice(1).map((t, i) => t - starts[i]).sort((a, b) => a - b);
      const refresh = gaps[Math.floor(gaps.length / 2)];
      console.log(JSON.stringify({ run, what: 'walking ' + walkSeconds + ' s', cpu, pcFrames: after.frame - before.frame,
        picturesPresented: after.presented - before.presented, canvasDraws: after.drawn - before.drawn,
        picturesNeverDrawn: after.unshown - before.unshown, refreshes: starts.length, refreshMs: refresh,
        startsMoreThanTwoRefreshesApart: gaps.filter((g) => g > 2 * refresh).length, mainThreadShare: busy / walkSeconds }));
      await page.close();
    }
    for (const cpu of [1, 6]) {
      const { page } = await visit('?bench=1000', (c) => c.send('Emulation.setCPUThrottlingRate', { rate: cpu }));
      await until(page, () => window.rpg && rpg.bench, 'the benchmark', 600000);
      const b = await page.evaluate(() => rpg.bench);
      console.log(JSON.stringify(Object.assign({ run, what: 'walking', cpu }, b)));
      await page.close();
    }
  }
}

// Export gives the kept saves; an import of them with slot 2's save also
// in slot 3 shows on the slot screen after the page's restart; the saves
// of another game are refused.
async function exportImport(browser, base, o, log, failures) {
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'rpg-downloads-'));
  try {
    const page = await openPage(browser, base + '/index.html', log);
    await until(page, () => window.rpg && rpg.state === 'running', 'the game', 30000);
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('#exportButton');
    const file = path.join(downloads, 'demo-game-saves.json');
    for (let t = 0; t < 100 && !fs.existsSync(file); ++t) await new Promise((r) => setTimeout(r, 100));
    if (!fs.existsSync(file)) throw new Error('no export came');
    const saves = JSON.parse(fs.readFileSync(file, 'utf8'));
    const slot2 = fs.readFileSync(path.join(o.native, 'game', 'saves', '2.sav'));
    check(saves.game === 'demo-game' && saves.files['saves/2.sav'] !== undefined &&
      Buffer.from(saves.files['saves/2.sav'], 'base64').equals(slot2), 'the export has no slot 2 as saved: ' +
      Object.keys(saves.files || {}).join(' '), failures);
    // Another game's saves are refused, and said so.
    const other = path.join(downloads, 'other.json');
    fs.writeFileSync(other, JSON.stringify(Object.assign({}, saves, { game: 'another' })));
    await (await page.$('#importFile')).uploadFile(other);
    await until(page, () => /another game/.test(document.getElementById('note').textContent), 'the refusal', 10000)
      .catch((e) => failures.push(e.message));
    // Files the game does not save, or larger than a save can be, refuse
    // the whole import, said in one line, and the old saves stay.
    const big = Buffer.alloc((1 << 20) + 1, 0x41).toString('base64');
    const withFile = (name, bytes) => JSON.stringify(Object.assign({}, saves, { files: Object.assign({}, saves.files, { [name]: bytes }) }));
    for (const [n, [text, said]] of [[withFile('saves', saves.files['saves/2.sav']), /"saves" is no file the game saves/],
      [withFile('graphics/kv.pic/inner', saves.files['saves/2.sav']), /"graphics\/kv.pic\/inner" is no file the game saves/],
      [withFile('graphics/kv.pic', saves.files['saves/2.sav']), /"graphics\/kv.pic" is no file the game saves/],
      [withFile('saves/1.sav', big), /"saves\/1.sav" is larger than a save can be/],
      [' '.repeat(8 << 20), /the file is larger than saves can be/]].entries()) {
      const bad = path.join(downloads, 'bad-' + n + '.json');
      fs.writeFileSync(bad, text);
      await page.evaluate(() => { document.getElementById('note').textContent = ''; });
      await (await page.$('#importFile')).uploadFile(bad);
      await until(page, () => /not imported/.test(document.getElementById('note').textContent), 'the refusal ' + said, 10000)
        .catch((e) => failures.push(e.message));
      const note = await page.evaluate(() => document.getElementById('note').textContent);
      check(said.test(note) && /the old ones are kept\.$/.test(note) && !note.includes('\n'), 'the refusal said as: ' + note, failures);
      const kept = await page.evaluate(() => rpg.kept());
      check(Object.keys(kept).length === Object.keys(saves.files).length &&
        Object.entries(saves.files).every(([k, v]) => kept[k] === v),
        'after the refusal ' + said + ' the kept saves are ' + Object.keys(kept).join(' '), failures);
    }
    // Slot 2's save in slot 3 too: the page starts again with it.
    saves.files['saves/3.sav'] = saves.files['saves/2.sav'];
    const mine = path.join(downloads, 'mine.json');
    fs.writeFileSync(mine, JSON.stringify(saves));
    const restarted = page.waitForNavigation({ timeout: 30000 });
    await (await page.$('#importFile')).uploadFile(mine);
    await restarted;
    await page.close();
    check(!fs.readFileSync(path.join(o.native, 'slots', 'slots.screen')).equals(
      fs.readFileSync(path.join(o.native, 'import', 'slots.screen'))), 'slot 3 shows nothing natively', failures);
    compare(await runScript(browser, base, 'import.script', log), o.native, 'import', failures);
  } finally {
    fs.rmSync(downloads, { recursive: true, force: true });
  }
}

// The game of a zip opened by the button, then one dropped on the page:
// each plays, stays after a reload, and has its own saves (the dropped one
// those it saved when it came from the address, the same files).
async function openedZips(browser, base, o, log, failures) {
  const page = await openPage(browser, base + '/index.html', log);
  await until(page, () => window.rpg && rpg.state === 'running', 'the page\'s own game', 30000);
  const playing = (name) => until(page, (n) => window.rpg && rpg.game && rpg.game.name === n &&
    rpg.state === 'running' && rpg.pictureMs !== null, name + ' playing', 30000, name);
  let moved = page.waitForNavigation({ timeout: 30000 });
  await (await page.$('#openFile')).uploadFile(path.join(o.zips, 'other.zip'));
  await moved;
  await playing('Other');
  await page.reload();
  await playing('Other');
  const other = await page.evaluate(async () => ({ game: rpg.game, kept: await rpg.kept() }));
  check(Object.keys(other.kept).length === 0, 'the opened game has saves it never made: ' + Object.keys(other.kept).join(' '), failures);
  moved = page.waitForNavigation({ timeout: 30000 });
  await page.evaluate(async () => {
    const bytes = await (await fetch('/zips/island.zip')).arrayBuffer();
    const drop = new DataTransfer();
    drop.items.add(new File([bytes], 'island.zip', { type: 'application/zip' }));
    document.getElementById('screen').dispatchEvent(new DragEvent('drop', { dataTransfer: drop, bubbles: true, cancelable: true }));
  });
  await moved;
  await playing('Island');
  await page.reload();
  await playing('Island');
  const island = await page.evaluate(async () => ({ game: rpg.game, kept: await rpg.kept(), title: document.title }));
  check(island.game.key !== other.game.key, 'two games have one key: ' + island.game.key, failures);
  check(island.title === 'Island', 'the page is titled ' + JSON.stringify(island.title), failures);
  const slot2 = fs.readFileSync(path.join(o.native, 'game', 'saves', '2.sav'));
  check(island.kept['saves/2.sav'] !== undefined && Buffer.from(island.kept['saves/2.sav'], 'base64').equals(slot2),
    'the dropped game has not the saves of the same game from the address: ' + Object.keys(island.kept).join(' '), failures);
  // A zip with a name out of its folder is refused whole; the game goes on.
  await page.evaluate(async () => {
    const bytes = await (await fetch('/zips/escape.zip')).arrayBuffer();
    const drop = new DataTransfer();
    drop.items.add(new File([bytes], 'escape.zip'));
    document.getElementById('screen').dispatchEvent(new DragEvent('drop', { dataTransfer: drop, bubbles: true, cancelable: true }));
  });
  await until(page, () => /"escape.zip" cannot be played: .*"\.\."/.test(document.getElementById('note').textContent),
    'the refusal of escape.zip', 10000).catch((e) => failures.push(e.message));
  check(await page.evaluate(() => rpg.state === 'running' && rpg.game.name === 'Island'), 'the game did not go on after the refusal', failures);
  await page.close();
}

async function main() {
  const o = options();
  if (o.figures) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'rpg-chromium-'));
    const browser = await launch(o.chromium, profile);
    try {
      await figures(browser, o.url, Number(o.figures));
    } finally {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
    return;
  }
  if (o.bench) {
    const server = await serve(o.site, o.site);
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'rpg-chromium-'));
    const browser = await launch(o.chromium, profile);
    try {
      await bench(browser, 'http://127.0.0.1:' + server.address().port, Number(o.bench));
    } finally {
      await browser.close();
      server.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
    return;
  }
  const server = await serve(o.site, o.scripts, { '/c/': o['site-c'], '/broken/': o['site-broken'], '/zips/': o.zips, '/made/': o['site-made'] });
  const base = 'http://127.0.0.1:' + server.address().port;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'rpg-chromium-'));
  const browser = await launch(o.chromium, profile);
  const log = [];
  const results = [];
  const only = process.env.RPG_PAGE_TESTS ? new RegExp(process.env.RPG_PAGE_TESTS) : null;
  const test = async (name, body) => {
    if (only && !only.test(name)) return;
    const failures = [];
    try {
      await body(failures);
    } catch (e) {
      failures.push(String(e && e.stack || e));
    }
    results.push({ name, failures });
    console.log((failures.length ? 'FAIL ' : 'ok   ') + name);
    for (const f of failures) console.log('     ' + f);
  };
  try {
    await test('the tour in the page gives the native dumps and trace', async (failures) => {
      compare(await runScript(browser, base, 'tour.script', log), o.native, 'tour', failures);
    });
    await test('after a reload the slot screen shows the tour\'s save', async (failures) => {
      const fresh = fs.readFileSync(path.join(o.native, 'tour', '02-slots.screen'));
      const saved = fs.readFileSync(path.join(o.native, 'slots', 'slots.screen'));
      check(!fresh.equals(saved), 'the native slot screens before and after the save are alike', failures);
      compare(await runScript(browser, base, 'slots.script', log), o.native, 'slots', failures);
    });
    await test('the saves go out to a file and come back from one', (failures) => exportImport(browser, base, o, log, failures));
    await test('real keys walk the hero and the canvas shows it', (failures) => walk(browser, base, log, failures));
    await test('a key without a code takes the menu, and F12 gives the dump\'s picture', (failures) => pageKeys(browser, base, o, log, failures));
    await test('paused by F9 or hidden, the game runs no frame; a still title draws nothing', (failures) => standingStill(browser, base, log, failures));
    await test('F10 held fast-forwards the intro', (failures) => fastIntro(browser, base, log, failures));
    await test('on a phone, touch alone plays from the title onto the map, walks and saves', (failures) => touchPlay(browser, base, log, failures));
    await test('at most 540 kB come before the title', (failures) => bytesBeforeTitle(browser, base, log, failures));
    await test('rpgpc\'s example, a C program built unchanged, battles in the page as when started', async (failures) => {
      const run = await runScript(browser, base + '/c', 'battle.script', log);
      check(/ attach "fight"/.test(run.trace), 'the example never attached', failures);
      compare(run, o.native, 'battle', failures);
      // Its answer, which it wrote itself (fopen), kept in the browser too.
      const answer = run.kept['temp.loc'] ? Buffer.from(run.kept['temp.loc'], 'base64').toString() : null;
      check(answer === 'Quit\r\n', 'the browser kept the answer as ' + JSON.stringify(answer), failures);
    });
    await test('the page is named by the game\'s own name, as text', async (failures) => {
      const page = await openPage(browser, base + '/c/index.html?trace=1', log);
      await until(page, () => window.rpg && / title/.test(rpg.trace()), 'the title', 30000).catch((e) => failures.push(e.message));
      const shown = await page.evaluate(() => {
        const h = document.querySelector('#top h1');
        return { title: document.title, heading: h.textContent, markup: h.children.length };
      });
      const name = 'The <b>C</b> & "example"';
      check(shown.title === name && shown.heading === name && shown.markup === 0,
        'the page shows ' + JSON.stringify(shown), failures);
      await page.close();
    });
    await test('a missing game file is said on the page as the window says it', async (failures) => {
      const page = await openPage(browser, base + '/broken/index.html', log);
      await until(page, () => window.rpg && /File not found/.test(rpg.message), 'the error', 30000);
      const said = await page.evaluate(() => rpg.message);
      check(/^File not found in module \S+ at address [0-9A-F]{4}:[0-9A-F]{4}/.test(said), 'the console line: ' + said, failures);
      check(said.includes('"graphics\\kv.pic": No such file or directory'), 'the file and the reason: ' + said, failures);
      check(said.includes('Hit any key to return to system'), 'no key wait: ' + said, failures);
      // A key (not one already on its way as the prompt came) ends the game
      // with status 1.
      await new Promise((r) => setTimeout(r, 600));
      await page.keyboard.press('Space');
      await until(page, () => rpg.state === 'ended', 'the end', 10000).catch((e) => failures.push(e.message));
      const end = await page.evaluate(() => ({ status: rpg.status, message: rpg.message }));
      check(end.status === 1 && /status 1/.test(end.message), 'the end: ' + JSON.stringify(end), failures);
      await page.close();
    });
    await test('a game\'s zip from the address plays the tour as natively, its saves after a reload', async (failures) => {
      const query = '&game=zips/island.zip';
      const tour = await runScript(browser, base, 'tour.script', log, query);
      check(tour.game && tour.game.name === 'Island', 'the game is ' + JSON.stringify(tour.game), failures);
      compare(tour, o.native, 'tour', failures);
      compare(await runScript(browser, base, 'slots.script', log, query), o.native, 'slots', failures);
    });
    await test('two games\' saves stay apart', async (failures) => {
      const run = await runScript(browser, base, 'slots.script', log, '&game=/zips/other.zip');
      check(run.game && run.game.name === 'Other', 'the game is ' + JSON.stringify(run.game), failures);
      const fresh = fs.readFileSync(path.join(o.native, 'tour', '02-slots.screen'));
      check(run.dumps.slots && Buffer.from(run.dumps.slots, 'base64').equals(fresh), 'another game\'s slot screen shows saves', failures);
      check(Object.keys(run.kept).length === 0, 'another game has saves it never made: ' + Object.keys(run.kept).join(' '), failures);
    });
    await test('a zip opened by the button and one dropped play, each after a reload, with its own saves; a zip out of its folder is refused',
      (failures) => openedZips(browser, base, o, log, failures));
    await test('the page rpgtool page made plays its zip', async (failures) => {
      const page = await openPage(browser, base + '/made/index.html?trace=1', log);
      await until(page, () => window.rpg && / title/.test(rpg.trace()), 'the title', 30000).catch((e) => failures.push(e.message));
      const game = await page.evaluate(() => rpg.game);
      check(game && game.name === 'Made', 'the game is ' + JSON.stringify(game), failures);
      await page.close();
    });
    await test('a program the page has not is said once on the page, and the game goes on without it', async (failures) => {
      const run = await runScript(browser, base, 'intro.script', log, '&game=zips/cinema-sh.zip');
      check(run.state === 'ended' && run.status === 0, 'ended with ' + run.state + ' ' + run.status + ' ' + run.message, failures);
      check(/ exec "cinema/.test(run.trace) && !/ attach "cinema"/.test(run.trace), 'the scene program: ' +
        run.trace.split('\n').filter((l) => /cinema/.test(l)).join(' | '), failures);
      check(/ view /.test(run.trace), 'the game did not go on onto the map', failures);
      check(JSON.stringify(run.missing) === '["cinema"]' && /program "cinema" \(not built into the page\)/.test(run.note),
        'the page said ' + JSON.stringify(run.missing) + ' ' + JSON.stringify(run.note), failures);
    });
    await test('a script that is not there is said on the page', async (failures) => {
      const r = await runScript(browser, base, 'missing.script', log);
      check(r.state === 'failed' && /cannot read the script/.test(r.message), 'the page said: ' + r.state + ' ' + r.message, failures);
    });
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  const failed = results.filter((r) => r.failures.length).length;
  if (failed) console.log('the page said:\n  ' + log.slice(-30).join('\n  '));
  console.log((results.length - failed) + ' passed, ' + failed + ' failed');
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.log(String(e && e.stack || e));
  console.log('0 passed, 1 failed');
  process.exit(1);
});
