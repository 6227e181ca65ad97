// The page's downloads and erosion in headless Chromium, against the real programs: every
// file the page offers equals what landgen with the same settings and then landexport with
// the same options write, before and after an erosion; undo brings back the grid exactly; an
// address with erode=1 erodes; a 16-bit PNG opens as a full grid.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { PageLoadTimeout, launchChromium, missingBrowserTools, serveFolder, webFolder } from './browser.mjs';
import { grayPng, pngChunk } from './png_fixtures.mjs';

const Folder = webFolder();
const LandgenBin = process.env.LANDGEN_BIN;
const LandexportBin = process.env.LANDEXPORT_BIN;

const missing = await missingBrowserTools();
if (missing && process.env.CI) throw new Error(missing);
if (missing) console.log(`the browser tests are skipped: ${missing}`);

let server;
let browser;
let scratch;

// What each download is on the command line: landexport's options and outputs after INPUT,
// from landexport's table of the page's downloads (the build writes it).
const { Downloads } = await import(pathToFileURL(process.env.LANDEXPORT_TABLES).href);
const CommandLines = Object.fromEntries(Downloads.map((d) => [d.name, [d.args, d.outputs, d.eroded ? 'eroded' : '']]));

// landgen's settings as the page takes them and as its command line gives them, the file it
// writes, the options of the downloads they shape (the others take none), and the erosion.
const Landscapes = [
  { name: 'a scene with materials', settings: { seed: 4242, i: 7, v: 2.2, w: 0.3 }, args: ['-i7', '-v2.2', '-w0.3'],
    file: 'FRACTAL.ASC', options: [], erosion: { model: 'pipes', steps: 12, seed: 5, talus: 1.5 },
    erosionArgs: ['--erode-model', 'pipes', '--erode-steps', '12', '--erode-seed', '5', '--erode-talus', '1.5'] },
  { name: 'a scene without materials, another box, simplified and lifted',
    settings: { seed: 77, i: 6, m: 0, x: 300, y: 250, z: 120, s: 0.8 }, args: ['-i6', '-m0', '-x300', '-y250', '-z120', '-s0.8'],
    file: 'FRACTAL.ASC', options: ['--simplify', '0.4', '--height-scale', '1.5'],
    shapes: /^land(\.(glb|obj|mtl|ply|stl)|_texture\.png|_blender\.glb)$/, erosion: { 'erode-years': 30000, 'erode-steps': 3 },
    erosionArgs: ['--erode-years', '30000', '--erode-steps', '3'] },
  { name: 'a map file', settings: { seed: 1287, t: 1, v: 2.0 }, args: ['-t1', '-v2.0'],
    file: 'FRACTAL.INC', options: ['--center'], shapes: /^land(\.(glb|obj|mtl|ply|stl)|_texture\.png)$/,
    erosion: { steps: 6 }, erosionArgs: ['--erode-steps', '6'] },
];

// The landscape's options for one download: none for a download they do not shape.
const optionsOf = (land, name) => (land.shapes && land.shapes.test(name) ? land.options : []);
const optionsByName = (land, names) => Object.fromEntries(names.map((name) => [name, optionsOf(land, name)]));

// LANDGEN_SEED=seed landgen ARGS in a folder of its own; gives the folder.
function grow(land) {
  const dir = mkdtempSync(join(scratch, 'land-'));
  execFileSync(LandgenBin, [...land.args, '-n' + land.file], { cwd: dir, env: { ...process.env, LANDGEN_SEED: String(land.settings.seed) } });
  return dir;
}

// landexport OPTIONS INPUT OUTPUTS in a fresh folder holding the input under its own name;
// gives the file wanted, or null when the run writes none of that name.
function commandLineBytes(dir, input, options, outputs, wanted) {
  const run = mkdtempSync(join(dir, 'run-'));
  symlinkSync(join(dir, input), join(run, input));
  execFileSync(LandexportBin, [...options, input, ...outputs], { cwd: run, stdio: ['ignore', 'ignore', 'pipe'] });
  const bytes = existsSync(join(run, wanted)) ? readFileSync(join(run, wanted)) : null;
  rmSync(run, { recursive: true });
  return bytes;
}

// landexport OPTIONS INPUT OUTPUTS as commandLineBytes, giving what it printed on its
// standard output, each line without the program's name (as the page shows it).
function commandLineSaid(dir, input, options, outputs) {
  const run = mkdtempSync(join(dir, 'run-'));
  symlinkSync(join(dir, input), join(run, input));
  const said = execFileSync(LandexportBin, [...options, input, ...outputs], { cwd: run, encoding: 'utf8' });
  rmSync(run, { recursive: true });
  return said.split('\n').filter((l) => l !== '').map((l) => l.replace(/^landexport: /, '')).join('\n');
}

// The page's download equals the command line's file, or both have none.
function assertSameDownload(got, want, name) {
  if (want === null) assert.match(got.fault || '', /landexport wrote no /, `${name}: the command line writes none`);
  else assert.ok(got.bytes !== undefined && Buffer.from(got.bytes, 'base64').equals(want), `${name} differs from landexport's`);
}

// Every download of the page's landscape by name: {bytes} as base64 (one trip through the
// driver) or {fault}; options the same for each, or each download's by its name.
async function pageDownloads(page, names, options) {
  return page.evaluate(async ([names, options]) => {
    const got = {};
    for (const name of names) {
      try {
        const bytes = await window.landview.download(name, Array.isArray(options) ? options : options[name]);
        let text = '';
        for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode(...bytes.subarray(i, i + 32768));
        got[name] = { bytes: btoa(text) };
      } catch (error) {
        got[name] = { fault: error.message };
      }
    }
    return got;
  }, [names, options]);
}

// The grid shown, as its bytes (so that equal means equal to the bit).
const gridBytes = (page) => page.evaluate(async () => {
  const grid = await window.landview.gridSoon();
  const bytes = new Uint8Array(grid.buffer, grid.byteOffset, grid.byteLength);
  let text = '';
  for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode(...bytes.subarray(i, i + 32768));
  return btoa(text);
});

async function openPage(query = '') {
  const page = await browser.newPage({ viewport: { width: 900, height: 640 } });
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(e.message));
  await page.goto(`${server.origin}/landview.html${query}`, { timeout: PageLoadTimeout });
  await page.evaluate(() => window.landview.ready);
  return { page, problems };
}

// Watches the page's 3D view every 50 ms from now: each new grid it shows (the sum of its
// heights) with when (ms from now) and the erosion's share done then, in window.seen.
const watchShownGrids = (page) => page.evaluate(() => {
  window.seen = [];
  const start = performance.now();
  const bar = document.querySelector('#eroding progress');
  window.watching = setInterval(() => {
    const shown = window.landview.scene(), last = window.seen[window.seen.length - 1];
    if (!last || last.heights !== shown.heights) window.seen.push({ at: performance.now() - start, heights: shown.heights, share: Number(bar.value) });
  }, 50);
});
const stopWatching = (page) => page.evaluate(() => { clearInterval(window.watching); return window.seen; });

describe('the page\'s downloads and erosion', { skip: missing !== '' }, () => {
  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'landview-studio-'));
    server = await serveFolder(Folder);
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  test('the page offers every download the command line has, each entry readable in full, also on a phone', async () => {
    const { page, problems } = await openPage();
    const offered = await page.evaluate(() => [...document.querySelectorAll('#download-name option')].map((o) => [o.value, o.disabled]));
    assert.deepEqual(offered.filter(([, off]) => !off).map(([name]) => name).sort(), Object.keys(CommandLines).sort());
    assert.equal(offered.filter(([, off]) => off).length, 0, 'no entry is offered and then refused');
    for (const width of [900, 390]) {
      await page.setViewportSize({ width, height: 640 });
      // The list is as wide as a list of its widest entry alone, free of any limit: none is cut.
      const cut = await page.evaluate(() => {
        const list = document.getElementById('download-name');
        const widths = [...list.options].map((o) => {
          const alone = document.createElement('select');
          alone.style.maxWidth = 'none';
          alone.add(new Option(o.text));
          list.after(alone);
          const w = alone.getBoundingClientRect().width;
          alone.remove();
          return [o.text, w];
        });
        const shown = list.getBoundingClientRect();
        return widths.filter(([, w]) => w > shown.width + 0.5).map(([text, w]) => `${text} (${w} > ${shown.width})`)
          .concat(shown.right > window.innerWidth + 0.5 ? ['the list leaves the screen'] : []);
      });
      assert.deepEqual(cut, [], `cut at ${width}`);
    }
    await page.evaluate((s) => window.landview.grow(s), { seed: 3, i: 5 });
    assert.match(await page.evaluate(() => window.landview.download('land_wear.png').then(() => 'given', (e) => e.message)), /erode first/);
    assert.deepEqual(problems, []);
    await page.close();
  });

  for (const land of Landscapes) {
    test(`every download of ${land.name} is the command line's, before and after erosion`, { timeout: 240000 }, async () => {
      const dir = grow(land);
      const { page, problems } = await openPage();
      await page.evaluate((s) => window.landview.grow(s), land.settings);
      const plain = Object.keys(CommandLines).filter((name) => !CommandLines[name][2]);
      const got = await pageDownloads(page, plain, optionsByName(land, plain));
      for (const name of plain) {
        const [options, outputs] = CommandLines[name];
        assertSameDownload(got[name], commandLineBytes(dir, land.file, [...optionsOf(land, name), ...options], outputs, name), name);
      }
      await page.evaluate((e) => window.landview.erode(e), land.erosion);
      const eroded = await pageDownloads(page, Object.keys(CommandLines), optionsByName(land, Object.keys(CommandLines)));
      for (const name of Object.keys(CommandLines)) {
        const [options, outputs] = CommandLines[name];
        const want = commandLineBytes(dir, land.file, ['--erode', ...land.erosionArgs, ...optionsOf(land, name), ...options], outputs, name);
        assertSameDownload(eroded[name], want, name + ' eroded');
      }
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  // Saved by the button: the file, and beside it the lines the command line prints for it.
  const Saves = [
    { name: 'land_unreal.png', said: /X\/Y scale .*, Z scale .*, Location Z/ },
    { name: 'land_unity.raw', said: /terrain width .*, length .*, height / },
    { name: 'land_godot.exr', said: /vertex_spacing .*, import_scale 1/, exr: '    R, 32-bit floating-point, sampling 1 1' },
    { name: 'land_blender.glb', said: /glTF binary, Y up/ },
    { name: 'land.exr', said: null, exr: '    R, 32-bit floating-point, sampling 1 1' },
  ];
  test('Save gives the command line\'s file and shows the lines it prints beside it; OpenEXR\'s tools read the page\'s .exr', async () => {
    const land = { settings: { seed: 19 }, args: ['-i6'], file: 'FRACTAL.ASC' };
    const dir = grow(land);
    const { page, problems } = await openPage();
    await page.evaluate(() => window.landview.grow({ seed: 19, i: 6 }));
    for (const save of Saves) {
      const [options, outputs] = CommandLines[save.name];
      await page.selectOption('#download-name', save.name);
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
      const saved = join(dir, 'saved-' + save.name);
      await download.saveAs(saved);
      assert.equal(download.suggestedFilename(), save.name);
      assert.ok(readFileSync(saved).equals(commandLineBytes(dir, land.file, options, outputs, save.name)), `${save.name} differs`);
      await page.waitForFunction((n) => document.getElementById('status').textContent.startsWith(n + ': '), save.name);
      const said = await page.textContent('#download-said');
      assert.equal(said, commandLineSaid(dir, land.file, options, outputs), save.name);
      if (save.said) assert.match(said, save.said, save.name);
      else assert.equal(said, '', `${save.name}: the command line prints nothing`);
      if (save.exr) {
        const header = execFileSync('exrheader', [saved], { encoding: 'utf8' });
        assert.ok(header.split('\n').includes(save.exr), `${save.name}: ${header}`);
        assert.match(header, /compression \(type compression\): zip/, save.name);
      }
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('undo brings back the grid and the map from before the erosion, to the bit', async () => {
    const { page, problems } = await openPage();
    await page.evaluate(() => window.landview.grow({ seed: 9, i: 7 }));
    const grid = await gridBytes(page);
    const map = await page.evaluate(() => Array.from(window.landview.map()));
    await page.evaluate(() => window.landview.erode({ steps: 20 }));
    const erodedGrid = await gridBytes(page);
    const erodedMap = await page.evaluate(() => Array.from(window.landview.map()));
    assert.notEqual(erodedGrid, grid);
    assert.notDeepEqual(erodedMap, map);
    assert.match(await page.evaluate(() => location.search), /erode=1&erode-steps=20/);
    // A second erosion, undone, shows the first again; undone again, the grown landscape.
    await page.evaluate(() => window.landview.erode({ steps: 30 }));
    await page.evaluate(() => window.landview.undo());
    assert.equal(await gridBytes(page), erodedGrid);
    assert.deepEqual(await page.evaluate(() => Array.from(window.landview.map())), erodedMap);
    await page.evaluate(() => window.landview.undo());
    assert.equal(await gridBytes(page), grid);
    assert.deepEqual(await page.evaluate(() => Array.from(window.landview.map())), map);
    assert.doesNotMatch(await page.evaluate(() => location.search), /erode/);
    assert.match(await page.evaluate(() => window.landview.undo().then(() => 'undone', (e) => e.message)), /nothing to undo/);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('after an erosion the 3D view shows the eroded grid at its full size, its lakes and rivers as water, from the camera it had', async () => {
    const { page, problems } = await openPage();
    await page.evaluate(() => window.landview.grow({ seed: 9, i: 7 }));
    await page.evaluate(() => window.landview.view('3d'));
    const grown = await page.evaluate(() => window.landview.scene());
    assert.equal(grown.n, 128);
    assert.equal(grown.wetLand, 0, 'the grown scene\'s water is its sea');
    const camera = await page.evaluate(() => window.landview.look({ from: [40, 90, 120], to: [10, 5, -20] }));
    // The heights' span of the grid shown, as the 3D view's highest point above its lowest.
    const span = () => page.evaluate(async () => {
      const grid = await window.landview.gridSoon();
      let low = Infinity, high = -Infinity;
      for (const h of grid) { low = Math.min(low, h); high = Math.max(high, h); }
      return Math.fround(high - low);
    });
    const shownSpan = (want) => page.waitForFunction((w) => Math.abs(window.landview.scene().highest - w) <= 1e-4 * w, want);

    await page.evaluate(() => window.landview.erode({ steps: 20 }));
    const eroded = await span();
    assert.notEqual(eroded, grown.highest);
    await shownSpan(eroded);
    const shown = await page.evaluate(() => window.landview.scene());
    assert.deepEqual([shown.n, shown.stepX, shown.stepZ], [grown.n, grown.stepX, grown.stepZ], 'the grid at its full size');
    assert.ok(shown.wetLand > 0, 'the lakes and rivers on the land are painted as water');
    assert.deepEqual(await page.evaluate(() => window.landview.look()), camera, 'the camera stays');

    await page.evaluate(() => window.landview.undo());
    await shownSpan(grown.highest);
    assert.equal((await page.evaluate(() => window.landview.scene())).wetLand, 0);
    assert.deepEqual(await page.evaluate(() => window.landview.look()), camera, 'the camera stays after Undo');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('an erosion on 1, 2 and 5 workers gives landexport\'s bytes', async () => {
    const land = { settings: { seed: 31 }, args: ['-i8'], file: 'FRACTAL.ASC' };
    const dir = grow(land);
    const erosions = [
      // 82 sub-steps a step: three exchanges of the bands' edge rows each.
      { options: { steps: 3, diffusion: 0.0005 }, args: ['--erode-steps', '3', '--erode-diffusion', '0.0005'] },
      // Passes of 4, 4 and 1 steps.
      { options: { model: 'pipes', steps: 9, seed: 5 }, args: ['--erode-model', 'pipes', '--erode-steps', '9', '--erode-seed', '5'] },
    ];
    const names = ['land.obj', 'land.r16', 'land_wear.png'];
    const { page, problems } = await openPage();
    await page.evaluate(() => window.landview.grow({ seed: 31, i: 8 }));
    for (const erosion of erosions)
      for (const workers of [1, 2, 5]) {
        assert.equal(await page.evaluate((n) => window.landview.erosionWorkers(n), workers), workers);
        await page.evaluate((options) => window.landview.erode(options), erosion.options);
        const got = await pageDownloads(page, names, []);
        for (const name of names) {
          const [options, outputs] = CommandLines[name];
          assertSameDownload(got[name], commandLineBytes(dir, land.file, ['--erode', ...erosion.args, ...options], outputs, name),
            `${name} on ${workers} workers, ${erosion.args.join(' ')}`);
        }
        await page.evaluate(() => window.landview.undo());
      }
    assert.equal(await page.evaluate(() => window.landview.erosions()), 6, 'the downloads eroded again');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('an erosion is made once and every download after it takes it, also the erosion maps', async () => {
    const land = { settings: { seed: 23 }, args: ['-i6'], file: 'FRACTAL.ASC' };
    const dir = grow(land);
    const { page, problems } = await openPage();
    await page.evaluate(() => window.landview.grow({ seed: 23, i: 6 }));
    await page.evaluate(() => window.landview.erode({ steps: 8 }));
    const names = ['land.glb', 'land_flow.png', 'land.r16', 'land_preview.png', 'land_deposit.png'];
    const got = await pageDownloads(page, names, []);
    for (const name of names) {
      const [options, outputs] = CommandLines[name];
      assertSameDownload(got[name], commandLineBytes(dir, land.file, ['--erode', '--erode-steps', '8', ...options], outputs, name), name);
    }
    assert.equal(await page.evaluate(() => window.landview.erosions()), 1, 'the downloads eroded again');
    // A second erosion undone: the first is made once more for its downloads, then kept.
    await page.evaluate(() => window.landview.erode({ steps: 3 }));
    await page.evaluate(() => window.landview.undo());
    const again = await pageDownloads(page, ['land.r16', 'land_wear.png'], []);
    assertSameDownload(again['land.r16'], commandLineBytes(dir, land.file, ['--erode', '--erode-steps', '8'], ['land.r16'], 'land.r16'), 'land.r16 after undo');
    assert.equal(await page.evaluate(() => window.landview.erosions()), 3);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('an address\'s erosion comes after the landscape flies, with its bar, asks when it would be long, and Cancel keeps the landscape', async () => {
    const land = { settings: { seed: 5 }, args: ['-i7'], file: 'FRACTAL.ASC' };
    const dir = grow(land);
    const { page, problems } = await openPage('?seed=5&i=7&erode=1&erode-steps=1000000');
    // The fly-over flies while the erosion runs.
    await page.waitForSelector('#eroding.shown');
    const passes = await page.evaluate(() => window.landview.passes());
    await page.waitForFunction((p) => window.landview.passes() > p + 35, passes);
    await page.waitForSelector('#eroding.asking', { timeout: 20000 });
    assert.match(await page.textContent('#erosion-question'), /This erosion would take about [0-9]+ min more: go on\?/);
    assert.match(await page.textContent('#eroding-text'), /Eroding… about [0-9]+ min left/);
    await page.click('#erosion-cancel');
    await page.waitForSelector('#eroding', { state: 'hidden' });
    assert.match(await page.textContent('#status'), /The erosion was cancelled: the landscape before it flies on/);
    assert.doesNotMatch(await page.evaluate(() => location.search), /erode/);
    // The landscape as grown is downloaded, and erodes again.
    const got = await pageDownloads(page, ['land.r16'], []);
    assertSameDownload(got['land.r16'], commandLineBytes(dir, land.file, [], ['land.r16'], 'land.r16'), 'land.r16 after Cancel');
    await page.evaluate(() => window.landview.erode({ steps: 4 }));
    const eroded = await pageDownloads(page, ['land.r16'], []);
    assertSameDownload(eroded['land.r16'], commandLineBytes(dir, land.file, ['--erode', '--erode-steps', '4'], ['land.r16'], 'land.r16'), 'land.r16 eroded after Cancel');
    assert.match(await page.textContent('#status'), /Landscape of seed 5, 128 × 128 points, eroded \(steps 4\)/);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('Back and Forward bring an erosion back with its address', async () => {
    const { page, problems } = await openPage('?seed=6&i=7&erode=1&erode-steps=30');
    await page.waitForFunction(() => /erode=1&erode-steps=30/.test(location.search) && window.landview.erosions() === 1);
    const eroded = await gridBytes(page);
    await page.evaluate(() => window.landview.grow({ seed: 7, i: 6 }));
    await page.goBack();
    await page.waitForFunction(() => /seed=6&i=7&erode=1&erode-steps=30$/.test(location.search) && window.landview.erosions() === 2);
    assert.equal(await gridBytes(page), eroded);
    await page.goForward();
    await page.waitForFunction(() => /^\?seed=7&i=6$/.test(location.search) && window.landview.settings().seed === 7);
    await page.goBack();
    await page.waitForFunction(() => /erode-steps=30/.test(location.search) && window.landview.erosions() === 3);
    assert.equal(await gridBytes(page), eroded);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a file opened under a download\'s name keeps a name of its own: every download of it works', async () => {
    const land = { settings: { seed: 12 }, args: ['-i5'], file: 'FRACTAL.ASC' };
    const dir = grow(land);
    mkdirSync(join(dir, 'open'));
    writeFileSync(join(dir, 'open', 'land.r16'), readFileSync(join(dir, land.file)));
    writeFileSync(join(dir, 'opened_land.r16'), readFileSync(join(dir, land.file)));
    const { page, problems } = await openPage();
    await page.setInputFiles('#file', join(dir, 'open', 'land.r16'));
    await page.waitForFunction(() => window.landview.grid() !== null);
    const got = await pageDownloads(page, ['land.r16', 'land.r16.json', 'land.glb'], []);
    const again = await pageDownloads(page, ['land.r16'], []);
    for (const [name, bytes] of [...Object.entries(got), ['land.r16', again['land.r16']]]) {
      const [options, outputs] = CommandLines[name];
      assertSameDownload(bytes, commandLineBytes(dir, 'opened_land.r16', options, outputs, name), name);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a PNG whose HeightRange goes beyond a grid\'s heights is refused as it opens', async () => {
    const plain = grayPng({ width: 8, height: 8, depth: 16 }, (x, y) => x * 1000 + y);
    const text = pngChunk('tEXt', Buffer.from('HeightRange\u00000 1e39', 'latin1'));
    const png = Buffer.concat([plain.subarray(0, plain.length - 12), text, plain.subarray(plain.length - 12)]);
    const dir = mkdtempSync(join(scratch, 'range-'));
    writeFileSync(join(dir, 'far.png'), png);
    const { page, problems } = await openPage();
    const map = await page.evaluate(() => Array.from(window.landview.map()));
    await page.setInputFiles('#file', join(dir, 'far.png'));
    await page.waitForFunction(() => document.getElementById('fault').textContent !== '');
    assert.equal(await page.textContent('#fault'),
      'far.png: its HeightRange 0 1e39 goes beyond the heights a landscape holds (±3.4e38): open a height map whose range stays within them');
    assert.equal(await page.textContent('#status'), 'Built-in map');
    assert.deepEqual(await page.evaluate(() => Array.from(window.landview.map())), map);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('an address of more splits than the page grows, without a seed, says what is wrong with it', async () => {
    const { page, problems } = await openPage('?i=12');
    assert.equal(await page.textContent('#fault'), 'The page grows landscapes of up to -i11 (2048 x 2048 points).');
    const { page: other } = await openPage('?i=9');
    assert.equal(await other.textContent('#fault'), 'No seed is given: a seed is a whole number from 0 to 65535 (seed=5 in the address).');
    assert.deepEqual(problems, []);
    await page.close();
    await other.close();
  });

  // The faults a user can make, each in the page's words: the message shown, the field marked.
  const Faults = [
    { name: 'Save on the built-in map', press: '#download',
      fault: 'The built-in map has no landscape to download or erode: grow one (Grow) or open one (Open map…).' },
    { name: 'splits not whole', field: '#i', value: '10.5', press: '#grow button[type=submit]',
      fault: 'splits: a whole number from 1 to 11, not \'10.5\'' },
    { name: 'splits above the page\'s', field: '#i', value: '12', press: '#grow button[type=submit]',
      fault: 'splits: a whole number from 1 to 11, not \'12\'' },
    { name: 'sea above 1', field: '#w', value: '1.5', press: '#grow button[type=submit]', fault: 'sea: a number from 0 to 1, not \'1.5\'' },
    { name: 'seed too large', field: '#seed', value: '70000', press: '#grow button[type=submit]',
      fault: 'seed: a whole number from 0 to 65535, not \'70000\'' },
    { name: 'variance not a number', field: '#v', value: '2.2x', press: '#grow button[type=submit]', fault: 'variance: a number above 0, not \'2.2x\'' },
    { name: 'erosion steps not whole', field: '#erode-steps', value: '10.5', press: '#erode', grown: true,
      fault: 'steps: a whole number from 1 to 1000000, not \'10.5\'' },
    { name: 'wear rate above 1', field: '#erode-erosion', value: '2', press: '#erode', grown: true, fault: 'wear rate: a share from 0 to 1, not \'2\'' },
    { name: 'a preset in the options box', field: '#export-options', value: '--for godot', press: '#download', grown: true,
      fault: 'options: --for is not for this box: choose land_unreal.png, land_unity.raw, land_godot.exr or land_blender.glb in the Download list.' },
    { name: 'an erosion option in the options box', field: '#export-options', value: '--erode-steps 5', press: '#download', grown: true,
      fault: 'options: --erode-steps is not for this box: set the erosion in its fields and press Erode.' },
    { name: 'an option out of range', field: '#export-options', value: '--simplify 2', press: '#download', grown: true,
      fault: 'options: --simplify needs a ratio above 0 and at most 1' },
    { name: 'a mesh option for a height map', field: '#export-options', value: '--simplify 0.2', press: '#download', grown: true,
      fault: 'options: --simplify has no effect on land.png: it thins the meshes\' triangles (land.glb, land.obj, land.ply, land.stl)',
      download: 'land.png' },
    { name: 'a base for a mesh that is no STL', field: '#export-options', value: '--base 2', press: '#download', grown: true,
      fault: 'options: --base has no effect on land.glb: it sets the STL\'s base (land.stl)', download: 'land.glb' },
    { name: 'centring the mesh for Blender', field: '#export-options', value: '--center', press: '#download', grown: true,
      fault: 'options: --center has no effect on land_blender.glb, which centres the mesh itself', download: 'land_blender.glb' },
    { name: 'a 16-bit normal map without one', field: '#export-options', value: '--normals-16', press: '#download', grown: true,
      fault: 'options: --normals-16 has no effect on land_splat.png: it gives the normal map 16 bits a channel (land_normals.png)',
      download: 'land_splat.png' },
  ];

  test('every fault a user can make is said in the page\'s words, at its field with the range', async () => {
    const { page, problems } = await openPage();
    await page.click('#more summary');
    await page.click('#erosion summary');
    for (const fault of Faults) {
      if (fault.grown && (await page.evaluate(() => window.landview.settings())) === null) {
        await page.evaluate(() => window.landview.grow({ seed: 3, i: 5 }));
      }
      const status = await page.textContent('#status');
      await page.evaluate(() => { document.getElementById('fault').textContent = ''; });
      if (fault.field) await page.fill(fault.field, fault.value);
      const chosen = await page.inputValue('#download-name');
      if (fault.download) await page.selectOption('#download-name', fault.download);
      await page.click(fault.press);
      await page.waitForFunction(() => document.getElementById('fault').textContent !== '', null, { timeout: 10000 })
        .catch(() => assert.fail(`${fault.name}: no fault shown`));
      const shown = await page.textContent('#fault');
      assert.equal(shown, fault.fault, fault.name);
      assert.doesNotMatch(shown, /usage:|landexport:|landview\/|FRACTAL/, fault.name);
      assert.equal(await page.textContent('#status'), status, `${fault.name}: the status stays`);
      if (fault.field) {
        assert.equal(await page.getAttribute(fault.field, 'aria-invalid'), 'true', `${fault.name}: the field is marked`);
        await page.fill(fault.field, await page.$eval(fault.field, (e) => e.defaultValue));
      }
      await page.selectOption('#download-name', chosen);
    }
    assert.equal(await page.evaluate(() => window.landview.settings().i), 5, 'no refused growth replaced the landscape');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('every field shows its default and keeps its label beside it, also on a phone', async () => {
    // On a phone (upright or sideways) the fields sit in the panel the Controls button opens.
    const screens = [
      { viewport: { width: 1280, height: 800 } },
      { viewport: { width: 390, height: 844 }, phone: true },
      { viewport: { width: 844, height: 390 }, phone: true },
    ];
    for (const { viewport, phone } of screens) {
      const context = await browser.newContext({ viewport, hasTouch: Boolean(phone), isMobile: Boolean(phone) });
      const page = await context.newPage();
      await page.goto(`${server.origin}/landview.html`, { timeout: PageLoadTimeout });
      await page.evaluate(() => window.landview.ready);
      if (phone) await page.tap('#panel-button');
      await page.click('#more summary');
      await page.click('#erosion summary');  // its fields come with landexport's worker
      await page.waitForSelector('#erode-talus');
      const fields = await page.$$eval('header label', (labels) => labels.filter((l) => l.querySelector('input[type=text]')).map((l) => {
        const input = l.querySelector('input[type=text]');
        const words = document.createRange();
        words.selectNodeContents(l.firstChild);
        const a = words.getBoundingClientRect(), b = input.getBoundingClientRect();
        return { name: l.firstChild.textContent.trim(), shown: input.value || input.placeholder, sameLine: Math.abs((a.top + a.bottom) / 2 - (b.top + b.bottom) / 2) < b.height / 2 };
      }));
      const names = fields.map((f) => f.name);
      for (const name of ['seed', 'splits', 'variance', 'sea', 'snow', 'size', 'materials', 'options', 'steps', 'rain', 'talus', 'wear rate', 'deposition rate'])
        assert.ok(names.includes(name), `${name} is a field (${names.join(', ')})`);
      assert.ok(!names.includes('erosion'), 'no field is called erosion in the erosion section');
      for (const f of fields) {
        assert.notEqual(f.shown, '', `${f.name} shows its default (${viewport.width})`);
        assert.ok(f.sameLine, `${f.name} sits on its label's line (${viewport.width})`);
      }
      assert.equal(await page.inputValue('#erode-talus'), '2.5');
      assert.match(await page.getAttribute('#erode-steps', 'placeholder'), /a quarter of the grid's side/);
      await context.close();
    }
  });

  test('an address with erode=1 erodes with the options it names', async () => {
    const land = { settings: { seed: 31 }, args: ['-i6'], file: 'FRACTAL.ASC' };
    const dir = grow(land);
    const { page, problems } = await openPage('?seed=31&i=6&erode=1&erode-model=pipes&erode-steps=7&erode-seed=2');
    await page.waitForFunction(() => /erode=1/.test(location.search) && window.landview.grid() !== null);
    const got = await pageDownloads(page, ['land.r16', 'land.stl'], []);
    for (const name of ['land.r16', 'land.stl']) {
      const want = commandLineBytes(dir, land.file, ['--erode', '--erode-model', 'pipes', '--erode-steps', '7',
        '--erode-seed', '2'], [name], name);
      assertSameDownload(got[name], want, name);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the address keeps the download chosen and its options, through a reload and a new landscape', async () => {
    const { page, problems } = await openPage('?seed=31&i=5');
    await page.waitForFunction(() => /seed=31/.test(location.search));
    await page.selectOption('#download-name', 'land.obj');
    await page.fill('#export-options', '--simplify 0.2');
    await page.press('#export-options', 'Tab');
    await page.waitForFunction(() => /options=/.test(location.search));
    const kept = await page.evaluate(() => location.search);
    assert.match(kept, /download=land\.obj/);
    assert.match(kept, /options=--simplify%200\.2/);
    await page.reload();
    await page.waitForFunction(() => /seed=31/.test(location.search) && document.getElementById('download-name') !== null);
    assert.equal(await page.inputValue('#download-name'), 'land.obj');
    assert.equal(await page.inputValue('#export-options'), '--simplify 0.2');
    await page.evaluate(() => window.landview.grow({ seed: 32, i: 5 }));
    assert.match(await page.evaluate(() => location.search), /seed=32.*download=land\.obj&options=--simplify%200\.2/);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a 16-bit PNG landexport wrote opens as a full grid at its own size', async () => {
    const land = { settings: { seed: 5 }, args: ['-i7', '-w0.2'], file: 'FRACTAL.ASC' };
    const dir = grow(land);
    const png = commandLineBytes(dir, land.file, [], ['land.png'], 'land.png');
    mkdirSync(join(dir, 'open'));
    const opened = join(dir, 'open', 'land.png');
    writeFileSync(opened, png);
    const { page, problems } = await openPage();
    await page.setInputFiles('#file', opened);
    await page.waitForFunction(() => window.landview.grid() !== null);
    assert.equal(await page.evaluate(() => window.landview.grid().length), 128 * 128);
    // Written again as a height map, it is the file opened.
    const again = await pageDownloads(page, ['land.png'], []);
    assertSameDownload(again['land.png'], png, 'the height map written again');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('while it erodes, the 3D view and the fly-over show the grid as it stands about once a second, and the end is the command line\'s', async () => {
    const land = { settings: { seed: 12 }, args: ['-i7'], file: 'FRACTAL.ASC' };
    const dir = grow(land);
    const { page, problems } = await openPage();
    await page.evaluate(() => window.landview.grow({ seed: 12, i: 7 }));
    await page.evaluate(() => window.landview.view('3d'));
    const grownMap = await page.evaluate(() => Array.from(window.landview.map()));
    const camera = await page.evaluate(() => window.landview.look({ from: [30, 80, 110], to: [5, 5, -10] }));
    await watchShownGrids(page);
    const steps = 1200;
    // Watched until the erosion ends, before the view shows its result.
    const erosion = page.evaluate((s) => window.landview.erode({ steps: s }).then(() => clearInterval(window.watching)), steps);
    await page.waitForFunction(() => window.seen.length >= 3);  // the grid as grown, then two on the way
    assert.notDeepEqual(await page.evaluate(() => Array.from(window.landview.map())), grownMap, 'the fly-over\'s map is the grid as it stands');
    assert.match(await page.textContent('#eroding-text'), /^Eroding… about [0-9]+ s left$/);
    await erosion;
    const seen = await stopWatching(page);
    // Each grid shown on the way within a second of the one before, give or take two steps
    // and the time the view takes to show it.
    const stepMs = seen[seen.length - 1].at / (seen[seen.length - 1].share * steps);
    for (let k = 1; k < seen.length; ++k) {
      assert.ok(seen[k].share > seen[k - 1].share || k === 1, `grid ${k} is one further on`);
      assert.ok(seen[k].at - seen[k - 1].at <= 1000 + 2 * stepMs + 1000, `grid ${k} came ${Math.round(seen[k].at - seen[k - 1].at)} ms after the one before`);
    }
    assert.ok(seen.length >= 3, `${seen.length - 1} grids shown on the way`);
    assert.ok(seen[seen.length - 1].share < 1, 'the last grid seen came before the end');
    const got = await pageDownloads(page, ['land.r16'], []);
    assertSameDownload(got['land.r16'], commandLineBytes(dir, land.file, ['--erode', '--erode-steps', String(steps)], ['land.r16'], 'land.r16'), 'land.r16 eroded');
    assert.deepEqual(await page.evaluate(() => window.landview.look()), camera, 'the camera stays');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('an erosion shown as it goes in the 3D view ends drawn as the eroded landscape shown afresh, to the byte', async () => {
    // Its meshes on the way are written into the buffers the view gave back: every level of
    // the last one must hold the end's vertices, not a state on the way.
    const camera = { from: [30, 80, 110], to: [5, 5, -10] };
    const pictures = async (page) => {
      const got = [];
      for (const detail of [0, 6, 40]) {
        await page.evaluate((d) => { window.landview.detail(d); return window.landview.draw(); }, detail);
        got.push(await page.locator('#scene').screenshot());
      }
      return got;
    };
    const live = await openPage();
    await live.page.evaluate(() => window.landview.grow({ seed: 12, i: 7 }));
    await live.page.evaluate(() => window.landview.view('3d'));
    await live.page.evaluate((look) => window.landview.look(look), camera);
    await watchShownGrids(live.page);
    // Long enough for grids on the way on a fast machine too (one is shown about once a second).
    await live.page.evaluate(() => window.landview.erode({ steps: 2400 }).then(() => clearInterval(window.watching)));
    const seen = await stopWatching(live.page);
    assert.ok(seen.length >= 2, `${seen.length - 1} grids shown on the way`);
    await live.page.waitForFunction(() => window.landview.scene().wetLand > 0);
    const shownLive = await pictures(live.page);

    const fresh = await openPage();
    await fresh.page.evaluate(() => window.landview.grow({ seed: 12, i: 7 }));
    await fresh.page.evaluate(() => window.landview.erode({ steps: 2400 }));
    await fresh.page.evaluate(() => window.landview.view('3d'));
    await fresh.page.waitForFunction(() => window.landview.scene() && window.landview.scene().wetLand > 0);
    await fresh.page.evaluate((look) => window.landview.look(look), camera);
    const shownFresh = await pictures(fresh.page);
    const [liveScene, freshScene] = await Promise.all([live.page, fresh.page].map((p) => p.evaluate(() => window.landview.scene())));
    assert.deepEqual({ ...liveScene, reshaped: 0 }, freshScene, 'the same grid');
    shownLive.forEach((picture, k) => assert.ok(picture.equals(shownFresh[k]), `picture ${k}: the same bytes`));
    assert.deepEqual(live.problems, []);
    assert.deepEqual(fresh.problems, []);
    await live.page.close();
    await fresh.page.close();
  });

  test('Cancel during an erosion shown as it goes gives back the landscape before, to the bit', async () => {
    const { page, problems } = await openPage();
    await page.evaluate(() => window.landview.grow({ seed: 9, i: 7 }));
    await page.evaluate(() => window.landview.view('3d'));
    await page.evaluate(() => window.landview.erode({ steps: 10 }));  // the landscape before: an erosion
    await page.waitForFunction(() => window.landview.scene().wetLand > 0);
    await page.evaluate(() => window.landview.draw());
    const before = {
      picture: await page.locator('#scene').screenshot(), grid: await gridBytes(page), scene: await page.evaluate(() => window.landview.scene()),
      map: await page.evaluate(() => Array.from(window.landview.map())), camera: await page.evaluate(() => window.landview.look()),
      status: await page.textContent('#status'),
    };
    await watchShownGrids(page);
    await page.evaluate(() => { window.landview.erode({ steps: 1000000 }).catch((e) => { window.stopped = e.message; }); });
    await page.waitForFunction(() => window.seen.length >= 3);
    assert.notDeepEqual(await page.evaluate(() => Array.from(window.landview.map())), before.map);
    await page.click('#erosion-cancel');
    await page.waitForFunction(() => window.stopped !== undefined);
    await page.waitForFunction((h) => window.landview.scene().heights === h, before.scene.heights);
    await stopWatching(page);
    await page.evaluate(() => window.landview.draw());
    assert.ok((await page.locator('#scene').screenshot()).equals(before.picture), 'the 3D view shows the landscape before');
    const after = await page.evaluate(() => window.landview.scene());
    assert.deepEqual({ ...after, reshaped: 0 }, { ...before.scene, reshaped: 0 }, 'the same grid, drawn in place');
    assert.deepEqual(await page.evaluate(() => Array.from(window.landview.map())), before.map, 'the fly-over flies over it');
    assert.equal(await gridBytes(page), before.grid);
    assert.deepEqual(await page.evaluate(() => window.landview.look()), before.camera);
    assert.match(await page.textContent('#status'), /The erosion was cancelled: the landscape before it flies on/);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a download shows its bar: landexport\'s step and its share done', async () => {
    const { page, problems } = await openPage();
    await page.evaluate(() => window.landview.grow({ seed: 4, i: 8 }));
    const told = await page.evaluate(async () => {
      const bar = document.getElementById('eroding'), told = [];
      const note = () => told.push({ shown: bar.classList.contains('shown') && bar.classList.contains('saving'),
                                      text: document.getElementById('eroding-text').textContent,
                                      share: bar.querySelector('progress').getAttribute('value') });
      const watch = new MutationObserver(note);
      watch.observe(bar, { subtree: true, attributes: true, childList: true, characterData: true });
      await window.landview.download('land.glb');
      watch.disconnect();
      return { told, hidden: !bar.classList.contains('shown') };
    });
    const writing = told.told.filter((t) => t.shown && t.text === 'Writing land.glb…');
    assert.ok(writing.some((t) => t.share !== null && Number(t.share) > 0 && Number(t.share) < 1), JSON.stringify(told.told));
    assert.ok(told.hidden, 'the bar goes once the file is made');
    assert.deepEqual(problems, []);
    await page.close();
  });
});
