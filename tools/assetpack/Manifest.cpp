/*
 * Reads the tab-separated asset manifest into a list of checked entries and answers lookups on it.
 * Each line is split into fields, its kind is matched against a name table, and the kind then
 * decides how the size field is read. Entries keep the order of their lines, and the first bad
 * line discards the whole result. The lookups scan the list and hand out pointers into it, which
 * hold only while the entries are neither changed nor destroyed.
 */
#include "tools/assetpack/Manifest.h"

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace assetpack {
namespace {

// Used in both directions, by kindName and by the parser. A new kind needs a row here, or its name
// is refused in manifests and printed as "?".
constexpr std::pair<AssetKind, const char*> kKindNames[] = {
    {AssetKind::Picture, "picture"},     {AssetKind::Frame, "frame"},
    {AssetKind::Atlas, "atlas"},         {AssetKind::Font, "font"},
    {AssetKind::Licence, "licence"},     {AssetKind::Music, "music"},
    {AssetKind::Effect, "effect"},       {AssetKind::Voice, "voice"},
    {AssetKind::Particles, "particles"}, {AssetKind::Script, "script"},
    {AssetKind::Catalog, "catalog"},
};

// A run of tabs counts as one separator, so a field between others cannot be left empty. A tab at
// the end of the line does add an empty last field.
std::vector<std::string> splitTabs(std::string_view line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t tab = line.find('\t', start);
        fields.emplace_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            break;
        }
        start = tab + 1;
        while (start < line.size() && line[start] == '\t') {
            ++start;  // several tabs line the columns up
        }
    }
    return fields;
}

// Accepts only a whole number above zero: "0", "-5", "12px" and an empty text all fail. The output
// may have been written even when the result is false.
bool parseInt(std::string_view text, int& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out > 0;
}

}  // namespace

const char* kindName(AssetKind kind) {
    for (const auto& [k, name] : kKindNames) {
        if (k == kind) {
            return name;
        }
    }
    return "?";
}

const ManifestEntry* Manifest::find(std::string_view path) const {
    for (const auto& entry : entries) {
        if (entry.path == path) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<const ManifestEntry*> Manifest::ofKind(AssetKind kind) const {
    std::vector<const ManifestEntry*> out;
    for (const auto& entry : entries) {
        if (entry.kind == kind) {
            out.push_back(&entry);
        }
    }
    return out;
}

std::optional<Manifest> parseManifest(std::string_view text, std::string& error) {
    Manifest manifest;
    std::set<std::string, std::less<>> seen;
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++lineNo;
        // Only the carriage return is removed. Spaces stay part of the fields, and a line of
        // spaces alone is an error, not a blank line.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        auto fail = [&](const std::string& why) {
            error = "manifest line " + std::to_string(lineNo) + ": " + why;
            return std::nullopt;
        };
        std::vector<std::string> fields = splitTabs(line);
        if (fields.size() != 4) {
            return fail("expected 4 tab-separated fields, found " + std::to_string(fields.size()));
        }
        ManifestEntry entry;
        entry.line = lineNo;
        entry.path = fields[0];
        entry.look = fields[3];
        bool known = false;
        // The match is exact, including case.
        for (const auto& [k, name] : kKindNames) {
            if (fields[1] == name) {
                entry.kind = k;
                known = true;
            }
        }
        if (!known) {
            return fail("unknown kind \"" + fields[1] + "\"");
        }
        // Two dots in a row are refused anywhere, even inside a name such as "a..b". Frame names
        // go through the same check.
        if (entry.path.empty() || entry.path.front() == '/' ||
            entry.path.find("..") != std::string::npos) {
            return fail("path must be relative and stay inside the pack");
        }
        const std::string& size = fields[2];
        if (entry.kind == AssetKind::Picture || entry.kind == AssetKind::Frame) {
            // "200x170" splits at the first x into 200 and 170. In "200x170x2" the second part is
            // "170x2", which parseInt rejects.
            size_t x = size.find('x');
            if (x == std::string::npos ||
                !parseInt(std::string_view(size).substr(0, x), entry.width) ||
                !parseInt(std::string_view(size).substr(x + 1), entry.height)) {
                return fail("size of a picture must read WIDTHxHEIGHT");
            }
        } else if (entry.isSound()) {
            // The minimum of three characters leaves at least one before "ms", and keeps size() -
            // 2 from wrapping round on shorter text.
            if (size.size() < 3 || size.compare(size.size() - 2, 2, "ms") != 0 ||
                !parseInt(std::string_view(size).substr(0, size.size() - 2), entry.durationMs)) {
                return fail("length of a sound must read like 1200ms");
            }
        } else if (size != "-") {
            return fail("size must be \"-\" for this kind");
        }
        // Paths are unique across all kinds, so a frame cannot share its name with a file. This
        // has to run before the entry is moved into the list, which takes its path along.
        if (!seen.insert(entry.path).second) {
            return fail("duplicate path " + entry.path);
        }
        manifest.entries.push_back(std::move(entry));
    }
    return manifest;
}

std::optional<Manifest> loadManifest(const std::string& path, std::string& error) {
    // Binary mode leaves the line ends as stored; the parser drops the carriage returns itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "manifest " + path + " cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseManifest(text.str(), error);
}

}  // namespace assetpack
