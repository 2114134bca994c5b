// Small file helpers for the tests that run the spurgear command.
#ifndef SPURWORK_TESTS_TEST_FILES_H
#define SPURWORK_TESTS_TEST_FILES_H

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool exists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

#endif
