// Animated PNG files made in the page (the library's APNG writer needs
// libpng, which the page is built without): frames of palette indexes with
// one palette, or of RGB or RGBA colours, each stored as the rectangle that
// changed since the frame before (dispose none, blend source), with the
// delays given, looping forever. The rows are deflated by the browser's
// CompressionStream ("deflate" is the zlib stream PNG holds), unfiltered.
import { crc32 } from "./zip.js";

const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const COLOUR_TYPE = { indexed: 3, rgb: 2, rgba: 6 };
const BYTES = { indexed: 1, rgb: 3, rgba: 4 };

function chunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

function be32s(...values) {
  const out = new Uint8Array(4 * values.length);
  const view = new DataView(out.buffer);
  values.forEach((v, i) => view.setUint32(4 * i, v));
  return out;
}

async function deflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The smallest rectangle holding every pixel that differs between two frames
// (n bytes a pixel); one pixel when none does.
function changed(before, after, width, height, n) {
  let x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (let y = 0; y < height; ++y) {
    const row = y * width * n;
    for (let x = 0; x < width; ++x) {
      const at = row + x * n;
      let same = true;
      for (let k = 0; k < n && same; ++k) same = before[at + k] === after[at + k];
      if (same) continue;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      y1 = y;
    }
  }
  return x1 < 0 ? { x: 0, y: 0, w: 1, h: 1 } : { x: x0, y: y0, w: x1 - x0 + 1, h: y1 - y0 + 1 };
}

// The rows of a rectangle of a frame, each behind its filter byte (0, none).
function rows(pixels, width, n, area) {
  const line = area.w * n;
  const out = new Uint8Array(area.h * (line + 1));
  for (let y = 0; y < area.h; ++y) {
    const from = ((area.y + y) * width + area.x) * n;
    out.set(pixels.subarray(from, from + line), y * (line + 1) + 1);
  }
  return out;
}

// A Blob of the animated PNG of `count` frames, each `frameAt(j)` (a
// Uint8Array of width x height pixels, laid out as `layout`: "indexed",
// "rgb" or "rgba"), frame j showing for delays[2j] / delays[2j + 1]
// seconds. `palette` (RGB bytes) and `transparentIndex` (-1 for none) are
// those of indexed frames.
export async function apngBlob({ width, height, layout, count, frameAt, delays, palette, transparentIndex = -1 }) {
  const n = BYTES[layout];
  const parts = [new Uint8Array(SIGNATURE)];
  const header = new Uint8Array(13);
  new DataView(header.buffer).setUint32(0, width);
  new DataView(header.buffer).setUint32(4, height);
  header.set([8, COLOUR_TYPE[layout], 0, 0, 0], 8);
  parts.push(chunk("IHDR", header));
  if (layout === "indexed") {
    parts.push(chunk("PLTE", palette));
    if (transparentIndex >= 0) {
      const alpha = new Uint8Array(transparentIndex + 1).fill(255);
      alpha[transparentIndex] = 0;
      parts.push(chunk("tRNS", alpha));
    }
  }
  if (count > 1) parts.push(chunk("acTL", be32s(count, 0)));
  let sequence = 0;
  let before = null;
  for (let j = 0; j < count; ++j) {
    const pixels = frameAt(j);
    const area = before ? changed(before, pixels, width, height, n) : { x: 0, y: 0, w: width, h: height };
    if (count > 1) {
      const control = new Uint8Array(26);
      const view = new DataView(control.buffer);
      [sequence++, area.w, area.h, area.x, area.y].forEach((v, i) => view.setUint32(4 * i, v));
      view.setUint16(20, delays[2 * j]);
      view.setUint16(22, delays[2 * j + 1] || 1);
      parts.push(chunk("fcTL", control)); // dispose 0 (none), blend 0 (source)
    }
    const data = await deflate(rows(pixels, width, n, area));
    if (j === 0) parts.push(chunk("IDAT", data));
    else {
      const framed = new Uint8Array(4 + data.length);
      new DataView(framed.buffer).setUint32(0, sequence++);
      framed.set(data, 4);
      parts.push(chunk("fdAT", framed));
    }
    before = pixels;
  }
  parts.push(chunk("IEND", new Uint8Array(0)));
  return new Blob(parts, { type: "image/png" });
}
