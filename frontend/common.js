// Helpers every Penwick page shares: calling the host with errors as text, status lines, notices.
"use strict";

const BRIDGE_UNAVAILABLE = "The Penwick host bridge is unavailable.";

// Any rejection as the text a person reads: the host rejects with plain strings already.
function errorText(error) {
  if (typeof error === "string") return error;
  if (error && typeof error.message === "string") return error.message;
  return String(error);
}

// Invokes a host command; rejects with the error as text, also when there is no bridge.
function hostInvoke(command, args) {
  const bridge = window.HostBridge;
  if (!bridge || !bridge.core || typeof bridge.core.invoke !== "function") {
    return Promise.reject(BRIDGE_UNAVAILABLE);
  }
  try {
    return Promise.resolve(bridge.core.invoke(command, args)).catch((error) => {
      throw errorText(error);
    });
  } catch (error) {
    return Promise.reject(errorText(error));
  }
}

// Shows a message on a status line; its class is the kind ("ok" or "err") when there is a message.
function setStatusLine(element, message, kind) {
  element.textContent = message || "";
  element.classList.remove("ok", "err");
  if (message && kind) element.classList.add(kind);
}

/* ---------- Notices ---------- */

let noticeArea = null;

function noticeContainer() {
  if (noticeArea && noticeArea.isConnected) return noticeArea;
  noticeArea = document.createElement("div");
  noticeArea.id = "notices";
  noticeArea.setAttribute("role", "status");
  noticeArea.setAttribute("aria-live", "polite");
  document.body.appendChild(noticeArea);
  return noticeArea;
}

// A press on a notice's buttons must not take the focus from the text being edited.
function keepFocus(button) {
  button.addEventListener("mousedown", (event) => event.preventDefault());
}

/**
 * Shows a short notice in the page's one notice area and answers a handle with `dismiss()`.
 * Options: kind ("info", "ok", "warn" or "err"), actions ([{ label, run }]; running one dismisses
 * the notice unless `keep` is set), timeout (ms; none keeps it until dismissed), key (a newer
 * notice with the same key replaces an older one). The text is always inserted as text.
 */
function showNotice(text, { kind = "info", actions = [], timeout = 0, key = "" } = {}) {
  const area = noticeContainer();
  if (key) {
    for (const old of area.querySelectorAll(".notice")) {
      if (old.dataset.key === key) old.remove();
    }
  }
  const notice = document.createElement("div");
  notice.className = "notice " + kind;
  if (key) notice.dataset.key = key;

  const body = document.createElement("div");
  body.className = "notice-text";
  body.textContent = text;
  notice.appendChild(body);

  let timer = null;
  const handle = {
    element: notice,
    dismiss() {
      clearTimeout(timer);
      notice.remove();
    },
  };

  if (actions.length > 0) {
    const row = document.createElement("div");
    row.className = "notice-actions";
    for (const action of actions) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "notice-action";
      button.textContent = action.label;
      keepFocus(button);
      button.addEventListener("click", () => {
        if (!action.keep) handle.dismiss();
        action.run();
      });
      row.appendChild(button);
    }
    notice.appendChild(row);
  }

  const close = document.createElement("button");
  close.type = "button";
  close.className = "notice-close";
  close.textContent = "\u00D7";
  close.title = "Dismiss";
  close.setAttribute("aria-label", "Dismiss");
  keepFocus(close);
  close.addEventListener("click", () => handle.dismiss());
  notice.appendChild(close);

  area.appendChild(notice);
  if (timeout > 0) timer = setTimeout(() => handle.dismiss(), timeout);
  return handle;
}

/* ---------- The running system ---------- */

// "mac", "windows" or "linux", from what the web engine says about the machine; any other
// desktop counts as "linux".
function runningSystem() {
  const text = `${navigator.platform || ""} ${navigator.userAgent || ""}`.toLowerCase();
  if (text.includes("mac")) return "mac";
  if (text.includes("win")) return "windows";
  return "linux";
}

const MAC_KEY_SIGNS = { CmdOrCtrl: "\u2318", Cmd: "\u2318", Shift: "\u21E7", Alt: "\u2325", Ctrl: "\u2303" };

// A menu accelerator ("CmdOrCtrl+Shift+K") as the menu bar shows it: "⌘⇧K" on a Mac,
// "Ctrl+Shift+K" elsewhere.
function acceleratorText(accelerator, system = runningSystem()) {
  const keys = accelerator.split("+");
  if (system === "mac") return keys.map((key) => MAC_KEY_SIGNS[key] || key).join("");
  return keys.map((key) => (key === "CmdOrCtrl" ? "Ctrl" : key)).join("+");
}

// The system's file manager, named as a person knows it.
function fileManagerName(system = runningSystem()) {
  if (system === "mac") return "Finder";
  if (system === "windows") return "File Explorer";
  return "the file manager";
}

/* ---------- Host dialogs and events ---------- */

// The path a folder or file picker answered: plain, or in a `path` field; null when cancelled.
function dialogPath(answer) {
  if (typeof answer === "string") return answer || null;
  if (answer && typeof answer.path === "string") return answer.path || null;
  return null;
}

// Shows the system's folder picker; answers the chosen path, or null when the person cancels.
async function pickFolder() {
  const bridge = window.HostBridge;
  if (!bridge || !bridge.dialog || typeof bridge.dialog.open !== "function") throw BRIDGE_UNAVAILABLE;
  try {
    return dialogPath(await bridge.dialog.open({ directory: true, multiple: false }));
  } catch (error) {
    throw errorText(error);
  }
}

// Listens for a host event; without a bridge there are no events and nothing happens.
function hostListen(name, handler) {
  const bridge = window.HostBridge;
  if (!bridge || !bridge.event || typeof bridge.event.listen !== "function") return Promise.resolve(null);
  return Promise.resolve(bridge.event.listen(name, handler)).catch((error) => {
    console.error(errorText(error));
    return null;
  });
}
