/*
 * Conversions that let a caller read a Value as the type it wants, whatever type it holds. Each
 * accessor switches on the stored type and falls back to zero, false or an empty result when there
 * is no sensible conversion, so none of them reports a mismatch. asInt() builds on asInt64(), and
 * integer text goes through parseInteger(). The container accessors return references or pointers
 * into the Value instead of copies.
 */
#include "engine/base/Value.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace engine {
namespace {

int64_t parseInteger(const std::string& text) {
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would turn a good
    // number into 0. Leading digits are enough: "12abc" gives 12, "abc" gives 0, and text beyond
    // 64 bits gives 0 as well.
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE) {
        return 0;
    }
    return parsed;
}

}  // namespace

int64_t Value::asInt64() const {
    switch (type()) {
        case Type::Integer:
            return std::get<int64_t>(data_);
        case Type::Boolean:
            return std::get<bool>(data_) ? 1 : 0;
        case Type::String:
            return parseInteger(std::get<std::string>(data_));
        case Type::Real: {
            double real = std::get<double>(data_);
            // Casting a double that does not fit int64_t is undefined, so the bounds sit just
            // inside 2^63 (about 9.22e18). The test is written as a negation because every
            // comparison with NaN is false.
            if (!(real > -9.2e18 && real < 9.2e18)) {
                return 0;  // NaN or out of range
            }
            return static_cast<int64_t>(real);
        }
        default:
            return 0;
    }
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647. Text too long for 64 bits is already
// 0 by then, so it is not clamped.
int Value::asInt() const {
    int64_t wide = asInt64();
    if (wide > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (wide < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(wide);
}

double Value::asDouble() const {
    switch (type()) {
        case Type::Integer:
            return static_cast<double>(std::get<int64_t>(data_));
        case Type::Boolean:
            return std::get<bool>(data_) ? 1.0 : 0.0;
        case Type::Real:
            return std::get<double>(data_);
        case Type::String: {
            const auto& text = std::get<std::string>(data_);
            char* end = nullptr;
            double parsed = std::strtod(text.c_str(), &end);
            return end == text.c_str() ? 0.0 : parsed;
        }
        default:
            return 0.0;
    }
}

bool Value::asBool() const {
    switch (type()) {
        case Type::Integer:
            return std::get<int64_t>(data_) != 0;
        case Type::Boolean:
            return std::get<bool>(data_);
        case Type::Real:
            return std::get<double>(data_) != 0.0;
        case Type::String: {
            const auto& text = std::get<std::string>(data_);
            // The words are case-sensitive. "1" and "-3" are true through the number; "no", "0"
            // and "True" are false.
            return text == "true" || text == "yes" || parseInteger(text) != 0;
        }
        default:
            return false;
    }
}

std::string Value::asString() const {
    switch (type()) {
        case Type::Integer:
            return std::to_string(std::get<int64_t>(data_));
        case Type::Boolean:
            return std::get<bool>(data_) ? "true" : "false";
        case Type::String:
            return std::get<std::string>(data_);
        case Type::Real: {
            char text[32];
            // %g keeps six significant digits, so 1234567.0 becomes "1.23457e+06" and does not
            // read back as the same number.
            std::snprintf(text, sizeof text, "%g", std::get<double>(data_));
            return text;
        }
        default:
            return {};
    }
}

const ValueArray& Value::asArray() const {
    // Static, so the reference returned for another type stays valid after the call.
    static const ValueArray empty;
    const auto* array = std::get_if<ValueArray>(&data_);
    return array ? *array : empty;
}

const ValueMap& Value::asMap() const {
    static const ValueMap empty;
    const auto* map = std::get_if<ValueMap>(&data_);
    return map ? *map : empty;
}

// Null means either that this is not a map or that the key is absent. The lookup adds no entry,
// and the pointer refers to the stored value, so it must not outlive that entry.
const Value* Value::find(const std::string& key) const {
    const auto* map = std::get_if<ValueMap>(&data_);
    if (!map) {
        return nullptr;
    }
    auto it = map->find(key);
    return it == map->end() ? nullptr : &it->second;
}

}  // namespace engine
