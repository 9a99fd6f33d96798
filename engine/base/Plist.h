#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/Value.h"

namespace engine {

// XML property lists, read and written through libplist.
class Plist {
  public:
    // Larger files are refused before parsing.
    static constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;
    // Arrays and dictionaries nested deeper than this make a file unreadable (the root
    // container is level 1).
    static constexpr int kMaxDepth = 32;

    enum class Status { Ok, Missing, Unreadable };
    struct LoadResult {
        Status status = Status::Missing;
        Value root;
    };

    // Parses an XML property list; nothing (and one log line naming `what`) when the text is
    // too large, too deeply nested or not a property list. Integers keep their sign.
    static std::optional<Value> parse(std::string_view xml, const std::string& what);
    // The XML text of a value (dictionaries, arrays, integers, booleans, texts, reals).
    static std::string toXml(const Value& root);

    // Reads a file, telling an absent file from one that exists but cannot be used.
    static LoadResult load(const std::string& path);
    // A dictionary file; an absent or unreadable file (or another root) gives an empty one.
    static ValueMap readDictionary(const std::string& path);
    // An array file; an absent or unreadable file (or another root) gives an empty one.
    static ValueArray readArray(const std::string& path);
    // Writes a dictionary as an XML plist, replacing the file durably. False on failure.
    static bool writeDictionary(const std::string& path, const ValueMap& dictionary);
};

}  // namespace engine
