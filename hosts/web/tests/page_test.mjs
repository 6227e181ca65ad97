// The browser page in headless Chromium, checked against the real programs: its frames
// against landview-capture's, its grown landscapes and their files against landgen's, the
// maps it opens against the recorder's flights over the same files.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { deflateSync } from 'node:zlib';

import { PageLoadTimeout, launchChromium, missingBrowserTools, serveFolder, webFolder } from './browser.mjs';
import { grayPng, mutatedPngs, pngChunk } from './png_fixtures.mjs';

const Folder = webFolder();
const LandgenBin = process.env.LANDGEN_BIN;
const CaptureBin = process.env.LANDVIEW_CAPTURE_BIN;
const LandexportBin = process.env.LANDEXPORT_BIN;
const ShippedMapFile = process.env.LANDVIEW_SHIPPED_MAP;

// Without the browser tools the tests are skipped, except in CI, where they must run.
const missing = await missingBrowserTools();
if (missing && process.env.CI) throw new Error(missing);
if (missing) console.log(`the browser tests are skipped: ${missing}`);

let server;
let browser;
let scratch;

// The 65,536 values of an include file, read plainly (every number after a "db").
function includeValues(text) {
  const values = [];
  for (const line of text.split('\n')) {
    const at = line.indexOf('db ');
    if (at < 0 || line.trimStart().startsWith(';')) continue;
    for (const v of line.slice(at + 3).split(',')) values.push(Number(v));
  }
  assert.equal(values.length, 65536);
  return Uint8Array.from(values);
}

// LANDGEN_SEED=seed landgen OPTIONS -nOUT in the scratch folder; gives OUT's path.
function landgenFile(seed, options, name) {
  const out = join(scratch, name);
  return new Promise((resolve, reject) => {
    execFile(LandgenBin, [...options, `-n${out}`], { env: { ...process.env, LANDGEN_SEED: String(seed) } },
             (error) => (error ? reject(error) : resolve(out)));
  });
}

// LANDGEN_SEED=seed landgen -t1 -vvariance: its map, a Buffer.
async function landgenMap(seed, variance) {
  const out = await landgenFile(seed, ['-t1', `-v${variance}`], `seed${seed}.inc`);
  return Buffer.from(includeValues(readFileSync(out, 'latin1')));
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// A page of the built site, with every console error, page error and request collected.
async function openPage(query = '', { origin = server.origin, context = browser, viewport = { width: 800, height: 640 } } = {}) {
  const page = await context.newPage({ viewport });
  const problems = [];
  const requests = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(`${origin}/landview.html${query}`, { timeout: PageLoadTimeout });
  await page.evaluate(() => window.landview.ready);
  return { page, problems, requests };
}

const passes = (page) => page.evaluate(() => window.landview.passes());
async function waitForPasses(page, count) {
  const start = await passes(page);
  await page.waitForFunction((n) => window.landview.passes() >= n, start + count);
}
// Bytes out of the page, as base64 (far quicker through the driver than arrays of numbers).
async function bytesOf(page, expression, argument) {
  const text = await page.evaluate(([source, arg]) => {
    const bytes = (0, eval)(source)(arg);
    let binary = '';
    for (let i = 0; i < bytes.length; i += 8192) binary += String.fromCharCode(...bytes.subarray(i, i + 8192));
    return btoa(binary);
  }, [expression, argument]);
  return Buffer.from(text, 'base64');
}
const mapOf = (page) => bytesOf(page, '() => window.landview.map()');
const frameOf = (page, k) => bytesOf(page, '(k) => window.landview.frame(k)', k);
const shippedMap = () => Buffer.from(includeValues(readFileSync(ShippedMapFile, 'latin1')));

// The canvas: a digest of its pixels and the set of colours in it.
const picture = (page) => page.evaluate(() => {
  const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
  let digest = 2166136261;
  const colours = new Set();
  for (let i = 0; i < data.length; i += 4) {
    const rgb = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    digest = Math.imul(digest ^ rgb, 16777619) >>> 0;
    colours.add(rgb);
  }
  return { digest, colours: Array.from(colours) };
});

// "New landscape" as a user works it: type, click; gives the fault once the growth is over.
async function grow(page, seed, variance) {
  await page.fill('#seed', String(seed));
  await page.selectOption('#t', '1');
  await page.fill('#v', variance);
  await page.evaluate(() => { document.getElementById('fault').textContent = ''; });
  const status = await page.textContent('#status');
  await page.click('#grow button[type=submit]');
  await page.waitForFunction((before) => document.getElementById('fault').textContent !== '' ||
                             document.getElementById('status').textContent !== before, status);
  return page.textContent('#fault');
}

// window.landview.grow(settings): '' once the landscape flies, otherwise the fault shown.
function growByScript(page, settings) {
  return page.evaluate((given) => window.landview.grow(given).then(() => document.getElementById('fault').textContent,
                                                                   () => document.getElementById('fault').textContent), settings);
}

// A digest of bytes in the page, worked out there (a whole scene is too large to move).
const digestInPage = `async (bytes) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)),
                                     (b) => b.toString(16).padStart(2, '0')).join('')`;

// Drops a file on the picture as a user would.
function dropFile(page, name, bytes) {
  return page.evaluate(([fileName, base64]) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], fileName));
    document.getElementById('view').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
  }, [name, Buffer.from(bytes).toString('base64')]);
}

// The picture landview-capture shows after two passes at rest over MAP, as the canvas's
// RGB digest (each 6-bit DAC component v shown as v * 4 + v / 16).
function capturedPicture(map) {
  const out = mkdtempSync(join(scratch, 'still-'));
  execFileSync(CaptureBin, ['--keys', '2:none', '--out', out, '--raw', '--map', map], { stdio: 'ignore' });
  const indexes = readFileSync(join(out, 'frame-0002.raw'));
  const palette = readFileSync(join(out, 'palette.raw'));
  const shown = (v) => v * 4 + (v >> 4);
  let digest = 2166136261;
  for (const k of indexes) {
    const rgb = (shown(palette[3 * k]) << 16) | (shown(palette[3 * k + 1]) << 8) | shown(palette[3 * k + 2]);
    digest = Math.imul(digest ^ rgb, 16777619) >>> 0;
  }
  return digest;
}

// The 3D view's canvas as a screenshot shows it: {width, height, at(x, y) -> [r, g, b]}.
// The PNG is decoded by the browser itself, in a page of its own.
async function sceneShot(page) {
  const png = await page.locator('#scene').screenshot();
  const decoder = await browser.newPage();
  const { width, height, base64 } = await decoder.evaluate(async (data) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let binary = '';
    for (let i = 0; i < rgba.length; i += 8192) binary += String.fromCharCode(...rgba.subarray(i, i + 8192));
    return { width: bitmap.width, height: bitmap.height, base64: btoa(binary) };
  }, png.toString('base64'));
  await decoder.close();
  const rgba = Buffer.from(base64, 'base64');
  return {
    width, height,
    at: (x, y) => { const i = (Math.round(y) * width + Math.round(x)) * 4; return [rgba[i], rgba[i + 1], rgba[i + 2]]; },
  };
}

// What a pixel shows in the 3D view: the water's blue, the grass's green, the sky's light blue.
const isWater = ([r, g, b]) => b > r + 50 && b > g + 25 && b < 215;
const isGreen = ([r, g, b]) => g > r + 15 && g > b + 25;
const isSky = ([r, g, b]) => b > r + 20 && b >= g && r > 60 && b > 180;
const isMark = ([r, g, b]) => r > 200 && g < 60 && b < 60;

// The red pin's pixels in a shot: their box and centre, or null.
function markIn(shot) {
  let count = 0, sx = 0, left = Infinity, right = -Infinity, top = Infinity, bottom = -Infinity;
  for (let y = 0; y < shot.height; ++y)
    for (let x = 0; x < shot.width; ++x)
      if (isMark(shot.at(x, y))) {
        ++count; sx += x;
        left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
      }
  return count === 0 ? null : { x: sx / count, width: right - left + 1, height: bottom - top + 1, count };
}

// The 3D view shown and drawn, its camera where look asks when given.
async function show3d(page, camera) {
  await page.evaluate(() => window.landview.view('3d'));
  if (camera) await page.evaluate((c) => window.landview.look(c), camera);
  await page.evaluate(() => window.landview.draw());
}

before(async () => {
  if (missing) return;
  scratch = mkdtempSync(join(tmpdir(), 'landview-web-'));
  server = await serveFolder(Folder);
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

describe('the page', { concurrency: 3, skip: missing || false }, () => {
  test('loads only its own files, with no console errors, and shows terrain', async () => {
    const { page, problems, requests } = await openPage();
    await waitForPasses(page, 5);
    const { colours } = await picture(page);
    // The palette through the DAC: the water (3, 0, 46) and the greens (0, 63..33, 0), each
    // 6-bit component v shown as v * 4 + v / 16.
    assert.ok(colours.includes((12 << 16) | 186), 'water blue shown');
    const greens = colours.filter((c) => (c >> 16) === 0 && (c & 0xff) === 0 && ((c >> 8) & 0xff) >= 132);
    assert.ok(greens.length >= 5, `greens shown: ${greens.length}`);
    assert.deepEqual(problems, []);
    // Its own files, and the worker made from its own script.
    assert.deepEqual(requests.filter((u) => !u.startsWith(server.origin) && !u.startsWith(`blob:${server.origin}/`)), []);
    assert.ok((await mapOf(page)).equals(shippedMap()), 'the shipped map by default');
    assert.equal(await page.inputValue('#seed'), '', 'no seed for the built-in map');
    assert.ok(await page.isVisible('#help'), 'the keys are on the screen');
    await page.close();
  });

  test('opened straight from the disk it flies as well', async () => {
    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(e.message));
    await page.goto(pathToFileURL(join(Folder, 'landview.html')).href, { timeout: PageLoadTimeout });
    await page.evaluate(() => window.landview.ready);
    await waitForPasses(page, 3);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('arrows and Space change the picture; losing the focus stops the motion', async () => {
    const { page } = await openPage();
    // The flight starts at the north edge facing it: back away from it first.
    await page.keyboard.down('ArrowDown');
    await waitForPasses(page, 8);
    await page.keyboard.up('ArrowDown');
    await waitForPasses(page, 8);  // the speed falls back to 0
    const backed = await picture(page);
    await page.keyboard.down('ArrowUp');
    await waitForPasses(page, 8);
    await page.keyboard.up('ArrowUp');
    const flown = await picture(page);
    assert.notEqual(flown.digest, backed.digest, 'flying forward changes the picture');
    await waitForPasses(page, 8);  // the speed falls back to 0
    const stopped = await picture(page);
    await page.keyboard.down('Space');
    await waitForPasses(page, 6);
    await page.keyboard.up('Space');
    assert.notEqual((await picture(page)).digest, stopped.digest, 'raising the water changes the picture');
    assert.equal(await page.evaluate(() => window.scrollY), 0);

    // Held keys let go when the picture loses the focus: the flight comes to rest.
    await page.keyboard.down('ArrowLeft');
    await page.keyboard.down('ArrowUp');
    await waitForPasses(page, 5);
    await page.focus('#seed');
    await waitForPasses(page, 14);  // speed and turn fall back to 0 (from 10 at most), then shown
    const first = await picture(page);
    await waitForPasses(page, 6);
    assert.equal((await picture(page)).digest, first.digest, 'no motion without the focus');
    await page.keyboard.up('ArrowLeft');
    await page.keyboard.up('ArrowUp');
    await page.close();
  });

  test('on a touch screen the buttons fly, and the picture keeps the focus', async () => {
    const context = await browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 640, height: 480 } });
    const page = await context.newPage();
    await page.goto(`${server.origin}/landview.html`, { timeout: PageLoadTimeout });
    await page.evaluate(() => window.landview.ready);
    assert.ok(await page.isVisible('#touch button[data-code=ArrowDown]'));
    const before = await picture(page);
    const box = await page.locator('#touch button[data-code=ArrowDown]').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();  // a pointer held on the button: Down held
    await waitForPasses(page, 10);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await page.mouse.up();
    assert.notEqual((await picture(page)).digest, before.digest, 'flying backward changes the picture');
    await context.close();
  });

  test('Escape ends the flight; a key starts a new one from a fresh PC', async () => {
    const { page } = await openPage();
    await waitForPasses(page, 3);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.landview.ended());
    assert.match(await page.textContent('#note'), /flight has ended/);
    const ended = await passes(page);
    await page.keyboard.press('KeyA');
    await page.waitForFunction(() => !window.landview.ended());
    await page.waitForFunction((n) => window.landview.passes() >= n + 10, ended);
    assert.equal(await page.evaluate(() => window.landview.ended()), false, 'the old Escape does not end it');
    await page.close();
  });

  test('a scripted flight gives the recorder\'s frames byte for byte', async () => {
    const script = '3:none 12:left 8:none 10:up+space 4:right+up 5:kp5 3:none';
    const out = join(scratch, 'frames');
    execFileSync(CaptureBin, ['--keys', script, '--out', out, '--raw'], { stdio: 'ignore' });
    const { page, problems } = await openPage(`?keys=${encodeURIComponent(script)}`);
    await page.waitForFunction(() => window.landview.ended());
    const count = await page.evaluate(() => window.landview.frameCount());
    assert.equal(count, 45);
    for (let k = 1; k <= count; ++k) {
      const expected = readFileSync(join(out, `frame-${String(k).padStart(4, '0')}.raw`));
      assert.ok((await frameOf(page, k)).equals(expected), `frame ${k}`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a script of more than 2,000 passes keeps 2,000 frames and says so', async () => {
    const { page } = await openPage(`?keys=${encodeURIComponent('2001:none')}`);
    await page.waitForFunction(() => window.landview.ended(), null, { timeout: 20000 });
    assert.equal(await page.evaluate(() => window.landview.frameCount()), 2000);
    assert.match(await page.textContent('#fault'), /2,001 passes; the frames of the first 2,000 are kept/);
    await page.close();
  });

  test('"New landscape" grows landgen\'s maps; the address brings them back', async () => {
    const { page } = await openPage();
    assert.equal(await grow(page, 1287, '2.00'), '');
    assert.ok((await mapOf(page)).equals(shippedMap()), 'seed 1287 is the shipped map');
    // Variances whose Maximum Variance the browser's own pow rounds the other way (14.99,
    // 16.70, 20.16, 25.25 and 51.50 at 8 splits), others as landgen reads them, and seeds
    // over the whole range. The page grows them all in one call and gives their digests.
    const cases = [
      [7, '14.99'], [40000, '16.70'], [65535, '20.16'], [0, '25.25'], [4242, '51.50'],
      [31337, '2'], [12, '2.5e0'], [999, ' 1.7'], [2, '3.141592653589793'], [1, '0.5'],
      [65534, '4.99'], [123, '1.01'],
    ];
    const expected = Promise.all(cases.map(([seed, variance]) => landgenMap(seed, variance).then(sha256)));
    const grown = await page.evaluate(async (list) => {
      const digests = [];
      for (const [seed, variance] of list) {
        await window.landview.grow({ seed, t: 1, v: variance }).catch(() => {});
        const fault = document.getElementById('fault').textContent;
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', window.landview.map()));
        digests.push(fault || Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join(''));
      }
      return digests;
    }, cases);
    assert.deepEqual(grown, await expected);
    const search = await page.evaluate(() => location.search);
    assert.equal(search, '?seed=123&v=1.01&t=1');
    // The address and an old link of the same landscape bring it back.
    for (const link of [search, '?seed=123&variance=1.01']) {
      const again = await openPage(link);
      assert.ok((await mapOf(again.page)).equals(await landgenMap(123, '1.01')), link);
      assert.equal(await again.page.inputValue('#seed'), '123', link);
      await again.page.close();
    }
    await page.close();
  });

  test('"New landscape" shows landgen\'s refusals and keeps the map', async () => {
    const { page } = await openPage();
    const shipped = await mapOf(page);
    const refusals = [
      ['0', /Variance Degredation\s*:\s*0\.00\s*\] Invalid range!/],
      ['-2', /Invalid range!/],
      ['0.0000000001', /^No Landmass present\.$/],
      ['1e30', /^Heights out of range\.$/],
    ];
    for (const [variance, message] of refusals) {
      assert.match(await growByScript(page, { seed: 5, t: 1, v: variance }), message, `-v${variance}`);
      assert.ok((await mapOf(page)).equals(shipped), `-v${variance} keeps the map`);
    }
    assert.match(await grow(page, 65536, '2.00'), /^seed: a whole number from 0 to 65535, not '65536'$/);
    assert.match(await growByScript(page, { i: 12, seed: 5 }), /up to -i11/);
    assert.match(await growByScript(page, { i: 16, seed: 5 }), /Matrix Splits\s*:\s*16\s*\] Invalid range!/);
    assert.ok((await mapOf(page)).equals(shipped), 'the map stays');
    await waitForPasses(page, 3);
    await page.close();
  });

  test('a broken .INC shows its line and the old map flies on; a good one dropped flies', async () => {
    const { page } = await openPage();
    const shipped = await mapOf(page);
    const lines = readFileSync(ShippedMapFile, 'latin1').split('\n');
    lines[104] = lines[104].replace(/db +\d+/, 'db 256');  // line 105
    await page.setInputFiles('#file', { name: 'MAP.INC', mimeType: 'text/plain', buffer: Buffer.from(lines.join('\n'), 'latin1') });
    await page.waitForFunction(() => document.getElementById('fault').textContent !== '');
    assert.equal(await page.textContent('#fault'), 'MAP.INC:105: value 256 above 255');
    assert.ok((await mapOf(page)).equals(shipped), 'the old map stays');
    await waitForPasses(page, 3);

    await landgenMap(77, '2.30');
    const other = readFileSync(join(scratch, 'seed77.inc'), 'latin1');
    await page.evaluate((text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], 'SEVEN.INC'));
      document.getElementById('view').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }, other);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'SEVEN.INC');
    assert.equal(await page.textContent('#fault'), '');
    assert.ok((await mapOf(page)).equals(Buffer.from(includeValues(other))), 'the dropped map flies');
    await page.close();
  });

  test('an .INC a little over 1 GiB dropped is refused from its size, and the old map flies on', async () => {
    const { page } = await openPage();
    const shipped = await mapOf(page);
    await page.evaluate(() => {
      // 1,025 references to one mebibyte: a file of 1 GiB and 1 MiB without the memory of it.
      const mebibyte = new Blob([new Uint8Array(1024 * 1024)]);
      const transfer = new DataTransfer();
      transfer.items.add(new File(Array(1025).fill(mebibyte), 'HUGE.INC'));
      document.getElementById('view').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    });
    await page.waitForFunction(() => document.getElementById('fault').textContent !== '');
    assert.equal(await page.textContent('#fault'),
                 'HUGE.INC: 1,074,790,400 bytes, above the page\'s limit of 1,073,741,824 bytes (1 GiB)');
    assert.ok((await mapOf(page)).equals(shipped), 'the old map stays');
    await waitForPasses(page, 3);
    await page.close();
  });

  test('a grown landscape gives landgen\'s bytes of its file, from the disk and over HTTP', async () => {
    const fileOrigin = pathToFileURL(Folder).href;
    const cases = [
      { name: 'a 1024 x 1024 scene of every option', origin: server.origin, file: 'FRACTAL.ASC',
        settings: { i: 10, v: 2.2, w: 0.3, s: 0.8, x: 300, y: 150, z: 120, m: 0, seed: 5 },
        options: ['-i10', '-v2.2', '-w0.3', '-s0.8', '-x300', '-y150', '-z120', '-m0'] },
      { name: 'a small scene from the disk', origin: fileOrigin, file: 'FRACTAL.ASC',
        settings: { i: 6, v: '1.7', s: 0.7, seed: 9 }, options: ['-i6', '-v1.7', '-s0.7'] },
      { name: 'a map file from the disk', origin: fileOrigin, file: 'FRACTAL.INC',
        settings: { t: 1, v: 2.5, seed: 77 }, options: ['-t1', '-v2.5'] },
    ];
    for (const c of cases) {
      const expected = landgenFile(c.settings.seed, c.options, `bytes-${c.settings.seed}`).then((out) => sha256(readFileSync(out)));
      const { page, problems } = await openPage('', { origin: c.origin });
      assert.equal(await growByScript(page, c.settings), '', c.name);
      const digest = await page.evaluate(async ([name, digest]) => (0, eval)(digest)(await window.landview.file(name)), [c.file, digestInPage]);
      assert.equal(digest, await expected, c.name);
      const other = c.file === 'FRACTAL.ASC' ? 'FRACTAL.INC' : 'FRACTAL.ASC';
      assert.match(await page.evaluate((name) => window.landview.file(name).then(() => 'given', (e) => e.message), other),
                   new RegExp(`written as ${c.file}`), c.name);
      assert.deepEqual(problems, [], c.name);
      await page.close();
    }
  });

  test('the map of a grown scene is its grid resampled, north (the largest Y) in the first row', async () => {
    // 256 x 256 points: one point per cell, so each byte is its height scaled to 0..166 (the
    // scene's Z, printed to six decimals, may round a byte the other way).
    const out = await landgenFile(31, ['-i8', '-v1.9'], 'north.asc');
    const z = [];
    for (const line of readFileSync(out, 'latin1').split('\n')) {
      const m = /^Vertex \d+:\s+X: \S+\s+Y: \S+\s+Z: (\S+)/.exec(line);
      if (m) z.push(Number(m[1]));
    }
    assert.equal(z.length, 65536);
    const lo = Math.min(...z), hi = Math.max(...z);
    const { page } = await openPage();
    assert.equal(await growByScript(page, { i: 8, v: 1.9, seed: 31 }), '');
    const map = await mapOf(page);
    let exact = 0;
    for (let row = 0; row < 256; ++row)
      for (let column = 0; column < 256; ++column) {
        const expected = Math.floor((z[(255 - row) * 256 + column] - lo) * 166 / (hi - lo) + 0.5);
        const got = map[row * 256 + column];
        assert.ok(Math.abs(got - expected) <= 1, `row ${row}, column ${column}: ${got} for ${expected}`);
        if (got === expected) ++exact;
      }
    assert.ok(exact >= 65536 * 0.99, `${exact} bytes exact`);
    assert.equal(await page.inputValue('#seed'), '31');
    await page.close();
  });

  test('a map-file landscape grown from the address flies the recorder\'s frames over landgen\'s file', async () => {
    const script = '20:left 60:up 8:up+right 3:space 5:none';
    const inc = await landgenFile(404, ['-t1', '-v2.3'], 'flight.inc');
    const out = join(scratch, 'flight-frames');
    execFileSync(CaptureBin, ['--keys', script, '--out', out, '--raw', '--map', inc], { stdio: 'ignore' });
    const { page, problems } = await openPage(`?seed=404&t=1&v=2.3&keys=${encodeURIComponent(script)}`);
    await page.waitForFunction(() => window.landview.ended());
    const count = await page.evaluate(() => window.landview.frameCount());
    assert.equal(count, 96);
    assert.ok((await mapOf(page)).equals(Buffer.from(includeValues(readFileSync(inc, 'latin1')))), 'the include file\'s values');
    for (let k = 1; k <= count; ++k) {
      const expected = readFileSync(join(out, `frame-${String(k).padStart(4, '0')}.raw`));
      assert.ok((await frameOf(page, k)).equals(expected), `frame ${k}`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the fly-over flies on while a 2048 x 2048 landscape grows, and takes keys', async () => {
    const { page } = await openPage();
    await waitForPasses(page, 3);
    const seen = await page.evaluate(async () => {
      const screen = document.getElementById('screen');
      const digest = () => {
        const data = screen.getContext('2d').getImageData(0, 0, 320, 200).data;
        let d = 2166136261;
        for (let i = 0; i < data.length; i += 4) d = Math.imul(d ^ ((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]), 16777619) >>> 0;
        return d;
      };
      const growing = () => document.getElementById('growing').classList.contains('shown');
      const start = window.landview.passes();
      const before = digest();
      let grown = false;
      const growth = window.landview.grow({ i: 11, seed: 3 }).then(() => { grown = true; });
      const during = { passes: 0, turned: false, steps: new Set() };
      // Every step line the page shows, however briefly: a poll can miss a short one.
      const stepLine = document.getElementById('step');
      const watcher = new MutationObserver(() => during.steps.add(stepLine.textContent));
      watcher.observe(stepLine, { childList: true, characterData: true, subtree: true });
      let held = false;
      while (!grown) {
        await new Promise((resolve) => setTimeout(resolve, 4));
        if (!growing() || grown) continue;
        if (!held) {
          // Left held from within the growth: the view turns before the landscape is there.
          screen.dispatchEvent(new KeyboardEvent('keydown', { code: 'ArrowLeft', bubbles: true }));
          held = true;
        }
        during.passes = window.landview.passes() - start;
        if (during.passes >= 4 && digest() !== before) during.turned = true;
      }
      await growth;
      watcher.disconnect();
      screen.dispatchEvent(new KeyboardEvent('keyup', { code: 'ArrowLeft', bubbles: true }));
      return { passes: during.passes, turned: during.turned, steps: [...during.steps], status: document.getElementById('status').textContent };
    });
    assert.ok(seen.passes >= 4, `${seen.passes} passes while growing`);
    assert.ok(seen.turned, 'the held key turned the view while the landscape grew');
    assert.ok(seen.steps.includes('Creating Landscape…'), `steps shown: ${seen.steps}`);
    assert.equal(seen.status, 'Landscape of seed 3, 2048 × 2048 points');
    assert.match(await page.evaluate(() => window.landview.file('FRACTAL.ASC').then(() => 'given', (e) => e.message)), /up to 1024 x 1024/);
    await page.close();
  });

  test('Back and Forward step through the landscapes of the tab, with their settings', async () => {
    const { page } = await openPage();
    const first = { i: 7, v: 2.4, seed: 11 };
    const second = { i: 9, v: 1.8, w: 0.25, m: 0, seed: 12 };
    assert.equal(await growByScript(page, first), '');
    const firstMap = await mapOf(page);
    const firstSettings = await page.evaluate(() => window.landview.settings());
    assert.deepEqual(firstSettings, { seed: 11, i: 7, v: 2.4, w: 0.4, s: 1, x: 200, y: 200, z: 200, m: 1, t: 0 });
    assert.equal(await growByScript(page, second), '');
    const secondMap = await mapOf(page);
    assert.equal(await page.evaluate(() => location.search), '?seed=12&i=9&v=1.8&w=0.25&m=0');

    await page.goBack();
    await page.waitForFunction(() => window.landview.settings()?.seed === 11);
    await page.waitForFunction(() => document.getElementById('growing').className === '');
    assert.ok((await mapOf(page)).equals(firstMap), 'Back flies the first landscape');
    assert.deepEqual(await page.evaluate(() => window.landview.settings()), firstSettings);
    assert.equal(await page.evaluate(() => location.search), '?seed=11&i=7&v=2.4');
    assert.equal(await page.inputValue('#seed'), '11');
    assert.equal(await page.inputValue('#i'), '7');
    await page.goBack();
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Built-in map');
    assert.ok((await mapOf(page)).equals(shippedMap()), 'the built-in map before them');
    assert.equal(await page.inputValue('#seed'), '');
    await page.goForward();
    await page.goForward();
    await page.waitForFunction(() => window.landview.settings()?.seed === 12);
    await page.waitForFunction(() => document.getElementById('growing').className === '');
    assert.ok((await mapOf(page)).equals(secondMap), 'Forward again');
    await waitForPasses(page, 3);
    await page.close();
  });

  test('a PNG inflate bomb is refused by the page and by the native viewer alike, not inflated whole', async () => {
    // A 1 x 1 gray image whose image data goes on past its one row with zeros.
    const header = Buffer.alloc(13);
    header.writeUInt32BE(1, 0);
    header.writeUInt32BE(1, 4);
    header[8] = 8;
    const withExtra = (extra) => Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), pngChunk('IHDR', header),
      pngChunk('IDAT', deflateSync(Buffer.alloc(2 + extra), { level: 9 })), pngChunk('IEND', Buffer.alloc(0))]);
    const { page } = await openPage();
    const shipped = shippedMap();
    const cases = [
      { name: 'a bomb of 128 MiB', file: 'bomb.png', png: withExtra(128 << 20), fault: 'bomb.png: bad PNG image: more image data than its rows hold' },
      { name: 'a few bytes more than the row', file: 'spare.png', png: withExtra(100), fault: '' },
    ];
    for (const c of cases) {
      const path = join(scratch, c.file);
      writeFileSync(path, c.png);
      const native = spawnSync(CaptureBin, ['--keys', '2:none', '--out', mkdtempSync(join(scratch, 'bomb-')), '--raw', '--map', path], { encoding: 'utf8' });
      await page.evaluate(() => { document.getElementById('fault').textContent = ''; document.getElementById('status').textContent = ''; });
      await dropFile(page, c.file, c.png);
      await page.waitForFunction(() => document.getElementById('fault').textContent !== '' || document.getElementById('status').textContent !== '');
      assert.equal(await page.textContent('#fault'), c.fault, c.name);
      if (c.fault) {
        assert.notEqual(native.status, 0, `${c.name}: the native viewer takes it`);
        assert.match(native.stderr, /bad PNG image: more image data than its rows hold/, c.name);
        assert.ok((await mapOf(page)).equals(Buffer.from(shipped)), `${c.name}: the map stays`);
      } else {
        assert.equal(native.status, 0, `${c.name}: ${native.stderr}`);
      }
    }
    await page.close();
  });

  test('PNG height maps open by drop as the native viewer flies them; broken ones show their fault', async () => {
    const { page } = await openPage();
    const shipped = shippedMap();
    const images = [
      { name: 'wide 16-bit', file: 'WIDE.png', png: grayPng({ width: 400, height: 300, depth: 16 }, (x, y) => (x * 97 + y * y * 3 + ((x * y) % 251) * 40) % 65536) },
      { name: 'small 8-bit with alpha', file: 'small.PNG', png: grayPng({ width: 90, height: 70, alpha: true }, (x, y) => (x * 3 + y * 2 + (x ^ y)) % 256) },
      { name: 'a map written as 16 bits', file: 'exact.png', png: grayPng({ width: 256, height: 256, depth: 16 }, (x, y) => 257 * shipped[y * 256 + x]) },
    ];
    for (const image of images) {
      const path = join(scratch, image.file);
      writeFileSync(path, image.png);
      const expected = capturedPicture(path);
      await dropFile(page, image.file, image.png);
      await page.waitForFunction((name) => document.getElementById('status').textContent === name, image.file);
      assert.equal(await page.textContent('#fault'), '', image.name);
      await waitForPasses(page, 3);
      assert.equal((await picture(page)).digest, expected, image.name);
    }
    assert.ok((await mapOf(page)).equals(shipped), 'the 16-bit copy of a map is that map');
    assert.match(await page.evaluate(() => window.landview.file('FRACTAL.ASC').then(() => 'given', (e) => e.message)), /opened/);

    // Each fault is the native viewer's too (the one reader, in the page's worker).
    const good = images[0].png;
    const damaged = Buffer.from(good);
    damaged[damaged.length - 20] ^= 0x55;  // inside the image data: its check fails first
    const broken = [
      ['DAMAGED.png', damaged, 'DAMAGED.png: bad PNG image: IDAT: incorrect data check'],
      ['SHORT.png', good.subarray(0, good.length - 30), 'SHORT.png: truncated PNG image'],
      ['COLOUR.png', grayPng({ width: 8, height: 8, colour: true }, () => 9), 'COLOUR.png: colour image: a height map must be grayscale'],
      ['TEXT.png', Buffer.from('db 1,2,3\n'), 'TEXT.png: not a PNG image'],
    ];
    const before = await mapOf(page);
    for (const [name, bytes, fault] of broken) {
      await page.evaluate(() => { document.getElementById('fault').textContent = ''; });
      await dropFile(page, name, bytes);
      await page.waitForFunction(() => document.getElementById('fault').textContent !== '');
      assert.equal(await page.textContent('#fault'), fault);
      assert.ok((await mapOf(page)).equals(before), `${name} keeps the map`);
      const path = join(scratch, name);
      writeFileSync(path, bytes);
      const native = spawnSync(CaptureBin, ['--keys', '1:none', '--out', join(scratch, 'unused'), '--map', path], { encoding: 'latin1' });
      assert.equal(native.stderr.trim().replace(/^landview-capture: /, '').replace(path, name), fault, `${name}: the native viewer's words`);
    }
    await page.close();
  });

  test('mutated PNGs get the same answer from the page as from the native viewer, a table of every kind', async () => {
    const cases = mutatedPngs();
    // The native viewer's answer: its fault without its name and path, or '' when it flies.
    const folder = mkdtempSync(join(scratch, 'mutated-'));
    const native = cases.map((c, k) => {
      const path = join(folder, `m${k}.png`);
      writeFileSync(path, c.png);
      const run = spawnSync(CaptureBin, ['--keys', '1:none', '--out', join(folder, 'frames'), '--raw', '--map', path], { encoding: 'latin1' });
      return run.status === 0 ? '' : run.stderr.trim().replace(`landview-capture: ${path}: `, '');
    });
    const { page, problems } = await openPage();
    // The page's, each file dropped in turn: the fault shown without the name, or '' when it
    // flies (the status then names it).
    const answers = await page.evaluate(async (files) => {
      const fault = document.getElementById('fault'), status = document.getElementById('status');
      const said = [];
      for (const [k, base64] of files.entries()) {
        const name = `m${k}.png`;
        fault.textContent = '';
        status.textContent = '';
        const transfer = new DataTransfer();
        transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
        document.getElementById('view').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
        while (fault.textContent === '' && status.textContent !== name) await new Promise((resolve) => setTimeout(resolve, 2));
        said.push(fault.textContent === '' ? '' : fault.textContent.replace(name + ': ', ''));
      }
      return said;
    }, cases.map((c) => c.png.toString('base64')));
    const differ = cases.map((c, k) => [c.name, answers[k], native[k]]).filter(([, a, b]) => a !== b);
    assert.deepEqual(differ, [], differ.slice(0, 5).map(([name, a, b]) => `${name}: page '${a}', native '${b}'`).join('; '));
    const kinds = new Set(native);
    assert.ok(kinds.size > 10 && kinds.has(''), `the table has taken and refused files of many kinds: ${[...kinds].join(' | ')}`);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a landgen .ASC scene opens by the chooser and by drop as the native viewer flies it; a broken one shows its line', async () => {
    const { page, problems } = await openPage();
    // A 256 x 256 scene: the native viewer's picture over it, and the page's map of the
    // 16-bit PNG landexport makes of it (the scene's heights by the same rule).
    const scene = await landgenFile(21, ['-i8', '-v2.1', '-w0.3'], 'SCENE21.ASC');
    const expected = capturedPicture(scene);
    const png = join(scratch, 'scene21.png');
    execFileSync(LandexportBin, [scene, png], { stdio: 'ignore' });
    await page.setInputFiles('#file', { name: 'SCENE21.ASC', mimeType: 'text/plain', buffer: readFileSync(scene) });
    await page.waitForFunction(() => document.getElementById('status').textContent === 'SCENE21.ASC');
    assert.equal(await page.textContent('#fault'), '');
    await waitForPasses(page, 3);
    assert.equal((await picture(page)).digest, expected, 'the native viewer\'s picture');
    const sceneMap = await mapOf(page);
    assert.ok(!sceneMap.equals(shippedMap()), 'the scene flies');
    await dropFile(page, 'scene21.png', readFileSync(png));
    await page.waitForFunction(() => document.getElementById('status').textContent === 'scene21.png');
    assert.ok((await mapOf(page)).equals(sceneMap), 'the scene flies as its height map');
    assert.match(await page.evaluate(() => window.landview.file('FRACTAL.ASC').then(() => 'given', (e) => e.message)), /opened/);

    // A small scene dropped, then broken ones: each shows the native viewer's fault (its
    // path told as the file's name) and the map flown stays.
    const small = readFileSync(await landgenFile(8, ['-i3'], 'small.asc'), 'latin1');
    await dropFile(page, 'SMALL.ASC', Buffer.from(small, 'latin1'));
    await page.waitForFunction(() => document.getElementById('status').textContent === 'SMALL.ASC');
    const smallMap = await mapOf(page);
    const lines = small.split('\n');
    const broken = [
      ['a broken number', 'NUMBER.ASC', lines.map((l, k) => (k === 9 ? l.replace(/Z: \S+/, 'Z: 1.5x') : l)).join('\n')],
      ['a face naming a vertex the mesh has not', 'FACE.ASC', small.replace(/Face 3:\s+A:\d+/, 'Face 3:    A:64')],
      ['the face list cut short', 'SHORT.ASC', small.slice(0, small.indexOf('Face 20:'))],
      ['a file of no kind the viewer takes', 'NOTES.ASC', '\n\nsome notes\n'],
    ];
    for (const [what, name, text] of broken) {
      const path = join(scratch, name);
      writeFileSync(path, text, 'latin1');
      const run = spawnSync(CaptureBin, ['--keys', '1:none', '--out', join(scratch, 'unused'), '--map', path], { encoding: 'latin1' });
      assert.equal(run.status, 1, what);
      const native = run.stderr.trim().split('\n')[0].replace(/^landview-capture: /, '').replace(path, name);
      assert.ok(native.startsWith(name + ':'), `${what}: ${native}`);
      await page.evaluate(() => { document.getElementById('fault').textContent = ''; });
      await dropFile(page, name, Buffer.from(text, 'latin1'));
      await page.waitForFunction(() => document.getElementById('fault').textContent !== '');
      assert.equal(await page.textContent('#fault'), native, what);
      assert.ok((await mapOf(page)).equals(smallMap), `${what}: the map flown stays`);
    }
    await waitForPasses(page, 3);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the progress bar moves within Creating Landscape while a 2048 x 2048 landscape grows', async () => {
    const { page, problems } = await openPage();
    const seen = await page.evaluate(async () => {
      // Every value the bar takes and every step line, as they change.
      const bar = document.getElementById('progress');
      const stepLine = document.getElementById('step');
      const values = [];
      const watcher = new MutationObserver(() => values.push({ step: stepLine.textContent, value: bar.value, max: bar.max }));
      watcher.observe(bar, { attributes: true, attributeFilter: ['value'] });
      await window.landview.grow({ i: 11, seed: 4 });
      watcher.disconnect();
      return values;
    });
    const growing = seen.filter((v) => v.step === 'Creating Landscape…');
    assert.ok(growing.length > 0, `values seen: ${JSON.stringify(seen.slice(0, 8))}`);
    const { max } = growing[0];
    const start = growing[0].value, end = Math.max(...growing.map((v) => v.value));
    assert.ok(end > start && end <= max, `from ${start} to ${end} of ${max}`);
    const within = new Set(growing.map((v) => v.value).filter((v) => v > start && v < end));
    assert.ok(within.size >= 20, `${within.size} values within the step`);
    assert.ok(growing.every((v, k) => k === 0 || v.value >= growing[k - 1].value), 'the bar only moves forward');
    const after = seen.find((v) => v.step === 'Adding Elements…');
    assert.ok(after && after.value >= end, 'Adding Elements comes after');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the 3D view draws the map: water blue where its sea is, land green, a sky above', async () => {
    const { page, problems } = await openPage();
    const map = shippedMap();
    const lowest = Math.min(...map), highest = Math.max(...map);
    // Straight from above, north up: grid point (column, row) at height h (the map's value
    // above its lowest) shows where a pinhole camera puts it.
    const above = 330;
    await show3d(page, { from: [0, above, 0.001], to: [0, 0, 0] });
    const { fov } = await page.evaluate(() => window.landview.look());
    const shot = await sceneShot(page);
    const focal = shot.height / 2 / Math.tan((fov * Math.PI) / 360);
    const onScreen = (column, row) => {
      const depth = above - (map[row * 256 + column] - lowest);
      return [shot.width / 2 + ((column - 127.5) * focal) / depth, shot.height / 2 + ((row - 127.5) * focal) / depth];
    };
    // Points well inside the sea, and well inside low land (the green of the lower half of
    // the heights), every fourth of the map.
    const around = (column, row, test) => {
      for (let r = row - 3; r <= row + 3; ++r)
        for (let c = column - 3; c <= column + 3; ++c) if (!test(map[r * 256 + c])) return false;
      return true;
    };
    const seen = { sea: [0, 0], land: [0, 0] };
    for (let row = 4; row < 252; row += 4)
      for (let column = 4; column < 252; column += 4) {
        const [x, y] = onScreen(column, row);
        if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
        if (around(column, row, (v) => v === lowest)) {
          ++seen.sea[0];
          if (isWater(shot.at(x, y))) ++seen.sea[1];
        } else if (around(column, row, (v) => v > lowest + 2 && v < lowest + 0.3 * (highest - lowest))) {
          ++seen.land[0];
          if (isGreen(shot.at(x, y))) ++seen.land[1];
        }
      }
    assert.ok(seen.sea[0] >= 100 && seen.land[0] >= 100, `points looked at: ${JSON.stringify(seen)}`);
    assert.ok(seen.sea[1] >= 0.97 * seen.sea[0], `sea shown blue: ${seen.sea[1]} of ${seen.sea[0]}`);
    assert.ok(seen.land[1] >= 0.97 * seen.land[0], `low land shown green: ${seen.land[1]} of ${seen.land[0]}`);

    // Looking level at the horizon: sky over the upper part, bluer upwards.
    await show3d(page, { from: [0, 40, 600], to: [0, 40, 0] });
    const level = await sceneShot(page);
    const blueness = ([r, , b]) => b - r;
    for (const x of [5, level.width / 2, level.width - 5]) {
      assert.ok(isSky(level.at(x, 3)), `sky at the top: ${level.at(x, 3)}`);
      assert.ok(blueness(level.at(x, 3)) > blueness(level.at(x, level.height * 0.3)) + 10, 'the sky bluer upwards');
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  // A drag and a zoom by each kind of input, from (x, y) on the page: the mouse and its
  // wheel, one finger and two fingers spreading (touch points through the browser's
  // protocol, which the page sees as pointer events of type touch).
  const Inputs = [
    {
      name: 'the mouse', context: {},
      async drag(page, x, y) {
        await page.mouse.move(x, y);
        await page.mouse.down();
        for (let k = 1; k <= 5; ++k) await page.mouse.move(x + k * 6, y);  // about 20 degrees round
        await page.mouse.up();
      },
      async zoom(page, x, y) {
        await page.mouse.move(x, y);
        await page.mouse.wheel(0, -400);
      },
    },
    {
      name: 'touch', context: { hasTouch: true },
      async drag(page, x, y) {
        const cdp = await page.context().newCDPSession(page);
        const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
        await touch('touchStart', [{ x, y, id: 1 }]);
        for (let k = 1; k <= 5; ++k) await touch('touchMove', [{ x: x + k * 6, y, id: 1 }]);
        await touch('touchEnd', []);
      },
      async zoom(page, x, y) {
        const cdp = await page.context().newCDPSession(page);
        const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
        const apart = (d) => [{ x: x - d, y, id: 1 }, { x: x + d, y, id: 2 }];
        await touch('touchStart', apart(30));
        for (let d = 33; d <= 45; d += 3) await touch('touchMove', apart(d));  // half as far apart again
        await touch('touchEnd', []);
      },
    },
  ];
  for (const input of Inputs) {
    test(`in the 3D view a drag to the right by ${input.name} moves a near peak to the right, and zooming widens it`, async () => {
      const context = await browser.newContext({ viewport: { width: 800, height: 640 }, ...input.context });
      const { page, problems } = await openPage('', { context });
      // The highest point south of the map's centre is marked, and looked at from beyond it,
      // the orbit's centre the map's centre (the world: x east, y up above the lowest point,
      // z south, one unit a point).
      const map = shippedMap();
      let peak = [128, 170];
      for (let row = 150; row < 210; ++row)
        for (let column = 100; column < 156; ++column)
          if (map[row * 256 + column] > map[peak[1] * 256 + peak[0]]) peak = [column, row];
      const [px, py, pz] = [peak[0] - 127.5, map[peak[1] * 256 + peak[0]] - Math.min(...map), peak[1] - 127.5];
      const along = Math.hypot(px, pz);
      await show3d(page, { from: [px + (px / along) * 150, py + 90, pz + (pz / along) * 150], to: [0, py * 0.6, 0] });
      await page.evaluate((p) => window.landview.mark(p[0], p[1]), peak);
      await page.evaluate(() => window.landview.draw());
      const start = markIn(await sceneShot(page));
      assert.ok(start, 'the pin is seen');

      const box = await page.locator('#scene').boundingBox();
      const [cx, cy] = [box.x + box.width / 2, box.y + box.height / 2];
      await input.drag(page, cx, cy);
      await page.evaluate(() => window.landview.draw());
      const turned = markIn(await sceneShot(page));
      assert.ok(turned && turned.x > start.x + 10, `the pin went right: ${start.x} to ${turned && turned.x}`);

      await input.zoom(page, cx, cy);
      await page.evaluate(() => window.landview.draw());
      const zoomed = markIn(await sceneShot(page));
      assert.ok(zoomed && zoomed.width >= 1.2 * turned.width, `the pin widened: ${turned.width} to ${zoomed && zoomed.width} pixels`);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  test('switching to the 3D view and back (V, the button, view()) keeps the fly-over frame-exact', async () => {
    // A flight as long as the page keeps frames of (2,000, one a pass), for switches by every
    // way however fast the page flies it (a switch to the 3D view takes it about a tenth of a
    // second).
    const script = '40:left 200:up 300:up+right 6:space 400:up 300:left+down 754:none';
    const passes = script.split(' ').reduce((sum, step) => sum + Number(step.split(':')[0]), 0);
    const out = join(scratch, 'switch-frames');
    execFileSync(CaptureBin, ['--keys', script, '--out', out, '--raw'], { stdio: 'ignore' });
    const { page, problems } = await openPage(`?keys=${encodeURIComponent(script)}`);
    // Switch while the flight runs: by key, by the button, by script, in turn.
    const switches = await page.evaluate(async () => {
      const ways = [
        () => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyV', key: 'v', bubbles: true })),
        () => document.getElementById('switch').click(),
        () => window.landview.view(window.landview.shownView() === '3d' ? 'fly' : '3d'),
      ];
      let count = 0;
      while (!window.landview.ended()) {
        ways[count % 3]();
        ++count;
        await new Promise((resolve) => setTimeout(resolve, 30));
      }
      return count;
    });
    assert.ok(switches >= 3, `${switches} switches during the flight: each way at least once`);
    const count = await page.evaluate(() => window.landview.frameCount());
    assert.equal(count, passes);
    const digests = await page.evaluate(async (n) => {
      const list = [];
      for (let k = 1; k <= n; ++k) {
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', window.landview.frame(k)));
        list.push(Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join(''));
      }
      return list;
    }, count);
    for (let k = 1; k <= count; ++k)
      assert.equal(digests[k - 1], sha256(readFileSync(join(out, `frame-${String(k).padStart(4, '0')}.raw`))), `frame ${k}`);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the 3D view shows the largest landscape the page grows (-i11), its sea, its land and the sky, from the disk', async () => {
    const { page, problems } = await openPage('', { origin: pathToFileURL(Folder).href });
    assert.equal(await growByScript(page, { i: 11, seed: 3 }), '');
    await show3d(page);
    const shot = await sceneShot(page);
    const counts = { water: 0, green: 0, sky: 0 };
    for (let y = 0; y < shot.height; y += 4)
      for (let x = 0; x < shot.width; x += 4) {
        const pixel = shot.at(x, y);
        if (isWater(pixel)) ++counts.water;
        else if (isGreen(pixel)) ++counts.green;
        else if (isSky(pixel)) ++counts.sky;
      }
    const all = (shot.width / 4) * (shot.height / 4);
    assert.ok(counts.water > 0.02 * all && counts.green > 0.1 * all && counts.sky > 0.02 * all, JSON.stringify(counts));
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the 3D view\'s first camera frames the whole landscape from above at an angle, on a wide and a phone screen', async () => {
    const isSide = ([r, g, b]) => r < 90 && g < 80 && b < 70 && r >= g && g >= b;
    for (const viewport of [{ width: 1280, height: 800 }, { width: 390, height: 844 }]) {
      const { page, problems } = await openPage('', { viewport });
      assert.equal(await growByScript(page, { i: 11, seed: 4242 }), '');
      await show3d(page);
      const { from, to } = await page.evaluate(() => window.landview.look());
      const down = Math.atan2(from[1] - to[1], Math.hypot(from[0] - to[0], from[2] - to[2])) * 180 / Math.PI;
      const shot = await sceneShot(page);
      // Every pixel just inside the picture's border is sky: the landscape lies wholly inside it.
      for (let x = 2; x < shot.width - 2; x += 4)
        for (const y of [2, shot.height - 3]) assert.ok(isSky(shot.at(x, y)), `${viewport.width}: the landscape meets the picture's edge at ${x}, ${y} (${shot.at(x, y)})`);
      for (let y = 2; y < shot.height - 2; y += 4)
        for (const x of [2, shot.width - 3]) assert.ok(isSky(shot.at(x, y)), `${viewport.width}: the landscape meets the picture's edge at ${x}, ${y} (${shot.at(x, y)})`);
      // Land and sea, not the block's side, fill most of what is not sky.
      const counts = { top: 0, side: 0 };
      for (let y = 0; y < shot.height; y += 3)
        for (let x = 0; x < shot.width; x += 3) {
          const pixel = shot.at(x, y);
          if (isSky(pixel)) continue;
          if (isSide(pixel)) ++counts.side; else ++counts.top;
        }
      assert.ok(counts.side < (counts.side + counts.top) / 3, `${viewport.width}: ${JSON.stringify(counts)}`);
      assert.ok(down >= 45 && down < 80, `the camera looks down at ${down.toFixed(1)} degrees`);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  // What the page shows, as boxes {what, x, y, width, height, right, bottom}: the picture
  // (#screen, or #scene in the 3D view) and the size it is drawn at, the status line and its
  // parts, the panels shown (the controls, the help), the sun's sliders (or null), and every
  // control shown with the index of the panel it sits in (-1 for none).
  const layoutOf = (page) => page.evaluate(() => {
    const boxOf = (e, what = e.id) => {
      const r = e.getBoundingClientRect();
      return { what, x: r.x, y: r.y, width: r.width, height: r.height, right: r.right, bottom: r.bottom };
    };
    const shown = (e) => e.checkVisibility();
    const picture = document.getElementById(window.landview.shownView() === '3d' ? 'scene' : 'screen');
    const panels = [document.querySelector('header'), document.getElementById('help')].filter(shown);
    const line = document.getElementById('line');
    const sun = document.getElementById('sun');
    return {
      picture: boxOf(picture), buffer: { width: picture.width, height: picture.height },
      line: { ...boxOf(line), scrollWidth: line.scrollWidth, clientWidth: line.clientWidth },
      lineParts: [...line.querySelectorAll('*')].filter(shown).map((e) => boxOf(e, e.outerHTML.slice(0, 60))),
      panels: panels.map((e) => boxOf(e)),
      sun: shown(sun) ? boxOf(sun) : null,
      controls: [...document.querySelectorAll('button, input:not([type=file]), select, summary, label, progress')].filter(shown)
        .map((e) => ({ ...boxOf(e, e.outerHTML.slice(0, 60)), panel: panels.findIndex((p) => p.contains(e)) })),
    };
  });
  const apart = (a, b) => a.x + a.width <= b.x + 0.5 || b.x + b.width <= a.x + 0.5 || a.y + a.height <= b.y + 0.5 || b.y + b.height <= a.y + 0.5;
  const within = (a, b) => a.x >= b.x - 0.5 && a.y >= b.y - 0.5 && a.x + a.width <= b.x + b.width + 0.5 && a.y + a.height <= b.y + b.height + 0.5;

  // Every control and part of the status line on the screen and clear of the picture; a
  // control in the panel within the panel's width (the panel scrolls up and down).
  function assertClear(shown, screen, state) {
    const { picture, line, lineParts, panels, controls } = shown;
    assert.ok(within(picture, screen), `${state}: the picture is on the screen`);
    assert.ok(line.scrollWidth <= line.clientWidth, `${state}: the status line is cut (${line.scrollWidth} > ${line.clientWidth})`);
    for (const part of [line, ...lineParts, ...panels]) {
      assert.ok(within(part, screen), `${state}: ${part.what} off the screen`);
      assert.ok(apart(part, picture), `${state}: ${part.what} meets the picture`);
    }
    for (const c of controls) {
      if (c.panel < 0) {
        assert.ok(within(c, screen), `${state}: ${c.what} off the screen`);
        assert.ok(apart(c, picture), `${state}: ${c.what} meets the picture`);
      } else {
        const panel = panels[c.panel];
        assert.ok(c.x >= panel.x - 0.5 && c.x + c.width <= panel.x + panel.width + 0.5, `${state}: ${c.what} sticks out of the panel`);
      }
    }
  }

  test('on a phone the picture fills the screen, the controls fold into a panel, and the status while eroding is never cut', async () => {
    const layouts = [
      { name: 'upright', width: 390, height: 844, fly: (box) => assert.equal(Math.round(box.width), 390) },
      { name: 'sideways', width: 844, height: 390, fly: (box) => assert.equal(Math.round(box.height), 360) },
    ];
    for (const layout of layouts) {
      const screen = { x: 0, y: 0, width: layout.width, height: layout.height };
      const context = await browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: layout.width, height: layout.height } });
      const { page, problems } = await openPage('?seed=5&i=7', { context });
      let shown = await layoutOf(page);
      layout.fly(shown.picture);
      assert.deepEqual(shown.panels, [], `${layout.name}: the panel starts folded`);
      const buttonsShown = () => shown.controls.filter((c) => /^<button/.test(c.what))
        .map((c) => c.what.replace(/^<button id="([^"]*)".*|^<button data-code="([^"]*)".*/, '$1$2'));
      const touchPad = ['ArrowLeft', 'ArrowUp', 'ArrowRight', 'Space', 'ArrowDown', 'Numpad5'];
      assert.deepEqual(buttonsShown(), ['panel-button', ...touchPad], `${layout.name}: the buttons shown with the panel folded`);
      assertClear(shown, screen, `${layout.name}, fly-over`);
      const words = await page.$$eval('#touch button', (buttons) => buttons.map((b) => b.textContent));
      assert.deepEqual(words, ['◀turn left', '▲faster', '▶turn right', '≈water', '▼slower', '■straight']);

      await page.tap('#panel-button');
      assert.equal(await page.getAttribute('#panel-button', 'aria-expanded'), 'true');
      shown = await layoutOf(page);
      assert.ok(shown.controls.filter((c) => c.panel >= 0).length >= 10, `${layout.name}: the panel shows the controls`);
      assertClear(shown, screen, `${layout.name}, the panel open`);
      await page.tap('#panel-button');

      // A long erosion, which asks whether to go on: the status line at its longest.
      page.evaluate(() => window.landview.erode({ steps: 1000000 })).catch(() => {});
      await page.waitForSelector('#eroding.asking', { timeout: 20000 });
      shown = await layoutOf(page);
      assert.deepEqual(buttonsShown(), ['erosion-go-on', 'erosion-cancel', 'panel-button', ...touchPad], `${layout.name}: the buttons shown while eroding`);
      assertClear(shown, screen, `${layout.name}, fly-over while eroding`);

      // The 3D view takes the whole room below the status line but for the sun's sliders,
      // drawn at its size.
      await show3d(page);
      shown = await layoutOf(page);
      const { picture, line, sun, buffer } = shown;
      assert.ok(sun && apart(sun, picture) && within(sun, screen), `${layout.name}: the sun's sliders stay off the landscape`);
      const room = Math.round(layout.width * (layout.height - line.bottom));
      assert.equal(Math.round(picture.width * picture.height + sun.width * sun.height), room, `${layout.name}: the 3D view and the sun fill the screen`);
      assert.ok(picture.width * picture.height > 0.8 * room, `${layout.name}: the 3D view takes most of it`);
      assert.deepEqual(buffer, { width: Math.round(picture.width), height: Math.round(picture.height) }, `${layout.name}: drawn at its size`);
      assertClear(shown, screen, `${layout.name}, 3D view`);

      await page.tap('#erosion-cancel');
      await page.waitForSelector('#eroding', { state: 'hidden' });
      assertClear(await layoutOf(page), screen, `${layout.name}, cancelled`);
      assert.deepEqual(problems, []);
      await context.close();
    }
  });

  test('unlike a phone, a wide screen shows every control at once, with no Controls button', async () => {
    const { page, problems } = await openPage('', { viewport: { width: 1280, height: 800 } });
    const shown = await layoutOf(page);
    assert.equal(await page.isVisible('#panel-button'), false);
    assert.deepEqual(shown.panels.map((p) => p.what), ['controls', 'help']);
    assertClear(shown, { x: 0, y: 0, width: 1280, height: 800 }, 'wide');
    assert.deepEqual(problems, []);
    await page.close();
  });
});
