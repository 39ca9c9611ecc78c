#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The command-line conventions every program in tools/ and bench/ keeps: "--help" or "-h"
// prints the usage on standard output and ends with 0; an argument that starts with "-" and
// is none of the program's options prints the usage on standard error and ends with 2.
// A program checks its arguments first, before it makes an application object or touches a
// file, so that a mistyped option never starts work (nor names a file "--help").
class CommandLineCheck {
public:
    struct Option {
        std::string_view name;    // with its dashes: "--debug"
        bool takesValue = false;  // the value follows as the next argument or after "="
    };

    // `usage` is the whole text printed, its last line ending with a newline.
    explicit CommandLineCheck(std::string usage, std::vector<Option> options = {});

    // Arguments of a form the program passes on to a library (libFuzzer's "-flag=value"):
    // accepted when this answers true.
    void setPassThrough(std::function<bool(std::string_view)> accepts) { passThrough_ = std::move(accepts); }

    // -1 when the program goes on; otherwise the exit code it ends with, the usage printed.
    int check(int argc, char** argv) const;

    const std::string& usage() const { return usage_; }

    // A fuzz target's arguments: libFuzzer's "-flag=value" and corpus folders pass, anything
    // else starting with "-" ends the program (libFuzzer itself would only warn and start).
    static void checkFuzzerArguments(int argc, char** argv, std::string usage);

private:
    std::string usage_;
    std::vector<Option> options_;
    std::function<bool(std::string_view)> passThrough_;
};
