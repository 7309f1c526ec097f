#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"

// The window shell for benchmarks: the commands they time ask nothing of it.
class NullHost : public penwick::Host {
 public:
  penwick::Status emit(std::string_view, const penwick::Json&) override { return penwick::ok(); }
  penwick::Status settings_changed(const penwick::Json&) override { return penwick::ok(); }
  void show_main_window() override {}
  void open_or_focus_window(std::string_view) override {}
  void emit_when_listening(std::string_view, std::string_view, const penwick::Json&) override {}
  penwick::Status start_detached(const std::string&, const std::vector<std::string>&) override {
    return penwick::ok();
  }
};
