// One file decoded by the WebAssembly module: the cfw_ functions of
// web/celflip_wasm.cpp wrapped for JavaScript. Used by the page's worker
// (worker.js, through importScripts) and by the tests and benchmarks in
// Node.js (through require).
(function (root) {
  "use strict";

  // Field numbers of the session's table (enum frame_field in celflip_wasm.cpp).
  const FIELD = {
    number: 0, width: 1, height: 2, delayJiffies: 3, aspectX: 4, aspectY: 5, fault: 6,
    hasMask: 7, hasTransparentColour: 8, transparentRgb: 9, pixels: 10, size: 11,
    format: 12, palette: 13, paletteSize: 14, transparentIndex: 15,
  };
  // Field numbers of the description's table (enum describe_field) and of a
  // fault's (enum fault_field).
  const DESCRIBE = {
    group: 0, formType: 1, family: 2, hasPicture: 3, width: 4, height: 5, planes: 6,
    displayMode: 7, linePalette: 8, coding: 9, colours: 10, masking: 11, compression: 12,
    aspectX: 13, aspectY: 14, hasCamg: 15, camg: 16, methodCount: 17, methods: 18,
    frameCount: 19, faultCount: 20, faultsLeftOut: 21, worstFault: 22, noPicture: 23, count: 24,
  };
  const FAULT = { kind: 0, chunk: 1, offset: 2, frame: 3, text: 4, textSize: 5, count: 6 };
  // The colour cycle's table (enum cycle_field in celflip_wasm.cpp).
  const CYCLE = {
    moves: 0, frameCount: 1, indexed: 2, width: 3, height: 4, values: 5, ranges: 6, cut: 7,
    stillReason: 8, cutLine: 9, times: 10, delays: 11,
  };
  const FORMAT = { rgba32: 1, indexed8: 3 };
  // A cycle whose frames must be kept whole (HAM) is kept up to this many bytes of them.
  const MOST_CYCLE_FRAME_BYTES = 256 * 1024 * 1024;
  // celflip_status values.
  const STATUS = { ok: 0, end: 1, endedEarly: 2, unsupported: 3, malformed: 4, outOfMemory: 5 };

  // Bytes as a string of the same code units (report lines may hold any byte).
  function latin1(bytes) {
    let text = "";
    for (let at = 0; at < bytes.length; at += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    return text;
  }

  class Session {
    // `m` is an instance of the module (createCelflipModule), `bytes` a
    // Uint8Array of the whole file, `name` the file's name.
    constructor(m, bytes, name) {
      this.m = m;
      const data = m._malloc(Math.max(bytes.length, 1)) >>> 0;
      if (!data) throw new Error("out of memory");
      m.HEAPU8.set(bytes, data);
      const nameBytes = new TextEncoder().encode(name);
      const namePtr = m._malloc(nameBytes.length + 1) >>> 0;
      m.HEAPU8.set(nameBytes, namePtr);
      m.HEAPU8[namePtr + nameBytes.length] = 0;
      this.handle = m._cfw_open(data, bytes.length, namePtr); // owns `data` now
      m._free(namePtr);
      if (!this.handle) throw new Error("out of memory");
    }

    // The next frame, its pixels copied out of the module's memory (RGBA,
    // rows top-down), or null when there are no more; `status` says why.
    next() {
      const m = this.m;
      this.status = m._cfw_next(this.handle);
      if (this.status !== STATUS.ok) return null;
      const f = new Int32Array(m.HEAPU8.buffer, m._cfw_fields(this.handle) >>> 0, 12);
      const at = f[FIELD.pixels] >>> 0;
      const rgb = f[FIELD.transparentRgb];
      return {
        number: f[FIELD.number],
        width: f[FIELD.width],
        height: f[FIELD.height],
        delayJiffies: f[FIELD.delayJiffies],
        aspectX: f[FIELD.aspectX],
        aspectY: f[FIELD.aspectY],
        fault: f[FIELD.fault],
        hasMask: f[FIELD.hasMask] !== 0,
        transparentRgb: f[FIELD.hasTransparentColour] ? [(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255] : null,
        pixels: m.HEAPU8.slice(at, at + (f[FIELD.size] >>> 0)),
      };
    }

    // The report lines written since the last call, as one string.
    takeReport() {
      const m = this.m;
      const at = m._cfw_report(this.handle) >>> 0;
      const text = latin1(m.HEAPU8.subarray(at, at + (m._cfw_report_size(this.handle) >>> 0)));
      m._cfw_report_clear(this.handle);
      return text;
    }

    // What the decoder has found out so far (celflip_describe): the form,
    // the family, the first picture, the delta methods, every fault.
    describe() {
      const m = this.m;
      const at = m._cfw_describe(this.handle) >>> 0;
      if (!at) return null;
      const d = new Int32Array(m.HEAPU8.buffer, at, DESCRIBE.count);
      const text = (address) => (address ? this.cString(address >>> 0) : null);
      const id = (n) => String.fromCharCode((n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255);
      const methods = Array.from(
        new Int32Array(m.HEAPU8.buffer, d[DESCRIBE.methods] >>> 0, d[DESCRIBE.methodCount]));
      const facts = {
        group: id(d[DESCRIBE.group]),
        formType: id(d[DESCRIBE.formType]),
        family: text(d[DESCRIBE.family]),
        hasPicture: d[DESCRIBE.hasPicture] !== 0,
        width: d[DESCRIBE.width],
        height: d[DESCRIBE.height],
        planes: d[DESCRIBE.planes],
        displayMode: text(d[DESCRIBE.displayMode]),
        linePalette: text(d[DESCRIBE.linePalette]),
        coding: text(d[DESCRIBE.coding]),
        colours: d[DESCRIBE.colours],
        masking: d[DESCRIBE.masking],
        compression: d[DESCRIBE.compression],
        aspectX: d[DESCRIBE.aspectX],
        aspectY: d[DESCRIBE.aspectY],
        camg: d[DESCRIBE.hasCamg] ? d[DESCRIBE.camg] >>> 0 : null,
        methods,
        frameCount: d[DESCRIBE.frameCount],
        faultsLeftOut: d[DESCRIBE.faultsLeftOut] >>> 0,
        worst: d[DESCRIBE.worstFault],
        noPicture: text(d[DESCRIBE.noPicture]),
        faults: [],
      };
      const count = d[DESCRIBE.faultCount];
      for (let i = 0; i < count; i++) {
        const f = new Int32Array(m.HEAPU8.buffer, m._cfw_describe_fault(this.handle, i) >>> 0, FAULT.count);
        const textAt = f[FAULT.text] >>> 0;
        facts.faults.push({
          kind: f[FAULT.kind],
          chunk: id(f[FAULT.chunk]),
          offset: f[FAULT.offset] >>> 0,
          frame: f[FAULT.frame],
          text: latin1(m.HEAPU8.subarray(textAt, textAt + (f[FAULT.textSize] >>> 0))),
        });
      }
      return facts;
    }

    // The NUL-terminated text at `at` in the module's memory.
    cString(at) {
      const heap = this.m.HEAPU8;
      let end = at;
      while (heap[end]) ++end;
      return latin1(heap.subarray(at, end));
    }

    worstFault() {
      return this.m._cfw_worst_fault(this.handle);
    }

    statusString(status) {
      const m = this.m;
      const at = m._cfw_status_string(status) >>> 0;
      let end = at;
      while (m.HEAPU8[end]) ++end;
      return latin1(m.HEAPU8.subarray(at, end));
    }

    // NAME, AUTH, "(c) " and ANNO chunks: [{id, text}] in file order.
    texts() {
      const m = this.m;
      const out = [];
      const count = m._cfw_text_count(this.handle);
      for (let i = 0; i < count; ++i) {
        if (m._cfw_text_at(this.handle, i) !== STATUS.ok) break;
        const f = new Int32Array(m.HEAPU8.buffer, m._cfw_fields(this.handle) >>> 0, 3);
        const id = f[0] >>> 0;
        const data = m.HEAPU8.subarray(f[1] >>> 0, (f[1] >>> 0) + (f[2] >>> 0));
        const end = data.indexOf(0);
        out.push({
          id: String.fromCharCode(id >>> 24, (id >>> 16) & 255, (id >>> 8) & 255, id & 255),
          text: latin1(end < 0 ? data : data.subarray(0, end)),
        });
      }
      return out;
    }

    // The colour cycle of a picture, once every frame is out, as the library
    // plans it: null when it cannot be planned, else {moves, stillReason,
    // ranges (that move shown pixels), frameCount, times (Float64Array of
    // the frames' starts and the loop's end, in seconds), delays
    // (Uint16Array: each frame's APNG delay, numerator and denominator),
    // cut, cutLine, indexed, width, height} and, when it moves: palettes
    // (768 bytes a frame: the registers' colours at its start), and either
    // values (the pixels' register values) with maps (256 bytes a frame:
    // the register map of indexed frames) and plte / transparentIndex (the
    // still palette), or frames (RGBA, for HAM) unless tooLarge.
    cycle() {
      const m = this.m;
      if (m._cfw_cycle_plan(this.handle) !== STATUS.ok) return null;
      const f = new Int32Array(m.HEAPU8.buffer, m._cfw_cycle_fields(this.handle) >>> 0, 12);
      const n = f[CYCLE.frameCount];
      const text = (at) => {
        if (!at) return null;
        let end = at >>> 0;
        while (m.HEAPU8[end]) ++end;
        return latin1(m.HEAPU8.subarray(at >>> 0, end));
      };
      const out = {
        moves: f[CYCLE.moves] !== 0,
        stillReason: text(f[CYCLE.stillReason]),
        ranges: f[CYCLE.ranges],
        frameCount: n,
        indexed: f[CYCLE.indexed] !== 0,
        width: f[CYCLE.width],
        height: f[CYCLE.height],
        cut: f[CYCLE.cut] !== 0,
        cutLine: text(f[CYCLE.cutLine]),
        times: new Float64Array(m.HEAPU8.buffer, f[CYCLE.times] >>> 0, n + 1).slice(),
        delays: new Uint16Array(m.HEAPU8.buffer, f[CYCLE.delays] >>> 0, 2 * n).slice(),
      };
      if (!out.moves) return out;
      const pixels = out.width * out.height;
      const valuesAt = f[CYCLE.values] >>> 0;
      if (valuesAt) out.values = m.HEAPU8.slice(valuesAt, valuesAt + pixels);
      out.palettes = new Uint8Array(768 * n);
      if (out.values) out.maps = new Uint8Array(256 * n);
      for (let j = 0; j < n; ++j) {
        const at = m._cfw_cycle_colours(this.handle, j) >>> 0;
        out.palettes.set(m.HEAPU8.subarray(at, at + 768), 768 * j);
        if (out.maps) out.maps.set(m.HEAPU8.subarray(at + 768, at + 1024), 256 * j);
      }
      const fields = () => new Int32Array(m.HEAPU8.buffer, m._cfw_fields(this.handle) >>> 0, 16);
      if (out.values && out.indexed && m._cfw_cycle_frame(this.handle, 0, FORMAT.indexed8) === STATUS.ok) {
        const g = fields();
        out.plte = m.HEAPU8.slice(g[FIELD.palette] >>> 0, (g[FIELD.palette] >>> 0) + 3 * g[FIELD.paletteSize]);
        out.transparentIndex = g[FIELD.transparentIndex];
      }
      if (!out.values) {
        if (n * pixels * 4 > MOST_CYCLE_FRAME_BYTES) out.tooLarge = true;
        else {
          out.frames = [];
          for (let j = 0; j < n && m._cfw_cycle_frame(this.handle, j, FORMAT.rgba32) === STATUS.ok; ++j) {
            const g = fields();
            out.frames.push(m.HEAPU8.slice(g[FIELD.pixels] >>> 0, (g[FIELD.pixels] >>> 0) + (g[FIELD.size] >>> 0)));
          }
        }
      }
      return out;
    }

    close() {
      if (this.handle) this.m._cfw_close(this.handle);
      this.handle = 0;
    }
  }

  const api = { Session, STATUS, latin1 };
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.CelflipSession = api;
})(typeof self !== "undefined" ? self : globalThis);
