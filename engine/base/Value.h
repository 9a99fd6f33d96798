#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class Value;
using ValueArray = std::vector<Value>;
// Ordered by key so that written files are stable. (libstdc++ allows the incomplete
// element type here; every compiler we build with uses it.)
using ValueMap = std::map<std::string, Value>;

// A variant of nothing, integer, boolean, text, array, dictionary and real number, as read from and
// written to property lists. The as...() conversions never fail: a value of another kind
// converts the way the game relies on (an integer read as a boolean is true when not 0).
class Value {
  public:
    enum class Type { Null, Integer, Boolean, String, Array, Map, Real };

    Value() = default;
    Value(int v) : data_(static_cast<int64_t>(v)) {}
    Value(int64_t v) : data_(v) {}
    Value(bool v) : data_(v) {}
    Value(double v) : data_(v) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(ValueArray v) : data_(std::move(v)) {}
    Value(ValueMap v) : data_(std::move(v)) {}

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return type() == Type::Null; }

    // Integer: booleans give 0/1, reals are truncated, texts are read as decimal (0 when
    // not a number).
    int64_t asInt64() const;
    // The same, held to the range of int: a larger number reads as the nearest limit, never
    // as its low 32 bits.
    int asInt() const;
    // Boolean: integers are true when not 0; texts "true"/"yes" or a non-zero number.
    bool asBool() const;
    // Real number: integers and booleans widen, texts are parsed (0 when not a number).
    double asDouble() const;
    float asFloat() const { return static_cast<float>(asDouble()); }
    // Text: integers in decimal, booleans as "true"/"false", other kinds empty.
    std::string asString() const;
    // Array or dictionary; an empty one for any other kind.
    const ValueArray& asArray() const;
    const ValueMap& asMap() const;

    // Dictionary member, or nullptr when this is not a dictionary or has no such key.
    const Value* find(const std::string& key) const;

    bool operator==(const Value& other) const = default;

  private:
    std::variant<std::monostate, int64_t, bool, std::string, ValueArray, ValueMap, double> data_;
};

}  // namespace engine
