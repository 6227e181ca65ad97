// Renders a landscape .glb as landexport writes it (positions, normals, 32-bit indices, one
// base colour per material) to a PNG, in headless Chromium through a small WebGL page: the
// README's picture of an export. Debian's Chromium and the pinned playwright-core.
//   node scripts/render_glb.mjs IN.glb OUT.png [WIDTH HEIGHT]
import { readFileSync, writeFileSync } from 'node:fs';
import { launchChromium } from '../hosts/web/tests/browser.mjs';

const [input, output, width = '960', height = '540'] = process.argv.slice(2);
if (!input || !output) {
  console.error('usage: node scripts/render_glb.mjs IN.glb OUT.png [WIDTH HEIGHT]');
  process.exit(2);
}

// Runs in the page: parses the GLB, draws every primitive lit by one sun from the south-west,
// seen from the south-east corner above the land, and gives the picture as a data URL.
function draw(glbBase64, width, height) {
  const bytes = Uint8Array.from(atob(glbBase64), (c) => c.charCodeAt(0));
  const view = new DataView(bytes.buffer);
  const jsonLength = view.getUint32(12, true);
  const gltf = JSON.parse(new TextDecoder().decode(bytes.subarray(20, 20 + jsonLength)));
  const binStart = 20 + jsonLength + 8;
  const accessorData = (index) => {
    const a = gltf.accessors[index];
    const v = gltf.bufferViews[a.bufferView];
    const start = binStart + (v.byteOffset || 0) + (a.byteOffset || 0);
    const size = { SCALAR: 1, VEC3: 3 }[a.type] * a.count;
    const copy = bytes.slice(start, start + size * 4).buffer;
    return a.componentType === 5125 ? new Uint32Array(copy) : new Float32Array(copy);
  };

  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  document.body.appendChild(canvas);
  const gl = canvas.getContext('webgl2', { preserveDrawingBuffer: true, antialias: true });
  const shader = (type, text) => {
    const s = gl.createShader(type);
    gl.shaderSource(s, text);
    gl.compileShader(s);
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s));
    return s;
  };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER, `#version 300 es
    in vec3 position; in vec3 normal; uniform mat4 transform; out vec3 n;
    void main() { n = normal; gl_Position = transform * vec4(position, 1.0); }`));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, `#version 300 es
    precision highp float; in vec3 n; uniform vec3 base; out vec4 colour;
    void main() {
      float light = 0.3 + 0.7 * max(dot(normalize(n), normalize(vec3(-0.5, 0.8, 0.4))), 0.0);
      colour = vec4(pow(base * light, vec3(1.0 / 2.2)), 1.0);
    }`));
  gl.linkProgram(program);
  gl.useProgram(program);

  const primitive0 = gltf.meshes[0].primitives[0];
  const positions = gltf.accessors[primitive0.attributes.POSITION];
  const [x0, y0, z0] = positions.min;
  const [x1, y1, z1] = positions.max;
  const centre = [(x0 + x1) / 2, y0 + (y1 - y0) / 4, (z0 + z1) / 2];
  const span = Math.max(x1 - x0, z1 - z0);
  const eye = [centre[0] + 0.9 * span, y1 + 0.8 * span, centre[2] + 1.2 * span];
  const sub = (a, b) => a.map((v, i) => v - b[i]);
  const unit = (a) => a.map((v) => v / Math.hypot(...a));
  const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const forward = unit(sub(centre, eye));
  const right = unit(cross(forward, [0, 1, 0]));
  const up = cross(right, forward);
  const f = 1 / Math.tan((32 * Math.PI) / 360);
  const near = span * 0.05, far = span * 4;
  const aspect = width / height;
  // Column-major: the perspective projection times the camera's view.
  const rows = [
    [...right.map((v) => (v * f) / aspect), (-dot(right, eye) * f) / aspect],
    [...up.map((v) => v * f), -dot(up, eye) * f],
    [...forward.map((v) => (v * (far + near)) / (far - near)),
      (-dot(forward, eye) * (far + near)) / (far - near) - (2 * far * near) / (far - near)],
    [...forward, -dot(forward, eye)],
  ];
  const transform = new Float32Array(16);
  for (let r = 0; r < 4; ++r) for (let c = 0; c < 4; ++c) transform[c * 4 + r] = rows[r][c];
  gl.uniformMatrix4fv(gl.getUniformLocation(program, 'transform'), false, transform);

  const attribute = (name, index) => {
    const buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, accessorData(index), gl.STATIC_DRAW);
    const at = gl.getAttribLocation(program, name);
    gl.enableVertexAttribArray(at);
    gl.vertexAttribPointer(at, 3, gl.FLOAT, false, 0, 0);
  };
  gl.viewport(0, 0, width, height);
  gl.clearColor(0.62, 0.74, 0.86, 1);
  gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
  gl.enable(gl.DEPTH_TEST);
  for (const mesh of gltf.meshes)
    for (const p of mesh.primitives) {
      attribute('position', p.attributes.POSITION);
      attribute('normal', p.attributes.NORMAL);
      const indices = accessorData(p.indices);
      const buffer = gl.createBuffer();
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, buffer);
      gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, indices, gl.STATIC_DRAW);
      const material = gltf.materials && gltf.materials[p.material];
      const base = material ? material.pbrMetallicRoughness.baseColorFactor : [0.5, 0.5, 0.5];
      gl.uniform3f(gl.getUniformLocation(program, 'base'), base[0], base[1], base[2]);
      gl.drawElements(gl.TRIANGLES, indices.length, gl.UNSIGNED_INT, 0);
    }
  return canvas.toDataURL('image/png');
}

const browser = await launchChromium();
try {
  const page = await browser.newPage();
  const url = await page.evaluate(([glb, w, h, source]) => new Function(`return (${source})`)()(glb, w, h),
    [readFileSync(input).toString('base64'), Number(width), Number(height), draw.toString()]);
  writeFileSync(output, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
} finally {
  await browser.close();
}
