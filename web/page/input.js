// Files in: the file and folder choosers, files and folders dropped on the
// page, and removing them all.
import { addFiles, removeEntries, updateQueueStatus } from "./cards.js";
import { decoder } from "./decoder.js";
import { clearSelection } from "./player.js";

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

export async function dropped(dataTransfer) {
  const items = [...(dataTransfer.items || [])];
  const entriesIn = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
  if (entriesIn.length && entriesIn.every(Boolean)) {
    const out = [];
    for (const entry of entriesIn) await filesOfEntry(entry, out);
    out.sort((a, b) => a.path.localeCompare(b.path));
    addFiles(out);
  } else addFiles([...dataTransfer.files].map((file) => ({ file, path: file.name })));
}

export function chosen(input) {
  const files = [...input.files].map((file) => ({ file, path: file.webkitRelativePath || file.name }));
  files.sort((a, b) => a.path.localeCompare(b.path));
  addFiles(files);
  input.value = "";
}

export function removeAll() {
  clearSelection();
  decoder.dropAll(); // the file being decoded too
  removeEntries();
  decoder.next();
  updateQueueStatus();
}
