/*
 * Builds vCard text in which names and numbers follow from the index alone, so runs are
 * repeatable.
 */
#include "generated_contacts.h"

namespace app_test {

std::string generated_vcards(int count) {
  static const char* const family[] = {"李", "王", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
  static const char* const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:";
    text += family[i % 10];
    text += ";";
    text += given[(i / 10) % 10];
    text += given[(i / 100) % 10];
    // Index 123 gives 刘娜芳 and 139-1000-0123; names repeat after 1000 people, numbers don't.
    text += ";;;\r\nTEL;TYPE=CELL:139-" + std::to_string(10000000 + i).substr(0, 4) + "-" +
            std::to_string(10000000 + i).substr(4) + "\r\nEND:VCARD\r\n";
  }
  return text;
}

}  // namespace app_test
