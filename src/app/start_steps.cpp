/*
 * Prints timestamped start-up markers to standard error, but only when an environment variable
 * asks for them.
 */
#include "app/start_steps.h"

#include <QDateTime>
#include <QtGlobal>

#include <iostream>

namespace penwick::app {

void note_start_step(const char* step) {
  // Read once, on the first call.
  static const bool wanted = qEnvironmentVariableIsSet("PENWICK_START_STEPS");
  if (!wanted) return;
  std::cerr << "penwick start step: " << step << ' ' << QDateTime::currentMSecsSinceEpoch() << std::endl;
}

}  // namespace penwick::app
