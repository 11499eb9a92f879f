#pragma once
// Files that tests and benches read back: peers' logs, scenarios, what the code under test wrote.
#include <string>
#include <vector>

namespace testing_support {

// The whole file as it stands, byte for byte; empty when it is missing or unreadable.
std::string read_file(const std::string& path);

// Every file under the folder, at any depth, that holds the text (none when the folder is
// missing): where a secret must not have been written.
std::vector<std::string> files_holding(const std::string& folder, const std::string& text);

}  // namespace testing_support
