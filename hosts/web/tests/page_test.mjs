// The browser page in headless Chromium, checked against the real programs: its frames
// against landview-capture's, its new landscapes against landgen's include files.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchChromium, missingBrowserTools, serveFolder, webFolder } from './browser.mjs';

const Folder = webFolder();
const LandgenBin = process.env.LANDGEN_BIN;
const CaptureBin = process.env.LANDVIEW_CAPTURE_BIN;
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

// LANDGEN_SEED=seed landgen -t1 -vvariance: its map, a Buffer.
async function landgenMap(seed, variance) {
  const out = join(scratch, `seed${seed}.inc`);
  await new Promise((resolve, reject) => {
    execFile(LandgenBin, ['-t1', `-v${variance}`, `-n${out}`],
             { env: { ...process.env, LANDGEN_SEED: String(seed) } },
             (error) => (error ? reject(error) : resolve()));
  });
  return Buffer.from(includeValues(readFileSync(out, 'latin1')));
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// A page of the built site, with every console error, page error and request collected.
async function openPage(query = '', { origin = server.origin } = {}) {
  const page = await browser.newPage({ viewport: { width: 800, height: 640 } });
  const problems = [];
  const requests = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(`${origin}/landview.html${query}`);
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

// "New landscape" as a user works it: type, click.
async function grow(page, seed, variance) {
  await page.fill('#seed', String(seed));
  await page.fill('#variance', variance);
  await page.click('#grow button[type=submit]');
  return page.textContent('#fault');
}

// The same form, filled and sent in one call (many landscapes in a short test).
function growQuickly(page, seed, variance) {
  return page.evaluate(([s, v]) => {
    document.getElementById('seed').value = s;
    document.getElementById('variance').value = v;
    document.getElementById('grow').requestSubmit();
    return document.getElementById('fault').textContent;
  }, [String(seed), variance]);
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
    assert.deepEqual(requests.filter((u) => !u.startsWith(server.origin)), []);
    assert.ok((await mapOf(page)).equals(shippedMap()), 'the shipped map by default');
    await page.close();
  });

  test('opened straight from the disk it flies as well', async () => {
    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(e.message));
    await page.goto(pathToFileURL(join(Folder, 'landview.html')).href);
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
    await page.goto(`${server.origin}/landview.html`);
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
        document.getElementById('seed').value = String(seed);
        document.getElementById('variance').value = variance;
        document.getElementById('grow').requestSubmit();
        const fault = document.getElementById('fault').textContent;
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', window.landview.map()));
        digests.push(fault || Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join(''));
      }
      return digests;
    }, cases);
    assert.deepEqual(grown, await expected);
    const search = await page.evaluate(() => location.search);
    assert.equal(search, `?seed=123&variance=1.01`);
    const again = await openPage(search);
    assert.ok((await mapOf(again.page)).equals(await landgenMap(123, '1.01')));
    await again.page.close();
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
      assert.match(await growQuickly(page, 5, variance), message, `-v${variance}`);
      assert.ok((await mapOf(page)).equals(shipped), `-v${variance} keeps the map`);
    }
    assert.match(await grow(page, 65536, '2.00'), /seed must be a whole number from 0 to 65535/);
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
});
