// Small helpers shared by the engine's tests.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "engine/EngineError.h"

namespace engine::testing {

// The status an action fails with, or Status::Ok when it does not throw.
inline Status StatusOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EngineError& e) {
    return e.status();
  }
  return Status::Ok;
}

// The error an action fails with; a test failure when it does not throw.
inline EngineError ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EngineError& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return {Status::Ok, ""};
}

inline std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace engine::testing
