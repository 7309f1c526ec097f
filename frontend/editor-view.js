// How the editor shows its text: the size (View → Zoom In, Zoom Out, Actual Size) and the body and
// code fonts (Settings → Editor). The host keeps them for the program and announces each change to
// every page; here they become the variables editor.css sizes and sets the editor's text with.
import { errorText, hostBridge, hostInvoke, hostListen } from "./shared/host.js";

// The page's own faces, after the chosen family, for the characters that family lacks.
const BODY_FALLBACK = "-apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif";
const CODE_FALLBACK = "ui-monospace, Menlo, monospace";

function fontStack(family, fallback) {
  // The host lets no quote, backslash or semicolon into a family name.
  return family ? `"${family}", ${fallback}` : fallback;
}

// Shows a view as the host answers it: {text_size (percent), body_font, code_font}.
export function showEditorView(view) {
  if (!view) return;
  const style = document.documentElement.style;
  const size = Number(view.text_size);
  style.setProperty("--editor-scale", String(Number.isFinite(size) && size > 0 ? size / 100 : 1));
  style.setProperty("--editor-body-font", fontStack(view.body_font, BODY_FALLBACK));
  style.setProperty("--editor-code-font", fontStack(view.code_font, CODE_FALLBACK));
}

export async function followEditorView() {
  if (!hostBridge()) return;
  await hostListen("editor-view-changed", (event) => showEditorView(event && event.payload));
  try {
    showEditorView(await hostInvoke("get_editor_view"));
  } catch (error) {
    console.error(errorText(error));
  }
}
