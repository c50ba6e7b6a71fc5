// Saving: the frame on screen as a PNG file, every frame of a file as PNG
// files in one ZIP archive, and the report as text; named as the command
// line names its files.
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

export function saveReport() {
  const entry = selected;
  if (!entry) return;
  const bytes = Uint8Array.from(entry.report, (c) => c.charCodeAt(0));
  download(new Blob([bytes], { type: "text/plain" }), frameFileName(entry.file.name, "", "-report.txt"));
}
