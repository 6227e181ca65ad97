// The page's own code: the picture and the keys, landscapes grown in the worker, maps
// opened by the chooser or dropped, the address and the tab's history, the 3D view of the
// landscape flown (landview_3d.mjs, its mesh built by the worker), and window.landview for
// scripts (the tests among them). An ES module, the entry of the page's one script
// (make_page_script.mjs bundles it with the modules it imports).
import createLandviewModule, { grower as growerParts } from 'landview:parts';
import { createSceneView } from './landview_3d.mjs';
import * as studio from './studio_exports.mjs';
import { startWorker } from './worker_calls.mjs';

const canvas = document.getElementById('screen');
const context = canvas.getContext('2d');
const picture = context.createImageData(320, 200);
const view = document.getElementById('view');
const note = document.getElementById('note');
const statusLine = document.getElementById('status');
const faultLine = document.getElementById('fault');
const growing = document.getElementById('growing');
const stepLine = document.getElementById('step');
const progress = document.getElementById('progress');
const seedField = document.getElementById('seed');
const sceneCanvas = document.getElementById('scene');
const sceneNote = document.getElementById('scene-note');
const switchButton = document.getElementById('switch');
const sunAzimuth = document.getElementById('sun-azimuth');
const sunElevation = document.getElementById('sun-elevation');

// The page's state, all of it here.
let module = null;  // the viewer's module
let grower = null;  // the worker's calls (worker_calls.mjs)
let hasEnded = false;  // the flight has ended (Escape)
const frames = [];  // the frames of a key script's flight
let announceReady, refuseReady;
const ready = new Promise((resolve, reject) => { announceReady = resolve; refuseReady = reject; });
ready.catch(() => {});
// What flies: {kind: 'built-in'}, {kind: 'grown', settings, size}, {kind: 'opened', name}.
let shown = { kind: 'built-in' };
let builtInMap = null;
let hintShown = false;  // the first visit's hint is on the screen
let growths = Promise.resolve();  // the growths asked for, one after another
// The 3D view: made when first shown; the landscapes flown counted, the one whose mesh it
// shows, the mesh on its way.
let viewShown = 'fly';
let sceneView = null;
let landscapeNumber = 0;
let meshNumber = -1;
let meshShown = Promise.resolve();
let meshAsked = { number: -1, shown: null };
let meshAnswered = Promise.resolve();  // the worker's answer to the last mesh asked
let landscapeId = 0;       // counts the landscapes grown or opened (not their erosions)
let meshLandscapeId = -1;  // the one the 3D view's mesh is of, which keeps its camera
// An erosion shown in the fly-over: the map flown when the landscape came, and whether the
// map flown now is an erosion's.
let landscapeMap = null;
let erosionShown = false;

// landgen's option letters the page sets, and landgen's own value of each.
const Letters = ['i', 'v', 'w', 's', 'x', 'y', 'z', 'm', 't'];
const LandgenDefaults = { i: 4, v: 2, w: 0.4, s: 1, x: 200, y: 200, z: 200, m: 1, t: 0 };
// What an include file (-t1) takes from the command line: its presets set the rest.
const IncludeLetters = ['v', 't'];
const MostSplits = 11;
// The steps of a growth as landgen names them, for the progress bar, each with its share
// of the bar: Creating Landscape, the long one, moves it as it goes on.
const GrowthSteps = [['Initializing Matrix', 1], ['Creating Landscape', 8], ['Adding Elements', 1]];
const FileSteps = [['Initializing Mesh File', 1], ['Writing Vertices', 1], ['Writing Faces', 1], ['Closing Mesh File', 1]];
const GrowingStep = 'Creating Landscape';

// The query as typed: NAME=VALUE pairs split at & and =, each part decoded with
// decodeURIComponent (a + stays a +; a script's + is written %2B or as it is).
function readQuery(search) {
  const query = {};
  for (const part of search.replace(/^\?/, '').split('&')) {
    if (part === '') continue;
    const eq = part.indexOf('=');
    const name = eq < 0 ? part : part.slice(0, eq);
    const value = eq < 0 ? '' : part.slice(eq + 1);
    try {
      query[decodeURIComponent(name)] = decodeURIComponent(value);
    } catch {
      throw new Error('the address has a broken %-escape in "' + part + '"');
    }
  }
  return query;
}

// The grow form's fields as the page takes them, refused at the field with their range
// before landgen is asked: whole numbers or decimals, within least and most (or above).
const FormFields = [
  { id: 'seed', label: 'seed', whole: true, least: 0, most: 65535, mayBeEmpty: true },
  { id: 'i', label: 'splits', whole: true, least: 1, most: MostSplits, scenesOnly: true },
  { id: 'v', label: 'variance', above: 0 },
  { id: 'w', label: 'sea', least: 0, most: 1 },
  { id: 's', label: 'snow', least: 0, most: 1 },
  { id: 'x', label: 'size (east)', whole: true, least: 1, most: 65535 },
  { id: 'y', label: 'size (north)', whole: true, least: 1, most: 65535 },
  { id: 'z', label: 'size (height)', whole: true, least: 1, most: 65535 },
  { id: 'm', label: 'materials', whole: true, least: 0, most: 1 },
];

// Why a field's text is refused ('' when it is taken), with the range it takes.
function refusalOfField(field, text) {
  const value = text.trim();
  if (value === '' && field.mayBeEmpty) return '';
  const range = field.above !== undefined ? 'a number above ' + field.above
    : (field.whole ? 'a whole number' : 'a number') + ' from ' + field.least + ' to ' + field.most;
  const number = field.whole ? /^[0-9]+$/.test(value) : /^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)$/.test(value);
  const v = Number(value);
  const within = field.above !== undefined ? v > field.above : v >= field.least && v <= field.most;
  return number && within ? '' : field.label + ': ' + range + ', not \'' + value + '\'';
}

// The first field of the form that is refused, marked: {id, text}, or null.
function refusalOfForm() {
  const mapFile = document.getElementById('t').value === '1';
  let refusal = null;
  for (const field of FormFields) {
    const input = document.getElementById(field.id);
    const text = field.scenesOnly && mapFile ? '' : refusalOfField(field, input.value);
    input.classList.toggle('refused', text !== '');
    if (text !== '') input.setAttribute('aria-invalid', 'true'); else input.removeAttribute('aria-invalid');
    if (text !== '' && !refusal) refusal = { id: field.id, text };
  }
  return refusal;
}

// The settings of a landscape, each value the text landgen reads (seed a whole number).
// From an address: landgen's letters, or an old link's seed and variance (an include file).
function settingsOfQuery(query) {
  if (query.seed === undefined && query.variance === undefined && !Letters.some((l) => query[l] !== undefined)) return null;
  const settings = { seed: query.seed === undefined ? '' : query.seed };
  if (query.variance !== undefined && !Letters.some((l) => query[l] !== undefined)) {
    settings.t = '1';
    settings.v = query.variance;
    return settings;
  }
  for (const l of Letters) if (query[l] !== undefined) settings[l] = query[l];
  return settings;
}

// Settings given by a script ({i: 10, v: 2.2, seed: 5}) as texts; letters not given take
// landgen's own values.
function settingsAsTexts(given) {
  const settings = { seed: given.seed === undefined ? '' : String(given.seed) };
  for (const l of Letters) if (given[l] !== undefined) settings[l] = String(given[l]);
  return settings;
}

// The letters landgen is given: those an include file takes, or every one that is set.
function usedLetters(settings) {
  const type = settings.t === undefined ? 0 : Number(settings.t);
  return Letters.filter((l) => settings[l] !== undefined && (type !== 1 || IncludeLetters.includes(l)));
}

// The address of a landscape: the seed, then each letter landgen is given whose value is
// not landgen's own.
function queryOfSettings(settings) {
  const parts = ['seed=' + encodeURIComponent(settings.seed)];
  for (const l of usedLetters(settings)) {
    if (Number(settings[l]) === LandgenDefaults[l] && settings[l].trim() === settings[l]) continue;
    parts.push(l + '=' + encodeURIComponent(settings[l]));
  }
  return '?' + parts.join('&');
}

// A text as a script reads it back: a number when it is one plainly written.
function plainValue(text) {
  return text !== '' && String(Number(text)) === text ? Number(text) : text;
}

function showFault(text) { faultLine.textContent = text; }
function showStatus(text) { statusLine.textContent = text; }

// The module's calls into the page.
const page = {
  showFrame(rgba) {
    picture.data.set(rgba);
    context.putImageData(picture, 0, 0);
  },
  keepFrame(indexes) { frames.push(indexes); },
  flying() {
    hasEnded = false;
    note.textContent = firstTimeHint();
    announceReady();
  },
  ended() {
    hasEnded = true;
    note.textContent = 'The flight has ended. Press a key or click to fly again.';
  },
};

// Shown once, on a first visit: the flight starts facing the map's edge.
function firstTimeHint() {
  let seen = true;
  try { seen = localStorage.getItem('landview-hint-seen') === 'yes'; } catch { seen = true; }
  if (seen || hintShown) return '';
  hintShown = true;
  return 'You start facing the edge of the map: turn first (← or →), then fly (↑).';
}
function dropHint() {
  if (!hintShown) return;
  hintShown = false;
  if (!hasEnded) note.textContent = '';
  try { localStorage.setItem('landview-hint-seen', 'yes'); } catch { /* private mode */ }
}

function withText(text, use) {
  const at = module._malloc(module.lengthBytesUTF8(text) + 1);
  module.stringToUTF8(text, at, module.lengthBytesUTF8(text) + 1);
  try { return use(at); } finally { module._free(at); }
}

function useMapBytes(map) {
  const at = module._malloc(65536);
  module.HEAPU8.set(map, at);
  module._LandviewUseMapBytes(at);
  module._free(at);
}

function currentMap() {
  const at = module._LandviewMapBytes();
  return module.HEAPU8.slice(at, at + 65536);
}

// What a terminal shows of the last line printed: a box repainted after a carriage return
// shows only its last painting.
function lastShownLine(lines) {
  for (let i = lines.length - 1; i >= 0; --i) {
    const shown = lines[i].slice(lines[i].lastIndexOf('\r') + 1).trim();
    if (shown !== '') return shown;
  }
  return '';
}

function randomSeed() { return String(Math.floor(Math.random() * 65536)); }

// The worker: its code from the page's script, its WebAssembly compiled here.
async function startGrower() {
  const bytes = Uint8Array.from(atob(growerParts.wasm), (c) => c.charCodeAt(0));
  const compiled = await WebAssembly.compile(bytes);
  grower = startWorker({ source: growerParts.source, start: { kind: 'start', module: compiled },
                         notes: ['step', 'share'], failure: 'the worker could not start' });
  await grower.started;
}

// Asks the worker; step(name) and share(done, total) hear how a growth or a reading goes.
function ask(message, { step = () => {}, share = () => {}, transfer = [] } = {}) {
  return grower.ask(message, {
    transfer,
    hear: (note) => (note.kind === 'step' ? step(note.name) : share(note.done, note.total)),
  });
}

// The page's own refusals, before landgen is asked; '' when there is none.
function refusalOf(settings) {
  // -i as landgen reads it (leading blanks, a sign, digits, kept in 16 bits); landgen
  // itself refuses what is outside 1 to 15.
  const digits = /^[ \t]*([+-]?[0-9]+)/.exec(settings.i === undefined ? '' : settings.i);
  const splits = digits ? (Number(BigInt.asIntN(16, BigInt(digits[1])))) : LandgenDefaults.i;
  if (Number(settings.t) !== 1 && splits > MostSplits && splits <= 15) return 'The page grows landscapes of up to -i11 (2048 x 2048 points).';
  if (settings.seed === '') return 'No seed is given: a seed is a whole number from 0 to 65535 (seed=5 in the address).';
  if (!/^[0-9]+$/.test(settings.seed) || Number(settings.seed) > 65535) return 'The seed must be a whole number from 0 to 65535.';
  return '';
}

// landgen's command line for settings (its letters, no -n).
function optionsOf(settings) { return usedLetters(settings).map((l) => '-' + l + settings[l]); }

// Grows a landscape in the worker and flies it. Resolves once it flies; rejects with the
// fault shown (landgen's own refusal, or the page's), and the landscape flown stays.
function growLandscape(settings, { remember = true } = {}) {
  const run = growths.then(() => growNow(settings, remember));
  growths = run.catch(() => {});
  return run;
}

async function growNow(settings, remember) {
  const refusal = refusalOf(settings);
  if (refusal !== '') { showFault(refusal); throw new Error(refusal); }
  const steps = Number(settings.t) === 1 ? GrowthSteps.concat(FileSteps) : GrowthSteps;
  progress.max = steps.reduce((sum, [, weight]) => sum + weight, 0);
  progress.value = 0;
  stepLine.textContent = 'Growing…';
  growing.classList.add('shown');
  let begun = null;  // the step under way: {name, start, weight}
  const answer = await ask({ kind: 'grow', options: optionsOf(settings), seed: Number(settings.seed) }, {
    step: (name) => {
      const at = steps.findIndex(([stepName]) => stepName === name.trim());
      if (at < 0) return;
      begun = { name: steps[at][0], start: steps.slice(0, at).reduce((sum, [, weight]) => sum + weight, 0), weight: steps[at][1] };
      progress.value = begun.start;
      stepLine.textContent = begun.name + '…';
    },
    share: (done, total) => {
      if (begun && begun.name === GrowingStep && total > 0) progress.value = begun.start + (begun.weight * done) / total;
    },
  });
  growing.classList.remove('shown');
  if (answer.status !== 0) {
    // landgen's own refusal is the last line it printed; anything else is said as it is.
    const fault = lastShownLine(answer.lines) || 'landgen ended with status ' + answer.status;
    showFault(fault);
    throw new Error(fault);
  }
  useMapBytes(answer.map);
  shown = { kind: 'grown', settings: { ...settings }, size: answer.size };
  studio.landscapeChanged();
  landscapeChanged();
  showFault('');
  seedField.value = settings.seed;
  fillForm(settings);
  showStatus('Landscape of seed ' + Number(settings.seed) + (Number(settings.t) === 1 ? ', map file' : ', ' + answer.size + ' × ' + answer.size + ' points'));
  const address = location.pathname + [queryOfSettings(settings), ...studio.downloadQuery()].join('&') + location.hash;
  if (remember) history.pushState({ kind: 'grown', settings: { ...settings } }, '', address);
  else history.replaceState({ kind: 'grown', settings: { ...settings } }, '', address);
}

// The form shows the settings of the landscape flown (landgen's values for letters not set).
function fillForm(settings) {
  for (const l of Letters) {
    const field = document.getElementById(l);
    if (settings[l] !== undefined) field.value = settings[l];
    else if (l !== 'i' && l !== 't') field.value = document.getElementById(l).defaultValue;
    else field.value = String(LandgenDefaults[l]);
  }
}

function formSettings() {
  const settings = { seed: seedField.value.trim() };
  if (settings.seed === '') settings.seed = seedField.value = randomSeed();
  for (const l of Letters) settings[l] = document.getElementById(l).value;
  return settings;
}

// A PNG is told by its first bytes; it is decoded in the worker by the native viewer's
// reader (maps/map_image.h), with its limits.
const PngSignature = [137, 80, 78, 71, 13, 10, 26, 10];
const hasPngSignature = (bytes) => bytes.length >= 8 && PngSignature.every((b, i) => bytes[i] === b);

// The worker's decoding of a PNG's bytes (moved to it): its map (whole false) or its samples
// kept whole ({width, height, depth, samples}); a fault is thrown without the file's name.
async function decodePng(bytes, { whole = false } = {}) {
  const answer = await ask({ kind: 'png', bytes, whole }, { transfer: [bytes.buffer] });
  if (answer.fault) throw new Error(answer.fault);
  return whole ? answer.image : answer.map;
}

// The biggest map file the page takes, told from its size before any of it is read: it
// holds the largest scene the page grows (-i11, about 1,000,000,000 bytes).
const MaxMapFileBytes = 1024 * 1024 * 1024;

// A scene or an include file, read in the worker by the native viewer's reader (the page
// flies on meanwhile); the bar shows how far a scene's reading has come.
async function mapOfLandscapeFile(file) {
  let shownBar = false;
  const answer = await ask({ kind: 'open', file }, {
    share: (done, total) => {
      if (total <= 0) return;
      if (!shownBar) {
        shownBar = true;
        progress.max = 1;
        stepLine.textContent = 'Reading ' + file.name + '…';
        growing.classList.add('shown');
      }
      progress.value = done / total;
    },
  });
  if (shownBar) growing.classList.remove('shown');
  if (answer.fault) throw new Error(answer.fault);
  return answer.map;
}

// An opened map's 65,536 bytes, or a thrown fault "NAME:LINE: ..." / "NAME: ...".
async function mapOfFile(file) {
  if (file.size > MaxMapFileBytes) {
    throw new Error(file.name + ': ' + file.size.toLocaleString('en-US') + ' bytes, above the page\'s limit of ' +
                    MaxMapFileBytes.toLocaleString('en-US') + ' bytes (1 GiB)');
  }
  // The first bytes tell a PNG, read here; a file named *.png that is not one is refused
  // before it is read, and any other goes to the worker's reader.
  if (!hasPngSignature(new Uint8Array(await file.slice(0, 8).arrayBuffer()))) {
    if (/\.png$/i.test(file.name)) throw new Error(file.name + ': not a PNG image');
    return mapOfLandscapeFile(file);
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  const refusal = studio.refusalOfImage(bytes);  // read before the bytes go to the worker
  let map;
  try {
    map = await decodePng(bytes);
  } catch (error) {
    throw new Error(file.name + ': ' + error.message);
  }
  if (refusal !== '') throw new Error(file.name + ': ' + refusal);
  return map;
}

function showOpened(name, map, { remember = true, file = null } = {}) {
  useMapBytes(map);
  shown = { kind: 'opened', name, file };
  studio.landscapeChanged();
  landscapeChanged();
  showFault('');
  showStatus(name);
  seedField.value = '';
  const state = { kind: 'opened', name, map };
  if (remember) history.pushState(state, '', location.pathname + location.hash);
  else history.replaceState(state, '', location.pathname + location.hash);
}

async function openMapFile(file) {
  try {
    showOpened(file.name, await mapOfFile(file), { file });
  } catch (error) {
    showFault(error.message);
  }
}

function showBuiltIn() {
  useMapBytes(builtInMap);
  shown = { kind: 'built-in' };
  studio.landscapeChanged();
  landscapeChanged();
  seedField.value = '';
  showFault('');
  showStatus('Built-in map');
}

// Back and Forward: the landscape of that entry again.
function restore(state) {
  if (!state || state.kind === 'built-in') showBuiltIn();
  else if (state.kind === 'opened') showOpened(state.name, state.map, { remember: false });
  else if (state.kind === 'grown') {
    growLandscape(state.settings, { remember: false })
      .then(() => studio.fromHistory(state.erosion)).catch(() => {});
  }
}

// landgen's file of the landscape flown: FRACTAL.ASC (scenes up to 1024 x 1024 points)
// or FRACTAL.INC; rejected for any other map.
async function landgenFile(name) {
  if (shown.kind !== 'grown') throw new Error('only a grown landscape has a landgen file; this map was ' + (shown.kind === 'opened' ? 'opened' : 'built in'));
  const expected = Number(shown.settings.t) === 1 ? 'FRACTAL.INC' : 'FRACTAL.ASC';
  if (name !== expected) throw new Error('the landscape flown is written as ' + expected);
  if (expected === 'FRACTAL.ASC' && shown.size > 1024) throw new Error('the page writes FRACTAL.ASC for up to 1024 x 1024 points (-i10)');
  await growths;
  const answer = await ask({ kind: 'file' });
  if (answer.fault) throw new Error(answer.fault);
  return answer.bytes;
}

function currentSettings() {
  if (shown.kind !== 'grown') return null;
  const settings = { seed: Number(shown.settings.seed) };
  for (const l of Letters) settings[l] = shown.settings[l] === undefined ? LandgenDefaults[l] : plainValue(shown.settings[l]);
  return settings;
}

// The 3D view: made when first shown; it asks the worker for the mesh of the landscape
// flown when it is shown and that landscape has changed since its last mesh.

// An erosion shown in the fly-over (studio_exports.mjs) changes the map flown, not the
// landscape: the 3D view then shows the map flown, and the grid again once it is undone.
const sameMap = (a, b) => a !== null && b !== null && a.every((v, i) => v === b[i]);
window.addEventListener('landview-grid', () => queueMicrotask(() => {
  const eroded = studio.erodedGrid() !== null || !sameMap(currentMap(), landscapeMap);
  if (!eroded && !erosionShown) return;
  erosionShown = eroded;
  landscapeChanged({ keepMap: true });
}));

function landscapeChanged({ keepMap = false } = {}) {
  ++landscapeNumber;
  if (!keepMap) { landscapeMap = currentMap(); erosionShown = false; ++landscapeId; }
  if (viewShown === '3d') {
    meshShown = showMesh();
    meshShown.catch((error) => showFault(error.message));
  }
}

// The mesh of a scene grown is made of its grid; that of an erosion shown, of the eroded
// grid at its full size with the materials landexport chose on it; that of a map file
// grown, an opened map or the built-in one, of the 256 x 256 map flown. A new mesh of the
// same landscape (eroded, undone) keeps the camera.
function showMesh() {
  if (meshAsked.number !== landscapeNumber) meshAsked = { number: landscapeNumber, shown: askForMesh() };
  return meshAsked.shown;
}
async function askForMesh() {
  if (meshNumber === landscapeNumber) return;
  const number = landscapeNumber;
  // One mesh at a time (an erosion shown as it goes asks once a second): a landscape newer
  // than this one by its turn asks for its own.
  const before = meshAnswered;
  let answered;
  meshAnswered = new Promise((resolve) => { answered = resolve; });
  await before;
  if (number !== landscapeNumber) {
    answered();
    return viewShown === '3d' ? meshShown : undefined;
  }
  const eroded = erosionShown ? studio.erodedGrid() : null;
  const fromGrid = shown.kind === 'grown' && Number(shown.settings.t) !== 1 && !erosionShown;
  const keepCamera = meshLandscapeId === landscapeId;
  const id = landscapeId;
  if (!keepCamera) sceneNote.textContent = 'Building the 3D view…';
  const spares = sceneView.takeSpares();
  const asked = eroded ? { kind: 'mesh', grid: eroded, spares } : { kind: 'mesh', map: fromGrid ? null : currentMap(), spares };
  const answer = await ask(asked, { transfer: spares }).finally(answered);
  // A newer landscape has asked for its own mesh if the view is shown; a newer state of
  // this one (an erosion as it goes) is shown on the way.
  const newer = number !== landscapeNumber;
  if (newer && id !== landscapeId) return viewShown === '3d' ? meshShown : undefined;
  sceneNote.textContent = '';
  if (!answer.mesh) throw new Error('the worker holds no landscape to show');
  sceneView.show(answer.mesh, { keepCamera });
  meshNumber = number;
  meshLandscapeId = id;
  if (newer) return viewShown === '3d' ? meshShown : undefined;
}

const Bearings = ['N', 'NE', 'E', 'SE', 'S', 'SW', 'W', 'NW'];
function showSun() {
  const azimuth = Number(sunAzimuth.value), elevation = Number(sunElevation.value);
  document.getElementById('sun-bearing').textContent = Bearings[Math.round(azimuth / 45) % 8] + ' ' + azimuth + '°';
  document.getElementById('sun-height').textContent = elevation + '°';
  if (sceneView) sceneView.setSun(azimuth, elevation);
}

// Shows the 3D view ('3d') or the fly-over ('fly'); resolves once the view shows the
// landscape flown. The fly-over flies on behind the 3D view.
function setView(mode) {
  if (mode !== '3d' && mode !== 'fly') return Promise.reject(new Error('the views are \'3d\' and \'fly\''));
  if (mode === '3d' && !sceneView) {
    try {
      sceneView = createSceneView(sceneCanvas);
    } catch (error) {
      showFault('The 3D view needs WebGL, which this browser does not give: ' + error.message);
      return Promise.reject(error);
    }
    showSun();
  }
  viewShown = mode;
  view.classList.toggle('scene', mode === '3d');
  document.body.classList.toggle('scene', mode === '3d');
  switchButton.textContent = mode === '3d' ? 'Fly-over' : '3D view';
  if (mode === 'fly') {
    canvas.focus();
    return Promise.resolve();
  }
  sceneCanvas.focus();
  sceneView.request();
  meshShown = showMesh();
  return meshShown;
}

// A red pin on grid point (column, row) of the 3D view's landscape, row 0 north; null
// takes it away.
async function markPoint(column, row) {
  await meshShown;
  if (!sceneView || !sceneView.hasLandscape()) throw new Error('the 3D view shows no landscape yet');
  if (column === null) { sceneView.mark(null); return; }
  const answer = await ask({ kind: 'height', column, row });
  sceneView.markGridPoint(column, row, answer.height);
}

window.landview = {
  ready,
  passes: () => (module ? module._LandviewPasses() : 0),
  ended: () => hasEnded,
  map: () => currentMap(),
  frameCount: () => frames.length,
  frame: (k) => frames[k - 1],
  grow: (settings) => ready.then(() => growLandscape(settingsAsTexts(settings))),
  settings: () => currentSettings(),
  file: (name) => ready.then(() => landgenFile(name)),
  view: (mode) => ready.then(() => setView(mode)),
  shownView: () => viewShown,
  look: (camera) => (sceneView ? sceneView.look(camera) : null),
  scene: () => (sceneView ? sceneView.shownLandscape() : null),
  sun: (azimuth, elevation) => {
    if (azimuth !== undefined) { sunAzimuth.value = azimuth; sunElevation.value = elevation; showSun(); }
    return sceneView ? sceneView.sun() : null;
  },
  mark: (column, row = null) => markPoint(column, row),
  detail: (pixels) => { if (sceneView) sceneView.setDetail(pixels); },
  draw: () => (sceneView ? sceneView.draw() : Promise.resolve(0)),
  // The downloads and the erosion (studio_exports.mjs).
  download: (name, options) => ready.then(() => studio.calls.download(name, options)),
  erode: (options) => ready.then(() => studio.calls.erode(options)),
  undo: () => ready.then(() => studio.calls.undo()),
  grid: () => studio.calls.grid(),
  gridSoon: () => ready.then(() => studio.calls.gridSoon()),
  erosions: () => studio.calls.erosions(),
  erosionWorkers: (count) => studio.calls.erosionWorkers(count),
};

// Keys: while the picture has the focus every key goes to the PC, and the page does not
// scroll for arrows and Space. Losing the focus lets go of every key.
const pageKeys = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Space', 'PageUp', 'PageDown', 'Home', 'End']);
function keyDown(code) { dropHint(); withText(code, (at) => module._LandviewKeyDown(at)); }
function keyUp(code) { withText(code, (at) => module._LandviewKeyUp(at)); }
function startNextFlight() {
  if (!hasEnded) return;
  hasEnded = false;
  note.textContent = '';
  canvas.focus();
  module._LandviewStartNextFlight();
}

// V switches the views (it never reaches the PC).
const isViewKey = (event) => event.code === 'KeyV' && !event.ctrlKey && !event.altKey && !event.metaKey;

// The keys of the picture and of the 3D view, the views' button and the sun's sliders.
function listenToKeys() {
  canvas.addEventListener('keydown', (event) => {
    if (isViewKey(event)) {
      if (!event.repeat) setView('3d').catch(() => {});
      return;
    }
    if (pageKeys.has(event.code)) event.preventDefault();
    if (hasEnded) { if (!event.repeat) startNextFlight(); return; }
    keyDown(event.code);
  });
  canvas.addEventListener('keyup', (event) => {
    if (pageKeys.has(event.code)) event.preventDefault();
    keyUp(event.code);
  });
  canvas.addEventListener('blur', () => module._LandviewReleaseKeys());
  document.addEventListener('visibilitychange', () => { if (document.hidden) module._LandviewReleaseKeys(); });
  document.addEventListener('keydown', (event) => {
    if (hasEnded && event.target === document.body && !event.repeat) startNextFlight();
  });
  view.addEventListener('click', () => {
    if (viewShown === '3d') return;
    canvas.focus();
    startNextFlight();
  });
  sceneCanvas.addEventListener('keydown', (event) => {
    if (isViewKey(event) && !event.repeat) setView('fly');
  });
  switchButton.addEventListener('click', () => { setView(viewShown === '3d' ? 'fly' : '3d').catch(() => {}); });
  sunAzimuth.addEventListener('input', showSun);
  sunElevation.addEventListener('input', showSun);
}

// On a touch screen: buttons for the arrows, keypad 5 and Space, sending the same codes.
function listenToTouch() {
  const touch = document.getElementById('touch');
  if (window.matchMedia('(pointer: coarse)').matches) touch.classList.add('shown');
  for (const button of touch.querySelectorAll('button')) {
    const code = button.dataset.code;
    let held = false;
    const release = () => { if (held) { held = false; keyUp(code); } };
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();  // keep the focus on the picture
      event.stopPropagation();
      if (hasEnded) { startNextFlight(); return; }
      button.setPointerCapture(event.pointerId);
      held = true;
      keyDown(code);
    });
    button.addEventListener('pointerup', release);
    button.addEventListener('pointercancel', release);
    button.addEventListener('click', (event) => event.stopPropagation());
    button.addEventListener('contextmenu', (event) => event.preventDefault());
  }
}

// A map file chosen or dropped on the picture, and the landscape's form.
function listenToMapsAndForm() {
  document.getElementById('file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) openMapFile(file).finally(() => canvas.focus());
  });
  view.addEventListener('dragover', (event) => { event.preventDefault(); view.classList.add('dropping'); });
  view.addEventListener('dragleave', () => view.classList.remove('dropping'));
  view.addEventListener('drop', (event) => {
    event.preventDefault();
    view.classList.remove('dropping');
    const file = event.dataTransfer.files[0];
    if (file) openMapFile(file).finally(() => canvas.focus());
  });

  document.getElementById('reseed').addEventListener('click', () => { seedField.value = randomSeed(); });
  document.getElementById('grow').addEventListener('submit', (event) => {
    event.preventDefault();
    const refusal = refusalOfForm();
    if (refusal) {
      showFault(refusal.text);
      document.getElementById(refusal.id).focus();
      return;
    }
    growLandscape(formSettings()).catch(() => {});
    canvas.focus();
  });
  for (const field of FormFields) {
    const input = document.getElementById(field.id);
    input.addEventListener('input', () => { input.classList.remove('refused'); input.removeAttribute('aria-invalid'); });
  }
  window.addEventListener('popstate', (event) => restore(event.state));
}

// On a phone the controls fold into a panel that the Controls button opens and closes.
function listenToPanel() {
  const button = document.getElementById('panel-button');
  button.addEventListener('click', () => {
    const open = document.body.classList.toggle('panel-open');
    button.setAttribute('aria-expanded', String(open));
  });
}

function listen() {
  listenToPanel();
  listenToKeys();
  listenToTouch();
  listenToMapsAndForm();
}

async function start() {
  let query;
  let addressFault = '';
  try {
    query = readQuery(location.search);
  } catch (error) {
    query = {};
    addressFault = error.message;
  }
  const asked = settingsOfQuery(query);
  if (asked) fillForm(asked);
  seedField.value = asked ? asked.seed : '';

  module = await createLandviewModule({ landviewPage: page, noInitialRun: true, print: console.log, printErr: console.error });
  builtInMap = currentMap();
  await startGrower();
  studio.attach({
    shown: () => shown,
    landgenFile,
    sceneNumbers: async () => {
      await growths;
      const answer = await ask({ kind: 'numbers' });
      if (answer.fault) throw new Error(answer.fault);
      return answer.bytes;
    },
    useMap: useMapBytes, currentMap, showFault, showStatus, statusText: () => statusLine.textContent, hasPngSignature,
    pngSamples: (bytes) => decodePng(bytes, { whole: true }),
  });
  listen();
  studio.takeDownloadAddress(query);
  if (asked) {
    await growLandscape(asked, { remember: false }).catch(() => {});  // a refusal is shown
  } else {
    showBuiltIn();
    history.replaceState({ kind: 'built-in' }, '', location.href);
  }
  if (query.keys !== undefined) {
    const answer = withText(query.keys, (at) => module.UTF8ToString(module._LandviewUseKeyScript(at)));
    if (answer !== '') showFault(answer);
  }
  if (addressFault !== '') showFault(addressFault);
  canvas.focus();
  module.callMain([]);
  // The landscape flies first; an erosion the address asks for comes after, with its bar.
  if (asked && shown.kind === 'grown') studio.fromAddress(query).catch(() => {});
}

start().catch((error) => {
  note.textContent = 'landview could not start: ' + error.message;
  refuseReady(error);
});
