// The program's one theme on this page: the host says which look is shown ("light" or "dark",
// the desktop's preference already read for "system") and announces each change to every page.
// The page wears it as the class `dark` on <html>, which turns its colour variables and, through
// `color-scheme`, its form controls and scroll bars. Imported for its effect by every page.
import { errorText, hostBridge, hostInvoke, hostListen } from "./host.js";

const watchers = new Set();
let shown = "light";

function wear(theme) {
  shown = theme === "dark" ? "dark" : "light";
  document.documentElement.classList.toggle("dark", shown === "dark");
  document.documentElement.dataset.theme = shown;
  for (const watcher of watchers) watcher(shown);
}

// The theme shown now: "light" or "dark".
export function shownTheme() {
  return shown;
}

// Calls back with the theme shown now and after each change.
export function whenThemeShown(watcher) {
  watchers.add(watcher);
  watcher(shown);
}

// Chooses "system", "light" or "dark" for every window; the host keeps it and announces it.
export function chooseTheme(choice) {
  return hostInvoke("set_theme", { theme: choice });
}

async function followTheme() {
  if (!hostBridge()) return;
  // Listening first: a change made while the question travels is not lost.
  await hostListen("theme-changed", (event) => wear(event && event.payload && event.payload.theme));
  try {
    wear(await hostInvoke("get_theme"));
  } catch (error) {
    console.error(errorText(error));
  }
}

followTheme();
