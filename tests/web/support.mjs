// What the page's tests share: headless Chromium through puppeteer-core,
// the page opened with every request and script error watched, the native
// program run in a directory, and the game directories to run both in.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

// Set by ctest (tests/web/CMakeLists.txt).
export const config = {
  page: process.env.SCREENLIFT_PAGE,
  native: process.env.SCREENLIFT_NATIVE,
  sampleMaker: process.env.SCREENLIFT_MAKE_SAMPLE_DIR,
  sourceDir: process.env.SCREENLIFT_SOURCE_DIR,
  python: process.env.SCREENLIFT_PYTHON ?? "python3",
  // Where npm ci put the tests' packages (package-lock.json beside this).
  nodeModules: process.env.SCREENLIFT_NODE_MODULES ?? path.join(import.meta.dirname ?? ".", "node_modules"),
};

// The exit status ctest reads as "skipped".
export const kSkipped = 77;

// Chromium: SCREENLIFT_CHROMIUM, else the first of the usual names on PATH.
export function findChromium() {
  if (process.env.SCREENLIFT_CHROMIUM) {
    return process.env.SCREENLIFT_CHROMIUM;
  }
  for (const name of ["chromium", "chromium-browser", "google-chrome", "chrome"]) {
    for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

// Ends the test as skipped, with its reason, where something it needs is
// missing on this machine.
export async function loadPuppeteer() {
  const chromium = findChromium();
  if (chromium === null) {
    console.log("skipped: no Chromium (set SCREENLIFT_CHROMIUM or put chromium on PATH)");
    process.exit(kSkipped);
  }
  let puppeteer;
  try {
    puppeteer = createRequire(path.join(config.nodeModules, "index.js"))("puppeteer-core");
  } catch (error) {
    console.log(`skipped: puppeteer-core is not installed (${error.message})`);
    process.exit(kSkipped);
  }
  return { puppeteer, chromium };
}

export function temporaryDirectory(label) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `screenlift-web-${label}-`));
}

// A fresh headless Chromium with a profile of its own, removed on close.
export async function launchBrowser(extraArgs = []) {
  const { puppeteer, chromium } = await loadPuppeteer();
  const profile = temporaryDirectory("profile");
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    `--user-data-dir=${profile}`,
    ...extraArgs,
  ];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) {
    args.push("--no-sandbox");
  }
  const browser = await puppeteer.launch({ executablePath: chromium, args, headless: true, pipe: true });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// The page opened in a new tab, every request it makes and every script
// error noted; `check()` asserts that each request stayed inside the page
// (file:, data:, blob: and, when served for the test, the one loopback
// origin) and that no script failed. `prepare(page)` runs before the page
// loads, to stand in for another browser.
export async function openPage(browser, url = pathToFileURL(config.page).href, allowedOrigin = null, prepare = null) {
  const page = await browser.newPage();
  await prepare?.(page);
  const requests = [];
  const errors = [];
  page.on("request", (request) => requests.push(request.url()));
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") {
      errors.push(message.text());
    }
  });
  await page.goto(url, { waitUntil: "load" });
  await page.evaluate(() => window.screenlift.ready());
  page.check = () => {
    const outside = requests.filter((request) => {
      const scheme = new URL(request).protocol;
      if (["file:", "data:", "blob:"].includes(scheme)) {
        return false;
      }
      return allowedOrigin === null || new URL(request).origin !== allowedOrigin;
    });
    assert.deepEqual(outside, [], "requests that left the page");
    assert.deepEqual(errors, [], "script errors");
  };
  return page;
}

// The folder as main takes it, from a map of name -> Buffer, into the page
// and back: bytes travel as base64 across the DevTools protocol, and names
// as array items, since an object's key __proto__ does not survive it.
export function encodeFiles(files) {
  return Object.entries(files).map(([name, bytes]) => [name, Buffer.from(bytes).toString("base64")]);
}

// window.screenlift.main in the page on `files` (name -> Buffer); the
// result with its bytes as Buffers.
export async function runInPage(page, args, files, date = undefined) {
  const result = await page.evaluate(
    async (args, encoded, date) => {
      const decode = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      const encode = (bytes) => {
        let text = "";
        for (let i = 0; i < bytes.length; i += 0x8000) {
          text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        }
        return btoa(text);
      };
      // Object.fromEntries keeps a name such as __proto__ as a key of its own.
      const files = Object.fromEntries(encoded.map(([name, text]) => [name, decode(text)]));
      const result = await window.screenlift.main(args, files, date === null ? {} : { date });
      return {
        status: result.status,
        stdout: encode(result.stdout),
        stderr: result.stderr,
        files: Object.entries(result.files).map(([name, bytes]) => [name, encode(bytes)]),
        written: result.written,
      };
    },
    args,
    encodeFiles(files),
    date ?? null,
  );
  return {
    status: result.status,
    stdout: Buffer.from(result.stdout, "base64"),
    stderr: result.stderr,
    files: Object.fromEntries(result.files.map(([name, text]) => [name, Buffer.from(text, "base64")])),
    written: result.written,
  };
}

// Sets a property of its own, whatever the name (a file may be called
// __proto__).
export function own(object, name, value) {
  Object.defineProperty(object, name, { value, enumerable: true, writable: true, configurable: true });
}

// Every file of a directory, and of its subdirectories as "SUB/NAME" ("SUB/"
// for an empty one), as Buffers; null when it holds something a browser's
// folder cannot (a symbolic link, a FIFO).
export function readFolder(dir) {
  const files = {};
  const walk = (prefix) => {
    const entries = fs.readdirSync(path.join(dir, prefix), { withFileTypes: true });
    if (entries.length === 0 && prefix !== "") {
      own(files, prefix, Buffer.alloc(0));
    }
    for (const entry of entries) {
      const name = prefix + entry.name;
      if (entry.isSymbolicLink() || !(entry.isFile() || entry.isDirectory())) {
        return false;
      }
      if (entry.isDirectory()) {
        if (walk(name + "/") === false) {
          return false;
        }
      } else {
        own(files, name, fs.readFileSync(path.join(dir, name)));
      }
    }
    return true;
  };
  return walk("") === false ? null : files;
}

export function writeFolder(dir, files) {
  fs.mkdirSync(dir, { recursive: true });
  for (const [name, bytes] of Object.entries(files)) {
    const full = path.join(dir, name);
    if (name.endsWith("/")) {
      fs.mkdirSync(full, { recursive: true });
    } else {
      fs.mkdirSync(path.dirname(full), { recursive: true });
      fs.writeFileSync(full, bytes);
    }
  }
}

// The native program with `args` in a copy of `files`: its exit status,
// standard output (a file, as a redirected one), standard error and the
// folder afterwards; `env` is added to the environment.
export function runNative(args, files, env = {}) {
  const dir = temporaryDirectory("native");
  try {
    writeFolder(path.join(dir, "folder"), files);
    // The page has no environment (its dates are the browser's, which takes
    // the zone from TZ as the program does): nor has the program, but for
    // TZ and `env`.
    const zone = process.env.TZ === undefined ? {} : { TZ: process.env.TZ };
    const run = spawnSync(config.native, args, {
      cwd: path.join(dir, "folder"),
      stdio: ["ignore", fs.openSync(path.join(dir, "stdout"), "w"), "pipe"],
      env: { PATH: process.env.PATH ?? "/usr/bin:/bin", ...zone, ...env },
    });
    assert.equal(run.error, undefined, `the native program did not run: ${run.error}`);
    return {
      status: run.status,
      stdout: fs.readFileSync(path.join(dir, "stdout")),
      stderr: run.stderr.toString("utf8"),
      files: readFolder(path.join(dir, "folder")),
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The sample game directory, as make_sample_dir writes it.
export function sampleFolder() {
  const dir = temporaryDirectory("sample");
  try {
    const made = spawnSync(config.sampleMaker, [path.join(dir, "sample")], { stdio: ["ignore", "ignore", "inherit"] });
    assert.equal(made.status, 0, "make_sample_dir failed");
    return readFolder(path.join(dir, "sample"));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The directories tools/compare_runs.py generates, by seed; those holding a
// symbolic link (which a browser's folder cannot) are left out.
export function generatedFolders(firstSeed, count) {
  const dir = temporaryDirectory("generated");
  try {
    const script = [
      "import sys",
      `sys.path.insert(0, ${JSON.stringify(path.join(config.sourceDir, "tools"))})`,
      "import compare_runs",
      `for seed in range(${firstSeed}, ${firstSeed + count}):`,
      `    compare_runs.make_directory(${JSON.stringify(dir)} + f"/seed-{seed}", seed)`,
    ].join("\n");
    const made = spawnSync(config.python, ["-c", script], { stdio: ["ignore", "ignore", "inherit"] });
    assert.equal(made.status, 0, "compare_runs.py's generator failed");
    const folders = [];
    for (let seed = firstSeed; seed < firstSeed + count; ++seed) {
      const files = readFolder(path.join(dir, `seed-${seed}`));
      if (files !== null) {
        folders.push({ seed, files });
      }
    }
    return folders;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Asserts that two outcomes agree byte for byte.
export function assertSameOutcome(web, native, label) {
  assert.equal(web.status, native.status, `${label}: exit status`);
  assert.ok(web.stdout.equals(native.stdout), `${label}: standard output differs`);
  assert.equal(web.stderr, native.stderr, `${label}: standard error`);
  assert.deepEqual(Object.keys(web.files).sort(), Object.keys(native.files).sort(), `${label}: the names in the folder`);
  for (const [name, bytes] of Object.entries(native.files)) {
    assert.ok(web.files[name].equals(bytes), `${label}: ${name} differs`);
  }
}
