// Saving: the frame on screen as a PNG file, every frame of a file (of a
// picture whose colours cycle, every frame of its loop) as PNG files in one
// ZIP archive, the loop as an animated PNG, and the report as text; named as
// the command line names its files.
import { cycleApng, cycleFramePixels, cycles } from "./cycling.js";
import { frameFileName } from "./describe.js";
import { download, pngOf } from "./pixels.js";
import { currentFrame, selected } from "./player.js";
import { zipStored } from "./zip.js";

const $ = (id) => document.getElementById(id);

export async function saveFrame() {
  const frame = currentFrame();
  if (!frame) return;
  const blob = await pngOf(frame, $("transparency").checked);
  download(blob, frameFileName(selected.file.name, frame.number, ".png"));
}

export async function saveAll() {
  const entry = selected;
  if (!entry || entry.state !== "done" || !entry.frames.length) return;
  const button = $("save-all");
  const label = button.textContent;
  button.disabled = true;
  try {
    const transparency = $("transparency").checked;
    const files = [];
    // A picture whose colours cycle: the frames of its loop, numbered from 0.
    const frames = cycles(entry)
      ? Array.from({ length: entry.cycle.frameCount }, (_, j) => ({
          ...entry.frames[0], number: j, pixels: cycleFramePixels(entry, j), keyed: undefined, opaque: undefined,
        }))
      : entry.frames;
    for (const frame of frames) {
      button.textContent = `Making PNG ${files.length + 1} of ${frames.length}…`;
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

// A picture's colour cycle as one animated PNG, named as the command line's
// --cycle --format apng names it.
export async function saveApng() {
  const entry = selected;
  if (!cycles(entry)) return;
  const button = $("save-apng");
  button.disabled = true;
  try {
    download(await cycleApng(entry), frameFileName(entry.file.name, "", ".png"));
  } catch (error) {
    $("frame-note").textContent = `The animated PNG could not be made: ${error.message || error}`;
  } finally {
    button.disabled = false;
  }
}

export function saveReport() {
  const entry = selected;
  if (!entry) return;
  const bytes = Uint8Array.from(entry.report, (c) => c.charCodeAt(0));
  download(new Blob([bytes], { type: "text/plain" }), frameFileName(entry.file.name, "", "-report.txt"));
}
