#pragma once

#include <string>
#include <string_view>

// A JSON string literal (with its quotes) holding the text: quotes, backslashes and control
// characters escaped, UTF-8 kept as it is, and each byte that is not valid UTF-8 replaced by
// U+FFFD so the result is always valid JSON.
std::string jsonQuoted(std::string_view text);
