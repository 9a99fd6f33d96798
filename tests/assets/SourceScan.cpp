/*
 * Collects the string literals of the game's sources by scanning the text, and decides which of
 * them name an asset and which paths they can stand for. gameLiterals feeds each source file to
 * stringLiterals, which makes one forward pass with a single index. Callers then filter the
 * results with looksLikeAssetPath and compare them with real paths through matchesAssetPattern.
 * Escapes stay unresolved all the way, so a literal is compared as it was typed.
 */
#include "tests/assets/SourceScan.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace assets_test {

std::vector<std::string> stringLiterals(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        // Comments are tested before quotes, so a quotation mark inside a comment opens no
        // literal.
        if (s.compare(i, 2, "//") == 0) {
            size_t end = s.find('\n', i);
            i = end == std::string_view::npos ? s.size() : end;
        } else if (s.compare(i, 2, "/*") == 0) {
            size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
        } else if (s[i] == '\'') {
            for (++i; i < s.size() && s[i] != '\''; ++i) {
                // A backslash adds one more step, so the escaped quote in '\'' does not end the
                // literal early.
                i += s[i] == '\\';
            }
            ++i;
        } else if (s[i] == 'R' && i + 1 < s.size() && s[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(s[i - 1])) ||
                                s[i - 1] == '_' || s[i - 1] == '8'))) {
            size_t open = s.find('(', i + 2);
            if (open == std::string_view::npos) {
                break;
            }
            // The end is built from the delimiter: R"x( is closed only by )x", so plain quotes
            // inside the text do not stop it.
            std::string closing = ")";
            closing.append(s.substr(i + 2, open - i - 2)).append("\"");
            size_t end = s.find(closing, open + 1);
            if (end == std::string_view::npos) {
                break;
            }
            out.emplace_back(s.substr(open + 1, end - open - 1));
            i = end + closing.size();
        } else if (s[i] == '"') {
            std::string text;
            for (++i; i < s.size() && s[i] != '"' && s[i] != '\n'; ++i) {
                if (s[i] == '\\' && i + 1 < s.size()) {
                    // The backslash and the character after it are both copied, which keeps \"
                    // from closing the string.
                    text += s[i++];
                }
                text += s[i];
            }
            ++i;
            out.push_back(std::move(text));
        } else {
            ++i;
        }
    }
    return out;
}

std::vector<SourceLiteral> gameLiterals() {
    std::vector<SourceLiteral> out;
    const fs::path root = SORVEL_SOURCE_DIR;
    for (const char* folder : {"app", "state", "play", "story", "menus", "promo"}) {
        std::error_code ec;
        if (!fs::is_directory(root / folder, ec)) {
            continue;
        }
        for (const auto& file : fs::recursive_directory_iterator(root / folder, ec)) {
            std::string ext = file.path().extension().string();
            if (!file.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
                continue;
            }
            std::ifstream in(file.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            std::string relative = fs::relative(file.path(), root).generic_string();
            for (auto& literal : stringLiterals(text.str())) {
                out.push_back({relative, std::move(literal)});
            }
        }
    }
    return out;
}

bool looksLikeAssetPath(const std::string& literal) {
    static const std::regex pattern(
        R"(^[A-Za-z0-9_%/.\-]*[A-Za-z0-9_%]\.(png|jpg|mp3|plist|ttf|ccz)$)");
    return std::regex_match(literal, pattern);
}

bool matchesAssetPattern(const std::string& pattern, const std::string& path) {
    std::string regex;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size()) {
            size_t j = i + 1;
            std::string width;
            while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) {
                width += pattern[j++];
            }
            char conversion = j < pattern.size() ? pattern[j] : '\0';
            if (conversion == 'd' || conversion == 'u' || conversion == 'i') {
                // "%02d" pads to two digits and writes wider numbers whole.
                int least = width.empty() ? 1 : std::stoi(width);
                // So "bg_%02d.jpg" becomes bg_[0-9]{2,}\.jpg, which takes bg_07.jpg and bg_123.jpg
                // but not bg_7.jpg.
                regex += "[0-9]{" + std::to_string(least) + ",}";
            } else if (conversion == 's') {
                regex += "[^/]+";
            } else if (conversion == '%') {
                regex += "%";
            } else {
                regex += ".+";
            }
            // Stops on the conversion character; the loop's own increment then steps past it.
            i = j;
        } else if (std::string_view(".[]{}()*+?^$|\\").find(c) != std::string_view::npos) {
            // Escaped so that the dot of "window_x.png" matches only a dot.
            regex += '\\';
            regex += c;
        } else {
            regex += c;
        }
    }
    return std::regex_match(path, std::regex(regex));
}

}  // namespace assets_test
