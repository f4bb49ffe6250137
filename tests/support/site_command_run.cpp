/*
 * Parses the words, then calls the command directly in the test's process, with a console whose
 * callbacks append each piece of text to the combined transcript and to its own stream's string.
 */
#include "tests/support/site_command_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>

#include "site/site_command.h"
#include "site/site_run.h"

namespace quirlin::test {

SiteRunResult RunSiteWith(const std::vector<std::string>& args, std::function<void(std::size_t)> guideDone,
                          std::function<void()> threadStarting) {
    SiteRunResult result;
    std::string error;
    std::optional<site::SiteCommand> command = site::ParseSiteCommand(args, error);
    EXPECT_TRUE(command) << error;
    // EXPECT_TRUE records the failure without leaving the function, so this return keeps an empty
    // optional from being dereferenced.
    if (!command)
        return result;
    site::SiteConsole console;
    console.write = [&](std::string_view text) {
        result.console.append(text);
        result.out.append(text);
    };
    console.error = [&](std::string_view text) {
        result.console.append(text);
        result.err.append(text);
    };
    console.guideDone = std::move(guideDone);
    console.threadStarting = std::move(threadStarting);
    result.status = site::RunSite(*command, console);
    return result;
}

}  // namespace quirlin::test
