/*
 * Reads whole files into memory and, with the same reader, lists the files in a folder tree that
 * contain a text.
 */
#include "testing/support/files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> files_holding(const std::string& folder, const std::string& text) {
  std::vector<std::string> found;
  // The error-code overloads make a missing folder give an empty list instead of an exception.
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && read_file(it->path()).find(text) != std::string::npos)
      found.push_back(it->path().string());
  }
  return found;
}

}  // namespace testing_support
