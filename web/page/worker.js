// The page's decoder: runs the WebAssembly module off the page's thread, one
// file at a time, and posts every frame as soon as it is decoded, so that
// the page shows the first frame of a long animation while the rest follow.
//
// Messages in:  {type: "init", module: WebAssembly.Module}
//               {type: "decode", id, name, bytes: ArrayBuffer}
// Messages out: {type: "ready", version}
//               {type: "frame", id, frame, report, facts}   (frame.pixels: RGBA, transferred;
//                                                    facts, the description, with the first two)
//               {type: "done", id, status, statusText, worst, worstText, texts, report, facts, decodeMs,
//                cycle}                              (cycle: a picture's colour cycle, or null)
//               {type: "container", id, group}       (a disk or archive: its files, to be
//                                                    decoded one by one; containers.js)
//               {type: "crashed", id, message}       (the module is unusable: restart the worker)
"use strict";
// (The Emscripten loader looks for a global named "module"; none is declared here.)
importScripts("celflip-module.js", "session.js", "containers.js");

let celflip = null; // the module's instance
let started = null; // resolves when it is ready; files wait for it

async function start(compiled) {
  celflip = await createCelflipModule({
    // The page has compiled the module already; the worker only instantiates it.
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
      return {};
    },
  });
  const at = celflip._celflip_version() >>> 0;
  let end = at;
  while (celflip.HEAPU8[end]) ++end;
  postMessage({ type: "ready", version: String.fromCharCode(...celflip.HEAPU8.subarray(at, end)) });
}

async function decode(id, name, bytes) {
  const { Session, STATUS } = self.CelflipSession;
  try {
    const started = performance.now();
    // Disks and archives first: what a file is comes from its content.
    const group = await self.CelflipContainers.open(celflip, new Uint8Array(bytes), name);
    if (group) {
      postMessage({ type: "container", id, group }, (group.files || []).map((f) => f.bytes.buffer));
      return;
    }
    const session = new Session(celflip, new Uint8Array(bytes), name);
    // The facts come with the first frame (the picture) and the second (the
    // first delta method); the rest with the end.
    for (let frame, n = 0; (frame = session.next()); n++)
      postMessage({ type: "frame", id, frame, report: session.takeReport(), facts: n < 2 ? session.describe() : null },
        [frame.pixels.buffer]);
    const status = session.status;
    const worst = session.worstFault();
    // A picture whose colours cycle: the loop's times, colours and pixels.
    const cycle = status === STATUS.end ? session.cycle() : null;
    const moving = cycle && cycle.moves ? cycle : null;
    const transfer = moving
      ? [moving.palettes, moving.values, moving.maps, moving.plte, ...(moving.frames || [])].filter(Boolean).map((a) => a.buffer)
      : [];
    postMessage({
      type: "done",
      id,
      status,
      statusText: status === STATUS.end ? "" : session.statusString(status),
      worst,
      worstText: session.statusString(worst),
      texts: session.texts(),
      report: session.takeReport(),
      facts: session.describe(),
      decodeMs: performance.now() - started,
      cycle: moving,
    }, transfer);
    session.close();
  } catch (error) {
    // An abort inside the module (an allocation that failed, without
    // exception catching) leaves it unusable; the page starts a new worker.
    postMessage({ type: "crashed", id, message: String((error && error.message) || error) });
  }
}

onmessage = (event) => {
  const message = event.data;
  if (message.type === "init") {
    started = start(message.module);
    started.catch((error) =>
      postMessage({ type: "crashed", id: null, message: String((error && error.message) || error) }));
  } else if (message.type === "decode") {
    // One file at a time: the next waits for this one, unpacking included.
    started = started.then(() => decode(message.id, message.name, message.bytes));
  }
};
