// The page's 3D view: the landscape's mesh (built by the worker, scene_mesh.h) drawn by
// three.js with an orbit camera (OrbitControls: mouse and touch), a sun that sets the hill
// shading, the landscape's colours, a water plane at the sea, a sky and soft fog. Bundled
// by esbuild into the page's one script with the modules that import it.
//
// The page thread only chooses a level of detail per chunk before each picture: the coarsest
// level whose step between vertices shows at most `detail` pixels on the screen where the
// chunk comes nearest the camera (the finest level when none is that fine). Pictures
// are drawn on demand (a change of camera, sun, size or landscape), not continuously.
//
// World frame (the worker's): x east, y up, z south, the grid's centre at x = z = 0, the sea
// (the landscape's lowest point) at y = 0.
import {
  BackSide, BufferAttribute, BufferGeometry, Color, ColorManagement, ConeGeometry, Fog, Group,
  LinearSRGBColorSpace, Mesh, MeshBasicMaterial, PerspectiveCamera, PlaneGeometry, Scene, ShaderMaterial,
  Sphere, SphereGeometry, UniformsLib, UniformsUtils, Vector2, Vector3, WebGLRenderer,
} from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

// Colours are the landscape's own bytes, shaded and written out as they are (no colour
// space conversion), as landexport's preview shades them.
ColorManagement.enabled = false;

const Byte = (r, g, b) => new Color(r / 255, g / 255, b / 255);
const Zenith = Byte(70, 120, 196);
const Horizon = Byte(196, 214, 232);
const WaterColour = Byte(38, 86, 160);  // the water's material colour
const MarkColour = 0xff0000;
// The light: a share of the colour everywhere, and the sun's share by the ground's slope
// towards it.
const AmbientShare = 0.42, SunShare = 0.72;

// The ground, shaded at its vertices (the vertices are a few pixels apart, and a CPU
// renderer draws far faster so than shading each pixel), then fogged.
const GroundVertex = `
#include <common>
#include <fog_pars_vertex>
uniform vec3 sunDirection;
varying vec3 shaded;
void main() {
  shaded = color.rgb * (${AmbientShare} + ${SunShare} * max(dot(normal, sunDirection), 0.0));
  vec4 mvPosition = modelViewMatrix * vec4(position, 1.0);
  gl_Position = projectionMatrix * mvPosition;
  #include <fog_vertex>
}`;
const GroundFragment = `
#include <common>
#include <fog_pars_fragment>
varying vec3 shaded;
void main() {
  gl_FragColor = vec4(shaded, 1.0);
  #include <fog_fragment>
}`;

const SkyVertex = `
varying vec3 direction;
void main() {
  direction = position;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}`;
const SkyFragment = `
uniform vec3 zenith;
uniform vec3 horizon;
varying vec3 direction;
void main() {
  float up = normalize(direction).y;
  gl_FragColor = vec4(mix(horizon, zenith, smoothstep(0.0, 0.55, up)), 1.0);
}`;

// The sky: a sphere around the camera, drawn last, where nothing else is (the depth test
// keeps it off the ground).
function makeSky() {
  const sky = new Mesh(new SphereGeometry(1, 32, 16),
    new ShaderMaterial({ vertexShader: SkyVertex, fragmentShader: SkyFragment, side: BackSide, depthWrite: false,
                         uniforms: { zenith: { value: Zenith }, horizon: { value: Horizon } } }));
  sky.renderOrder = 1;
  sky.frustumCulled = false;
  return sky;
}

// The ground's material, lit from sunDirection.
function makeGround(sunDirection) {
  const ground = new ShaderMaterial({
    vertexShader: GroundVertex, fragmentShader: GroundFragment, vertexColors: true, fog: true,
    uniforms: UniformsUtils.merge([UniformsLib.fog, { sunDirection: { value: sunDirection } }]),
  });
  ground.uniforms.sunDirection.value = sunDirection;
  return ground;
}

// The water is flat: one shade, the ground's rule for its level.
function makeWater() {
  const water = new Mesh(new PlaneGeometry(1, 1), new MeshBasicMaterial({ color: WaterColour.clone() }));
  water.rotation.x = -Math.PI / 2;
  water.visible = false;
  return water;
}

// The red pin, hidden until a point is marked.
function makeMarker() {
  const marker = new Group();
  const markMaterial = new MeshBasicMaterial({ color: MarkColour, fog: false });
  const pin = new Mesh(new ConeGeometry(0.4, 1, 12), markMaterial);
  pin.rotation.x = Math.PI;  // point down
  pin.position.y = 0.5;
  const head = new Mesh(new SphereGeometry(0.45, 16, 12), markMaterial);
  head.position.y = 1.1;
  marker.add(pin, head);
  marker.visible = false;
  return marker;
}

// The view's record: three.js's renderer, scene, camera and orbit controls, the meshes that
// are always there, and what is shown and asked for.
function makeView(canvas) {
  const renderer = new WebGLRenderer({ canvas, antialias: false, powerPreference: 'high-performance' });
  renderer.outputColorSpace = LinearSRGBColorSpace;
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
  const camera = new PerspectiveCamera(45, 1, 0.1, 1000);
  const controls = new OrbitControls(camera, canvas);
  controls.maxPolarAngle = Math.PI / 2 - 0.01;  // never below the ground's level
  controls.listenToKeyEvents(canvas);            // arrows pan
  const sunDirection = new Vector3();
  const view = {
    canvas, renderer, camera, controls, scene: new Scene(), sky: makeSky(), sunDirection,
    ground: makeGround(sunDirection), water: makeWater(), marker: makeMarker(),
    detail: 6,  // pixels between vertices, at most (where a finer level exists)
    land: null,  // {description, group, chunks: [{low, high, levels: [Mesh]}], size, width, depth, wetLand, heights, reshaped}
    sunAngles: { azimuth: 315, elevation: 40 },
    pending: false, drawn: 0, lastTriangles: 0,
    spares: [],  // the buffers of parts let go, for the worker to fill with the next mesh
  };
  view.scene.add(view.sky, view.water, view.marker);
  view.scene.fog = new Fog(Horizon, 1, 2);
  return view;
}

function placeSun(view) {
  const { sunAngles, sunDirection, water } = view;
  const a = (sunAngles.azimuth * Math.PI) / 180, e = (sunAngles.elevation * Math.PI) / 180;
  sunDirection.set(Math.sin(a) * Math.cos(e), Math.sin(e), -Math.cos(a) * Math.cos(e));
  water.material.color.copy(WaterColour).multiplyScalar(AmbientShare + SunShare * Math.max(sunDirection.y, 0));
}

// The camera a new landscape starts with: from the south, a little east, looking down at
// 50 degrees on the middle of the block, as near as still frames every corner of the block
// (land and sea, with a margin) in the view's two angles, on any screen.
const StartAbove = (50 * Math.PI) / 180, StartRound = (20 * Math.PI) / 180, StartMargin = 1.08;
function startCamera(view) {
  const { land, camera, controls, canvas } = view;
  const size = land.size;
  const { base, highest } = land.description;
  const target = new Vector3(0, (base + highest) / 2, 0);
  const back = new Vector3(Math.cos(StartAbove) * Math.sin(StartRound), Math.sin(StartAbove),
                           Math.cos(StartAbove) * Math.cos(StartRound));  // from the target to the camera
  const right = new Vector3(0, 1, 0).cross(back).normalize(), up = back.clone().cross(right);
  const aspect = canvas.clientWidth > 0 && canvas.clientHeight > 0 ? canvas.clientWidth / canvas.clientHeight : camera.aspect;
  const tanHigh = Math.tan((camera.fov * Math.PI) / 360), tanWide = tanHigh * aspect;
  // Each corner at depth distance - (corner . back) must show within both angles.
  let distance = 0;
  for (const x of [-land.width / 2, land.width / 2])
    for (const y of [base, highest])
      for (const z of [-land.depth / 2, land.depth / 2]) {
        const corner = new Vector3(x, y, z).sub(target);
        const toward = corner.dot(back);
        distance = Math.max(distance, Math.abs(corner.dot(right)) / tanWide + toward, Math.abs(corner.dot(up)) / tanHigh + toward);
      }
  distance *= StartMargin;
  camera.position.copy(target).addScaledVector(back, distance);
  controls.target.copy(target);
  controls.minDistance = size * 0.01;
  controls.maxDistance = Math.max(size * 6, distance * 2);
  controls.update();
}

// Each chunk at the level its distance asks for; gives the triangles that makes.
const nearest = new Vector3();
function chooseLevels(view) {
  const { land, camera } = view;
  const height = view.renderer.domElement.height;
  const pixelsAtUnitDistance = height / 2 / Math.tan((camera.fov * Math.PI) / 360);
  const step = Math.max(land.description.stepX, land.description.stepZ);
  let triangles = 0;
  for (const chunk of land.chunks) {
    nearest.copy(camera.position).clamp(chunk.low, chunk.high);
    const distance = Math.max(nearest.distanceTo(camera.position), 1e-6);
    const pixelsPerStep = (step * pixelsAtUnitDistance) / distance;
    let chosen = 0;
    while (chosen + 1 < chunk.levels.length && chunk.levels[chosen + 1].userData.step * pixelsPerStep <= view.detail) ++chosen;
    chunk.levels.forEach((mesh, k) => { mesh.visible = k === chosen; });
    triangles += chunk.levels[chosen].userData.triangles;
  }
  return triangles;
}

// The fog and the sky around the camera.
function placeAtmosphere(view) {
  const { camera, scene, sky } = view;
  const distance = camera.position.distanceTo(view.controls.target);
  const size = view.land ? view.land.size : 100;
  scene.fog.near = distance * 0.9;
  scene.fog.far = distance + 2.5 * size;
  camera.near = Math.max(distance / 2000, size / 20000);
  camera.far = distance + 8 * size;
  camera.updateProjectionMatrix();
  sky.position.copy(camera.position);
  sky.scale.setScalar(camera.far * 0.9);
}

function drawNow(view) {
  view.pending = false;
  const { canvas, renderer, camera } = view;
  const width = canvas.clientWidth, height = canvas.clientHeight;
  if (width === 0 || height === 0) return;
  const size = renderer.getSize(new Vector2());
  if (size.x !== width || size.y !== height) {
    renderer.setSize(width, height, false);
    camera.aspect = width / height;
  }
  placeAtmosphere(view);
  if (view.land) view.lastTriangles = chooseLevels(view);
  renderer.render(view.scene, camera);
  ++view.drawn;
}

function requestDraw(view) {
  if (view.pending) return;
  view.pending = true;
  requestAnimationFrame(() => drawNow(view));
}

// Whether mesh d has the parts of the landscape shown (land, the view's), vertex for
// vertex: a new state of the same grid (an erosion as it goes).
function sameShape(land, d) {
  const had = land.description;
  if (d.n !== had.n || d.stepX !== had.stepX || d.stepZ !== had.stepZ || d.chunks.length !== land.chunks.length) return false;
  return d.chunks.every((c, k) => c.parts.length === land.chunks[k].levels.length && c.parts.every((part, j) => {
    const level = land.chunks[k].levels[j];
    return level.userData.step === part.step && level.geometry.getAttribute('position').count * 3 === part.positions.length;
  }));
}

// Writes mesh d's vertices into the landscape shown, of the same shape: the graphics card's
// buffers are updated in place, no new geometry.
function writeVertices(land, d, spares) {
  d.chunks.forEach((c, k) => {
    const chunk = land.chunks[k];
    chunk.low.set(...c.low);
    chunk.high.set(...c.high);
    c.parts.forEach((part, j) => {
      const level = chunk.levels[j], geometry = level.geometry;
      for (const [name, array] of [['position', part.positions], ['normal', part.normals], ['color', part.colours]]) {
        const attribute = geometry.getAttribute(name);
        if (attribute.array) spares.push(attribute.array.buffer);  // never drawn: replaced unsent
        attribute.array = array;
        attribute.needsUpdate = true;
      }
      geometry.boundingSphere.radius = part.radius;
      level.position.set(...c.centre);
      level.updateMatrix();
    });
  });
}

// The points of the finest level painted as water that stand above the sea's plane (lakes
// and rivers on the land), counted before the arrays are let go, and the sum of their
// heights (which tells one grid's heights from another's).
function wetLandOf(d) {
  const plane = Math.max(d.highest, 1) * 0.002;
  const [r, g, b] = [WaterColour.r, WaterColour.g, WaterColour.b].map((v) => Math.round(v * 255));
  let wet = 0, heights = 0;
  for (const c of d.chunks) {
    const { positions, colours } = c.parts[0];
    for (let v = 0; v < colours.length / 4; ++v) {
      if (colours[v * 4] === r && colours[v * 4 + 1] === g && colours[v * 4 + 2] === b && positions[v * 3 + 1] + c.centre[1] > plane) ++wet;
      heights += positions[v * 3 + 1] + c.centre[1];
    }
  }
  return { wet, heights };
}

// Once on the graphics card, a part's arrays are let go (they are large): their buffers
// go back to the worker with the next ask for a mesh, which fills them rather than making
// new ones (an erosion shown as it goes sends a whole mesh a second: left to the garbage
// collector, those came to hundreds of MB before it ran).
function letGoInto(spares) {
  return function () {
    spares.push(this.array.buffer);
    this.array = null;
  };
}

// The chunks of the worker's mesh d, each level a three.js mesh in group (hidden until
// chooseLevels picks it).
function buildChunks(d, ground, group, spares) {
  const letGo = letGoInto(spares);
  const indexSets = {};
  for (const [name, indices] of Object.entries(d.indexSets)) indexSets[name] = new BufferAttribute(indices, 1);
  return d.chunks.map((c) => {
    const chunk = { low: new Vector3(...c.low), high: new Vector3(...c.high), levels: [] };
    for (const part of c.parts) {
      const geometry = new BufferGeometry();
      geometry.setAttribute('position', new BufferAttribute(part.positions, 3).onUpload(letGo));
      geometry.setAttribute('normal', new BufferAttribute(part.normals, 4, true).onUpload(letGo));
      geometry.setAttribute('color', new BufferAttribute(part.colours, 4, true).onUpload(letGo));
      geometry.setIndex(indexSets[part.indexSet]);
      geometry.boundingSphere = new Sphere(new Vector3(0, 0, 0), part.radius);
      const level = new Mesh(geometry, ground);
      level.position.set(...c.centre);
      level.matrixAutoUpdate = false;
      level.updateMatrix();
      level.userData = { step: part.step, triangles: indexSets[part.indexSet].count / 3 };
      level.visible = false;
      group.add(level);
      chunk.levels.push(level);
    }
    return chunk;
  });
}

// Replaces the landscape by the worker's mesh; with keepCamera (a new mesh of the same
// landscape: eroded, undone, eroding) the camera stays where it is, and a mesh of the
// same shape is written into the one shown.
function showLandscape(view, mesh, { keepCamera = false } = {}) {
  const { scene, water, marker } = view;
  const shown = view.land;
  if (keepCamera && shown && sameShape(shown, mesh)) {
    writeVertices(shown, mesh, view.spares);
    const seen = wetLandOf(mesh);
    Object.assign(shown.description, { highest: mesh.highest, base: mesh.base });
    Object.assign(shown, { wetLand: seen.wet, heights: seen.heights, reshaped: shown.reshaped + 1 });
    water.position.set(0, Math.max(mesh.highest, 1) * 0.002, 0);
    requestDraw(view);
    return;
  }
  if (view.land) {
    scene.remove(view.land.group);
    view.land.group.traverse((o) => { if (o.geometry) o.geometry.dispose(); });
  }
  const d = mesh;
  const group = new Group();
  const chunks = buildChunks(d, view.ground, group, view.spares);
  const width = (d.n - 1) * d.stepX, depth = (d.n - 1) * d.stepZ;
  const seen = wetLandOf(d);
  view.land = { description: { n: d.n, stepX: d.stepX, stepZ: d.stepZ, highest: d.highest, base: d.base }, group, chunks,
                size: Math.max(width, depth), width, depth, wetLand: seen.wet, heights: seen.heights, reshaped: 0 };
  scene.add(group);
  // The water just above the levelled sea, over the whole grid.
  water.scale.set(width, depth, 1);
  water.position.set(0, Math.max(d.highest, 1) * 0.002, 0);
  water.visible = true;
  marker.visible = false;
  marker.scale.setScalar(view.land.size * 0.03);
  if (!keepCamera) startCamera(view);
  requestDraw(view);
}

// The camera: {from: [x, y, z], to: [x, y, z], fov} in world units (fov vertical, in
// degrees); setting it moves the orbit's centre to `to`.
function lookAt(view, look) {
  const { camera, controls } = view;
  if (look) {
    camera.position.fromArray(look.from);
    controls.target.fromArray(look.to);
    controls.update();
    requestDraw(view);
  }
  return { from: camera.position.toArray(), to: controls.target.toArray(), fov: camera.fov };
}

// A red pin standing on the world point (x, y, z); null takes it away.
function markPoint(view, point) {
  view.marker.visible = point !== null;
  if (point) view.marker.position.fromArray(point);
  requestDraw(view);
}

// Draws now; resolves with the triangles drawn once the graphics have finished them (a
// fence, polled: reading pixels back would stall the browser's graphics).
async function drawAndWait(view) {
  drawNow(view);
  const gl = view.renderer.getContext();
  const fence = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
  gl.flush();
  while (gl.getSyncParameter(fence, gl.SYNC_STATUS) !== gl.SIGNALED) await new Promise((resolve) => setTimeout(resolve, 1));
  gl.deleteSync(fence);
  return view.lastTriangles;
}

// A view of the landscape in canvas; throws when the browser has no WebGL.
export function createSceneView(canvas) {
  const view = makeView(canvas);
  placeSun(view);
  const request = () => requestDraw(view);
  view.controls.addEventListener('change', request);
  new ResizeObserver(request).observe(canvas);
  return {
    show: (mesh, options) => showLandscape(view, mesh, options),
    // The buffers let go since the last call, given up (to be moved to the worker).
    takeSpares: () => view.spares.splice(0),
    // The sun's compass bearing (degrees from north through east) and height (degrees).
    setSun(azimuth, elevation) {
      view.sunAngles = { azimuth, elevation };
      placeSun(view);
      request();
    },
    sun: () => ({ ...view.sunAngles }),
    // The pixels between neighbouring vertices the levels of detail aim at (6 unless set):
    // fewer draw finer and slower.
    setDetail(pixels) {
      view.detail = pixels;
      request();
    },
    look: (look) => lookAt(view, look),
    mark: (point) => markPoint(view, point),
    // The pin on grid point (column, row), row 0 north, whose ground is at height.
    markGridPoint(column, row, height) {
      const d = view.land.description;
      markPoint(view, [(column - (d.n - 1) / 2) * d.stepX, height, (row - (d.n - 1) / 2) * d.stepZ]);
    },
    draw: () => drawAndWait(view),
    drawnCount: () => view.drawn,
    // The landscape shown: its grid ({n, stepX, stepZ, highest, base}), its points painted
    // as water above the sea, the sum of its heights and how many times it was drawn with new
    // heights in place; null before the first.
    shownLandscape: () => (view.land ? { ...view.land.description, wetLand: view.land.wetLand, heights: view.land.heights, reshaped: view.land.reshaped } : null),
    hasLandscape: () => view.land !== null,
    request,
  };
}
