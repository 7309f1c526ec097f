// One card per skill: its name and badges, description, date and folder, and the buttons whose
// `data-action` names what a click does (the entry module wires them).
import { fileManagerName } from "../shared/system.js";
import { showChecks } from "./checks.js";
import { SKILLS_FOLDER, element } from "./dom.js";
import { showStanding } from "./standings.js";

const DESCRIPTION_LIMIT = 140;

const skillOfCard = new WeakMap();

// The skill a card shows.
export function skillOf(cardNode) {
  return skillOfCard.get(cardNode);
}

// Whitespace runs become one space; past the limit, the first limit-1 characters and "…".
function truncate(text, limit = DESCRIPTION_LIMIT) {
  const flat = String(text ?? "").replace(/\s+/g, " ").trim();
  if (flat.length <= limit) return flat;
  const characters = Array.from(flat);
  return characters.length <= limit ? flat : characters.slice(0, limit - 1).join("") + "\u2026";
}

const dateFormat = new Intl.DateTimeFormat(undefined, { year: "numeric", month: "short", day: "numeric" });
const timeFormat = new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" });

function fmtDate(ms) {
  if (!ms) return "unknown date";
  const when = new Date(ms);
  if (Number.isNaN(when.getTime())) return "unknown date";
  return `${dateFormat.format(when)} ${timeFormat.format(when)}`;
}

function badge(kind, text, tooltip) {
  const node = element("span", `badge ${kind}`, text);
  if (tooltip) node.title = tooltip;
  return node;
}

function badges(skill) {
  const shown = [];
  if (skill.installed) {
    const renamed = skill.installed_as && skill.installed_as !== skill.folder_name;
    shown.push(badge("installed", renamed ? `Installed as ${skill.installed_as}` : "Installed"));
  } else {
    shown.push(badge("not", "Not installed"));
  }
  if (skill.installed && skill.install_kind === "symlink") shown.push(badge("symlink", "Symlink"));
  if (skill.installed && skill.install_kind === "copy") shown.push(badge("copy", "In skills folder"));
  if (skill.name_mismatch) {
    shown.push(
      badge(
        "warn-name",
        "Name mismatch",
        `Folder is \u201C${skill.folder_name}\u201D but SKILL.md declares name: ${skill.fm_name}. ` +
          "Claude identifies the skill by its folder, so these should match.",
      ),
    );
  }
  return shown;
}

function cardButton(label, kind, action, tooltip) {
  const button = element("button", `btn ${kind} small`, label);
  button.type = "button";
  button.dataset.action = action;
  if (tooltip) button.title = tooltip;
  return button;
}

function buttons(skill) {
  const shown = [cardButton("Edit", "outlined", "edit")];
  if (skill.installed) {
    const copy = skill.install_kind === "copy";
    const uninstall = cardButton(
      "Uninstall",
      "outlined",
      "uninstall",
      copy
        ? `This skill lives inside ${SKILLS_FOLDER} \u2014 remove it in ${fileManagerName()}.`
        : `Remove the symlink from ${SKILLS_FOLDER}`,
    );
    uninstall.disabled = copy;
    shown.push(uninstall);
  } else {
    shown.push(cardButton("Install", "filled", "install"));
  }
  if (skill.name_mismatch) {
    shown.push(cardButton("Fix name", "outlined", "fix", `Rewrite SKILL.md frontmatter to name: ${skill.folder_name}`));
  }
  shown.push(cardButton("Package\u2026", "outlined", "package", "Write a .skill file that Claude's apps import"));
  shown.push(cardButton("Forget", "danger", "forget", "Remove from this list (files on disk are untouched)"));
  return shown;
}

export function card(skill) {
  const root = element("div", "skill");
  const main = element("div", "skill-main");

  const nameRow = element("div", "skill-name-row");
  nameRow.append(element("span", "skill-name", skill.name ?? ""), ...badges(skill));

  const description = String(skill.description ?? "");
  const desc = element("div", "skill-desc", truncate(description) || "(no description)");
  desc.title = description;

  const meta = element("div", "skill-meta");
  meta.append(element("span", "skill-date", fmtDate(skill.modified)), `  \u00B7  ${skill.dir ?? ""}`);

  main.append(nameRow, desc, meta);
  const actions = element("div", "skill-actions");
  actions.append(...buttons(skill));
  root.append(main, actions);
  skillOfCard.set(root, skill);
  showStanding(root, skill);
  showChecks(root, skill);
  return root;
}
