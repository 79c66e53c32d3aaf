// The page's controls as a user works them: a folder given through #folder,
// the run's console, every screen and BMP drawn and offered, the ZIP of the
// results, the deleted files, and edited files dropped to be packed back;
// each byte checked against the native program.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import {
  config,
  launchBrowser,
  openPage,
  runNative,
  sampleFolder,
  temporaryDirectory,
  writeFolder,
} from "./support.mjs";

let browser;
let page;
let work;

before(async () => {
  browser = await launchBrowser();
  page = await openPage(browser);
  work = temporaryDirectory("controls");
  // Each download the page offers: its name, and the URL of its bytes.
  await page.evaluate(() => {
    window.offered = [];
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      window.offered.push({ name: this.download, url: this.href });
      return click.call(this);
    };
  });
});

after(async () => {
  page?.check();
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// The folder given through #folder, as a user picks it; resolves when the
// run has ended.
async function upload(files, name) {
  const dir = path.join(work, name);
  writeFolder(dir, files);
  await page.evaluate(() => {
    document.body.dataset.state = "idle";
  });
  await (await page.$("#folder")).uploadFile(dir);
  await page.waitForFunction(() => document.body.dataset.state === "done", { timeout: 60000 });
}

async function bytesOfUrl(url) {
  const text = await page.evaluate(async (url) => {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }, url);
  return Buffer.from(text, "base64");
}

// The bytes of the last download offered (other blobs, such as pictures
// drawn anew, may be made after it).
async function lastOffered() {
  return bytesOfUrl(await page.evaluate(() => window.offered.at(-1).url));
}

// The drawings in the gallery: name -> PNG bytes.
async function drawings() {
  const shown = await page.$$eval("figure", (figures) =>
    figures.map((figure) => [figure.dataset.name, figure.querySelector("img").src]),
  );
  const pictures = {};
  for (const [name, url] of shown) {
    pictures[name] = await bytesOfUrl(url);
  }
  return pictures;
}

// A ZIP's entries, read by Python's zipfile: name -> bytes.
function unzip(zip) {
  const file = path.join(work, "results.zip");
  fs.writeFileSync(file, zip);
  const script =
    "import base64, json, sys, zipfile\n" +
    "z = zipfile.ZipFile(sys.argv[1])\n" +
    "print(json.dumps({n: base64.b64encode(z.read(n)).decode() for n in z.namelist()}))";
  const read = spawnSync(config.python, ["-c", script, file], { encoding: "utf8" });
  assert.equal(read.status, 0, read.stderr);
  return Object.fromEntries(Object.entries(JSON.parse(read.stdout)).map(([n, t]) => [n, Buffer.from(t, "base64")]));
}

// Drops `bytes` as a file called `name` on the element `selector`.
async function drop(selector, name, bytes) {
  await page.evaluate(
    (selector, name, text) => {
      const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], name));
      document.querySelector(selector).dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    },
    selector,
    name,
    Buffer.from(bytes).toString("base64"),
  );
}

async function packReport(previous) {
  await page.waitForFunction((previous) => document.querySelector("#pack-report").textContent !== previous, {}, previous);
  return page.$eval("#pack-report", (element) => element.textContent);
}

describe("a folder through #folder", () => {
  let sample;
  let native;
  // What each pack below leaves in the file it packs into.
  const packed = {};
  before(async () => {
    sample = sampleFolder();
    native = runNative([], sample);
    await upload(sample, "sample");
  });

  it("shows the run's console and exit status", async () => {
    const shown = await page.$eval("#console", (element) => element.textContent);
    assert.equal(shown, native.stdout.toString("utf8") + native.stderr + "\n(screenlift ended with exit status 0)\n");
  });

  it("draws every screen and BMP the run wrote as show --png draws it, in each look", async () => {
    const made = Object.keys(native.files).filter((name) => !(name in sample));
    const expected = {};
    for (const name of made) {
      const shown = runNative(["show", "--png", "OUT.PNG", name], native.files);
      if (shown.status === 0) {
        expected[name] = shown.files["OUT.PNG"];
      }
    }
    assert.ok(Object.keys(expected).length > 10);
    let drawn = await drawings();
    assert.deepEqual(Object.keys(drawn).sort(), Object.keys(expected).sort());
    for (const [name, png] of Object.entries(expected)) {
      assert.ok(drawn[name].equals(png), `${name} is drawn otherwise`);
    }
    // 8-dot cells and iCE colours, for a screen and a BMP.
    await page.click('input[name="cell"][value="8"]');
    await page.click("#ice");
    await page.waitForFunction(() => document.querySelector("figure img").naturalWidth === 640);
    drawn = await drawings();
    for (const name of ["1SCREEN0.BIN", "4SCREEN0.BIN", "4MSC0001.BMP"]) {
      const shown = runNative(["show", "--png", "OUT.PNG", "--cell", "8", "--ice", name], native.files);
      assert.ok(drawn[name].equals(shown.files["OUT.PNG"]), `${name} in 8-dot iCE is drawn otherwise`);
    }
    await page.click('input[name="cell"][value="9"]');
    await page.click("#ice");
  });

  it("offers each file, its PNG, and a screen's XBin and SAUCE'd BIN as show writes them, in the look chosen", async () => {
    // The look switched away from the defaults, which each download but the file must follow.
    await page.click('input[name="cell"][value="8"]');
    await page.click("#ice");
    const look = ["--cell", "8", "--ice"];
    const cases = [
      // figure, button, the name offered, the command that writes the same bytes into O
      ["4LOADING.BIN", "File", "4LOADING.BIN", null],
      ["4LOADING.BIN", "PNG", "4LOADING.png", ["show", "--png", "O", ...look]],
      ["4LOADING.BIN", "XBin", "4LOADING.XB", ["show", "--xb", "O", "--ice"]],
      ["4LOADING.BIN", "BIN with SAUCE", "4LOADING.SAUCE.BIN", ["show", "--sauce", "O", ...look]],
      ["1SCREEN0.BIN", "XBin", "1SCREEN0.XB", ["show", "--xb", "O", "--ice"]],
      ["4MSC0001.BMP", "File", "4MSC0001.BMP", null],
      ["4MSC0001.BMP", "PNG", "4MSC0001.png", ["show", "--png", "O", ...look]],
    ];
    for (const [name, label, offered, command] of cases) {
      const before = await page.evaluate(() => window.offered.length);
      const buttons = await page.$$(`figure[data-name="${name}"] button`);
      const labels = await Promise.all(buttons.map((b) => b.evaluate((e) => e.textContent)));
      assert.ok(labels.includes(label), `${name} has no ${label} button`);
      await buttons[labels.indexOf(label)].click();
      await page.waitForFunction((before) => window.offered.length > before, {}, before);
      assert.equal(await page.evaluate(() => window.offered.at(-1).name), offered, `${name} ${label}: the name`);
      const expected = command === null ? native.files[name] : runNative([...command, name], native.files).files.O;
      assert.ok((await lastOffered()).equals(expected), `${name} ${label}: the bytes`);
    }
    // A BMP has no text-art forms.
    const bmpLabels = await page.$$eval('figure[data-name="4MSC0001.BMP"] button', (all) => all.map((b) => b.textContent));
    assert.ok(!bmpLabels.includes("XBin") && !bmpLabels.includes("BIN with SAUCE"));
    await page.click('input[name="cell"][value="9"]');
    await page.click("#ice");
  });

  it("dates a SAUCE record by the browser's local date, not by UTC", async () => {
    // Of these two zones, one is on another day than UTC at any hour.
    const hour = new Date().getUTCHours();
    const zone = hour >= 11 ? "Pacific/Kiritimati" : "Pacific/Pago_Pago";
    await page.emulateTimezone(zone);
    try {
      const buttons = await page.$$('figure[data-name="5SCREEN0.BIN"] button');
      const labels = await Promise.all(buttons.map((b) => b.evaluate((e) => e.textContent)));
      const before = await page.evaluate(() => window.offered.length);
      await buttons[labels.indexOf("BIN with SAUCE")].click();
      await page.waitForFunction((before) => window.offered.length > before, {}, before);
      const made = await lastOffered();
      const there = runNative(["show", "--sauce", "O", "5SCREEN0.BIN"], native.files, { TZ: zone }).files.O;
      const utc = runNative(["show", "--sauce", "O", "5SCREEN0.BIN"], native.files, { TZ: "UTC" }).files.O;
      assert.ok(!there.equals(utc), "the zone is on the same day as UTC");
      assert.ok(made.equals(there), `dated ${made.toString("latin1", 4001 + 82, 4001 + 90)}`);
    } finally {
      await page.emulateTimezone();
    }
  });

  it("is usable by keyboard alone: every control reached by Tab with its focus shown, and worked by Enter and Space", async () => {
    // Each stop of a full round of Tab from wherever focus is: what it is, and whether its focus is drawn (for the
    // folder input, which is drawn as its label, on the label).
    const stops = [];
    for (let i = 0; i < 400; ++i) {
      await page.keyboard.press("Tab");
      const stop = await page.evaluate(() => {
        const element = document.activeElement;
        if (element === null || element === document.body) {
          return null;
        }
        const drawn = element.id === "folder" ? document.querySelector('label[for="folder"]') : element;
        const style = getComputedStyle(drawn);
        const figure = element.closest("figure");
        return {
          what: (figure ? figure.dataset.name + " " : "") + (element.id ? "#" + element.id : element.textContent.trim() || element.value),
          shown: style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0 && drawn.getClientRects().length > 0,
        };
      });
      // Past the last stop focus leaves the page for a step, then comes round again.
      if (stop === null) {
        continue;
      }
      if (stops.some((seen) => seen.what === stop.what)) {
        break;
      }
      stops.push(stop);
    }
    const reached = stops.map((stop) => stop.what);
    const wanted = ["#folder", "#open-folder", "#console", "#download", "9", "#ice", "Licence", "Font notice"];
    for (const name of await page.$$eval("figure", (all) => all.map((f) => f.dataset.name))) {
      wanted.push(`${name} File`, `${name} PNG`, `${name} Put an edited one back…`);
    }
    wanted.push("4LOADING.BIN XBin", "4LOADING.BIN BIN with SAUCE");
    for (const name of wanted) {
      assert.ok(reached.includes(name), `Tab never reaches ${name}`);
    }
    assert.deepEqual(stops.filter((stop) => !stop.shown).map((stop) => stop.what), [], "focus not shown");
    assert.ok(stops.length < 400, "Tab never came round");

    // Space on the checkbox and Enter on a button work them.
    await page.focus("#ice");
    await page.keyboard.press("Space");
    assert.equal(await page.$eval("#ice", (e) => e.checked), true);
    const before = await page.evaluate(() => window.offered.length);
    await page.focus('figure[data-name="4SCREEN0.BIN"] button:nth-of-type(2)');
    await page.keyboard.press("Enter");
    await page.waitForFunction((before) => window.offered.length > before, {}, before);
    const png = runNative(["show", "--png", "O", "--ice", "4SCREEN0.BIN"], native.files).files.O;
    assert.ok((await lastOffered()).equals(png), "Enter on PNG offered other bytes");
    await page.focus("#ice");
    await page.keyboard.press("Space");
  });

  it("says in its footer the version, the licence and the font's notice", async () => {
    const version = runNative(["--version"], {}).stdout.toString("utf8").trim().split(/\s+/).at(-1);
    const footer = await page.$eval("footer", (e) => e.textContent);
    assert.match(footer, new RegExp(`screenlift ${version.replaceAll(".", "\\.")}, under the MIT licence`));
    const texts = await page.$$eval("footer details pre", (all) => all.map((e) => e.textContent));
    for (const file of ["LICENSE", "FONT-NOTICE.txt"]) {
      assert.ok(texts.includes(fs.readFileSync(path.join(config.sourceDir, file), "utf8")), `${file} is not in the footer`);
    }
  });

  it("gives a ZIP of exactly the files the run wrote, with their bytes", async () => {
    const zip = await bytesOfUrl(await page.$eval("#download", (link) => link.href));
    const entries = unzip(zip);
    const written = Object.keys(native.files).filter((name) => !(name in sample) || !native.files[name].equals(sample[name]));
    assert.deepEqual(Object.keys(entries).sort(), written.sort());
    for (const name of written) {
      assert.ok(entries[name].equals(native.files[name]), `${name} in the ZIP differs`);
    }
    assert.equal(await page.$eval("#deleted-part", (e) => e.hidden), true);
  });

  it("packs an edited BMP dropped on its picture into the run-length picture it came from", async () => {
    const edited = Buffer.from(native.files["4MSC0001.BMP"]);
    for (let i = 62; i < 62 + 400; ++i) {
      edited[i] ^= 0xff;
    }
    const before = await page.$eval("#pack-report", (e) => e.textContent);
    await drop('figure[data-name="4MSC0001.BMP"]', "edited picture.bmp", edited);
    const report = await packReport(before);
    assert.match(report, /edited picture\.bmp is packed into 4MSC0001\.BIN/);
    const expected = runNative(["pack", "E.BMP", "4MSC0001.BIN"], { ...native.files, "E.BMP": edited }).files["4MSC0001.BIN"];
    assert.ok(!expected.equals(native.files["4MSC0001.BIN"]));
    packed["4MSC0001.BIN"] = expected;
    assert.ok((await bytesOfUrl(await page.$eval("#packed", (link) => link.href))).equals(expected));
  });

  it("packs an XBin dropped on the page into the screen of its name, and a text screen back into its image", async () => {
    const xbin = runNative(["show", "--xb", "O.XB", "--ice", "2SCREEN0.BIN"], native.files).files["O.XB"];
    let before = await page.$eval("#pack-report", (e) => e.textContent);
    await drop("main", "2SCREEN0.XB", xbin);
    assert.match(await packReport(before), /2SCREEN0\.XB is packed into 2SCREEN0\.BIN/);
    const bare = runNative(["pack", "--bare", "I.XB", "2SCREEN0.BIN"], { ...native.files, "I.XB": xbin }).files["2SCREEN0.BIN"];
    assert.ok((await bytesOfUrl(await page.$eval("#packed", (link) => link.href))).equals(bare));
    packed["2SCREEN0.BIN"] = bare;

    const screen = Buffer.from(native.files["5SCREEN3.BIN"]);
    screen[0] = 0x41;
    before = await page.$eval("#pack-report", (e) => e.textContent);
    await drop('figure[data-name="5SCREEN3.BIN"]', "5SCREEN3.BIN", screen);
    assert.match(await packReport(before), /is packed into 5MSC0003\.BIN/);
    const image = runNative(["pack", "S.BIN", "5MSC0003.BIN"], { ...native.files, "S.BIN": screen }).files["5MSC0003.BIN"];
    assert.ok((await bytesOfUrl(await page.$eval("#packed", (link) => link.href))).equals(image));
    packed["5MSC0003.BIN"] = image;
  });

  it("draws anew a screen packed into, and puts it in the ZIP", async () => {
    const screen = Buffer.from(native.files["3SCREEN0.BIN"]);
    screen.fill(0x1e, 0, 160);
    const before = await page.$eval("#pack-report", (e) => e.textContent);
    await drop('figure[data-name="3SCREEN0.BIN"]', "3SCREEN0.BIN", screen);
    assert.match(await packReport(before), /is packed into 3SCREEN0\.BIN/);
    packed["3SCREEN0.BIN"] = runNative(["pack", "--bare", "S.BIN", "3SCREEN0.BIN"], { ...native.files, "S.BIN": screen }).files["3SCREEN0.BIN"];
    const png = runNative(["show", "--png", "O", "3SCREEN0.BIN"], { "3SCREEN0.BIN": packed["3SCREEN0.BIN"] }).files.O;
    assert.ok(!png.equals(runNative(["show", "--png", "O", "3SCREEN0.BIN"], native.files).files.O));
    // The report comes after the drawing.
    assert.ok((await drawings())["3SCREEN0.BIN"].equals(png), "3SCREEN0.BIN is drawn as it was");
  });

  it("shows the native program's line for a refused file, and packs nothing of the wrong kind", async () => {
    const broken = native.files["4MSC0002.BMP"].subarray(0, 100);
    let before = await page.$eval("#pack-report", (e) => e.textContent);
    await drop('figure[data-name="4MSC0002.BMP"]', "broken.bmp", broken);
    const refused = runNative(["pack", "broken.bmp", "4MSC0002.BIN"], { ...native.files, "broken.bmp": broken });
    assert.notEqual(refused.status, 0);
    assert.equal(await packReport(before), refused.stderr.split("\n")[0]);

    before = await page.$eval("#pack-report", (e) => e.textContent);
    await drop('figure[data-name="4MSC0002.BMP"]', "4MSC0002.BIN", native.files["1SCREEN0.BIN"]);
    assert.match(await packReport(before), /nothing was packed/);
  });

  it("gives, after packing, a ZIP of the results as they are now: every file packed into, as packed", async () => {
    assert.deepEqual(Object.keys(packed).sort(), ["2SCREEN0.BIN", "3SCREEN0.BIN", "4MSC0001.BIN", "5MSC0003.BIN"]);
    const entries = unzip(await bytesOfUrl(await page.$eval("#download", (link) => link.href)));
    const written = Object.keys(native.files).filter((name) => !(name in sample) || !native.files[name].equals(sample[name]));
    assert.deepEqual(Object.keys(entries).sort(), [...new Set([...written, ...Object.keys(packed)])].sort());
    for (const [name, bytes] of Object.entries(entries)) {
      assert.ok(bytes.equals(packed[name] ?? native.files[name]), `${name} in the ZIP differs`);
    }
  });
});

describe("a folder the run deletes from", () => {
  it("lists the deleted files and leaves them out of the ZIP", async () => {
    // A patch script from an earlier run, and no executable to fill it.
    const folder = { "PATCH.PAT": Buffer.from("%patchfile $1 OLD.BIN\r\n"), "README.TXT": Buffer.from("kept\n") };
    const native = runNative([], folder);
    assert.ok(!("PATCH.PAT" in native.files));
    await upload(folder, "deleting");
    assert.deepEqual(await page.$$eval("#deleted li", (items) => items.map((item) => item.textContent)), ["PATCH.PAT"]);
    assert.equal(await page.$eval("#deleted-part", (e) => e.hidden), false);
    assert.equal(await page.$$eval("figure", (figures) => figures.length), 0);
  });
});

describe("a folder with subfolders", () => {
  it("runs as the native program does, which sees the subfolders by name alone", async () => {
    const folder = sampleFolder();
    folder["SAVES/GAME1.SAV"] = Buffer.from("inside a subfolder\n");
    // A folder where the run writes a file ends the run with its report.
    folder["4MSC0001.BMP/NOTE.TXT"] = Buffer.from("in the way\n");
    delete folder["4MSC0001.BMP"];
    const native = runNative([], folder);
    assert.notEqual(native.status, 0);
    await upload(folder, "subfolders");
    const shown = await page.$eval("#console", (element) => element.textContent);
    assert.equal(shown, native.stdout.toString("utf8") + native.stderr + `\n(screenlift ended with exit status ${native.status})\n`);
    const zip = unzip(await bytesOfUrl(await page.$eval("#download", (link) => link.href)));
    for (const [name, bytes] of Object.entries(zip)) {
      assert.ok(bytes.equals(native.files[name]), `${name} in the ZIP differs`);
    }
  });
});

describe("a browser without the folder writing", () => {
  it("offers no folder writing, and still runs a folder dropped on it", async () => {
    const other = await openPage(browser, undefined, null, (page) =>
      page.evaluateOnNewDocument(() => {
        delete window.showDirectoryPicker;
      }),
    );
    try {
      assert.equal(await other.$eval("#open-folder", (e) => e.getClientRects().length), 0, "#open-folder is shown");
      // Before a run there are no results, and nothing to download.
      assert.equal(await other.$eval("#download", (e) => e.getClientRects().length), 0, "#download is shown");
      const folder = { "PATCH.PAT": Buffer.from("%patchfile $1 OLD.BIN\r\n"), "README.TXT": Buffer.from("kept\n") };
      const native = runNative([], folder);
      await other.evaluate((encoded) => {
        const transfer = new DataTransfer();
        for (const [name, text] of encoded) {
          transfer.items.add(new File([Uint8Array.from(atob(text), (c) => c.charCodeAt(0))], name));
        }
        document.querySelector("main").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, Object.entries(folder).map(([name, bytes]) => [name, bytes.toString("base64")]));
      await other.waitForFunction(() => document.body.dataset.state === "done");
      const shown = await other.$eval("#console", (e) => e.textContent);
      assert.equal(shown, native.stdout.toString("utf8") + native.stderr + `\n(screenlift ended with exit status ${native.status})\n`);
      // The run wrote nothing, so there is no ZIP to offer.
      assert.equal(await other.$eval("#download", (e) => e.getClientRects().length), 0, "an empty ZIP is offered");
      other.check();
    } finally {
      await other.close();
    }
  });
});

describe("a second folder given while the first one's run is still at work", () => {
  it("runs after it, and the page then shows the second folder's run alone", async () => {
    const second = { "PATCH.PAT": Buffer.from("%patchfile $1 OLD.BIN\r\n"), "README.TXT": Buffer.from("kept\n") };
    const native = runNative([], second);
    writeFolder(path.join(work, "first"), sampleFolder());
    writeFolder(path.join(work, "second"), second);
    await page.evaluate(() => {
      document.body.dataset.state = "idle";
    });
    const input = await page.$("#folder");
    await input.uploadFile(path.join(work, "first"));
    await input.uploadFile(path.join(work, "second"));
    const wanted = native.stdout.toString("utf8") + native.stderr + `\n(screenlift ended with exit status ${native.status})\n`;
    await page.waitForFunction(
      (wanted) => document.body.dataset.state === "done" && document.querySelector("#console").textContent === wanted,
      { timeout: 30000 },
      wanted,
    );
    // Long enough for what the first run might still have had to do.
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await page.$eval("#console", (e) => e.textContent), wanted);
    assert.equal(await page.$$eval("figure", (figures) => figures.length), 0);
    assert.deepEqual(await page.$$eval("#deleted li", (items) => items.map((item) => item.textContent)), ["PATCH.PAT"]);
  });
});
