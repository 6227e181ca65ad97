// The page's limits on the map files it opens, in headless Chromium: an include file over
// the include reader's own 64 MiB, and a file named *.png that is not one, are refused
// before they are read (only the first bytes are, to tell a PNG); a PNG over 64 MiB is
// still read whole, and so is a landgen scene over 64 MiB (the worker's reader flies it, the
// downloads take its bytes).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

import { PageLoadTimeout, launchChromium, missingBrowserTools, serveFolder, webFolder } from './browser.mjs';
import { pngChunk } from './png_fixtures.mjs';

// Without the browser tools the tests are skipped, except in CI, where they must run.
const missing = await missingBrowserTools();
if (missing && process.env.CI) throw new Error(missing);
if (missing) console.log(`the browser tests are skipped: ${missing}`);

let server;
let browser;

before(async () => {
  if (missing) return;
  server = await serveFolder(webFolder());
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A 16 x 16 8-bit gray PNG of a slope.
function slopePng() {
  const rows = [];
  for (let y = 0; y < 16; ++y) rows.push(Buffer.from([0, ...Array.from({ length: 16 }, (_, x) => (x + y) * 8)]));
  const header = Buffer.alloc(13);
  header.writeUInt32BE(16, 0);
  header.writeUInt32BE(16, 4);
  header[8] = 8;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), pngChunk('IHDR', header),
                        pngChunk('IDAT', deflateSync(Buffer.concat(rows))), pngChunk('IEND', Buffer.alloc(0))]);
}

// The bytes of LANDGEN_SEED=8 landgen -i3: a scene of 8 x 8 points.
function smallScene() {
  const folder = mkdtempSync(join(tmpdir(), 'landview-limits-'));
  try {
    execFileSync(process.env.LANDGEN_BIN, ['-i3', `-n${join(folder, 'small.asc')}`], { env: { ...process.env, LANDGEN_SEED: '8' }, stdio: 'ignore' });
    return readFileSync(join(folder, 'small.asc'));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// A digest of the map flown.
const mapDigest = (page) => page.evaluate(() => {
  let digest = 2166136261;
  for (const v of window.landview.map()) digest = Math.imul(digest ^ v, 16777619) >>> 0;
  return digest;
});

describe('the page\'s file limits', { concurrency: 3, skip: missing || false }, () => {
  const cases = [
    { name: 'an .INC a little over 64 MiB is refused from its size, before it is read', file: 'BIG.INC',
      head: [], fault: 'BIG.INC: larger than 64 MiB: not a height-map include file', readWhole: false },
    { name: 'a file named .png over 64 MiB that is not a PNG is refused as such', file: 'FAKE.png',
      head: [], fault: 'FAKE.png: not a PNG image', readWhole: false },
    { name: 'a PNG over 64 MiB (a small image and bytes after its end) is read and flies', file: 'BIG.PNG',
      head: [...slopePng()], fault: '', readWhole: true },
    { name: 'a scene over 64 MiB (a small scene and blank lines after it) is not taken for an include file and flies',
      file: 'BIG.ASC', head: missing ? [] : [...smallScene()], padding: 10, fault: '', readWhole: true },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const page = await browser.newPage({ viewport: { width: 800, height: 640 } });
      const problems = [];
      page.on('pageerror', (e) => problems.push(e.message));
      await page.goto(`${server.origin}/landview.html`, { timeout: PageLoadTimeout });
      await page.evaluate(() => window.landview.ready);
      const shipped = await mapDigest(page);
      // Every read of a file's bytes is noted with its size.
      const reads = await page.evaluate(async ({ name, head, padding }) => {
        const sizes = [];
        const read = Blob.prototype.arrayBuffer;
        Blob.prototype.arrayBuffer = function () {
          sizes.push(this.size);
          return read.call(this);
        };
        window.mapReads = sizes;
        // 65 references to one mebibyte after the head: over 64 MiB without the memory of it.
        const mebibyte = new Blob([new Uint8Array(1024 * 1024).fill(padding)]);
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(head), ...Array(65).fill(mebibyte)], name));
        document.getElementById('view').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
        return sizes;
      }, { name: c.file, head: c.head, padding: c.padding || 0 });
      assert.ok(Array.isArray(reads));
      if (c.fault) {
        await page.waitForFunction(() => document.getElementById('fault').textContent !== '');
        assert.equal(await page.textContent('#fault'), c.fault);
        assert.equal(await mapDigest(page), shipped, 'the old map stays');
      } else {
        await page.waitForFunction((name) => document.getElementById('status').textContent === name, c.file);
        assert.equal(await page.textContent('#fault'), '');
        assert.notEqual(await mapDigest(page), shipped, 'the PNG flies');
      }
      const sizes = await page.evaluate(() => window.mapReads);
      const whole = c.head.length + 65 * 1024 * 1024;
      assert.equal(sizes.includes(whole), c.readWhole, `reads of ${sizes.join(', ')} bytes`);
      assert.ok(sizes.every((size) => size === whole || size <= 8), `reads of ${sizes.join(', ')} bytes`);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});
