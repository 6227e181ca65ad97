// The page's downloads and erosion: every file landexport writes, made by landexport's own
// code in a worker of its own (studio_worker.js), from the very file landexport would read
// for the landscape flown; the erosion of that landscape with landexport's --erode and its
// options (its fields made from landexport's table of options), shown in the fly-over and undone step by
// step, made once and kept by the worker for the downloads after it, with a bar, the time
// left and Cancel, the landscape shown as it stands while it erodes (the fly-over's map and
// the 3D view, about once a second); the downloads with a bar of landexport's steps; full
// grids opened from PNG height maps (their samples decoded by the native viewer's reader in
// landgen's worker). An ES module: the page's code attaches it
// once it runs (attach(page)), and tells it each time the landscape flown changes.
import { exporter as exporterParts } from 'landview:parts';
import { startWorker as startCalls } from './worker_calls.mjs';
import { Downloads, Options, OutputFormats } from 'landexport:tables';

// The studio's state, all of it here.
let page = null;          // the page's hooks (attach)
let worker = null;        // landexport's worker's calls (worker_calls.mjs), once started
let erosionsBefore = 0;   // the erosions run by workers let go (Cancel)
let erosionsNow = 0;      // those of the worker running
// The workers an erosion runs on: landexport's and its helpers, one per core the browser
// gives, at most 8 (the bits are the same on any count).
const MostErosionWorkers = 8;
let erosionWorkers = Math.max(1, Math.min(MostErosionWorkers, navigator.hardwareConcurrency || 1));
// landexport's erosion options from its table of options, by the names the address takes
// them: [{name, text, default}]; shown once the worker runs.
let erosionFields = [];
// What is known of the landscape flown: its input for landexport (once made), the grid as
// read, and the erosions made on it, the last one shown.
let land = null;       // {shown, ready, base, steps: [{args, side, heights, map, look}], baseMap, baseStatus, live}
let holds = null;      // the landscape whose input the worker holds
let work = Promise.resolve();  // the studio's runs, one after another

// The download list's groups, as landexport's table of formats sorts them: the kind of the
// file the download is, or of the one it describes; the engines' presets and the erosion's
// maps apart.
const DownloadGroups = ['Meshes', 'Height maps', 'Pictures and maps', 'For an engine or Blender', 'After an erosion'];
const kindOf = (test) => (OutputFormats.find(test) || {}).kind;
function downloadGroup(d) {
  if (d.eroded) return 'After an erosion';
  if (d.args[0] === '--for') return 'For an engine or Blender';
  let kind = kindOf((f) => f.name === d.format);
  if (kind !== 'mesh' && kind !== 'height map' && d.outputs.length > 0) {  // a description: the kind it describes
    kind = kindOf((f) => f.extensions.some((e) => d.outputs[0].endsWith(e))) || kind;
  }
  return kind === 'mesh' ? 'Meshes' : kind === 'height map' ? 'Height maps' : 'Pictures and maps';
}
// The names of the erosion's options.
const erosionNames = () => erosionFields.map((f) => f.name);
// The field's label: the option's name without erode-, unless that reads badly in the
// "erosion" section.
const FieldLabels = { 'erode-erosion': 'wear rate', 'erode-deposition': 'deposition rate' };
const labelOf = (name) => FieldLabels[name] || name.replace(/^erode-/, '');

// Options the download's box does not take, since the page sets them elsewhere, each with
// where to go instead.
const OptionsSetElsewhere = [
  [/^--(erode|erode-.*|erosion-maps|verbose)$/, 'set the erosion in its fields and press Erode'],
  [/^--for$/, 'choose land_unreal.png, land_unity.raw, land_godot.exr or land_blender.glb in the Download list'],
  [/^--(preview|weights|splat|normals)$/, 'choose that map in the Download list'],
  [/^--tiles$/, 'the page saves one file at a time; the command line writes tiles'],
  [/^--(help|version)$/, 'this page is its help'],
];

// Why the download options cannot be used ('' when they can), in the page's words.
function refusalOfOptions(options) {
  for (const option of options) {
    const name = option.replace(/=.*/, '');
    const rule = OptionsSetElsewhere.find(([pattern]) => pattern.test(name));
    if (rule) return 'options: ' + name + ' is not for this box: ' + rule[1] + '.';
  }
  return '';
}

// landexport's message in the page's words: without the program's name, its usage lines
// and its pointer to --help.
function pageWords(message) {
  const lines = String(message).split('\n').map((l) => l.trim())
    .filter((l) => l !== '' && !/^usage:/.test(l) && !/^landexport \[/.test(l) && !/^Try 'landexport --help'/.test(l));
  return lines.map((l) => l.replace(/^landexport: /, '')).join(' ');
}

// What the options that shape some downloads only do, in the page's words.
const OptionDoes = {
  '--simplify': 'it thins the meshes\' triangles',
  '--center': 'it moves the meshes to the origin',
  '--height-scale': 'it scales the meshes\' heights',
  '--base': 'it sets the STL\'s base',
  '--pad': 'it adds a row and a column to the height maps and pictures',
  '--crs': 'it places the height maps on the earth',
  '--origin': 'it places the height maps on the earth',
  '--texture': 'it lays the preview on the meshes',
  '--normals-directx': 'it turns the normal map\'s green south',
  '--normals-16': 'it gives the normal map 16 bits a channel',
};

// The downloads whose files landexport's words name, by extension (".stl") or by the
// option that writes them ("--preview"); the engines' files and the descriptions aside.
function downloadsNamed(words) {
  const said = new Set(words.split(/[\s(),:]+/));
  const ofFormat = (d) => OutputFormats.find((f) => f.name === d.format) || { extensions: [] };
  return Downloads.filter((d) => d.args[0] !== '--for' && ((said.has(d.format) && d.format.startsWith('--')) ||
    ofFormat(d).extensions.some((e) => d.name.endsWith(e) && said.has(e)))).map((d) => d.name);
}

// landexport's refusal of an option that has no effect on the download chosen ("--base
// needs an .stl output") in the page's words: what the option does and the downloads it
// does it on; '' for any other refusal.
function effectWords(message, chosen, options) {
  const line = pageWords(message);
  const already = /^(--[a-z0-9-]+) has no effect with --for [a-z]+, (which .*)$/.exec(line);
  if (already) return 'options: ' + already[1] + ' has no effect on ' + chosen + ', ' + already[2];
  const said = /^(--[a-z0-9-]+)(?: and (--[a-z0-9-]+))? needs? (.*)$/.exec(line);
  if (!said) return '';
  const name = said[2] && options.includes(said[2]) && !options.includes(said[1]) ? said[2] : said[1];
  const named = downloadsNamed(said[3]);
  if (named.length === 0 || named.includes(chosen)) return '';
  return 'options: ' + name + ' has no effect on ' + chosen + ': ' + (OptionDoes[name] || 'it needs ' + said[3]) +
    ' (' + named.join(', ') + ')';
}

// A refusal of an erosion option ("--erode-steps needs a whole number from 1 to 1000000,
// not '10.5'") as its field's: the field's name and the range.
function fieldWords(message) {
  const said = /^(?:landexport: )?--(erode-[a-z-]+) needs (.*)$/.exec(String(message).trim().split('\n')[0]);
  return said ? { name: said[1], text: labelOf(said[1]) + ': ' + said[2] } : null;
}


function startWorker() {
  if (!worker) {
    worker = startCalls({
      source: exporterParts.source, start: { kind: 'start', helper: exporterParts.helper }, notes: ['progress'],
      failure: 'landexport\'s worker could not start',
      heard: (message) => { if (message.erosions !== undefined) erosionsNow = message.erosions; },
    });
    worker.started.then(() => { if (erosionFields.length === 0) showErosionFields(tableFields()); }, () => {});
  }
  return worker.started;
}

// Lets the worker go (Cancel): what it was asked is answered {cancelled: true}; the next
// ask starts another, which holds no input yet.
function stopWorker() {
  if (!worker) return;
  worker.stop();
  worker = null;
  holds = null;
  erosionsBefore += erosionsNow;
  erosionsNow = 0;
}

// progress(note) hears the worker's notes ({done, total}, and more: studio_worker.js).
async function ask(message, transfer = [], progress = () => {}) {
  await startWorker();
  return worker.ask(message, { transfer, hear: progress });
}

// Runs run after the studio's runs before it.
function inTurn(run) {
  const next = work.then(run);
  work = next.catch(() => {});
  return next;
}

// A file name landexport takes as its input's (the .json descriptions name it), never one
// a download writes beside it (an opened land.r16 would be written over by its download).
function inputName(name, fallback) {
  const plain = /^[^/\\-][^/\\]*$/.test(name) && name !== '.' && name !== '..' ? name : fallback;
  const written = Downloads.some((d) => d.name === plain || d.outputs.includes(plain)) || plain === 'heights.f32';
  return written ? 'opened_' + plain : plain;
}

// The page's grid of a full height map opened from a PNG: one unit between points, the
// heights the PNG's samples scaled to its HeightRange (landexport's) or the samples
// themselves; the picture's top row north, the grid's last.
function gridOfImage(image, range) {
  const { width, height, samples } = image;
  if (width !== height) throw new Error('a full grid needs a square height map, not ' + width + ' x ' + height);
  if (width < 2) throw new Error('a full grid needs at least 2 x 2 points');
  const n = width;
  const top = image.depth === 16 ? 65535 : 255;
  const parts = ['landgen grid ' + n + ' 0\n'];
  const unit = [];
  for (let i = 0; i < n; ++i) unit.push(i.toFixed(6));
  const axis = unit.join('\n') + '\n';
  parts.push(axis, axis);
  for (let y = 0; y < n; ++y) {
    const row = new Array(n);
    const source = (n - 1 - y) * n;
    for (let x = 0; x < n; ++x) {
      const v = samples[source + x];
      row[x] = (range ? range[0] + (v / top) * (range[1] - range[0]) : v).toFixed(6);
    }
    parts.push(row.join('\n') + '\n');
  }
  return new Uint8Array(new TextEncoder().encode(parts.join('')));
}

// The text chunk HeightRange ("zmin zmax") of a PNG landexport wrote, or null.
function heightRangeOf(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 8; at + 12 <= bytes.length;) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    if (type === 'tEXt') {
      const text = new TextDecoder('latin1').decode(bytes.subarray(at + 8, at + 8 + length));
      const [key, value] = text.split('\0');
      const numbers = key === 'HeightRange' && value ? value.trim().split(/\s+/).map(Number) : [];
      if (numbers.length === 2 && numbers.every(Number.isFinite) && numbers[1] >= numbers[0]) return { numbers, text: value.trim() };
    }
    if (type === 'IEND') break;
    at += 12 + length;
  }
  return null;
}

// Why a PNG height map cannot be a landscape's grid ('' when it can): a HeightRange beyond
// the heights a grid holds (32-bit floats) would give it infinite heights.
const MostHeight = 3.4028234663852886e38;
function refusalOfImage(bytes) {
  const range = heightRangeOf(bytes);
  if (range && range.numbers.some((v) => Math.abs(v) > MostHeight)) {
    return 'its HeightRange ' + range.text + ' goes beyond the heights a landscape holds (±3.4e38): ' +
           'open a height map whose range stays within them';
  }
  return '';
}

// The input landexport reads for the landscape flown: a grown scene's numbers (the page's
// grid), a grown map file's FRACTAL.INC, an opened include file's own bytes, or an opened
// PNG's full grid.
async function inputOf(shown) {
  if (shown.kind === 'grown') {
    if (Number(shown.settings.t) === 1) return { name: 'FRACTAL.INC', bytes: await page.landgenFile('FRACTAL.INC') };
    const bytes = await page.sceneNumbers();
    if (page.shown() !== shown) throw new Error('another landscape was grown meanwhile');
    return { name: 'FRACTAL.ASC', bytes };
  }
  if (shown.kind === 'opened' && shown.file) {
    const bytes = new Uint8Array(await shown.file.arrayBuffer());
    if (page.hasPngSignature(bytes)) {
      const refusal = refusalOfImage(bytes);
      if (refusal) throw new Error(shown.file.name + ': ' + refusal);
      const range = heightRangeOf(bytes);
      return { name: 'FRACTAL.ASC', bytes: gridOfImage(await page.pngSamples(bytes), range && range.numbers) };
    }
    return { name: inputName(shown.file.name, 'FRACTAL.INC'), bytes };
  }
  if (shown.kind === 'opened') throw new Error('Open the file again (Open map…) to download or erode it: the page kept only its map.');
  throw new Error('The built-in map has no landscape to download or erode: grow one (Grow) or open one (Open map…).');
}

// The landscape flown, with its input held by the worker and its grid read.
function current() {
  const shown = page.shown();
  if (land && land.shown === shown) return land;
  land = { shown, ready: null, base: null, steps: [] };
  const mine = land;
  land.ready = inTurn(async () => {
    // A landscape flown no more by its turn is passed over.
    if (page.shown() !== shown) throw new Error('another landscape flies now');
    await holdInput(mine);
    const answer = await ask({ kind: 'grid', erode: false, args: [] });
    if (answer.fault) throw new Error(pageWords(answer.fault));
    mine.base = { args: null, side: answer.side, heights: answer.heights, map: null };
    if (land === mine) announceGrid();
  });
  land.ready.catch(() => {});
  return land;
}

// The worker holds l's input (again, after a Cancel let the worker go).
async function holdInput(l) {
  if (holds === l) return;
  const input = await inputOf(l.shown);
  const answer = await ask({ kind: 'input', name: input.name, bytes: input.bytes }, [input.bytes.buffer]);
  if (answer.cancelled) throw new Error('The erosion was cancelled.');
  holds = l;
}

function shownStep(l) { return l.steps.length ? l.steps[l.steps.length - 1] : l.base; }

// The landscape flown has changed (grown, opened, Back or Forward).
function landscapeChanged() {
  land = null;
  const said = document.getElementById('download-said');
  if (said) said.textContent = '';  // the lines of a download of the landscape before
  announceGrid();
  if (page.shown().kind !== 'built-in') current();
}

function announceGrid() { window.dispatchEvent(new CustomEvent('landview-grid')); }

// The heights shown, or null while they are not known (or for the built-in map).
function grid() {
  if (!land || land.shown !== page.shown()) return null;
  const step = shownStep(land);
  return step ? step.heights : null;
}

// The erosion shown, for the 3D view: {side, heights, materials, stepX, stepY}, or null
// when the landscape is shown as grown or opened; while an erosion runs, its grid as it
// stands.
function erodedGrid() {
  if (!land || land.shown !== page.shown()) return null;
  if (land.live) return { side: land.live.side, heights: land.live.heights, ...land.live.look };
  const step = shownStep(land);
  if (!step || !step.args || !step.look) return null;
  return { side: step.side, heights: step.heights, ...step.look };
}

async function gridSoon() {
  const l = current();
  await l.ready;
  await work;
  return shownStep(l).heights;
}

// Erosion options from a script or the address, as landexport's arguments: {'erode-steps':
// 40} or {steps: 40}; values as landexport reads their text.
function erosionArgs(options) {
  const args = [];
  for (const [key, value] of Object.entries(options || {})) {
    const name = key.startsWith('erode-') ? key : 'erode-' + key;
    if (!erosionNames().includes(name)) throw new Error('no erosion option ' + JSON.stringify(key) + ' (' + erosionNames().join(', ') + ')');
    if (value === undefined || value === '') continue;
    args.push('--' + name, String(value));
  }
  return args;
}

// The erosion's bar beside the status: what it does, the time left, a question when it
// would take long, and Cancel.
const bar = document.createElement('span');
bar.id = 'eroding';
bar.innerHTML = '<span id="eroding-text">Eroding…</span><progress max="1" value="0"></progress>' +
  '<span id="erosion-question"></span><button id="erosion-go-on" type="button">Go on</button>' +
  '<button id="erosion-cancel" type="button" title="Stop the erosion: the landscape before it flies on">Cancel</button>';
const barProgress = bar.querySelector('progress');
const barText = bar.querySelector('#eroding-text');
const barQuestion = bar.querySelector('#erosion-question');
// An erosion that the first steps' pace says would take longer than this is asked about.
const AskAboveSeconds = 120;

function aboutTime(seconds) {
  return 'about ' + (seconds < 90 ? Math.max(1, Math.round(seconds)) + ' s' : Math.round(seconds / 60) + ' min');
}

// The bar of one erosion: told each step done, it shows the time left from the pace so
// far, and once asks whether to go on when that pace says more than AskAboveSeconds.
function showErosionBar() {
  let first = null;  // {at, done}: the first step told
  let asked = false;
  bar.classList.add('shown');
  bar.classList.remove('asking');
  barProgress.value = 0;
  barText.textContent = 'Eroding…';
  return {
    tell({ done, total }) {
      barProgress.value = done / total;
      const now = performance.now();
      if (first === null) { first = { at: now, done }; return; }
      if (done <= first.done || now - first.at < 1000) return;
      const left = ((now - first.at) / (done - first.done)) * (total - done) / 1000;
      barText.textContent = 'Eroding… ' + aboutTime(left) + ' left';
      if (!asked && left > AskAboveSeconds) {
        asked = true;
        barQuestion.textContent = 'This erosion would take ' + aboutTime(left) + ' more: go on?';
        bar.classList.add('asking');
      }
    },
    hide() { bar.classList.remove('shown', 'asking'); },
  };
}

// The bar of one download: landexport's step under way ("Writing land.glb…") and its share
// done where the step counts its units (a moving bar where it does not); no Cancel.
function showSavingBar(name) {
  bar.classList.add('shown', 'saving');
  bar.classList.remove('asking');
  barProgress.removeAttribute('value');
  barText.textContent = 'Making ' + name + '…';
  return {
    tell({ step, done, total }) {
      if (step !== undefined) barText.textContent = step.charAt(0).toUpperCase() + step.slice(1) + '…';
      if (total > 0) barProgress.value = step !== undefined ? 0 : done / total;
      else barProgress.removeAttribute('value');
    },
    hide() { bar.classList.remove('shown', 'saving'); },
  };
}

// What an erosion's settings are, in the fields' words ("steps 12, talus 1.5"), or
// landexport's defaults.
function erosionWords(args) {
  const words = [];
  for (let i = 0; i < args.length; i += 2) words.push(args[i].replace(/^--erode-/, '') + ' ' + args[i + 1]);
  return words.length ? words.join(', ') : 'the default settings';
}

// Erodes the landscape flown as grown or opened, with the options; shows the result and
// keeps what was shown before for undo. Cancel ends it with the landscape before it.
async function erode(options) {
  await startWorker();  // the options' names come with it
  const args = erosionArgs(options);
  const l = current();
  return inTurn(async () => {
    await l.ready;
    await holdInput(l);
    if (!l.baseMap) l.baseMap = page.currentMap();
    if (l.baseStatus === undefined) l.baseStatus = page.statusText();
    const shownBar = showErosionBar();
    const answer = await ask({ kind: 'grid', erode: true, args, workers: erosionWorkers }, [], (note) => {
      shownBar.tell(note);
      if (note.heights) showLive(l, note);
    });
    shownBar.hide();
    const wasLive = Boolean(l.live);
    l.live = null;
    if (answer.cancelled) {
      const said = 'The erosion was cancelled: the landscape before it flies on.';
      if (land === l && wasLive) showBefore(l);
      if (land === l) page.showStatus(said);
      throw new Error(said);
    }
    if (answer.fault && land === l && wasLive) showBefore(l);
    if (answer.fault) {
      const field = fieldWords(answer.fault);
      if (field) markField(field.name, true);
      const said = field ? field.text : pageWords(answer.fault);
      page.showFault(said);
      throw new Error(said);
    }
    for (const f of erosionFields) markField(f.name, false);
    l.steps.push({ args, side: answer.side, heights: answer.heights, map: answer.map, look: answer.look });
    if (land === l) {
      page.useMap(answer.map);
      page.showFault('');
      showStepStatus(l);
      noteAddress(args);
      announceGrid();
    }
  });
}

// The erosion's grid as it stands, shown in the fly-over and the 3D view.
function showLive(l, { side, heights, map, look }) {
  l.live = { side, heights, map, look };
  if (land !== l) return;
  page.useMap(map);
  announceGrid();
}

// The landscape shown before the erosion, as it was.
function showBefore(l) {
  page.useMap(shownStep(l).map || l.baseMap);
  announceGrid();
}

// Sets the workers of the erosions from now on (1 to MostErosionWorkers); gives the count.
function useErosionWorkers(count) {
  if (count !== undefined) erosionWorkers = Math.max(1, Math.min(MostErosionWorkers, Math.floor(Number(count)) || 1));
  return erosionWorkers;
}

// Stops the erosion under way (the worker let go); false when none runs.
function cancel() {
  if (!bar.classList.contains('shown') || bar.classList.contains('saving')) return false;
  stopWorker();
  return true;
}

// The status line says what is shown: the landscape, eroded and how.
function showStepStatus(l) {
  const step = shownStep(l);
  page.showStatus(step.args ? l.baseStatus + ', eroded (' + erosionWords(step.args) + ')' : l.baseStatus);
}

// Back to what was shown before the last erosion; the landscape as grown or opened once
// every erosion is undone.
function undo() {
  const l = current();
  return inTurn(async () => {
    if (l.steps.length === 0) throw new Error('There is nothing to undo: the landscape is as grown or opened.');
    l.steps.pop();
    if (land !== l) return;
    const step = shownStep(l);
    page.useMap(step.map || l.baseMap);
    showStepStatus(l);
    noteAddress(step.args);
    announceGrid();
  });
}

// The download chosen and its options as the address keeps them, none at its default:
// ['download=land.obj', 'options=--simplify%200.2'].
function downloadQuery() {
  const chosen = document.getElementById('download-name'), typed = document.getElementById('export-options');
  const parts = [];
  if (chosen && chosen.value !== Downloads[0].name) parts.push('download=' + encodeURIComponent(chosen.value));
  if (typed && typed.value.trim() !== '') parts.push('options=' + encodeURIComponent(typed.value.trim()));
  return parts;
}

// The address's parts but those named.
function queryWithout(names) {
  return location.search.replace(/^\?/, '').split('&').filter((part) => part !== '' && !names(part.split('=')[0]));
}

// The address keeps the download chosen and its options, so a reload or a link gives them
// back.
function noteDownloadAddress() {
  const query = [...queryWithout((name) => name === 'download' || name === 'options'), ...downloadQuery()];
  history.replaceState(history.state, '', location.pathname + (query.length ? '?' + query.join('&') : '') + location.hash);
}

// The download and options an address names (query as the page read it): a name the page
// does not offer is left at the list's first.
function takeDownloadAddress(query) {
  if (query.download !== undefined && Downloads.some((d) => d.name === query.download))
    document.getElementById('download-name').value = query.download;
  if (query.options !== undefined) document.getElementById('export-options').value = query.options;
}

// The address says erode=1 and the options of the erosion shown (none once undone); the
// history's entry keeps them, so Back and Forward erode again.
function noteAddress(args) {
  const query = queryWithout((name) => name === 'erode' || erosionNames().includes(name));
  if (args) {
    query.push('erode=1');
    for (let i = 0; i < args.length; i += 2) query.push(args[i].slice(2) + '=' + encodeURIComponent(args[i + 1]));
  }
  const state = { ...(history.state || {}), erosion: args || null };
  history.replaceState(state, '', location.pathname + (query.length ? '?' + query.join('&') : '') + location.hash);
}

// The erosion options of arguments (['--erode-steps', '12', ...]) by their names.
function optionsOfArgs(args) {
  const options = {};
  for (let i = 0; i < args.length; i += 2) options[args[i].slice(2)] = args[i + 1];
  return options;
}

// One download of the landscape shown (eroded as shown), made by landexport with extra
// options (['--simplify', '0.2'], ...) before its own: {bytes, said}, said the lines the
// command line prints (an engine's import numbers) in the page's words, one a line.
function make(name, options = []) {
  const entry = Downloads.find((d) => d.name === name);
  if (!entry) return Promise.reject(new Error('no download named ' + JSON.stringify(name) + ' (' + Downloads.map((d) => d.name).join(', ') + ')'));
  const refusal = refusalOfOptions(options.map(String));
  if (refusal) return Promise.reject(new Error(refusal));
  const l = current();
  return inTurn(async () => {
    await l.ready;
    await holdInput(l);
    const step = shownStep(l);
    if (entry.eroded && !step.args) throw new Error(name + ' is a map of an erosion: erode first (Erode)');
    const shownBar = showSavingBar(name);
    const answer = await ask({ kind: 'export', erosion: step.args, args: [...options.map(String), ...(entry.args || [])], outputs: entry.outputs, workers: erosionWorkers },
      [], shownBar.tell).finally(() => shownBar.hide());
    if (answer.cancelled) throw new Error('The worker was let go: save again.');
    if (answer.fault && answer.status === 2) throw new Error(effectWords(answer.fault, name, options.map(String)) || 'options: ' + pageWords(answer.fault));
    if (answer.fault) throw new Error(pageWords(answer.fault));
    if (!answer.files[name]) throw new Error('landexport wrote no ' + name + ' (it wrote ' + Object.keys(answer.files).join(', ') + ')');
    const said = answer.said.split('\n').filter((l) => l.trim() !== '').map((l) => l.replace(/^landexport: /, '')).join('\n');
    return { bytes: answer.files[name], said };
  });
}

// The bytes of one download (make).
function download(name, options = []) { return make(name, options).then((made) => made.bytes); }

// A field refused (true) or taken again (false).
function markField(id, refused) {
  const field = document.getElementById(id);
  if (!field) return;
  field.classList.toggle('refused', refused);
  if (refused) field.setAttribute('aria-invalid', 'true'); else field.removeAttribute('aria-invalid');
}

// The erosion's settings in landexport's table of options: each --erode-NAME option with a
// value, its help in one line and its default's words.
function tableFields() {
  return Options.filter((o) => o.name.startsWith('--erode-') && o.value !== '')
    .map((o) => ({ name: o.name.slice(2), text: o.help.join(' '), default: o.fallback }));
}

// The erosion's fields, one per option landexport has, each showing its default: the value
// itself when it is a number, its words when it depends on the landscape.
function showErosionFields(fields) {
  erosionFields = fields;
  const plain = (text) => /^[+-]?[0-9.]+(e[+-]?[0-9]+)?$/.test(text);
  const quote = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
  document.getElementById('erosion').innerHTML = '<summary>erosion</summary>' + fields.map((f) =>
    '<label title="' + quote(f.text) + '">' + labelOf(f.name) + ' <input id="' + f.name + '" type="text" autocomplete="off"' +
    (plain(f.default) ? ' value="' + quote(f.default) + '"' : ' class="wide" placeholder="' + quote(f.default) + '"') +
    '></label>').join(' ');
  for (const f of fields) document.getElementById(f.name).addEventListener('input', () => markField(f.name, false));
}

// The erosion's options from its fields: those that differ from their defaults.
function fieldOptions() {
  const options = {};
  for (const f of erosionFields) {
    const value = document.getElementById(f.name).value.trim();
    if (value !== f.default) options[f.name] = value;
  }
  return options;
}

// The fields show an erosion's options (those not named: their defaults).
function fillFields(options) {
  for (const f of erosionFields) {
    const field = document.getElementById(f.name);
    field.value = options[f.name] !== undefined ? options[f.name] : field.defaultValue;
    markField(f.name, false);
  }
}

function saveDownload(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes]));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// The controls: the downloads, the erosion's settings, Erode and Undo.
function addControls() {
  const style = document.createElement('style');
  style.textContent = '#studio { display: flex; flex-wrap: wrap; align-items: center; gap: 6px; }' +
    '#studio input[type=text] { width: 4.5em; } #studio #export-options { width: 10em; } #studio input.wide { width: 14em; }' +
    // The download list as wide as its widest entry: on a narrow screen it goes under its word.
    '#studio select { max-width: 100%; } #studio label, #studio .note { max-width: 100%; }' +
    '#studio #download-label { white-space: normal; }' +
    // What the command line prints for the download (an engine's import numbers), a line each.
    '#studio #download-said { flex-basis: 100%; white-space: pre-line; } #studio #download-said:empty { display: none; }' +
    // Sideways on a phone the controls are one column that scrolls, not a second column.
    '@media (orientation: landscape) and (max-height: 520px) { header { flex-wrap: nowrap; } header > * { flex-shrink: 0; } }' +
    '#eroding { display: none; align-items: center; gap: 6px; } #eroding.shown { display: inline-flex; }' +
    '#eroding #erosion-question, #eroding #erosion-go-on { display: none; }' +
    '#eroding.asking #erosion-question, #eroding.asking #erosion-go-on { display: inline; }' +
    '#eroding.saving #erosion-cancel { display: none; } #eroding progress { width: 120px; } #studio .note { color: #888; font-size: 12px; }';
  document.head.appendChild(style);
  const box = document.createElement('span');
  box.id = 'studio';
  const options = DownloadGroups.map((label) => '<optgroup label="' + label + '">' +
    Downloads.filter((d) => downloadGroup(d) === label).map((d) => '<option value="' + d.name + '">' + d.name + ' — ' + d.what + '</option>').join('') +
    '</optgroup>').join('');
  box.innerHTML =
    '<label id="download-label" title="Each file as landexport writes it for the landscape flown (eroded when it is shown eroded)">Download ' +
    '<select id="download-name">' + options + '</select></label>' +
    '<label title="landexport\'s options for the download, e.g. --simplify 0.2 --size 257 --pad --texture">options ' +
    '<input id="export-options" type="text" autocomplete="off" placeholder="none"></label>' +
    '<button id="download" type="button">Save</button>' +
    '<span id="download-said" class="note"></span>' +
    '<details id="erosion"><summary>erosion</summary></details>' +
    '<button id="erode" type="button" title="landexport --erode with these settings">Erode</button>' +
    '<button id="undo" type="button" title="Back to the landscape before the last erosion">Undo</button>';
  document.querySelector('header').appendChild(box);
  document.getElementById('line').prepend(bar);

  const optionsField = document.getElementById('export-options');
  optionsField.addEventListener('input', () => markField('export-options', false));
  optionsField.addEventListener('change', noteDownloadAddress);
  document.getElementById('download-name').addEventListener('change', noteDownloadAddress);
  document.getElementById('download').addEventListener('click', () => {
    const name = document.getElementById('download-name').value;
    const options = optionsField.value.trim().split(/\s+/).filter((w) => w !== '');
    const before = page.statusText();
    const said = document.getElementById('download-said');
    page.showStatus('Making ' + name + '…');
    page.showFault('');
    said.textContent = '';
    make(name, options).then((made) => {
      saveDownload(name, made.bytes);
      page.showStatus(name + ': ' + made.bytes.length.toLocaleString('en-US') + ' bytes');
      said.textContent = made.said;
    }, (error) => {
      page.showStatus(before);
      if (/^options: /.test(error.message)) markField('export-options', true);
      page.showFault(error.message);
    });
  });
  // The erosion's fields come with the worker (landexport's help): opening them starts it,
  // as any landscape grown or opened does; the page before that holds no worker.
  const erosionBox = document.getElementById('erosion');
  erosionBox.addEventListener('toggle', () => {
    if (erosionBox.open) startWorker().catch((error) => page.showFault(error.message));
  });
  document.getElementById('erode').addEventListener('click', () => {
    erode(fieldOptions()).catch((error) => page.showFault(error.message));
  });
  document.getElementById('erosion-cancel').addEventListener('click', () => cancel());
  document.getElementById('erosion-go-on').addEventListener('click', () => bar.classList.remove('asking'));
  document.getElementById('undo').addEventListener('click', () => undo().catch((error) => page.showFault(error.message)));
}

// The page's hooks: shown() (what flies), landgenFile(name), sceneNumbers(), useMap(bytes),
// currentMap(), showFault(text), showStatus(text), statusText(), hasPngSignature(bytes),
// pngSamples(bytes).
function attach(hooks) {
  page = hooks;
  addControls();
}

// The erosion an address asks for (erode=1 and the options by name), once its landscape flies.
function fromAddress(query) {
  if (query.erode !== '1') return Promise.resolve();
  return startWorker().then(() => {
    const options = {};
    for (const n of erosionNames()) if (query[n] !== undefined) options[n] = query[n];
    fillFields(options);
    return erode(options);
  });
}

// The erosion of a history entry (Back, Forward), once its landscape flies again.
function fromHistory(args) {
  if (!args) return Promise.resolve();
  const options = optionsOfArgs(args);
  fillFields(options);
  return erode(options);
}

export { attach, landscapeChanged, fromAddress, fromHistory, refusalOfImage, erodedGrid, downloadQuery, takeDownloadAddress };
export const calls = {
  download, erode, undo, grid, gridSoon, downloads: () => Downloads.map((d) => d.name),
  erosions: () => erosionsBefore + erosionsNow, cancel, erosionWorkers: useErosionWorkers,
};
