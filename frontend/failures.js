// Failures of the editor page's own work, shown in the notice area under a key, so that a later
// success of the same kind can take the notice away.
import { errorText } from "./shared/host.js";
import { showNotice } from "./shared/notices.js";

// Host errors as a person reads them.
export function failureReason(error) {
  const text = errorText(error);
  if (/valid UTF-8/i.test(text)) return "it is not UTF-8 text";
  return text;
}

export function showFailure(key, text) {
  showNotice(text, { kind: "err", key });
}

export function dismissFailure(key) {
  for (const old of document.querySelectorAll(`#notices .notice[data-key="${key}"]`)) old.remove();
}
