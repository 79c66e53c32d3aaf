// The page's controls: a folder in, the run on a copy of it in memory, its
// console, every screen and BMP drawn, the results out (a ZIP, or written
// into the folder where the browser lets a page write one), and edited
// pictures and screens packed back. Every byte comes from
// window.screenlift.main, the tool's own code; this script only decides
// which command line to run on which files.
"use strict";

(function () {
  const { main, liftedFrom, inputKind, own } = window.screenlift;
  const $ = (selector) => document.querySelector(selector);
  const decoder = new TextDecoder();

  // What the page holds between a run and the next.
  const held = {
    before: null, // the folder as it was read: path -> Uint8Array
    after: null, // the folder after the run
    written: [], // the names the run wrote
    packed: [], // the names packed into since, in the order packed
    directory: null, // the folder's handle, when the browser lets the page write it
    read: null, // path -> {size, lastModified} of each file as read through the handle
    urls: [], // blob URLs to let go of at the next run
    sources: null, // liftedFrom()
  };

  // One run or pack at a time, each in the order asked: they share what the
  // page holds, so a folder dropped while a run still draws its pictures
  // waits for it rather than mixing the two.
  let turn = Promise.resolve();
  function inTurn(work) {
    const done = turn.then(work);
    turn = done.catch(() => {});
    return done;
  }

  function keepUrl(bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    held.urls.push(url);
    return url;
  }

  function releaseUrls() {
    for (const url of held.urls) {
      URL.revokeObjectURL(url);
    }
    held.urls = [];
  }

  // Offers bytes as a download under `name`.
  function download(bytes, name, type = "application/octet-stream") {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  function setState(state) {
    document.body.dataset.state = state;
  }

  function say(element, text) {
    element.textContent = text;
  }

  // A folder picked with the folder input: each file's path below the
  // folder's own name. The run sees only the folder's own files and the
  // names of its subfolders, so nothing inside a subfolder is read: a
  // folder picked by mistake, such as a whole disk, costs no more than its
  // top level.
  async function filesOfInput(list) {
    const files = {};
    for (const file of list) {
      const path = file.webkitRelativePath || file.name;
      const below = path.includes("/") ? path.slice(path.indexOf("/") + 1) : path;
      if (below.includes("/")) {
        own(files, below.slice(0, below.indexOf("/") + 1), new Uint8Array());
      } else {
        own(files, below, new Uint8Array(await file.arrayBuffer()));
      }
    }
    return files;
  }

  // What was dropped: one folder stands for its contents, files and several
  // folders for themselves; of a folder inside, only its name is taken, as
  // with the folder input. Where the browser gives no entries, the files
  // are taken as they are.
  async function filesOfDrop(entries, dropped) {
    if (entries.length === 0) {
      const files = {};
      for (const file of dropped) {
        own(files, file.name, new Uint8Array(await file.arrayBuffer()));
      }
      return { files, folder: false };
    }
    const readAll = (directory) =>
      new Promise((resolve, reject) => {
        const reader = directory.createReader();
        const all = [];
        const next = () =>
          reader.readEntries((some) => {
            if (some.length === 0) {
              resolve(all);
            } else {
              all.push(...some);
              next();
            }
          }, reject);
        next();
      });
    const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));
    const files = {};
    const take = async (entry) => {
      if (entry.isFile) {
        own(files, entry.name, new Uint8Array(await (await fileOf(entry)).arrayBuffer()));
      } else if (entry.isDirectory) {
        own(files, entry.name + "/", new Uint8Array());
      }
    };
    if (entries.length === 1 && entries[0].isDirectory) {
      for (const child of await readAll(entries[0])) {
        await take(child);
      }
      return { files, folder: true };
    }
    for (const entry of entries) {
      await take(entry);
    }
    return { files, folder: entries.some((entry) => entry.isDirectory) };
  }

  // A folder handle's files (a subfolder only by name, which is all the run
  // can see of it), with what tells whether one changes before the results
  // are written.
  async function filesOfHandle(directory) {
    const files = {};
    const read = {};
    for await (const [name, handle] of directory.entries()) {
      if (handle.kind === "directory") {
        own(files, name + "/", new Uint8Array());
        continue;
      }
      const file = await handle.getFile();
      own(files, name, new Uint8Array(await file.arrayBuffer()));
      own(read, name, { size: file.size, lastModified: file.lastModified });
    }
    return { files, read };
  }

  function resetResults() {
    releaseUrls();
    $("#results").hidden = true;
    $("#pictures").hidden = true;
    say($("#write-report"), "");
    say($("#pack-report"), "");
    $("#gallery").replaceChildren();
    $("#deleted").replaceChildren();
    $("#deleted-part").hidden = true;
  }

  // The run on `files`, shown as it ended; with a folder handle, its
  // results then written there.
  async function runOn(files, directory = null, read = null) {
    resetResults();
    Object.assign(held, { before: files, after: null, written: [], packed: [], directory, read });
    setState("running");
    const console = $("#console");
    say(console, `Running in a copy of ${Object.keys(files).length} files…`);
    // A frame to show that, since the run holds the page until it ends.
    await new Promise((resolve) => setTimeout(resolve, 0));
    try {
      const result = await main([], files);
      held.after = result.files;
      held.written = result.written;
      say(
        console,
        decoder.decode(result.stdout) + result.stderr + `\n(screenlift ended with exit status ${result.status})\n`,
      );
      showResults();
      await drawGallery();
      if (directory !== null) {
        await writeResults();
      }
    } catch (error) {
      say(console, `The page failed: ${error}`);
    } finally {
      setState("done");
    }
  }

  function changedNames() {
    return held.written.filter((name) => {
      const before = held.before[name];
      const after = held.after[name];
      return before === undefined || before.length !== after.length || before.some((byte, i) => byte !== after[i]);
    });
  }

  function deletedNames() {
    return Object.keys(held.before).filter((name) => !(name in held.after));
  }

  // The results as they are now: what the run wrote, and what was packed
  // since, so that the ZIP never holds an older form of a file.
  function showResults() {
    const written = held.written;
    const deleted = deletedNames();
    const packedOnly = held.packed.filter((name) => !written.includes(name));
    say(
      $("#summary"),
      `The run wrote ${written.length} file${written.length === 1 ? "" : "s"}` +
        (deleted.length > 0 ? ` and deleted ${deleted.length}.` : ".") +
        (held.packed.length > 0 ? ` Packed into since: ${held.packed.join(", ")}.` : ""),
    );
    const inZip = [...written, ...packedOnly];
    const zip = fflate.zipSync(Object.fromEntries(inZip.map((name) => [name, held.after[name]])));
    const link = $("#download");
    if (link.href.startsWith("blob:")) {
      URL.revokeObjectURL(link.href);
    }
    link.href = keepUrl(zip, "application/zip");
    link.hidden = inZip.length === 0;
    $("#deleted").replaceChildren(
      ...deleted.map((name) => {
        const item = document.createElement("li");
        item.textContent = name;
        return item;
      }),
    );
    $("#deleted-part").hidden = deleted.length === 0;
    $("#results").hidden = false;
  }

  // The look switches as show's options.
  function lookOptions() {
    const options = [];
    if ($('input[name="cell"]:checked').value === "8") {
      options.push("--cell", "8");
    }
    if ($("#ice").checked) {
      options.push("--ice");
    }
    return options;
  }

  // `show` with the look switches into OUT; its bytes, or null with its
  // report when it refuses.
  async function showInto(option, name, extra = []) {
    const out = option === "--png" ? "SHOWN.PNG" : "SHOWN.OUT";
    const files = { [name]: held.after[name] };
    const result = await main(["show", ...extra, option, out, name], files);
    return result.status === 0 ? { bytes: result.files[out] } : { problem: result.stderr.trim() };
  }

  function iceOnly() {
    return $("#ice").checked ? ["--ice"] : [];
  }

  function stem(name) {
    const dot = name.indexOf(".");
    return (dot < 0 ? name : name.slice(0, dot)).toUpperCase();
  }

  // Every file the run wrote that `show` draws: each screen and BMP.
  async function drawGallery() {
    held.sources ??= await liftedFrom();
    const figures = [];
    for (const name of [...held.written].sort()) {
      const drawn = await showInto("--png", name, lookOptions());
      if (!drawn.bytes) {
        continue;
      }
      const isScreen = (await showInto("--xb", name)).bytes !== undefined;
      figures.push(figureFor(name, drawn.bytes, isScreen));
    }
    $("#gallery").replaceChildren(...figures);
    $("#pictures").hidden = figures.length === 0;
  }

  async function redrawGallery() {
    for (const figure of $("#gallery").querySelectorAll("figure")) {
      const drawn = await showInto("--png", figure.dataset.name, lookOptions());
      if (drawn.bytes) {
        figure.querySelector("img").src = keepUrl(drawn.bytes, "image/png");
      }
    }
  }

  // A button whose action runs in turn, as it reads what a run or a pack may
  // be changing; `now` for one that must act within the click itself.
  function button(text, action, now = false) {
    const element = document.createElement("button");
    element.type = "button";
    element.textContent = text;
    element.addEventListener("click", now ? action : () => inTurn(action));
    return element;
  }

  function figureFor(name, png, isScreen) {
    const figure = document.createElement("figure");
    figure.dataset.name = name;
    figure.dataset.kind = isScreen ? "screen" : "bmp";
    const image = document.createElement("img");
    image.src = keepUrl(png, "image/png");
    image.alt = `${name} as the tool draws it`;
    const caption = document.createElement("figcaption");
    const title = document.createElement("span");
    title.className = "name";
    title.textContent = name;
    caption.append(title);
    caption.append(button("File", () => download(held.after[name], name)));
    caption.append(
      button("PNG", async () => {
        const drawn = await showInto("--png", name, lookOptions());
        if (drawn.bytes) {
          download(drawn.bytes, `${stem(name)}.png`, "image/png");
        }
      }),
    );
    if (isScreen) {
      caption.append(
        button("XBin", async () => {
          const made = await showInto("--xb", name, iceOnly());
          if (made.bytes) {
            download(made.bytes, `${stem(name)}.XB`);
          }
        }),
        button("BIN with SAUCE", async () => {
          const made = await showInto("--sauce", name, lookOptions());
          if (made.bytes) {
            download(made.bytes, `${stem(name)}.SAUCE.BIN`);
          }
        }),
      );
    }
    // The way back by keyboard: a file picked for this picture.
    const picker = document.createElement("input");
    picker.type = "file";
    picker.hidden = true;
    picker.addEventListener("change", () => {
      if (picker.files.length > 0) {
        const file = picker.files[0];
        inTurn(() => packBack(file, name));
      }
      picker.value = "";
    });
    // A file picker opens only within the click.
    caption.append(picker, button("Put an edited one back…", () => picker.click(), true));
    figure.append(image, caption);
    figure.addEventListener("dragover", (event) => {
      event.preventDefault();
      figure.classList.add("dropping");
    });
    figure.addEventListener("dragleave", () => figure.classList.remove("dropping"));
    figure.addEventListener("drop", (event) => {
      event.preventDefault();
      event.stopPropagation();
      figure.classList.remove("dropping");
      document.body.classList.remove("dropping");
      const file = event.dataTransfer.files[0];
      if (file) {
        inTurn(() => packBack(file, name));
      }
    });
    return figure;
  }

  // The drawn file an edited one stands for: the one of its stem.
  function drawnFor(fileName) {
    const wanted = stem(fileName);
    return [...$("#gallery").querySelectorAll("figure")]
      .map((figure) => figure.dataset.name)
      .find((name) => stem(name) === wanted);
  }

  // Packs an edited picture or screen as `pack` would into the file the run
  // lifted `drawn` from: a BMP and a text screen of episodes 4 to 6 into
  // their picture or text screen image, a screen of an executable into its
  // bare screen file, which the patch script puts back. A file of the other
  // kind is not packed at all.
  async function packBack(file, drawn) {
    try {
      await packInto(file, drawn);
    } catch (error) {
      say($("#pack-report"), `${file.name}: could not be read or packed (${error}); nothing was packed.`);
    }
  }

  async function packInto(file, drawn) {
    const report = $("#pack-report");
    if (drawn === undefined) {
      say(report, `${file.name}: no screen or picture of the run has that name; drop it on its picture instead.`);
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const figure = $("#gallery").querySelector(`figure[data-name="${CSS.escape(drawn)}"]`);
    const wanted = figure.dataset.kind === "screen" ? "screen" : "picture";
    const kind = await inputKind(bytes);
    if (kind !== "other" && kind !== wanted) {
      say(report, `${file.name}: a ${kind}, so it cannot go back into ${drawn}, a ${wanted}; nothing was packed.`);
      return;
    }
    const source = held.sources[drawn];
    const into = source ?? drawn;
    const edited = "EDITED" + (file.name.includes(".") ? file.name.slice(file.name.lastIndexOf(".")) : "");
    const files = { [edited]: bytes };
    if (held.after[into] !== undefined) {
      files[into] = held.after[into];
    }
    const args = source === undefined ? ["pack", "--bare", edited, into] : ["pack", edited, into];
    const result = await main(args, files);
    // The one line the native program would print, with the name given.
    const line = result.stderr.split("\n")[0].replaceAll(edited, file.name);
    if (result.status !== 0) {
      say(report, line);
      return;
    }
    held.after[into] = result.files[into];
    held.packed = [...held.packed.filter((name) => name !== into), into];
    showResults();
    // A drawn file packed into (an executable's screen) is drawn anew.
    const shown = $("#gallery").querySelector(`figure[data-name="${CSS.escape(into)}"]`);
    if (shown !== null) {
      const drawn = await showInto("--png", into, lookOptions());
      if (drawn.bytes) {
        shown.querySelector("img").src = keepUrl(drawn.bytes, "image/png");
      }
    }
    report.replaceChildren(`${file.name} is packed into ${into}. ${line} `);
    const link = document.createElement("a");
    link.href = keepUrl(result.files[into], "application/octet-stream");
    link.download = into;
    link.id = "packed";
    link.textContent = `Download ${into}`;
    report.append(link);
    if (held.directory !== null) {
      report.append(" " + (await writeFiles({ [into]: result.files[into] }, [])));
    }
  }

  // Writes `files` into the folder and removes `removed` from it, each file
  // whole or not at all; nothing at all when a file changed since it was
  // read. Returns what to tell the user.
  async function writeFiles(files, removed) {
    const directory = held.directory;
    for (const name of [...Object.keys(files), ...removed]) {
      const was = held.read[name];
      let now = null;
      try {
        const file = await (await directory.getFileHandle(name)).getFile();
        now = { size: file.size, lastModified: file.lastModified };
      } catch {
        now = null;
      }
      const same = was === undefined ? now === null : now !== null && now.size === was.size && now.lastModified === was.lastModified;
      if (!same) {
        return `Nothing was written: ${name} changed in the folder since it was read. Open the folder again.`;
      }
    }
    for (const [name, bytes] of Object.entries(files)) {
      const handle = await directory.getFileHandle(name, { create: true });
      const writable = await handle.createWritable();
      await writable.write(bytes);
      await writable.close();
      const file = await handle.getFile();
      held.read[name] = { size: file.size, lastModified: file.lastModified };
    }
    for (const name of removed) {
      await directory.removeEntry(name);
      delete held.read[name];
    }
    return `Written into the folder: ${Object.keys(files).length} file(s)` + (removed.length > 0 ? `, ${removed.length} deleted.` : ".");
  }

  async function writeResults() {
    const changed = changedNames();
    const files = Object.fromEntries(changed.map((name) => [name, held.after[name]]));
    const removed = deletedNames().filter((name) => !name.endsWith("/"));
    let text;
    try {
      text = await writeFiles(files, removed);
    } catch (error) {
      text = `Writing into the folder failed: ${error}`;
    }
    say($("#write-report"), text);
  }

  // Where the browser can write to a folder: it is opened, the run done in
  // memory, and only then are the results written into it.
  async function openFolder(directory) {
    await inTurn(async () => {
      const { files, read } = await filesOfHandle(directory);
      await runOn(files, directory, read);
    });
  }

  $("#folder").addEventListener("change", async (event) => {
    const list = event.target.files;
    if (list.length > 0) {
      await inTurn(async () => runOn(await filesOfInput(list)));
    } else {
      say($("#console"), "That folder holds no files.");
    }
  });

  if (typeof window.showDirectoryPicker === "function") {
    const open = $("#open-folder");
    open.hidden = false;
    open.addEventListener("click", async () => {
      let directory;
      try {
        directory = await window.showDirectoryPicker({ mode: "readwrite" });
      } catch {
        return; // the user said no
      }
      await openFolder(directory);
    });
  }

  for (const input of document.querySelectorAll('input[name="cell"], #ice')) {
    input.addEventListener("change", () => inTurn(redrawGallery));
  }

  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) {
      document.body.classList.remove("dropping");
    }
  });
  document.addEventListener("drop", async (event) => {
    event.preventDefault();
    document.body.classList.remove("dropping");
    // What was dropped is there only until the handler first waits; the
    // files and entries taken now stay readable.
    const dropped = [...event.dataTransfer.files];
    const entries = [...event.dataTransfer.items].map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
    // Read in its turn, so that what it is taken for follows what was
    // dropped before it.
    await inTurn(async () => {
      const { files, folder } = await filesOfDrop(entries, dropped);
      const names = Object.keys(files);
      // After a run, files alone are edited ones on their way back.
      if (!folder && held.after !== null && names.length > 0) {
        for (const file of dropped) {
          await packBack(file, drawnFor(file.name));
        }
        return;
      }
      if (names.length > 0) {
        await runOn(files);
      }
    });
  });

  // For the tests, which stand the origin's private file system in for a
  // picked folder.
  window.screenliftPage = { openFolder };
})();
