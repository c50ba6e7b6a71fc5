// What a file is and how its conversion went, in plain words, from the
// facts the decoder describes (celflip_describe, through the worker): what
// the decoder actually found and did, so the card never guesses differently
// from the converter.

// The delta methods Celflip decodes: the letter a file's ANHD spells for
// some of them, and a name in words (the README's table of methods).
const METHODS = new Map([
  [3, { name: "short delta" }],
  [5, { name: "byte vertical delta" }],
  [7, { name: "vertical delta, separate lists" }],
  [8, { name: "vertical delta, inline data" }],
  [74, { letter: "J", name: "Sculpt-Animate blocks" }],
  [100, { letter: "d", name: "long offset lists" }],
  [101, { letter: "e", name: "short offset lists" }],
  [108, { letter: "l", name: "word lists" }],
]);

// The families the card names by more than their form type.
const FAMILY_NAMES = { Maya: "Maya IFF", "CD-i": "CD-i IMAG", RGFX: "RGFX" };

// A delta method as the files number it (J, d, e and l are letters), with its name.
export function methodName(method) {
  const known = METHODS.get(method);
  return known && known.letter ? known.letter : String(method);
}

export function methodLongName(method) {
  const known = METHODS.get(method);
  return known ? `${methodName(method)} (${known.name})` : methodName(method);
}

// The display mode in words, as the converter draws it: the coding of the
// other families' pictures, or the bitplanes' mode with its colours and
// line palette.
export function displayMode(facts) {
  if (facts.coding) return facts.coding;
  let mode = facts.displayMode || "palette";
  if (mode === "palette" && facts.planes > 0 && facts.planes <= 8) mode = `palette, ${2 ** facts.planes} colours`;
  if (facts.linePalette) mode += `, line colours (${facts.linePalette})`;
  return mode;
}

// One line for the card: "Animation · 320×256 · 4 planes · palette, 16
// colours · delta method 5 · 14 frames".
export function describe(facts, frames, first) {
  if (!facts || !facts.family || frames === 0) return "";
  const animation = facts.family === "ANIM";
  const width = first ? first.width : facts.width;
  const height = first ? first.height : facts.height;
  const parts = [animation ? "Animation" : "Picture"];
  if (FAMILY_NAMES[facts.family]) parts.push(FAMILY_NAMES[facts.family]);
  else if (facts.family !== "ILBM" && !animation) parts.push(facts.family);
  parts.push(`${width}×${height}`);
  if (facts.planes && !["PBM", "RGBN", "RGB8"].includes(facts.family))
    parts.push(`${facts.planes} plane${facts.planes === 1 ? "" : "s"}`);
  parts.push(displayMode(facts));
  if (facts.masking === 1) parts.push("mask plane");
  else if (facts.masking === 2) parts.push("transparent colour");
  if (facts.methods.length)
    parts.push(`delta method${facts.methods.length > 1 ? "s" : ""} ${facts.methods.map(methodName).join(", ")}`);
  if (animation) parts.push(`${frames} frame${frames === 1 ? "" : "s"}`);
  return parts.join(" · ");
}

// Where a file waiting or being decoded is: "Waiting…", "Decoding… frame 5 of 40".
export function progressText(entry) {
  if (entry.state === "queued") return "Waiting…";
  if (entry.expected > 1) return `Decoding… frame ${entry.decoded} of ${entry.expected}`;
  return "Decoding…";
}

function sentence(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// How the conversion went: {kind: "ok" | "damaged" | "unreadable" |
// "stopped", title, detail}, from the frames decoded, the worst fault and
// the decoder's facts (its faults, and why a file held no picture).
export function outcome({ frames, worst, crashed, facts }) {
  if (crashed)
    return {
      kind: "stopped",
      title: "Stopped",
      detail: "The decoder ran out of memory on this file and was restarted; the frames before it are shown.",
    };
  const faults = facts ? facts.faults.map((f) => f.text.replace(/^--> /, "")) : [];
  const more = faults.length - 1 + (facts ? facts.faultsLeftOut : 0);
  if (frames === 0) {
    const why = facts && facts.noPicture;
    let detail;
    if (why === "empty") detail = "The file is empty.";
    else if (why === "not IFF") detail = "It is not an IFF file.";
    else if (why === "another form") detail = `It is an IFF file of another kind (${`${facts.group} ${facts.formType}`.trimEnd()}).`;
    else detail = faults.length ? sentence(faults[0]) : "No frame was found.";
    return { kind: "unreadable", title: "Not a picture Celflip reads", detail };
  }
  if (worst !== 0)
    return {
      kind: "damaged",
      title: "Converted with damage",
      detail: faults.length ? sentence(faults[0]) + (more > 0 ? ` (and ${more} more in the report)` : "") : "",
    };
  return { kind: "ok", title: "Converted", detail: "" };
}

// The command line's name for frame n of a file: its name up to the first
// "." (a leading "." does not count), the number, and the extension.
export function frameFileName(name, number, extension) {
  const dot = name.indexOf(".", 1);
  return (dot < 0 ? name : name.slice(0, dot)) + number + extension;
}

// A picture's colour cycling on its card: "colour cycling: 2 ranges", the
// ranges that move shown pixels.
export function cyclingWords(cycle) {
  return `colour cycling: ${cycle.ranges} range${cycle.ranges === 1 ? "" : "s"}`;
}
