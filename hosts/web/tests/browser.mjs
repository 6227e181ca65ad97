// The page in a real browser, for the tests and the benchmark: build/web served from
// 127.0.0.1 on a free port by a small static server of our own, and Debian's Chromium
// (found on PATH) driven headless by playwright-core.
import { createServer } from 'node:http';
import { accessSync, constants, readFileSync, statSync } from 'node:fs';
import { delimiter, extname, join, normalize } from 'node:path';

const ContentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.png': 'image/png',
};

// Serves the files of folder (GET only, nothing outside it). Gives { origin, close }.
export async function serveFolder(folder) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(folder, path);
    let ok = request.method === 'GET' && file.startsWith(folder) && !path.includes('..');
    try {
      ok = ok && statSync(file).isFile();
    } catch {
      ok = false;
    }
    if (!ok) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': ContentTypes[extname(file)] || 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The chromium program on PATH (Debian's /usr/bin/chromium).
export function findChromium() {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    const candidate = join(dir, 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  throw new Error('chromium not found on PATH (scripts/install-deps.sh installs it)');
}

// Why the browser cannot be driven here ('' when it can): playwright-core (npm) or
// chromium (Debian) missing; scripts/install-deps.sh installs both.
export async function missingBrowserTools() {
  try {
    await import('playwright-core');
    findChromium();
    return '';
  } catch (error) {
    return `${error.message} (scripts/install-deps.sh installs playwright-core and chromium)`;
  }
}

// Headless Chromium; its sandbox needs a user other than root, so as root it runs without.
// WebGL 2 (the 3D view) through ANGLE on SwiftShader, the CPU renderer Chromium brings: named
// outright, since Chromium otherwise reads every WebGL picture back for its software
// compositor and warns on the console of each.
export async function launchChromium() {
  const { chromium } = await import('playwright-core');
  const args = ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: findChromium(), headless: true, args });
}

// How long a page may take to load (ms): the page is one 6 MB script, and a machine busy
// with other builds and browsers can take over Playwright's 30 s to load it.
export const PageLoadTimeout = 120000;

// The folder of the built page: LANDVIEW_WEB_DIR, set by the test's registration.
export function webFolder() {
  const folder = process.env.LANDVIEW_WEB_DIR;
  if (!folder) throw new Error('LANDVIEW_WEB_DIR is not set');
  statSync(join(folder, 'landview.html'));
  return normalize(folder);
}
