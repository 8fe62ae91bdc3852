// Conversion between GBK, in which packages store region and country names,
// and UTF-8, in which the program shows and handles text. A byte sequence
// that has no counterpart becomes "?" instead of failing the whole text.
#pragma once

#include <string>
#include <string_view>

std::string ZEF_Text_gbkToUtf8(std::string_view gbk);
std::string ZEF_Text_utf8ToGbk(std::string_view utf8);
