// The page: files in, a card for each, the chosen one shown and played.
// Decoding runs in worker.js, one file at a time, frame by frame; this
// script keeps the frames, draws them and saves them. Nothing here sends a
// byte anywhere: files are read with the File API and saved through links
// to in-memory blobs.
import { describe, frameFileName, methodLongName, outcome, readReport } from "./describe.js";
import { zipStored } from "./zip.js";

const $ = (id) => document.getElementById(id);

// Pixels kept in memory for all files together. Past it, the frames of
// files not on screen are let go (all but the first, for the card) and
// decoded again when the file is chosen; the file on screen keeps its
// frames up to FRAME_MEMORY_LIMIT.
const FRAME_MEMORY_BUDGET = 1024 ** 3;
const FRAME_MEMORY_LIMIT = 3 * 1024 ** 3;
const JIFFY_MS = 1000 / 60;
// When playback falls further behind than this (a hidden tab, a slow
// machine), it goes on from now instead of racing through the missed frames.
const MOST_LATE_MS = 250;

const entries = [];
let selected = null;
let storedBytes = 0;
let nextId = 1;
let viewCounter = 0;

// ---- The decoder: a worker running the WebAssembly module ----

const decoder = {
  compiled: null,     // the WebAssembly.Module, compiled once and handed to each worker
  worker: null,
  queue: [],          // entries waiting to be decoded
  current: null,      // the entry being decoded
  idleWaiters: [],
  failedStarts: 0,    // crashes since the last worker that started

  async load() {
    const url = "celflip-module.wasm";
    try {
      this.compiled = await WebAssembly.compileStreaming(fetch(url));
    } catch {
      // A server that does not say application/wasm: compile from the bytes.
      const response = await fetch(url);
      if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
      this.compiled = await WebAssembly.compile(await response.arrayBuffer());
    }
    this.start();
    this.pump();
  },

  start() {
    if (this.worker) this.worker.terminate();
    const worker = new Worker("worker.js");
    this.worker = worker;
    worker.onmessage = (event) => this.receive(event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      this.crashed(event.message || "the decoder stopped");
    };
    worker.postMessage({ type: "init", module: this.compiled });
  },

  enqueue(entry, first = false) {
    if (this.queue.includes(entry) || this.current === entry) return;
    if (first) this.queue.unshift(entry);
    else this.queue.push(entry);
    this.pump();
  },

  async pump() {
    if (this.current || !this.queue.length || !this.compiled) return;
    const entry = this.queue.shift();
    this.current = entry;
    let bytes;
    try {
      bytes = await entry.file.arrayBuffer();
      if (this.current !== entry) return; // removed meanwhile
    } catch (error) {
      this.current = null;
      finishEntry(entry, { readError: String(error.message || error) });
      this.pump();
      return;
    }
    startEntry(entry, new Uint8Array(bytes, 0, Math.min(bytes.byteLength, 16)).slice(), bytes.byteLength,
      expectedFrames(new Uint8Array(bytes)));
    this.worker.postMessage({ type: "decode", id: entry.id, name: entry.file.name, bytes }, [bytes]);
    updateQueueStatus();
  },

  receive(message) {
    if (message.type === "ready") {
      this.failedStarts = 0;
      $("version").textContent = message.version;
      return;
    }
    if (message.type === "crashed") {
      this.crashed(message.message);
      return;
    }
    const entry = this.current;
    if (!entry || message.id !== entry.id) return;
    if (message.type === "frame") addFrame(entry, message.frame, message.report);
    else if (message.type === "done") {
      this.current = null;
      finishEntry(entry, message);
      this.next();
    }
  },

  // The worker died or its module aborted: the file it was on says so, and
  // a new worker takes the rest of the queue.
  crashed(message) {
    const entry = this.current;
    this.current = null;
    if (entry) finishEntry(entry, { crashed: message });
    if (++this.failedStarts > 2) {
      // Not one file's fault: the module does not start in this browser.
      startFailed(new Error(message));
      return;
    }
    this.start();
    this.next();
  },

  next() {
    updateQueueStatus();
    if (this.queue.length) this.pump();
    else if (!this.current) for (const resolve of this.idleWaiters.splice(0)) resolve();
  },

  // Resolves when every file given so far has been decoded.
  idle() {
    if (!this.current && !this.queue.length) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  },
};

// Frames an ANIM announces by its nested FORMs (1 for a picture), for progress.
function expectedFrames(bytes) {
  const id = (at) => String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
  if (bytes.length < 12 || id(0) !== "FORM" || id(8) !== "ANIM") return 1;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let frames = 0;
  for (let at = 12; at + 8 <= bytes.length; ) {
    if (id(at) === "FORM") ++frames;
    at += 8 + view.getUint32(at + 4) + (view.getUint32(at + 4) & 1);
  }
  return Math.max(frames, 1);
}

// ---- Files and their cards ----

function addFiles(items) {
  const added = [];
  for (const { file, path } of items) {
    const entry = {
      id: nextId++,
      file,
      path: path || file.name,
      state: "queued",      // queued, decoding, done
      frames: [],           // frames kept: {number, width, height, delayJiffies, ...; pixels (RGBA)}
      decoded: 0,           // frames decoded so far (kept or not)
      expected: 0,
      report: "",
      facts: null,
      outcome: null,
      texts: [],
      head: new Uint8Array(0),
      size: file.size,
      framesDropped: false, // frames after the first were let go to save memory
      framesCapped: false,  // not every frame could be kept
      lastViewed: 0,
      card: null,
      times: { added: performance.now() }, // started, firstShown, done: for progress and the tests
    };
    entries.push(entry);
    added.push(entry);
    makeCard(entry);
    decoder.enqueue(entry);
  }
  if (added.length && !selected) select(added[0]);
  updateQueueStatus();
}

function startEntry(entry, head, size, expected) {
  const again = entry.state === "done";
  entry.state = "decoding";
  entry.head = head;
  entry.size = size;
  entry.expected = expected;
  entry.decoded = 0;
  entry.report = "";
  entry.times.started = performance.now();
  if (again) {
    releaseFrames(entry, 0);
    entry.framesDropped = false;
    entry.framesCapped = false;
  }
  updateCard(entry);
  if (entry === selected) showEntry(entry);
}

function addFrame(entry, frame, report) {
  entry.report += report;
  entry.decoded++;
  frame.pixels = new Uint8Array(frame.pixels.buffer);
  const size = frame.pixels.byteLength;
  if (storedBytes + size > FRAME_MEMORY_BUDGET) letGoOfOthers(entry);
  const keep = entry.frames.length === 0 ||
    (entry === selected ? storedBytes + size <= FRAME_MEMORY_LIMIT : storedBytes + size <= FRAME_MEMORY_BUDGET);
  if (keep) {
    entry.frames.push(frame);
    storedBytes += size;
  } else if (entry === selected) entry.framesCapped = true;
  else entry.framesDropped = true;
  if (entry.decoded === 2) entry.facts = readReport(entry.report); // the delta method, from the second frame on
  if (entry.decoded === 1) {
    entry.facts = readReport(entry.report);
    drawThumbnail(entry);
    updateCard(entry);
    if (entry === selected) {
      updateTexts(entry);
      showFrame();
    }
  }
  refreshSoon(entry);
  if (entry === selected) autoplay();
}

// Frames come in far faster than the screen changes: the card and the
// viewer's words follow at most once a display refresh.
const stale = new Set();
let refreshPending = false;
function refreshSoon(entry) {
  stale.add(entry);
  if (refreshPending) return;
  refreshPending = true;
  requestAnimationFrame(() => {
    refreshPending = false;
    for (const e of stale) {
      updateCard(e);
      if (e === selected) {
        updatePlayerControls();
        updateViewerText(e);
        updateReport(e);
      }
    }
    stale.clear();
  });
}

function finishEntry(entry, result) {
  entry.times.done = performance.now();
  entry.times.decodeMs = result.decodeMs; // in the worker
  if (result.report) entry.report += result.report;
  entry.state = "done";
  entry.texts = result.texts || [];
  entry.facts = readReport(entry.report);
  if (result.readError) {
    entry.outcome = { kind: "unreadable", title: "Could not be read", detail: result.readError };
  } else {
    entry.outcome = outcome({
      frames: entry.decoded,
      worst: result.worst || 0,
      crashed: result.crashed,
      facts: entry.facts,
      head: entry.head,
      size: entry.size,
    });
  }
  updateCard(entry);
  if (entry === selected) viewerDone(entry);
}

// Lets go of the frames of entry from index `from` on.
function releaseFrames(entry, from) {
  for (const frame of entry.frames.slice(from)) storedBytes -= frame.pixels.byteLength;
  entry.frames.length = Math.min(entry.frames.length, from);
}

function letGoOfOthers(keeping) {
  const others = entries
    .filter((e) => e !== keeping && e !== selected && e.frames.length > 1)
    .sort((a, b) => a.lastViewed - b.lastViewed);
  for (const other of others) {
    if (storedBytes <= FRAME_MEMORY_BUDGET / 2) break;
    releaseFrames(other, 1);
    other.framesDropped = true;
  }
}

function makeCard(entry) {
  const li = document.createElement("li");
  const button = document.createElement("button");
  button.type = "button";
  button.className = "card";
  button.dataset.state = "queued";
  const thumb = document.createElement("canvas");
  thumb.className = "thumb";
  thumb.width = 96;
  thumb.height = 72;
  thumb.setAttribute("aria-hidden", "true");
  const text = document.createElement("span");
  text.className = "card-text";
  const name = document.createElement("span");
  name.className = "card-name";
  name.textContent = entry.path;
  const what = document.createElement("span");
  what.className = "card-what";
  const status = document.createElement("span");
  status.className = "card-status";
  text.append(name, what, status);
  button.append(thumb, text);
  button.addEventListener("click", () => {
    select(entry);
    // In one column the viewer is below the cards: bring it up.
    if (window.matchMedia("(max-width: 820px)").matches) $("viewer").scrollIntoView({ block: "start" });
  });
  li.append(button);
  $("cards").append(li);
  entry.card = { li, button, thumb, what, status };
  updateCard(entry);
}

function progressText(entry) {
  if (entry.state === "queued") return "Waiting…";
  if (entry.expected > 1) return `Decoding… frame ${entry.decoded} of ${entry.expected}`;
  return "Decoding…";
}

function updateCard(entry) {
  const card = entry.card;
  if (!card) return;
  const first = entry.frames[0];
  card.what.textContent = entry.facts ? describe(entry.facts, entry.decoded, first) : "";
  const kind = entry.state === "done" ? entry.outcome.kind : entry.state;
  card.button.dataset.state = kind;
  if (entry.state === "done") {
    const o = entry.outcome;
    card.status.textContent = o.detail ? `${o.title}: ${o.detail}` : o.title;
  } else card.status.textContent = progressText(entry);
}

function drawThumbnail(entry) {
  const frame = entry.frames[0];
  if (!frame) return;
  const source = frameCanvas(frame, false);
  const thumb = entry.card.thumb;
  const ctx = thumb.getContext("2d");
  const scale = Math.min(thumb.width / frame.width, thumb.height / frame.height);
  const w = Math.max(1, Math.round(frame.width * scale));
  const h = Math.max(1, Math.round(frame.height * scale));
  ctx.clearRect(0, 0, thumb.width, thumb.height);
  ctx.imageSmoothingEnabled = scale < 1;
  ctx.drawImage(source, (thumb.width - w) >> 1, (thumb.height - h) >> 1, w, h);
}

function updateQueueStatus() {
  const total = entries.length;
  const waiting = decoder.queue.length + (decoder.current ? 1 : 0);
  const status = $("queue-status");
  if (status.classList.contains("error")) {
    // the decoder did not start: that stays said
  } else if (!total) status.textContent = "";
  else if (waiting) status.textContent = `Reading ${total - waiting + 1} of ${total} file${total === 1 ? "" : "s"}…`;
  else status.textContent = `${total} file${total === 1 ? "" : "s"} read.`;
  $("list-tools").hidden = total === 0;
  $("file-count").textContent = `${total} file${total === 1 ? "" : "s"}`;
  $("welcome").hidden = total > 0;
}

// ---- Pixels ----

// The ImageData to show for a frame: the pixels as decoded, made opaque
// unless transparency is asked for (a mask plane is the alpha), or with the
// transparent colour (BMHD masking 2) cleared when it is.
function imageData(frame, transparency) {
  const { width, height } = frame;
  if (transparency && frame.transparentRgb && !frame.hasMask) {
    if (!frame.keyed) {
      const pixels = new Uint8ClampedArray(frame.pixels);
      const [r, g, b] = frame.transparentRgb;
      for (let i = 0; i < pixels.length; i += 4)
        if (pixels[i] === r && pixels[i + 1] === g && pixels[i + 2] === b) pixels[i + 3] = 0;
      frame.keyed = new ImageData(pixels, width, height);
    }
    return frame.keyed;
  }
  // The library gives alpha for a mask plane, a transparent colour and an
  // alpha channel alike: without transparency every pixel is shown opaque.
  if (!transparency) {
    if (frame.opaque === undefined) {
      const p = frame.pixels;
      let seeThrough = false;
      for (let i = 3; i < p.length && !seeThrough; i += 4) seeThrough = p[i] !== 255;
      frame.opaque = null;
      if (seeThrough) {
        const pixels = new Uint8ClampedArray(p);
        for (let i = 3; i < pixels.length; i += 4) pixels[i] = 255;
        frame.opaque = new ImageData(pixels, width, height);
      }
    }
    if (frame.opaque) return frame.opaque;
  }
  const data = new Uint8ClampedArray(frame.pixels.buffer, frame.pixels.byteOffset, frame.pixels.byteLength);
  return new ImageData(data, width, height);
}

let scratch = null;
function frameCanvas(frame, transparency) {
  scratch = scratch || document.createElement("canvas");
  scratch.width = frame.width;
  scratch.height = frame.height;
  scratch.getContext("2d").putImageData(imageData(frame, transparency), 0, 0);
  return scratch;
}

function pngOf(frame, transparency) {
  const canvas = document.createElement("canvas");
  canvas.width = frame.width;
  canvas.height = frame.height;
  canvas.getContext("2d").putImageData(imageData(frame, transparency), 0, 0);
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("the browser could not make a PNG"))), "image/png"));
}

function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// ---- The viewer and player ----

const player = {
  index: 0,
  playing: false,
  due: 0,       // when the frame on screen has been shown for its time
  raf: 0,
  log: [],      // frames shown while playing: {file, frame, at, due, ...}, for the browser test
};

const reducedMotion = window.matchMedia("(prefers-reduced-motion: reduce)").matches;

function select(entry) {
  if (!entry || entry === selected) return;
  if (selected && selected.card) selected.card.button.removeAttribute("aria-current");
  selected = entry;
  entry.lastViewed = ++viewCounter;
  entry.card.button.setAttribute("aria-current", "true");
  pause();
  player.index = 0;
  player.userPaused = false;
  if (entry.framesDropped && entry.state === "done") decoder.enqueue(entry, true);
  else if (decoder.queue.includes(entry)) {
    // Chosen before its turn: decode it next.
    decoder.queue.splice(decoder.queue.indexOf(entry), 1);
    decoder.enqueue(entry, true);
  }
  showEntry(entry);
  autoplay();
}

// An animation starts playing by itself as soon as its second frame is in,
// unless the user paused it or asks for reduced motion.
function autoplay() {
  if (!reducedMotion && !player.playing && !player.userPaused && selected && selected.frames.length >= 2) play();
}

function showEntry(entry) {
  $("viewer").hidden = false;
  $("viewer-title").textContent = entry.path;
  updateViewerText(entry);
  updateTexts(entry);
  updateReport(entry, true);
  showFrame();
}

function updateViewerText(entry) {
  const first = entry.frames[0];
  const facts = entry.facts;
  let what = facts ? describe(facts, entry.decoded, first) : "";
  if (facts && facts.methods.length)
    what = what.replace(/delta methods? [^·]+?(?= ·|$)/, `delta method${facts.methods.length > 1 ? "s" : ""} ${facts.methods.map(methodLongName).join(", ")}`);
  $("viewer-what").textContent = what;
  const status = $("viewer-status");
  if (entry.state === "done") {
    const o = entry.outcome;
    status.textContent = o.detail ? `${o.title}. ${o.detail}` : `${o.title}.`;
    status.dataset.state = o.kind;
  } else {
    status.textContent = progressText(entry);
    status.dataset.state = entry.state;
  }
}

function updateTexts(entry) {
  const list = $("viewer-texts");
  list.replaceChildren();
  const names = { NAME: "Name", AUTH: "Author", "(c) ": "Copyright", ANNO: "Note" };
  for (const t of entry.texts) {
    const dt = document.createElement("dt");
    dt.textContent = names[t.id] || t.id;
    const dd = document.createElement("dd");
    dd.textContent = t.text;
    list.append(dt, dd);
  }
  list.hidden = entry.texts.length === 0;
}

// Report lines may hold any byte (chunk IDs are written as they are): control
// bytes are shown as \xNN.
function printable(text) {
  return text.replace(/[\x00-\x08\x0b-\x1f\x7f-\x9f]/g, (c) => "\\x" + c.charCodeAt(0).toString(16).padStart(2, "0"));
}

let reportShownFor = null;
let reportShownLength = -1;
let reportShownAt = 0;
function updateReport(entry, force = false) {
  let lines = 0;
  for (let at = entry.report.indexOf("\n"); at >= 0; at = entry.report.indexOf("\n", at + 1)) ++lines;
  $("report-lines").textContent = `(${lines} line${lines === 1 ? "" : "s"})`;
  if (!$("report").open) return;
  if (!force && reportShownFor === entry && reportShownLength === entry.report.length) return;
  // A report growing while a long file is decoded is redrawn twice a second at most.
  if (!force && entry.state !== "done" && performance.now() - reportShownAt < 500) return;
  reportShownAt = performance.now();
  reportShownFor = entry;
  reportShownLength = entry.report.length;
  $("report-text").textContent = printable(entry.report);
}

function viewerDone(entry) {
  updateViewerText(entry);
  updateTexts(entry);
  updateReport(entry);
  updatePlayerControls();
  showFrame();
}

// The display time of frame i: its own, or for frames before the first ANHD
// that of the first frame that has one; at least one jiffy.
function frameMs(frames, i) {
  for (let j = i; j < frames.length; ++j) if (frames[j].delayJiffies > 0) return frames[j].delayJiffies * JIFFY_MS;
  return JIFFY_MS;
}

function currentFrame() {
  return selected ? selected.frames[Math.min(player.index, selected.frames.length - 1)] : null;
}

function showFrame() {
  const frame = currentFrame();
  const canvas = $("screen");
  const empty = $("stage-empty");
  const hasFrame = !!frame;
  canvas.hidden = !hasFrame;
  empty.hidden = hasFrame;
  $("view-options").hidden = !hasFrame;
  $("save-frame").disabled = !hasFrame;
  if (!hasFrame) {
    empty.textContent = selected && selected.state === "done" ? "No frame to show." : "Decoding…";
    updatePlayerControls();
    return;
  }
  if (canvas.width !== frame.width || canvas.height !== frame.height) {
    canvas.width = frame.width;
    canvas.height = frame.height;
  }
  const transparency = $("transparency").checked;
  canvas.getContext("2d").putImageData(imageData(frame, transparency), 0, 0);
  if (selected.times.firstShown === undefined) selected.times.firstShown = performance.now();
  canvas.classList.toggle("see-through", transparency && (frame.hasMask || !!frame.transparentRgb));
  $("transparency").disabled = !(frame.hasMask || frame.transparentRgb);
  const hasAspect = frame.aspectX > 0 && frame.aspectY > 0 && frame.aspectX !== frame.aspectY;
  $("aspect").disabled = !hasAspect;
  $("aspect-value").textContent = frame.aspectX > 0 && frame.aspectY > 0 ? `(${frame.aspectX}:${frame.aspectY})` : "";
  layoutCanvas(frame);
  updatePlayerControls();
}

// Sharp pixels, enlarged a whole number of times to fit the panel; with the
// Amiga aspect, each pixel aspectX wide for aspectY high.
function layoutCanvas(frame) {
  const canvas = $("screen");
  const useAspect = $("aspect").checked && !$("aspect").disabled;
  const aspect = useAspect ? frame.aspectX / frame.aspectY : 1;
  const zoom = $("zoom").value;
  let scale;
  if (zoom === "auto") {
    const stage = $("stage");
    const roomWidth = Math.max(stage.clientWidth - 24, 64);
    const roomHeight = Math.max(window.innerHeight - 480, 200); // the controls stay in view
    scale = Math.max(1, Math.floor(Math.min(roomWidth / (frame.width * aspect), roomHeight / frame.height)));
  } else scale = Number(zoom);
  canvas.style.width = `${Math.round(frame.width * scale * aspect)}px`;
  canvas.style.height = `${frame.height * scale}px`;
}

function updatePlayerControls() {
  const entry = selected;
  if (!entry) return;
  const count = entry.frames.length;
  const animated = entry.decoded > 1 || entry.expected > 1;
  $("player").hidden = !animated;
  $("save-all").hidden = entry.decoded <= 1 && entry.state === "done";
  $("save-all").disabled = entry.state !== "done" || entry.framesDropped || entry.framesCapped || count === 0;
  const slider = $("slider");
  slider.max = String(Math.max(count - 1, 0));
  slider.value = String(player.index);
  const frame = currentFrame();
  const last = entry.state === "done" ? `${count - 1}` : `${count - 1}…`;
  $("counter").value = frame ? `Frame ${frame.number} / ${last}` : "";
  const play = $("play");
  play.classList.toggle("playing", player.playing);
  play.setAttribute("aria-label", player.playing ? "Pause" : "Play");
  let note = "";
  if (frame && frame.fault) note = `Frame ${frame.number} was drawn as far as its data went (${faultWords(frame.fault)}).`;
  if (entry.state !== "done" && entry.expected > 1) note = `${note} Decoding frame ${entry.decoded} of ${entry.expected}…`.trim();
  if (entry.framesCapped) note = `${note} Only the first ${count} frames fit in memory.`.trim();
  if (entry.framesDropped && entry.state !== "decoding") note = `${note} Frames were let go to save memory; they are being decoded again.`.trim();
  $("frame-note").textContent = note;
}

function faultWords(fault) {
  return ["ok", "no more frames", "input ended early", "unsupported", "malformed", "out of memory"][fault] || "damaged";
}

function play() {
  const entry = selected;
  if (!entry || entry.frames.length < 2) return;
  if (player.index >= entry.frames.length - 1 && entry.state === "done") player.index = 0;
  player.playing = true;
  player.userPaused = false;
  player.due = performance.now() + frameMs(entry.frames, player.index);
  player.log.push({ file: entry.id, frame: player.index, at: performance.now(), due: null, decoded: entry.decoded });
  showFrame();
  cancelAnimationFrame(player.raf);
  player.raf = requestAnimationFrame(tick);
}

function pause() {
  player.playing = false;
  cancelAnimationFrame(player.raf);
  updatePlayerControls();
}

function tick(now) {
  if (!player.playing || !selected) return;
  const entry = selected;
  const frames = entry.frames;
  let resynced = false;
  if (now - player.due > MOST_LATE_MS) {
    player.due = now;
    resynced = true;
  }
  let changed = false;
  let due = 0;
  while (now >= player.due) {
    let next = player.index + 1;
    if (next >= frames.length) {
      if (entry.state !== "done" && !entry.framesCapped) break; // the next frame is on its way
      if (!$("loop").checked || frames.length < 2) {
        pause();
        return;
      }
      next = 0;
    }
    player.index = next;
    due = player.due;
    player.due += frameMs(frames, next);
    changed = true;
  }
  if (changed) {
    if (player.log.length < 20000) player.log.push({ file: entry.id, frame: player.index, at: now, due, decoded: entry.decoded, resynced });
    showFrame();
  }
  player.raf = requestAnimationFrame(tick);
}

function step(delta) {
  const entry = selected;
  if (!entry || !entry.frames.length) return;
  pause();
  player.userPaused = true;
  const count = entry.frames.length;
  player.index = (player.index + delta + count) % count;
  showFrame();
}

function seek(index) {
  if (!selected || !selected.frames.length) return;
  pause();
  player.userPaused = true;
  player.index = Math.max(0, Math.min(index, selected.frames.length - 1));
  showFrame();
}

// ---- Saving ----

async function saveFrame() {
  const frame = currentFrame();
  if (!frame) return;
  const blob = await pngOf(frame, $("transparency").checked);
  download(blob, frameFileName(selected.file.name, frame.number, ".png"));
}

async function saveAll() {
  const entry = selected;
  if (!entry || entry.state !== "done" || !entry.frames.length) return;
  const button = $("save-all");
  const label = button.textContent;
  button.disabled = true;
  try {
    const transparency = $("transparency").checked;
    const files = [];
    for (const frame of entry.frames) {
      button.textContent = `Making PNG ${files.length + 1} of ${entry.frames.length}…`;
      const blob = await pngOf(frame, transparency);
      files.push({ name: frameFileName(entry.file.name, frame.number, ".png"), bytes: new Uint8Array(await blob.arrayBuffer()) });
    }
    download(zipStored(files), frameFileName(entry.file.name, "", "-frames.zip"));
  } catch (error) {
    $("frame-note").textContent = `The frames could not be saved: ${error.message || error}`;
  } finally {
    button.textContent = label;
    button.disabled = false;
  }
}

function saveReport() {
  const entry = selected;
  if (!entry) return;
  const bytes = Uint8Array.from(entry.report, (c) => c.charCodeAt(0));
  download(new Blob([bytes], { type: "text/plain" }), frameFileName(entry.file.name, "", "-report.txt"));
}

// ---- Files in: choosers and drops (folders included) ----

function readDirectory(entry) {
  return new Promise((resolve) => {
    const reader = entry.createReader();
    const all = [];
    const more = () =>
      reader.readEntries((batch) => {
        if (!batch.length) resolve(all);
        else {
          all.push(...batch);
          more();
        }
      }, () => resolve(all));
    more();
  });
}

async function filesOfEntry(entry, out) {
  if (entry.isFile) {
    const file = await new Promise((resolve) => entry.file(resolve, () => resolve(null)));
    if (file) out.push({ file, path: entry.fullPath.replace(/^\//, "") });
  } else if (entry.isDirectory) {
    for (const child of await readDirectory(entry)) await filesOfEntry(child, out);
  }
}

async function dropped(dataTransfer) {
  const items = [...(dataTransfer.items || [])];
  const entriesIn = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
  if (entriesIn.length && entriesIn.every(Boolean)) {
    const out = [];
    for (const entry of entriesIn) await filesOfEntry(entry, out);
    out.sort((a, b) => a.path.localeCompare(b.path));
    addFiles(out);
  } else addFiles([...dataTransfer.files].map((file) => ({ file, path: file.name })));
}

function chosen(input) {
  const files = [...input.files].map((file) => ({ file, path: file.webkitRelativePath || file.name }));
  files.sort((a, b) => a.path.localeCompare(b.path));
  addFiles(files);
  input.value = "";
}

function removeAll() {
  pause();
  decoder.queue.length = 0;
  if (decoder.current) decoder.start(); // drop the file being decoded
  decoder.current = null;
  for (const entry of entries) releaseFrames(entry, 0);
  entries.length = 0;
  storedBytes = 0;
  selected = null;
  $("cards").replaceChildren();
  $("viewer").hidden = true;
  decoder.next();
  updateQueueStatus();
}

// ---- Wiring ----

function wire() {
  $("pick-files").addEventListener("change", (e) => chosen(e.target));
  $("pick-folder").addEventListener("change", (e) => chosen(e.target));
  $("clear").addEventListener("click", removeAll);
  let dragDepth = 0;
  document.addEventListener("dragenter", (e) => {
    e.preventDefault();
    if (++dragDepth === 1) document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", () => {
    if (--dragDepth <= 0) {
      dragDepth = 0;
      document.body.classList.remove("dragging");
    }
  });
  document.addEventListener("dragover", (e) => e.preventDefault());
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    dragDepth = 0;
    document.body.classList.remove("dragging");
    if (e.dataTransfer) dropped(e.dataTransfer);
  });

  $("play").addEventListener("click", () => {
    if (player.playing) {
      pause();
      player.userPaused = true;
    } else play();
  });
  $("back").addEventListener("click", () => step(-1));
  $("forward").addEventListener("click", () => step(1));
  $("first").addEventListener("click", () => seek(0));
  $("slider").addEventListener("input", (e) => seek(Number(e.target.value)));
  $("zoom").addEventListener("change", showFrame);
  $("aspect").addEventListener("change", showFrame);
  $("transparency").addEventListener("change", showFrame);
  window.addEventListener("resize", () => currentFrame() && layoutCanvas(currentFrame()));
  $("save-frame").addEventListener("click", saveFrame);
  $("save-all").addEventListener("click", saveAll);
  $("save-report").addEventListener("click", saveReport);
  $("report").addEventListener("toggle", () => selected && updateReport(selected, true));

  document.addEventListener("keydown", (e) => {
    if (e.altKey || e.ctrlKey || e.metaKey || !selected) return;
    const t = e.target;
    const tag = t.tagName;
    const typing = tag === "SELECT" || tag === "TEXTAREA" || (tag === "INPUT" && t.type !== "checkbox");
    // On a card, Space and the arrows work the player; on other controls they are the control's own.
    const onCard = t.classList && t.classList.contains("card");
    const onControl = !onCard && (tag === "BUTTON" || tag === "SUMMARY" || tag === "INPUT");
    if (e.key === " " && !onControl && tag !== "SELECT") {
      e.preventDefault();
      $("play").click();
    } else if (typing || (onControl && tag !== "BUTTON")) {
      return;
    } else if (e.key === "ArrowLeft") {
      e.preventDefault();
      step(-1);
    } else if (e.key === "ArrowRight") {
      e.preventDefault();
      step(1);
    } else if (e.key === "Home") {
      e.preventDefault();
      seek(0);
    } else if (e.key === "End") {
      e.preventDefault();
      seek(selected.frames.length - 1);
    } else if (e.key === "ArrowUp" || e.key === "ArrowDown") {
      const at = entries.indexOf(selected) + (e.key === "ArrowUp" ? -1 : 1);
      if (at >= 0 && at < entries.length) {
        e.preventDefault();
        select(entries[at]);
        entries[at].card.button.focus();
      }
    }
  });
}

// For the browser test (web/test): the state it reads back.
window.celflipPage = { entries, player, idle: () => decoder.idle(), decoder };

wire();
updateQueueStatus();
function startFailed(error) {
  const status = $("queue-status");
  status.textContent = `The decoder could not be started in this browser: ${error.message || error}`;
  status.classList.add("error");
}

decoder.load().catch(startFailed);
