// The viewer and the player: the file chosen (`selected`), its words, texts
// and report, its frame on the canvas scaled with sharp pixels, animations
// played at their own frame times, and pictures' colour cycling (cycling.js).
import { decoder } from "./decoder.js";
import { cyclingWords, describe, frameFileName, methodLongName, progressText } from "./describe.js";
import { cycles, startCycling, stopCycling } from "./cycling.js";
import { imageData } from "./pixels.js";

const $ = (id) => document.getElementById(id);

const JIFFY_MS = 1000 / 60;
// When playback falls further behind than this (a hidden tab, a slow
// machine), it goes on from now instead of racing through the missed frames.
const MOST_LATE_MS = 250;

export let selected = null; // the entry on screen
let viewCounter = 0;

export const player = {
  index: 0,
  playing: false,
  due: 0,       // when the frame on screen has been shown for its time
  raf: 0,
  log: [],      // frames shown while playing: {file, frame, at, due, ...}, for the browser test
};

const reducedMotion = window.matchMedia("(prefers-reduced-motion: reduce)").matches;
// Pictures play their colour cycling by default, unless reduced motion is asked for.
if (reducedMotion) $("cycling").checked = false;

export function select(entry) {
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
export function autoplay() {
  if (!reducedMotion && !player.playing && !player.userPaused && selected && selected.frames.length >= 2) play();
}

export function showEntry(entry) {
  $("viewer").hidden = false;
  $("viewer-title").textContent = entry.path;
  updateViewerText(entry);
  updateTexts(entry);
  updateReport(entry, true);
  showFrame();
}

export function updateViewerText(entry) {
  const first = entry.frames[0];
  const facts = entry.facts;
  let what = facts ? describe(facts, entry.decoded, first) : "";
  if (what && cycles(entry)) what += ` · ${cyclingWords(entry.cycle)}`;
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

export function updateTexts(entry) {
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
export function updateReport(entry, force = false) {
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

export function viewerDone(entry) {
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

export function currentFrame() {
  return selected ? selected.frames[Math.min(player.index, selected.frames.length - 1)] : null;
}

export function showFrame() {
  const frame = currentFrame();
  const canvas = $("screen");
  const empty = $("stage-empty");
  const hasFrame = !!frame;
  canvas.hidden = !hasFrame;
  empty.hidden = hasFrame;
  $("view-options").hidden = !hasFrame;
  $("save-frame").disabled = !hasFrame;
  $("cycling-option").hidden = !cycles(selected);
  if (!hasFrame) {
    stopCycling();
    empty.textContent = selected && selected.state === "done" ? "No frame to show." : "Decoding…";
    updatePlayerControls();
    return;
  }
  if (canvas.width !== frame.width || canvas.height !== frame.height) {
    canvas.width = frame.width;
    canvas.height = frame.height;
  }
  const transparency = $("transparency").checked;
  const shown = imageData(frame, transparency);
  canvas.getContext("2d").putImageData(shown, 0, 0);
  // A picture whose colours cycle plays its loop over the still picture.
  if (cycles(selected) && $("cycling").checked && selected.frames.length === 1) startCycling(selected, shown);
  else stopCycling();
  if (selected.times.firstShown === undefined) selected.times.firstShown = performance.now();
  canvas.classList.toggle("see-through", transparency && (frame.hasMask || !!frame.transparentRgb));
  $("transparency").disabled = !(frame.hasMask || frame.transparentRgb);
  const hasAspect = frame.aspectX > 0 && frame.aspectY > 0 && frame.aspectX !== frame.aspectY;
  $("aspect").disabled = !hasAspect;
  $("aspect-value").textContent =
    frame.aspectX > 0 && frame.aspectY > 0 ? (hasAspect ? `(${frame.aspectX}:${frame.aspectY})` : "(square)") : "";
  // The player's row first: whether it shows is part of the room the picture has.
  updatePlayerControls();
  layoutCanvas(frame);
}

// Sharp pixels, enlarged a whole number of times to fit (or as chosen); with
// the Amiga aspect, each pixel aspectX wide for aspectY high.
export function layoutCanvas(frame) {
  const canvas = $("screen");
  const useAspect = $("aspect").checked && !$("aspect").disabled;
  const aspect = useAspect ? frame.aspectX / frame.aspectY : 1;
  const zoom = $("zoom").value;
  const scale = zoom === "auto" ? fitScale(frame, aspect) : Number(zoom);
  canvas.style.width = `${Math.round(frame.width * scale * aspect)}px`;
  canvas.style.height = `${frame.height * scale}px`;
}

// Fit: the largest whole scale (1 at least) at which the picture fits the
// stage's width and the window's height less the viewer's other parts (its
// title and words, options, player, notes, buttons and the report's line),
// so that the whole viewer fits the window when scrolled to; the page's
// header may scroll away. Measured once for a file and state, a picture size
// and a window size, not at every frame: a note that wraps while an
// animation plays does not change the scale.
let fit = { key: "", scale: 1 };
function fitScale(frame, aspect) {
  const key = [selected.id, selected.state, frame.width, frame.height, aspect, window.innerWidth, window.innerHeight].join();
  if (fit.key === key) return fit.scale;
  const stage = $("stage");
  const style = getComputedStyle(stage);
  const roomWidth = stage.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const stageRoom = stage.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
  const report = $("report");
  const openReport = report.open ? report.offsetHeight - report.querySelector("summary").offsetHeight : 0;
  const others = $("viewer").offsetHeight - openReport - stageRoom;
  const roomHeight = window.innerHeight - others;
  const scale = Math.floor(Math.min(roomWidth / (frame.width * aspect), roomHeight / frame.height));
  fit = { key, scale: Math.max(1, scale) };
  return fit.scale;
}

export function updatePlayerControls() {
  const entry = selected;
  if (!entry) return;
  const count = entry.frames.length;
  const animated = entry.decoded > 1 || entry.expected > 1;
  $("player").hidden = !animated;
  $("save-all").hidden = entry.decoded <= 1 && entry.state === "done" && !cycles(entry);
  $("save-apng").hidden = !cycles(entry);
  $("save-all").disabled = entry.state !== "done" || entry.framesDropped || entry.framesCapped || count === 0;
  const slider = $("slider");
  slider.max = String(Math.max(count - 1, 0));
  slider.value = String(player.index);
  const frame = currentFrame();
  // Counted from 1 on the page; the files saved are numbered from 0, as the
  // command line numbers its files, and the counter's tooltip says so.
  const counter = $("counter");
  const of = entry.state === "done" ? `${count}` : `${count}…`;
  counter.value = frame ? `Frame ${frame.number + 1} of ${of}` : "";
  counter.title = frame
    ? `Saved as ${frameFileName(entry.file.name, frame.number, ".png")}: file names count from 0, as the command line's`
    : "";
  slider.setAttribute("aria-valuetext", counter.value);
  const play = $("play");
  play.classList.toggle("playing", player.playing);
  play.setAttribute("aria-label", player.playing ? "Pause" : "Play");
  let note = "";
  if (frame && frame.fault) note = `Frame ${frame.number + 1} was drawn as far as its data went (${faultWords(frame.fault)}).`;
  if (entry.state !== "done" && entry.expected > 1) note = `${note} Decoding frame ${entry.decoded} of ${entry.expected}…`.trim();
  if (entry.framesCapped) note = `${note} Only the first ${count} frames fit in memory.`.trim();
  if (entry.framesDropped && entry.state !== "decoding") note = `${note} Frames were let go to save memory; they are being decoded again.`.trim();
  $("frame-note").textContent = note;
}

function faultWords(fault) {
  return ["ok", "no more frames", "input ended early", "unsupported", "malformed", "out of memory"][fault] || "damaged";
}

export function play() {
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

export function pause() {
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

export function step(delta) {
  const entry = selected;
  if (!entry || !entry.frames.length) return;
  pause();
  player.userPaused = true;
  const count = entry.frames.length;
  player.index = (player.index + delta + count) % count;
  showFrame();
}

export function seek(index) {
  if (!selected || !selected.frames.length) return;
  pause();
  player.userPaused = true;
  player.index = Math.max(0, Math.min(index, selected.frames.length - 1));
  showFrame();
}

// No file on screen: the player stops and the viewer is hidden (every file
// was removed).
export function clearSelection() {
  pause();
  stopCycling();
  selected = null;
  $("viewer").hidden = true;
}
