// Draws a .glb's triangles seen from straight above (glTF's +Y, north -Z at the top of the
// picture, east +X to the right) as an RGB PNG, for the README's picture beside the
// preview: water (the lowest height) blue, the rest grey by height, each triangle lit by
// its own normal from the north-west, 45 degrees high, nearer triangles in front.
//   node scripts/glb_top_view.mjs IN.glb OUT.png [SIDE]
import { readFileSync, writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const [input, output, sideText] = process.argv.slice(2);
const side = Number(sideText ?? 256);
const bytes = readFileSync(input);
const jsonLength = bytes.readUInt32LE(12);
const gltf = JSON.parse(bytes.subarray(20, 20 + jsonLength).toString());
const bin = bytes.subarray(20 + jsonLength + 8);

function accessorData(index, Type) {
  const a = gltf.accessors[index];
  const view = gltf.bufferViews[a.bufferView];
  const start = bin.byteOffset + (view.byteOffset ?? 0) + (a.byteOffset ?? 0);
  const per = a.type === 'VEC3' ? 3 : 1;
  return new Type(bin.buffer.slice(start, start + a.count * per * Type.BYTES_PER_ELEMENT));
}

const triangles = [];
let low = [Infinity, Infinity, Infinity], high = [-Infinity, -Infinity, -Infinity];
for (const p of gltf.meshes[0].primitives) {
  const positions = accessorData(p.attributes.POSITION, Float32Array);
  const indices = accessorData(p.indices, Uint32Array);
  for (let i = 0; i < indices.length; i += 3) {
    const t = [0, 1, 2].map((k) => Array.from(positions.subarray(indices[i + k] * 3, indices[i + k] * 3 + 3)));
    for (const q of t) for (let a = 0; a < 3; ++a) (low[a] = Math.min(low[a], q[a])), (high[a] = Math.max(high[a], q[a]));
    triangles.push(t);
  }
}

const rgb = new Uint8Array(side * side * 3);
const depth = new Float64Array(side * side).fill(-Infinity);
const light = [-0.5, Math.SQRT1_2, -0.5]; // towards the north-west (-X, -Z), 45 degrees up
const toPixel = (q) => [((q[0] - low[0]) / (high[0] - low[0])) * (side - 1), ((q[2] - low[2]) / (high[2] - low[2])) * (side - 1)];
for (const t of triangles) {
  const u = [0, 1, 2].map((a) => t[1][a] - t[0][a]), w = [0, 1, 2].map((a) => t[2][a] - t[0][a]);
  const n = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]];
  const len = Math.hypot(...n) || 1;
  const lit = Math.max(0, (n[0] * light[0] + n[1] * light[1] + n[2] * light[2]) / len);
  const height = (t[0][1] + t[1][1] + t[2][1]) / 3;
  const water = t.every((q) => q[1] === low[1]);
  const g = (high[1] > low[1] ? (height - low[1]) / (high[1] - low[1]) : 0) * 0.6 + 0.3;
  const shade = 0.35 + 0.65 * (lit / Math.SQRT1_2);
  const colour = water ? [40, 90, 200] : [g * 255, g * 255, g * 235].map((c) => Math.min(255, c * shade));
  const [a, b, c] = t.map(toPixel);
  const area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  if (area === 0) continue;
  for (let y = Math.max(0, Math.floor(Math.min(a[1], b[1], c[1]))); y <= Math.min(side - 1, Math.ceil(Math.max(a[1], b[1], c[1]))); ++y)
    for (let x = Math.max(0, Math.floor(Math.min(a[0], b[0], c[0]))); x <= Math.min(side - 1, Math.ceil(Math.max(a[0], b[0], c[0]))); ++x) {
      const e0 = ((b[0] - x) * (c[1] - y) - (b[1] - y) * (c[0] - x)) / area;
      const e1 = ((c[0] - x) * (a[1] - y) - (c[1] - y) * (a[0] - x)) / area;
      const e2 = 1 - e0 - e1;
      if (e0 < -1e-9 || e1 < -1e-9 || e2 < -1e-9) continue;
      const z = e0 * t[0][1] + e1 * t[1][1] + e2 * t[2][1];
      if (z < depth[y * side + x]) continue;
      depth[y * side + x] = z;
      rgb.set(colour.map(Math.round), (y * side + x) * 3);
    }
}

// The PNG: signature, IHDR, one IDAT of filter-0 rows, IEND.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  for (let k = 0; k < 8; ++k) n = n & 1 ? 0xedb88320 ^ (n >>> 1) : n >>> 1;
  return n >>> 0;
});
const crc = (buf) => {
  let c = 0xffffffff;
  for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const chunk = (type, data) => {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
};
const header = Buffer.alloc(13);
header.writeUInt32BE(side, 0);
header.writeUInt32BE(side, 4);
header.set([8, 2, 0, 0, 0], 8);
const rows = Buffer.alloc(side * (side * 3 + 1));
for (let y = 0; y < side; ++y) Buffer.from(rgb.buffer, y * side * 3, side * 3).copy(rows, y * (side * 3 + 1) + 1);
writeFileSync(output, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
  chunk('IDAT', deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]));
