// The checks of every listed skill on its card: how many errors and warnings it has, the problems
// on hover and on click. The checks run after the list shows and never hold it up; a check that
// fails leaves the cards as they are. This module alone keeps what the checks found.
import { errorText, hostInvoke } from "../shared/host.js";
import { element, plural } from "./dom.js";

const problemsOf = new WeakMap(); // skill record → its problems, once the host has checked it

let checking = false; // a check of the whole list is under way
let checkAgain = false; // the list changed while it ran, so its answer may be stale

export function hasProblems(skill) {
  const problems = problemsOf.get(skill);
  return Boolean(problems && problems.length > 0);
}

function problemText(problem) {
  return problem.line > 0 ? `Line ${problem.line}: ${problem.message}` : problem.message;
}

function problemCount(kind, problems) {
  const node = element("span", `check-badge ${kind}`, plural(problems.length, kind === "errors" ? "error" : "warning"));
  node.title = problems.map(problemText).join("\n");
  node.tabIndex = 0;
  node.setAttribute("role", "button");
  node.setAttribute("aria-expanded", "false");
  return node;
}

function problemList(problems) {
  const list = element("ul", "skill-problems");
  list.hidden = true;
  for (const problem of problems) {
    const item = element("li", `problem ${problem.severity === "warning" ? "problem-warning" : "problem-error"}`);
    if (problem.line > 0) item.append(element("span", "problem-line", `Line ${problem.line}`));
    item.append(element("span", "problem-message", problem.message));
    list.append(item);
  }
  return list;
}

// Puts the counts into the card's name row and the list under its details; a clean skill, or one
// not yet checked, shows nothing.
export function showChecks(cardNode, skill) {
  for (const old of cardNode.querySelectorAll(".check-badge, .skill-problems")) old.remove();
  const problems = problemsOf.get(skill);
  if (!problems || problems.length === 0) return;
  const errors = problems.filter((problem) => problem.severity !== "warning");
  const warnings = problems.filter((problem) => problem.severity === "warning");
  const counts = [];
  if (errors.length > 0) counts.push(problemCount("errors", errors));
  if (warnings.length > 0) counts.push(problemCount("warnings", warnings));
  cardNode.querySelector(".skill-name-row").append(...counts);
  cardNode.querySelector(".skill-main").append(problemList(problems));
}

// Opens or closes the list of problems under the card of a count.
export function toggleProblems(countNode) {
  const cardNode = countNode.closest(".skill");
  const list = cardNode.querySelector(".skill-problems");
  if (!list) return;
  list.hidden = !list.hidden;
  for (const count of cardNode.querySelectorAll(".check-badge")) count.setAttribute("aria-expanded", String(!list.hidden));
}

// Sets (or, with none, drops) the problems of the listed skills found in `byDir`; answers the
// skills whose problems were set or dropped.
function setChecks(listed, byDir) {
  const changed = [];
  for (const skill of listed) {
    const problems = byDir ? byDir.get(skill.dir) : undefined;
    if (!problems && !problemsOf.has(skill)) continue;
    if (problems) problemsOf.set(skill, problems);
    else problemsOf.delete(skill);
    changed.push(skill);
  }
  return changed;
}

// A new list keeps the problems its skills had until their new check arrives, so a reload does
// not make the counts blink, nor the problems toggle empty the list for a moment.
export function carryChecks(previous, list) {
  const byDir = new Map();
  for (const skill of previous) {
    const problems = problemsOf.get(skill);
    if (problems) byDir.set(skill.dir, problems);
  }
  if (byDir.size === 0) return;
  for (const skill of list) {
    const problems = byDir.get(skill.dir);
    if (problems && !problemsOf.has(skill)) problemsOf.set(skill, problems);
  }
}

// The host's answer by folder; skills the answer does not know show nothing.
function problemsByDir(answer) {
  const byDir = new Map();
  for (const item of Array.isArray(answer) ? answer : []) {
    if (item && typeof item.dir === "string" && Array.isArray(item.problems)) byDir.set(item.dir, item.problems);
  }
  return byDir;
}

// Checks every listed skill: `listed()` gives the list as it is when the answer comes, `changed`
// hears which skills' problems were set or dropped. A call while one runs asks for one more run
// once it ends.
export async function checkListedSkills(listed, changed) {
  if (checking) {
    checkAgain = true;
    return;
  }
  checking = true;
  try {
    do {
      checkAgain = false;
      let answer = null;
      try {
        answer = await hostInvoke("check_skills");
      } catch (error) {
        // A failed check shows nothing, not even what an earlier check found.
        console.error("Could not check skills: " + errorText(error));
        if (!checkAgain) changed(setChecks(listed(), null));
      }
      if (answer && !checkAgain) {
        changed(setChecks(listed(), problemsByDir(answer)));
        performance.mark("skills-checked");
      }
    } while (checkAgain);
  } finally {
    checking = false;
  }
}
