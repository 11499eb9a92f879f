#pragma once
// sipp with one of this folder's scenarios, bounded in time.
#include <string>
#include <vector>

std::vector<std::string> sipp_argv(const std::string& scenario, const std::vector<std::string>& arguments);
std::string scenario_path(const std::string& name);
