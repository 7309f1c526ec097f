// The skills window's status line.
import { setStatusLine } from "../shared/status.js";

const statusEl = document.getElementById("status");

export function setStatus(message, kind) {
  setStatusLine(statusEl, message, kind);
}
