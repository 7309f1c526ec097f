// Packages in the skills window: Package… on a card writes the skill's .skill file; Install from
// Package… unpacks a .skill or .zip into a folder the person confirms, lists it, then offers the
// install dialog for it.
import { BRIDGE_UNAVAILABLE, dialogPath, errorText, hostBridge, hostInvoke, pickFolder } from "../shared/host.js";
import { packageSkill, packedSummary } from "../shared/skill-package.js";
import { openInstallModal } from "./install.js";
import { listedSkills, refresh } from "./list.js";
import { setStatus } from "./status.js";

const $ = (id) => document.getElementById(id);
const unpackModal = $("unpack-modal");
const unpackFolder = $("unpack-folder");
const unpackErr = $("unpack-err");
const unpackGo = $("unpack-go");

let pendingArchive = null;
let unpacking = false;

export async function packageCard(skill) {
  setStatus("");
  try {
    const packed = await packageSkill(skill.dir);
    if (packed) setStatus(packedSummary(packed), "ok");
  } catch (error) {
    setStatus("Package failed: " + errorText(error), "err");
  }
}

async function chooseArchive() {
  const bridge = hostBridge();
  if (!bridge || !bridge.dialog || typeof bridge.dialog.open !== "function") throw BRIDGE_UNAVAILABLE;
  try {
    return dialogPath(
      await bridge.dialog.open({ multiple: false, filters: [{ name: "Skill package", extensions: ["skill", "zip"] }] }),
    );
  } catch (error) {
    throw errorText(error);
  }
}

export async function installFromPackage() {
  setStatus("");
  try {
    const archive = await chooseArchive();
    if (!archive) return;
    pendingArchive = archive;
    $("unpack-archive").textContent = archive;
    unpackErr.textContent = "";
    if (!unpackFolder.value) unpackFolder.value = await hostInvoke("package_install_folder");
    unpackFolder.title = unpackFolder.value;
    unpackModal.hidden = false;
    unpackGo.focus();
  } catch (error) {
    setStatus("Install from package failed: " + errorText(error), "err");
  }
}

export async function chooseUnpackFolder() {
  try {
    const folder = await pickFolder(unpackFolder.value || undefined);
    if (folder) unpackFolder.value = unpackFolder.title = folder;
  } catch (error) {
    unpackErr.textContent = errorText(error);
  }
}

export async function doUnpack() {
  const archive = pendingArchive;
  if (!archive || unpacking) return;
  unpacking = true;
  unpackGo.disabled = true;
  unpackErr.textContent = "";
  try {
    const unpacked = await hostInvoke("install_package", { archive, folder: unpackFolder.value });
    hideUnpackModal();
    const count = unpacked.files.length;
    await refresh();
    const skill = listedSkills().find((listed) => listed.dir === unpacked.dir);
    if (skill) openInstallModal(skill);
    setStatus(`Unpacked ${count} file${count === 1 ? "" : "s"} into ${unpacked.dir}.`, "ok");
  } catch (error) {
    if (pendingArchive === archive) unpackErr.textContent = errorText(error);
  } finally {
    unpacking = false;
    unpackGo.disabled = false;
  }
}

export function hideUnpackModal() {
  unpackModal.hidden = true;
  pendingArchive = null;
}
