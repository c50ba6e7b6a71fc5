// The decoder: a worker running the WebAssembly module, fed one file at a
// time from a queue. It knows nothing of cards or the viewer: what it learns
// goes to the page through `decoder.on`, set once by app.js.
//   on.started(entry, head, size, expected)  the file's bytes are read and sent
//   on.frame(entry, frame, report, facts)    a frame is decoded (facts: the description, or null)
//   on.finished(entry, result)               the file is done (or unreadable, or crashed the worker)
//   on.opened(entry, group)                  the file is a disk or archive: its files (containers.js)
//   on.version(text)                         the module started
//   on.failed(error)                         the module does not start in this browser
//   on.queueChanged()                        files waiting or being decoded changed

export const decoder = {
  compiled: null,     // the WebAssembly.Module, compiled once and handed to each worker
  worker: null,
  queue: [],          // entries waiting to be decoded
  current: null,      // the entry being decoded
  idleWaiters: [],
  failedStarts: 0,    // crashes since the last worker that started
  on: null,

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
      this.on.finished(entry, { readError: String(error.message || error) });
      this.pump();
      return;
    }
    this.on.started(entry, new Uint8Array(bytes, 0, Math.min(bytes.byteLength, 16)).slice(), bytes.byteLength,
      expectedFrames(new Uint8Array(bytes)));
    this.worker.postMessage({ type: "decode", id: entry.id, name: entry.file.name, bytes }, [bytes]);
    this.on.queueChanged();
  },

  receive(message) {
    if (message.type === "ready") {
      this.failedStarts = 0;
      this.on.version(message.version);
      return;
    }
    if (message.type === "crashed") {
      this.crashed(message.message);
      return;
    }
    const entry = this.current;
    if (!entry || message.id !== entry.id) return;
    if (message.type === "frame") this.on.frame(entry, message.frame, message.report, message.facts);
    else if (message.type === "done" || message.type === "container") {
      this.current = null;
      if (message.type === "done") this.on.finished(entry, message);
      else this.on.opened(entry, message.group);
      this.next();
    }
  },

  // The worker died or its module aborted: the file it was on says so, and
  // a new worker takes the rest of the queue.
  crashed(message) {
    const entry = this.current;
    this.current = null;
    if (entry) this.on.finished(entry, { crashed: message });
    if (++this.failedStarts > 2) {
      // Not one file's fault: the module does not start in this browser.
      this.on.failed(new Error(message));
      return;
    }
    this.start();
    this.next();
  },

  next() {
    this.on.queueChanged();
    if (this.queue.length) this.pump();
    else if (!this.current) for (const resolve of this.idleWaiters.splice(0)) resolve();
  },

  // Forgets the files waiting and the one being decoded (its worker is
  // replaced, so that nothing more comes from it).
  dropAll() {
    this.queue.length = 0;
    if (this.current) this.start();
    this.current = null;
  },

  // Files waiting or being decoded.
  waiting() {
    return this.queue.length + (this.current ? 1 : 0);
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
