// PNG files for the page's tests, their chunks made here: any chunk with its CRC, and gray
// images of 8 or 16 bits (optionally with alpha, or colour to be refused), every filter type.
import { deflateSync } from 'node:zlib';

export function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ 0xffffffff) >>> 0;
}
export function pngChunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), body.length + 4);
  return out;
}
export function grayPng({ width, height, depth = 8, alpha = false, colour = false }, sample) {
  const channels = colour ? 3 : alpha ? 2 : 1;
  const bytesPerSample = depth / 8;
  const rows = [];
  for (let y = 0; y < height; ++y) {
    const row = Buffer.alloc(1 + width * channels * bytesPerSample);
    row[0] = y % 5;  // every filter type
    const plain = Buffer.alloc(row.length - 1);
    for (let x = 0; x < width; ++x)
      for (let c = 0; c < channels; ++c) {
        const v = c === 1 && alpha ? 77 : sample(x, y);
        const at = (x * channels + c) * bytesPerSample;
        if (depth === 16) plain.writeUInt16BE(v, at); else plain[at] = v;
      }
    rows.push({ row, plain });
  }
  const stride = channels * bytesPerSample;
  let previous = Buffer.alloc(rows[0].plain.length);
  for (const { row, plain } of rows) {
    for (let i = 0; i < plain.length; ++i) {
      const left = i >= stride ? plain[i - stride] : 0, up = previous[i], upLeft = i >= stride ? previous[i - stride] : 0;
      const p = left + up - upLeft, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
      const predictor = [0, left, up, (left + up) >> 1, pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft][row[0]];
      row[i + 1] = (plain[i] - predictor) & 0xff;
    }
    previous = plain;
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = depth;
  header[9] = colour ? 2 : alpha ? 4 : 0;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), pngChunk('IHDR', header),
                        pngChunk('IDAT', deflateSync(Buffer.concat(rows.map((r) => r.row)))), pngChunk('IEND', Buffer.alloc(0))]);
}
