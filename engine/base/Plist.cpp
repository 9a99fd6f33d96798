#include "engine/base/Plist.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/base/AtomicFile.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// libplist builds and frees its tree recursively, so a file nested deeper than this is
// refused before libplist sees it. The game's own limit (kMaxDepth) is far lower and is
// applied while the tree becomes values.
constexpr int kMaxScannedDepth = 1024;

bool isContainerName(std::string_view name) {
    return name == "array" || name == "dict";
}

// Just past the first `terminator` at or after `from`, with double-quoted runs skipped when
// `skipQuotes`; npos when the text ends first. No terminator starts with a quote.
size_t endOf(std::string_view xml, size_t from, std::string_view terminator, bool skipQuotes) {
    constexpr auto npos = std::string_view::npos;
    if (!skipQuotes) {
        size_t at = xml.find(terminator, from);
        return at == npos ? npos : at + terminator.size();
    }
    for (size_t i = from; i < xml.size(); ++i) {
        if (xml[i] == '"') {
            i = xml.find('"', i + 1);
            if (i == npos) {
                return npos;
            }
        } else if (xml[i] == terminator.front() && xml.substr(i).starts_with(terminator)) {
            return i + terminator.size();
        }
    }
    return npos;
}

bool endsTagName(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>';
}

// The depth of <dict>/<array> nesting, found by reading the text's markup as libplist reads
// it: comments and CDATA sections end at their first terminator, processing instructions,
// declarations and tags at the first one outside double quotes, and no tag inside any of
// them counts. (A scan of the bare tags let closings hidden in comments mask any depth.)
int nestingDepth(std::string_view xml) {
    constexpr auto npos = std::string_view::npos;
    int depth = 0;
    int deepest = 0;
    size_t i = xml.find('<');
    while (i != npos && deepest <= kMaxScannedDepth) {
        std::string_view rest = xml.substr(i);
        size_t end = npos;
        const bool special = rest.size() > 1 && (rest[1] == '!' || rest[1] == '?');
        if (!special) {
            size_t nameEnd = i + 1;
            while (nameEnd < xml.size() && !endsTagName(xml[nameEnd])) {
                ++nameEnd;
            }
            std::string_view name = xml.substr(i + 1, nameEnd - i - 1);
            end = endOf(xml, nameEnd, ">", true);
            const bool empty = end != npos && xml[end - 2] == '/';
            if (empty && name.ends_with('/')) {
                name.remove_suffix(1);  // "<array/>"
            }
            if (name.starts_with('/') && isContainerName(name.substr(1))) {
                depth = std::max(depth - 1, 0);
            } else if (isContainerName(name) && (!empty || deepest == 0)) {
                // An empty root still takes in what follows it.
                deepest = std::max(deepest, ++depth);
            }
        } else if (rest.starts_with("<!--")) {
            end = endOf(xml, i + 4, "-->", false);
        } else if (rest.starts_with("<![CDATA[")) {
            end = endOf(xml, i + 9, "]]>", false);
        } else if (rest.starts_with("<?")) {
            end = endOf(xml, i + 1, "?>", true);
        } else {
            // A declaration ("<!DOCTYPE") ends at '>', or at "]>" when a '[' opens an internal
            // subset first.
            end = endOf(xml, i + 2, ">", true);
            const size_t bracket = endOf(xml.substr(0, end), i + 2, "[", true);
            if (bracket != std::string_view::npos) {
                end = endOf(xml, bracket, "]>", true);
            }
        }
        i = end == npos ? npos : xml.find('<', end);
    }
    return deepest;
}

// The values of a parsed tree, `depth` being the nesting level of `node` (1 for the root);
// nothing when arrays and dictionaries nest deeper than Plist::kMaxDepth.
std::optional<Value> fromNode(plist_t node, int depth) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            // libplist keeps integers as 64-bit patterns; a negative number written as
            // "-1" comes back as 2^64 - 1, so read it through int64.
            uint64_t bits = 0;
            plist_get_uint_val(node, &bits);
            return Value(static_cast<int64_t>(bits));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            return Value(std::string(text ? text : "", text ? length : 0));
        }
        case PLIST_ARRAY: {
            if (depth > Plist::kMaxDepth) {
                return std::nullopt;
            }
            ValueArray items;
            uint32_t n = plist_array_get_size(node);
            items.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                auto item = fromNode(plist_array_get_item(node, i), depth + 1);
                if (!item) {
                    return std::nullopt;
                }
                items.push_back(std::move(*item));
            }
            return Value(std::move(items));
        }
        case PLIST_DICT: {
            if (depth > Plist::kMaxDepth) {
                return std::nullopt;
            }
            ValueMap map;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            bool complete = true;
            for (;;) {
                char* key = nullptr;
                plist_t child = nullptr;
                plist_dict_next_item(node, it, &key, &child);
                std::optional<Value> item;
                if (child) {
                    item = fromNode(child, depth + 1);
                    if (item) {
                        map[key ? key : ""] = std::move(*item);
                    }
                }
                std::free(key);
                if (!child || !item) {
                    complete = child == nullptr;
                    break;
                }
            }
            std::free(it);
            if (!complete) {
                return std::nullopt;
            }
            return Value(std::move(map));
        }
        default:
            return Value();  // dates, data and uids are not used by the game
    }
}

plist_t toNode(const Value& value) {
    switch (value.type()) {
        case Value::Type::Integer:
            return plist_new_uint(static_cast<uint64_t>(value.asInt64()));
        case Value::Type::Boolean:
            return plist_new_bool(value.asBool() ? 1 : 0);
        case Value::Type::Real:
            return plist_new_real(value.asDouble());
        case Value::Type::String:
            return plist_new_string(value.asString().c_str());
        case Value::Type::Array: {
            plist_t array = plist_new_array();
            for (const auto& item : value.asArray()) {
                plist_array_append_item(array, toNode(item));
            }
            return array;
        }
        case Value::Type::Map: {
            plist_t dict = plist_new_dict();
            for (const auto& [key, item] : value.asMap()) {
                plist_dict_set_item(dict, key.c_str(), toNode(item));
            }
            return dict;
        }
        case Value::Type::Null:
            break;
    }
    return plist_new_string("");
}

}  // namespace

std::optional<Value> Plist::parse(std::string_view xml, const std::string& what) {
    if (xml.size() > kMaxFileBytes) {
        logWarning("%s: property list of %zu bytes is over the %zu-byte limit", what.c_str(),
                   xml.size(), kMaxFileBytes);
        return std::nullopt;
    }
    if (nestingDepth(xml) > kMaxScannedDepth) {
        logWarning("%s: property list nested deeper than %d levels", what.c_str(), kMaxDepth);
        return std::nullopt;
    }
    size_t start = xml.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || xml[start] != '<') {
        logWarning("%s: not an XML property list", what.c_str());
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    if (!root) {
        logWarning("%s: malformed property list", what.c_str());
        return std::nullopt;
    }
    PlistPtr owner(root);
    auto value = fromNode(root, 1);
    if (!value) {
        logWarning("%s: property list nested deeper than %d levels", what.c_str(), kMaxDepth);
    }
    return value;
}

std::string Plist::toXml(const Value& root) {
    PlistPtr node(toNode(root));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(node.get()), &xml, &length);
    std::string text(xml ? xml : "", xml ? length : 0);
    plist_to_xml_free(xml);
    return text;
}

Plist::LoadResult Plist::load(const std::string& path) {
    LoadResult result;
    if (!FileUtils::isFileExist(path)) {
        return result;
    }
    result.status = Status::Unreadable;
    auto bytes = FileUtils::readFile(path, kMaxFileBytes);
    if (!bytes) {
        logWarning("%s: cannot be read", path.c_str());
        return result;
    }
    auto value = parse(*bytes, path);
    if (!value) {
        return result;
    }
    result.status = Status::Ok;
    result.root = std::move(*value);
    return result;
}

ValueMap Plist::readDictionary(const std::string& path) {
    LoadResult result = load(path);
    if (result.status == Status::Ok && result.root.type() != Value::Type::Map) {
        logWarning("%s: root is not a dictionary", path.c_str());
    }
    return result.root.asMap();
}

ValueArray Plist::readArray(const std::string& path) {
    LoadResult result = load(path);
    if (result.status == Status::Ok && result.root.type() != Value::Type::Array) {
        logWarning("%s: root is not an array", path.c_str());
    }
    return result.root.asArray();
}

bool Plist::writeDictionary(const std::string& path, const ValueMap& dictionary) {
    return writeFileAtomically(path, toXml(Value(dictionary)));
}

}  // namespace engine
