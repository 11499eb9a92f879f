/*
 * Formats engine log lines into one list that contains() and count() search by substring.
 * Construction empties the list, saves the level mask and installs the handler; destruction
 * removes the handler and puts the mask back.
 */
#pragma once
// Collects the engine's log lines during one test.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "SipEngine/sal/engine_log.h"

class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    previous_mask_ = engine_log_get_level_mask();
    engine_log_set_level_mask(31);
    engine_log_set_handler(&LogCapture::handle);
  }
  ~LogCapture() {
    engine_log_set_handler(nullptr);
    engine_log_set_level_mask(previous_mask_);
  }
  bool contains(const std::string& text) const {
    for (const std::string& line : lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines()) n += line.find(text) != std::string::npos;
    return n;
  }

 private:
  // Static because the handler is a plain function with no object to write to; captures that
  // overlap would share the list.
  static std::vector<std::string>& lines() {
    static std::vector<std::string> all;
    return all;
  }
  static void handle(int /*level*/, const char* format, va_list args) {
    char text[2048];
    // Cuts a line after 2047 characters, so a search sees nothing beyond them.
    std::vsnprintf(text, sizeof text, format, args);
    lines().push_back(text);
  }
  int previous_mask_ = 0;
};
