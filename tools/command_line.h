#pragma once
// The options of the project's tools, demos and test servers: "--name value..." and "--name", at
// most one operand, and a usage text made from them. --help (or -h) prints the usage and the
// program ends with 0; an option it does not know, a missing or bad value, or an operand it does
// not take prints the usage on standard error and the program ends with 2. Nothing typed is
// passed over or taken for something else.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

class CommandLine {
public:
    // `synopsis` follows the program's name on the usage line; `about` is the text under it.
    CommandLine(const char* program, const char* synopsis, const char* about)
        : program_(program), synopsis_(synopsis), about_(about) {}

    // An option taking `count` values, shown as `values`; `take` gets them and says whether they
    // are good.
    void Option(const char* name, const char* values, int count, std::function<bool(char** values)> take,
                const char* help) {
        options_.push_back({name, values, count, std::move(take), help});
    }
    void Flag(const char* name, bool* out, const char* help) {
        Option(name, "", 0, [out](char**) { return *out = true; }, help);
    }
    void Text(const char* name, const char* value, std::string* out, const char* help) {
        Option(name, value, 1, [out](char** v) { return *out = v[0], true; }, help);
    }
    // A whole decimal number from `low` to `high`.
    void Number(const char* name, const char* value, int* out, const char* help, int low = INT_MIN,
                int high = INT_MAX) {
        Option(name, value, 1, [out, low, high](char** v) { return ReadNumber(v[0], low, high, out); }, help);
    }
    // One operand, optional.
    void Operand(const char* value, std::string* out, const char* help) {
        operandName_ = value;
        operand_ = out;
        operandHelp_ = help;
    }

    // -1 when the program goes on; else the code it ends with.
    int Parse(int argc, char** argv) const {
        bool operandTaken = false;
        for (int i = 1; i < argc; ++i) {
            const char* arg = argv[i];
            if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
                std::fputs(Usage().c_str(), stdout);
                return 0;
            }
            const Entry* entry = nullptr;
            for (const Entry& e : options_)
                if (std::strcmp(arg, e.name) == 0)
                    entry = &e;
            if (entry) {
                if (i + entry->count >= argc)
                    return Refuse(std::string(arg) + " needs " + entry->values);
                if (!entry->take(argv + i + 1))
                    return Refuse(std::string("bad value for ") + arg);
                i += entry->count;
            } else if (arg[0] == '-' && arg[1] != '\0') {
                return Refuse(std::string("unknown option ") + arg);
            } else if (operand_ && !operandTaken) {
                *operand_ = arg;
                operandTaken = true;
            } else {
                return Refuse(std::string("unexpected ") + arg);
            }
        }
        return -1;
    }

    std::string Usage() const {
        std::string text = "usage: " + program_ + " " + synopsis_ + "\n";
        if (!about_.empty())
            text += "\n" + about_ + "\n";
        text += "\n";
        auto line = [&text](std::string left, const char* help) {
            left = "  " + left;
            if (left.size() < 26)
                left.resize(26, ' ');
            else
                left += "\n" + std::string(26, ' ');
            text += left + help + "\n";
        };
        if (operand_)
            line(operandName_, operandHelp_);
        for (const Entry& e : options_)
            line(std::string(e.name) + (e.count ? " " : "") + e.values, e.help);
        line("--help", "this text");
        return text;
    }

    static bool ReadNumber(const char* text, int low, int high, int* out) {
        errno = 0;
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end == text || *end != '\0' || errno != 0 || n < low || n > high)
            return false;
        *out = static_cast<int>(n);
        return true;
    }

private:
    struct Entry {
        const char* name;
        const char* values;
        int count;
        std::function<bool(char**)> take;
        const char* help;
    };

    int Refuse(const std::string& why) const {
        std::fprintf(stderr, "%s: %s\n%s", program_.c_str(), why.c_str(), Usage().c_str());
        return 2;
    }

    std::string program_, synopsis_, about_;
    std::vector<Entry> options_;
    const char* operandName_ = "";
    const char* operandHelp_ = "";
    std::string* operand_ = nullptr;
};
