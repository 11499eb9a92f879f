#pragma once
// Versions as the app compares them: a version text read as one decimal number from its leading
// digits, so "1.10" reads as 1.1 (below "1.9") and "7.0.4" as 7.0. The app's version against the
// served one, the system's version against the lowest it runs on.
#include <string>

// The number the text begins with (blanks before it skipped); 0 when it begins with none.
double versionNumber(const std::string& text);
