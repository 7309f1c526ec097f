// The page's one notice area: short notices with actions, inserted as text.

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
export function keepFocus(button) {
  button.addEventListener("mousedown", (event) => event.preventDefault());
}

/**
 * Shows a short notice in the page's one notice area and answers a handle with `dismiss()`.
 * Options: kind ("info", "ok", "warn" or "err"), actions ([{ label, run }]; running one dismisses
 * the notice unless `keep` is set), timeout (ms; none keeps it until dismissed), key (a newer
 * notice with the same key replaces an older one). The text is always inserted as text.
 */
export function showNotice(text, { kind = "info", actions = [], timeout = 0, key = "" } = {}) {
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
