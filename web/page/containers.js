// Disks and archives in the page's worker: what a file is, found by its
// content (celflip_identify in the module), and the files inside it.
//   ADF and hard-disk images   walked by the library (cfw_walk_* of celflip_wasm.cpp)
//   gzip (ADZ, .gz)            unpacked here with the browser's DecompressionStream
//   zip                        its central directory read here, each entry
//                              stored or inflated with DecompressionStream
//   LhA, DMS and crunched files  not read in the page: the command line reads them
// What comes out is identified again, so that an ADZ is an ADF and a zip of
// ADZ images opens to their files. Each file gets the chain name the library
// gives ("set.zip:disk.adz:Pics/Title").
//
// Limits, as the library's but for the bytes: the page holds everything it
// unpacks in memory at once, so it unpacks at most 1 GiB from one file
// (the library: 4 GiB); containers 8 deep, the file itself counted; 100000
// entries. Past one of them the file's group says so and the rest is not read.
(function (root) {
  "use strict";

  // celflip_input_kind values.
  const KIND = {
    other: 0, iff: 1, executable: 2, adf: 3, nonDosDisk: 4, hdfRdb: 5, hdfPartition: 6, gzip: 7,
    dms: 8, lha: 9, zip: 10, powerPacker: 11, powerPackerEncrypted: 12, xpk: 13, imploder: 14,
  };
  const LIMITS = { unpackedBytes: 1024 ** 3, depth: 8, entries: 100000 };
  const STATUS_OK = 0;
  // Fields of a walk's entry (enum walk_field in celflip_wasm.cpp).
  const WALK = { chain: 0, path: 1, data: 2, size: 3, depth: 4, holder: 5, kind: 6, isContainer: 7, faultCount: 8, count: 10 };

  // What the page says of a file it leaves to the command line.
  const REFUSED_WORDS = {
    [KIND.lha]: "Packed with LhA",
    [KIND.dms]: "Packed with DMS",
    [KIND.powerPacker]: "Packed with PowerPacker",
    [KIND.powerPackerEncrypted]: "Packed with PowerPacker, encrypted",
    [KIND.xpk]: "Packed with XPK",
    [KIND.imploder]: "Packed with Imploder",
  };
  const REFUSED_DETAIL = "use the command line for LhA/DMS";

  // zip's numbers.
  const ZIP_END = 0x06054b50, ZIP_CENTRAL = 0x02014b50, ZIP_LOCAL = 0x04034b50;
  const ZIP_END_SIZE = 22, ZIP_CENTRAL_SIZE = 46, ZIP_LOCAL_SIZE = 30, ZIP_MOST_COMMENT = 0xffff;
  const ZIP_STORED = 0, ZIP_DEFLATED = 8, ZIP_ENCRYPTED = 1, ZIP_UTF8 = 0x800;

  class Limit extends Error {}

  function cString(m, at) {
    let end = at;
    while (m.HEAPU8[end]) ++end;
    return new TextDecoder().decode(m.HEAPU8.subarray(at, end));
  }

  function kindName(m, kind) {
    return cString(m, m._cfw_kind_name(kind) >>> 0);
  }

  // Copies `bytes` into the module's memory: its address (from malloc), 0 when there is no room.
  function toModule(m, bytes) {
    const at = m._malloc(Math.max(bytes.length, 1)) >>> 0;
    if (at) m.HEAPU8.set(bytes, at);
    return at;
  }

  // Little-endian numbers of a zip, zeros past the end (as the library's readers).
  const u16 = (b, at) => (at + 2 <= b.length ? b[at] | (b[at + 1] << 8) : 0);
  const u32 = (b, at) => (at + 4 <= b.length ? (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0 : 0);

  // One walk over a file: the budget left and what it found.
  class Expansion {
    constructor(m) {
      this.m = m;
      this.bytesLeft = LIMITS.unpackedBytes;
      this.entriesLeft = LIMITS.entries;
      this.stopped = null;    // the limit that ended the walk
      this.files = [];        // IFF files: {chain, bytes}
      this.others = 0;        // files that are no IFF
      this.refused = [];      // {chain, title, detail}
      this.faults = [];       // "chain: text"
    }

    fault(chain, text) {
      this.faults.push(`${chain}: ${text}`);
    }

    stop(chain, text) {
      if (!this.stopped) this.stopped = text;
      this.fault(chain, text);
    }

    // Counts one entry met; false once past the limit.
    count(chain) {
      if (this.entriesLeft > 0) {
        --this.entriesLeft;
        return true;
      }
      this.stop(chain, "unsupported: more entries than the limit; the rest is not read");
      return false;
    }

    // `bytes` named `chain`, inside `depth` containers.
    async expand(bytes, chain, depth) {
      if (this.stopped) return;
      const m = this.m;
      const at = toModule(m, bytes);
      if (!at) throw new Error("out of memory");
      const kind = m._cfw_identify(at, bytes.length);
      const container = kind >= KIND.adf;
      if (container && depth >= LIMITS.depth) {
        m._free(at);
        this.fault(chain, "unsupported: containers nested deeper than the limit");
        return;
      }
      if (container && m._cfw_kind_readable(kind)) return this.walk(at, bytes.length, chain, depth);
      m._free(at);
      if (kind === KIND.gzip) await this.gunzip(bytes, chain, depth);
      else if (kind === KIND.zip) await this.unzip(bytes, chain, depth);
      else if (container) this.refused.push({ chain, title: REFUSED_WORDS[kind] || `${kindName(m, kind)}`, detail: REFUSED_DETAIL });
      else if (kind === KIND.iff) this.files.push({ chain, bytes });
      else this.others++;
    }

    // A disk image, by the library; its data at `at` (the walk owns it).
    async walk(at, size, chain, depth) {
      const m = this.m;
      const name = new TextEncoder().encode(chain);
      const nameAt = toModule(m, new Uint8Array([...name, 0]));
      const walk = m._cfw_walk_open(at, size, nameAt, this.bytesLeft, LIMITS.depth - depth, this.entriesLeft) >>> 0;
      m._free(nameAt);
      if (!walk) throw new Error("out of memory");
      const later = []; // gzip and zip files on the disk, unpacked once the walk is closed
      try {
        for (;;) {
          const status = m._cfw_walk_next(walk);
          if (status !== STATUS_OK) break;
          // Copied out: reading a fault may grow the module's memory.
          const f = Int32Array.from(new Int32Array(m.HEAPU8.buffer, m._cfw_walk_fields(walk) >>> 0, WALK.count));
          const entryChain = cString(m, f[WALK.chain] >>> 0);
          const kind = f[WALK.kind];
          const bytes = () => m.HEAPU8.slice(f[WALK.data] >>> 0, (f[WALK.data] >>> 0) + (f[WALK.size] >>> 0));
          const inside = f[WALK.depth] > 0;
          if (inside) {
            this.bytesLeft = Math.max(0, this.bytesLeft - (f[WALK.size] >>> 0));
            if (this.entriesLeft > 0) --this.entriesLeft;
          }
          // Containers this build does not read come out as entries with a
          // fault that says so; the page reads gzip and zip itself and
          // names the rest on their cards.
          const readHere = f[WALK.isContainer] && inside && !m._cfw_kind_readable(kind);
          if (!readHere) {
            for (let i = 0; i < f[WALK.faultCount]; i++) {
              const text = m._cfw_walk_fault(walk, i) >>> 0;
              if (text) this.fault(entryChain, cString(m, text));
            }
          }
          if (readHere && (kind === KIND.gzip || kind === KIND.zip))
            later.push({ bytes: bytes(), chain: entryChain, depth: depth + f[WALK.depth] });
          else if (readHere)
            this.refused.push({ chain: entryChain, title: REFUSED_WORDS[kind] || kindName(m, kind), detail: REFUSED_DETAIL });
          else if (!f[WALK.isContainer] && inside) {
            if (kind === KIND.iff) this.files.push({ chain: entryChain, bytes: bytes() });
            else this.others++;
          }
        }
      } finally {
        m._cfw_walk_close(walk);
      }
      if (this.bytesLeft === 0) this.stop(chain, "unsupported: unpacked bytes past the limit for one input");
      for (const l of later) await this.expand(l.bytes, l.chain, l.depth);
    }

    // Inflates `bytes` ("gzip" or "deflate-raw") within the bytes left; what
    // came out before a fault is kept, with the fault.
    async inflate(bytes, format, chain) {
      const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream(format)).getReader();
      const chunks = [];
      let total = 0;
      try {
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          total += value.length;
          if (total > this.bytesLeft) {
            reader.cancel().catch(() => {});
            throw new Limit();
          }
          chunks.push(value);
        }
      } catch (error) {
        if (error instanceof Limit) {
          this.bytesLeft = 0;
          this.stop(chain, "unsupported: unpacked bytes past the limit for one input");
          return null;
        }
        this.fault(chain, `malformed: the ${format === "gzip" ? "gzip" : "deflate"} data is damaged`);
      }
      this.bytesLeft -= total;
      const out = new Uint8Array(total);
      let at = 0;
      for (const c of chunks) out.set(c, at), (at += c.length);
      return out;
    }

    async gunzip(bytes, chain, depth) {
      if (!this.count(chain)) return;
      const out = await this.inflate(bytes, "gzip", chain);
      // What gzip holds keeps the gzip file's name, as in the library's chains.
      if (out && out.length) await this.expand(out, chain, depth + 1);
    }

    async unzip(b, chain, depth) {
      // The end record: the last one within the longest comment from the end.
      let end = -1;
      for (let at = b.length - ZIP_END_SIZE; at >= 0 && at >= b.length - ZIP_END_SIZE - ZIP_MOST_COMMENT; --at)
        if (u32(b, at) === ZIP_END) {
          end = at;
          break;
        }
      if (end < 0) return this.fault(chain, "malformed: no end of the zip central directory");
      const count = u16(b, end + 10);
      const directorySize = u32(b, end + 12);
      const directory = u32(b, end + 16);
      if (count === 0xffff || directory === 0xffffffff) return this.fault(chain, "unsupported: zip64 archive");
      if (directory + directorySize > end) return this.fault(chain, "malformed: the zip central directory is past its end");
      let at = directory;
      for (let i = 0; i < count && !this.stopped; i++) {
        if (at + ZIP_CENTRAL_SIZE > end || u32(b, at) !== ZIP_CENTRAL)
          return this.fault(chain, "malformed: a zip central directory entry is cut short");
        const flags = u16(b, at + 8), method = u16(b, at + 10);
        const packed = u32(b, at + 20), size = u32(b, at + 24);
        const nameLength = u16(b, at + 28), extraLength = u16(b, at + 30), commentLength = u16(b, at + 32);
        const local = u32(b, at + 42);
        const nameBytes = b.subarray(at + ZIP_CENTRAL_SIZE, Math.min(end, at + ZIP_CENTRAL_SIZE + nameLength));
        at += ZIP_CENTRAL_SIZE + nameLength + extraLength + commentLength;
        const name = flags & ZIP_UTF8 ? new TextDecoder().decode(nameBytes) : String.fromCharCode(...nameBytes);
        if (name.endsWith("/")) continue; // a folder
        const entryChain = `${chain}:${name}`;
        if (!this.count(entryChain)) return;
        const dataAt = local + ZIP_LOCAL_SIZE + u16(b, local + 26) + u16(b, local + 28);
        if (u32(b, local) !== ZIP_LOCAL || dataAt + packed > b.length) {
          this.fault(entryChain, "malformed: the zip entry is past the end of the archive");
          continue;
        }
        if (flags & ZIP_ENCRYPTED) {
          this.fault(entryChain, "unsupported: encrypted zip entry");
          continue;
        }
        const data = b.subarray(dataAt, dataAt + packed);
        let out = null;
        if (method === ZIP_STORED) {
          if (packed > this.bytesLeft) {
            this.bytesLeft = 0;
            this.stop(entryChain, "unsupported: unpacked bytes past the limit for one input");
            return;
          }
          this.bytesLeft -= packed;
          out = data.slice();
        } else if (method === ZIP_DEFLATED) out = await this.inflate(data, "deflate-raw", entryChain);
        else {
          this.fault(entryChain, `unsupported: zip compression method ${method}`);
          continue;
        }
        if (!out) return;
        if (out.length !== size) this.fault(entryChain, `malformed: the zip entry holds ${out.length} bytes, not ${size}`);
        await this.expand(out, entryChain, depth + 1);
      }
    }
  }

  // What `bytes` are: null for a file the page decodes as it is, else a
  // group {kind (its name), files, others, refused, faults, stopped} or,
  // for a file the page leaves to the command line, {refused: {title, detail}}.
  async function open(m, bytes, name) {
    const at = toModule(m, bytes);
    if (!at) throw new Error("out of memory");
    const kind = m._cfw_identify(at, bytes.length);
    m._free(at);
    if (kind < KIND.adf) return null;
    if (REFUSED_WORDS[kind]) return { refused: { title: REFUSED_WORDS[kind], detail: REFUSED_DETAIL } };
    const e = new Expansion(m);
    await e.expand(bytes, name, 0);
    return { kind: kindName(m, kind), files: e.files, others: e.others, refused: e.refused, faults: e.faults, stopped: e.stopped };
  }

  const api = { open, LIMITS, KIND };
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.CelflipContainers = api;
})(typeof self !== "undefined" ? self : globalThis);
