// Calls to the host through HostBridge, every failure as the text a person reads. HostBridge is
// looked up at each call: the host puts it in place before any page script runs.

export const BRIDGE_UNAVAILABLE = "The Penwick host bridge is unavailable.";

// Any rejection as the text a person reads: the host rejects with plain strings already.
export function errorText(error) {
  if (typeof error === "string") return error;
  if (error && typeof error.message === "string") return error.message;
  return String(error);
}

// The host's bridge, or null where the page runs without a host.
export function hostBridge() {
  return window.HostBridge || null;
}

// Invokes a host command; rejects with the error as text, also when there is no bridge.
export function hostInvoke(command, args) {
  const bridge = window.HostBridge;
  if (!bridge || !bridge.core || typeof bridge.core.invoke !== "function") {
    return Promise.reject(BRIDGE_UNAVAILABLE);
  }
  try {
    return Promise.resolve(bridge.core.invoke(command, args)).catch((error) => {
      throw errorText(error);
    });
  } catch (error) {
    return Promise.reject(errorText(error));
  }
}

// The path a folder or file picker answered: plain, or in a `path` field; null when cancelled.
export function dialogPath(answer) {
  if (typeof answer === "string") return answer || null;
  if (answer && typeof answer.path === "string") return answer.path || null;
  return null;
}

// Shows the system's folder picker, starting at `defaultPath` when given; answers the chosen path,
// or null when the person cancels.
export async function pickFolder(defaultPath) {
  const bridge = window.HostBridge;
  if (!bridge || !bridge.dialog || typeof bridge.dialog.open !== "function") throw BRIDGE_UNAVAILABLE;
  try {
    return dialogPath(await bridge.dialog.open({ directory: true, multiple: false, ...(defaultPath ? { defaultPath } : {}) }));
  } catch (error) {
    throw errorText(error);
  }
}

// Listens for a host event; without a bridge there are no events and nothing happens.
export function hostListen(name, handler) {
  const bridge = window.HostBridge;
  if (!bridge || !bridge.event || typeof bridge.event.listen !== "function") return Promise.resolve(null);
  return Promise.resolve(bridge.event.listen(name, handler)).catch((error) => {
    console.error(errorText(error));
    return null;
  });
}
