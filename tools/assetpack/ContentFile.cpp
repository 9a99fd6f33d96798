/*
 * Parses the line-based content text into one value tree per pack path. A header line opens a
 * file, and the lines after it fill either that file's top-level map or the latest step or record.
 * The next header, or the end of the text, closes the file and moves its tree into the result. The
 * first bad line ends the parse with nothing but an error message.
 */
#include "tools/assetpack/ContentFile.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace assetpack {
namespace {

// Drops a carriage return at the end only, which lets text with CRLF line ends parse the same. The
// result is a view into the caller's text.
std::string_view trimAscii(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

bool validKey(std::string_view key) {
    if (key.empty()) {
        return false;
    }
    for (char c : key) {
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The file being read; its steps or records wait in pendingItems until it is closed. The kind
// stays None until the first step or record line.
struct OpenFile {
    std::string path;
    engine::ValueMap top;
    enum class Items { None, Steps, Records } itemKind = Items::None;
};

}  // namespace

std::optional<ContentFile> parseContent(std::string_view text, const std::string& what,
                                        std::string& error) {
    ContentFile content;
    std::optional<OpenFile> open;
    std::vector<engine::ValueMap> pendingItems;
    int lineNo = 0;

    // Does nothing when no file is open, as at the first header. Clearing pendingItems matters:
    // leftovers would catch the next file's top-level keys. A file without steps or records still
    // gets an empty "scenario" array.
    auto close = [&] {
        if (!open) {
            return;
        }
        engine::ValueArray items;
        for (auto& item : pendingItems) {
            items.emplace_back(std::move(item));
        }
        pendingItems.clear();
        if (open->itemKind == OpenFile::Items::Records) {
            content.files[open->path] = engine::Value(std::move(items));
        } else {
            open->top["scenario"] = engine::Value(std::move(items));
            content.files[open->path] = engine::Value(std::move(open->top));
        }
        open.reset();
    };

    size_t pos = 0;
    // A last line without a newline is still read; pos then becomes size + 1, which ends the loop.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view raw =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++lineNo;
        std::string_view line = trimAscii(raw);
        auto fail = [&](const std::string& why) {
            error = what + ":" + std::to_string(lineNo) + ": " + why;
            return std::nullopt;
        };
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // At least three characters means a path of one or more: "[a]" passes, "[]" does not.
            if (line.back() != ']' || line.size() < 3) {
                return fail("a file line reads [path]");
            }
            // Closing comes before the duplicate check, so that two headers in a row with the same
            // path are caught too.
            close();
            std::string path(line.substr(1, line.size() - 2));
            if (content.files.count(path)) {
                return fail("file " + path + " appears twice");
            }
            open = OpenFile{};
            open->path = path;
            continue;
        }
        if (!open) {
            return fail("content before the first [path] line");
        }
        if (line == "step" || line == "record") {
            auto kind = line == "step" ? OpenFile::Items::Steps : OpenFile::Items::Records;
            if (open->itemKind != OpenFile::Items::None && open->itemKind != kind) {
                return fail("steps and records cannot share a file");
            }
            // Only keys before the first record can reach the top map, as later ones go into the
            // latest record.
            if (kind == OpenFile::Items::Records && !open->top.empty()) {
                return fail("a catalog has no top-level keys");
            }
            open->itemKind = kind;
            pendingItems.emplace_back();
            continue;
        }
        // The first colon splits the line, so "text: a:b" gives the key text and the value "a:b".
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return fail("expected key: value, step or record");
        }
        std::string key(trimAscii(line.substr(0, colon)));
        std::string_view value = trimAscii(line.substr(colon + 1));
        if (!validKey(key)) {
            return fail("key \"" + key + "\" is not a plain name");
        }
        // Once a step has begun, keys can no longer reach the top level. Duplicates are checked
        // within this one map, so each step may repeat the keys of the step before.
        engine::ValueMap& target = pendingItems.empty() ? open->top : pendingItems.back();
        if (target.count(key)) {
            return fail("key " + key + " given twice");
        }
        if (key.rfind("fontcolor_", 0) == 0) {
            int number = 0;
            auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
            // Checking the end pointer rejects "73px", where the number itself parses. An empty
            // value and one beyond the range of int fail through the error code.
            if (ec != std::errc() || ptr != value.data() + value.size()) {
                return fail(key + " must be a whole number");
            }
            target[key] = engine::Value(number);
        } else {
            target[key] = engine::Value(std::string(value));
        }
    }
    // No header follows the last file, so it would be lost without this call.
    close();
    return content;
}

std::optional<ContentFile> loadContent(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "content file " + path + " cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseContent(text.str(), path, error);
}

}  // namespace assetpack
