// The page in a real browser: headless Chromium driven by puppeteer-core,
// the built page (build-wasm/site) served from 127.0.0.1. Files made by
// tests/tools/make_web_fixtures and the real files of ../shared/corpus (when
// present) are given to the page through its file input; for every file the
// page's frames, report and status are checked against what the command line
// (build/celflip) writes for the same file:
//   - every frame's pixels, as kept by the page and as drawn on its canvas,
//     equal the command line's BMP frame byte for byte;
//   - the report is the command line's standard output, byte for byte;
//   - the card's status follows the command line's exit status and frames;
// and besides: pictures that cycle their colours play the loop of the command
// line's --cycle (canvas, times, card, saved frames and animated PNG) at
// full speed with little CPU, frames shown at their ANHD times, a long animation playing
// before it is decoded, sharp scaling and the pixel aspect and its label,
// Fit in a 1280x800 window and pictures in a 400-pixel one, the notice shown
// when the page is opened as a file, the frame counter, the delta methods'
// names, keyboard use, PNG and ZIP saving, a worker that dies and is
// replaced, disks and archives opened to a group of cards (each picture's
// frames the command line's for the same disk), and no request to anywhere
// but the page's own server.
//
//   node web/test/browser_test.mjs
// Environment: CELFLIP_SITE (build-wasm/site), CELFLIP_BUILD (build: the
// celflip program and make_web_fixtures), CHROMIUM (/usr/bin/chromium),
// CELFLIP_SCREENSHOT (where to save a screenshot of the page). Without the
// browser or the built page the test is skipped with a message, except under
// CI (CI=true), where that fails.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, copyFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { apngFrames, bmpToRgb, pngToRgb, rgbOf, sha256, unzipStored } from "./images.mjs";
import { serve } from "./serve.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");
const site = resolve(process.env.CELFLIP_SITE || join(root, "build-wasm/site"));
const build = resolve(process.env.CELFLIP_BUILD || join(root, "build"));
const cli = join(build, "celflip");
const fixtureTool = join(build, "make_web_fixtures");
// Firefox too, by hand: CELFLIP_BROWSER=firefox (Debian's firefox-esr).
const firefox = process.env.CELFLIP_BROWSER === "firefox";
const chromium = firefox ? process.env.FIREFOX || "/usr/bin/firefox-esr" : process.env.CHROMIUM || "/usr/bin/chromium";
const corpus = resolve(root, "../shared/corpus");
const screenshot = process.env.CELFLIP_SCREENSHOT || join(site, "..", "web-test.png");

// ---- Results: "N passed, N failed" at the end ----

let passed = 0;
let failed = 0;
function check(name, ok, detail = "") {
  if (ok) passed++;
  else {
    failed++;
    console.log(`FAIL ${name}${detail ? `: ${detail}` : ""}`);
  }
  return ok;
}
function section(title) {
  console.log(`-- ${title}`);
}

function skip(reason) {
  if (process.env.CI === "true") {
    console.log(`browser test cannot run: ${reason}`);
    process.exit(1);
  }
  console.log(`browser test skipped: ${reason}`);
  process.exit(0);
}

for (const [path, what] of [
  [join(site, "index.html"), "the page is not built (cmake --preset wasm && cmake --build --preset wasm)"],
  [join(site, "celflip-module.wasm"), "the module is not built (cmake --build --preset wasm)"],
  [cli, "the command line is not built (cmake --workflow --preset default)"],
  [fixtureTool, "make_web_fixtures is not built (cmake --workflow --preset default)"],
  [chromium, `no browser at ${chromium} (apt-get install ${firefox ? "firefox-esr" : "chromium"})`],
])
  if (!existsSync(path)) skip(what);

let puppeteer;
try {
  puppeteer = (await import("puppeteer-core")).default;
} catch {
  skip("puppeteer-core is not installed (npm ci in web/test)");
}

// ---- What the command line says about each file ----

const work = mkdtempSync(join(tmpdir(), "celflip-web-"));
const fixtures = join(work, "fixtures");
mkdirSync(fixtures);
const containerDir = join(work, "containers");
mkdirSync(containerDir);
if (spawnSync(fixtureTool, [fixtures, containerDir], { stdio: "inherit" }).status !== 0) throw new Error("make_web_fixtures failed");

const inputs = readdirSync(fixtures).sort().map((name) => join(fixtures, name));
const containerInputs = readdirSync(containerDir).sort().map((name) => join(containerDir, name));
if (existsSync(corpus)) {
  for (const name of readdirSync(corpus).sort())
    if (!/\.(bmp|md)$/i.test(name) && statSync(join(corpus, name)).isFile()) inputs.push(join(corpus, name));
} else console.log(`(no ${corpus}: real files not checked)`);
const sample = join(build, "sample/sample.anim");
if (existsSync(sample)) inputs.push(sample);

function stem(name) {
  const dot = name.indexOf(".", 1);
  return dot < 0 ? name : name.slice(0, dot);
}

// Runs `celflip NAME` in a folder of its own; its report and frames.
function commandLine(input) {
  const name = basename(input);
  const dir = mkdtempSync(join(work, "cli-"));
  copyFileSync(input, join(dir, name));
  const run = spawnSync(cli, [name], { cwd: dir, maxBuffer: 1 << 28 });
  const frames = new Map();
  const pattern = new RegExp(`^${stem(name).replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}(\\d+)\\.bmp$`);
  for (const file of readdirSync(dir)) {
    const m = pattern.exec(file);
    if (!m) continue;
    const { width, height, rgb } = bmpToRgb(readFileSync(join(dir, file)));
    frames.set(Number(m[1]), { width, height, rgb, digest: sha256(rgb) });
  }
  rmSync(dir, { recursive: true, force: true });
  return { name, input, report: run.stdout.toString("latin1"), status: run.status, frames };
}

const expected = new Map();
for (const input of inputs) expected.set(basename(input), commandLine(input));

// Runs `celflip --output-dir OUT NAME` on a disk or archive: the frames it
// writes for each picture inside, by the picture's chain name
// ("set.zip:disks/disk.adz:Pics/Title" is written as
// OUT/set.zip_files/disks/disk.adz/Pics/Title0.bmp).
function containerCommandLine(input) {
  const name = basename(input);
  const dir = mkdtempSync(join(work, "cli-"));
  copyFileSync(input, join(dir, name));
  const run = spawnSync(cli, ["--output-dir", "out", name], { cwd: dir, maxBuffer: 1 << 28 });
  const frames = new Map(); // written path -> {width, height, digest}
  const walk = (folder) => {
    for (const file of readdirSync(folder)) {
      const path = join(folder, file);
      if (statSync(path).isDirectory()) walk(path);
      else if (file.endsWith(".bmp")) {
        const { width, height, rgb } = bmpToRgb(readFileSync(path));
        frames.set(path.slice(join(dir, "out").length + 1), { width, height, digest: sha256(rgb) });
      }
    }
  };
  if (existsSync(join(dir, "out"))) walk(join(dir, "out"));
  rmSync(dir, { recursive: true, force: true });
  return { status: run.status, report: run.stdout.toString("latin1"), frames };
}
const containerExpected = new Map(containerInputs.map((input) => [basename(input), containerCommandLine(input)]));
// Where the command line writes frame `number` of the picture `chain`.
function containerFramePath(chain, number) {
  const path = chain.replace(":", "_files/").replaceAll(":", "/");
  const slash = path.lastIndexOf("/");
  return `${path.slice(0, slash + 1)}${stem(path.slice(slash + 1))}${number}.bmp`;
}
const byName = (name) => expected.get(name);

// Runs `celflip --cycle --format apng NAME`: the cycle's frames, or null for
// a picture without visible cycling.
function cycleOf(input) {
  const name = basename(input);
  const dir = mkdtempSync(join(work, "cycle-"));
  copyFileSync(input, join(dir, name));
  const run = spawnSync(cli, ["--cycle", "--format", "apng", name], { cwd: dir, maxBuffer: 1 << 28 });
  const m = /^Colour cycling: (\d+) ranges?, (\d+) frames/m.exec(run.stdout.toString("latin1"));
  const apng = m ? apngFrames(readFileSync(join(dir, `${stem(name)}.png`))) : null;
  rmSync(dir, { recursive: true, force: true });
  if (!apng) return null;
  return { ranges: Number(m[1]), apng, digests: apng.frames.map((f) => sha256(rgbOf(f.rgba))) };
}
const cycling = new Map();
for (const input of inputs)
  if (/^cycling|\.iff$/.test(basename(input))) {
    const cycle = cycleOf(input);
    if (cycle) cycling.set(basename(input), cycle);
  }

// ---- The browser ----

const server = await serve(site);
const origin = server.origin;
const downloads = join(work, "downloads");
mkdirSync(downloads);
const browser = await puppeteer.launch(firefox ? {
  browser: "firefox",
  executablePath: chromium,
  headless: true,
  extraPrefsFirefox: {
    "browser.download.folderList": 2,
    "browser.download.dir": downloads,
    "browser.download.useDownloadDir": true,
    "browser.download.always_ask_before_handling_new_types": false,
  },
} : {
  executablePath: chromium,
  headless: true,
  args: ["--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-default-apps", "--disable-sync"],
});
const requests = [];
const pageErrors = [];

try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1360, height: 900 });
  page.on("request", (request) => requests.push(request.url()));
  page.on("pageerror", (error) => pageErrors.push(error.message));
  // A refused request (the page's Content Security Policy) or a missing file shows here.
  page.on("console", (message) => message.type() === "error" && pageErrors.push(message.text()));
  if (!firefox) {
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  }

  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => document.getElementById("version").textContent !== "", { timeout: 20000 });
  const input = await page.$("#pick-files");

  const entryState = (name) =>
    page.evaluate((name) => {
      const e = celflipPage.entries.find((x) => x.file.name === name);
      return e && {
        id: e.id, state: e.state, decoded: e.decoded, kept: e.frames.length, report: e.report,
        status: e.card.status.textContent, what: e.card.what.textContent, kind: e.card.button.dataset.state,
        delays: e.frames.map((f) => f.delayJiffies), times: e.times,
      };
    }, name);
  const selectFile = async (name) => {
    const cards = await page.$$(".card");
    for (const card of cards)
      if ((await card.$eval(".card-name", (n) => n.textContent)) === name) {
        await card.click();
        return card;
      }
    throw new Error(`no card for ${name}`);
  };
  const canvasDigest = () =>
    page.evaluate(async () => {
      const canvas = document.getElementById("screen");
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      const rgb = new Uint8Array(canvas.width * canvas.height * 3);
      for (let i = 0, j = 0; i < data.length; i += 4, j += 3) rgb.set(data.subarray(i, i + 3), j);
      const hash = new Uint8Array(await crypto.subtle.digest("SHA-256", rgb));
      return [...hash].map((b) => b.toString(16).padStart(2, "0")).join("");
    });
  const waitIdle = (count) =>
    page.waitForFunction((n) => celflipPage.entries.length === n, { timeout: 60000 }, count)
      .then(() => page.evaluate(() => celflipPage.idle()));

  // A long animation first, alone: it plays before its last frame is in.
  section("a 1,000-frame animation plays while it is decoded");
  await input.uploadFile(join(fixtures, "long-1000.anim"));
  await waitIdle(1);
  {
    const long = await entryState("long-1000.anim");
    const log = await page.evaluate((id) => celflipPage.player.log.filter((l) => l.file === id), long.id);
    const early = log.find((l) => l.frame >= 1);
    check("long animation played", !!early, "no frame after the first was shown");
    if (early) check("playing started before the last frame was decoded", early.decoded < 1000, `${early.decoded} frames decoded when frame ${early.frame} was shown`);
    console.log(`   first frame on screen ${(long.times.firstShown - long.times.started).toFixed(0)} ms after the file was read, ` +
      `all ${long.decoded} frames decoded in ${(long.times.done - long.times.started).toFixed(0)} ms`);
  }

  // Then everything else; a worker patched to die on one file shows that a
  // dead worker is replaced and the files after it still decode.
  section("every file: frames, report and status as the command line's");
  let crashedName = "chunky.pbm";
  try {
    await page.workers().at(-1).evaluate((name) => {
      const original = self.onmessage;
      self.onmessage = (event) => {
        if (event.data.type === "decode" && event.data.name === name) throw new Error("the worker dies (test)");
        original(event);
      };
    }, crashedName);
  } catch (error) {
    if (!firefox) throw error;
    console.log(`   (the worker cannot be reached here: ${error.message.split("\n")[0]}; no worker dies)`);
    crashedName = null;
  }
  const rest = inputs.filter((p) => basename(p) !== "long-1000.anim");
  await input.uploadFile(...rest);
  await waitIdle(inputs.length);

  for (const [name, cliResult] of expected) {
    const state = await entryState(name);
    if (!check(`${name}: has a card`, !!state)) continue;
    if (name === crashedName) {
      check(`${name}: the dead worker is reported`, state.kind === "stopped" && state.status.startsWith("Stopped"), state.status);
      continue;
    }
    check(`${name}: decoded`, state.state === "done", state.state);
    check(`${name}: report equals the command line's output`, state.report === cliResult.report,
      firstDifference(state.report, cliResult.report));
    const pageFrames = await page.evaluate(async (name) => {
      const e = celflipPage.entries.find((x) => x.file.name === name);
      const out = [];
      for (const f of e.frames) {
        const rgb = new Uint8Array(f.width * f.height * 3);
        for (let i = 0, j = 0; i < f.pixels.length; i += 4, j += 3) rgb.set(f.pixels.subarray(i, i + 3), j);
        const hash = new Uint8Array(await crypto.subtle.digest("SHA-256", rgb));
        out.push({ number: f.number, width: f.width, height: f.height, digest: [...hash].map((b) => b.toString(16).padStart(2, "0")).join("") });
      }
      return out;
    }, name);
    check(`${name}: frame numbers`, pageFrames.map((f) => f.number).join() === [...cliResult.frames.keys()].sort((a, b) => a - b).join(),
      `page ${pageFrames.map((f) => f.number).join()} / command line ${[...cliResult.frames.keys()].join()}`);
    let same = 0;
    for (const f of pageFrames) {
      const c = cliResult.frames.get(f.number);
      if (c && c.width === f.width && c.height === f.height && c.digest === f.digest) same++;
    }
    check(`${name}: pixels of every frame equal the command line's BMP`, same === pageFrames.length, `${same} of ${pageFrames.length} equal`);
    const expectKind = cliResult.frames.size === 0 ? "unreadable" : cliResult.status === 0 ? "ok" : "damaged";
    const expectTitle = { ok: "Converted", damaged: "Converted with damage", unreadable: "Not a picture Celflip reads" }[expectKind];
    check(`${name}: status "${expectTitle}"`, state.kind === expectKind && state.status.startsWith(expectTitle), state.status);
  }
  const statusOf = async (name) => (await entryState(name)).status;
  check("random bytes: not an IFF file", (await statusOf("random.bin")) === "Not a picture Celflip reads: It is not an IFF file.", await statusOf("random.bin"));
  check("empty file", (await statusOf("empty.iff")) === "Not a picture Celflip reads: The file is empty.", await statusOf("empty.iff"));
  check("file of another form", (await statusOf("sound.8svx")) === "Not a picture Celflip reads: It is an IFF file of another kind (FORM 8SVX).", await statusOf("sound.8svx"));
  check("file cut short", /^Converted with damage: Input ended early: DLTA holds 100 of \d+ bytes/.test(await statusOf("damaged-cut.anim")), await statusOf("damaged-cut.anim"));
  check("damaged delta", (await statusOf("damaged-delta.anim")).startsWith("Converted with damage: Malformed: DLTA plane 2 points past the data"), await statusOf("damaged-delta.anim"));
  check("card says what a file is", (await entryState("anim-method-7.anim")).what === "Animation · 96×64 · 4 planes · palette, 16 colours · delta method 7 · 12 frames",
    (await entryState("anim-method-7.anim")).what);
  for (const [file, what] of [
    ["maya-rgba.iff", "Picture · Maya IFF · 150×70 · RGBA 8 bits"],
    ["cdi-rl7.iff", "Picture · CD-i IMAG · 150×70 · RL7 8 bits"],
    ["rgfx-24.iff", "Picture · RGFX · 150×70 · Rgb24 24 bits"],
  ])
    check(`card of ${file}`, (await entryState(file)).what === what, (await entryState(file)).what);
  check("card of a HAM8 picture", (await entryState("ham8.iff")).what === "Picture · 320×200 · 8 planes · HAM8", (await entryState("ham8.iff")).what);
  // The letters of the methods named by letters, on the card and in words in the viewer.
  for (const [letter, words] of [["J", "Sculpt-Animate blocks"], ["l", "word lists"], ["d", "long offset lists"], ["e", "short offset lists"]]) {
    const file = `anim-method-${letter}.anim`;
    const card = (await entryState(file)).what;
    check(`card of ${file}`, card === `Animation · 96×64 · 4 planes · palette, 16 colours · delta method ${letter} · 12 frames`, card);
    await selectFile(file);
    const viewer = await page.$eval("#viewer-what", (p) => p.textContent);
    check(`viewer of ${file}`, viewer.includes(`· delta method ${letter} (${words}) ·`), viewer);
  }
  if (crashedName) check("the page is still there after the worker died", (await page.evaluate(() => celflipPage.entries.length)) === inputs.length);

  section("frames drawn on the canvas, stepped with the buttons");
  // Still pictures still: colour cycling off here (its own section plays it).
  await page.evaluate(() => (document.getElementById("cycling").checked = false));
  for (const [name, cliResult] of expected) {
    if (name === crashedName || cliResult.frames.size === 0 || cliResult.frames.size > 40) continue;
    await selectFile(name);
    await page.click("#first").catch(() => {}); // pauses a playing animation (absent for a picture)
    const numbers = [...cliResult.frames.keys()].sort((a, b) => a - b);
    let same = 0;
    for (let i = 0; i < numbers.length; ++i) {
      if (i > 0) await page.click("#forward");
      if ((await canvasDigest()) === cliResult.frames.get(numbers[i]).digest) same++;
    }
    check(`${name}: every frame on the canvas equals the command line's`, same === numbers.length, `${same} of ${numbers.length}`);
  }
  await page.evaluate(() => (document.getElementById("cycling").checked = true));

  section("timing: each frame shown for its ANHD time");
  {
    const name = "anim-method-5.anim";
    await selectFile("ham6.iff");
    const since = await page.evaluate(() => celflipPage.player.log.length);
    await selectFile(name);
    await new Promise((r) => setTimeout(r, 2500));
    const state = await entryState(name);
    const jiffies = [...byName(name).report.matchAll(/^--> Jiffies\s+:\s+(\d+)$/gm)].map((m) => Number(m[1]));
    check("frame times are the command line's Jiffies", state.delays.join() === jiffies.join(), `${state.delays} / ${jiffies}`);
    const log = (await page.evaluate((since) => celflipPage.player.log.slice(since), since)).filter((l) => l.file === state.id && l.due !== null);
    const ms = (frame) => (state.delays[frame] * 1000) / 60;
    // Pairs of frames shown one after the other, but for where the player,
    // held up longer than it lets itself catch up, went on from the moment.
    let pairs = 0;
    let scheduleOk = true;
    const late = [];
    for (let i = 1; i < log.length; ++i) {
      if (log[i].resynced) continue;
      let want = 0;
      for (let f = log[i - 1].frame; f !== log[i].frame; f = (f + 1) % state.delays.length) want += ms(f);
      if (Math.abs(log[i].due - log[i - 1].due - want) > 1e-6) scheduleOk = false;
      pairs++;
    }
    for (const l of log) late.push(l.at - l.due);
    late.sort((a, b) => a - b);
    check("each frame falls due its ANHD time after the one before", scheduleOk && pairs >= 8, `${pairs} pairs of frames`);
    check("no frame shown early", late.length > 0 && late[0] >= -1, `earliest ${late[0]} ms`);
    check("frames shown on time (median lateness under three display refreshes)", late[late.length >> 1] < 50, `median ${late[late.length >> 1]} ms`);
  }

  section("display: sharp pixels, aspect, zoom");
  {
    await selectFile("palette-2.iff");
    const small = await page.$eval("#screen", (c) => ({ w: c.style.width, h: c.style.height, r: getComputedStyle(c).imageRendering }));
    const scale = parseInt(small.w, 10) / 48;
    check("a small picture is enlarged a whole number of times", Number.isInteger(scale) && scale >= 2 && parseInt(small.h, 10) === 30 * scale, JSON.stringify(small));
    check("with sharp pixels", small.r === "pixelated", small.r);
    await selectFile("hires-aspect.iff");
    await page.select("#zoom", "1");
    const plain = await page.$eval("#screen", (c) => [c.style.width, c.style.height].join());
    await page.click("#aspect");
    const aspect = await page.$eval("#screen", (c) => [c.style.width, c.style.height].join());
    check("1×: the picture at its size", plain === "640px,200px", plain);
    check("Amiga pixel aspect 5:11 makes 640x200 hires 4:3", aspect === "291px,200px", aspect);
    await page.click("#aspect");
    await page.select("#zoom", "auto");
    // The label says what the BMHD's pixel aspect is; a square one cannot be drawn otherwise.
    for (const [file, label, usable] of [["hires-aspect.iff", "(5:11)", true], ["truecolour-24.iff", "(square)", false]]) {
      await selectFile(file);
      const shown = await page.evaluate(() => [document.getElementById("aspect-value").textContent, !document.getElementById("aspect").disabled]);
      check(`${file}: aspect label ${label}`, shown[0] === label && shown[1] === usable, JSON.stringify(shown));
    }
  }

  section("layout: Fit in a 1280x800 window, a 400-pixel window, the file:// notice");
  {
    const canvasSize = () => page.$eval("#screen", (c) => [c.style.width, c.style.height].join());
    await page.setViewport({ width: 1280, height: 800 });
    await selectFile("ham6.iff");
    check("Fit: a 320x200 picture at 2x in a 1280x800 window", (await canvasSize()) === "640px,400px", await canvasSize());
    const viewerHeight = await page.$eval("#viewer", (v) => v.offsetHeight);
    check("Fit: the viewer fits the window's height", viewerHeight <= 800, `${viewerHeight} px`);

    // At 400 px (a phone), from another file: a new file is laid out at once.
    await page.setViewport({ width: 400, height: 800 });
    const stageAndCanvas = () =>
      page.evaluate(() => {
        const stage = document.getElementById("stage").getBoundingClientRect();
        const canvas = document.getElementById("screen").getBoundingClientRect();
        return { stage: [stage.left, stage.right], canvas: [canvas.left, canvas.right] };
      });
    await selectFile("hires-aspect.iff");
    await page.select("#zoom", "1");
    await page.$eval("#stage", (s) => (s.scrollLeft = 0));
    const left = await stageAndCanvas();
    await page.$eval("#stage", (s) => (s.scrollLeft = s.scrollWidth));
    const right = await stageAndCanvas();
    check("400 px wide: a wider picture scrolls to its left edge", left.canvas[0] >= left.stage[0], JSON.stringify(left));
    check("400 px wide: and to its right edge", right.canvas[1] <= right.stage[1], JSON.stringify(right));
    const pageWidth = await page.evaluate(() => document.documentElement.scrollWidth);
    check("400 px wide: the page itself does not scroll sideways", pageWidth <= 400, `${pageWidth} px`);
    await page.select("#zoom", "auto");
    await selectFile("ham6.iff");
    const whole = await stageAndCanvas();
    check("400 px wide: a 320-pixel picture shows whole at Fit",
      (await canvasSize()) === "320px,200px" && whole.canvas[0] >= whole.stage[0] && whole.canvas[1] <= whole.stage[1], JSON.stringify(whole));
    await page.setViewport({ width: 1360, height: 900 });

    // Shown (true), hidden (false) or missing (null).
    const noticeShown = (p) =>
      p.evaluate(() => {
        const notice = document.getElementById("file-notice");
        return notice && getComputedStyle(notice).display !== "none";
      });
    check("served, the page hides its file:// notice", (await noticeShown(page)) === false);
    const filePage = await browser.newPage();
    try {
      await filePage.goto(`file://${join(site, "index.html")}`);
      check("opened as a file, the page says it must be served", (await noticeShown(filePage)) === true);
    } finally {
      await filePage.close();
    }
  }

  section("keyboard");
  {
    const card = await selectFile("anim-method-3.anim");
    await card.focus();
    await page.keyboard.press(" "); // pause the autoplay
    const playing = () => page.evaluate(() => celflipPage.player.playing);
    check("Space pauses", !(await playing()));
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    const counter = await page.$eval("#counter", (o) => [o.value, o.title]);
    check("arrows step; the counter counts from 1", counter[0] === "Frame 3 of 12", counter[0]);
    check("the counter's tooltip names the file frame 3 is saved as", counter[1].startsWith("Saved as anim-method-32.png"), counter[1]);
    check("frame 2 drawn", (await canvasDigest()) === byName("anim-method-3.anim").frames.get(2).digest);
    await page.keyboard.press(" ");
    check("Space plays", await playing());
    await page.keyboard.press(" ");
    await page.keyboard.press("ArrowDown");
    const next = await page.evaluate(() => document.activeElement.querySelector(".card-name")?.textContent);
    check("Down goes to the next file", next === "anim-method-5.anim", next);
  }

  section("report one click away");
  {
    const name = "color-balls.anim";
    const which = expected.has(name) ? name : "anim-method-8.anim";
    await selectFile(which);
    await page.click("#report summary");
    // The text is filled in on the details' toggle event, which comes after the click.
    await page
      .waitForFunction(() => document.querySelector("#report-text").textContent.length > 0, { timeout: 10000 })
      .catch(() => {});
    const shown = await page.$eval("#report-text", (p) => p.textContent);
    check(`${which}: the report shown is the command line's output`, shown === printable(byName(which).report), firstDifference(shown, printable(byName(which).report)));
    await page.click("#report summary");
  }

  section("saving PNG files");
  {
    const name = "anim-method-7.anim";
    await selectFile(name);
    await page.click("#first");
    await page.click("#forward");
    await page.click("#forward");
    await page.click("#save-frame");
    const png = await downloaded("anim-method-72.png");
    const want = byName(name).frames.get(2);
    if (check("frame saved as PNG", !!png)) {
      const got = pngToRgb(png);
      check("the PNG's pixels equal the command line's frame", got.width === want.width && sha256(got.rgb) === want.digest);
    }
    await page.click("#save-all");
    const zip = await downloaded("anim-method-7-frames.zip");
    if (check("all frames saved as a ZIP", !!zip)) {
      const files = unzipStored(zip);
      const names = files.map((f) => f.name).join();
      check("one PNG a frame, named as the command line names its files", names === [...Array(12).keys()].map((n) => `anim-method-7${n}.png`).join(), names);
      check("every PNG in the ZIP equals the command line's frame",
        files.every((f, n) => sha256(pngToRgb(f.bytes).rgb) === byName(name).frames.get(n).digest));
    }
    await selectFile("mask-plane.iff");
    await page.click("#transparency");
    await page.click("#save-frame");
    const masked = await downloaded("mask-plane0.png");
    if (check("masked picture saved", !!masked)) {
      const got = pngToRgb(masked);
      const clear = [...got.alpha].filter((a) => a === 0).length;
      check("with transparency, the mask plane is the PNG's alpha", clear > 0 && clear < got.alpha.length, `${clear} clear pixels`);
    }
    await page.click("#transparency");
  }

  section("colour cycling: played with the library's times and colours, its card, saved");
  {
    check("the pictures that cycle", cycling.size >= 4, [...cycling.keys()].join());
    for (const [name, cycle] of cycling) {
      const state = await entryState(name);
      const words = `colour cycling: ${cycle.ranges} range${cycle.ranges === 1 ? "" : "s"}`;
      check(`${name}: the card says "${words}"`, state.what.endsWith(` · ${words}`), state.what);
      const kept = await page.evaluate((name) => {
        const c = celflipPage.entries.find((x) => x.file.name === name).cycle;
        return c && { delays: [...c.delays], frames: c.frameCount };
      }, name);
      const delays = cycle.apng.frames.flatMap((f) => f.delay);
      check(`${name}: the page's frame times are the command line's APNG delays`,
        kept && kept.frames === cycle.apng.frames.length && kept.delays.join() === delays.join(), JSON.stringify(kept && kept.frames));
      await selectFile(name);
      check(`${name}: the "Colour cycling" switch shows, on`,
        await page.evaluate(() => !document.getElementById("cycling-option").hidden && document.getElementById("cycling").checked));
      // The canvas and the loop frame it shows, read in one task: every time
      // it is the command line's frame.
      const shown = new Set();
      let same = 0;
      const samples = 6;
      for (let i = 0; i < samples; ++i) {
        await new Promise((r) => setTimeout(r, 97 + 31 * i));
        const now = await page.evaluate(async () => {
          const canvas = document.getElementById("screen");
          const index = celflipPage.cycler.index;
          const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
          const rgb = new Uint8Array((data.length / 4) * 3);
          for (let i = 0, j = 0; i < data.length; i += 4, j += 3) rgb.set(data.subarray(i, i + 3), j);
          const hash = new Uint8Array(await crypto.subtle.digest("SHA-256", rgb));
          return { index, digest: [...hash].map((b) => b.toString(16).padStart(2, "0")).join("") };
        });
        shown.add(now.index);
        if (now.digest === cycle.digests[now.index]) same++;
      }
      check(`${name}: the canvas shows the command line's frame of the moment`, same === samples, `${same} of ${samples}`);
      check(`${name}: it moves`, shown.size >= 2, [...shown].join());
      await page.click("#cycling");
      await new Promise((r) => setTimeout(r, 200));
      check(`${name}: switched off, the still picture`, (await canvasDigest()) === cycle.digests[0]);
      await page.click("#cycling");

      await page.click("#save-all");
      const zip = await downloaded(`${stem(name)}-frames.zip`);
      if (check(`${name}: "Save all frames" saves the loop`, !!zip)) {
        const files = unzipStored(zip);
        check(`${name}: one PNG a frame of the loop, named as frames are`,
          files.map((f) => f.name).join() === cycle.digests.map((_, j) => `${stem(name)}${j}.png`).join(), files.length);
        check(`${name}: each the command line's frame`, files.every((f, j) => sha256(pngToRgb(f.bytes).rgb) === cycle.digests[j]));
      }
      await page.click("#save-apng");
      const apng = await downloaded(`${stem(name)}.png`);
      if (check(`${name}: "Save as animated PNG" saves the loop`, !!apng)) {
        const got = apngFrames(apng);
        check(`${name}: its animated PNG loops forever, in the command line's colour type`,
          got.numPlays === 0 && got.colourType === cycle.apng.colourType, `${got.numPlays} ${got.colourType}`);
        check(`${name}: its frames and delays are the command line's`,
          got.frames.length === cycle.apng.frames.length &&
          got.frames.every((f, j) => f.delay.join() === cycle.apng.frames[j].delay.join() && f.rgba.equals(cycle.apng.frames[j].rgba)));
      }
    }
  }

  section("colour cycling: a 640x480 picture plays at full speed with little CPU");
  {
    const name = "cycling-640x480.iff";
    await selectFile(name);
    await new Promise((r) => setTimeout(r, 300));
    const seconds = 5;
    // CPU time of the browser and all its processes (page, GPU, network...),
    // from /proc: user and system clock ticks of each.
    const cpuTime = () => {
      const root = browser.process() && browser.process().pid;
      if (!root || !existsSync("/proc/self/stat")) return null;
      const stats = [];
      for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
        try {
          const fields = readFileSync(`/proc/${pid}/stat`, "latin1").replace(/^.*\) /, "").split(" ");
          const type = /--type=([\w-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, "latin1"));
          stats.push({ pid: Number(pid), ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]),
            type: type ? type[1] : "browser" });
        } catch {} // gone meanwhile
      }
      const ours = new Set([root]);
      for (let grew = true; grew; ) {
        grew = false;
        for (const p of stats) if (!ours.has(p.pid) && ours.has(p.ppid)) ours.add(p.pid), (grew = true);
      }
      const byType = {};
      for (const p of stats) if (ours.has(p.pid)) byType[p.type] = (byType[p.type] || 0) + p.ticks / 100;
      return byType;
    };
    const before = await page.evaluate(() => [celflipPage.cycler.paints, performance.now(), celflipPage.cycler.paintMs]);
    const cpuBefore = cpuTime();
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const cpuAfter = cpuTime();
    const metrics = cpuBefore !== null && cpuAfter !== null;
    const spent = {};
    for (const type in cpuAfter || {}) spent[type] = cpuAfter[type] - ((cpuBefore || {})[type] || 0);
    const cpu = Object.values(spent).reduce((a, b) => a + b, 0);
    const after = await page.evaluate(() => [celflipPage.cycler.paints, performance.now(), celflipPage.cycler.paintMs]);
    const wall = (after[1] - before[1]) / 1000;
    const times = cycling.get(name).apng.frames.map((f) => f.delay[0] / f.delay[1]);
    const changes = wall / (times.reduce((a, b) => a + b, 0) / times.length);
    const painted = after[0] - before[0];
    console.log(`   ${painted} frames painted in ${wall.toFixed(2)} s (${changes.toFixed(0)} due), ` +
      `${((after[2] - before[2]) / Math.max(painted, 1)).toFixed(2)} ms each on the page's thread, ` +
      (metrics
        ? `CPU ${(cpu * 1000).toFixed(0)} ms of the browser's processes (${((100 * cpu) / wall).toFixed(1)} % of one core: ` +
          Object.entries(spent).map(([type, s]) => `${type} ${(s * 1000).toFixed(0)} ms`).join(", ") + ")"
        : "CPU not measured here"));
    check("every frame of the loop painted (full speed)", painted >= 0.9 * changes, `${painted} of ${changes.toFixed(0)}`);
    // Headless Chromium here composes in software (--disable-gpu): the
    // picture scaled to the window, 30 times a second, costs the browser
    // more than the page's own painting does.
    if (metrics) check("with little CPU (under half of one core, all the browser's processes)", cpu / wall < 0.5,
      `${((100 * cpu) / wall).toFixed(1)} %`);
  }

  section("a file dropped on the page");
  {
    const before = await page.evaluate(() => celflipPage.entries.length);
    await page.evaluate(() => {
      const file = celflipPage.entries.find((e) => e.file.name === "ham6.iff").file;
      const transfer = new DataTransfer();
      transfer.items.add(new File([file], "dropped.iff"));
      for (const type of ["dragenter", "dragover", "drop"])
        document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await waitIdle(before + 1);
    const dropped = await entryState("dropped.iff");
    check("a dropped file gets its card and is decoded", dropped && dropped.kind === "ok" && dropped.status === "Converted", dropped && dropped.status);
    check("its report names its frame file after it", dropped && dropped.report.includes("Saving as  dropped0.bmp ..."));
  }

  section("disks and archives: a group of cards, each picture the command line's");
  {
    const before = await page.evaluate(() => celflipPage.groups.length);
    await input.uploadFile(...containerInputs);
    const opened = containerInputs.filter((p) => !p.endsWith(".lha")).length; // the LhA is a card alone
    await page.waitForFunction((n) => celflipPage.groups.length === n && celflipPage.decoder.waiting() === 0 &&
      celflipPage.entries.every((e) => e.state === "done"), { timeout: 60000 }, before + opened);
    const shown = await page.evaluate(async () => {
      const out = {};
      for (const g of celflipPage.groups) {
        const cards = [];
        for (const e of celflipPage.entries.filter((e) => g.li.contains(e.card.li))) {
          const frames = [];
          for (const f of e.frames) {
            const rgb = new Uint8Array(f.width * f.height * 3);
            for (let i = 0, j = 0; i < f.pixels.length; i += 4, j += 3) rgb.set(f.pixels.subarray(i, i + 3), j);
            const hash = new Uint8Array(await crypto.subtle.digest("SHA-256", rgb));
            frames.push({ number: f.number, width: f.width, height: f.height, digest: [...hash].map((b) => b.toString(16).padStart(2, "0")).join("") });
          }
          cards.push({ name: e.card.li.querySelector(".card-name").textContent, status: e.card.status.textContent, frames });
        }
        out[g.name] = {
          heading: g.li.querySelector(".group-name").textContent,
          what: g.li.querySelector(".group-what").textContent,
          faults: [...g.li.querySelectorAll(".group-faults li")].map((li) => li.textContent),
          faultsShown: !g.li.querySelector(".group-faults").hidden,
          cards,
        };
      }
      return out;
    });
    const pictures = ["Pics/Title", "Pics/Logo.iff"];
    const lhaWords = "Packed with LhA: use the command line for LhA/DMS";
    // Name, kind, the heading's counts, the pictures' chains, the packed files' chains.
    const cases = [
      ["disk.adf", "ADF disk image", "2 pictures · 1 other file (not IFF)", pictures.map((p) => `disk.adf:${p}`), []],
      ["disk.adz", "gzip", "2 pictures · 1 other file (not IFF)", pictures.map((p) => `disk.adz:${p}`), []],
      ["set.zip", "zip", "3 pictures · 1 other file (not IFF)",
        [...pictures.map((p) => `set.zip:disks/disk.adz:${p}`), "set.zip:Loose.iff"], []],
      // The gzip on the disk is unpacked by the page, the LhA left to the command line.
      ["mixed.adf", "ADF disk image", "1 picture · 0 other files (not IFF) · 1 packed (not read here)",
        ["mixed.adf:Title.gz"], ["mixed.adf:Pics.lha"]],
    ];
    if (!containerExpected.has("set.zip")) {
      console.log("   (no libzip in this build: no zip fixture)");
      cases.splice(2, 1);
    }
    for (const [name, kind, counts, chains, packed] of cases) {
      const group = shown[name];
      if (!check(`${name}: a group`, !!group && group.heading === name, JSON.stringify(group && group.heading))) continue;
      check(`${name}: its heading says what it is and counts what is inside`,
        group.what.toLowerCase().includes(kind.toLowerCase()) && group.what.endsWith(counts), group.what);
      check(`${name}: no fault`, group.faults.length === 0 && !group.faultsShown, group.faults.join(" | "));
      check(`${name}: a card for each picture and packed file, named by its chain`,
        group.cards.map((c) => c.name).sort().join() === [...chains, ...packed].sort().join(), group.cards.map((c) => c.name).join());
      const cliResult = containerExpected.get(name);
      check(`${name}: the command line converts it`, cliResult.status === 0 && cliResult.frames.size >= chains.length, `${cliResult.status}, ${cliResult.frames.size} frames`);
      for (const card of group.cards.filter((c) => packed.includes(c.name)))
        check(`${card.name}: its card says to use the command line`, card.status === lhaWords, card.status);
      for (const card of group.cards.filter((c) => !packed.includes(c.name))) {
        check(`${card.name}: converted`, card.status === "Converted", card.status);
        const same = card.frames.filter((f) => {
          const c = cliResult.frames.get(containerFramePath(card.name, f.number));
          return c && c.width === f.width && c.height === f.height && c.digest === f.digest;
        }).length;
        check(`${card.name}: its frames are the command line's`, card.frames.length === 1 && same === 1,
          `${same} of ${card.frames.length}; command line wrote ${[...cliResult.frames.keys()].join(" ")}`);
      }
    }
    const damaged = shown["damaged.adf"];
    if (check("damaged.adf: a group", !!damaged)) {
      check("damaged.adf: its fault is shown on the group", damaged.faultsShown && damaged.faults.some((f) => f.startsWith("damaged.adf") && /checksum/.test(f)),
        damaged.faults.join(" | "));
      check("damaged.adf: its report from the command line names the same fault", damaged.faults.every((f) => containerExpected.get("damaged.adf").report.includes(f.slice(f.indexOf(": ") + 2).replace(/ \(.*\)$/, ""))),
        containerExpected.get("damaged.adf").report.split("\n").filter((l) => /checksum/.test(l)).join(" | "));
    }
    const lha = await page.evaluate(() => {
      const e = celflipPage.entries.find((x) => x.path === "pictures.lha");
      return e && { status: e.card.status.textContent, kind: e.card.button.dataset.state };
    });
    check("pictures.lha: its card says to use the command line", lha && lha.kind === "unreadable" &&
      lha.status === lhaWords, JSON.stringify(lha));

    // Limits: containers nested too deep, and unpacked bytes past the limit
    // (lowered here, in the worker, so that an ADZ passes it).
    const deep = shown["deep.gz"];
    const deepFault = "deep.gz: unsupported: containers nested deeper than the limit";
    check("deep.gz: nine gzips in one another stop at the depth limit, as the command line's",
      deep && deep.faults.join() === deepFault && containerExpected.get("deep.gz").report.includes(deepFault.slice(9)),
      deep && deep.faults.join(" | "));
    const worker = page.workers().at(-1);
    const lowered = worker ? await worker.evaluate(() => (self.CelflipContainers.LIMITS.unpackedBytes = 100000)).catch(() => null) : null;
    if (lowered) {
      const count = await page.evaluate(() => celflipPage.groups.length);
      await input.uploadFile(join(containerDir, "disk.adz"));
      await page.waitForFunction((n) => celflipPage.groups.length === n && celflipPage.decoder.waiting() === 0, { timeout: 60000 }, count + 1);
      const bomb = await page.evaluate(() => {
        const g = celflipPage.groups.at(-1);
        return { faults: [...g.li.querySelectorAll(".group-faults li")].map((li) => li.textContent), pictures: g.pictures };
      });
      check("past the unpacked bytes' limit, the group says so and holds nothing",
        bomb.pictures === 0 && bomb.faults.join() === "disk.adz: unsupported: unpacked bytes past the limit for one input", bomb.faults.join(" | "));
      await worker.evaluate(() => (self.CelflipContainers.LIMITS.unpackedBytes = 1024 ** 3));
    } else console.log("   (the worker cannot be reached here: the bytes' limit is not checked)");
  }

  section("nothing but the page's own files");
  {
    const foreign = requests.filter((url) => !(url.startsWith(origin + "/") || url.startsWith(`blob:${origin}/`) || url.startsWith("data:")));
    check("every request went to the page's server", foreign.length === 0, foreign.join(" "));
    const served = new Set(readdirSync(site).map((f) => "/" + f));
    const unknown = server.requests.filter((path) => !served.has(path.split("?")[0]));
    check("the server was asked only for the page's files", unknown.length === 0, unknown.join(" "));
    // The worker that was made to die says so; nothing else may.
    const errors = pageErrors.filter((e) => !e.includes("the worker dies (test)"));
    check("no error on the page", errors.length === 0, errors.join(" | "));
  }

  section("remove all, and the screenshot");
  {
    await page.click("#clear");
    check("Remove all empties the list", (await page.$$(".card")).length === 0 && (await page.evaluate(() => celflipPage.entries.length)) === 0);
    // The README's screenshot: generated files only, an animation on screen.
    const shown = ["damaged-cut.anim", "ham6.iff", "hires-aspect.iff", "random.bin", "sound.8svx", "truecolour-24.iff"].map((n) => join(fixtures, n));
    if (existsSync(sample)) shown.push(sample);
    await input.uploadFile(...shown);
    await waitIdle(shown.length);
    await selectFile(existsSync(sample) ? "sample.anim" : "damaged-cut.anim");
    await page.click("#first");
    for (let i = 0; i < 12; ++i) await page.click("#forward");
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.mouse.move(0, 0);
    await page.screenshot({ path: screenshot, fullPage: true }); // the whole viewer, below the header
    console.log(`   screenshot: ${screenshot}`);
  }
} finally {
  await browser.close();
  await server.close();
  rmSync(work, { recursive: true, force: true });
}

// The page shows control bytes of report lines as \xNN.
function printable(text) {
  return text.replace(/[\x00-\x08\x0b-\x1f\x7f-\x9f]/g, (c) => "\\x" + c.charCodeAt(0).toString(16).padStart(2, "0"));
}

function firstDifference(a, b) {
  if (a === b) return "";
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) ++i;
  return `first difference at ${i}: page ${JSON.stringify(a.slice(i, i + 60))} / command line ${JSON.stringify(b.slice(i, i + 60))}`;
}

async function downloaded(name, timeoutMs = 20000) {
  const path = join(downloads, name);
  for (const start = Date.now(); Date.now() - start < timeoutMs; await new Promise((r) => setTimeout(r, 100)))
    if (existsSync(path)) {
      const size = statSync(path).size;
      await new Promise((r) => setTimeout(r, 100));
      if (statSync(path).size === size && size > 0) return readFileSync(path);
    }
  return null;
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
