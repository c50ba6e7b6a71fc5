// What a file is and how its conversion went, in plain words, read from the
// report the library wrote for it (the same lines as the command line's):
// the report says what the decoder actually found and did, so the card never
// guesses differently from the converter.

// The first four bytes of the IFF group chunks a file may start with.
const IFF_GROUPS = new Set(["FORM", "LIST", "CAT ", "FOR4", "LIS4", "CAT4", "FOR8", "LIS8", "CAT8"]);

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

// Report lines that name a fault (see the README's table of failure lines).
const FAULT_LINE = /^(Input ended early|Malformed|No picture found|Unsupported|Unknown compression method|Could not convert)|^--> (Ignored: no usable|input ended early|malformed|unsupported)/;

// A delta method as the files number it (J, d, e and l are letters), with its name.
export function methodName(method) {
  const known = METHODS.get(method);
  return known && known.letter ? known.letter : String(method);
}

export function methodLongName(method) {
  const known = METHODS.get(method);
  return known ? `${methodName(method)} (${known.name})` : methodName(method);
}

// Reads the facts the report gives: form, kind, size, planes, display mode,
// delta methods and line palettes.
export function readReport(report) {
  const facts = {
    form: null, kind: null, family: null, variant: null, pixels: null, width: 0, height: 0,
    planes: 0, masking: 0,
    ham: false, ehb: false, methods: [], lineColours: [], faults: [],
  };
  let inAnimationHeader = false;
  let haveDimensions = false;
  for (const line of report.split("\n")) {
    let m;
    if (FAULT_LINE.test(line)) facts.faults.push(line.replace(/^--> /, ""));
    if (facts.form === null && (m = /^Chunk ID (.{4})$/.exec(line))) facts.form = m[1];
    else if (line === "Animation") facts.kind = "animation";
    else if ((m = /^Image(?: \(([^,]+), (.*)\))?$/.exec(line))) {
      facts.kind = facts.kind || "picture";
      if (m[1]) {
        facts.family = m[1];
        facts.variant = m[2];
      }
    } else if (!haveDimensions && (m = /^--> Dimensions\s+:\s+(\d+)\s+x\s+(\d+)(?:\s+x\s+(\d+))?/.exec(line))) {
      facts.width = Number(m[1]);
      facts.height = Number(m[2]);
      facts.planes = m[3] === undefined ? 0 : Number(m[3]);
      haveDimensions = true;
    } else if ((m = /^--> Mask\s+:\s+(\d+)/.exec(line))) facts.masking = Number(m[1]);
    // The pixels of the other IFF families (Maya, CD-i, RGFX), as their headers say.
    else if (!facts.pixels && (m = /^--> (?:Channels|Coding|Pixels)\s+:\s+(.*)$/.exec(line)))
      facts.pixels = m[1].replace(/\s+/g, " ");
    else if (line.startsWith("--> Hold And Modify")) facts.ham = true;
    else if (line.startsWith("--> Extra Half Bright")) facts.ehb = true;
    else if (line.startsWith("--> Bogus display mode")) facts.ham = facts.ehb = false;
    else if (line.startsWith("Frame animation header")) inAnimationHeader = true;
    else if (inAnimationHeader && (m = /^--> Compression\s+:\s+(\d+)/.exec(line))) {
      const method = Number(m[1]);
      if (method !== 0 && !facts.methods.includes(method)) facts.methods.push(method);
      inAnimationHeader = false;
    } else if ((m = /^Loading Line Colours (\S{4})/.exec(line)) && !facts.lineColours.includes(m[1]))
      facts.lineColours.push(m[1]);
  }
  return facts;
}

// The display mode in words, as the converter draws it.
export function displayMode(facts) {
  if (facts.pixels) return facts.pixels;
  if (facts.form === "RGBN" || facts.form === "RGB8" || facts.form === "DEEP" || facts.planes >= 24)
    return "true colour";
  let mode;
  if (facts.ham && (facts.planes === 6 || facts.planes === 8)) mode = "HAM" + facts.planes;
  else if (facts.ehb && facts.planes === 6) mode = "Extra-Half-Brite";
  else if (facts.planes > 0 && facts.planes <= 8) mode = `palette, ${2 ** facts.planes} colours`;
  else mode = "palette";
  if (facts.lineColours.length) mode += `, line colours (${facts.lineColours.join(", ")})`;
  return mode;
}

// One line for the card: "Animation · 320×256 · 4 planes · palette, 16
// colours · delta method 5 · 14 frames".
export function describe(facts, frames, first) {
  if (!facts.kind || frames === 0) return "";
  const width = first ? first.width : facts.width;
  const height = first ? first.height : facts.height;
  const parts = [facts.kind === "animation" ? "Animation" : "Picture"];
  if (facts.pixels && facts.family) parts.push(facts.family);
  else if (facts.form && facts.form !== "ILBM" && facts.form !== "ANIM") parts.push(facts.form.trim());
  parts.push(`${width}×${height}`);
  if (facts.planes && facts.form !== "RGBN" && facts.form !== "RGB8" && facts.form !== "PBM ")
    parts.push(`${facts.planes} plane${facts.planes === 1 ? "" : "s"}`);
  parts.push(displayMode(facts));
  if (facts.masking === 1) parts.push("mask plane");
  else if (facts.masking === 2) parts.push("transparent colour");
  if (facts.methods.length)
    parts.push(`delta method${facts.methods.length > 1 ? "s" : ""} ${facts.methods.map(methodName).join(", ")}`);
  if (facts.kind === "animation") parts.push(`${frames} frame${frames === 1 ? "" : "s"}`);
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
// "stopped", title, detail}. `head` is the file's first bytes.
export function outcome({ frames, worst, crashed, facts, head, size }) {
  if (crashed)
    return {
      kind: "stopped",
      title: "Stopped",
      detail: "The decoder ran out of memory on this file and was restarted; the frames before it are shown.",
    };
  if (frames === 0) {
    let detail;
    const group = String.fromCharCode(...head.slice(0, 4));
    if (size === 0) detail = "The file is empty.";
    else if (!IFF_GROUPS.has(group)) detail = "It is not an IFF file.";
    else {
      const other = facts.faults.find((line) => line.startsWith("No picture found"));
      const m = other && /^No picture found: (.{4} .{4}) is not/.exec(other);
      detail = m ? `It is an IFF file of another kind (${m[1].trimEnd()}).` : sentence(facts.faults[0] || "No frame was found.");
    }
    return { kind: "unreadable", title: "Not a picture Celflip reads", detail };
  }
  if (worst !== 0)
    return {
      kind: "damaged",
      title: "Converted with damage",
      detail: facts.faults.length ? sentence(facts.faults[0]) + (facts.faults.length > 1 ? ` (and ${facts.faults.length - 1} more in the report)` : "") : "",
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
