// Pixels out of the files the test compares: the command line's BMP frames,
// the PNG files the page saves, the ZIP archive of them, and the animated
// PNGs of both. Each gives RGB
// rows top-down, so that frames compare byte for byte.
import { createHash } from "node:crypto";
import { inflateSync } from "node:zlib";

export function sha256(bytes) {
  return createHash("sha256").update(bytes).digest("hex");
}

// A 24-bit uncompressed BMP as the command line writes it.
export function bmpToRgb(file) {
  const offset = file.readUInt32LE(10);
  const width = file.readInt32LE(18);
  const height = file.readInt32LE(22);
  if (file.readUInt16LE(28) !== 24) throw new Error("not a 24-bit BMP");
  const stride = Math.ceil((width * 3) / 4) * 4;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    const row = offset + (height - 1 - y) * stride;
    for (let x = 0; x < width; ++x) {
      rgb[(y * width + x) * 3] = file[row + x * 3 + 2];
      rgb[(y * width + x) * 3 + 1] = file[row + x * 3 + 1];
      rgb[(y * width + x) * 3 + 2] = file[row + x * 3];
    }
  }
  return { width, height, rgb };
}

// An 8-bit RGB or RGBA PNG without interlacing (what a canvas saves); the
// alpha is returned apart.
export function pngToRgb(file) {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (!signature.every((b, i) => file[i] === b)) throw new Error("not a PNG file");
  let width = 0, height = 0, colourType = 0;
  const data = [];
  for (let at = 8; at + 8 <= file.length; ) {
    const length = file.readUInt32BE(at);
    const type = file.toString("latin1", at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error("PNG of another bit depth or interlaced");
      colourType = body[9];
    } else if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const channels = { 2: 3, 6: 4 }[colourType];
  if (!channels) throw new Error(`PNG colour type ${colourType}`);
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = up[i];
      const c = i >= channels ? up[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = v & 255;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  const alpha = Buffer.alloc(width * height, 255);
  for (let i = 0; i < width * height; ++i) {
    rgb[i * 3] = rows[i * channels];
    rgb[i * 3 + 1] = rows[i * channels + 1];
    rgb[i * 3 + 2] = rows[i * channels + 2];
    if (channels === 4) alpha[i] = rows[i * 4 + 3];
  }
  return { width, height, rgb, alpha };
}

// Undoes PNG's row filters (all five) in place: `raw` holds height rows of
// 1 + stride bytes; returns the rows without their filter bytes.
function unfilter(raw, stride, height, n) {
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= n ? out[i - n] : 0;
      const b = up[i];
      const c = i >= n ? up[i - n] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = v & 255;
    }
  }
  return rows;
}

// Every frame of an animated PNG (or the one picture of a plain PNG) of 8
// bits a sample, palette (with tRNS), RGB or RGBA, not interlaced, as the
// RGBA canvas once the frame is shown (dispose none, blend source, as both
// writers store their frames), with its delay: {width, height, colourType,
// numPlays, chunks (types in order), frames: [{delay: [num, den], rgba}]}.
export function apngFrames(file) {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (!signature.every((b, i) => file[i] === b)) throw new Error("not a PNG file");
  let width = 0, height = 0, colourType = 0, numPlays = null, palette = null, alpha = null;
  const chunks = [];
  const parts = []; // {area, delay, data: [Buffer]}
  for (let at = 8; at + 8 <= file.length; ) {
    const length = file.readUInt32BE(at);
    const type = file.toString("latin1", at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    chunks.push(type);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error("PNG of another bit depth or interlaced");
      colourType = body[9];
    } else if (type === "PLTE") palette = body;
    else if (type === "tRNS") alpha = body;
    else if (type === "acTL") numPlays = body.readUInt32BE(4);
    else if (type === "fcTL")
      parts.push({
        area: [body.readUInt32BE(12), body.readUInt32BE(16), body.readUInt32BE(4), body.readUInt32BE(8)],
        delay: [body.readUInt16BE(20), body.readUInt16BE(22)],
        data: [],
      });
    else if (type === "IDAT") {
      if (!parts.length) parts.push({ area: [0, 0, width, height], delay: null, data: [] });
      parts[parts.length - 1].data.push(body);
    } else if (type === "fdAT") parts[parts.length - 1].data.push(body.subarray(4));
    at += 12 + length;
  }
  const n = { 2: 3, 3: 1, 6: 4 }[colourType];
  if (!n) throw new Error(`PNG colour type ${colourType}`);
  const canvas = Buffer.alloc(width * height * 4);
  const frames = [];
  for (const { area: [x0, y0, w, h], delay, data } of parts) {
    const rows = unfilter(inflateSync(Buffer.concat(data)), w * n, h, n);
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x) {
        const p = rows.subarray((y * w + x) * n, (y * w + x + 1) * n);
        const o = ((y0 + y) * width + x0 + x) * 4;
        if (n === 1) {
          canvas[o] = palette[3 * p[0]];
          canvas[o + 1] = palette[3 * p[0] + 1];
          canvas[o + 2] = palette[3 * p[0] + 2];
          canvas[o + 3] = alpha && p[0] < alpha.length ? alpha[p[0]] : 255;
        } else {
          canvas[o] = p[0];
          canvas[o + 1] = p[1];
          canvas[o + 2] = p[2];
          canvas[o + 3] = n === 4 ? p[3] : 255;
        }
      }
    frames.push({ delay, rgba: Buffer.from(canvas) });
  }
  return { width, height, colourType, numPlays, chunks, frames };
}

// The RGB of RGBA pixels.
export function rgbOf(rgba) {
  const rgb = Buffer.alloc((rgba.length / 4) * 3);
  for (let i = 0, o = 0; i < rgba.length; i += 4, o += 3) rgba.copy(rgb, o, i, i + 3);
  return rgb;
}

// The files of a ZIP archive of stored entries: [{name, bytes}].
export function unzipStored(file) {
  const end = file.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (end < 0) throw new Error("no ZIP end record");
  const count = file.readUInt16LE(end + 10);
  let at = file.readUInt32LE(end + 16);
  const out = [];
  for (let i = 0; i < count; ++i) {
    if (file.readUInt32LE(at) !== 0x02014b50) throw new Error("bad ZIP central directory");
    const method = file.readUInt16LE(at + 10);
    const size = file.readUInt32LE(at + 20);
    const nameLength = file.readUInt16LE(at + 28);
    const extra = file.readUInt16LE(at + 30) + file.readUInt16LE(at + 32);
    const local = file.readUInt32LE(at + 42);
    const name = file.toString("utf8", at + 46, at + 46 + nameLength);
    if (method !== 0) throw new Error(`${name}: not stored`);
    const dataAt = local + 30 + file.readUInt16LE(local + 26) + file.readUInt16LE(local + 28);
    out.push({ name, bytes: file.subarray(dataAt, dataAt + size), crc: file.readUInt32LE(at + 16) });
    at += 46 + nameLength + extra;
  }
  return out;
}
