// Pasted and dropped images become files beside the document, linked by a relative path, never
// base64 text inside it. An untitled document shows them from memory and writes them beside the file
// when it is first saved; the saved text links the files.
import { hostInvoke } from "./shared/host.js";
import { showNotice } from "./shared/notices.js";
import { currentPath } from "./document-state.js";
import { failureReason } from "./failures.js";
import { ownImageAddress } from "./rendering.js";
import { fileLabel } from "./window-title.js";

const IMAGE_EXTENSIONS = {
  "image/png": "png",
  "image/jpeg": "jpg",
  "image/gif": "gif",
  "image/webp": "webp",
  "image/svg+xml": "svg",
  "image/bmp": "bmp",
};

// Object URL -> { blob, files: Map(folder -> relative link) } for images of a document not yet saved.
const heldImages = new Map();

// The images written beside a document here, drawn from memory until the host serves them from the
// folder (folder + "\n" + link -> object URL), and each document's folder as the host found it.
const shownImages = new Map();
const documentFolders = new Map();

// Where the rich editor draws a picture it was given by link (a library patch asks, through
// window.penwick.shownImage).
export function shownImage(link) {
  const folder = currentPath && documentFolders.get(currentPath);
  return (folder && shownImages.get(folder + "\n" + link)) || ownImageAddress(link);
}

function twoDigits(n) {
  return String(n).padStart(2, "0");
}

// A dropped file keeps its own name (the host makes it a name that links); a pasted one (the
// clipboard calls them all "image.png") is named after the moment it came in.
function imageFileName(blob, now = new Date()) {
  const named = blob.name && blob.name !== "image.png" ? blob.name : "";
  if (named) return named;
  const extension = IMAGE_EXTENSIONS[blob.type] || "png";
  const stamp =
    `${now.getFullYear()}${twoDigits(now.getMonth() + 1)}${twoDigits(now.getDate())}` +
    `-${twoDigits(now.getHours())}${twoDigits(now.getMinutes())}${twoDigits(now.getSeconds())}`;
  return `image-${stamp}.${extension}`;
}

// Where the image goes beside `document` ({ folder, path, link }), or null for an untitled one; the
// host refuses an image that holds nothing or is too large before a byte of it is read.
function placeImage(document, blob) {
  return hostInvoke("place_image", { document, name: imageFileName(blob), size: blob.size });
}

// Writes the image under a free name beside the document; answers the relative link to it.
async function writeImageBeside(place, blob) {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  // A pipe or device can call itself a file of some size and then give nothing.
  if (bytes.length === 0) throw new Error("the dropped item holds no bytes, so there is no image to keep");
  await hostInvoke("write_binary", { path: place.path, data: bytes });
  shownImages.set(place.folder + "\n" + place.link, URL.createObjectURL(blob));
  return place.link;
}

// The editor's image hook: a saved document gets the file now, an untitled one when it is saved.
export async function addImageBlobHook(blob, insert) {
  const alt = "image";
  const path = currentPath;
  try {
    const place = await placeImage(path, blob);
    if (!place) {
      const url = URL.createObjectURL(blob);
      heldImages.set(url, { blob, files: new Map() });
      insert(url, alt);
      return;
    }
    documentFolders.set(path, place.folder);
    insert(await writeImageBeside(place, blob), alt);
  } catch (error) {
    const where = path ? ` beside ${await fileLabel(path)}` : "";
    showNotice(`Could not save the image${where}: ${failureReason(error)}`, { kind: "err" });
  }
}

// The text to save at `path`: every held image it shows is written beside it (once per folder)
// and linked there instead of from memory.
export async function placeHeldImages(contents, path) {
  if (heldImages.size === 0) return contents;
  let placed = contents;
  for (const [url, image] of heldImages) {
    if (!placed.includes(url)) continue;
    const place = await placeImage(path, image.blob);
    documentFolders.set(path, place.folder);
    if (!image.files.has(place.folder)) image.files.set(place.folder, await writeImageBeside(place, image.blob));
    placed = placed.split(url).join(image.files.get(place.folder));
  }
  return placed;
}
