// Writing the results into a folder, through the File System Access API on
// the origin's private file system standing in for a folder the user
// picked; the page is served from a loopback HTTP server for it, since a
// file: page has no origin to keep such a file system.

import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import { after, before, describe, it } from "node:test";

import { config, launchBrowser, openPage, runNative, sampleFolder } from "./support.mjs";

let server;
let origin;
let browser;
let page;

before(async () => {
  const html = fs.readFileSync(config.page);
  server = http.createServer((request, response) => {
    if (request.url === "/" || request.url === "/screenlift.html") {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end(html);
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launchBrowser();
  page = await openPage(browser, `${origin}/screenlift.html`, origin);
});

after(async () => {
  page?.check();
  await browser?.close();
  await new Promise((resolve) => server?.close(resolve) ?? resolve());
});

// The private file system emptied and filled with `files`.
async function fillFolder(files) {
  await page.evaluate(async (encoded) => {
    const root = await navigator.storage.getDirectory();
    for await (const name of root.keys()) {
      await root.removeEntry(name, { recursive: true });
    }
    for (const [name, text] of Object.entries(encoded)) {
      if (name.endsWith("/")) {
        await root.getDirectoryHandle(name.slice(0, -1), { create: true });
        continue;
      }
      const writable = await (await root.getFileHandle(name, { create: true })).createWritable();
      await writable.write(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
      await writable.close();
    }
  }, Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name, Buffer.from(bytes).toString("base64")])));
}

async function folderNow() {
  const encoded = await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const files = {};
    for await (const [name, handle] of root.entries()) {
      if (handle.kind === "directory") {
        files[name + "/"] = "";
        continue;
      }
      const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
      let text = "";
      for (let i = 0; i < bytes.length; i += 0x8000) {
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      }
      files[name] = btoa(text);
    }
    return files;
  });
  return Object.fromEntries(Object.entries(encoded).map(([name, text]) => [name, Buffer.from(text, "base64")]));
}

async function openFolder() {
  await page.evaluate(async () => {
    await window.screenliftPage.openFolder(await navigator.storage.getDirectory());
  });
  assert.equal(await page.evaluate(() => document.body.dataset.state), "done");
}

function assertFolder(actual, expected, label) {
  assert.deepEqual(Object.keys(actual).sort(), Object.keys(expected).sort(), `${label}: names`);
  for (const [name, bytes] of Object.entries(expected)) {
    assert.ok(actual[name].equals(bytes), `${label}: ${name} differs`);
  }
}

describe("an opened folder", () => {
  it("holds afterwards what the native run leaves, a second run and a deleting run included", async () => {
    const sample = sampleFolder();
    sample["SUB/"] = Buffer.alloc(0);
    const native = runNative([], sample);
    await fillFolder(sample);
    await openFolder();
    assertFolder(await folderNow(), native.files, "first run");
    assert.match(await page.$eval("#write-report", (e) => e.textContent), /^Written into the folder: 19 file/);

    await openFolder();
    assertFolder(await folderNow(), native.files, "second run");

    const stale = { "PATCH.PAT": Buffer.from("%patchfile $1 OLD.BIN\r\n"), "README.TXT": Buffer.from("kept\n") };
    await fillFolder(stale);
    await openFolder();
    assertFolder(await folderNow(), runNative([], stale).files, "deleting run");
  });

  it("gets a packed file written into it, but nothing over a file that changed since it was read", async () => {
    const sample = sampleFolder();
    const native = runNative([], sample);
    await fillFolder(sample);
    await openFolder();
    const edited = Buffer.from(native.files["5MSC0002.BMP"]);
    edited[100] ^= 0xff;
    const drop = async () => {
      const before = await page.$eval("#pack-report", (e) => e.textContent);
      await page.evaluate((text) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([Uint8Array.from(atob(text), (c) => c.charCodeAt(0))], "5MSC0002.BMP"));
        const figure = document.querySelector('figure[data-name="5MSC0002.BMP"]');
        figure.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, edited.toString("base64"));
      await page.waitForFunction((before) => document.querySelector("#pack-report").textContent !== before, {}, before);
      return page.$eval("#pack-report", (e) => e.textContent);
    };
    assert.match(await drop(), /Written into the folder: 1 file/);
    const packed = runNative(["pack", "E.BMP", "5MSC0002.BIN"], { ...native.files, "E.BMP": edited }).files["5MSC0002.BIN"];
    assert.ok((await folderNow())["5MSC0002.BIN"].equals(packed));

    // Someone else writes the file after the page read it.
    const theirs = Buffer.from("changed elsewhere");
    await page.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      const writable = await (await root.getFileHandle("5MSC0002.BIN")).createWritable();
      await writable.write(new TextEncoder().encode("changed elsewhere"));
      await writable.close();
    });
    assert.match(await drop(), /Nothing was written: 5MSC0002\.BIN changed in the folder/);
    assert.ok((await folderNow())["5MSC0002.BIN"].equals(theirs));
  });
});
