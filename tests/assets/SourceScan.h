#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace assets_test {

// The contents of the string literals of C++ source, escapes left as written; comments and
// character literals are skipped, raw strings are read whole.
std::vector<std::string> stringLiterals(std::string_view source);

struct SourceLiteral {
    std::string file;  // relative to the project root
    std::string text;
};
// Every string literal of the game's own folders.
std::vector<SourceLiteral> gameLiterals();

// A literal that names an asset: a path ending in one of the pack's file extensions, with a
// name before the extension.
bool looksLikeAssetPath(const std::string& literal);
// Whether a path fits a printf pattern: %d and %02d stand for digits, %s for one name.
bool matchesAssetPattern(const std::string& pattern, const std::string& path);

}  // namespace assets_test
