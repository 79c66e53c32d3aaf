// The page in headless Chromium beside the native program: how long
// window.screenlift.main([], files) takes on a directory against a native
// run there (process start included), how long the page takes to load, and
// two pages against each other (as two builds of the page).
//
//   node bench/web_bench.mjs --page PAGE --screenlift NATIVE --run-rounds RUN_ROUNDS
//        --source DIR [--rounds N] [--warmup N] [--loads N] [--against OTHER_PAGE]
//
// Needs the page tests' packages (SCREENLIFT_NODE_MODULES, as ctest sets it:
// build-web/tests/web/npm/node_modules) and Chromium (SCREENLIFT_CHROMIUM or
// on PATH). Each round times one native run and one call of main, in turns
// that alternate which goes first, and takes their ratio; the figure is the
// median of the per-round ratios. The native run is timed by run_rounds
// (fork to wait, in a fresh copy of DIR); main is timed inside the page
// (performance.now() around the call, the files already in the page), so
// neither includes the driver's own overhead. The noise band is the page
// timed against itself the same way (the 95% interval of that median, read
// off the sorted ratios as the bench's own band is). With --against, the
// two pages are timed against each other instead, each in a tab of its own.

import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

import { launchBrowser, openPage, readFolder, temporaryDirectory } from "../tests/web/support.mjs";

function options() {
  const args = process.argv.slice(2);
  const given = { rounds: "30", warmup: "5", loads: "20" };
  for (let i = 0; i < args.length; i += 2) {
    if (!args[i].startsWith("--") || args[i + 1] === undefined) {
      console.error(`web_bench: unexpected ${args[i]}`);
      process.exit(2);
    }
    given[args[i].slice(2).replaceAll("-", "_")] = args[i + 1];
  }
  for (const needed of ["page", "source"]) {
    if (!given[needed]) {
      console.error(`web_bench: --${needed} is needed`);
      process.exit(2);
    }
  }
  if (!given.against && (!given.screenlift || !given.run_rounds)) {
    console.error("web_bench: --screenlift and --run-rounds are needed unless --against is given");
    process.exit(2);
  }
  return given;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The 95% interval of the median of n ratios, by order statistics.
function band(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  const low = Math.max(0, Math.floor(n / 2 - 0.98 * Math.sqrt(n)) - 1);
  const high = Math.min(n - 1, Math.ceil(1 + n / 2 + 0.98 * Math.sqrt(n)) - 1);
  return `${sorted[low].toFixed(3)}-${sorted[high].toFixed(3)}`;
}

// One native run in a fresh copy of the directory, in seconds.
function nativeRun(given, work) {
  const run = spawnSync(given.run_rounds, [given.screenlift, given.source, work, "1", "0", "--alone"], {
    encoding: "utf8",
  });
  const last = run.stdout.trim().split("\n").at(-1).split(" ");
  if (run.status !== 0 || last[0] !== "median") {
    throw new Error(`run_rounds failed: ${run.stderr}`);
  }
  fs.rmSync(work, { recursive: true, force: true });
  return Number(last[1]);
}

// The directory put into the page once, kept there as window.benchFiles.
async function putFiles(page, files) {
  for (const [name, bytes] of Object.entries(files)) {
    await page.evaluate(
      (name, text) => {
        window.benchFiles ??= {};
        window.benchFiles[name] = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      },
      name,
      Buffer.from(bytes).toString("base64"),
    );
  }
}

// One call of main on those files, in seconds; fails unless it ran as the
// native program does (exit status 0).
async function pageRun(page) {
  const [seconds, status] = await page.evaluate(async () => {
    const start = performance.now();
    const result = await window.screenlift.main([], window.benchFiles);
    return [(performance.now() - start) / 1000, result.status];
  });
  if (status !== 0) {
    throw new Error(`main ended with status ${status}`);
  }
  return seconds;
}

// Rounds of two timed commands, alternating which goes first.
async function rounds(given, first, second) {
  const ratios = [];
  const times = [[], []];
  const total = Number(given.warmup) + Number(given.rounds);
  for (let round = 0; round < total; ++round) {
    let a;
    let b;
    if (round % 2 === 0) {
      a = await first();
      b = await second();
    } else {
      b = await second();
      a = await first();
    }
    if (round >= Number(given.warmup)) {
      times[0].push(a);
      times[1].push(b);
      ratios.push(a / b);
    }
  }
  return { first: median(times[0]), second: median(times[1]), ratio: median(ratios), band: band(ratios) };
}

// Milliseconds from the start of the navigation to the module ready, in a
// fresh tab each time.
async function loadTimes(browser, url, count) {
  const times = [];
  for (let i = 0; i < count; ++i) {
    const page = await browser.newPage();
    await page.goto(url, { waitUntil: "load" });
    times.push(await page.evaluate(() => window.screenlift.ready().then(() => performance.now())));
    await page.close();
  }
  return times;
}

const given = options();
const files = readFolder(given.source);
const megabytes = Object.values(files).reduce((sum, bytes) => sum + bytes.length, 0) / 2 ** 20;
const browser = await launchBrowser();
try {
  const url = pathToFileURL(path.resolve(given.page)).href;
  const page = await openPage(browser, url);
  await putFiles(page, files);
  const ms = (seconds) => (seconds * 1000).toFixed(2);
  console.log(`${given.source}: ${Object.keys(files).length} files, ${megabytes.toFixed(1)} MiB`);
  if (given.against) {
    const other = await openPage(browser, pathToFileURL(path.resolve(given.against)).href);
    await putFiles(other, files);
    const pair = await rounds(given, () => pageRun(page), () => pageRun(other));
    const self = await rounds(given, () => pageRun(page), () => pageRun(page));
    console.log(
      `page ${ms(pair.first)} ms, other page ${ms(pair.second)} ms: ratio ${pair.ratio.toFixed(3)}` +
        ` (noise band, the page against itself: ${self.band}; the pair's own band ${pair.band})`,
    );
    other.check();
  } else {
    const work = path.join(temporaryDirectory("bench"), "run");
    const pair = await rounds(given, () => pageRun(page), () => nativeRun(given, work));
    const self = await rounds(given, () => pageRun(page), () => pageRun(page));
    console.log(
      `page main ${ms(pair.first)} ms, native run ${ms(pair.second)} ms: ratio ${pair.ratio.toFixed(3)}` +
        ` (noise band, the page against itself: ${self.band})`,
    );
    const loads = await loadTimes(browser, url, Number(given.loads));
    console.log(
      `page load to ready: median ${median(loads).toFixed(1)} ms, slowest ${Math.max(...loads).toFixed(1)} ms of ${loads.length}`,
    );
  }
  page.check();
} finally {
  await browser.close();
}
