// The page: files in, a card for each, the chosen one shown and played.
// Decoding runs in worker.js, one file at a time, frame by frame; the page's
// modules keep the frames, draw them and save them. Nothing here sends a
// byte anywhere: files are read with the File API and saved through links
// to in-memory blobs.
//   decoder.js  the worker and its queue
//   cards.js    the files, their frames in memory and their cards
//   pixels.js   frames as drawn, as PNG files, and downloads
//   player.js   the viewer and the player
//   cycling.js  pictures' colour cycling played, and their loop saved (apng.js)
//   saving.js   saving frames and the report
//   input.js    files in: choosers and drops
// This one wires them to each other and to the page's controls and keys.
import { addFrame, entries, finishEntry, groups, openGroup, startEntry, updateQueueStatus } from "./cards.js";
import { decoder } from "./decoder.js";
import { chosen, dropped, removeAll } from "./input.js";
import {
  currentFrame, layoutCanvas, pause, play, player, seek, select, selected, showFrame, step, updateReport,
} from "./player.js";
import { cycler } from "./cycling.js";
import { saveAll, saveApng, saveFrame, saveReport } from "./saving.js";

const $ = (id) => document.getElementById(id);

function startFailed(error) {
  const status = $("queue-status");
  status.textContent = `The decoder could not be started in this browser: ${error.message || error}`;
  status.classList.add("error");
}

decoder.on = {
  started: startEntry,
  frame: addFrame,
  finished: finishEntry,
  opened: openGroup,
  version: (text) => ($("version").textContent = text),
  failed: startFailed,
  queueChanged: updateQueueStatus,
};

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
  $("cycling").addEventListener("change", showFrame);
  window.addEventListener("resize", () => currentFrame() && layoutCanvas(currentFrame()));
  $("save-frame").addEventListener("click", saveFrame);
  $("save-all").addEventListener("click", saveAll);
  $("save-apng").addEventListener("click", saveApng);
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
window.celflipPage = { entries, groups, player, cycler, idle: () => decoder.idle(), decoder };

wire();
updateQueueStatus();
decoder.load().catch(startFailed);
