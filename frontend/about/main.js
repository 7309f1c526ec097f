// The About window: fills in the build's version and date; the site link asks the host to open it.
import { build } from "../build-info.js";
import { hostInvoke } from "../shared/host.js";
import "../shared/theme.js";

document.getElementById("version").textContent = build.version;
document.getElementById("date").textContent = build.date;

const site = document.getElementById("site");
site.textContent = build.website_host || "";
// The page never leaves its content: the system browser shows the site.
site.addEventListener("click", (event) => {
  event.preventDefault();
  if (build.website) hostInvoke("open_external", { url: build.website }).catch(() => {});
});
site.addEventListener("auxclick", (event) => event.preventDefault());
