// The skill source folders that scans search: the settings record as last read from the host or
// written to it, shown as a list. Every change is written at once.
import { errorText, hostInvoke, pickFolder } from "../shared/host.js";
import { setStatusLine } from "../shared/status.js";

let settings = { sources: [] };

const sourcesEl = document.getElementById("sources");
const statusEl = document.getElementById("status");

// Changes are carried out one after the other, each on the record as stored when it starts.
let changing = Promise.resolve();

function setStatus(message) {
  setStatusLine(statusEl, message, "err");
}

// The record as the page keeps it: an object whose `sources` is a list.
function withSources(record) {
  const copy = record && typeof record === "object" && !Array.isArray(record) ? { ...record } : {};
  if (!Array.isArray(copy.sources)) copy.sources = [];
  return copy;
}

export async function loadSources() {
  try {
    settings = withSources(await hostInvoke("get_settings"));
  } catch (error) {
    settings = { sources: [] };
    setStatus("Could not read settings: " + errorText(error));
  }
  renderSources();
}

// Writes these sources with every other member as stored right now: other windows change the
// recent files, the details toggle and the catalogue while this one is open.
async function save(sources) {
  settings = withSources(await hostInvoke("get_settings"));
  const record = { ...settings, sources };
  await hostInvoke("set_settings", { settings: record });
  settings = record;
}

function sourceItem(path) {
  const item = document.createElement("li");
  item.className = "source";
  const text = document.createElement("span");
  text.className = "source-path";
  text.textContent = String(path);
  const remove = document.createElement("button");
  remove.type = "button";
  remove.className = "source-remove";
  remove.textContent = "\u00D7";
  remove.title = "Remove";
  remove.addEventListener("click", () => changeSources((sources) => sources.filter((source) => source !== path)));
  item.append(text, remove);
  return item;
}

function renderSources() {
  if (settings.sources.length === 0) {
    const empty = document.createElement("li");
    empty.className = "source empty";
    empty.textContent = "No folders yet \u2014 add one below.";
    sourcesEl.replaceChildren(empty);
    return;
  }
  sourcesEl.replaceChildren(...settings.sources.map(sourceItem));
}

// Applies an edit to the stored sources and writes them; a failed write shows what is stored.
function changeSources(edit) {
  changing = changing.then(async () => {
    try {
      const before = settings.sources;
      const sources = edit(before);
      if (sources === before) return;
      await save(sources);
      setStatus("");
    } catch (error) {
      setStatus("Could not save settings: " + errorText(error));
    }
    renderSources();
  });
  return changing;
}

export async function addFolder() {
  let path;
  try {
    path = await pickFolder();
  } catch (error) {
    setStatus("Could not add folder: " + errorText(error));
    return;
  }
  if (!path) return;
  // A folder already listed is left alone, without a word.
  await changeSources((sources) => (sources.includes(path) ? sources : [...sources, path]));
}
