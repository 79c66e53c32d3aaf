// window.screenlift.main against the native program, byte for byte: the
// exit status, standard output and error and every file afterwards, for the
// run on the sample and generated directories and for the command line's
// wrong use.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import zlib from "node:zlib";

import {
  assertSameOutcome,
  generatedFolders,
  launchBrowser,
  openPage,
  runInPage,
  runNative,
  sampleFolder,
} from "./support.mjs";

let browser;
let page;

// The PNG with byte `index` of its first IDAT chunk's data changed by
// `change`, the chunk's checksum made right again: damage only the
// inflater sees.
function damagedPng(png, index, change) {
  const copy = Buffer.from(png);
  for (let at = 8; at < copy.length; ) {
    const length = copy.readUInt32BE(at);
    if (copy.toString("latin1", at + 4, at + 8) === "IDAT") {
      copy[at + 8 + index] = change(copy[at + 8 + index]);
      copy.writeUInt32BE(zlib.crc32(copy.subarray(at + 4, at + 8 + length)), at + 8 + length);
      return copy;
    }
    at += 12 + length;
  }
  throw new Error("no IDAT chunk");
}

before(async () => {
  browser = await launchBrowser();
  page = await openPage(browser);
});

after(async () => {
  page?.check();
  await browser?.close();
});

describe("the run", () => {
  it("agrees with the native run on the sample directory, and on a second run there", async () => {
    const sample = sampleFolder();
    const native = runNative([], sample);
    const web = await runInPage(page, [], sample);
    assertSameOutcome(web, native, "sample");
    // A second run finds its own outputs in place.
    assertSameOutcome(await runInPage(page, [], web.files), runNative([], native.files), "second run");
  });

  it("agrees with the native run on generated directories", async () => {
    for (const { seed, files } of generatedFolders(1, 40)) {
      assertSameOutcome(await runInPage(page, [], files), runNative([], files), `seed ${seed}`);
    }
  });

  it("takes -C into a subfolder and refuses one that is not there, as the native program does", async () => {
    const sample = sampleFolder();
    // A name that is special to JavaScript objects, inside and outside.
    const nested = { "README.TXT": Buffer.from("kept\n"), "EMPTY/": Buffer.alloc(0) };
    Object.defineProperty(nested, "__proto__", { value: Buffer.from("a file\n"), enumerable: true });
    Object.defineProperty(nested, "GAME/__proto__", { value: Buffer.from("a file\n"), enumerable: true });
    for (const [name, bytes] of Object.entries(sample)) {
      nested[`GAME/${name}`] = bytes;
    }
    assert.ok(Object.keys(runNative([], nested).files).includes("__proto__"));
    const cases = [
      ["-C", "GAME"],
      ["-CGAME"],
      ["-C", "GAME", "-C", "."],
      ["-C", "EMPTY"],
      ["-C", "MISSING"],
      ["-C", "README.TXT"],
      ["-C", "GAME/../GAME"],
    ];
    for (const args of cases) {
      assertSameOutcome(await runInPage(page, args, nested), runNative(args, nested), args.join(" "));
    }
  });

  it("answers --help and --version and refuses wrong use without touching a file", async () => {
    const sample = sampleFolder();
    for (const args of [["--help"], ["-h"], ["--version"], ["--bogus"], ["-C"], ["run"], ["--help", "--version"]]) {
      assertSameOutcome(await runInPage(page, args, sample), runNative(args, sample), args.join(" "));
    }
  });
});

describe("show and pack", () => {
  // The sample directory after its run, with what an editor would bring
  // back: an XBin and binary text with a SAUCE record, as show writes them.
  let folder;
  before(() => {
    folder = runNative([], sampleFolder()).files;
    folder = runNative(["show", "--xb", "1SCREEN0.XB", "1SCREEN0.BIN"], folder).files;
    folder = runNative(["show", "--ice", "--sauce", "4SCREEN0.SAU", "4SCREEN0.BIN"], folder).files;
    folder = runNative(["show", "--png", "PICTURE.PNG", "4MSC0002.BMP"], folder).files;
    const png = folder["PICTURE.PNG"];
    folder["HEADER.PNG"] = damagedPng(png, 0, (byte) => byte ^ 1);
    folder["BLOCK.PNG"] = damagedPng(png, 2, () => 0xff);
    folder["CHECK.PNG"] = damagedPng(png, png.length > 0 ? 40 : 0, (byte) => byte ^ 0x10);
    folder["SHORT.BIN"] = folder["1SCREEN0.BIN"].subarray(0, 3999);
    folder["A DIR/"] = Buffer.alloc(0);
  });

  const cases = [
    // show: the terminal, PNG, XBin and SAUCE, each look.
    ["show", "1SCREEN0.BIN"],
    ["show", "--ice", "4MSC0000.BIN"],
    ["show", "--png", "OUT.png", "1SCREEN0.BIN"],
    ["show", "--png", "OUT.png", "--cell", "8", "--ice", "5LOADING.BIN"],
    ["show", "--png", "OUT.png", "4MSC0001.BMP"],
    ["show", "--png", "4SCREEN3.BIN", "4SCREEN3.BIN"],
    ["show", "--xb", "OUT.XB", "--ice", "2SCREEN0.BIN"],
    ["show", "--sauce", "OUT.BIN", "--cell", "8", "6SCREEN0.BIN"],
    ["show", "--help"],
    // show's refusals and wrong use.
    ["show", "PATCH.PAT"],
    ["show", "MISSING.BIN"],
    ["show", "SHORT.BIN"],
    ["show", "KEEN1.EXE"],
    ["show", "4MSC0001.BMP"],
    ["show", "--xb", "OUT.XB", "4MSC0001.BMP"],
    ["show", "--png", "A DIR", "1SCREEN0.BIN"],
    ["show", "--png", "OUT.png", "A DIR"],
    ["show", "--cell", "7", "1SCREEN0.BIN"],
    ["show", "--bogus", "1SCREEN0.BIN"],
    ["show"],
    // pack: a BMP, a screen into an image or bare, an XBin and SAUCE back.
    ["pack", "4MSC0001.BMP", "4MSC0001.BIN"],
    ["pack", "5MSC0002.BMP", "NEW.BIN"],
    ["pack", "4SCREEN0.BIN", "4MSC0000.BIN"],
    ["pack", "--bare", "1SCREEN0.BIN", "OUT.BIN"],
    ["pack", "1SCREEN0.XB", "OUT.BIN"],
    ["pack", "--bare", "1SCREEN0.XB", "1SCREEN0.BIN"],
    ["pack", "4SCREEN0.SAU", "4MSC0000.BIN"],
    ["pack", "--", "4SCREEN0.BIN", "OUT.BIN"],
    // A PNG, read through the inflater, and ones it finds damaged.
    ["pack", "PICTURE.PNG", "4MSC0002.BIN"],
    ["pack", "HEADER.PNG", "OUT.BIN"],
    ["pack", "BLOCK.PNG", "OUT.BIN"],
    ["pack", "CHECK.PNG", "OUT.BIN"],
    ["pack", "--help"],
    // pack's refusals and wrong use.
    ["pack", "--bare", "4MSC0001.BMP", "OUT.BIN"],
    ["pack", "PATCH.PAT", "OUT.BIN"],
    ["pack", "SHORT.BIN", "OUT.BIN"],
    ["pack", "MISSING.BMP", "OUT.BIN"],
    ["pack", "4MSC0001.BMP", "A DIR"],
    ["pack", "4MSC0001.BMP"],
    ["pack", "a", "b", "c"],
    ["pack", "--bare", "--bare", "1SCREEN0.BIN", "OUT.BIN"],
    ["pack", "--bogus", "1SCREEN0.BIN", "OUT.BIN"],
  ];
  it("agree with the native program, refusals and wrong use included", async () => {
    for (const args of cases) {
      assertSameOutcome(await runInPage(page, args, folder), runNative(args, folder), args.join(" "));
    }
  });
});
