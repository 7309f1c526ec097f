// One choice of a radio group on the settings page: its name, and a line on what it does.
export function choiceRow({ group, value, title, about, checked, onChoose }) {
  const row = document.createElement("label");
  row.className = "choice";
  const radio = document.createElement("input");
  radio.type = "radio";
  radio.name = group;
  radio.value = value;
  radio.checked = checked;
  radio.addEventListener("change", () => onChoose(value));
  const text = document.createElement("span");
  text.className = "choice-text";
  const name = document.createElement("span");
  name.className = "choice-title";
  name.textContent = title;
  const sub = document.createElement("span");
  sub.className = "choice-sub";
  sub.textContent = about;
  text.append(name, sub);
  row.append(radio, text);
  return row;
}
