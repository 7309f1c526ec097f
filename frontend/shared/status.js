// A page's status line.

// Shows a message on a status line; its class is the kind ("ok" or "err") when there is a message.
export function setStatusLine(element, message, kind) {
  element.textContent = message || "";
  element.classList.remove("ok", "err");
  if (message && kind) element.classList.add(kind);
}
