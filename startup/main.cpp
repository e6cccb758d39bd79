// grinbox: a joke reader door for BBSes.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "startup/check_jokes.h"
#include "startup/door_main.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Launch options come before the DOS-style switches and are not part of the command tail.
    size_t first = 0;
    for (; first < args.size() && args[first].rfind("--", 0) == 0; ++first) {
        const std::string& a = args[first];
        size_t eq = a.find('=');
        std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
        if (name == "check-jokes") {  // a sysop's tool: no call, no line, no console
            std::string path = eq != std::string::npos ? value : first + 1 < args.size() ? args[first + 1] : "";
            if (path.empty()) {
                std::fprintf(stderr, "grinbox: --check-jokes needs a file\n");
                return 2;
            }
            std::string report;
            int code = check_jokes(path, report);
            std::fputs(report.c_str(), stdout);
            return code;
        }
        if (!platform_set_option(name, value)) {
            std::fprintf(stderr, "grinbox: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    platform_start();
    door_main(std::vector<std::string>(args.begin() + long(first), args.end()));
}
