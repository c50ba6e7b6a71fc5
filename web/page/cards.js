// Files and their cards: every file given to the page is an entry, with the
// frames decoded from it kept in memory (within a budget for all files
// together) and a card in the list that says what it is and how it went.
// A disk or an archive becomes a group: a heading that names it, counts the
// files inside that are no pictures and shows its faults, and a card for
// each picture inside, named by its chain ("disk.adz:Pics/Title").
import { decoder } from "./decoder.js";
import { cycles } from "./cycling.js";
import { cyclingWords, describe, outcome, progressText } from "./describe.js";
import { frameCanvas } from "./pixels.js";
import {
  autoplay, clearSelection, select, selected, showEntry, showFrame, updatePlayerControls, updateReport, updateTexts,
  updateViewerText, viewerDone,
} from "./player.js";

const $ = (id) => document.getElementById(id);

// Pixels kept in memory for all files together. Past it, the frames of
// files not on screen are let go (all but the first, for the card) and
// decoded again when the file is chosen; the file on screen keeps its
// frames up to FRAME_MEMORY_LIMIT.
const FRAME_MEMORY_BUDGET = 1024 ** 3;
const FRAME_MEMORY_LIMIT = 3 * 1024 ** 3;

export const entries = [];
export const groups = []; // disks and archives: {name, kind, pictures, others, refused, faults, stopped, li}
let storedBytes = 0;
let nextId = 1;

function newEntry(file, path) {
  return {
      id: nextId++,
      file,
      path: path || file.name,
      state: "queued",      // queued, decoding, done
      frames: [],           // frames kept: {number, width, height, delayJiffies, ...; pixels (RGBA)}
      cycle: null,          // a picture's colour cycle, as the worker's session.cycle() gives it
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
}

export function addFiles(items) {
  const added = [];
  for (const { file, path } of items) {
    const entry = newEntry(file, path);
    entries.push(entry);
    added.push(entry);
    makeCard(entry);
    decoder.enqueue(entry);
  }
  if (added.length && !selected) select(added[0]);
  updateQueueStatus();
}

export function startEntry(entry, head, size, expected) {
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

export function addFrame(entry, frame, report, facts) {
  entry.report += report;
  if (facts) entry.facts = facts; // the decoder's description: the picture, then the delta method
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
  if (entry.decoded === 1) {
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

export function finishEntry(entry, result) {
  entry.times.done = performance.now();
  entry.times.decodeMs = result.decodeMs; // in the worker
  if (result.report) entry.report += result.report;
  entry.state = "done";
  entry.texts = result.texts || [];
  entry.cycle = result.cycle || null; // a picture's colour cycle, when it moves
  if (result.facts) entry.facts = result.facts;
  if (result.readError) {
    entry.outcome = { kind: "unreadable", title: "Could not be read", detail: result.readError };
  } else {
    entry.outcome = outcome({
      frames: entry.decoded,
      worst: result.worst || 0,
      crashed: result.crashed,
      facts: entry.facts,
    });
  }
  updateCard(entry);
  if (entry === selected) viewerDone(entry);
}

// A file that is a disk or an archive (worker.js, containers.js): its card
// becomes the group's heading, with a card for each picture inside, decoded
// in turn; a file the page does not unpack (LhA, DMS, crunched) says so on
// its card.
export function openGroup(entry, group) {
  entry.state = "done";
  entry.times.done = performance.now();
  if (group.refused && !group.files) {
    entry.outcome = { kind: "unreadable", title: group.refused.title, detail: group.refused.detail };
    updateCard(entry);
    if (entry === selected) viewerDone(entry);
    return;
  }
  const at = entries.indexOf(entry);
  if (at < 0) return; // removed meanwhile
  entries.splice(at, 1);
  if (entry === selected) clearSelection();
  const plural = (n, word) => `${n} ${word}${n === 1 ? "" : "s"}`;
  const counts = [plural(group.files.length, "picture"), `${plural(group.others, "other file")} (not IFF)`];
  if (group.refused.length) counts.push(`${group.refused.length} packed (not read here)`);
  const li = entry.card.li;
  li.className = "group";
  li.dataset.state = group.faults.length ? "damaged" : "ok";
  const heading = document.createElement("h3");
  heading.className = "group-name";
  heading.textContent = entry.path;
  const what = document.createElement("p");
  what.className = "group-what";
  what.textContent = `${group.kind} · ${counts.join(" · ")}`;
  const faults = document.createElement("ul");
  faults.className = "group-faults";
  faults.setAttribute("aria-label", `Faults in ${entry.path}`);
  for (const text of group.faults) {
    const item = document.createElement("li");
    item.textContent = text;
    faults.append(item);
  }
  faults.hidden = group.faults.length === 0;
  const list = document.createElement("ul");
  list.className = "cards group-cards";
  list.setAttribute("aria-label", `Files in ${entry.path}`);
  li.replaceChildren(heading, what, faults, list);
  groups.push({ name: entry.path, kind: group.kind, pictures: group.files.length, others: group.others,
    refused: group.refused.length, faults: group.faults, stopped: group.stopped, li });

  const children = [];
  const lastName = (chain) => chain.slice(Math.max(chain.lastIndexOf(":"), chain.lastIndexOf("/")) + 1);
  for (const f of group.files) {
    const child = newEntry(new File([f.bytes], lastName(f.chain)), f.chain);
    children.push(child);
    makeCard(child, list);
    decoder.enqueue(child);
  }
  for (const r of group.refused) {
    const child = newEntry(new File([], lastName(r.chain)), r.chain);
    child.state = "done";
    child.outcome = { kind: "unreadable", title: r.title, detail: r.detail };
    children.push(child);
    makeCard(child, list);
  }
  entries.splice(at, 0, ...children);
  if (!selected && children.length) select(children[0]);
  updateQueueStatus();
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

// Every entry, its frames and its card gone.
export function removeEntries() {
  for (const entry of entries) releaseFrames(entry, 0);
  entries.length = 0;
  groups.length = 0;
  storedBytes = 0;
  $("cards").replaceChildren();
}

function makeCard(entry, list = $("cards")) {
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
  list.append(li);
  entry.card = { li, button, thumb, what, status };
  updateCard(entry);
}

function updateCard(entry) {
  const card = entry.card;
  if (!card) return;
  const first = entry.frames[0];
  card.what.textContent = entry.facts ? describe(entry.facts, entry.decoded, first) : "";
  if (card.what.textContent && cycles(entry)) card.what.textContent += ` · ${cyclingWords(entry.cycle)}`;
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

export function updateQueueStatus() {
  const total = entries.length;
  const waiting = decoder.waiting();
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
