// Numbers as texts in every locale: the plug-in's writers against printf in the "C" locale, the host's
// readers, and the default gear built and saved by a host that has switched to a comma locale.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/number_text.h"
#include "output/run_session.h"
#include "tests/comma_locale.h"
#include "tests/test_files.h"
#include "text/decimal_number.h"
#include "text/expressions.h"
#include "text/terminal_answers.h"

using namespace spurgear;

namespace {

std::string printed(const char *format, double value)
{
    char text[400];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// printf in the comma locale, its separator put back to a point: the bytes
// the "C" locale writes (the locale groups no digits for "%f" and "%g").
std::string printed_with_point(const char *format, double value)
{
    std::string text = printed(format, value);
    for (char &c : text)
        if (c == ',') c = '.';
    return text;
}

// Doubles from every binade and values a hair either side of a six-decimal
// rounding boundary (k + 1/2) / 10^6, where a writer that rounds by another
// rule than printf's would differ.
std::vector<double> doubles_to_compare()
{
    std::mt19937_64 random(20240611u);
    std::vector<double> values;
    for (int i = 0; i < 100000; ++i) {
        const uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isnan(value)) values.push_back(value);
    }
    std::uniform_int_distribution<long long> steps(0, 100000000000LL);
    for (int i = 0; i < 100000; ++i) {
        const double boundary = (static_cast<double>(steps(random)) + 0.5) / 1e6;
        values.push_back(boundary);
        values.push_back(std::nextafter(boundary, 0.0));
        values.push_back(std::nextafter(boundary, HUGE_VAL));
    }
    return values;
}

TEST(NumberText, WritesWhatPrintfWritesInTheCLocale)
{
    struct Case {
        double value;
        const char *six_decimals, *six_digits;
    } cases[] = {
        {12.5, "12.500000", "12.5"},
        {360.0 / 35.0, "10.285714", "10.2857"},
        {1e20, "100000000000000000000.000000", "1e+20"},
        {5e-7, "0.000000", "5e-07"},  // the double is a hair below 5e-7
        {6e-7, "0.000001", "6e-07"},
        {0.0078125, "0.007812", "0.0078125"},  // 1/128, an exact tie: to the even digit
        {0.0234375, "0.023438", "0.0234375"},  // 3/128, the tie the other way
        {-0.0, "-0.000000", "-0"},
        {3e9, "3000000000.000000", "3e+09"},
        {-INFINITY, "-inf", "-inf"},
        {NAN, "nan", "nan"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.six_decimals);
        EXPECT_STREQ(six_decimal_text(c.value).text, c.six_decimals);
        EXPECT_STREQ(six_digit_text(c.value).text, c.six_digits);
    }
    // The longest text of all is written whole.
    EXPECT_EQ(six_decimal_text(-DBL_MAX).text, printed("%f", -DBL_MAX));
    EXPECT_EQ(std::strlen(six_decimal_text(-DBL_MAX).text), 317u);
    EXPECT_STREQ(six_digit_text(-DBL_MAX).text, "-1.79769e+308");

    for (double value : doubles_to_compare()) {
        ASSERT_EQ(six_decimal_text(value).text, printed("%f", value)) << std::hexfloat << value;
        ASSERT_EQ(six_digit_text(value).text, printed("%g", value)) << std::hexfloat << value;
    }
}

TEST(NumberText, TheCommaLocaleChangesNoByte)
{
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << COMMA_LOCALE_MISSING;
    // printf itself follows the locale here; the plug-in's writers do not.
    EXPECT_EQ(printed("TOOTH_LENGTH1=%f", 2.0), "TOOTH_LENGTH1=2,000000");
    EXPECT_STREQ(six_decimal_text(2.0).text, "2.000000");
    EXPECT_STREQ(six_decimal_text(12.5).text, "12.500000");
    EXPECT_STREQ(six_decimal_text(360.0 / 48.0).text, "7.500000");
    EXPECT_STREQ(six_digit_text(0.5).text, "0.5");
    for (double value : doubles_to_compare()) {
        ASSERT_EQ(six_decimal_text(value).text, printed_with_point("%f", value)) << std::hexfloat << value;
        ASSERT_EQ(six_digit_text(value).text, printed_with_point("%g", value)) << std::hexfloat << value;
    }
}

TEST(NumberText, ASizeBelowTheSixthDecimalReadsZero)
{
    struct Case {
        double value;
        bool zero;
    } cases[] = {
        {0.0, true},  {-0.0, true},   {4e-7, true}, {5e-7, true}, {std::nextafter(5e-7, 1.0), false},
        {6e-7, false}, {1e-300, true}, {1.0, false}, {1e20, false}, {INFINITY, false}, {NAN, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value);
        EXPECT_EQ(text_reads_zero(six_decimal_text(c.value)), c.zero);
    }
}

struct DecimalCase {
    const char *text;
    DecimalStatus status;
    double value;
};

const DecimalCase DECIMAL_CASES[] = {
    {"12.5", DecimalStatus::OK, 12.5},
    {"12.500000", DecimalStatus::OK, 12.5},
    {"-3", DecimalStatus::OK, -3.0},
    {"+2", DecimalStatus::OK, 2.0},
    {".5", DecimalStatus::OK, 0.5},
    {"5.", DecimalStatus::OK, 5.0},
    {"2e-3", DecimalStatus::OK, 0.002},
    {"1E+6", DecimalStatus::OK, 1e6},
    {"1e-320", DecimalStatus::OK, 1e-320},  // subnormal, still a value
    {"1e-400", DecimalStatus::OK, 0.0},     // below the smallest double: zero, as strtod gives
    {"-1e-400", DecimalStatus::OK, -0.0},
    {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
     DecimalStatus::OK, 0.0},
    {"1e-99999999999999999999", DecimalStatus::OK, 0.0},
    {"1e400", DecimalStatus::TOO_LARGE, 0},
    {"-1e400", DecimalStatus::TOO_LARGE, 0},
    {"0.001e312", DecimalStatus::TOO_LARGE, 0},
    {"1000000e303", DecimalStatus::TOO_LARGE, 0},
    {"100e-330", DecimalStatus::OK, 0.0},
    {"1e99999999999999999999", DecimalStatus::TOO_LARGE, 0},
    // An exponent just inside a long long: its place must be found without overflowing.
    {"300e9223372036854775807", DecimalStatus::TOO_LARGE, 0},
    {"12,5", DecimalStatus::NOT_A_NUMBER, 0},  // the comma is never a decimal separator
    {"1.5.2", DecimalStatus::NOT_A_NUMBER, 0},
    {"", DecimalStatus::NOT_A_NUMBER, 0},
    {".", DecimalStatus::NOT_A_NUMBER, 0},
    {"-", DecimalStatus::NOT_A_NUMBER, 0},
    {"+-5", DecimalStatus::NOT_A_NUMBER, 0},
    {"--5", DecimalStatus::NOT_A_NUMBER, 0},
    {" 5", DecimalStatus::NOT_A_NUMBER, 0},
    {"5 ", DecimalStatus::NOT_A_NUMBER, 0},
    {"1e", DecimalStatus::NOT_A_NUMBER, 0},
    {"0x10", DecimalStatus::NOT_A_NUMBER, 0},
    {"inf", DecimalStatus::NOT_A_NUMBER, 0},
    {"-nan", DecimalStatus::NOT_A_NUMBER, 0},
};

void expect_decimal_cases()
{
    for (const DecimalCase &c : DECIMAL_CASES) {
        SCOPED_TRACE(c.text);
        const DecimalNumber number = read_decimal_number(c.text);
        EXPECT_EQ(number.status, c.status);
        if (c.status == DecimalStatus::OK) {
            EXPECT_EQ(number.value, c.value);
            EXPECT_EQ(std::signbit(number.value), std::signbit(c.value));
        }
    }
}

TEST(DecimalNumber, ReadsDecimalsWithAPointOnly)
{
    expect_decimal_cases();
    // Any double written with 17 digits reads back to the bit.
    std::mt19937_64 random(7u);
    for (int i = 0; i < 100000; ++i) {
        const uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        const std::string text = printed("%.17g", value);
        const DecimalNumber number = read_decimal_number(text);
        ASSERT_EQ(number.status, DecimalStatus::OK) << text;
        ASSERT_EQ(std::memcmp(&number.value, &value, sizeof value), 0) << text;
    }
}

TEST(DecimalNumber, TheHostReadsTheSameInACommaLocale)
{
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << COMMA_LOCALE_MISSING;
    // strtod follows the locale here and stops at the point.
    EXPECT_EQ(std::strtod("12.5", nullptr), 12.0);
    expect_decimal_cases();

    Expressions expressions;
    const LengthText height = evaluate_length_text("TOOTH_LENGTH1=2.000000", &expressions);
    EXPECT_EQ(height.status, LengthTextStatus::OK);
    ASSERT_NE(expressions.find("TOOTH_LENGTH1"), nullptr);
    EXPECT_EQ(*expressions.find("TOOTH_LENGTH1"), 2.0);
    EXPECT_EQ(read_value_text("12.500000", expressions).value, 12.5);
    EXPECT_EQ(read_value_text("12,500000", expressions).status, LengthTextStatus::NOT_A_NUMBER);
    EXPECT_EQ(read_value_text("1e999", expressions).status, LengthTextStatus::NOT_FINITE);

    // A designer types a point at the prompt in every locale.
    const RealAnswer typed = parse_real_answer(" 12.5 ");
    EXPECT_EQ(typed.kind, AnswerKind::CHOICE);
    EXPECT_EQ(typed.value, 12.5);
    EXPECT_EQ(parse_real_answer("12,5").kind, AnswerKind::BAD);
    EXPECT_EQ(parse_menu_answer("3", 6).item, 3);
}

// ---- the default gear in a host that has set a comma locale ----

struct DefaultGear {
    std::string journal, summary;
    std::vector<std::string> step;
    std::string run_message, save_message;
};

// The STEP's lines but those that change from one save to the next: the
// time it was written and the product's name, which counts the saves.
std::vector<std::string> lines_of_step(const std::string &step)
{
    std::istringstream text(step);
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        if (line.rfind("FILE_NAME(", 0) != 0 && line.find("= PRODUCT(") == std::string::npos) lines.push_back(line);
    return lines;
}

// The first line where two STEP texts differ, or "" when they are the same.
std::string first_difference(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return a[i] + "  versus  " + b[i];
    return a.size() == b.size() ? "" : "one text is longer";
}

// The summary without what differs between two saves of the same gear: the
// time each step took, and the STEP it belongs to (its name, and its digest,
// which covers the STEP's time stamp).
std::string without_timings(const std::string &summary)
{
    nlohmann::json parsed = nlohmann::json::parse(summary);
    parsed.erase("seconds");
    parsed.erase("step");
    return parsed.dump(2);
}

// Runs the plug-in for the default gear of tooth system 1 and saves it under
// the folder with the stem; the session keeps the part.
DefaultGear build_default_gear(const ScratchFolder &folder, const std::string &stem)
{
    RunRequest run;
    run.plugin_path = SPURWORK_PLUGIN_PATH;
    run.answers.tooth_system = 1;
    run.journal_path = folder.file(stem + ".jsonl");
    DefaultGear gear;
    gear.run_message = run_user_function(run).message;
    SaveRequest save;
    save.step_path = folder.file(stem + ".step");
    SaveResult saved;
    gear.save_message = save_part(save, &saved).message;
    gear.journal = slurp(run.journal_path);
    gear.step = lines_of_step(slurp(save.step_path));
    gear.summary = without_timings(slurp(folder.file(stem + ".json")));
    return gear;
}

TEST(HostRun, CommaLocaleBuildsAndSavesTheSameGear)
{
    ScratchFolder folder("locale_test");
    ASSERT_FALSE(folder.path().empty());
    const DefaultGear in_c = build_default_gear(folder, "c");
    ASSERT_EQ(in_c.run_message, "");
    ASSERT_EQ(in_c.save_message, "");

    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << COMMA_LOCALE_MISSING;
    const DefaultGear in_comma = build_default_gear(folder, "comma");
    ASSERT_EQ(in_comma.run_message, "");
    EXPECT_EQ(in_comma.save_message, "");
    const HostSession &s = session();
    EXPECT_TRUE(s.failed_calls.empty()) << s.failed_calls.front().call << ": " << s.failed_calls.front().text;

    // Every call with every text and number, as in the "C" locale.
    EXPECT_EQ(in_comma.journal, in_c.journal);
    EXPECT_NE(in_comma.journal.find(R"("TOOTH_LENGTH1=2.000000","12.500000")"), std::string::npos);
    EXPECT_NE(in_comma.journal.find(R"("48","7.500000")"), std::string::npos);

    // What the host read from them: the expression, the blank, the pattern.
    const Expressions &expressions = s.part.expressions;
    ASSERT_NE(expressions.find("TOOTH_LENGTH1"), nullptr);
    EXPECT_EQ(*expressions.find("TOOTH_LENGTH1"), 2.0);
    int cylinders = 0, patterns = 0;
    for (const PartObject &object : s.part.objects) {
        if (object.is_curve) continue;
        if (object.feature.kind == FeatureKind::CYLINDER) {
            ++cylinders;
            EXPECT_EQ(object.feature.radius, 6.25);
            EXPECT_EQ(object.feature.height, 2.0);
        } else if (object.feature.kind == FeatureKind::INSTANCE_SET) {
            ++patterns;
            EXPECT_EQ(object.feature.count, 48);
            EXPECT_EQ(object.feature.angle, 7.5 * (M_PI / 180.0));
        }
    }
    EXPECT_EQ(cylinders, 1);
    EXPECT_EQ(patterns, 1);
    EXPECT_EQ(s.body.gap_count, 48);

    // The saved gear, to the digit.
    EXPECT_GT(in_comma.step.size(), 10000u);
    EXPECT_EQ(first_difference(in_comma.step, in_c.step), "");
    EXPECT_EQ(in_comma.summary, in_c.summary);
}

}  // namespace
