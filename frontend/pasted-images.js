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
// folder ("folder/link" -> object URL).
const shownImages = new Map();

// Where the rich editor draws a picture it was given by link (a library patch asks, through
// window.penwick.shownImage).
export function shownImage(link) {
  return (currentPath && shownImages.get(folderOf(currentPath) + "/" + link)) || ownImageAddress(link);
}

function folderOf(path) {
  return path.slice(0, Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")));
}

function twoDigits(n) {
  return String(n).padStart(2, "0");
}

// A dropped file keeps its own name; a pasted one (the clipboard calls them all "image.png") is
// named after the moment it came in.
function imageFileName(blob, now = new Date()) {
  const named = blob.name && blob.name !== "image.png" ? blob.name : "";
  if (named && !/[\\/]/.test(named)) return named;
  const extension = IMAGE_EXTENSIONS[blob.type] || "png";
  const stamp =
    `${now.getFullYear()}${twoDigits(now.getMonth() + 1)}${twoDigits(now.getDate())}` +
    `-${twoDigits(now.getHours())}${twoDigits(now.getMinutes())}${twoDigits(now.getSeconds())}`;
  return `image-${stamp}.${extension}`;
}

// A file name as a Markdown link destination: the characters that would end or split it escaped.
function linkTo(name) {
  return name.replace(/[ ()<>%]/g, (c) => "%" + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0"));
}

// Writes the image under a free name in the folder; answers the relative link to it.
async function writeImageInto(folder, blob) {
  const path = await hostInvoke("free_file_name", { folder, name: imageFileName(blob) });
  const bytes = new Uint8Array(await blob.arrayBuffer());
  await hostInvoke("write_binary", { path, data: bytes });
  const link = linkTo(path.slice(folder.length + 1));
  shownImages.set(folder + "/" + link, URL.createObjectURL(blob));
  return link;
}

// The editor's image hook: a saved document gets the file now, an untitled one when it is saved.
export async function addImageBlobHook(blob, insert) {
  const alt = "image";
  if (!currentPath) {
    const url = URL.createObjectURL(blob);
    heldImages.set(url, { blob, files: new Map() });
    insert(url, alt);
    return;
  }
  try {
    insert(await writeImageInto(folderOf(currentPath), blob), alt);
  } catch (error) {
    showNotice(`Could not save the image beside ${await fileLabel(currentPath)}: ${failureReason(error)}`, {
      kind: "err",
    });
  }
}

// The text to save at `path`: every held image it shows is written beside it (once per folder)
// and linked there instead of from memory.
export async function placeHeldImages(contents, path) {
  if (heldImages.size === 0) return contents;
  const folder = folderOf(path);
  let placed = contents;
  for (const [url, image] of heldImages) {
    if (!placed.includes(url)) continue;
    if (!image.files.has(folder)) image.files.set(folder, await writeImageInto(folder, image.blob));
    placed = placed.split(url).join(image.files.get(folder));
  }
  return placed;
}
