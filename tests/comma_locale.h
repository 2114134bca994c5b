// The process switched to a locale whose decimal separator is a comma, as a
// CAD host in Germany runs, and back to the one it had when the scope ends.
#ifndef SPURWORK_TESTS_COMMA_LOCALE_H
#define SPURWORK_TESTS_COMMA_LOCALE_H

#include <clocale>
#include <cstring>
#include <string>

// scripts/install-deps generates it; a test without it is skipped, not passed.
const char COMMA_LOCALE[] = "de_DE.UTF-8";

class CommaLocale {
public:
    CommaLocale()
    {
        const char *current = std::setlocale(LC_ALL, nullptr);
        previous_ = current != nullptr ? current : "C";
        const char *switched = std::setlocale(LC_ALL, COMMA_LOCALE);
        // A locale that is there but writes a point would make the tests prove nothing.
        active_ = switched != nullptr && std::strcmp(std::localeconv()->decimal_point, ",") == 0;
        if (switched != nullptr && !active_) std::setlocale(LC_ALL, previous_.c_str());
    }
    ~CommaLocale()
    {
        if (active_) std::setlocale(LC_ALL, previous_.c_str());
    }
    CommaLocale(const CommaLocale &) = delete;
    CommaLocale &operator=(const CommaLocale &) = delete;
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

// Why a test that needs the comma locale is skipped:
//   CommaLocale comma;
//   if (!comma.active()) GTEST_SKIP() << COMMA_LOCALE_MISSING;
const char COMMA_LOCALE_MISSING[] =
    "locale de_DE.UTF-8 (decimal comma) is not installed or writes no comma; scripts/install-deps generates it";

#endif
