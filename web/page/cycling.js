// Colour cycling: a picture whose ranges turn colours its pixels show plays
// its loop on the canvas, frame j from its start to the next one's, the
// times and colours being the library's (the same calls as the command
// line's --cycle). Only the pixels of registers whose colour changes are
// painted again, inside the rectangle that holds them; HAM pictures, whose
// base registers change whole rows, show the library's frames whole. The
// same loop is what "Save all frames" and "Save as animated PNG" save.
import { apngBlob } from "./apng.js";

const $ = (id) => document.getElementById(id);

export const cycler = {
  entry: null,
  raf: 0,
  t0: 0,        // when frame 0 started, performance.now()
  index: 0,     // the loop frame on the canvas
  image: null,  // the canvas's pixels (values path), painted in place
  log: [],      // frames painted: {file, frame, at (s into the loop)}, for the browser test
  paints: 0,    // frames painted, and the time it took, ms
  paintMs: 0,
};

// The frame of the loop shown at `t` seconds: the last whose start is not after it.
function frameAt(times, count, t) {
  let low = 0, high = count - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (times[middle] <= t) low = middle;
    else high = middle - 1;
  }
  return low;
}

// The pixels whose registers change colour during the loop, and the
// rectangle that holds them; worked out once for a cycle.
function movingPixels(cycle) {
  if (cycle.moving) return cycle.moving;
  const { palettes, values, frameCount, width } = cycle;
  const changes = new Uint8Array(256);
  for (let r = 0; r < 256; ++r)
    for (let j = 1; j < frameCount && !changes[r]; ++j)
      for (let k = 0; k < 3; ++k) if (palettes[768 * j + 3 * r + k] !== palettes[3 * r + k]) changes[r] = 1;
  let count = 0;
  for (let i = 0; i < values.length; ++i) count += changes[values[i]];
  const offsets = new Int32Array(count);
  let x0 = width, y0 = Infinity, x1 = -1, y1 = -1;
  for (let i = 0, k = 0; i < values.length; ++i) {
    if (!changes[values[i]]) continue;
    offsets[k++] = i;
    const x = i % width, y = (i / width) | 0;
    if (x < x0) x0 = x;
    if (x > x1) x1 = x;
    if (y < y0) y0 = y;
    y1 = y;
  }
  cycle.moving = { offsets, box: x1 < 0 ? null : [x0, y0, x1 - x0 + 1, y1 - y0 + 1] };
  return cycle.moving;
}

// Recolours the moving pixels of RGBA `data` with the palette of frame j.
function recolour(cycle, j, data) {
  const { offsets } = movingPixels(cycle);
  const palette = cycle.palettes, values = cycle.values, base = 768 * j;
  for (let k = 0; k < offsets.length; ++k) {
    const i = offsets[k], v = base + 3 * values[i], p = 4 * i;
    data[p] = palette[v];
    data[p + 1] = palette[v + 1];
    data[p + 2] = palette[v + 2];
  }
}

function paint(j) {
  const started = performance.now();
  const entry = cycler.entry, cycle = entry.cycle;
  const ctx = $("screen").getContext("2d");
  if (cycle.values) {
    recolour(cycle, j, cycler.image.data);
    const box = movingPixels(cycle).box;
    if (box) ctx.putImageData(cycler.image, 0, 0, ...box);
  } else {
    const pixels = cycle.frames[j];
    ctx.putImageData(new ImageData(new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length), cycle.width, cycle.height), 0, 0);
  }
  cycler.index = j;
  cycler.paints++;
  cycler.paintMs += performance.now() - started;
}

function tick(now) {
  const entry = cycler.entry;
  if (!entry) return;
  const cycle = entry.cycle;
  const end = cycle.times[cycle.frameCount];
  const t = (((now - cycler.t0) / 1000) % end + end) % end;
  const j = frameAt(cycle.times, cycle.frameCount, t);
  if (j !== cycler.index) {
    paint(j);
    if (cycler.log.length < 20000) cycler.log.push({ file: entry.id, frame: j, at: t });
  }
  cycler.raf = requestAnimationFrame(tick);
}

// Whether the entry's picture can play its cycle on the page.
export function cycles(entry) {
  const cycle = entry && entry.cycle;
  return !!cycle && cycle.moves && (!!cycle.values || !!cycle.frames);
}

// Plays the entry's cycle over `shown`, the ImageData of its still picture
// now on the canvas (its alpha as the view options have it). The loop goes
// on from where it stood when the same entry is shown again.
export function startCycling(entry, shown) {
  const again = cycler.entry === entry;
  stopCycling();
  cycler.entry = entry;
  cycler.image = entry.cycle.values ? new ImageData(new Uint8ClampedArray(shown.data), shown.width, shown.height) : null;
  if (!again) cycler.t0 = performance.now();
  cycler.index = 0;
  cycler.raf = requestAnimationFrame(tick);
}

export function stopCycling() {
  cancelAnimationFrame(cycler.raf);
  cycler.entry = null;
}

// Frame j of the entry's loop as RGBA pixels: the still frame's with the
// moving registers' colours of frame j, or the library's frame (HAM).
export function cycleFramePixels(entry, j) {
  const cycle = entry.cycle;
  if (!cycle.values) return cycle.frames[j];
  const pixels = new Uint8Array(entry.frames[0].pixels);
  recolour(cycle, j, pixels);
  return pixels;
}

// The animated PNG of the loop: palette indexes through the register map
// with the still palette where the library draws the cycle so (as the
// command line's --cycle does), else RGB, or RGBA where the still picture
// has transparency.
export function cycleApng(entry) {
  const cycle = entry.cycle;
  const { width, height, frameCount: count, delays } = cycle;
  if (cycle.indexed && cycle.plte) {
    const values = cycle.values;
    return apngBlob({
      width, height, layout: "indexed", count, delays, palette: cycle.plte, transparentIndex: cycle.transparentIndex,
      frameAt: (j) => {
        const map = cycle.maps.subarray(256 * j, 256 * j + 256);
        const out = new Uint8Array(values.length);
        for (let i = 0; i < values.length; ++i) out[i] = map[values[i]];
        return out;
      },
    });
  }
  const first = cycleFramePixels(entry, 0);
  let alpha = false;
  for (let i = 3; i < first.length && !alpha; i += 4) alpha = first[i] !== 255;
  return apngBlob({
    width, height, layout: alpha ? "rgba" : "rgb", count, delays,
    frameAt: (j) => {
      const rgba = cycleFramePixels(entry, j);
      if (alpha) return rgba;
      const rgb = new Uint8Array((rgba.length / 4) * 3);
      for (let i = 0, o = 0; i < rgba.length; i += 4, o += 3) rgb.set(rgba.subarray(i, i + 3), o);
      return rgb;
    },
  });
}
