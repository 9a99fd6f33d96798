/*
 * Pins down what a Value answers when it is asked for another kind than it holds. What cannot be
 * converted reads as 0, false, an empty text or an empty container, and integers too large for int
 * are clamped.
 */
#include "engine/base/Value.h"

#include <gtest/gtest.h>

#include <limits>

using engine::Value;

TEST(Value, ConversionsBetweenKinds) {
    struct Case {
        Value value;
        int64_t asInt;
        bool asBool;
        std::string asString;
    };
    // Number and truth are read separately from a text: "true" is 0 but true, while "abc" is 0 and
    // false. 2.75 loses its fraction as an integer and keeps it as a text.
    const Case cases[] = {
        {Value(7), 7, true, "7"},          {Value(0), 0, false, "0"},
        {Value(-1), -1, true, "-1"},       {Value(true), 1, true, "true"},
        {Value(false), 0, false, "false"}, {Value("42"), 42, true, "42"},
        {Value("true"), 0, true, "true"},  {Value("abc"), 0, false, "abc"},
        {Value(2.75), 2, true, "2.75"},    {Value(), 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asString);
        EXPECT_EQ(c.value.asInt64(), c.asInt);
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_EQ(c.value.asString(), c.asString);
    }
}

TEST(Value, IntegersBeyondIntReadAsTheNearestLimit) {
    constexpr int64_t kOver = 4'294'967'301;  // 2^32 + 5
    // Cutting to the low 32 bits would give 5, so this tells clamping from wrapping.
    EXPECT_EQ(Value(kOver).asInt(), std::numeric_limits<int>::max());
    EXPECT_EQ(Value(-kOver).asInt(), std::numeric_limits<int>::min());
    EXPECT_EQ(Value("4294967301").asInt(), std::numeric_limits<int>::max());
    EXPECT_EQ(Value(-7).asInt(), -7);
    EXPECT_EQ(Value(kOver).asInt64(), kOver);
}

TEST(Value, ContainersAndLookup) {
    engine::ValueMap map{{"a", Value(engine::ValueArray{Value(1), Value(2)})}};
    Value dict(map);
    ASSERT_NE(dict.find("a"), nullptr);
    EXPECT_EQ(dict.find("a")->asArray().size(), 2u);
    EXPECT_EQ(dict.find("b"), nullptr);
    // Asking another kind for its container gives an empty one, not a crash.
    EXPECT_TRUE(Value(3).asArray().empty());
    EXPECT_TRUE(Value(3).asMap().empty());
    EXPECT_EQ(Value(3).find("a"), nullptr);
}
