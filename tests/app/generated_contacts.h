#pragma once
// Address-book files of many people, for the import's tests and benchmark.
#include <string>

namespace app_test {

// A vCard text of `count` generated people with Chinese names, each with one mobile number.
std::string generated_vcards(int count);

}  // namespace app_test
