#include "engine/base/Plist.h"

#include <plist/plist.h>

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

// Depth of <dict>/<array> nesting, found by a scan of the tags, so that a hostile file is
// refused before libplist's recursive parser sees it.
int nestingDepth(std::string_view xml) {
    int depth = 0;
    int deepest = 0;
    for (size_t i = xml.find('<'); i != std::string_view::npos; i = xml.find('<', i + 1)) {
        std::string_view tag = xml.substr(i + 1);
        bool closing = !tag.empty() && tag.front() == '/';
        if (closing) {
            tag.remove_prefix(1);
        }
        bool container = tag.starts_with("dict") || tag.starts_with("array");
        if (!container) {
            continue;
        }
        size_t end = xml.find('>', i);
        bool selfClosing = end != std::string_view::npos && end > 0 && xml[end - 1] == '/';
        if (closing) {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (!selfClosing) {
            deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

Value fromNode(plist_t node) {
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
            ValueArray items;
            uint32_t n = plist_array_get_size(node);
            items.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                items.push_back(fromNode(plist_array_get_item(node, i)));
            }
            return Value(std::move(items));
        }
        case PLIST_DICT: {
            ValueMap map;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t child = nullptr;
                plist_dict_next_item(node, it, &key, &child);
                if (!child) {
                    std::free(key);
                    break;
                }
                map[key ? key : ""] = fromNode(child);
                std::free(key);
            }
            std::free(it);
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
    if (nestingDepth(xml) > kMaxDepth) {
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
    return fromNode(root);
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
