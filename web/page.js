// The page: window.screenlift.main, which runs a command line of the tool
// on a folder held in memory, and the controls, which use it. Every byte the
// page offers comes from the tool's own code in the module; this script only
// moves files between the browser and it.
"use strict";

(function () {
  // The bytes the C library writes to standard output while a call runs (the
  // help texts); the host's own output comes back with the call's answer.
  let captured = null;
  let modulePromise = null;

  function loadModule() {
    if (modulePromise === null) {
      const keep = (byte) => {
        if (byte !== null && captured !== null) {
          captured.push(byte & 0xff);
        }
      };
      modulePromise = createScreenlift({ stdout: keep, stderr: () => {} });
      // A module that failed to start is tried afresh on the next call.
      modulePromise.catch(() => {
        modulePromise = null;
      });
    }
    return modulePromise;
  }

  // Today in local time, CCYYMMDD: the date the host gives a SAUCE record.
  function localDate(date = new Date()) {
    const two = (n) => String(n).padStart(2, "0");
    return String(date.getFullYear()).padStart(4, "0") + two(date.getMonth() + 1) + two(date.getDate());
  }

  // Sets a property of its own, whatever the name: a file may be called
  // __proto__ too.
  function own(object, name, value) {
    Object.defineProperty(object, name, { value, enumerable: true, writable: true, configurable: true });
    return object;
  }

  function concatenate(parts) {
    const length = parts.reduce((sum, part) => sum + part.length, 0);
    const joined = new Uint8Array(length);
    let offset = 0;
    for (const part of parts) {
      joined.set(part, offset);
      offset += part.length;
    }
    return joined;
  }

  // main(args, files[, {date}]): the command line `args` (the words after
  // "screenlift") on the folder `files` (name -> Uint8Array). Resolves to
  // {status, stdout, stderr, files, written}: the exit status, the bytes of
  // a redirected standard output, standard error as text, the folder after
  // the command (deleted files absent; those it did not write are the
  // arrays given) and the names of the files it wrote.
  async function main(args, files, options = {}) {
    if (!Array.isArray(args) || !args.every((word) => typeof word === "string")) {
      throw new TypeError("screenlift.main: args must be an array of strings");
    }
    if (files === null || typeof files !== "object") {
      throw new TypeError("screenlift.main: files must be an object of Uint8Array");
    }
    for (const [name, bytes] of Object.entries(files)) {
      if (!(bytes instanceof Uint8Array)) {
        throw new TypeError(`screenlift.main: ${name} is not a Uint8Array`);
      }
    }
    const date = options.date === undefined ? localDate() : String(options.date);
    const module = await loadModule();
    captured = [];
    let answer;
    let printed;
    try {
      answer = module.run({ args, files, date });
    } catch (error) {
      // The module cannot be trusted after a failure inside it.
      modulePromise = null;
      throw error;
    } finally {
      printed = Uint8Array.from(captured);
      captured = null;
    }
    // The files the command did not write are the very arrays given.
    const removed = new Set(answer.removed);
    const after = {};
    for (const [name, bytes] of Object.entries(files)) {
      if (!removed.has(name)) {
        own(after, name, bytes);
      }
    }
    for (const [name, bytes] of answer.changed) {
      own(after, name, bytes);
    }
    return {
      status: answer.status,
      stdout: concatenate([printed, answer.output]),
      stderr: new TextDecoder().decode(answer.errors),
      files: after,
      written: answer.changed.map(([name]) => name).sort(),
    };
  }

  // The name of each BMP and text screen of episodes 4 to 6 -> the file the
  // run lifts it from, as the run names them.
  async function liftedFrom() {
    return (await loadModule()).liftedFrom();
  }

  // What `pack` takes the bytes for: "picture", "screen" or "other".
  async function inputKind(bytes) {
    return (await loadModule()).inputKind(bytes);
  }

  window.screenlift = { main, ready: () => loadModule().then(() => undefined), liftedFrom, inputKind, localDate, own };
})();
