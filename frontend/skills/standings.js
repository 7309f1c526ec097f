// Where each listed skill lives as Claude Code sees it, which of two same-name skills it uses, and
// Claude Code's list of skills against its budget: the host's overview, asked for after the list
// shows. This module alone keeps what the overview said.
import { errorText, hostInvoke } from "../shared/host.js";
import { SKILLS_FOLDER, element, plural } from "./dom.js";

const SCOPES = {
  personal: ["Personal", `Installed in ${SKILLS_FOLDER}: Claude Code loads it in every project.`],
  synced: ["Synced", `In ${SKILLS_FOLDER}/synced: Claude Code loads it in every project.`],
  project: ["Project", "In a project's .claude/skills: Claude Code loads it while working in that project."],
  plugin: ["Plugin", "In a plugin's skills folder: Claude Code loads it under the plugin's name."],
  "other-agents": ["Other agents", "In an .agents/skills folder: other agents read it, Claude Code does not."],
  elsewhere: ["Elsewhere", "Not in a folder any agent loads skills from: install it to use it."],
};

const standingOf = new WeakMap(); // skill record → its standing, once the overview has come
let sameName = new Map(); // the `dir` Claude Code uses → the standings of the skills it shadows
let listing = null; // the budget as the overview last gave it
let overviewError = "";
let asking = 0; // the number of the latest question: an older answer is dropped

const budgetEl = document.getElementById("budget");

const count = (n) => Number(n || 0).toLocaleString("en-US");

function badge(kind, text, tooltip) {
  const node = element("span", `standing ${kind}`, text);
  node.title = tooltip;
  return node;
}

function listingBadge(standing) {
  const limit = count(listing?.entry_limit);
  if (standing.listing === "dropped") {
    return badge(
      "listing-dropped",
      "Description dropped",
      `Claude Code's list of skills is over its budget of about ${count(listing?.budget)} characters, so this ` +
        "skill is listed by name only: Claude will not see its description.",
    );
  }
  if (standing.listing === "cut") {
    return badge(
      "listing-cut",
      "Description cut",
      `Its description and when_to_use are longer than ${limit} characters; Claude Code cuts them there.`,
    );
  }
  return null;
}

// The badges and the same-name note of one card; nothing before the overview has come.
export function showStanding(cardNode, skill) {
  for (const old of cardNode.querySelectorAll(".standing, .skill-conflict")) old.remove();
  const standing = standingOf.get(skill);
  if (!standing) return;
  const [scopeName, scopeTip] = SCOPES[standing.scope] ?? SCOPES.elsewhere;
  const shown = [badge(`scope scope-${standing.scope}`, scopeName, scopeTip)];
  const shadows = sameName.get(skill.dir) ?? [];
  let note = "";
  if (standing.shadowed_by) {
    shown.push(badge("shadowed", "Shadowed", "Claude Code uses another skill of this name."));
    note = `Claude Code uses the \u201C${standing.known_as}\u201D in ${standing.shadowed_by} instead of this one.`;
  } else if (shadows.length > 0) {
    shown.push(badge("in-use", "Used by Claude Code", "Other skills have this name; Claude Code uses this one."));
    note = `Also named \u201C${standing.known_as}\u201D, not used: ${shadows.map((other) => other.dir).join(", ")}`;
  }
  const fate = listingBadge(standing);
  if (fate) shown.push(fate);
  cardNode.querySelector(".skill-name-row").append(...shown);
  if (note) cardNode.querySelector(".skill-desc").after(element("div", "skill-conflict", note));
}

function showBudget() {
  budgetEl.hidden = false;
  if (overviewError) {
    budgetEl.replaceChildren(element("span", "budget-error", "Could not work out Claude Code's list of skills: " + overviewError));
    return;
  }
  const { budget = 0, total = 0, listed = 0, cut = 0, dropped = 0 } = listing ?? {};
  const over = total > budget;
  const meter = element("div", `budget-meter${over ? " over" : ""}`);
  const fill = element("div", "budget-fill");
  fill.style.width = `${Math.min(100, budget > 0 ? (total / budget) * 100 : 0)}%`;
  meter.append(fill);
  const lost = [];
  if (dropped > 0) lost.push(`${plural(dropped, "description")} dropped`);
  if (cut > 0) lost.push(`${plural(cut, "description")} cut`);
  let words = `${plural(listed, "skill")} in Claude Code's list: ${count(total)} of about ${count(budget)} characters.`;
  if (lost.length > 0) words += ` ${lost.join(", ")}: Claude will not see them in full.`;
  const text = element("span", "budget-text", words);
  text.title =
    "Claude Code lists the personal and synced skills Claude may invoke, with their descriptions, " +
    "within about 1% of the context window; past that it lists names only.";
  budgetEl.replaceChildren(element("span", "budget-title", "Listing budget"), meter, text);
  budgetEl.classList.toggle("over", over);
}

function keep(answer, listed) {
  const standings = Array.isArray(answer?.standings) ? answer.standings : [];
  const byDir = new Map(standings.filter((s) => s && typeof s.dir === "string").map((s) => [s.dir, s]));
  sameName = new Map();
  for (const standing of standings) {
    if (!standing?.shadowed_by) continue;
    if (!sameName.has(standing.shadowed_by)) sameName.set(standing.shadowed_by, []);
    sameName.get(standing.shadowed_by).push(standing);
  }
  for (const skill of listed) {
    const standing = byDir.get(skill.dir);
    if (standing) standingOf.set(skill, standing);
    else standingOf.delete(skill);
  }
  listing = answer?.listing ?? null;
}

// Asks the host for the overview of the list as `listed()` gives it when the answer comes; `shown`
// hears that the cards need their standings again.
export async function loadStandings(listed, shown) {
  const mine = ++asking;
  let answer;
  try {
    answer = await hostInvoke("skill_overview");
    overviewError = "";
  } catch (error) {
    overviewError = errorText(error);
  }
  if (mine !== asking) return;
  if (!overviewError) keep(answer, listed());
  showBudget();
  shown();
  performance.mark("skills-standings");
}
