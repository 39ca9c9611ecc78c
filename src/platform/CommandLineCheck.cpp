/*
 * Checks the arguments in two passes. The first looks only for a help flag, so "--help" wins even
 * when it follows an unknown option. The second matches each argument that starts with a dash
 * against the options, then against the pass-through test.
 */
#include "platform/CommandLineCheck.h"

#include <cstdio>
#include <cstdlib>

CommandLineCheck::CommandLineCheck(std::string usage, std::vector<Option> options)
    : usage_(std::move(usage)), options_(std::move(options)) {}

int CommandLineCheck::check(int argc, char** argv) const {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage_.c_str(), stdout);
            std::fflush(stdout);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // An empty argument or one without a leading dash is an operand and is not checked.
        if (argument.empty() || argument[0] != '-') continue;
        const std::string_view name = argument.substr(0, argument.find('='));
        bool known = false;
        for (const Option& option : options_) {
            if (option.name != name) continue;
            // "--name=value" carries its value; "--name value" takes the next argument, which
            // may itself start with "-" (a negative number).
            const bool inlineValue = name.size() != argument.size();
            // For an option "--depth" that takes a value, "--depth=3" and "--depth 3" pass but a
            // trailing "--depth" does not; for a flag, "--debug=1" fails.
            known = option.takesValue ? (inlineValue || i + 1 < argc) : !inlineValue;
            // Skips the value so it is not checked as an option itself.
            if (known && option.takesValue && !inlineValue) ++i;
            break;
        }
        if (!known && passThrough_ && passThrough_(argument)) known = true;
        if (!known) {
            std::fprintf(stderr, "unknown option or missing value: %.*s\n", int(argument.size()),
                         argument.data());
            std::fputs(usage_.c_str(), stderr);
            return 2;
        }
    }
    return -1;
}

void CommandLineCheck::checkFuzzerArguments(int argc, char** argv, std::string usage) {
    CommandLineCheck commandLine(std::move(usage));
    commandLine.setPassThrough([](std::string_view argument) {
        // Passes libFuzzer's single-dash "-runs=10" but not "--runs=10", "-x" or "-runs".
        return argument.size() > 2 && argument[1] != '-' && argument.find('=') != std::string_view::npos;
    });
    const int exitCode = commandLine.check(argc, argv);
    if (exitCode >= 0) std::exit(exitCode);
}
