// The page around the game (index.html loads it, inflated): the game's
// files inflated as they come, the canvas the game's machine presents
// into, the keyboard and gamepads handed to it, full screen, the key help,
// the progress of the loading, errors and the game's end, another game
// from its zip file (?game=URL, the Open button, a drop; the page's own zip
// where rpgtool page made it), and the test hook: ?script=FILE runs the
// headless runner's script in the page (window.rpg gives its trace and dumps).
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const scriptUrl = params.get('script');
  const benching = params.has('bench');
  const tracing = scriptUrl !== null || params.get('trace') === '1';
  const aspect = params.get('aspect') !== 'no';

  const $ = (id) => document.getElementById(id);
  // The PC's picture at its own size, 320 x 200: the browser scales it
  // (crisp, image-rendering: pixelated), which costs the page nothing.
  const canvas = $('screen');
  const context = canvas.getContext('2d');
  const image = context.createImageData(320, 200);

  const errors = [];  // the game's standard error, for a failure's report
  const hook = {
    state: 'loading',  // then 'running', 'ended' or 'failed'
    status: null,      // the exit status once ended
    presented: 0,      // frames presented
    frame: 0,          // the PC's frames so far (in play)
    drawn: 0,          // animation frames asked for, each to draw the picture
    unshown: 0,        // pictures presented and replaced before the canvas took them
    screenshots: [],   // the names of F12's pictures
    message: '',       // what the page shows of a failure
    bench: null,       // the benchmark's figures (?bench=STEPS)
    loadedMs: null,    // from the page's start to the game's start
    pictureMs: null,   // from the page's start to the first picture not all black
    game: null,        // a zip's game: {name, key} (its saves' key)
    missing: [],       // the programs the game asked for that the page has not
  };

  function fs() { return window.Module && Module.FS; }

  // ---- The picture.
  // As large as the stage allows at 4:3 (or 320:200 with ?aspect=no); a
  // whole number of device pixels a column when that loses at most an
  // eighth of the size (every column then alike).
  // With the touch pad: in portrait the pad takes what is below the picture
  // (at least its own height), in landscape its two halves the sides.
  function layout() {
    const stage = $('stage');
    const shapeH = aspect ? 240 : 200;
    const ratio = window.devicePixelRatio || 1;
    let w = stage.clientWidth, h = stage.clientHeight;
    if (!$('touch').hidden) {
      const pad = $('dpad'), keys = $('keys'), em = parseFloat(getComputedStyle($('touch')).paddingLeft) || 0;
      if (h >= w) h -= Math.max(pad.offsetHeight, keys.offsetHeight) + 2 * em;
      else w -= 2 * (Math.max(pad.offsetWidth, keys.offsetWidth) + 2 * em);
    }
    let scale = Math.max(0, Math.min(w / 320, h / shapeH));
    const whole = Math.floor(scale * ratio);
    if (whole >= 1 && whole >= 0.875 * scale * ratio) scale = whole / ratio;
    $('frame').style.width = (320 * scale) + 'px';
    $('frame').style.height = (shapeH * scale) + 'px';
  }

  // The newest picture at the display's next refresh, and no refresh asked
  // for while it has not changed.
  let drawPending = false;
  const drawMs = [];  // the canvas's drawings, for the benchmark's figures
  function draw() {
    drawPending = false;
    const start = benching ? performance.now() : 0;
    context.putImageData(image, 0, 0);
    if (benching && drawMs.length < 100000) drawMs.push(performance.now() - start);
  }

  // ---- Overlays.
  function show(id, on) { $(id).hidden = !on; }

  function showMessage(title, lines, button) {
    const box = $('message');
    box.replaceChildren();
    const h = document.createElement('h2');
    h.textContent = title;
    box.append(h);
    if (lines.length) {
      const pre = document.createElement('pre');
      pre.textContent = lines.join('\n');
      box.append(pre);
    }
    if (button) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = button;
      b.addEventListener('click', () => location.reload());
      box.append(b);
    }
    show('message', true);
    hook.message = [title].concat(lines).join('\n');
  }

  function fail(text) {
    if (hook.state === 'failed') return;
    hook.state = 'failed';
    show('loading', false);
    showMessage('The game could not go on', [text].concat(errors.slice(-5)), 'Reload');
  }

  // ---- The saves: each file the game replaces, kept in IndexedDB under the
  // site's folder and the game's name, one record a file; a zip's game's
  // under its name and the hash of its files (zipGame below).
  const siteFolder = location.pathname.replace(/[^/]*$/, '');
  let gameName = (document.querySelector('meta[name="rpg-game"]') || {}).content || 'rpg';
  const saves = {
    prefix: siteFolder + '|' + gameName + '|',
    opening: null,
    open() {
      if (!this.opening) {
        this.opening = new Promise((resolve, reject) => {
          if (!window.indexedDB) throw new Error('this browser keeps no files');
          const r = indexedDB.open('rpg', 1);
          r.onupgradeneeded = () => r.result.createObjectStore('files');
          r.onsuccess = () => resolve(r.result);
          r.onerror = () => reject(r.error);
          r.onblocked = () => reject(new Error('the storage is in use by another page'));
        });
      }
      return this.opening;
    },
    range() { return IDBKeyRange.bound(this.prefix, this.prefix + '\uffff'); },
    // One transaction; resolves once the browser has it on the disk.
    async change(work) {
      const db = await this.open();
      return new Promise((resolve, reject) => {
        const t = db.transaction('files', 'readwrite', { durability: 'strict' });
        work(t.objectStore('files'));
        t.oncomplete = () => resolve();
        t.onerror = () => reject(t.error);
        t.onabort = () => reject(t.error || new Error('the storage refused it'));
      });
    },
    async all() {
      const db = await this.open();
      return new Promise((resolve, reject) => {
        const out = [];
        const t = db.transaction('files', 'readonly');
        t.objectStore('files').openCursor(this.range()).onsuccess = (e) => {
          const c = e.target.result;
          if (!c) return;
          out.push([c.key.slice(this.prefix.length), c.value]);
          c.continue();
        };
        t.oncomplete = () => resolve(out);
        t.onerror = () => reject(t.error);
      });
    },
    put(path, bytes) { return this.change((store) => store.put(bytes, this.prefix + path)); },
    // The zip last opened on the page (the Open button, a drop), kept so
    // that a reload plays it again: one record a site.
    zipKey: 'zip|' + siteFolder,
    keepZip(hash, name, bytes) { return this.change((store) => store.put({ hash, name, bytes }, this.zipKey)); },
    async openedZip() {
      const db = await this.open();
      return new Promise((resolve, reject) => {
        const r = db.transaction('files', 'readonly').objectStore('files').get(this.zipKey);
        r.onsuccess = () => resolve(r.result || null);
        r.onerror = () => reject(r.error);
      });
    },
    replaceAll(files) {
      return this.change((store) => {
        store.delete(this.range());
        for (const [path, bytes] of files) store.put(bytes, this.prefix + path);
      });
    },
  };

  // Why a file is not one of the game's saves (web/keptsaves.h), or null:
  // the page keeps, and imports, nothing else.
  function refusedSave(path, bytes) {
    if (typeof path !== 'string' || path.length > 4096) return 'a file of no name the game saves';
    const name = Module._malloc(4 * path.length + 1 + 256), why = name + 4 * path.length + 1;
    try {
      Module.stringToUTF8(path, name, 4 * path.length + 1);
      return Module._rpgweb_refused_save(name, bytes, why, 256) ? Module.UTF8ToString(why) : null;
    } finally {
      Module._free(name);
    }
  }

  // A program that writes a game file itself (fopen, not the game's
  // replacement) has it kept when it closes it, not waited for.
  function keepProgramsWrites(dir) {
    const F = Module.FS, write = F.write, close = F.close;
    F.write = function (stream) {
      stream.rpgWritten = true;
      return write.apply(this, arguments);
    };
    F.close = function (stream) {
      const name = stream.rpgWritten && stream.path && stream.path.startsWith(dir + '/') ? stream.path.slice(dir.length + 1) : null;
      const result = close.apply(this, arguments);
      // The replacements' unfinished files (hidden names) are not; the
      // finished ones are kept by the game, waited for.
      if (name !== null && refusedSave(name, 0) === null) {
        const bytes = F.readFile(dir + '/' + name);
        if (refusedSave(name, bytes.length) === null) saves.put(name, bytes).catch((e) => note('A file was not kept: ' + (e.message || e)));
      }
      return result;
    };
  }

  function note(text) {
    const p = $('note');
    p.textContent = text;
    p.hidden = false;
  }

  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function exportSaves() {
    saves.all().then((files) => {
      const out = { 'rpg-saves': 1, game: gameName, files: {} };
      for (const [path, bytes] of files) out.files[path] = base64(bytes);
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([JSON.stringify(out, null, 1)], { type: 'application/json' }));
      a.download = gameName + '-saves.json';
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 1000);
    }).catch((e) => note('The saves could not be read: ' + (e.message || e)));
  }

  // The saves of a file exported from this game, or none: anything that is
  // not a save of this game refuses the whole file, and the old saves stay.
  function importSaves(file) {
    const refuse = (why) => { throw new Error(why); };
    // Base64 takes 4 bytes for 3; the rest is the names and the JSON.
    if (file.size > Module._rpgweb_most_saved_bytes() * 4 / 3 + 65536) {
      return Promise.resolve().then(() => note('The saves were not imported (the file is larger than saves can be); the old ones are kept.'));
    }
    return file.text().then((text) => {
      let data = null;
      try { data = JSON.parse(text); } catch (e) { /* said below */ }
      if (!data || data['rpg-saves'] !== 1 || !data.files || typeof data.files !== 'object') refuse('this is no file of saves');
      if (data.game !== gameName) refuse('these are the saves of another game ("' + String(data.game).slice(0, 60) + '")');
      const files = [];
      for (const [path, b64] of Object.entries(data.files)) {
        if (typeof b64 !== 'string' || !/^[A-Za-z0-9+/]*={0,2}$/.test(b64)) refuse('"' + path.slice(0, 60) + '" is no file');
        const why = refusedSave(path, Math.floor(b64.length * 3 / 4) - (b64.match(/=*$/)[0].length));
        if (why !== null) refuse(why);
        files.push([path, Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]);
      }
      return saves.replaceAll(files);
    }).then(() => location.reload())
      .catch((e) => note('The saves were not imported (' + (e.message || e) + '); the old ones are kept.'));
  }

  // What the machine calls (web/main.cpp, hosts/page/web_machine.cpp).
  const consoleLines = [];
  window.rpgPage = {
    // A frame of the PC: into the picture at once, onto the canvas at the
    // display's next refresh (the newest frame at each one, as 70 frames a
    // second meet a 60 Hz display).
    present(rgba) {
      image.data.set(rgba);
      ++hook.presented;
      if (drawPending) ++hook.unshown;
      if (hook.pictureMs === null && rgba.some((v, i) => (i & 3) !== 3 && v !== 0)) hook.pictureMs = performance.now();
      if (drawPending) return;
      drawPending = true;
      ++hook.drawn;
      requestAnimationFrame(draw);
    },
    // A frame of the PC starts: the gamepads are looked at (once a pad has
    // shown itself), here rather than at the display's refreshes, which
    // the page does not ask for while nothing changes.
    frame(n) {
      hook.frame = n;
      if (padsSeen) pollPads();
    },
    // The signs over the picture (hosts/page/web_machine.cpp).
    signs(paused, fast) {
      $('pausedSign').hidden = !paused;
      $('fastSign').hidden = !fast;
    },
    // The paused PC waits for the page's next event (web_machine.cpp).
    wake: null,
    // F12's picture, a PNG of the screen, as a download.
    screenshot(name, png) {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
      a.download = name + '.png';
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 1000);
      hook.screenshots.push(name);
    },
    // A fatal error's console line and details, as the window shows them.
    console(text, detail) {
      const lines = text.split(/\r?\n/).filter((l) => l.trim() !== '');
      consoleLines.push(...lines);
      showMessage(consoleLines[0] || 'Error', consoleLines.slice(1), null);
    },
    ended(status) {
      hook.status = status;
      hook.state = 'ended';
      if (scriptUrl !== null || benching) return;
      if (status === 0) showMessage('The game has ended', [], 'Play again');
      else showMessage('The game ended with status ' + status, consoleLines.concat(errors.slice(-5)), 'Play again');
    },
    failed(text) { fail(text); },
    // The benchmark's figures (web/bench.cpp).
    bench(figures) {
      const sorted = drawMs.slice().sort((a, b) => a - b);
      figures.canvasDraws = sorted.length;
      figures.canvasMedianMs = sorted.length ? sorted[Math.floor(sorted.length / 2)] : 0;
      figures.canvasMaxMs = sorted.length ? sorted[sorted.length - 1] : 0;
      hook.bench = figures;
      showMessage('Walking: ' + figures.frames + ' frames of ' + figures.steps + ' steps', [
        'after ' + figures.warmUpSteps + ' steps of warm-up (at most ' + figures.warmUpMaxMs.toFixed(3) + ' ms a frame),',
        'each frame, the view drawn and in the picture:',
        '  median ' + figures.medianMs.toFixed(3) + ' ms, 99% within ' + figures.p99Ms.toFixed(3) +
          ' ms, at most ' + figures.maxMs.toFixed(3) + ' ms',
        'the canvas drawn at ' + figures.canvasDraws + ' display refreshes: median ' +
          figures.canvasMedianMs.toFixed(3) + ' ms, at most ' + figures.canvasMaxMs.toFixed(3) + ' ms'], null);
    },
    // A program the game asked for that the page has not linked in (or a
    // program file of the game, which a page cannot start): said once on
    // the page, the game going on as without it.
    missing(name) {
      if (hook.missing.some((n) => n.toUpperCase() === name.toUpperCase())) return;
      hook.missing.push(name);
      note('This page cannot run the game\'s program' + (hook.missing.length > 1 ? 's ' : ' ') +
        hook.missing.map((n) => '"' + n + '"').join(', ') + ' (not built into the page): the game goes on without.');
    },
    // The kept files into the game directory; 0 when the browser keeps none.
    async loadSaves(dir) {
      try {
        const files = await saves.all();
        for (const [path, bytes] of files) {
          if (refusedSave(path, bytes.length) !== null) continue;
          const at = path.lastIndexOf('/');
          if (at > 0) Module.FS.mkdirTree(dir + '/' + path.slice(0, at));
          Module.FS.writeFile(dir + '/' + path, bytes);
        }
        keepProgramsWrites(dir);
        return 1;
      } catch (e) {
        note('Saves are not kept in this browser (' + (e.message || e) + '): they last until the page is closed.');
        return 0;
      }
    },
    async keepSave(path, hostPath) {
      await saves.put(path, Module.FS.readFile(hostPath));
    },
  };

  // ---- A game from its zip file. The zip's files are the game directory
  // (or the one folder holding them all is); the page refuses the whole
  // zip for a name that could leave it (absolute, "..", "\"), a link, an
  // encrypted or unknown compression, or sizes beyond its bounds, rather
  // than play a part of it. Hidden files are left out, as the build leaves
  // them; a program file (executable) stays one, which the page cannot start.
  const zipBounds = { zip: 64 << 20, files: 4096, file: 16 << 20, total: 64 << 20 };
  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  function zipPathProblem(name) {
    if (name.length > 255) return 'a name longer than 255 characters';
    if (/[\x00-\x1f\x7f\\]/.test(name)) return 'a name with a control character or "\\"';
    if (/^\//.test(name) || /^[A-Za-z]:/.test(name)) return 'an absolute name';
    const parts = name.replace(/\/$/, '').split('/');
    if (parts.some((p) => p === '' || p === '.' || p === '..')) return 'a name with an empty, "." or ".." part';
    return null;
  }

  async function inflateRaw(data, size) {
    if (!window.DecompressionStream) throw new Error('this browser cannot inflate a zip (it has no DecompressionStream)');
    const reader = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const out = new Uint8Array(size);
    let length = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (length + value.length > size) {
        reader.cancel().catch(() => {});
        throw new Error('it inflates to more than its size');
      }
      out.set(value, length);
      length += value.length;
    }
    if (length !== size) throw new Error('it inflates to less than its size');
    return out;
  }

  // {files: [{path, bytes, program}], name (from game.toml's [game] name,
  // else the zip's own name), hash (of the files' names, sizes and CRCs)}.
  async function unzipGame(buffer, zipName) {
    const bytes = new Uint8Array(buffer);
    if (bytes.length > zipBounds.zip) throw new Error('the zip is larger than 64 MiB');
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let end = -1;
    for (let at = bytes.length - 22; at >= 0 && at >= bytes.length - 22 - 65535; --at) {
      if (view.getUint32(at, true) === 0x06054b50) { end = at; break; }
    }
    if (end < 0) throw new Error('this is no zip file');
    const count = view.getUint16(end + 10, true), dirSize = view.getUint32(end + 12, true);
    let at = view.getUint32(end + 16, true);
    if (count === 0xffff || at === 0xffffffff) throw new Error('a zip of the large form (zip64) is not read');
    if (count > zipBounds.files) throw new Error('the zip holds more than ' + zipBounds.files + ' files');
    if (at + dirSize > end) throw new Error('the zip is damaged (its directory lies outside it)');
    const utf8 = new TextDecoder('utf-8', { fatal: true });
    const entries = [];
    let total = 0;
    for (let i = 0; i < count; ++i) {
      if (at + 46 > end || view.getUint32(at, true) !== 0x02014b50) throw new Error('the zip is damaged (its directory, entry ' + (i + 1) + ')');
      const system = view.getUint16(at + 4, true) >> 8, flags = view.getUint16(at + 8, true);
      const method = view.getUint16(at + 10, true), crc = view.getUint32(at + 16, true);
      const packed = view.getUint32(at + 20, true), size = view.getUint32(at + 24, true);
      const nameLength = view.getUint16(at + 28, true);
      const next = at + 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
      const mode = system === 3 ? view.getUint32(at + 38, true) >>> 16 : 0;
      const local = view.getUint32(at + 42, true);
      let name;
      try {
        name = utf8.decode(bytes.subarray(at + 46, at + 46 + nameLength));
      } catch (e) {
        throw new Error('a name in the zip is not UTF-8');
      }
      at = next;
      const problem = zipPathProblem(name);
      if (problem) throw new Error('the zip holds ' + problem + ': "' + name.slice(0, 80) + '"');
      const type = mode & 0o170000;
      if (name.endsWith('/') || type === 0o040000) continue;
      if (type !== 0 && type !== 0o100000) throw new Error('the zip holds a link or a special file: "' + name + '"');
      if (flags & 1) throw new Error('the zip is encrypted ("' + name + '")');
      if (method !== 0 && method !== 8) throw new Error('the zip\'s "' + name + '" is compressed by a method the page does not know (' + method + ')');
      if (size > zipBounds.file) throw new Error('the zip\'s "' + name + '" is larger than 16 MiB');
      total += size;
      if (total > zipBounds.total) throw new Error('the zip\'s files are larger than 64 MiB together');
      entries.push({ name, method, crc, packed, size, local, program: (mode & 0o111) !== 0 });
    }
    // One folder holding everything (a zip of the game's folder) is the game.
    const tops = new Set(entries.map((e) => e.name.includes('/') ? e.name.split('/')[0] + '/' : ''));
    const top = tops.size === 1 && !tops.has('') ? [...tops][0] : '';
    const files = [];
    const seen = new Set();
    for (const e of entries) {
      const path = e.name.slice(top.length);
      if (path.split('/').some((p) => p.startsWith('.') || p === '__MACOSX')) continue;
      // The game's names are found without regard to case: two that differ
      // only so would be one file.
      if (seen.has(path.toUpperCase())) throw new Error('the zip holds "' + path + '" twice');
      seen.add(path.toUpperCase());
      if (e.local + 30 > bytes.length || view.getUint32(e.local, true) !== 0x04034b50) throw new Error('the zip is damaged ("' + e.name + '")');
      const from = e.local + 30 + view.getUint16(e.local + 26, true) + view.getUint16(e.local + 28, true);
      if (from + e.packed > bytes.length) throw new Error('the zip is cut short ("' + e.name + '")');
      const data = bytes.subarray(from, from + e.packed);
      let content;
      try {
        if (e.method === 0) {
          if (e.packed !== e.size) throw new Error('its sizes differ');
          content = data.slice();
        } else {
          content = await inflateRaw(data, e.size);
        }
      } catch (x) {
        throw new Error('the zip\'s "' + e.name + '" is damaged: ' + (x.message || x));
      }
      if (crc32(content) !== e.crc) throw new Error('the zip\'s "' + e.name + '" is damaged (its CRC differs)');
      files.push({ path, bytes: content, program: e.program, crc: e.crc });
    }
    if (!files.length) throw new Error('the zip holds no files');
    files.sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
    const toml = files.find((f) => f.path.toLowerCase() === 'game.toml');
    // As the game names itself: its folder's name when it gives none.
    const name = (toml && tomlGameName(new TextDecoder().decode(toml.bytes))) ||
      top.slice(0, -1) || zipName.replace(/\.zip$/i, '') || 'game';
    return { files, name, hash: filesHash(files) };
  }

  // [game] name = "..." of the game's description, or null.
  function tomlGameName(text) {
    let section = '';
    for (const line of text.split(/\r?\n/)) {
      const t = line.trim();
      const s = /^\[\s*([^\]]*?)\s*\]/.exec(t);
      if (s) {
        section = s[1];
        continue;
      }
      if (section !== 'game') continue;
      const m = /^name\s*=\s*(?:"((?:[^"\\]|\\.)*)"|'([^']*)')/.exec(t);
      if (m) return m[2] !== undefined ? m[2] : m[1].replace(/\\(.)/g, '$1');
    }
    return null;
  }

  // 64 bits (two FNV-1a) over each file's name, size and CRC: the same
  // files are the same game however it came (address, button, drop).
  function filesHash(files) {
    let a = 0x811c9dc5, b = 0x01000193 ^ 0x5bd1e995;
    const text = files.map((f) => f.path + '\0' + f.bytes.length + '\0' + f.crc + (f.program ? '\0x' : '') + '\n').join('');
    for (const byte of new TextEncoder().encode(text)) {
      a = Math.imul(a ^ byte, 0x01000193);
      b = Math.imul(b ^ byte, 0x01000193) ^ (b >>> 15);
    }
    return (a >>> 0).toString(16).padStart(8, '0') + (b >>> 0).toString(16).padStart(8, '0');
  }

  // The game's zip, when the page plays one: ?game=URL (relative to the
  // page), ?opened=HASH (the zip last opened on the page), or the page's own.
  const zipMeta = (document.querySelector('meta[name="rpg-zip"]') || {}).content || '';
  async function fetchZip(url) {
    let r;
    try {
      r = await fetch(url);
    } catch (e) {
      throw new Error('cannot load the game "' + url + '": ' + (e.message || e) + ' (a file of another site loads only where that site allows it by CORS)');
    }
    if (!r.ok) throw new Error('cannot load the game "' + url + '": ' + r.status + ' ' + r.statusText);
    if (Number(r.headers.get('Content-Length')) > zipBounds.zip) throw new Error('the zip is larger than 64 MiB');
    const name = decodeURIComponent(new URL(r.url || url, location.href).pathname.replace(/.*\//, ''));
    return unzipGame(await r.arrayBuffer(), name);
  }
  function zipGame() {
    if (params.has('game')) return fetchZip(new URL(params.get('game'), location.href).href);
    if (params.has('opened')) {
      return saves.openedZip().then((kept) => {
        if (!kept || kept.hash !== params.get('opened')) throw new Error('the game opened on this page is no longer kept here: open it again');
        return unzipGame(kept.bytes, kept.name);
      });
    }
    if (zipMeta) return fetchZip(new URL(zipMeta, location.href).href);
    return null;
  }

  // A zip opened or dropped: checked whole, kept, and played by the page
  // started again on it (the game running now is left as a reload leaves it).
  function openZip(file) {
    file.arrayBuffer().then(async (buffer) => {
      const game = await unzipGame(buffer, file.name);
      await saves.keepZip(game.hash, file.name, buffer);
      const next = new URLSearchParams();
      next.set('opened', game.hash);
      location.search = '?' + next.toString();
    }).catch((e) => note('The game "' + file.name + '" cannot be played: ' + (e.message || e)));
  }
  window.addEventListener('dragover', (e) => {
    if (e.dataTransfer && [...e.dataTransfer.types].includes('Files')) e.preventDefault();
  });
  window.addEventListener('drop', (e) => {
    if (!e.dataTransfer || !e.dataTransfer.files.length) return;
    e.preventDefault();
    openZip(e.dataTransfer.files[0]);
  });

  // ---- Keyboard and gamepads.
  let scratch = 0;  // 64 bytes in the game's memory for the key's two names
  // A key's physical code, or none where the browser gives none or only
  // keyCode 229 (a phone's keyboard, composing): the game takes it by its
  // text (hosts/page/browserinput.h).
  function codeOf(e) { return e.keyCode === 229 || !e.code ? '' : e.code; }
  function playing() { return hook.state === 'running' && scriptUrl === null && !!Module._rpgweb_key; }
  // A key to the game (or the page's own F9, F10, F12); true when taken.
  function sendKey(down, code, key, flags) {
    if (!playing()) return false;
    if (!scratch) scratch = Module._malloc(64);
    Module.stringToUTF8(code, scratch, 32);
    Module.stringToUTF8(key, scratch + 32, 32);
    return Module._rpgweb_key(down ? 1 : 0, scratch, scratch + 32, flags) !== 0;
  }
  function keyEvent(e, down) {
    const code = codeOf(e);
    if (down && e.key === 'Enter' && e.altKey) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (code === 'F1' || (!code && e.key === 'F1')) {
      e.preventDefault();
      if (down && !e.repeat) toggleHelp();
      return;
    }
    if (down && e.key === 'Escape' && !$('help').hidden) {
      e.preventDefault();
      toggleHelp();
      return;
    }
    const flags = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0) |
      (e.repeat ? 16 : 0);
    if (sendKey(down, code, e.key, flags)) e.preventDefault();
  }
  window.addEventListener('keydown', (e) => keyEvent(e, true));
  window.addEventListener('keyup', (e) => keyEvent(e, false));
  // Keys held while the page loses the focus would never be let go.
  function focusLost() { if (hook.state === 'running' && Module._rpgweb_blur) Module._rpgweb_blur(); }
  window.addEventListener('blur', focusLost);
  // Hidden, the game stands still (as the window's pause) until shown.
  function visibility() {
    const hidden = document.visibilityState === 'hidden';
    if (hidden) focusLost();
    if (hook.state === 'running' && Module._rpgweb_visibility) Module._rpgweb_visibility(hidden ? 1 : 0);
  }
  document.addEventListener('visibilitychange', visibility);

  let padsSeen = false;
  function pollPads() {
    if (!playing() || !navigator.getGamepads) return;
    for (const pad of navigator.getGamepads()) {
      if (!pad || !pad.connected) continue;
      let buttons = 0;
      pad.buttons.forEach((b, i) => { if (i < 32 && b.pressed) buttons |= 1 << i; });
      Module._rpgweb_pad(pad.index, buttons >>> 0, pad.axes[0] || 0, pad.axes[1] || 0);
    }
  }
  window.addEventListener('gamepadconnected', () => { padsSeen = true; });
  window.addEventListener('gamepaddisconnected', (e) => {
    if (hook.state === 'running' && Module._rpgweb_pad_gone) Module._rpgweb_pad_gone(e.gamepad.index);
  });

  // ---- Touch: a pad for the arrows, held while touched and sliding from
  // one to another under the finger, and keys (Enter, Esc, y, n), each
  // down while touched; shown on a touch screen only.
  const keyCodes = { ArrowUp: 'ArrowUp', ArrowDown: 'ArrowDown', ArrowLeft: 'ArrowLeft', ArrowRight: 'ArrowRight',
    Enter: 'Enter', Escape: 'Escape' };
  function touchKey(button, down) {
    const key = button.dataset.key;
    button.classList.toggle('held', down);
    sendKey(down, button.dataset.code || keyCodes[key], key, 0);
  }
  function padButtonAt(x, y) {
    const r = $('dpad').getBoundingClientRect();
    const dx = x - (r.left + r.width / 2), dy = y - (r.top + r.height / 2);
    // The middle is none of them, so that a finger can let go by sliding back.
    if (Math.hypot(dx, dy) < r.width / 8) return null;
    const cls = Math.abs(dx) > Math.abs(dy) ? (dx > 0 ? 'right' : 'left') : (dy > 0 ? 'down' : 'up');
    return $('dpad').querySelector('.' + cls);
  }
  function setupTouch() {
    const dpad = $('dpad');
    let finger = null, held = null;
    const hold = (button) => {
      if (button === held) return;
      if (held) touchKey(held, false);
      held = button;
      if (held) touchKey(held, true);
    };
    dpad.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      if (finger !== null) return;
      finger = e.pointerId;
      dpad.setPointerCapture(e.pointerId);
      hold(padButtonAt(e.clientX, e.clientY));
    });
    dpad.addEventListener('pointermove', (e) => { if (e.pointerId === finger) hold(padButtonAt(e.clientX, e.clientY)); });
    const off = (e) => {
      if (e.pointerId !== finger) return;
      finger = null;
      hold(null);
    };
    dpad.addEventListener('pointerup', off);
    dpad.addEventListener('pointercancel', off);
    for (const button of $('keys').querySelectorAll('button[data-key]')) {
      let down = null;
      button.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        if (down !== null) return;
        down = e.pointerId;
        button.setPointerCapture(e.pointerId);
        touchKey(button, true);
      });
      const up = (e) => {
        if (e.pointerId !== down) return;
        down = null;
        touchKey(button, false);
      };
      button.addEventListener('pointerup', up);
      button.addEventListener('pointercancel', up);
    }
    // The phone's own keyboard, through a field out of sight. Its keys come
    // as key events; a keyboard that composes (key code 229, no key) gives
    // its text only to the field: each character then a key.
    const typed = $('typed');
    $('typing').addEventListener('pointerdown', (e) => e.preventDefault());
    $('typing').addEventListener('click', () => {
      if (document.activeElement === typed) typed.blur();
      else typed.focus();
    });
    let composing = false;
    typed.addEventListener('keydown', (e) => { composing = e.keyCode === 229 && (e.key === 'Unidentified' || e.key === 'Process'); });
    typed.addEventListener('input', () => {
      if (composing) {
        for (const c of typed.value) {
          sendKey(true, '', c, 0);
          sendKey(false, '', c, 0);
        }
      }
      typed.value = '';
    });
    // No zoom by a gesture over the picture or the pad (Safari's own events).
    document.addEventListener('gesturestart', (e) => { if (e.target.closest && e.target.closest('#frame, #touch')) e.preventDefault(); });
  }
  function showTouch() {
    if (!$('touch').hidden) return;
    $('touch').hidden = false;
    document.body.classList.add('touch');
    layout();
  }
  setupTouch();
  if (navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches) showTouch();
  window.addEventListener('touchstart', showTouch, { passive: true, once: true });

  // ---- Full screen and the buttons.
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
  }
  function button(id, action) {
    $(id).addEventListener('click', (e) => {
      action();
      // The game's Enter and Space must not press the button again.
      e.currentTarget.blur();
      canvas.focus();
    });
  }
  function toggleHelp() {
    show('help', $('help').hidden);
    if (!$('help').hidden) $('help').scrollTop = 0;
  }
  button('fullscreenButton', toggleFullscreen);
  button('helpButton', toggleHelp);
  button('helpClose', toggleHelp);
  button('exportButton', exportSaves);
  button('importButton', () => $('importFile').click());
  $('importFile').addEventListener('change', (e) => {
    if (e.target.files.length) importSaves(e.target.files[0]);
    e.target.value = '';
  });
  button('openButton', () => $('openFile').click());
  $('openFile').addEventListener('change', (e) => {
    if (e.target.files.length) openZip(e.target.files[0]);
    e.target.value = '';
  });
  // The stage changes with the window, full screen, the note above it.
  if (window.ResizeObserver) new ResizeObserver(layout).observe($('stage'));
  else window.addEventListener('resize', layout);

  // ---- Loading: the site's compressed files, asked for at once by
  // index.html and inflated as they come (rpgLoad there).
  function progress() {
    const f = rpgLoad.fetched;
    if (f.sized < f.files || !f.total) return;
    $('progress').max = f.total;
    $('progress').value = Math.min(f.loaded, f.total);
    $('status').textContent = 'Loading the game… ' + Math.min(100, Math.round(100 * f.loaded / f.total)) + '%';
  }
  rpgLoad.progress = progress;
  progress();
  const inflated = rpgLoad.inflated;

  const loads = {
    // Compiled while it comes.
    wasm: inflated('rpg.wasm').then((body) =>
      WebAssembly.compileStreaming(new Response(body, { headers: { 'Content-Type': 'application/wasm' } }))),
    data: rpgLoad.zipped ? Promise.resolve(null) : inflated('game.data').then((body) => new Response(body).arrayBuffer()),
    scripts: Promise.all((rpgLoad.zipped ? ['rpg.js'] : ['game-data.js', 'rpg.js']).map((name) =>
      inflated(name).then((body) => new Response(body).text()))),
    // A zip's game, its files written into /game before the game starts.
    zip: rpgLoad.zipped ? zipGame() : null,
  };
  if (loads.zip) {
    loads.zip.then((game) => {
      gameName = game.name;
      saves.prefix = siteFolder + '|zip:' + game.name + ':' + game.hash + '|';
      hook.game = { name: game.name, key: game.hash };
      document.title = game.name;
      document.querySelector('#top h1').textContent = game.name;
    }, () => {});
  }
  function writeZipGame(game) {
    const F = Module.FS;
    F.mkdirTree('/game');
    for (const f of game.files) {
      const at = f.path.lastIndexOf('/');
      if (at > 0) F.mkdirTree('/game/' + f.path.slice(0, at));
      F.writeFile('/game/' + f.path, f.bytes);
      // A program file stays one: the game finds it, and the page says it cannot start it.
      F.chmod('/game/' + f.path, f.program ? 0o755 : 0o644);
    }
  }

  // The page's title and heading, as text: the game's own name from its
  // game.toml (found as the game finds its files, letter case aside), the
  // name the page was made with when it gives none. A zip's game is named
  // as it is read.
  function nameFromGame() {
    let name = null;
    try {
      const file = Module.FS.readdir('/game').find((f) => f.toLowerCase() === 'game.toml');
      if (file) name = tomlGameName(new TextDecoder().decode(Module.FS.readFile('/game/' + file)));
    } catch (e) {
      return;
    }
    if (!name) return;
    document.title = name;
    document.querySelector('#top h1').textContent = name;
  }

  const args = [];
  if (scriptUrl !== null) args.push('--script', '/run/script');
  if (tracing) args.push('--trace', '/run/trace');
  for (const name of ['pace', 'max-frames', 'bench', 'walk']) if (params.has(name)) args.push('--' + name, params.get(name));

  let gameData = null;
  window.Module = {
    arguments: args,
    print: (text) => console.log(text),
    printErr: (text) => { console.warn(text); errors.push(text); },
    onAbort: (what) => fail('The page stopped: ' + what),
    // The game's data, for game-data.js (emscripten's file packager).
    getPreloadedPackage() {
      const data = gameData;
      gameData = null;
      return data;
    },
    instantiateWasm(imports, receive) {
      loads.wasm.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
        .catch((e) => fail('The game could not start: ' + (e.message || e)));
      return {};
    },
    preRun: [function () {
      Module.FS.mkdir('/run');
      if (loads.zip) {
        Module.addRunDependency('game');
        loads.zip.then((game) => {
          writeZipGame(game);
          Module.removeRunDependency('game');
        }).catch((e) => fail('The game could not be loaded: ' + (e.message || e)));
      }
      if (scriptUrl === null) return;
      Module.addRunDependency('script');
      fetch(scriptUrl).then((r) => {
        if (!r.ok) throw new Error('cannot read the script "' + scriptUrl + '": ' + r.status + ' ' + r.statusText);
        return r.arrayBuffer();
      }).then((bytes) => {
        Module.FS.writeFile('/run/script', new Uint8Array(bytes));
        Module.removeRunDependency('script');
      }).catch((e) => fail(String(e.message || e)));
    }],
    onRuntimeInitialized() {
      if (!loads.zip) nameFromGame();
      hook.loadedMs = performance.now();
      hook.state = 'running';
      show('loading', false);
      canvas.focus();
    },
  };
  // The scripts once the data is there: the packager's asks for it at once.
  Promise.all([loads.data, loads.scripts]).then(([data, scripts]) => {
    gameData = data;
    for (const text of scripts) {
      const script = document.createElement('script');
      script.textContent = text;
      document.body.append(script);
    }
  }).catch((e) => fail('The game could not be loaded: ' + (e.message || e)));
  window.addEventListener('error', (e) => fail(e.message || 'a script of the page failed'));
  window.addEventListener('unhandledrejection', (e) => fail(String(e.reason && e.reason.message || e.reason)));

  // ---- The test hook.
  window.rpg = Object.assign(hook, {
    // The trace so far (the game writes it out at a program's start and the end).
    trace() {
      const f = fs();
      if (hook.state === 'running' && Module._rpgweb_flush_trace) Module._rpgweb_flush_trace();
      try { return f ? f.readFile('/run/trace', { encoding: 'utf8' }) : ''; } catch (e) { return ''; }
    },
    // A dump's 64000 screen bytes and 768 colour values in base64, or null.
    dump(name) {
      try { return base64(fs().readFile('/run/dumps/' + name + '.screen')); } catch (e) { return null; }
    },
    dumps() {
      try { return fs().readdir('/run/dumps').filter((n) => n.endsWith('.screen')).map((n) => n.slice(0, -7)); } catch (e) { return []; }
    },
    // What the browser keeps of the game's files: {path: base64}.
    async kept() {
      const out = {};
      for (const [path, bytes] of await saves.all()) out[path] = base64(bytes);
      return out;
    },
    // The canvas as shown, RGBA in base64.
    canvas() { return base64(context.getImageData(0, 0, canvas.width, canvas.height).data); },
  });

  layout();
})();
