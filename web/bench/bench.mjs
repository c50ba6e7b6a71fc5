// The WebAssembly side of the module's benchmark (web/bench/run.sh).
//   node web/bench/bench.mjs SITE RUNS FILE...
// For each file, in Node.js: the median over RUNS of the time to the first
// frame and to the last, decoding only (frames left in the module's memory)
// and as the page's worker does it (each frame copied out); then in headless
// Chromium, with the page: the time from giving it the file to its first
// frame on screen, and to its last frame decoded. Prints one line per file:
// name, frames, node first, node all, node all with copies, page first on
// screen, page all decoded (ms), tab-separated.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { basename, join, resolve } from "node:path";

const require = createRequire(new URL("../test/package.json", import.meta.url));
const [site, runsText, ...files] = process.argv.slice(2);
const runs = Math.max(1, Number(runsText) || 5);
const createModule = require(resolve(site, "celflip-module.js"));
const { Session } = require(resolve(site, "session.js"));
const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];

const m = await createModule({ wasmBinary: readFileSync(join(site, "celflip-module.wasm")) });

function nodeRun(bytes, copy) {
  const start = performance.now();
  const session = new Session(m, bytes, "bench.anim");
  let frames = 0;
  let first = 0;
  if (copy) for (let f; (f = session.next()); ) frames++ || (first = performance.now() - start);
  else while (m._cfw_next(session.handle) === 0) frames++ || (first = performance.now() - start);
  session.takeReport();
  session.close();
  return { frames, first, all: performance.now() - start };
}

const results = new Map();
for (const file of files) {
  const bytes = readFileSync(file);
  nodeRun(bytes, false); // compiled and warmed up
  const plain = [...Array(runs)].map(() => nodeRun(bytes, false));
  const copied = [...Array(runs)].map(() => nodeRun(bytes, true));
  results.set(file, {
    frames: plain[0].frames,
    first: median(plain.map((r) => r.first)),
    all: median(plain.map((r) => r.all)),
    allCopied: median(copied.map((r) => r.all)),
  });
}

// The page in Chromium: each file given alone to a freshly loaded page.
const puppeteer = require("puppeteer-core");
const { serve } = await import("../test/serve.mjs");
const server = await serve(site);
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-dev-shm-usage"],
});
try {
  for (const file of files) {
    const first = [];
    const all = [];
    for (let run = 0; run < runs; ++run) {
      const page = await browser.newPage();
      await page.goto(`${server.origin}/index.html`);
      await page.waitForFunction(() => document.getElementById("version").textContent !== "");
      await (await page.$("#pick-files")).uploadFile(file);
      await page.waitForFunction(() => celflipPage.entries.length === 1 && celflipPage.entries[0].state === "done", { timeout: 120000, polling: 50 });
      const t = await page.evaluate(() => celflipPage.entries[0].times);
      first.push(t.firstShown - t.added);
      all.push(t.done - t.added);
      await page.close();
    }
    Object.assign(results.get(file), { pageFirst: median(first), pageAll: median(all) });
  }
} finally {
  await browser.close();
  await server.close();
}

for (const [file, r] of results)
  console.log([basename(file), r.frames, r.first, r.all, r.allCopied, r.pageFirst, r.pageAll]
    .map((v) => (typeof v === "number" && !Number.isInteger(v) ? v.toFixed(1) : v)).join("\t"));
